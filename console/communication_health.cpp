/*
 * Counts each slot's requests and answers and keeps a ring of the last 100 live-poll outcomes. It
 * writes event-log lines only when a meter stops or resumes answering, or when the port fails or
 * recovers. Only live polls change silence. Other answers only add to the counters and
 * lastGoodMs_. Slot numbers outside 0..kSlotCount-1 are ignored.
 */
#include "console/communication_health.h"

#include <algorithm>

namespace dalmora {

namespace {

constexpr std::array<std::string_view, kAnswerKinds> kAnswerNames{
    "Good", "CRC Error", "Function Error", "Address Error", "Data Error", "??? Error", "No Response",
    "Unreadable", "Port Error"};

// What a failing live poll looked like, as the status bar told it.
std::string failureText(Answer answer) {
    switch (answer) {
        case Answer::Unreadable:
            return "Read PV ,CRC Ok ! but the answer could not be read";
        case Answer::PortFailure:
            return "the serial port failed";
        default:
            return "Read PV ," + std::string(answerName(answer)) + " !";
    }
}

std::string twoDigits(std::int64_t value) {
    // Pads to two digits: 5 becomes "05".
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

Answer answerOf(ResponseResult result) {
    switch (result) {
        case ResponseResult::Accepted: return Answer::Good;
        case ResponseResult::CrcError: return Answer::CrcError;
        case ResponseResult::IllegalFunction: return Answer::FunctionError;
        case ResponseResult::IllegalAddress: return Answer::AddressError;
        case ResponseResult::IllegalValue: return Answer::DataError;
        case ResponseResult::Other: return Answer::OtherError;
        case ResponseResult::NoResponse: return Answer::NoResponse;
    }
    return Answer::OtherError;
}

std::string_view answerName(Answer answer) {
    // The array order must match the Answer enum, because at() indexes it by the enum's value.
    return kAnswerNames.at(static_cast<std::size_t>(answer));
}

std::string durationText(std::int64_t ms) {
    if (ms < 0) ms = 0;
    if (ms < 60'000) {
        // Below a minute the value is rounded to tenths: 12449 ms gives (12449+50)/100 = 124
        // tenths, which is "12.4 s".
        const std::int64_t tenths = (ms + 50) / 100;
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }
    // Above a minute it rounds to whole seconds: 7385000 ms gives 7385 s and 123 min, which is "2
    // h 03 min 05 s".
    const std::int64_t seconds = (ms + 500) / 1000;
    const std::int64_t minutes = seconds / 60;
    if (minutes < 60) return std::to_string(minutes) + " min " + twoDigits(seconds % 60) + " s";
    return std::to_string(minutes / 60) + " h " + twoDigits(minutes % 60) + " min " + twoDigits(seconds % 60) + " s";
}

void SlotHealth::addRecent(bool good) {
    // Once the ring is full, the entry about to be overwritten is the oldest, so its good flag is
    // subtracted from the count first.
    if (recentCount_ == kRecentPolls) {
        recentGood_ -= recent_[static_cast<std::size_t>(recentNext_)] ? 1 : 0;
    } else {
        ++recentCount_;
    }
    recent_[static_cast<std::size_t>(recentNext_)] = good;
    recentGood_ += good ? 1 : 0;
    recentNext_ = (recentNext_ + 1) % kRecentPolls;
}

CommunicationHealth::CommunicationHealth(EventClock& clock, EventLog& events) : clock_(clock), events_(events) {}

SlotHealth* CommunicationHealth::find(int slot) {
    return slot >= 0 && slot < kSlotCount ? &slots_[static_cast<std::size_t>(slot)] : nullptr;
}

void CommunicationHealth::requestSent(int slot) {
    if (SlotHealth* health = find(slot)) ++health->requests_;
}

void CommunicationHealth::answered(int slot, Answer answer, bool livePoll) {
    SlotHealth* health = find(slot);
    if (health == nullptr) return;
    ++health->answers_[static_cast<std::size_t>(answer)];
    const bool good = answer == Answer::Good;
    // lastGoodMs_ is set before the resume message, so the outage length below runs from the first
    // failing poll to now.
    if (good) health->lastGoodMs_ = clock_.nowMs();
    if (!livePoll) return;
    health->addRecent(good);
    if (good) {
        // silentSinceMs_ being non-zero means the meter had stopped, so its return is logged once.
        if (health->silentSinceMs_ != 0) {
            const std::uint64_t missed = health->missedInRow_;
            events_.record(slot, "Answers again after " + durationText(health->lastGoodMs_ - health->silentSinceMs_) +
                                     " (" + std::to_string(missed) + (missed == 1 ? " poll" : " polls") +
                                     " without a good answer)");
        }
        health->silentSinceMs_ = 0;
        health->missedInRow_ = 0;
        return;
    }
    ++health->missedInRow_;
    // A meter that never answered since the start has not stopped: it was never there.
    if (health->silentSinceMs_ == 0 && health->lastGoodMs_ != 0) {
        // The value is at least 1, because 0 means not silent; a clock reading 0 would otherwise
        // hide the outage.
        health->silentSinceMs_ = std::max<std::int64_t>(clock_.nowMs(), 1);
        events_.record(slot, "Stopped answering: " + failureText(answer));
    }
}

void CommunicationHealth::reset(int slot) {
    if (SlotHealth* health = find(slot)) *health = SlotHealth{};
}

// A line down fails every tick, often with alternating numbers: each text is told once per outage.
void CommunicationHealth::portFailed(const std::string& statusText) {
    if (!portFailing_) {
        portFailing_ = true;
        // Only the first failure of an outage resets the start time, the counter and the list of
        // texts already logged.
        portFailingSinceMs_ = clock_.nowMs();
        portFailures_ = 0;
        portTexts_.clear();
    }
    ++portFailures_;
    // A text already logged during this outage is only counted, not logged again.
    if (std::find(portTexts_.begin(), portTexts_.end(), statusText) != portTexts_.end()) return;
    portTexts_.push_back(statusText);
    events_.record(EventLog::kNoSlot, statusText);
}

void CommunicationHealth::portBack() {
    // portWorks() calls this only while a failure is pending, so each outage logs one recovery
    // line.
    portFailing_ = false;
    events_.record(EventLog::kNoSlot, "Serial port works again after " + durationText(clock_.nowMs() - portFailingSinceMs_) +
                                          " (" + std::to_string(portFailures_) + " failed ticks)");
}

}  // namespace dalmora
