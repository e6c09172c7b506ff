#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plantlink/broker_client.h"

namespace dalmora {

enum class LinkState { Disconnected, Connecting, Connected, BackingOff };

[[nodiscard]] std::string_view linkStateName(LinkState state);

// A line for the event log; one the operator must act on is shown in a box as well.
struct LinkReport {
    std::string text;
    bool operatorMustAct = false;

    bool operator==(const LinkReport&) const = default;
};

// The plant link's connection, as the operator follows it in the event log: started, connected,
// lost, back. A broker away is told once when it goes and once when it is back, with how long it
// was gone, however many attempts lie between; a setting to mend (a wrong password, a refused
// certificate, an unknown host) is told once for each reason. Attempts follow each other after a
// pause of 1 s, doubled after each failure up to 30 s. Times are ms of a steady clock.
class LinkMachine {
public:
    static constexpr std::int64_t kFirstPauseMs = 1'000;
    static constexpr std::int64_t kLongestPauseMs = 30'000;
    // A connection that lasted less than this proved nothing (a broker that takes a console and
    // throws it out again): the pauses after it go on growing.
    static constexpr std::int64_t kSteadyMs = 30'000;

    // Disconnected -> Connecting: the first attempt is made now.
    void start(std::int64_t nowMs, std::string broker);
    // Connecting -> Connected.
    void connected(std::int64_t nowMs);
    // Connecting -> BackingOff: the attempt failed.
    void failed(std::int64_t nowMs, const LinkFailure& failure);
    // Connected -> BackingOff: the connection broke.
    void lost(std::int64_t nowMs, const LinkFailure& failure);
    // BackingOff -> Connecting, once the pause is over.
    [[nodiscard]] bool retryDue(std::int64_t nowMs) const {
        return state_ == LinkState::BackingOff && nowMs >= retryAtMs_;
    }
    void retry(std::int64_t nowMs);
    // Any -> Disconnected: the link was switched off, or is started again with other settings.
    void stop(std::int64_t nowMs);

    [[nodiscard]] LinkState state() const { return state_; }
    [[nodiscard]] std::int64_t retryAtMs() const { return retryAtMs_; }
    // Failed attempts since the link was last connected (or started).
    [[nodiscard]] int failedAttempts() const { return failedAttempts_; }
    // The failure of the last attempt, while the link is not connected.
    [[nodiscard]] const LinkFailure& lastFailure() const { return lastFailure_; }

    // The lines told since the last call, oldest first.
    [[nodiscard]] std::vector<LinkReport> takeReports();

private:
    void backOff(std::int64_t nowMs);
    void tell(std::string text, bool operatorMustAct = false);

    LinkState state_ = LinkState::Disconnected;
    std::string broker_;
    int pauses_ = 0;  // pauses since the last steady connection: the next lasts 1 s << pauses_
    std::int64_t retryAtMs_ = 0;
    std::int64_t connectedAtMs_ = 0;
    std::int64_t outageSinceMs_ = 0;  // when the link was lost, or started
    bool everConnected_ = false;
    bool outage_ = false;  // lost, or an attempt failed, since the last connection
    int failedAttempts_ = 0;
    LinkFailure lastFailure_;
    bool toldNetwork_ = false;           // the outage's network trouble has its line
    std::vector<LinkFailure> toldSettings_;  // and each setting to mend its own
    std::vector<LinkReport> reports_;
};

}  // namespace dalmora
