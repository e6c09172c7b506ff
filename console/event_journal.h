#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/event_log.h"
#include "console/kept_texts.h"
#include "console/local_time.h"
#include "console/shared_state.h"

namespace dalmora {

class Notifier;

// One event as the journal keeps it.
struct Event {
    std::int64_t ms = 0;       // when, ms since 1970 UTC
    LocalDateTime time;        // the same instant on the wall clock
    int slot = EventLog::kNoSlot;
    std::string station;       // the slot's station at that moment; empty for none
    std::string text;          // one line
};

// Whoever wants each event as the journal keeps it (the plant link). Told on the GUI thread inside
// record(), so it returns at once.
class EventObserver {
public:
    virtual ~EventObserver() = default;
    virtual void eventRecorded(const Event& event) noexcept = 0;
};

// Where the journal's daily files go. `text` is whole lines; it lands whole or not at all.
class EventFile {
public:
    virtual ~EventFile() = default;
    // Appends to the file at `path`, creating it. Throws Error (number and description).
    virtual void appendLines(const std::string& path, std::string_view text) = 0;
};

// "Events yymmdd.log" of that day.
[[nodiscard]] std::string eventFileName(const LocalDateTime& day);

// `text` as one line: each line break (CR LF, CR or LF) becomes " | ", other control characters
// a blank, so that a box's three lines stay one event.
[[nodiscard]] std::string asOneLine(std::string_view text);

// The event as its file line, without the line end: date and time, slot, station and text,
// separated by tabs ("2026-12-11 12:30:05\tNo.3\t2\tStopped answering: ...").
[[nodiscard]] std::string eventLine(const Event& event);

// "No.3" for slot index 2; empty for no slot.
[[nodiscard]] std::string slotName(int slot);

// The console's journal: the last 10 000 events in memory for the Events window, and every event
// appended as one line to the day's file in the program folder, which changes at midnight. A
// file that cannot be written is reported once (a line and a box); the events stay in memory and
// the caller never sees the failure, so polling goes on.
class EventJournal final : public EventLog {
public:
    static constexpr std::size_t kKeptEvents = 10'000;

    EventJournal(const SharedState& state, EventClock& clock, EventFile& file, std::string programFolder);

    // Where a failing file is reported; until this is called it is told in the journal only.
    void reportFailuresTo(Notifier& notifier) { notifier_ = &notifier; }

    void record(int slot, std::string_view text) noexcept override;

    // Every event from now on is told to `observer` too, until it is removed.
    void addObserver(EventObserver& observer);
    void removeObserver(EventObserver& observer);

    // The events kept, oldest first; at() throws std::out_of_range past the last.
    [[nodiscard]] std::size_t size() const { return kept_.size(); }
    [[nodiscard]] Event at(std::size_t index) const;
    // Every event recorded since the start, the ones no longer kept included.
    [[nodiscard]] std::uint64_t recorded() const { return recorded_; }

    // The day's file: program folder + "Events yymmdd.log".
    [[nodiscard]] std::string filePath(const LocalDateTime& day) const;

    // Bytes the kept events take: their places and the blocks their texts were written to.
    [[nodiscard]] std::size_t bytesHeld() const;

private:
    // An event as kept: its texts, station first, lie one after the other in texts_.
    struct Kept {
        std::int64_t ms = 0;
        LocalDateTime time;
        int slot = EventLog::kNoSlot;
        std::uint32_t stationSize = 0;
        KeptTexts::Place texts;
    };

    void keep(const Event& event);
    void append(const Event& event);

    const SharedState& state_;
    EventClock& clock_;
    EventFile& file_;
    std::string programFolder_;
    Notifier* notifier_ = nullptr;
    std::vector<EventObserver*> observers_;
    // Filled up to kKeptEvents, then a ring: the oldest event is at first_.
    std::vector<Kept> kept_;
    std::size_t first_ = 0;
    KeptTexts texts_;
    std::uint64_t recorded_ = 0;
    bool fileFailing_ = false;     // reported; quiet until the file takes a line again
    std::uint64_t notWritten_ = 0; // lines lost to the file while it failed
};

}  // namespace dalmora
