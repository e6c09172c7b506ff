// The link's thread against a broker the test scripts: what it hands on while the broker does not
// acknowledge, what it sends again after a broken connection, what goes out at a clean end.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plantlink/link_worker.h"

namespace dalmora {
namespace {

// What the scripted broker has had, and how it behaves; shared with the link's thread.
struct Script {
    // One publish as the scripted broker received it.
    struct Message {
        std::string topic;
        std::string payload;
        int qos = 0;
        bool retain = false;
    };

    // Guards every field below; the link's thread and the test thread both read and set them.
    std::mutex mutex;
    bool acknowledge = true;   // deliveries are confirmed
    bool breakNow = false;     // the connection breaks at the next service
    bool disconnected = false; // a clean DISCONNECT was sent
    int connections = 0;
    std::vector<Message> published;
    // Packet ids published but not yet reported delivered.
    std::vector<int> unconfirmed;

    // Runs look under the mutex and returns its result; tests that only set a field return the
    // assignment's bool to fit the template.
    template <typename Result>
    Result with(const std::function<Result(Script&)>& look) {
        const std::lock_guard lock(mutex);
        return look(*this);
    }
};

// A BrokerClient whose connect always succeeds and whose service confirms or breaks as the Script
// says.
class ScriptedClient final : public BrokerClient {
public:
    explicit ScriptedClient(Script& script) : script_(script) {}

    std::optional<LinkFailure> connect(const ConnectRequest&) override {
        const std::lock_guard lock(script_.mutex);
        // Each connect is counted, and fresh_ makes the next service report the connection once.
        ++script_.connections;
        fresh_ = true;
        return std::nullopt;
    }
    std::optional<int> publish(const std::string& topic, std::string_view payload, int qos, bool retain) override {
        const std::lock_guard lock(script_.mutex);
        script_.published.push_back({topic, std::string(payload), qos, retain});
        script_.unconfirmed.push_back(++lastId_);
        // Ids rise from 1 for the life of the client, and each one waits in unconfirmed until a
        // service confirms it or a break forgets it.
        return lastId_;
    }
    void service(std::chrono::milliseconds, News& news) override {
        // Keeps the worker's loop from spinning while it waits on the broker.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::lock_guard lock(script_.mutex);
        if (std::exchange(fresh_, false)) news.connected = true;
        if (std::exchange(script_.breakNow, false)) {
            news.failure = LinkFailure{FailureKind::Network, "the connection was lost"};
            // The ids of the broken connection are forgotten and never reported delivered, so
            // those events reach the broker again only if the worker sends them again.
            script_.unconfirmed.clear();
            return;
        }
        // With acknowledge off the ids pile up, which is how the test holds the worker at its
        // window.
        if (!script_.acknowledge) return;
        news.delivered.insert(news.delivered.end(), script_.unconfirmed.begin(), script_.unconfirmed.end());
        script_.unconfirmed.clear();
    }
    void disconnect() override {
        const std::lock_guard lock(script_.mutex);
        script_.disconnected = true;
    }
    void drop() override {}

private:
    Script& script_;
    bool fresh_ = false;
    int lastId_ = 0;
};

// Port is left at its default, 1883, so topics start with dalmora/line and reports name
// broker:1883.
PlantLinkOptions options() {
    PlantLinkOptions o;
    o.enabled = true;
    o.host = "broker";
    o.consoleName = "line";
    return o;
}

EventRecord eventOf(int number) {
    return EventRecord{1'000, 0, -1, "", "event " + std::to_string(number)};
}

// Polls every 2 ms for up to 10 s and checks once more at the end, so a condition met at the
// deadline still counts.
bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

// The events' texts the broker had, in order.
std::vector<std::string> eventsHad(Script& script) {
    return script.with<std::vector<std::string>>([](Script& s) {
        std::vector<std::string> texts;
        for (const Script::Message& m : s.published) {
            if (m.topic != "dalmora/line/events") continue;
            // 8 is the length of "text":" with its quotes. The last 2 bytes cut are the closing
            // quote and brace, as the text is the last field of an event payload.
            const std::size_t at = m.payload.find("\"text\":\"") + 8;
            texts.push_back(m.payload.substr(at, m.payload.size() - at - 2));
        }
        return texts;
    });
}

std::size_t publishedCount(Script& script) {
    return script.with<std::size_t>([](Script& s) { return s.published.size(); });
}

struct Bench {
    Bench() {
        // The worker calls the factory for a client, and each client shares the Bench's Script.
        worker = std::make_unique<LinkWorker>(queues, [this] { return std::make_unique<ScriptedClient>(script); });
        worker->configure(options());
    }
    [[nodiscard]] bool connected() const { return queues->status().state == LinkState::Connected; }

    Script script;
    std::shared_ptr<LinkQueues> queues = std::make_shared<LinkQueues>();
    std::unique_ptr<LinkWorker> worker;
};

TEST(LinkWorker, aBrokerThatConfirmsNothingGetsNoMoreThanTheWindowWhileTheQueuesStayBounded) {
    Bench b;
    // The first publish, the online status, went out and was confirmed, so the window starts
    // empty.
    ASSERT_TRUE(waitUntil([&] { return b.script.with<bool>([](Script& s) { return s.published.size() == 1 && s.unconfirmed.empty(); }); }));
    b.script.with<bool>([](Script& s) { return s.acknowledge = false; });
    const int put = static_cast<int>(LinkQueues::kMaxEvents) + 500;
    for (int number = 1; number <= put; ++number) b.queues->putEvent(eventOf(number));
    ASSERT_TRUE(waitUntil([&] { return publishedCount(b.script) > LinkWorker::kMaxOutstanding; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // "online" went out and was confirmed; then the window's worth of events, and nothing more.
    EXPECT_EQ(publishedCount(b.script), LinkWorker::kMaxOutstanding + 1);
    const LinkStatus waiting = b.queues->status();
    // Whether the window was taken before the queue filled or after, the queue holds its bound.
    EXPECT_LE(waiting.queuedEvents, LinkQueues::kMaxEvents);
    EXPECT_GE(waiting.queuedEvents, LinkQueues::kMaxEvents - LinkWorker::kMaxOutstanding);
    // Every event put is still queued, in flight unconfirmed, or dropped.
    EXPECT_EQ(waiting.queuedEvents + LinkWorker::kMaxOutstanding + waiting.droppedEvents, static_cast<std::size_t>(put));

    // Confirmed at last: the rest follows, in order, the newest last.
    b.script.with<bool>([](Script& s) { return s.acknowledge = true; });
    // All that were put, less those dropped while the window was full, must arrive.
    const std::size_t all = static_cast<std::size_t>(put) - waiting.droppedEvents;
    ASSERT_TRUE(waitUntil([&] { return eventsHad(b.script).size() == all; }));
    const std::vector<std::string> had = eventsHad(b.script);
    for (std::size_t i = 1; i < had.size(); ++i) {
        // substr(6) strips "event " so the numbers can be compared.
        ASSERT_LT(std::stoi(had[i - 1].substr(6)), std::stoi(had[i].substr(6))) << "out of order at " << i;
    }
    EXPECT_EQ(had.back(), "event " + std::to_string(put));
    // Nothing more was dropped after the snapshot.
    EXPECT_EQ(b.queues->takeDropped(), waiting.droppedEvents);
}

TEST(LinkWorker, eventsUnconfirmedWhenTheConnectionBreaksGoFirstOnTheNext) {
    Bench b;
    ASSERT_TRUE(waitUntil([&] { return b.connected(); }));
    b.script.with<bool>([](Script& s) { return s.acknowledge = false; });
    for (int number = 1; number <= 5; ++number) b.queues->putEvent(eventOf(number));
    // Five events sent but unconfirmed.
    ASSERT_TRUE(waitUntil([&] { return eventsHad(b.script).size() == 5; }));
    b.script.with<bool>([](Script& s) {
        s.acknowledge = true;
        return s.breakNow = true;
    });
    // The break made the worker lose the connection and back off; event 6 is put while it waits.
    ASSERT_TRUE(waitUntil([&] { return b.queues->status().state == LinkState::BackingOff; }));
    b.queues->putEvent(eventOf(6));
    // The first pause is a second.
    ASSERT_TRUE(waitUntil([&] { return eventsHad(b.script).size() == 11; }));
    // On the second connection the five unconfirmed events go out again, before event 6.
    EXPECT_EQ(eventsHad(b.script), (std::vector<std::string>{"event 1", "event 2", "event 3", "event 4", "event 5",
                                                              "event 1", "event 2", "event 3", "event 4", "event 5",
                                                              "event 6"}));
    EXPECT_EQ(b.script.with<int>([](Script& s) { return s.connections; }), 2);
    const std::vector<LinkReport> reports = b.queues->takeReports();
    ASSERT_GE(reports.size(), 4U);
    // Reports 0 and 1 are connecting and connected; the third and fourth tell of the loss and the
    // return.
    EXPECT_EQ(reports[2].text.rfind("Plant link: connection to broker:1883 lost: the connection was lost", 0), 0U);
    EXPECT_EQ(reports[3].text.rfind("Plant link: back after", 0), 0U);
}

TEST(LinkWorker, aCleanEndSendsWhatWaitsThenOfflineAndLeavesNoWill) {
    Bench b;
    ASSERT_TRUE(waitUntil([&] { return b.connected(); }));
    b.script.with<bool>([](Script& s) { return s.acknowledge = false; });
    for (int number = 1; number <= 3; ++number) b.queues->putEvent(eventOf(number));
    ASSERT_TRUE(waitUntil([&] { return eventsHad(b.script).size() == 3; }));
    b.script.with<bool>([](Script& s) { return s.acknowledge = true; });
    b.queues->putEvent(eventOf(4));
    // stop is given up to 5 s to send what waits before ending.
    b.worker->stop(std::chrono::seconds(5));
    const std::vector<Script::Message> had = b.script.with<std::vector<Script::Message>>([](Script& s) { return s.published; });
    // At least online, events 1 to 3, event 4 and offline.
    ASSERT_GE(had.size(), 6U);
    EXPECT_EQ(had.front().topic, "dalmora/line/status");
    EXPECT_EQ(had.front().payload, "online");
    EXPECT_EQ(had.back().topic, "dalmora/line/status");
    EXPECT_EQ(had.back().payload, "offline");
    // The offline status is retained, and it is the last publish.
    EXPECT_TRUE(had.back().retain);
    EXPECT_EQ(eventsHad(b.script).back(), "event 4");
    EXPECT_TRUE(b.script.with<bool>([](Script& s) { return s.disconnected; }));
}

}  // namespace
}  // namespace dalmora
