// The link's connection as the event log tells it: what each run of attempts writes, and when the
// next attempt is due.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plantlink/link_machine.h"

namespace dalmora {
namespace {

// One failure per kind the tests need; the credentials, certificate and unknown-host kinds are the
// ones the box test expects reported with operatorMustAct set.
const LinkFailure kRefused{FailureKind::Network, "Connection refused"};
const LinkFailure kLost{FailureKind::Network, "the connection was lost"};
const LinkFailure kSilent{FailureKind::NoAnswer, "the broker took the connection but never answered"};
const LinkFailure kPassword{FailureKind::Credentials, "bad user name or password"};
const LinkFailure kCertificate{FailureKind::Certificate, "TLS: certificate verify failed"};
const LinkFailure kHost{FailureKind::UnknownHost, "the host name \"broker\" is not known"};

// Drains the reports the machine has gathered, so each call sees only those since the last; a
// report the operator must act on gets "BOX " in front, so one vector comparison checks both its
// text and that flag.
std::vector<std::string> texts(LinkMachine& machine) {
    std::vector<std::string> lines;
    for (const LinkReport& report : machine.takeReports()) lines.push_back((report.operatorMustAct ? "BOX " : "") + report.text);
    return lines;
}

// Fails every attempt with `failure` until `attempts` failed, each retry made as soon as it is
// due; the pauses waited, in ms.
std::vector<std::int64_t> failAttempts(LinkMachine& machine, std::int64_t& now, const LinkFailure& failure, int attempts) {
    std::vector<std::int64_t> pauses;
    for (int i = 0; i < attempts; ++i) {
        machine.failed(now, failure);
        EXPECT_EQ(machine.state(), LinkState::BackingOff);
        // One millisecond before retryAtMs the retry must not yet be due, so each pause is exact
        // rather than a lower bound.
        EXPECT_FALSE(machine.retryDue(machine.retryAtMs() - 1));
        pauses.push_back(machine.retryAtMs() - now);
        // Jumping the clock to the due time makes the next failure happen exactly when the retry
        // was allowed, so the following pause is measured from there.
        now = machine.retryAtMs();
        machine.retry(now);
        EXPECT_EQ(machine.state(), LinkState::Connecting);
    }
    return pauses;
}

TEST(LinkMachine, brokerAwayAtStartIsToldOnceAndTheConnectionWithItsLength) {
    LinkMachine machine;
    std::int64_t now = 1'000'000;
    machine.start(now, "broker:1883");
    EXPECT_EQ(machine.state(), LinkState::Connecting);
    // Pauses double from 1 s and stop at 30 s. Their sum, 1+2+4+8+16+30+30 = 91 s, is the 1 min 31
    // s in the connected line, and seven failures plus the successful try make its 8 attempts.
    EXPECT_EQ(failAttempts(machine, now, kRefused, 7),
              (std::vector<std::int64_t>{1'000, 2'000, 4'000, 8'000, 16'000, 30'000, 30'000}));
    EXPECT_EQ(machine.failedAttempts(), 7);
    EXPECT_EQ(machine.lastFailure(), kRefused);
    machine.connected(now);
    EXPECT_EQ(machine.state(), LinkState::Connected);
    // Seven refusals with the same cause make a single cannot-connect line, which names the
    // longest pause.
    EXPECT_EQ(texts(machine),
              (std::vector<std::string>{
                  "Plant link: connecting to broker:1883",
                  "Plant link: cannot connect to broker:1883: Connection refused; trying again, every 30 s at the longest",
                  "Plant link: connected to broker:1883 after 1 min 31 s (8 attempts)"}));
}

TEST(LinkMachine, lostOnceBackOnceWithTheOutagesLengthWhateverTheAttemptsSaid) {
    LinkMachine machine;
    std::int64_t now = 0;
    machine.start(now, "broker:1883");
    machine.connected(now);
    (void)texts(machine);
    now += 3'600'000;
    // After an hour connected, the first pause is 1 s again.
    machine.lost(now, kLost);
    EXPECT_EQ(machine.retryAtMs() - now, 1'000);
    now = machine.retryAtMs();
    machine.retry(now);
    (void)failAttempts(machine, now, kRefused, 3);
    (void)failAttempts(machine, now, kSilent, 2);
    // The outage is 1+2+4+8+16+30 s of pauses plus these 500 ms, 61.5 s, told as 1 min 02 s. The
    // retry after the loss and the five from failAttempts are the 6 attempts, and none of the
    // failed ones adds a line.
    now += 500;
    machine.connected(now);
    EXPECT_EQ(texts(machine),
              (std::vector<std::string>{"Plant link: connection to broker:1883 lost: the connection was lost; events are "
                                        "kept until it is back",
                                        "Plant link: back after 1 min 02 s (6 attempts)"}));
}

TEST(LinkMachine, aConnectionBackAtTheFirstAttemptIsStillBack) {
    LinkMachine machine;
    machine.start(0, "broker:1883");
    machine.connected(0);
    machine.lost(60'000, kLost);
    machine.retry(61'000);
    // The outage lasts 1,020 ms, shown as 1.0 s.
    machine.connected(61'020);
    const std::vector<std::string> lines = texts(machine);
    // Connecting, connected, lost and back.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines.back(), "Plant link: back after 1.0 s (1 attempt)");
}

TEST(LinkMachine, eachSettingToMendIsToldOnceInABox) {
    LinkMachine machine;
    std::int64_t now = 0;
    machine.start(now, "broker:8883");
    (void)texts(machine);
    (void)failAttempts(machine, now, kPassword, 3);
    (void)failAttempts(machine, now, kCertificate, 2);
    (void)failAttempts(machine, now, kPassword, 2);
    (void)failAttempts(machine, now, kHost, 2);
    (void)failAttempts(machine, now, kRefused, 2);
    // The second run of password failures, after a certificate failure between, is not told again;
    // the refusals get the usual unboxed line.
    EXPECT_EQ(texts(machine),
              (std::vector<std::string>{
                  "BOX Plant link: broker:8883 did not take the connection: bad user name or password",
                  "BOX Plant link: broker:8883 did not take the connection: TLS: certificate verify failed",
                  "BOX Plant link: broker:8883 did not take the connection: the host name \"broker\" is not known",
                  "Plant link: cannot connect to broker:8883: Connection refused; trying again, every 30 s at the longest"}));
    // Once connected, the same fault in a later outage is news again.
    machine.connected(now);
    now += 60'000;
    machine.lost(now, kLost);
    now = machine.retryAtMs();
    machine.retry(now);
    (void)failAttempts(machine, now, kPassword, 2);
    const std::vector<std::string> later = texts(machine);
    // The connected line, the lost line and the password box, which is news again because a
    // connection came between.
    ASSERT_EQ(later.size(), 3U);
    EXPECT_EQ(later.back(), "BOX Plant link: broker:8883 did not take the connection: bad user name or password");
}

TEST(LinkMachine, pausesStartAgainOnlyAfterASteadyConnection) {
    struct Row {
        const char* name;
        std::int64_t connectedForMs;
        std::int64_t pauseAfterLoss;
    };
    // The three refusals before connecting leave the next pause at 8 s. A connection lasting less
    // than kSteadyMs keeps that growth; one lasting exactly kSteadyMs resets it to 1 s.
    const std::vector<Row> rows{
        {"thrown out at once: the pauses go on growing", 100, 8'000},
        {"thrown out within the steady time", LinkMachine::kSteadyMs - 1, 8'000},
        {"steady, then lost: the first pause again", LinkMachine::kSteadyMs, 1'000},
    };
    for (const Row& row : rows) {
        LinkMachine machine;
        std::int64_t now = 0;
        machine.start(now, "broker:1883");
        (void)failAttempts(machine, now, kRefused, 3);  // 1, 2, 4 s
        machine.connected(now);
        now += row.connectedForMs;
        machine.lost(now, kLost);
        EXPECT_EQ(machine.retryAtMs() - now, row.pauseAfterLoss) << row.name;
    }
}

TEST(LinkMachine, stopEndsAnyStateWithOneLineAndAStartBeginsAfresh) {
    for (const LinkState reached : {LinkState::Connecting, LinkState::Connected, LinkState::BackingOff}) {
        LinkMachine machine;
        machine.start(0, "broker:1883");
        if (reached == LinkState::Connected) machine.connected(10);
        if (reached == LinkState::BackingOff) machine.failed(10, kRefused);
        ASSERT_EQ(machine.state(), reached);
        (void)texts(machine);
        machine.stop(20);
        // A second stop while already Disconnected adds no line.
        machine.stop(30);
        EXPECT_EQ(machine.state(), LinkState::Disconnected);
        EXPECT_EQ(texts(machine), (std::vector<std::string>{"Plant link: stopped"})) << linkStateName(reached);
        machine.start(40, "other:1884");
        machine.connected(50);
        // The new start forgets the earlier run: the connected line names the new address and
        // carries no length or attempt count.
        EXPECT_EQ(texts(machine), (std::vector<std::string>{"Plant link: connecting to other:1884",
                                                            "Plant link: connected to other:1884"}));
    }
}

TEST(LinkMachine, inputsOutOfTheirStateChangeNothing) {
    LinkMachine machine;
    // Before start, connected, failed, lost and retry are all ignored.
    machine.connected(0);
    machine.failed(0, kRefused);
    machine.lost(0, kLost);
    machine.retry(0);
    EXPECT_EQ(machine.state(), LinkState::Disconnected);
    machine.start(0, "broker:1883");
    machine.lost(0, kLost);  // not connected yet
    machine.retry(0);        // no pause running
    EXPECT_EQ(machine.state(), LinkState::Connecting);
    machine.failed(0, kRefused);
    // The refusal at 0 set a first pause of 1 s, so at 999 the retry is not yet due.
    machine.retry(999);  // too early
    EXPECT_EQ(machine.state(), LinkState::BackingOff);
    // A connection reported while backing off, with no retry made, does not change the state.
    machine.connected(999);
    EXPECT_EQ(machine.state(), LinkState::BackingOff);
}

}  // namespace
}  // namespace dalmora
