/*
 * Reads a lock file's process number, program and host from whichever shape it takes. Four bytes
 * with no newline are a raw number; otherwise the first line's words are used, falling back to the
 * next two lines when that line has only one word.
 */
#include "link/lock_file.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace dalmora {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

// Returns line `index`, counting from 0, without its newline; past the last line it is empty.
std::string_view lineAt(std::string_view content, int index) {
    for (int i = 0; i < index; ++i) {
        const std::size_t end = content.find('\n');
        if (end == std::string_view::npos) return {};
        content.remove_prefix(end + 1);
    }
    return content.substr(0, content.find('\n'));
}

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t start = line.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) return words;
        line.remove_prefix(start);
        const std::size_t end = line.find_first_of(kBlanks);
        words.push_back(line.substr(0, end));
        if (end == std::string_view::npos) return words;
        line.remove_prefix(end);
    }
}

std::string trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return {};
    return std::string(text.substr(start, text.find_last_not_of(kBlanks) - start + 1));
}

}  // namespace

LockFileText parseLockFile(std::string_view content) {
    LockFileText lock;
    // Four bytes with no newline are read as a raw number in the machine's own byte order.
    if (content.size() == 4 && content.find('\n') == std::string_view::npos) {
        std::int32_t pid = 0;
        std::memcpy(&pid, content.data(), sizeof pid);
        if (pid > 0) lock.pid = pid;
        return lock;
    }
    const std::vector<std::string_view> words = wordsOf(lineAt(content, 0));
    if (!words.empty()) {
        std::int64_t pid = 0;
        const std::string_view number = words.front();
        // The whole first word must be a positive number: "42x" gives no pid.
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
        if (error == std::errc{} && end == number.data() + number.size() && pid > 0) lock.pid = pid;
    }
    // For example, "      4242 minicom op" gives pid 4242 and program minicom, with no host.
    if (words.size() > 1) {
        lock.program = std::string(words[1]);
    } else {
        lock.program = trimmed(lineAt(content, 1));
        lock.host = trimmed(lineAt(content, 2));
    }
    return lock;
}

}  // namespace dalmora
