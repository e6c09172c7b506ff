#pragma once

#include "console/local_time.h"

namespace dalmora {

// The computer's clock, in the local time zone.
class SystemEventClock final : public EventClock {
public:
    [[nodiscard]] std::int64_t nowMs() override;
    [[nodiscard]] LocalDateTime localTime(std::int64_t ms) override;
};

}  // namespace dalmora
