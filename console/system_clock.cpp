/*
 * Implements EventClock on the system clock: nowMs counts milliseconds since the epoch, and
 * localTime breaks such a count into local calendar fields.
 */
#include "console/system_clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace dalmora {

std::int64_t SystemEventClock::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LocalDateTime SystemEventClock::localTime(std::int64_t ms) {
    // Floors to whole seconds for negative counts: -1500 ms gives -2 s, where plain division would
    // give -1.
    const auto seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // A leap second (60) reads as 59: every field keeps two digits.
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
}

}  // namespace dalmora
