// The plant link's core with libmosquitto against a real Mosquitto broker: two consoles on one
// broker; a broker that speaks only TLS and wants a user name and a password, where the right
// settings connect, and a wrong password, a certificate of an authority the console does not
// trust and a host no name server knows are each refused and told once, with their reason,
// however often the link tries again. The Options window's test says the same.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/communication_health.h"
#include "console/system_clock.h"
#include "fakes/fake_notifier.h"
#include "fakes/mosquitto_broker.h"
#include "fakes/recording_event_log.h"
#include "plantlink/connection_test.h"
#include "plantlink/mqtt/mosquitto_client.h"
#include "plantlink/plant_link.h"

namespace dalmora {
namespace {

using testing::MosquittoBroker;
using testing::MqttSubscriber;
using testing::TlsFiles;

// One console's plant link with everything it reports kept.
struct LinkBench {
    // The constructor only applies the options; connecting and every report follow later, so
    // callers poll status() and call tick().
    explicit LinkBench(const PlantLinkOptions& options) { link.apply(options); }

    SharedState state;
    SystemEventClock clock;
    testing::RecordingEventLog events;
    CommunicationHealth health{clock, events};
    testing::FakeNotifier notifier;
    // Declared last because members are built in declaration order: link takes state, health,
    // clock, events and notifier, and health in turn needs clock and events above it.
    PlantLink link{state, health, clock, events, notifier, makeMosquittoClient};
};

// host defaults to the loopback address the test broker listens on, and only the unknown-host case
// passes another; user is always TlsFiles::kUser, so the cases differ only in password, CA file
// and host.
PlantLinkOptions tlsOptions(const std::string& name, int port, const std::string& caFile, const std::string& password,
                            const std::string& host = "127.0.0.1") {
    PlantLinkOptions options;
    options.enabled = true;
    options.host = host;
    options.port = port;
    options.tls = true;
    options.caFile = caFile;
    options.user = TlsFiles::kUser;
    options.password = password;
    options.consoleName = name;
    return options;
}

// Runs the Options window's connection test without the window, polling every 10 ms for up to 15
// s; "no result" stands for a timeout, so a failed compare still prints readable text.
std::string testResult(const PlantLinkOptions& options) {
    ConnectionTest test(options, makeMosquittoClient);
    const long long deadline = testing::steadyMs() + 15'000;
    while (!test.result() && testing::steadyMs() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test.result().value_or("no result");
}

// Samples as the engine hands them on: a T3 in `slot` with the texts of its record columns.
class OneColumn final : public LiveTexts {
public:
    // One column named PV0 whose text the test sets per console, so the two consoles' payloads can
    // be told apart by that text.
    [[nodiscard]] std::size_t columnCount() const override { return 1; }
    [[nodiscard]] std::string_view columnName(std::size_t) const override { return "PV0"; }
    [[nodiscard]] std::string_view columnText(std::size_t) const override { return text; }
    // The sample holds only a pointer to this object through sample.texts, so the object must be
    // alive when sampleTaken is called.
    std::string text;
};

TEST(PlantLinkBroker, twoConsolesWithTheirOwnNamesShareOneBroker) {
    MosquittoBroker broker;
    // The two + wildcards match any console name and slot, so this one subscriber hears both
    // consoles.
    MqttSubscriber supervisor(broker.port(), "dalmora/+/slot/+/live");
    PlantLinkOptions options;
    options.enabled = true;
    options.host = "127.0.0.1";
    options.port = broker.port();
    std::vector<std::unique_ptr<LinkBench>> consoles;
    // Only consoleName changes between the two consoles; host and port are shared, so the names
    // alone keep their topics apart.
    for (const char* name : {"hall1-line1", "hall2-line3"}) {
        options.consoleName = name;
        consoles.push_back(std::make_unique<LinkBench>(options));
    }
    // Waits up to 10 s for both links without asserting; a console that never connected shows up
    // below as a topic not heard.
    const long long deadline = testing::steadyMs() + 10'000;
    while (testing::steadyMs() < deadline && (consoles[0]->link.status().state != LinkState::Connected ||
                                              consoles[1]->link.status().state != LinkState::Connected)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Both have a meter at station 7 in slot 1, one at 20.5, the other at 80.5.
    for (std::size_t console = 0; console < consoles.size(); ++console) {
        OneColumn texts;
        texts.text = console == 0 ? "20.5" : "80.5";
        LiveSample sample;
        sample.timeMs = consoles[console]->clock.nowMs();
        // slot is zero-based here, while the topic expected below names it slot/1.
        sample.slot = 0;
        sample.station = 7;
        sample.model = "T3";
        sample.pv = console == 0 ? 20.5 : 80.5;
        sample.decimals = 1;
        sample.texts = &texts;
        consoles[console]->link.sampleTaken(sample);
    }
    // Each topic gets its own wait of up to 5 s, and the payload only has to contain the quoted
    // PV0 pair.
    for (const auto& [topic, pv] : {std::pair<std::string, std::string>{"dalmora/hall1-line1/slot/1/live", "\"PV0\":\"20.5\""},
                                    {"dalmora/hall2-line3/slot/1/live", "\"PV0\":\"80.5\""}}) {
        const auto heard = supervisor.waitFor([&topic](const testing::HeardMessage& m) { return m.topic == topic; },
                                              std::chrono::milliseconds(5'000));
        ASSERT_TRUE(heard) << topic;
        EXPECT_NE(heard->payload.find(pv), std::string::npos) << heard->payload;
    }
    // Neither took the other off the broker.
    for (const auto& console : consoles) {
        console->link.tick();
        EXPECT_EQ(console->link.status().state, LinkState::Connected);
        // Two lines are the connecting and connected lines, as the TLS test spells out; a third
        // would mean the link dropped and tried again.
        EXPECT_EQ(console->events.lines.size(), 2U) << console->events.lines.back();
    }
}

TEST(PlantLinkTls, rightCredentialsConnectAndEachWrongSettingIsToldOnceWithItsReason) {
    const TlsFiles files;
    MosquittoBroker broker(&files);
    // The watcher needs the CA, user and password too, because this broker speaks only TLS and
    // wants credentials.
    MqttSubscriber watcher(broker.port(), "dalmora/+/status", {files.caFile(), TlsFiles::kUser, TlsFiles::kPassword});

    LinkBench right(tlsOptions("right", broker.port(), files.caFile(), TlsFiles::kPassword));
    LinkBench wrongPassword(tlsOptions("wrong-password", broker.port(), files.caFile(), "not the password"));
    LinkBench unknownAuthority(tlsOptions("unknown-ca", broker.port(), files.otherCaFile(), TlsFiles::kPassword));
    LinkBench unknownHost(
        tlsOptions("unknown-host", broker.port(), files.caFile(), TlsFiles::kPassword, "no-such-broker.invalid"));
    std::vector<LinkBench*> refused{&wrongPassword, &unknownAuthority, &unknownHost};

    // Until the good one is in and each refused one has tried three times (after 1 s and 2 s).
    const long long deadline = testing::steadyMs() + 30'000;
    // done holds only when the right link is connected and each refused link has failed at least
    // three times.
    const auto done = [&] {
        if (right.link.status().state != LinkState::Connected) return false;
        for (LinkBench* bench : refused) {
            if (bench->link.status().failedAttempts < 3) return false;
        }
        return true;
    };
    // Every link is ticked every 20 ms while waiting, with 30 s as the bound; the waits between
    // attempts are those in the comment above.
    while (!done() && testing::steadyMs() < deadline) {
        for (LinkBench* bench : {&right, &wrongPassword, &unknownAuthority, &unknownHost}) bench->link.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One more tick after the loop, so the checks below see each link after its latest tick; the
    // ASSERT stops the test if the deadline came first.
    for (LinkBench* bench : {&right, &wrongPassword, &unknownAuthority, &unknownHost}) bench->link.tick();
    ASSERT_TRUE(done());

    // The right console announces itself with the payload "online" on its own status topic.
    EXPECT_TRUE(watcher.waitFor([](const testing::HeardMessage& m) { return m.topic == "dalmora/right/status" && m.payload == "online"; },
                                std::chrono::milliseconds(5'000)));
    EXPECT_TRUE(right.notifier.messages.empty());
    // The lines are compared whole, including the -1| at their start.
    EXPECT_EQ(right.events.lines, (std::vector<std::string>{"-1|Plant link: connecting to 127.0.0.1:" + std::to_string(broker.port()),
                                                            "-1|Plant link: connected to 127.0.0.1:" + std::to_string(broker.port())}));

    struct Expected {
        LinkBench* bench;
        const char* reason;
    };
    for (const Expected& expected : {Expected{&wrongPassword, "not authorised"},
                                     Expected{&unknownAuthority, "TLS: certificate verify failed"},
                                     Expected{&unknownHost, "the host name \"no-such-broker.invalid\" is not known"}}) {
        LinkBench& bench = *expected.bench;
        // At least three failed attempts yet exactly one notification per refused link, and its
        // text has to carry that link's reason.
        ASSERT_EQ(bench.notifier.messages.size(), 1U) << expected.reason;
        EXPECT_EQ(bench.notifier.messages[0].title, "Plant link");
        EXPECT_NE(bench.notifier.messages[0].text.find(expected.reason), std::string::npos) << bench.notifier.messages[0].text;
        // The refusals go to the notifier and to lastFailure, not to the event lines, so only the
        // connecting line is there.
        EXPECT_EQ(bench.events.lines.size(), 1U) << "only the start is a line of its own: " << bench.events.lines.back();
        // After its refusals a link waits in BackingOff rather than staying in a failed state.
        EXPECT_EQ(bench.link.status().state, LinkState::BackingOff);
        EXPECT_NE(bench.link.status().lastFailure.find(expected.reason), std::string::npos);
    }

    // The Options window's test tells the same, and disturbs no running link.
    const std::string broker443 = "The broker at 127.0.0.1:" + std::to_string(broker.port());
    // On success the text names TLS and the user name it connected as.
    EXPECT_EQ(testResult(tlsOptions("right", broker.port(), files.caFile(), TlsFiles::kPassword)),
              broker443 + " took the connection over TLS as \"line3\".");
    EXPECT_EQ(testResult(tlsOptions("right", broker.port(), files.caFile(), "nope")),
              broker443 + " did not take the connection: not authorised (wrong user name or password, or not allowed).");
    EXPECT_EQ(testResult(tlsOptions("right", broker.port(), files.otherCaFile(), TlsFiles::kPassword)),
              broker443 + " did not take the connection: TLS: certificate verify failed.");
    // A CA file that does not exist is told as unreadable, with its path, rather than as a refusal
    // by the broker.
    EXPECT_EQ(testResult(tlsOptions("right", broker.port(), files.file("missing.crt"), TlsFiles::kPassword)),
              broker443 + " did not take the connection: the CA file " + files.file("missing.crt") + " cannot be read.");
    // Four tests later the running link is still connected and has no new event line, so the tests
    // did not touch it.
    right.link.tick();
    EXPECT_EQ(right.link.status().state, LinkState::Connected);
    EXPECT_EQ(right.events.lines.size(), 2U);
}

// The same settings with tls switched off: the result has to start with the lost-connection text
// (rfind at 0), because the rest of it may vary; testResult runs once more only for the failure
// message.
TEST(PlantLinkTls, aPlainConnectionToATlsBrokerIsToldAsLostNotAsASettingToMend) {
    const TlsFiles files;
    MosquittoBroker broker(&files);
    PlantLinkOptions plain = tlsOptions("plain", broker.port(), files.caFile(), TlsFiles::kPassword);
    plain.tls = false;
    EXPECT_EQ(testResult(plain).rfind("The broker at 127.0.0.1:" + std::to_string(broker.port()) +
                                          " did not take the connection: the connection was lost",
                                      0),
              0U)
        << testResult(plain);
}

}  // namespace
}  // namespace dalmora
