#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "console/live_sample.h"
#include "console/shared_state.h"
#include "plantlink/link_machine.h"
#include "plantlink/payloads.h"

namespace dalmora {

// How the link stands, for the Options window and for whoever measures it.
struct LinkStatus {
    LinkState state = LinkState::Disconnected;
    std::string broker;
    std::string lastFailure;       // why the last attempt failed, while not connected
    int failedAttempts = 0;
    std::uint64_t published = 0;   // messages the broker has had since the start
    std::size_t queuedEvents = 0;  // events waiting for the broker
    std::uint64_t droppedEvents = 0;
    std::uint64_t liveSuperseded = 0;  // live values replaced by a newer one of their slot before they went out
};

// What one pass of the link's thread takes to send: per slot the latest of each kind, and events
// in their order. Kept from pass to pass, so that its strings are filled again, not made anew.
struct OutgoingBatch {
    std::array<bool, kSlotCount> clear{};
    std::array<bool, kSlotCount> hasHealth{};
    std::array<HealthRecord, kSlotCount> health{};
    std::array<bool, kSlotCount> hasLive{};
    std::array<LiveRecord, kSlotCount> live{};
    std::deque<EventRecord> events;

    [[nodiscard]] bool empty() const;
};

// The hand-over between the GUI thread and the link's thread, both ways, bounded whatever the
// broker does. Live values and health are state: a slot keeps only its latest of each, so that a
// broker away for hours costs sixteen records, and on its return each slot's latest goes out.
// Events are a history: kept in order up to 10 000, the oldest dropped (and counted) beyond. Each
// side holds the lock only to copy or swap a record.
class LinkQueues {
public:
    static constexpr std::size_t kMaxEvents = 10'000;
    static constexpr std::size_t kMaxReports = 200;

    // The GUI thread's side.
    void putLive(const LiveSample& sample, std::string_view description, int offsetMinutes);
    void putHealth(const HealthRecord& record);
    // The slot holds no meter any more: its retained topics are cleared.
    void putClear(int slot);
    void putEvent(EventRecord record);
    [[nodiscard]] std::vector<LinkReport> takeReports();
    [[nodiscard]] LinkStatus status() const;
    // The link was switched off: what waits is forgotten.
    void clear();

    // The link thread's side.
    // Moves what waits into `batch`: every slot's latest, and up to `maxEvents` events.
    void take(OutgoingBatch& batch, std::size_t maxEvents);
    // Events taken but not delivered go back before those that wait, in their order.
    void giveBack(std::deque<EventRecord>& events);
    // Events dropped since the last call.
    [[nodiscard]] std::uint64_t takeDropped();
    void report(LinkReport report);
    void setLinkState(LinkState state, const std::string& broker, const LinkFailure& lastFailure, int failedAttempts);
    void countPublished(std::uint64_t messages);

private:
    void dropOldestEvents();

    mutable std::mutex mutex_;
    OutgoingBatch waiting_;
    std::uint64_t droppedSinceTaken_ = 0;
    std::vector<LinkReport> reports_;
    std::uint64_t reportsDropped_ = 0;
    LinkStatus status_;
};

}  // namespace dalmora
