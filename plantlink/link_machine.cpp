/*
 * Tracks the plant link's connection state and composes its event-log lines from calls stamped
 * with steady-clock times; it does no networking itself. The caller calls start, then connected or
 * failed after each attempt, lost when a connection breaks, and retry once retryDue is true. Each
 * of these calls is ignored when made from the wrong state. Lines collect in reports_ until
 * takeReports hands them over.
 */
#include "plantlink/link_machine.h"

#include <algorithm>
#include <utility>

#include "console/communication_health.h"

namespace dalmora {

std::string_view linkStateName(LinkState state) {
    switch (state) {
        case LinkState::Disconnected: return "disconnected";
        case LinkState::Connecting: return "connecting";
        case LinkState::Connected: return "connected";
        case LinkState::BackingOff: return "backing off";
    }
    // Fallback for a value outside the enum.
    return "disconnected";
}

void LinkMachine::tell(std::string text, bool operatorMustAct) {
    reports_.push_back(LinkReport{"Plant link: " + std::move(text), operatorMustAct});
}

std::vector<LinkReport> LinkMachine::takeReports() {
    // Returns the pending lines and leaves the list empty.
    return std::exchange(reports_, {});
}

void LinkMachine::start(std::int64_t nowMs, std::string broker) {
    // A running link ignores start; stop must come first before starting with another broker.
    if (state_ != LinkState::Disconnected) return;
    broker_ = std::move(broker);
    state_ = LinkState::Connecting;
    pauses_ = 0;
    everConnected_ = false;
    outage_ = false;
    failedAttempts_ = 0;
    // The outage is counted from the start, so a first connection after failures reports the time
    // since start.
    outageSinceMs_ = nowMs;
    toldNetwork_ = false;
    toldSettings_.clear();
    tell("connecting to " + broker_);
}

void LinkMachine::connected(std::int64_t nowMs) {
    if (state_ != LinkState::Connecting) return;
    state_ = LinkState::Connected;
    connectedAtMs_ = nowMs;
    // For example, 2 failed attempts give "3 attempts".
    const std::string attempts = std::to_string(failedAttempts_ + 1) + (failedAttempts_ == 0 ? " attempt" : " attempts");
    // No failure since the last connection gives the plain line; an outage after an earlier
    // connection gives "back after"; failures before any connection give "connected ... after".
    if (!outage_) {
        tell("connected to " + broker_);
    } else if (everConnected_) {
        tell("back after " + durationText(nowMs - outageSinceMs_) + " (" + attempts + ")");
    } else {
        tell("connected to " + broker_ + " after " + durationText(nowMs - outageSinceMs_) + " (" + attempts + ")");
    }
    everConnected_ = true;
    outage_ = false;
    failedAttempts_ = 0;
    lastFailure_ = {};
    toldNetwork_ = false;
    toldSettings_.clear();
}

void LinkMachine::failed(std::int64_t nowMs, const LinkFailure& failure) {
    if (state_ != LinkState::Connecting) return;
    ++failedAttempts_;
    outage_ = true;
    lastFailure_ = failure;
    if (operatorMustAct(failure.kind)) {
        // Failures are compared by both kind and reason, so each distinct reason is told once
        // until the next connection clears the list.
        if (std::find(toldSettings_.begin(), toldSettings_.end(), failure) == toldSettings_.end()) {
            toldSettings_.push_back(failure);
            tell(broker_ + " did not take the connection: " + failure.reason, true);
        }
    } else if (!toldNetwork_) {
        toldNetwork_ = true;
        tell("cannot connect to " + broker_ + ": " + failure.reason + "; trying again, every 30 s at the longest");
    }
    backOff(nowMs);
}

void LinkMachine::lost(std::int64_t nowMs, const LinkFailure& failure) {
    if (state_ != LinkState::Connected) return;
    // A connection that lasted kSteadyMs or longer resets the pauses, so the next one is 1 s; a
    // shorter one lets them keep doubling.
    if (nowMs - connectedAtMs_ >= kSteadyMs) pauses_ = 0;
    outageSinceMs_ = nowMs;
    outage_ = true;
    lastFailure_ = failure;
    // The lost line already tells of this outage, so the failed attempts that follow add no
    // "cannot connect" line.
    toldNetwork_ = true;
    tell("connection to " + broker_ + " lost: " + failure.reason + "; events are kept until it is back");
    backOff(nowMs);
}

void LinkMachine::backOff(std::int64_t nowMs) {
    std::int64_t pause = kFirstPauseMs;
    // The pause is doubled pauses_ times and capped: pauses_ 0 gives 1 s, 3 gives 8 s, and 5 gives
    // 32 s, capped to 30 s. Doubling stops at the cap, so the value cannot overflow.
    for (int i = 0; i < pauses_ && pause < kLongestPauseMs; ++i) pause *= 2;
    pause = std::min(pause, kLongestPauseMs);
    ++pauses_;
    retryAtMs_ = nowMs + pause;
    state_ = LinkState::BackingOff;
}

void LinkMachine::retry(std::int64_t nowMs) {
    if (!retryDue(nowMs)) return;
    // Only the state changes; the caller makes the attempt.
    state_ = LinkState::Connecting;
}

void LinkMachine::stop(std::int64_t /*nowMs*/) {
    // The other fields are left as they are; the next start resets them.
    if (state_ == LinkState::Disconnected) return;
    state_ = LinkState::Disconnected;
    tell("stopped");
}

}  // namespace dalmora
