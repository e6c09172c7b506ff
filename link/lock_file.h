#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dalmora {

// What a serial port's lock file ("/var/lock/LCK..ttyUSB0") says of the program that wrote it.
// Programs write them in several shapes; each gives the process number, and most the program:
//   "      4242\n"                          UUCP: the number alone
//   "      4242 minicom op\n"               number, program and user on one line
//   "4242\ndalmora\nhost\n..."               Qt: number, program and host on lines of their own
//   four bytes                              the oldest: the number in the machine's own order
struct LockFileText {
    std::int64_t pid = 0;  // 0 when the file names none
    std::string program;   // empty when it names none
    std::string host;      // empty when it names none
};

// Any bytes; another program's file may hold anything.
[[nodiscard]] LockFileText parseLockFile(std::string_view content);

}  // namespace dalmora
