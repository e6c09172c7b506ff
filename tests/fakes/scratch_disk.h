#pragma once

// A small disk of a test's own: a tmpfs mounted on a fresh folder, which the test can fill or
// make read-only, unmounted and removed afterwards. Mounting needs root (or CAP_SYS_ADMIN);
// where the machine does not allow it, mounted() is false and whyNot() says why, for the test's
// skip message.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/temp_folder.h"

namespace dalmora::testing {

class ScratchDisk {
public:
    explicit ScratchDisk(std::size_t bytes) : options_("size=" + std::to_string(bytes) + ",mode=0777") {
        if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) == 0) {
            mounted_ = true;
        } else {
            whyNot_ = std::string("mounting a tmpfs is not allowed here (") + std::strerror(errno) +
                      "); it needs root or CAP_SYS_ADMIN";
        }
    }
    ~ScratchDisk() {
        if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] const std::string& whyNot() const { return whyNot_; }
    [[nodiscard]] const std::filesystem::path& path() const { return folder_.path(); }
    [[nodiscard]] std::string file(const std::string& name) const { return folder_.file(name); }

    // The whole disk becomes read-only, or writable again; false when the kernel refused.
    bool setReadOnly(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", folder_.path().c_str(), "tmpfs", flags, options_.c_str()) == 0;
    }

    // Fills every free byte with a filler file; release() removes it again.
    void fill() {
        const int fd = ::open(file(kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const std::vector<char> block(4096, 'f');
        for (std::size_t size = block.size(); size > 0;) {
            if (::write(fd, block.data(), size) <= 0) size /= 2;  // the last pages, then the last bytes
        }
        ::close(fd);
    }
    void release() {
        std::error_code ignored;
        std::filesystem::remove(file(kFiller), ignored);
    }
    [[nodiscard]] static bool isFiller(const std::string& name) { return name == kFiller; }

private:
    static constexpr const char* kFiller = "filler";

    TempFolder folder_;
    std::string options_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace dalmora::testing
