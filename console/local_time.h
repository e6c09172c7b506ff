#pragma once

#include <cstdint>

namespace dalmora {

// A local calendar date and time of day, as the clock on the wall shows it.
struct LocalDateTime {
    int year = 2000;   // e.g. 2026
    int month = 1;     // 1..12
    int day = 1;       // 1..31
    int hour = 0;      // 0..23
    int minute = 0;    // 0..59
    int second = 0;    // 0..59
};

class LocalClock {
public:
    virtual ~LocalClock() = default;
    [[nodiscard]] virtual LocalDateTime now() = 0;
};

// The clock of the event log and of the communication health: an instant cheap enough to read at
// every poll, and the local date and time of an instant for the lines people read.
class EventClock {
public:
    virtual ~EventClock() = default;
    // Milliseconds since 1970-01-01 00:00 UTC.
    [[nodiscard]] virtual std::int64_t nowMs() = 0;
    [[nodiscard]] virtual LocalDateTime localTime(std::int64_t ms) = 0;
};

}  // namespace dalmora
