/*
 * Sits between the GUI thread's samples, answering changes, event lines and ticks and the link's
 * queues, which it shares with a LinkWorker it creates on the first start. apply() decides whether
 * the link is on; while it is off, every input except the reports drained in tick() and the
 * answering state is dropped. tick() also sends each configured slot's health on a schedule, or at
 * once for a newly configured slot, and clears retained values of slots that no longer hold a
 * meter. Zone offsets are worked out by offsetAt(), which asks the clock at most once per quarter
 * hour of UTC.
 */
#include "plantlink/plant_link.h"

#include "console/slot_rules.h"
#include "link/text.h"
#include "plantlink/link_worker.h"

namespace dalmora {

namespace {

// Zones differ from UTC by whole quarter hours, and change at whole quarter hours of UTC: within
// one such quarter the offset holds.
constexpr std::int64_t kQuarterHourMs = 15 * 60'000;

// The kind under which reports that the operator must act on are shown in a box.
const MessageKind kSettingKind{"Plant link", 0, EventLog::kNoSlot, "At Plant_Link()"};

}  // namespace

PlantLink::PlantLink(const SharedState& state, const CommunicationHealth& health, EventClock& clock, EventLog& events,
                     Notifier& notifier, BrokerClientFactory makeClient)
    : state_(state),
      health_(health),
      clock_(clock),
      events_(events),
      notifier_(notifier),
      makeClient_(std::move(makeClient)),
      queues_(std::make_shared<LinkQueues>()) {
    // Every slot counts as answering until answeringChanged() says otherwise.
    answering_.fill(true);
}

PlantLink::~PlantLink() = default;

void PlantLink::apply(const PlantLinkOptions& options) {
    // Skips only when the same options arrive and the link is already on, or stays disabled.
    // Enabled options that were refused before go through again, so their problem is recorded
    // again.
    if (options == options_ && (on_ || !options.enabled)) return;
    const std::string problem = optionsProblem(options);
    const bool wanted = options.enabled && problem.empty();
    if (options.enabled && !problem.empty()) events_.record(EventLog::kNoSlot, "Plant link not started: " + problem);
    options_ = options;
    on_ = wanted;
    // Forgetting which slots were configured makes the next tick count every configured slot as
    // new and send its health at once.
    configured_.fill(false);
    if (!wanted) {
        queues_->clear();
        if (worker_) worker_->configure(options_);
        return;
    }
    if (!worker_) worker_ = std::make_unique<LinkWorker>(queues_, makeClient_);
    worker_->configure(options_);
    // Zero makes the next tick's health due at once.
    healthDueMs_ = 0;
}

void PlantLink::tick() {
    // Reports are drained even while the link is off, so the worker's last words on stopping still
    // reach the log.
    for (LinkReport& report : queues_->takeReports()) {
        if (report.operatorMustAct) {
            notifier_.showMessage(kSettingKind, report.text, MessageIcon::Exclamation);
        } else {
            events_.record(EventLog::kNoSlot, report.text);
        }
    }
    if (!on_) return;
    const std::int64_t now = clock_.nowMs();
    const bool healthDue = now >= healthDueMs_;
    // One tick is taken off so that a late tick cannot stretch the gap past kHealthEveryMs: health
    // at 1000 is due again at 10 750; a tick at 10 740 misses and the one near 10 990 sends, 9990
    // ms on, where without the subtraction a tick at 10 990 would miss 11 000 and the gap would
    // reach about 11 240 - 1000.
    if (healthDue) healthDueMs_ = now + kHealthEveryMs - kTickMs;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const bool configured = isPollable(state_.slots[static_cast<std::size_t>(slot)]);
        const bool newlyConfigured = configured && !configured_[static_cast<std::size_t>(slot)];
        configured_[static_cast<std::size_t>(slot)] = configured;
        bool& retained = retained_[static_cast<std::size_t>(slot)];
        if (!configured && retained) {
            // The slot holds no meter any more: its last values should not stand on the broker.
            queues_->putClear(slot);
            retained = false;
        }
        // A meter given to a slot (the settings read, the panel changed) is told of at once.
        if (configured && (healthDue || newlyConfigured)) putHealth(slot, now);
    }
}

void PlantLink::sampleTaken(const LiveSample& sample) {
    if (!on_ || sample.slot < 0 || sample.slot >= kSlotCount) return;
    const auto slot = static_cast<std::size_t>(sample.slot);
    std::string_view description = trimmed(state_.slots[slot].Slot_Description);
    // A description of "---" goes out as none.
    if (description == "---") description = {};
    queues_->putLive(sample, description, offsetAt(sample.timeMs));
    retained_[slot] = true;
}

void PlantLink::answeringChanged(int slot, bool answering, std::int64_t timeMs) {
    if (slot < 0 || slot >= kSlotCount) return;
    // Kept while off too, so health sent after the link starts tells the current state.
    answering_[static_cast<std::size_t>(slot)] = answering;
    if (on_) putHealth(slot, timeMs);
}

void PlantLink::eventRecorded(const Event& event) noexcept {
    if (!on_) return;
    // Both building the record and queueing it can allocate; nothing may leave a noexcept
    // function, so every exception is dropped here.
    try {
        queues_->putEvent(EventRecord{event.ms, utcOffsetMinutes(event.ms, event.time), event.slot, event.station,
                                      event.text});
    } catch (...) {
        // Out of memory: the event stays in the journal and its file.
    }
}

void PlantLink::putHealth(int slot, std::int64_t nowMs) {
    const SlotHealth& counts = health_.slot(slot);
    HealthRecord record;
    record.timeMs = nowMs;
    record.offsetMinutes = offsetAt(nowMs);
    record.slot = slot;
    // A slot whose station cannot be told goes out with station 0.
    record.station = stationOf(state_.slots[static_cast<std::size_t>(slot)]).value_or(0);
    record.answering = answering_[static_cast<std::size_t>(slot)];
    record.lastGoodMs = counts.lastGoodMs();
    record.lastGoodOffsetMinutes = counts.lastGoodMs() != 0 ? offsetAt(counts.lastGoodMs()) : 0;
    record.requests = counts.requests();
    for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) record.answers[kind] = counts.count(static_cast<Answer>(kind));
    record.recentPolls = counts.recentPolls();
    record.recentGood = counts.recentGood();
    queues_->putHealth(record);
    retained_[static_cast<std::size_t>(slot)] = true;
}

int PlantLink::offsetAt(std::int64_t ms) {
    // Floors ms to a multiple of 15 minutes, also for instants before the epoch: ms = -1 gives
    // -900 000. zoneFromMs_ starts at 1, which no quarter equals, so the first call always asks
    // the clock.
    const std::int64_t quarter = ms - ((ms % kQuarterHourMs) + kQuarterHourMs) % kQuarterHourMs;
    if (quarter != zoneFromMs_) {
        zoneFromMs_ = quarter;
        zoneOffset_ = utcOffsetMinutes(ms, clock_.localTime(ms));
    }
    return zoneOffset_;
}

}  // namespace dalmora
