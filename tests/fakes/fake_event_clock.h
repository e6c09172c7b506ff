#pragma once

#include <chrono>
#include <cstdint>

#include "console/local_time.h"

namespace dalmora::testing {

// A clock that stands where the test puts it. Its local time is UTC, so a test can name the
// instant of a wall-clock time (midnight, say) exactly.
class FakeEventClock : public EventClock {
public:
    [[nodiscard]] static std::int64_t msOf(int year, int month, int day, int hour, int minute, int second) {
        using namespace std::chrono;
        const sys_days date{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                            std::chrono::day{static_cast<unsigned>(day)}};
        return duration_cast<milliseconds>(date.time_since_epoch()).count() +
               ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
    }

    [[nodiscard]] std::int64_t nowMs() override { return ms; }
    [[nodiscard]] LocalDateTime localTime(std::int64_t at) override {
        using namespace std::chrono;
        const sys_days date = floor<days>(sys_time<milliseconds>(milliseconds(at)));
        const year_month_day ymd(date);
        const std::int64_t inDay = at - duration_cast<milliseconds>(date.time_since_epoch()).count();
        const auto seconds = static_cast<int>(inDay / 1000);
        return LocalDateTime{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                             static_cast<int>(static_cast<unsigned>(ymd.day())), seconds / 3600, seconds / 60 % 60,
                             seconds % 60};
    }
    void advance(std::int64_t byMs) { ms += byMs; }

    std::int64_t ms = msOf(2026, 12, 11, 12, 30, 5);
};

}  // namespace dalmora::testing
