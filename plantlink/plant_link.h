#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/live_sample.h"
#include "console/local_time.h"
#include "console/notifier.h"
#include "console/shared_state.h"
#include "plantlink/broker_client.h"
#include "plantlink/link_queues.h"
#include "plantlink/plant_link_options.h"

namespace dalmora {

class LinkWorker;

// The plant link as the console's GUI thread sees it: every good live answer, every change of a
// meter's answering, the health of each configured slot every 10 s and every event line, copied
// into bounded queues for the link's own thread, which publishes them to the MQTT broker. What the
// link's thread tells (lost, back, a setting to mend) comes back here to the event log, or to a
// box. Off, it does nothing: a sample or an event costs a test of one flag.
class PlantLink final : public SampleListener, public EventObserver {
public:
    // Health goes out at least this often, whether or not anything changed.
    static constexpr std::int64_t kHealthEveryMs = 10'000;
    // How often the console calls tick().
    static constexpr std::int64_t kTickMs = 250;

    PlantLink(const SharedState& state, const CommunicationHealth& health, EventClock& clock, EventLog& events,
              Notifier& notifier, BrokerClientFactory makeClient);
    ~PlantLink() override;
    PlantLink(const PlantLink&) = delete;
    PlantLink& operator=(const PlantLink&) = delete;

    // Settings from Dalmora.ini, at start-up and after OK in Options: the link starts, restarts with
    // them or stops. Settings that cannot be used are told in the event log and leave the link off.
    void apply(const PlantLinkOptions& options);
    [[nodiscard]] bool on() const { return on_; }

    // About every kTickMs on the GUI thread: the link's reports told, health sent when due.
    void tick();

    void sampleTaken(const LiveSample& sample) override;
    void answeringChanged(int slot, bool answering, std::int64_t timeMs) override;
    void eventRecorded(const Event& event) noexcept override;

    [[nodiscard]] LinkStatus status() const { return queues_->status(); }

private:
    [[nodiscard]] int offsetAt(std::int64_t ms);
    void putHealth(int slot, std::int64_t nowMs);

    const SharedState& state_;
    const CommunicationHealth& health_;
    EventClock& clock_;
    EventLog& events_;
    Notifier& notifier_;
    BrokerClientFactory makeClient_;
    std::shared_ptr<LinkQueues> queues_;
    std::unique_ptr<LinkWorker> worker_;
    PlantLinkOptions options_;
    bool on_ = false;
    std::array<bool, kSlotCount> answering_{};
    std::array<bool, kSlotCount> retained_{};    // the broker keeps values of this slot
    std::array<bool, kSlotCount> configured_{};  // the slot held a meter at the last tick
    std::int64_t healthDueMs_ = 0;
    std::int64_t zoneFromMs_ = 1;  // the quarter hour of UTC whose offset is kept, none yet
    int zoneOffset_ = 0;
};

}  // namespace dalmora
