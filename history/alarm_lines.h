#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/event_log.h"
#include "console/live_sample.h"
#include "console/shared_state.h"

namespace dalmora {

// The alarm lamps A1 and A2 of every meter in the event log: "Alarm A1 on, PV 123.4" with the
// PV of the answer that lit it, "Alarm A1 off after 3 min 12 s". What a meter shows first after
// the start, after it was silent, or when its slot gets another meter is where its lamps stand,
// not a change; and a meter that falls silent, or a console that ends, tells no "off".
class AlarmLines final : public SampleListener {
public:
    explicit AlarmLines(EventLog& events) : events_(events) {}

    void sampleTaken(const LiveSample& sample) override;
    void answeringChanged(int slot, bool answering, std::int64_t timeMs) override;

private:
    static constexpr std::array<Lamp, 2> kAlarms{Lamp::A1, Lamp::A2};

    struct SlotAlarms {
        bool known = false;
        int station = 0;
        std::string model;
        std::array<bool, 2> on{};
        std::array<std::int64_t, 2> sinceMs{};
        std::array<bool, 2> sawStart{};  // the lamp was seen lighting, not found lit
    };

    EventLog& events_;
    std::array<SlotAlarms, kSlotCount> slots_{};
};

}  // namespace dalmora
