// Fast poll timing on the real console against the simulator's wire-timed line: the next request
// goes out once the answer is whole and the line has been silent for 3.5 characters, and
// everything the operator sees is what the design's timing shows, only sooner. What the line
// carried comes from the simulator's log (times in microseconds).

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/console.h"
#include "console/engine.h"
#include "console/poll_timing.h"
#include "console/qt/main_window.h"
#include "fakes/fake_serial_port.h"
#include "fakes/console_settings.h"
#include "fakes/file_checks.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/sim_process.h"
#include "fakes/status_bar_log.h"
#include "panel/qt/svg_tile_canvas.h"
#include "panel/qt/tile_widget.h"
#include "paramwin/parameter_window.h"
#include "settings/fm_table_setting.h"

using namespace dalmora;
using dalmora::testing::SimLogLine;
using dalmora::testing::SimProcess;
using dalmora::testing::SlotSetting;

namespace {

constexpr long long kSilenceUs = 2006;       // 3.5 characters at 19200 baud, 8N2
constexpr long long kDesignIntervalUs = 100'000;  // the poll row at 19200 baud
const QString kCrcOk = "Read PV ,CRC Ok !";

// A request as the console puts it on the line.
Bytes requestFrame(std::uint8_t station, std::uint8_t function, int reg, int word) {
    return testing::withCrc({station, function, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
                             static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)});
}

// One request as the simulator heard it, and the end of its answer (0: none).
struct Turn {
    long long heardUs = 0;
    std::uint8_t station = 0;
    long long answeredUs = 0;
};

std::vector<Turn> turnsOnTheLine(const std::vector<SimLogLine>& log) {
    std::vector<Turn> turns;
    for (const SimLogLine& line : log) {
        if (line.kind == "RX" && !line.bytes.empty()) {
            turns.push_back({line.us, line.bytes.front(), 0});
        } else if (line.kind == "TX" && !line.bytes.empty() && !turns.empty() && turns.back().answeredUs == 0 &&
                   turns.back().station == line.bytes.front()) {
            turns.back().answeredUs = line.us;
        }
    }
    return turns;
}

// Runs the event loop as the program does. QTest::qWait sleeps 10 ms between its rounds of
// events, which would hold up every early tick.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, up to `ms`.
template <typename Done>
bool runUntil(Done done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        runFor(5);
    }
    return true;
}

// The console, fast, on a line of simulated meters; slot i holds the meter at station i + 1.
class Bench {
public:
    Bench(const std::string& meters, const std::vector<SlotSetting>& slots) : sim_(meters) {
        testing::writeConsoleSettings(sim_.folder(), slots);
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        console_->engine().setPollTiming(PollTiming::Fast);
        statusBar_ = std::make_unique<testing::StatusBarLog>(console_->window());
        console_->window().load();
        console_->window().show();
    }
    ~Bench() {
        if (QWidget* open = window().parameterWindow()) delete open;
        console_.reset();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    SimProcess& sim() { return sim_; }
    MainWindow& window() { return console_->window(); }
    SharedState& state() { return state_; }
    const testing::StatusBarLog& statusBar() const { return *statusBar_; }
    [[nodiscard]] std::uint64_t good(int slot) const { return console_->health().slot(slot).count(Answer::Good); }

    [[nodiscard]] bool heard(const Bytes& request) const {
        const auto log = sim_.log();
        return std::any_of(log.begin(), log.end(),
                           [&](const SimLogLine& line) { return line.kind == "RX" && line.bytes == request; });
    }

    void clickRec(int slot) {
        TileWidget* tile = window().tile(slot);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() * 885 / 1000, tile->height() * 930 / 1000));
    }

private:
    SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<testing::StatusBarLog> statusBar_;
};

// One meter of each model at stations 1 to 6, in slots 1 to 6.
constexpr const char* kSixModels = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3", "pv": 25.0, "registers": {"0": 1500, "33": 1}},
    {"station": 2, "model": "N5,N6,N8", "pv": 80.0, "registers": {"0": 650, "33": 1}},
    {"station": 3, "model": "Q71", "pv": 25.0, "registers": {"0": 400, "33": 0}},
    {"station": 4, "model": "HM15", "pv": 30.0, "registers": {"0": 4500, "26": 84}},
    {"station": 5, "model": "RWN5D8", "pv": 20.0, "registers": {"0": 1200, "26": 83}},
    {"station": 6, "model": "ZC37", "pv": 25.0, "registers": {"0": 2000, "24": 1}}]})";

const std::vector<SlotSetting> kSixSlots{{0, "T3", "001", 1},     {1, "N5,N6,N8", "002", 1}, {2, "Q71", "003", 0},
                                         {3, "HM15", "004", 84},  {4, "RWN5D8", "005", 83},  {5, "ZC37", "006", 1}};

// The slot of a station in the six-meter bench, as panel 1 names it.
QString slotText(int station) { return QString("No.%1 Slot ; ID = 00%1").arg(station); }

}  // namespace

class FastPollE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }
    void cleanupTestCase() { testing::allOffscreenWarnings(); }

    // Each request follows the answer before it after the line's silence and no more than a few
    // ms more; every answer is judged whole (a check before its last byte would find it short);
    // and the line carries well over the design's ten polls a second.
    void requestsFollowAnswersAfterTheSilenceAndEveryAnswerIsWhole() {
        Bench bench(kSixModels, kSixSlots);
        QVERIFY(runUntil([&] { return bench.good(5) > 0; }, 5000));
        const long long from = testing::monotonicUs();
        runFor(3000);
        const long long to = testing::monotonicUs();
        bench.window().pollTimer().stop();

        std::vector<Turn> turns = turnsOnTheLine(bench.sim().log());
        std::erase_if(turns, [&](const Turn& t) { return t.heardUs < from || t.heardUs > to; });
        QVERIFY2(turns.size() * 1'000'000 >= 15 * static_cast<std::size_t>(to - from),
                 qPrintable(QString("%1 requests in %2 us").arg(turns.size()).arg(to - from)));
        std::vector<long long> silences;
        for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
            // An answer the simulator, starved by a loaded machine, finished after the design's
            // wait was judged when the wait was over, as designed, with the line perhaps busy.
            if (turns[i].answeredUs == 0 || turns[i].answeredUs - turns[i].heardUs > kDesignIntervalUs) continue;
            const long long silence = turns[i + 1].heardUs - turns[i].answeredUs;
            QVERIFY2(silence >= kSilenceUs, qPrintable(QString("%1 us after station %2").arg(silence).arg(turns[i].station)));
            silences.push_back(silence);
        }
        QVERIFY(silences.size() * 10 >= turns.size() * 9);
        // A loaded machine wakes the console late now and then; a wait longer than the silence
        // itself would show in most requests.
        std::sort(silences.begin(), silences.end());
        const long long quartile = silences[silences.size() / 4];
        const long long median = silences[silences.size() / 2];
        qInfo("%zu requests in %lld ms; silence before a request: lower quartile %lld us, median %lld us",
              turns.size(), (to - from) / 1000, quartile, median);
        QVERIFY2(quartile <= kSilenceUs + 3000, qPrintable(QString::number(quartile)));

        // What the operator read after each meter's turn: every one a good answer, unless the
        // simulator itself was starved past the design's wait (a loaded machine).
        int late = 0;
        for (const Turn& turn : turns) late += turn.answeredUs - turn.heardUs > kDesignIntervalUs ? 1 : 0;
        int judgedShort = 0;
        for (const testing::StatusSample& sample : bench.statusBar().samples()) {
            if (sample.us >= from && sample.us <= to && sample.status != kCrcOk) ++judgedShort;
        }
        QVERIFY2(judgedShort <= late, qPrintable(QString("%1 turns not \"CRC Ok\", %2 late replies").arg(judgedShort).arg(late)));
    }

    // A reply that comes after the design's wait lands in the next meter's turn. Here that meter
    // is silent, so the late reply is all its turn brings, whole and with a good CRC: it is told
    // as another station's ("??? Error !"), and no tile or record row ever shows a value of
    // another meter.
    void lateReplyEndsInNoOtherMetersValues() {
        Bench bench(R"({"turnaround_ms": 3, "meters": [
            {"station": 1, "model": "T3", "pv": 11.1, "noise": 0, "time_constant_s": 1e6, "registers": {"0": 111, "33": 1}},
            {"station": 2, "model": "T3", "pv": 22.2, "noise": 0, "time_constant_s": 1e6, "registers": {"0": 222, "33": 1}},
            {"station": 3, "model": "T3", "pv": 33.3, "noise": 0, "time_constant_s": 1e6, "registers": {"0": 333, "33": 1},
             "fault": "silent"},
            {"station": 4, "model": "T3", "pv": 44.4, "noise": 0, "time_constant_s": 1e6, "registers": {"0": 444, "33": 1}}]})",
                    {{0, "T3", "001", 1}, {1, "T3", "002", 1}, {2, "T3", "003", 1}, {3, "T3", "004", 1}});
        QVERIFY(runUntil([&] { return bench.good(0) > 0 && bench.good(1) > 0 && bench.good(3) > 0; }, 5000));
        for (int slot = 0; slot < 4; ++slot) bench.clickRec(slot);
        // After every tick, each tile's PV shows its own meter's digits (1.1 of 11.1, 2.2 of 22.2,
        // ...) or none.
        int foreignDigits = 0;
        QObject::connect(&bench.window(), &MainWindow::ticked, &bench.window(), [&] {
            for (int slot = 0; slot < 4; ++slot) {
                for (const DrawCommand& c : bench.window().canvas().keptDrawing(slot)) {
                    const bool pvDigit = c.set == PictureSet::RPV && c.rect.top == 101 && c.rect.left > 98;
                    if (pvDigit && c.picture != slot + 1) ++foreignDigits;
                }
            }
        });
        bench.sim().command(R"({"station":2,"fault":"late","delay_ms":150})");
        const std::uint64_t served = bench.good(0) + bench.good(3);
        const long long from = testing::monotonicMs();
        runFor(3000);
        bench.window().pollTimer().stop();
        QVERIFY2(bench.good(0) + bench.good(3) > served + 10, "the other meters are served meanwhile");
        QVERIFY(bench.statusBar().turnsOf(slotText(3), from).size() >= 5);
        for (const testing::StatusSample& sample : bench.statusBar().turnsOf(slotText(3), from)) {
            QVERIFY2(sample.status != kCrcOk, "the silent meter's turn took an answer");
        }
        QVERIFY(bench.statusBar().statusTexts(from).count("Read PV ,??? Error !") == 1);

        const char* pvs[] = {"11.1", "22.2", "33.3", "44.4"};
        int rows = 0;
        for (const auto& path : testing::recordFilesIn(bench.sim().folder())) {
            const testing::RecordFileCheck check = testing::checkRecordFile(path);
            QVERIFY2(check.problems.empty(), testing::joined(check.problems).c_str());
            const std::string name = path.filename().string();  // "T3 2 yymmddhhnn.Csv"
            const int station = std::stoi(name.substr(name.find(' ') + 1));
            for (const auto& row : check.rows) {
                // A row of a meter that never answered leaves its values empty.
                if (row.at(1).empty()) continue;
                QCOMPARE(QString::fromStdString(row.at(1)), QString(pvs[station - 1]));
                ++rows;
            }
        }
        QVERIFY(rows >= 6);
        QCOMPARE(foreignDigits, 0);
    }

    // An answer that stays short is judged when the design's interval is over, with the design's
    // result; the meters after it are polled fast as before.
    void shortAnswerTimesOutAtTheDesignsInterval() {
        Bench bench(kSixModels, kSixSlots);
        QVERIFY(runUntil([&] { return bench.good(5) > 0; }, 5000));
        bench.sim().command(R"({"station":2,"fault":"short"})");
        runFor(200);
        const long long from = testing::monotonicUs();
        runFor(2000);
        bench.window().pollTimer().stop();

        std::vector<Turn> turns = turnsOnTheLine(bench.sim().log());
        std::erase_if(turns, [&](const Turn& t) { return t.heardUs < from; });
        int shortTurns = 0;
        std::vector<long long> afterStation1;
        for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
            const long long wait = turns[i + 1].heardUs - turns[i].heardUs;
            if (turns[i].station == 2) {
                ++shortTurns;
                QVERIFY2(wait >= kDesignIntervalUs - 2000 && wait < kDesignIntervalUs + 40'000,
                         qPrintable(QString("%1 us").arg(wait)));
            } else if (turns[i].station == 1) {
                afterStation1.push_back(wait);
            }
        }
        QVERIFY(shortTurns >= 5);
        // A T3 answer takes 36 ms on the wire.
        std::sort(afterStation1.begin(), afterStation1.end());
        QVERIFY(!afterStation1.empty());
        QVERIFY2(afterStation1[afterStation1.size() / 2] < kDesignIntervalUs / 2,
                 qPrintable(QString("%1 us after station 1").arg(afterStation1[afterStation1.size() / 2])));
        for (const testing::StatusSample& sample : bench.statusBar().turnsOf(slotText(2), from / 1000)) {
            QCOMPARE(sample.status, QString("Read PV ,??? Error !"));
        }
    }

    // Every model's window with fast timing: the Read All, a write and its read-back, with the
    // design's texts.
    void everyModelsWindowReadsAllWritesAndReadsBack() {
        Bench bench(kSixModels, kSixSlots);
        QVERIFY(runUntil([&] { return bench.good(5) > 0; }, 5000));
        struct Row {
            int slot;
            const char* window;
            const char* entered;
            int written;        // the register value that goes out
            const char* shown;  // the box after the read-back
        };
        const Row rows[] = {
            {0, "FM_T3_Parameter", "175.5", 1755, "175.5"},  {1, "FM_N5_Parameter", "70.0", 700, "70.0"},
            {2, "FM_Q71_Parameter", "450", 450, "450"},      {3, "FM_HM15_Parameter", "50.5", 5050, "50.50"},
            {4, "FM_RWN5D8_Parameter", "130.0", 1300, "130.0"}, {5, "FM_ZC37_Parameter", "210.0", 2100, "210.0"},
        };
        for (const Row& row : rows) {
            TileWidget* tile = bench.window().tile(row.slot);
            QTest::mouseDClick(tile, Qt::LeftButton, {}, tile->rect().center());
            auto* window = qobject_cast<ParameterWindow*>(bench.window().parameterWindow());
            QVERIFY(window != nullptr);
            QCOMPARE(window->objectName(), QString(row.window));
            QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read All Parameters ,CRC Ok !"), 5000);
            const auto station = static_cast<std::uint8_t>(row.slot + 1);
            const int allCount = row.slot == 2 ? 70 : (row.slot == 3 || row.slot == 4) ? 140 : row.slot == 5 ? 58 : 68;
            QVERIFY(bench.heard(requestFrame(station, 3, 0, allCount)));

            QWidget* box = window->valueControl(0);
            QVERIFY(box != nullptr);
            auto* edit = qobject_cast<QLineEdit*>(box);
            if (edit == nullptr) edit = qobject_cast<QComboBox*>(box)->lineEdit();
            edit->setText(row.entered);
            window->activateWindow();
            edit->setFocus();
            QTRY_VERIFY(QApplication::focusWidget() == edit);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            const QString readBack = "Read " + QString::fromStdString(window->caption(0)) + " ,CRC Ok !";
            QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), readBack, 5000);
            QVERIFY(bench.heard(requestFrame(station, 6, 0, row.written)));
            QVERIFY(bench.heard(requestFrame(station, 3, 0, 1)));
            QCOMPARE(window->text(0), std::string(row.shown));
            window->close();
            QTRY_COMPARE(bench.state().Window_Slot, kNoWindowSlot);
        }
    }

    // The Auto Scan with fast timing: a probe that finds nobody still waits the probe interval,
    // so a meter at 2400 baud, whose answer takes 70 ms on the wire, is found. The scan is
    // started at its 2400 pass, where an operator's scan arrives after three others.
    void scanFindsAMeterAt2400Baud() {
        Bench bench(R"({"turnaround_ms": 3, "meters": [
            {"station": 1, "model": "T3", "baud": 19200},
            {"station": 3, "model": "ZC37", "baud": 2400}]})",
                    {{0, "T3", "001", 1}});
        QVERIFY(runUntil([&] { return bench.good(0) > 0; }, 5000));
        bench.window().openTableSetting();
        FM_TableSetting* table = bench.window().tableSetting();
        auto* start = table->findChild<QPushButton*>("Command1");
        auto* list = table->findChild<QTreeWidget*>("ListView1");
        start->click();
        SharedState& state = bench.state();
        state.Scan_Baud_Index = 3;
        state.Scan_Station_Index = 0;
        state.Engine_State = engine_state::kScanSend;
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItem(2)->text(4), QString("ZC37"), 3000);
        QCOMPARE(list->topLevelItem(1)->text(4), QString("---"));
        start->click();
        QCOMPARE(QString::fromStdString(state.serial.Baud_Rate), QString("19200"));
        const std::uint64_t before = bench.good(0);
        QTRY_VERIFY_WITH_TIMEOUT(bench.good(0) > before, 3000);
    }
};

QTEST_MAIN(FastPollE2eTest)
#include "fast_poll_test.moc"
