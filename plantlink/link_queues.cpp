/*
 * Holds what waits to go to the plant link, under one mutex. Each slot has a live record and a
 * health record that overwrite each other, plus a clear flag, and events wait in an ordered deque
 * capped at kMaxEvents. Producers call putLive, putHealth, putClear and putEvent. The link thread
 * calls take to move everything pending into a reusable OutgoingBatch, and giveBack to return
 * undelivered events to the front. Reports and status counters go the other way: report,
 * setLinkState and countPublished fill them, and takeReports and status read them.
 */
#include "plantlink/link_queues.h"

#include <algorithm>
#include <utility>


namespace dalmora {

namespace {

// Every put ignores a slot outside [0, kSlotCount), so a slot of -1 or kSlotCount is dropped
// rather than used as an array index.
bool validSlot(int slot) {
    return slot >= 0 && slot < kSlotCount;
}

void assign(std::string& to, std::string_view from) {
    // Refills an existing string in place, so a record kept from pass to pass can reuse its
    // buffer.
    to.assign(from.data(), from.size());
}

}  // namespace

bool OutgoingBatch::empty() const {
    const auto none = [](const std::array<bool, kSlotCount>& flags) {
        return std::none_of(flags.begin(), flags.end(), [](bool flag) { return flag; });
    };
    // Only the flags and the event deque are checked. A record whose flag is false does not count,
    // whatever it still holds.
    return none(clear) && none(hasHealth) && none(hasLive) && events.empty();
}

void LinkQueues::putLive(const LiveSample& sample, std::string_view description, int offsetMinutes) {
    if (!validSlot(sample.slot)) return;
    const auto slot = static_cast<std::size_t>(sample.slot);
    const std::lock_guard lock(mutex_);
    // A live value still flagged as waiting when the next one arrives is overwritten and counted;
    // the first value after a take is not counted.
    if (waiting_.hasLive[slot]) ++status_.liveSuperseded;
    waiting_.hasLive[slot] = true;
    // A newer value cancels a pending clear of the slot, so take sends the value instead of
    // emptying the retained topics.
    waiting_.clear[slot] = false;
    LiveRecord& record = waiting_.live[slot];
    record.timeMs = sample.timeMs;
    record.offsetMinutes = offsetMinutes;
    record.slot = sample.slot;
    record.station = sample.station;
    assign(record.model, sample.model);
    assign(record.description, description);
    record.pv = sample.pv;
    record.sv = sample.sv;
    record.decimals = sample.decimals;
    record.lamps = sample.lamps;
    record.output = sample.output;
    // Reset before the texts check, so a sample without texts shows no columns left from the
    // slot's previous record.
    record.columnCount = 0;
    if (sample.texts == nullptr) return;
    const std::size_t count = sample.texts->columnCount();
    // The vector only grows: 5 columns after 8 leave entries 5 to 7 allocated, and a columnCount
    // of 5 hides them.
    if (record.columns.size() < count) record.columns.resize(count);
    for (std::size_t column = 0; column < count; ++column) {
        assign(record.columns[column].first, sample.texts->columnName(column));
        assign(record.columns[column].second, sample.texts->columnText(column));
    }
    record.columnCount = count;
}

void LinkQueues::putHealth(const HealthRecord& record) {
    if (!validSlot(record.slot)) return;
    const auto slot = static_cast<std::size_t>(record.slot);
    const std::lock_guard lock(mutex_);
    waiting_.health[slot] = record;
    waiting_.hasHealth[slot] = true;
    waiting_.clear[slot] = false;
}

void LinkQueues::putClear(int slot) {
    if (!validSlot(slot)) return;
    const auto at = static_cast<std::size_t>(slot);
    const std::lock_guard lock(mutex_);
    // A clear drops any value or health still waiting for the slot; a later putLive or putHealth
    // lowers the clear flag again.
    waiting_.hasLive[at] = false;
    waiting_.hasHealth[at] = false;
    waiting_.clear[at] = true;
}

void LinkQueues::putEvent(EventRecord record) {
    const std::lock_guard lock(mutex_);
    waiting_.events.push_back(std::move(record));
    // The new event is added before trimming, so at kMaxEvents the next push drops the front
    // event, not the new one.
    dropOldestEvents();
}

void LinkQueues::dropOldestEvents() {
    // Called with mutex_ held. Each dropped event counts both toward takeDropped's count since its
    // last call and toward the running total. queuedEvents is refreshed even when nothing is
    // dropped.
    while (waiting_.events.size() > kMaxEvents) {
        waiting_.events.pop_front();
        ++droppedSinceTaken_;
        ++status_.droppedEvents;
    }
    status_.queuedEvents = waiting_.events.size();
}

std::vector<LinkReport> LinkQueues::takeReports() {
    const std::lock_guard lock(mutex_);
    // Hands over all reports and leaves reports_ empty. If report had to discard some, a line with
    // their count goes first and that count restarts at zero.
    std::vector<LinkReport> reports = std::exchange(reports_, {});
    if (reportsDropped_ != 0) {
        reports.insert(reports.begin(), LinkReport{"Plant link: " + std::to_string(reportsDropped_) +
                                                       " lines about the link were not kept"});
        reportsDropped_ = 0;
    }
    return reports;
}

LinkStatus LinkQueues::status() const {
    const std::lock_guard lock(mutex_);
    return status_;
}

void LinkQueues::clear() {
    const std::lock_guard lock(mutex_);
    // Lowers the waiting flags and drops the events, but leaves the records, the dropped counters
    // and the reports as they are.
    waiting_.clear.fill(false);
    waiting_.hasHealth.fill(false);
    waiting_.hasLive.fill(false);
    waiting_.events.clear();
    status_.queuedEvents = 0;
}

void LinkQueues::take(OutgoingBatch& batch, std::size_t maxEvents) {
    const std::lock_guard lock(mutex_);
    // The batch keeps what it holds unless something newer waits. A pending clear cancels the
    // batch's unsent values, and pending health or live cancels the batch's clear. Live records
    // are swapped, not copied, so the batch's old record becomes the one putLive refills next.
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(kSlotCount); ++slot) {
        if (waiting_.clear[slot]) {
            batch.clear[slot] = true;
            batch.hasLive[slot] = false;
            batch.hasHealth[slot] = false;
            waiting_.clear[slot] = false;
        }
        if (waiting_.hasHealth[slot]) {
            batch.health[slot] = waiting_.health[slot];
            batch.hasHealth[slot] = true;
            batch.clear[slot] = false;
            waiting_.hasHealth[slot] = false;
        }
        if (waiting_.hasLive[slot]) {
            std::swap(batch.live[slot], waiting_.live[slot]);
            batch.hasLive[slot] = true;
            batch.clear[slot] = false;
            waiting_.hasLive[slot] = false;
        }
    }
    // Events are appended after any the batch still holds, at most maxEvents of them, in queue
    // order; a maxEvents of 0 moves none.
    while (maxEvents > 0 && !waiting_.events.empty()) {
        batch.events.push_back(std::move(waiting_.events.front()));
        waiting_.events.pop_front();
        --maxEvents;
    }
    status_.queuedEvents = waiting_.events.size();
}

void LinkQueues::giveBack(std::deque<EventRecord>& events) {
    const std::lock_guard lock(mutex_);
    // Returned events go before the waiting ones, in their own order, and the queue is then
    // trimmed from the front. If the two together exceed kMaxEvents, the returned events are
    // dropped first. The caller's deque is left empty.
    waiting_.events.insert(waiting_.events.begin(), std::make_move_iterator(events.begin()),
                           std::make_move_iterator(events.end()));
    events.clear();
    dropOldestEvents();
}

std::uint64_t LinkQueues::takeDropped() {
    const std::lock_guard lock(mutex_);
    return std::exchange(droppedSinceTaken_, 0);
}

void LinkQueues::report(LinkReport report) {
    const std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    // Keeps at most kMaxReports. The oldest is erased and counted, so takeReports can say how many
    // were lost.
    if (reports_.size() > kMaxReports) {
        reports_.erase(reports_.begin());
        ++reportsDropped_;
    }
}

void LinkQueues::setLinkState(LinkState state, const std::string& broker, const LinkFailure& lastFailure,
                              int failedAttempts) {
    const std::lock_guard lock(mutex_);
    status_.state = state;
    status_.broker = broker;
    // Only the failure's reason text goes into the status.
    status_.lastFailure = lastFailure.reason;
    status_.failedAttempts = failedAttempts;
}

void LinkQueues::countPublished(std::uint64_t messages) {
    const std::lock_guard lock(mutex_);
    status_.published += messages;
}

}  // namespace dalmora
