#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/event_log.h"
#include "console/local_time.h"
#include "console/shared_state.h"
#include "link/modbus.h"

namespace dalmora {

// How a request of a slot ended, one counter each.
enum class Answer : std::uint8_t {
    Good,          // accepted, and its model read it
    CrcError,
    FunctionError,
    AddressError,
    DataError,
    OtherError,    // "??? Error !"
    NoResponse,
    Unreadable,    // accepted, but its model could not read it (too short for its block)
    PortFailure,   // the port failed before the answer could be judged
};
inline constexpr std::size_t kAnswerKinds = 9;

[[nodiscard]] Answer answerOf(ResponseResult result);
// The column heading of an answer kind: "Good", "CRC Error", ..., "No Response", "Port Error".
[[nodiscard]] std::string_view answerName(Answer answer);

// One slot's traffic since the start (or since it was given another meter).
class SlotHealth {
public:
    static constexpr int kRecentPolls = 100;

    [[nodiscard]] std::uint64_t requests() const { return requests_; }
    [[nodiscard]] std::uint64_t count(Answer answer) const { return answers_[static_cast<std::size_t>(answer)]; }
    // When its meter last gave a good answer, ms since 1970 UTC; 0 for never.
    [[nodiscard]] std::int64_t lastGoodMs() const { return lastGoodMs_; }
    // Of the last (up to 100) live polls: how many there were, how many were good.
    [[nodiscard]] int recentPolls() const { return recentCount_; }
    [[nodiscard]] int recentGood() const { return recentGood_; }
    // The meter gave a good answer once and none since its last failing live poll.
    [[nodiscard]] bool silent() const { return silentSinceMs_ != 0; }

private:
    friend class CommunicationHealth;
    void addRecent(bool good);

    std::uint64_t requests_ = 0;
    std::array<std::uint64_t, kAnswerKinds> answers_{};
    std::int64_t lastGoodMs_ = 0;
    std::bitset<kRecentPolls> recent_;  // true: good; a ring, `recentNext_` is the oldest once full
    int recentNext_ = 0;
    int recentCount_ = 0;
    int recentGood_ = 0;
    std::int64_t silentSinceMs_ = 0;
    std::uint64_t missedInRow_ = 0;
};

// "12.4 s", "3 min 05 s", "2 h 03 min 05 s".
[[nodiscard]] std::string durationText(std::int64_t ms);

// What the line says about each slot's meter: requests, answers by kind, the last good answer, the
// share of good answers of the last 100 live polls; and, in the event log, a meter that stops
// answering after a good answer and the moment it answers again with how long it was gone. Also
// the port as a whole: each of its failures once per outage, and its return. Cheap: a few counters
// per tick, the clock read once, a line only when something changes.
class CommunicationHealth {
public:
    CommunicationHealth(EventClock& clock, EventLog& events);

    // A request went out for `slot`'s meter.
    void requestSent(int slot);
    // Its answer was judged. `livePoll`: the live-values poll, which alone tells whether the meter
    // is answering (a parameter step may fail for its own reasons).
    void answered(int slot, Answer answer, bool livePoll);

    // The port failed while a tick was served; `statusText` is what the status bar shows.
    void portFailed(const std::string& statusText);
    // The port read an answer (any answer, or none) without failing.
    void portWorks() {
        if (portFailing_) portBack();
    }

    // The slot holds another meter now: its counts start again.
    void reset(int slot);

    [[nodiscard]] const SlotHealth& slot(int slot) const { return slots_.at(static_cast<std::size_t>(slot)); }

private:
    [[nodiscard]] SlotHealth* find(int slot);
    void portBack();

    EventClock& clock_;
    EventLog& events_;
    std::array<SlotHealth, kSlotCount> slots_{};
    bool portFailing_ = false;
    std::int64_t portFailingSinceMs_ = 0;
    std::uint64_t portFailures_ = 0;
    std::vector<std::string> portTexts_;  // the failures told during this outage
};

}  // namespace dalmora
