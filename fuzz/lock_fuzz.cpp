// The reader of serial lock files, which other programs write: any bytes must give a process
// number that is a number (never negative) and names without line breaks or blanks around them;
// a file in a known shape must give back what was written into it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/finding.h"
#include "link/lock_file.h"

namespace dalmora::fuzz {
namespace {

bool plainName(const std::string& name) {
    return name.find('\n') == std::string::npos &&
           (name.empty() || (name.front() != ' ' && name.back() != ' ' && name.front() != '\t' && name.back() != '\t'));
}

// A name made of the input's letters and digits, as programs and hosts are named.
std::string nameFrom(std::string_view bytes) {
    std::string name;
    for (const char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            name += c;
        }
    }
    return name.substr(0, 32);
}

void exercise(std::string_view bytes) {
    const LockFileText lock = parseLockFile(bytes);
    require(lock.pid >= 0, "a negative process number");
    require(plainName(lock.program) && plainName(lock.host), "a name with a line break or blanks around it");

    // Written back in the two shapes with names, it reads as written.
    std::uint32_t seed = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i) {
        seed = (seed << 8) | static_cast<std::uint8_t>(bytes[i]);
    }
    const std::int64_t pid = 1 + seed % 4194304;
    const std::string program = nameFrom(bytes.substr(bytes.size() / 2));
    const std::string host = nameFrom(bytes.substr(0, bytes.size() / 2));
    const LockFileText qt = parseLockFile(std::to_string(pid) + "\n" + program + "\n" + host + "\n");
    require(qt.pid == pid && qt.program == program && qt.host == host, "a lock of Qt's shape misread");
    if (!program.empty()) {
        std::string line = std::to_string(pid);
        line.insert(0, line.size() < 10 ? 10 - line.size() : 0, ' ');
        const LockFileText minicom = parseLockFile(line + " " + program + " op\n");
        require(minicom.pid == pid && minicom.program == program, "a lock of minicom's shape misread");
    }
}

}  // namespace
}  // namespace dalmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dalmora::fuzz::exercise(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
