#pragma once

#include <cstdint>
#include <string>

namespace dalmora {

// What the system told about a serial port that did not open, gathered by the port's adapter.
// The words for the operator are made from it here, the same on every system.
struct OpenFailure {
    enum class Kind {
        NoSuchPort,     // no device for COMn on this computer
        BrokenLink,     // COMn in the program folder leads to nothing (`device`: where it leads)
        NoPermission,   // the device is there, this user may not read and write it
        HeldByProgram,  // another program has the port (its lock file, or the device open)
        StaleLock,      // a lock file of a program that has ended, which this user may not remove
        ForeignLock,    // a lock file that names no program running here
        Other,          // anything else: the system's own words in `systemText`
    };

    Kind kind = Kind::Other;
    int number = 0;      // the n of COMn
    std::string device;  // "/dev/ttyUSB0"; empty when there is none

    // NoPermission: the device's group when that group may read and write it ("dialout"),
    // whether the group database has the user in it, and the user's name.
    std::string group;
    bool userInGroup = false;
    std::string userName;

    // HeldByProgram, StaleLock, ForeignLock: the lock file, if one is the cause, and the process
    // it names or that has the device open (0 when none is known) with its program name.
    std::string lockFile;
    std::int64_t pid = 0;
    std::string program;

    std::string systemText;
};

// The group serial devices belong to on Debian and its kin; named when the device's own group
// cannot be told.
inline constexpr const char* kSerialGroup = "dialout";

// One paragraph in plain words: what is wrong with the port and, where the operator can mend it,
// how. "COM1 (/dev/ttyUSB0): no permission to read and write it. ..."
[[nodiscard]] std::string explainOpenFailure(const OpenFailure& failure);

// The same in a few words, for a status bar: "COM1: no permission (group dialout)".
[[nodiscard]] std::string summarizeOpenFailure(const OpenFailure& failure);

// The journal's line when a stale lock was removed and the port opened.
[[nodiscard]] std::string staleLockRemovedText(int number, const std::string& device, const std::string& lockFile,
                                               std::int64_t pid);

}  // namespace dalmora
