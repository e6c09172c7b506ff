// The plant link of the console as the operator runs it, against a real Mosquitto broker the test
// starts on a free loopback port: the console's objects offscreen, the meter simulator on a
// pseudo-terminal, a subscriber of the test's own reading what arrives. The broker goes away and
// comes back, or takes the connection and never reads; the console is killed.

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console.h"
#include "console/event_journal.h"
#include "console/qt/main_window.h"
#include "fakes/console_settings.h"
#include "fakes/mosquitto_broker.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/sim_process.h"
#include "plantlink/plant_link.h"

using namespace dalmora;
using dalmora::testing::HeardMessage;
using dalmora::testing::MosquittoBroker;
using dalmora::testing::MqttSubscriber;
using dalmora::testing::SimProcess;
using Json = nlohmann::json;

namespace {

// A T3 at station 2 in slot 3 and a ZC37 at station 9 in slot 10, both standing still at their
// set values (no jitter), so that what arrives can be compared with what they hold.
constexpr const char* kTwoMeters = R"({"turnaround_ms": 3, "meters": [
    {"station": 2, "model": "T3", "baud": 19200, "pv": 123.4, "noise": 0, "registers": {"0": 1234, "33": 1}},
    {"station": 9, "model": "ZC37", "baud": 19200, "pv": 56.7, "noise": 0, "registers": {"0": 567, "24": 1}}]})";

constexpr int kWaitMs = 10'000;  // generous: a loaded machine, a sanitizer build

const std::string kBase = "dalmora/bench/";

void writeLinkSettings(const std::string& folder, int port, int valuesQos) {
    std::ofstream(folder + "/Dalmora.ini") << "[PlantLink]\nEnabled=true\nHost=127.0.0.1\nPort=" << port
                                            << "\nConsoleName=bench\nValuesQos=" << valuesQos << "\n";
}

Json parsed(const HeardMessage& message) {
    return Json::parse(message.payload, nullptr, false);
}

QString text(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The console on the simulator's folder, linked to the broker on `port`.
class Bench {
public:
    Bench(int port, int valuesQos = 0) : sim_(kTwoMeters) {
        testing::writeConsoleSettings(sim_.folder(), {{2, "T3", "002", 1, "Furnace 2"}, {9, "ZC37", "009", 1, "Bath 9"}});
        writeLinkSettings(sim_.folder(), port, valuesQos);
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        console_->window().load();
        console_->window().show();
    }
    ~Bench() {
        if (QTest::currentTestFailed()) {
            for (const std::string& line : journalTexts()) qInfo().noquote() << "journal:" << line.c_str();
        }
        console_.reset();  // the console lets go of the line before the simulator ends
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    SimProcess& sim() { return sim_; }
    Console& console() { return *console_; }
    EventJournal& journal() { return console_->journal(); }

    // The journal's texts, oldest first.
    [[nodiscard]] std::vector<std::string> journalTexts() {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < journal().size(); ++i) texts.push_back(journal().at(i).text);
        return texts;
    }
    [[nodiscard]] bool journalHas(const std::string& part) {
        const auto texts = journalTexts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }

    // Requests the meters heard per second between two moments of the simulator's log clock.
    [[nodiscard]] double pollRate(long long fromMs, long long toMs) const {
        std::size_t requests = 0;
        for (const auto& line : sim_.log()) requests += line.kind == "RX" && line.ms >= fromMs && line.ms < toMs ? 1 : 0;
        return static_cast<double>(requests) * 1000.0 / static_cast<double>(toMs - fromMs);
    }
    // The longest pause between two requests in that span, in ms.
    [[nodiscard]] long long longestGap(long long fromMs, long long toMs) const {
        long long last = fromMs;
        long long longest = 0;
        for (const auto& line : sim_.log()) {
            if (line.kind != "RX" || line.ms < fromMs || line.ms >= toMs) continue;
            longest = std::max(longest, line.ms - last);
            last = line.ms;
        }
        return std::max(longest, toMs - last);
    }

private:
    SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
};

void pump() {
    QTest::qWait(20);
}

}  // namespace

class PlantLinkEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }
    void cleanupTestCase() { testing::allOffscreenWarnings(); }

    void valuesAndHealthOfTwoMetersArriveAndASilentMeterIsNotAnswering() {
        MosquittoBroker broker;
        MqttSubscriber subscriber(broker.port(), "dalmora/#");
        Bench bench(broker.port());

        const auto live = [&](int slot) {
            return subscriber.waitFor(
                [slot](const HeardMessage& m) { return m.topic == kBase + "slot/" + std::to_string(slot) + "/live"; },
                std::chrono::milliseconds(kWaitMs), pump);
        };
        const auto t3 = live(3);
        const auto zc37 = live(10);
        QVERIFY2(t3 && zc37, "no live values of both meters");
        const Json t3Values = parsed(*t3);
        QCOMPARE(t3Values["slot"].get<int>(), 3);
        QCOMPARE(t3Values["station"].get<int>(), 2);
        QCOMPARE(text(t3Values["model"]), QString("T3"));
        QCOMPARE(text(t3Values["description"]), QString("Furnace 2"));
        QCOMPARE(t3Values["pv"].get<double>(), 123.4);
        QCOMPARE(t3Values["sv"].get<double>(), 123.4);
        QCOMPARE(t3Values["decimals"].get<int>(), 1);
        QCOMPARE(text(t3Values["columns"]["PV0"]), QString("123.4"));
        QCOMPARE(text(t3Values["columns"]["SV0"]), QString("123.4"));
        QVERIFY(t3Values.contains("output") && t3Values["lamps"].size() == 4);
        const Json zc37Values = parsed(*zc37);
        QCOMPARE(zc37Values["slot"].get<int>(), 10);
        QCOMPARE(zc37Values["station"].get<int>(), 9);
        QCOMPARE(text(zc37Values["model"]), QString("ZC37"));
        QCOMPARE(zc37Values["pv"].get<double>(), 56.7);
        QCOMPARE(zc37Values["sv"].get<double>(), 56.7);
        QCOMPARE(text(zc37Values["columns"]["PV"]), QString("56.7"));
        QVERIFY(!t3->retained);  // heard live, not from the broker's store
        QCOMPARE(subscriber.messagesOf(kBase + "status").at(0).payload, std::string("online"));

        // Health as the console counts it, answering, for both.
        const auto health = [&](int slot, const std::function<bool(const Json&)>& wanted) {
            return subscriber.waitFor(
                [&](const HeardMessage& m) {
                    return m.topic == kBase + "slot/" + std::to_string(slot) + "/health" && wanted(parsed(m));
                },
                std::chrono::milliseconds(kWaitMs), pump);
        };
        const auto answering = [](const Json& h) { return h["answering"] == true && h["good"].get<int>() > 0; };
        QVERIFY(health(3, answering));
        const auto zc37Health = health(10, answering);
        QVERIFY(zc37Health);
        const Json counts = parsed(*zc37Health);
        QCOMPARE(counts["station"].get<int>(), 9);
        QVERIFY(counts["requests"].get<int>() >= counts["good"].get<int>());
        QVERIFY(counts["lastGood"].is_string());
        QCOMPARE(counts["failures"]["crcError"].get<int>(), 0);

        // Station 9 falls silent: after the three polls that mark its tile, its health says so at
        // once, not at the next round of ten seconds.
        const long long silencedAt = testing::steadyMs();
        bench.sim().command(R"({"station":9,"fault":"silent"})");
        const auto silent = health(10, [](const Json& h) { return h["answering"] == false; });
        QVERIFY2(silent, "station 9's health never said it stopped answering");
        QVERIFY2(silent->atMs - silencedAt < 5'000, "the change of answering waited for the round of health");
        const Json gone = parsed(*silent);
        QVERIFY(gone["failures"]["noResponse"].get<int>() >= 3);
        QVERIFY(gone["lastGood"].is_string());
        QVERIFY(subscriber.waitFor(
            [](const HeardMessage& m) {
                return m.topic == kBase + "events" && parsed(m)["slot"] == 10 &&
                       parsed(m)["text"].get<std::string>().starts_with("Stopped answering");
            },
            std::chrono::milliseconds(kWaitMs), pump));
        bench.sim().command(R"({"station":9,"fault":"none"})");
        QVERIFY(health(10, [](const Json& h) { return h["answering"] == true && h["recentGood"].get<int>() > 0 &&
                                                      h["failures"]["noResponse"].get<int>() >= 3; }));
    }

    void brokerStoppedAndRestartedGetsTheOutagesEventsInOrderWhilePollingGoesOn() {
        MosquittoBroker broker(nullptr, true);
        MqttSubscriber subscriber(broker.port(), "dalmora/#", {}, "historian");
        Bench bench(broker.port(), 1);
        QVERIFY(subscriber.waitFor([](const HeardMessage& m) { return m.topic == kBase + "slot/10/live"; },
                                   std::chrono::milliseconds(kWaitMs), pump));
        QTest::qWait(2'000);

        const long long before = testing::monotonicMs();
        QTest::qWait(2'000);
        const long long stopped = testing::monotonicMs();
        broker.stop();
        const auto wallNow = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
        const long long outageFromWallMs = wallNow();
        QVERIFY(QTest::qWaitFor([&] { return bench.journalHas("Plant link: connection to 127.0.0.1"); }, kWaitMs));
        // Events during the outage: a meter stops answering and answers again.
        bench.sim().command(R"({"station":9,"fault":"silent"})");
        QVERIFY(QTest::qWaitFor([&] { return bench.journalHas("Stopped answering"); }, kWaitMs));
        bench.sim().command(R"({"station":9,"fault":"none"})");
        QVERIFY(QTest::qWaitFor([&] { return bench.journalHas("Answers again"); }, kWaitMs));
        QTest::qWait(1'000);
        const long long restarted = testing::monotonicMs();
        const long long outageToWallMs = wallNow();
        broker.start();
        QVERIFY2(QTest::qWaitFor([&] { return bench.journalHas("Plant link: back after"); }, 40'000),
                 "the link did not come back");

        // Polling went on as before while the broker was away.
        const double rateBefore = bench.pollRate(before, stopped);
        const double rateDuring = bench.pollRate(stopped, restarted);
        QVERIFY2(rateDuring >= 0.9 * rateBefore,
                 qPrintable(QString("%1 requests/s before, %2 during the outage").arg(rateBefore).arg(rateDuring)));
        QVERIFY2(bench.longestGap(stopped, restarted) < 400,
                 qPrintable(QString("a pause of %1 ms in polling").arg(bench.longestGap(stopped, restarted))));

        // Every event from the loss to the return arrives, in the journal's order.
        using Line = std::pair<int, std::string>;  // slot (0 for none) and text
        std::vector<Line> journal;
        for (std::size_t i = 0; i < bench.journal().size(); ++i) {
            journal.emplace_back(bench.journal().at(i).slot + 1, bench.journal().at(i).text);
        }
        const auto lost = std::find_if(journal.begin(), journal.end(),
                                       [](const Line& l) { return l.second.starts_with("Plant link: connection to"); });
        const auto back = std::find_if(lost, journal.end(), [](const Line& l) { return l.second.starts_with("Plant link: back"); });
        QVERIFY(lost != journal.end() && back != journal.end());
        const std::vector<Line> outage(lost, back + 1);
        QVERIFY(subscriber.waitFor(
            [&](const HeardMessage& m) { return m.topic == kBase + "events" && parsed(m)["text"] == outage.back().second; },
            std::chrono::milliseconds(kWaitMs), pump));
        std::vector<Line> heard;
        std::string last;
        for (const HeardMessage& m : subscriber.messagesOf(kBase + "events")) {
            // At least once: an event whose delivery was not known is sent again.
            if (m.payload == last) continue;
            last = m.payload;
            const Json event = parsed(m);
            heard.emplace_back(event["slot"].is_number() ? event["slot"].get<int>() : 0, event["text"].get<std::string>());
        }
        const auto first = std::find(heard.begin(), heard.end(), outage.front());
        QVERIFY2(first != heard.end(), "the loss's own line never arrived");
        const std::vector<Line> arrived(first, std::min(heard.end(), first + static_cast<std::ptrdiff_t>(outage.size())));
        QVERIFY2(arrived == outage, qPrintable(QString("%1 events of the outage, %2 arrived in order")
                                                   .arg(outage.size())
                                                   .arg(arrived.size())));

        // Of the values, each slot's latest only: one of each slot taken during the outage.
        for (const int slot : {3, 10}) {
            int during = 0;
            for (const HeardMessage& m : subscriber.messagesOf(kBase + "slot/" + std::to_string(slot) + "/live")) {
                const std::int64_t at = wallMsOf(parsed(m)["time"].get<std::string>());
                during += at > outageFromWallMs + 300 && at < outageToWallMs ? 1 : 0;
            }
            QVERIFY2(during <= 1, qPrintable(QString("slot %1: %2 values of the outage sent").arg(slot).arg(during)));
        }
    }

    void brokerThatNeverReadsDoesNotSlowPolling() {
        testing::DeafListener deaf;
        Bench bench(deaf.port());
        QVERIFY(QTest::qWaitFor([&] { return bench.sim().count("TX") > 5; }, kWaitMs));
        const long long from = testing::monotonicMs();
        // Past the connection's time limit: the link gives up and tries again meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return bench.journalHas("the broker took the connection but never answered"); }, 15'000));
        QTest::qWait(500);
        const long long to = testing::monotonicMs();
        QCOMPARE(bench.console().plantLink().status().state, LinkState::BackingOff);
        // Two meters at 19200 baud: one request every 100 ms.
        const double rate = bench.pollRate(from, to);
        QVERIFY2(rate >= 9.0, qPrintable(QString("%1 requests/s").arg(rate)));
        QVERIFY2(bench.longestGap(from, to) < 400, qPrintable(QString("a pause of %1 ms").arg(bench.longestGap(from, to))));
    }

    void lastWillAppearsWhenTheConsoleIsKilled() {
        MosquittoBroker broker;
        MqttSubscriber subscriber(broker.port(), kBase + "status");
        testing::TempFolder folder;
        testing::writeConsoleSettings(folder.path().string(), {});
        writeLinkSettings(folder.path().string(), broker.port(), 0);
        std::string program = DALMORA_PROGRAM;
        std::string where = folder.path().string();
        char* argv[] = {program.data(), where.data(), nullptr};
        pid_t console = -1;
        QCOMPARE(::posix_spawn(&console, program.c_str(), nullptr, nullptr, argv, environ), 0);
        const auto online = subscriber.waitFor([](const HeardMessage& m) { return m.payload == "online"; },
                                               std::chrono::milliseconds(kWaitMs));
        ::kill(console, SIGKILL);
        int status = 0;
        ::waitpid(console, &status, 0);
        QVERIFY2(online, "the console never said it was online");
        const auto offline = subscriber.waitFor([](const HeardMessage& m) { return m.payload == "offline"; },
                                                std::chrono::milliseconds(kWaitMs));
        QVERIFY2(offline, "no Last Will after the console was killed");
        QVERIFY(offline->atMs > online->atMs);
    }

private:
    // The instant of a payload's time ("2026-12-11T13:30:05.123+01:00"), ms since 1970 UTC.
    static std::int64_t wallMsOf(const std::string& text) {
        const QDateTime at = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
        return at.isValid() ? at.toMSecsSinceEpoch() : 0;
    }
};

QTEST_MAIN(PlantLinkEndToEndTest)
#include "plantlink_e2e_test.moc"
