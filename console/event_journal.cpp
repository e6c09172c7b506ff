/*
 * Records console events. Each event gets its time from the clock and its slot's station from the
 * shared state, and its text is flattened to one line. It is then kept in a fixed-size ring whose
 * texts live in KeptTexts blocks, handed to the observers, and appended to that day's file. A
 * failing file is reported once, through a nested record() and a notifier box, then tried again
 * quietly with every event. When the file takes a line again, a further event tells how many lines
 * it missed.
 */
#include "console/event_journal.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "console/notifier.h"
#include "link/text.h"

namespace dalmora {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFilePlace = "At Write_Event_File()";

// Writes the absolute value zero-padded to `digits`, keeping only the last `digits` digits: year
// 2026 with 2 digits gives "26", and month 3 gives "03".
void appendDigits(std::string& out, int value, int digits) {
    std::string text = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    out += text.substr(text.size() - static_cast<std::size_t>(digits));
}

bool endsWithSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
}

}  // namespace

// A day of 2026-03-07 gives "Events 260307.log".
std::string eventFileName(const LocalDateTime& day) {
    std::string name = "Events ";
    appendDigits(name, day.year, 2);
    appendDigits(name, day.month, 2);
    appendDigits(name, day.day, 2);
    return name + ".log";
}

std::string asOneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break, so "a\r\nb" gives "a | b", while "a\n\nb" gives "a |  |
            // b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += " | ";
        } else if (c < 0x20 || c == 0x7F) {
            line += ' ';
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

std::string slotName(int slot) {
    // Any index outside 0 to kSlotCount-1 gives an empty name, so the file line still has an empty
    // field between its tabs.
    if (slot < 0 || slot >= kSlotCount) return {};
    return "No." + std::to_string(slot + 1);
}

std::string eventLine(const Event& event) {
    std::string line;
    appendDigits(line, event.time.year, 4);
    line += '-';
    appendDigits(line, event.time.month, 2);
    line += '-';
    appendDigits(line, event.time.day, 2);
    line += ' ';
    appendDigits(line, event.time.hour, 2);
    line += ':';
    appendDigits(line, event.time.minute, 2);
    line += ':';
    appendDigits(line, event.time.second, 2);
    // The tabs are written even when slot or station is empty, so every line has the same number
    // of fields.
    line += '\t' + slotName(event.slot) + '\t' + event.station + '\t' + event.text;
    return line;
}

EventJournal::EventJournal(const SharedState& state, EventClock& clock, EventFile& file, std::string programFolder)
    : state_(state), clock_(clock), file_(file), programFolder_(std::move(programFolder)) {
    // One block for the whole ring, never moved: its pages are touched only as events fill it.
    kept_.reserve(kKeptEvents);
}

Event EventJournal::at(std::size_t index) const {
    if (index >= kept_.size()) throw std::out_of_range("no such event");
    // Index 0 is the oldest event at first_. When the ring is full and first_ is 3, index 9998
    // maps to (3 + 9998) % 10000 = 1; before the ring fills, first_ stays 0.
    const Kept& kept = kept_[(first_ + index) % kKeptEvents];
    const std::string_view texts = texts_.at(kept.texts);
    Event event;
    event.ms = kept.ms;
    event.time = kept.time;
    event.slot = kept.slot;
    event.station = std::string(texts.substr(0, kept.stationSize));
    // Station and text were kept as one string, and stationSize marks where the text begins.
    event.text = std::string(texts.substr(kept.stationSize));
    return event;
}

std::size_t EventJournal::bytesHeld() const {
    return kept_.size() * sizeof(Kept) + texts_.bytesUsed();
}

// The oldest event makes room when the ring is full; its texts are let go of with it.
void EventJournal::keep(const Event& event) {
    std::string texts;
    texts.reserve(event.station.size() + event.text.size());
    texts.append(event.station).append(event.text);
    // The new texts are kept before the oldest are let go of, so letGoOfOldest still receives the
    // oldest place held in texts_.
    Kept kept{event.ms, event.time, event.slot, static_cast<std::uint32_t>(event.station.size()), texts_.keep(texts)};
    if (kept_.size() < kKeptEvents) {
        kept_.push_back(kept);
        return;
    }
    texts_.letGoOfOldest(kept_[first_].texts);
    kept_[first_] = kept;
    // The overwritten entry is now the newest, so first_ moves on to the next one, which is the
    // oldest.
    first_ = (first_ + 1) % kKeptEvents;
}

std::string EventJournal::filePath(const LocalDateTime& day) const {
    std::string path = programFolder_;
    // A folder "C:\prog" gives "C:\prog/Events 260307.log"; an empty folder gives the bare file
    // name.
    if (!path.empty() && !endsWithSeparator(path)) path += '/';
    return path + eventFileName(day);
}

void EventJournal::record(int slot, std::string_view text) noexcept {
    try {
        Event event;
        event.ms = clock_.nowMs();
        // Local time is derived from the same ms value, so the two fields of the event always name
        // one instant.
        event.time = clock_.localTime(event.ms);
        if (slot >= 0 && slot < kSlotCount) {
            event.slot = slot;
            const std::string_view station = trimmed(state_.slots[static_cast<std::size_t>(slot)].Slot_Station);
            // A trimmed station of "0" counts as no station and leaves the field empty.
            if (station != "0") event.station = std::string(station);
        }
        event.text = asOneLine(text);
        keep(event);
        ++recorded_;
        // Before the file: a line the file's failure adds comes after this one everywhere.
        for (EventObserver* observer : observers_) observer->eventRecorded(event);
        // The path comes from the event's own date, so the first event after midnight opens the
        // next day's file.
        append(event);
    } catch (...) {
        // Out of memory or a clock that failed: the event is lost, the caller's work is not.
    }
}

void EventJournal::addObserver(EventObserver& observer) {
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end()) observers_.push_back(&observer);
}

void EventJournal::removeObserver(EventObserver& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer), observers_.end());
}

// The day's file gets the line. A failure is told once: one line here and one box; after that the
// file is tried again with every event, quietly, until it takes one.
void EventJournal::append(const Event& event) {
    const std::string path = filePath(event.time);
    try {
        file_.appendLines(path, eventLine(event) + std::string(kLineEnd));
    } catch (const Error& error) {
        ++notWritten_;
        // While the file is failing, a failed line only adds to notWritten_.
        if (fileFailing_) return;
        fileFailing_ = true;
        // The flag is set before this nested record(), so if the report's own line also fails, its
        // append returns at the check above instead of reporting again. That line is also counted
        // in notWritten_.
        record(EventLog::kNoSlot, "The event file " + path + " cannot be written (" + error.description() +
                                      "); events are kept in the Events window only");
        if (notifier_ != nullptr) reportError(*notifier_, kFilePlace, error);
        return;
    }
    if (!fileFailing_) return;
    // The flag is cleared and the count taken before the nested record(). The recovery line then
    // goes through append like any other: if it is written, append returns at once, and if it
    // fails, a new report starts.
    fileFailing_ = false;
    const std::uint64_t lost = std::exchange(notWritten_, 0);
    record(EventLog::kNoSlot, "The event file is written again; " + std::to_string(lost) +
                                  " events before this line are in the Events window only");
}

}  // namespace dalmora
