/*
 * End-to-end tests of the console's history, driven against a simulated pair of T3 meters. Each
 * test calls start(), which launches the simulator, writes console settings that point two slots
 * at its stations, builds a Console over a SharedState and waits until a baseline of samples is
 * kept. The test then steers the meters with JSON commands, waits with timeouts for journal lines
 * or stored rows, and flushes the history. It then checks the SQLite file through OtherProgram,
 * along with the journal and the trend drawing. cleanup tears the three objects down after every
 * test.
 */
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

#include "app/console.h"
#include "app/options_window.h"
#include "console/qt/main_window.h"
#include "console/shared_state.h"
#include "fakes/console_settings.h"
#include "fakes/history_world.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/sim_process.h"
#include "history/qt/trend_window.h"
#include "history/trend_lines.h"

using namespace dalmora;
using namespace dalmora::testing;
using namespace std::chrono_literals;

namespace {

// Two T3 meters with one decimal, standing still at their set values: a furnace at 100.0 whose
// PV follows its SV within seconds, and a bath at 50.0. Alarm 1 of both is high at 120.0.
const char* const kMeters = R"({
  "turnaround_ms": 3, "step_ms": 100,
  "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 100.0, "noise": 0, "time_constant_s": 2,
     "registers": {"0": 1000, "33": 1}},
    {"station": 2, "model": "T3", "baud": 19200, "pv": 50.0, "noise": 0, "registers": {"0": 500, "33": 1}}
  ]
})";

// Console slot indices count from 0. The database counts from 1, so kBath appears there as slot 2.
constexpr int kFurnace = 0;
constexpr int kBath = 1;

// Wall-clock milliseconds since the epoch. The tests compare these against stored time_ms, so they
// assume the history stamps samples on the same clock.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One stored sample. a1 is alarm 1's lamp as the meter reported it.
struct Row {
    std::int64_t t;
    double pv, sv;
    bool a1;
};

// What the history holds of a slot (0 to 15), oldest first.
std::vector<Row> stored(Console& console, int slot) {
    // slot + 1 maps to the database's 1-based slots. The rows come back as pipe-separated text,
    // for example "...|100.0|100.0|0", in time order.
    OtherProgram sqlite3(console.history().path());
    std::vector<Row> rows;
    for (const std::string& row :
         sqlite3.rows("SELECT time_ms, pv, sv, a1 FROM samples WHERE slot = " + std::to_string(slot + 1) +
                      " ORDER BY time_ms")) {
        Row r{};
        std::sscanf(row.c_str(), "%lld|%lf|%lf|%d", reinterpret_cast<long long*>(&r.t), &r.pv, &r.sv,
                    reinterpret_cast<int*>(&r.a1));
        rows.push_back(r);
    }
    return rows;
}

// Keeps the journal's order. rfind(start, 0) == 0 tests that the text begins with start, so
// "Alarm" matches both the on and off lines.
std::vector<std::string> journalLines(Console& console, int slot, const std::string& start) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < console.journal().size(); ++i) {
        const Event& event = console.journal().at(i);
        if (event.slot == slot && event.text.rfind(start, 0) == 0) lines.push_back(event.text);
    }
    return lines;
}

}  // namespace

class HistoryE2eTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<SharedState> state;
    std::unique_ptr<Console> console;

    // The settings must exist in the simulator's folder before the Console is built from that
    // folder. Waiting for ten kept samples gives every test a stretch of readings at the set
    // values before it changes anything.
    void start() {
        sim = std::make_unique<SimProcess>(kMeters);
        writeConsoleSettings(sim->folder(), {{kFurnace, "T3", "001", 1}, {kBath, "T3", "002", 1}});
        state = std::make_unique<SharedState>();
        console = std::make_unique<Console>(*state, QString::fromStdString(sim->folder()));
        console->window().show();
        console->window().load();
        QVERIFY(console->window().pollTimer().isActive());
        QTRY_VERIFY_WITH_TIMEOUT(console->history().status().kept >= 10, 15000);
    }

private Q_SLOTS:
    void initTestCase() { quietOffscreenWarnings(); }

    // The Console was built on *state, so it is destroyed first. The simulator it polls goes last.
    void cleanup() {
        console.reset();
        state.reset();
        sim.reset();
    }

    // The operator raises the furnace's SV at its keys: the history holds PV climbing towards it,
    // and the event log tells A1 lighting as PV passes its limit and going out when it falls back.
    void theHistoryHoldsPvRisingTowardsANewSvAndTheAlarmLines() {
        start();
        const std::int64_t raised = nowMs();
        // With one decimal, register 0 set to 1500 is an SV of 150.0. That is above the 120.0
        // alarm limit, so PV climbing towards it must light A1.
        sim->command(R"({"station":1,"set":{"register":0,"value":1500}})");
        QTRY_VERIFY_WITH_TIMEOUT(!journalLines(*console, kFurnace, "Alarm A1 on").empty(), 20000);
        // PV above 145 means the climb is nearly over before SV is lowered, so the rising stretch
        // is long enough to check.
        QTRY_VERIFY_WITH_TIMEOUT(!stored(*console, kFurnace).empty() && stored(*console, kFurnace).back().pv > 145,
                                 20000);
        const std::int64_t lowered = nowMs();
        sim->command(R"({"station":1,"set":{"register":0,"value":1000}})");
        QTRY_VERIFY_WITH_TIMEOUT(!journalLines(*console, kFurnace, "Alarm A1 off").empty(), 20000);
        // Flushing writes every queued sample to the file before sqlite3 reads it.
        QVERIFY(console->history().flush(10s));

        const std::vector<Row> rows = stored(*console, kFurnace);
        std::vector<Row> rising;
        for (const Row& row : rows) {
            // Requiring sv == 150.0 drops samples taken after the raise but before the console
            // read the new SV.
            if (row.t >= raised && row.t < lowered && row.sv == 150.0) rising.push_back(row);
        }
        QVERIFY(rising.size() >= 5);
        // A first rising PV below 120.0 shows the stored samples catch the climb before the alarm
        // limit.
        QVERIFY2(rising.front().pv < 120.0, std::to_string(rising.front().pv).c_str());
        QVERIFY(rising.back().pv > 145.0 && rising.back().pv <= 150.0);
        // The furnace has zero noise, so its PV may never step down while approaching SV.
        for (std::size_t i = 1; i < rising.size(); ++i) {
            QVERIFY2(rising[i].pv >= rising[i - 1].pv, std::to_string(rising[i].pv).c_str());
        }
        // Before the change every sample stood at 100.0.
        const auto before = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.t >= raised; });
        for (auto row = rows.begin(); row != before; ++row) QCOMPARE(row->pv, 100.0);

        // "Alarm A1 on" with the PV of the first answer that showed it lit.
        const std::vector<std::string> on = journalLines(*console, kFurnace, "Alarm A1 on");
        QCOMPARE(on.size(), std::size_t{1});
        const auto lit = std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.a1; });
        QVERIFY(lit != rows.end() && lit->pv > 120.0);
        // The journal formats PV with one decimal. For example, a first lit sample of 121.3 must
        // read "Alarm A1 on, PV 121.3".
        QCOMPARE(QString::fromStdString(on.front()), QString("Alarm A1 on, PV %1").arg(lit->pv, 0, 'f', 1));
        const std::vector<std::string> off = journalLines(*console, kFurnace, "Alarm A1 off");
        QCOMPARE(off.size(), std::size_t{1});
        QVERIFY2(std::regex_match(off.front(), std::regex(R"(Alarm A1 off after \d+\.\d s)")), off.front().c_str());
        QVERIFY(journalLines(*console, kBath, "Alarm").empty());
        console->window().close();
    }

    // The bath falls silent for a while: its samples stop, the history marks where its line
    // breaks off, and the trend draws two pieces with nothing across the silence.
    void aSilentMeterLeavesAGap() {
        start();
        sim->command(R"({"station":2,"fault":"silent"})");
        const std::int64_t silent = nowMs();
        // Three missed polls show the console has noticed the silence. The wait that follows
        // stretches the gap past 2000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(state->missedPolls[kBath] >= 3, 10000);
        QTest::qWait(2000);
        sim->command(R"({"station":2,"fault":"none"})");
        const std::int64_t back = nowMs();
        // A sample stamped after back proves polling of the bath has resumed.
        QTRY_VERIFY_WITH_TIMEOUT(!stored(*console, kBath).empty() && stored(*console, kBath).back().t > back, 15000);
        QTest::qWait(1000);
        QVERIFY(console->history().flush(10s));

        const std::vector<Row> rows = stored(*console, kBath);
        std::int64_t gapFrom = 0;
        std::int64_t gapTo = 0;
        // Finds the widest step between consecutive samples. The strict > keeps the first of two
        // equal steps.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (rows[i].t - rows[i - 1].t > gapTo - gapFrom) {
                gapFrom = rows[i - 1].t;
                gapTo = rows[i].t;
            }
        }
        // The widest gap must last at least 2 s, start within 500 ms of the silence and end after
        // the meter answered again. The message prints both offsets.
        QVERIFY2(gapTo - gapFrom >= 2000 && gapFrom <= silent + 500 && gapTo >= back,
                 (std::to_string(gapFrom - silent) + " " + std::to_string(gapTo - back)).c_str());
        OtherProgram sqlite3(console->history().path());
        // Exactly one break row must fall inside the gap, in the half-open range (gapFrom, gapTo].
        QCOMPARE(sqlite3.count("SELECT count(*) FROM breaks WHERE slot = 2 AND time_ms > " + std::to_string(gapFrom) +
                               " AND time_ms <= " + std::to_string(gapTo)),
                 std::int64_t{1});

        // What the trend asks and draws of it: two pieces, the silence between them.
        console->openTrend(kBath);
        TrendWindow* trend = console->trendWindow();
        QVERIFY(trend != nullptr);
        QCOMPARE(trend->shownSlots(), std::vector<int>{kBath});
        QSignalSpy drawn(trend, &TrendWindow::drawn);
        QVERIFY(drawn.wait(10000));
        // Asks the history for the same range and bucket width the trend window used, so the lines
        // match what it drew.
        const BucketAnswer answer =
            askAndWait(console->history(), BucketQuery{trend->fromMs(), trend->toMs(), trend->bucketMs(), {kBath}, 0});
        const SlotLines lines = trendLines(answer.slots.at(0), answer.query.bucketMs);
        QCOMPARE(lines.pv.size(), std::size_t{2});
        // Samples are grouped into buckets of bucketMs, so each piece may end or start up to one
        // bucket away from the gap's edges.
        QVERIFY(lines.pv[0].back().ms <= gapFrom + trend->bucketMs());
        QVERIFY(lines.pv[1].front().ms >= gapTo - trend->bucketMs());
        // The silence, a meter whose lamps nobody saw change, tells no alarm.
        QVERIFY(journalLines(*console, kBath, "Alarm").empty());
        console->window().close();
    }

    // Setting -> Options... -> History: off, OK, and nothing more is kept; on again with fewer
    // days, OK, and the samples come again.
    void theOptionsTurnTheHistoryOffAndOnAtOnce() {
        start();
        const auto setHistory = [this](bool on, int days) {
            console->openOptions();
            OptionsWindow* options = console->optionsWindow();
            QVERIFY(options != nullptr && options->isVisible());
            auto* enabled = options->findChild<QCheckBox*>("History_Enabled");
            auto* keep = options->findChild<QSpinBox*>("History_KeepDays");
            QVERIFY(enabled != nullptr && keep != nullptr);
            // Clicks 8 px in, at mid-height, to land on the box. It clicks only when the state
            // differs, since each click toggles it.
            if (enabled->isChecked() != on) QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(8, enabled->height() / 2));
            QCOMPARE(enabled->isChecked(), on);
            // Days are set only when turning the history on. When turning it off, the value is
            // left as it stands.
            if (on) keep->setValue(days);
            QTest::mouseClick(options->okButton(), Qt::LeftButton);
        };
        setHistory(false, 30);
        QVERIFY(!console->history().options().enabled);
        QVERIFY(console->history().flush(10s));
        const std::uint64_t kept = console->history().status().kept;
        // After 2.5 s of polling with the history off, the kept count must not have moved.
        QTest::qWait(2500);
        QCOMPARE(console->history().status().kept, kept);

        setHistory(true, 7);
        QCOMPARE(console->history().options().enabled, true);
        QCOMPARE(console->history().options().keepDays, 7);
        // More than five new samples show keeping resumed as soon as OK was pressed.
        QTRY_VERIFY_WITH_TIMEOUT(console->history().status().kept > kept + 5, 10000);
        console->window().close();
    }
};

QTEST_MAIN(HistoryE2eTest)
#include "history_e2e_test.moc"
