// A line of six meters, one of each model the console drives, all recording, while one thing at a
// time goes wrong on the line: a meter falls silent, breaks its CRC, cuts its answers short,
// answers with exceptions, answers late, answers like a broken meter, or the whole line goes and
// comes back. The real console offscreen (the composition root's objects) on the simulator.
//
// For each fault: the operator is told (status bar, journal, tile mark) what happens to which
// meter; every good answer of a recording meter has its row and no row holds another meter's
// values; the other meters are served meanwhile; the faulty meter is served again without a
// restart once the fault is gone; REC clicks and double clicks work during the fault, no two
// boxes of a kind are open, and the main window closes.
//
// With DALMORA_SHOTS set to a folder, the main window is saved there while the line is gone.

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTest>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/console.h"
#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/qt/main_window.h"
#include "console/qt/qt_notifier.h"
#include "fakes/console_settings.h"
#include "fakes/file_checks.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/sim_process.h"
#include "fakes/status_bar_log.h"
#include "panel/qt/svg_tile_canvas.h"
#include "panel/qt/tile_widget.h"
#include "paramwin/parameter_window.h"

using namespace dalmora;
using dalmora::testing::monotonicMs;
using dalmora::testing::SimProcess;

namespace {

// Standing still at their set values (no noise, PV at SV), so that every row of a meter shows the
// same PV, and no two meters the same: a row with another meter's values gives itself away.
constexpr const char* kSixMeters = R"({"turnaround_ms": 3, "step_ms": 100, "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 150.0, "noise": 0, "registers": {"0": 1500, "33": 1}},
    {"station": 2, "model": "N5,N6,N8", "baud": 19200, "pv": 80.0, "noise": 0, "registers": {"0": 800, "33": 1}},
    {"station": 3, "model": "Q71", "baud": 19200, "pv": 40.0, "noise": 0, "registers": {"0": 400, "33": 0}},
    {"station": 4, "model": "HM15", "baud": 19200, "pv": 45.0, "noise": 0, "registers": {"0": 4500, "26": 84}},
    {"station": 5, "model": "RWN5D8", "baud": 19200, "pv": 120.0, "noise": 0, "registers": {"0": 1200, "26": 83}},
    {"station": 6, "model": "ZC37", "baud": 19200, "pv": 65.0, "noise": 0, "registers": {"0": 650, "24": 1}}]})";

struct Meter {
    int slot;
    const char* model;
    const char* id;
    std::int32_t dp;
    std::size_t pvField;  // of its record rows; 0 for a meter never recorded
    const char* pv;       // as its rows show it
    // An answer too short for the tile still makes a row (T3, N5, ZC37: whatever part of the
    // block came); HM15 and RWN5D8 take a block whole or not at all.
    bool rowOfShortAnswer;
};

constexpr std::array<Meter, 6> kMeters{{
    {0, "T3", "001", 1, 1, "150.0", true},
    {1, "N5,N6,N8", "002", 1, 1, "80.0", true},
    {2, "Q71", "003", 0, 0, "", false},
    {3, "HM15", "004", 84, 2, "45.00", false},
    {4, "RWN5D8", "005", 83, 2, "120.0", false},
    {5, "ZC37", "006", 1, 1, "65.0", true},
}};
constexpr int kQ71Slot = 2;

bool recorded(int slot) { return kMeters.at(static_cast<std::size_t>(slot)).pvField != 0; }

constexpr int kPollMs = 100;                       // the poll row at 19200 baud
constexpr int kRoundMs = kPollMs * 6;              // every meter once
constexpr int kDeadlineMs = 10000;                 // generous: a loaded machine, a sanitizer build
const QString kCrcOk = "Read PV ,CRC Ok !";
const QString kNoResponse = "Read PV ,No Response !";
const QString kCrcError = "Read PV ,CRC Error !";
const QString kPortError = "Serial port error ! ;error number = 80";

QString slotText(int slot) {
    return QString("No.%1 Slot ; ID = %2").arg(slot + 1).arg(kMeters.at(static_cast<std::size_t>(slot)).id);
}

// One fault and what it must look like.
struct FaultCase {
    explicit FaultCase(const char* caseName) : name(caseName) {}

    // A command to the simulator that starts a phase of the fault (the first starts the fault),
    // one that goes with it, and one that ends the fault.
    FaultCase& on(std::string command) { starts.push_back({std::move(command)}); return *this; }
    FaultCase& alsoOn(std::string command) { starts.back().push_back(std::move(command)); return *this; }
    FaultCase& off(std::string command) { ends.push_back(std::move(command)); return *this; }
    // A slot whose meter is at fault; the texts its turns show while the fault lasts (each at
    // least once), and the journal's line when it stops answering.
    FaultCase& at(int slot, std::set<QString> texts = {}, QString stopLine = {}) {
        faulty.push_back(slot);
        return expect(slot, std::move(texts), std::move(stopLine));
    }
    // A slot whose sound answers the fault spoils on the line.
    FaultCase& spoils(int slot, std::set<QString> texts, QString stopLine) {
        spoiled.push_back(slot);
        return expect(slot, std::move(texts), std::move(stopLine));
    }
    // Rows of answers that are not the meter's sound values: cut short, or made up by a broken
    // meter.
    FaultCase& rowsNotOfSoundValues(int slot) { unsoundRows.push_back(slot); return *this; }
    FaultCase& leavesBoxes(int count) { boxes = count; return *this; }
    FaultCase& takesTheLine() { lineDown = true; return *this; }

    const char* name;
    std::vector<std::vector<std::string>> starts;
    std::vector<std::string> ends;
    std::vector<int> faulty;
    std::vector<int> spoiled;
    std::map<int, std::set<QString>> shown;
    std::map<int, QString> stopped;
    std::vector<int> unsoundRows;
    int boxes = 0;  // boxes open at the end of the fault; -1: any, but never two of a kind
    bool lineDown = false;

private:
    FaultCase& expect(int slot, std::set<QString> texts, QString stopLine) {
        if (!texts.empty()) shown[slot] = std::move(texts);
        if (!stopLine.isEmpty()) stopped[slot] = std::move(stopLine);
        return *this;
    }
};

bool contains(const std::vector<int>& slots, int slot) {
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

std::vector<FaultCase> faultCases() {
    const QString unreadable =
        "at Timer_Read_Timer() ;Wrong code: 9 ;Wrong reasons: Subscript out of range";
    return {
        FaultCase("silent")
            .on(R"({"station":4,"fault":"silent"})")
            .off(R"({"station":4,"fault":"none"})")
            .at(3, {kNoResponse}, "Stopped answering: Read PV ,No Response !"),
        FaultCase("crc error")
            .on(R"({"station":6,"fault":"crc"})")
            .off(R"({"station":6,"fault":"none"})")
            .at(5, {kCrcError}, "Stopped answering: Read PV ,CRC Error !"),
        // A sound frame of three registers: the N5 driver reads what is there, tells the first
        // missing value in its box (one box, the others counted) and still writes the row; the
        // tile's painter, which needs the fifth, stops the poll with the error the status bar shows.
        FaultCase("short frame")
            .on(R"({"station":2,"fault":"short","short_registers":3})")
            .off(R"({"station":2,"fault":"none"})")
            .at(1, {unreadable}, "Stopped answering: Read PV ,CRC Ok ! but the answer could not be read")
            .rowsNotOfSoundValues(1)
            .leavesBoxes(1),
        FaultCase("exceptions")
            .on(R"({"station":5,"fault":"exception","exception_code":1})")
            .on(R"({"station":5,"fault":"exception","exception_code":2})")
            .on(R"({"station":5,"fault":"exception","exception_code":3})")
            .on(R"({"station":5,"fault":"exception","exception_code":4})")
            .off(R"({"station":5,"fault":"none"})")
            .at(4, {"Read PV ,Function Error !", "Read PV ,Address Error !", "Read PV ,Data Error !", "Read PV ,??? Error !"},
                "Stopped answering: Read PV ,Function Error !"),
        // 150 ms late: the ZC37's answer lands whole in the T3's turn, after the T3's own. The
        // console reads both as one answer with a broken CRC: the T3 loses those answers, but
        // never gets the ZC37's values.
        FaultCase("late reply")
            .on(R"({"station":6,"fault":"late","delay_ms":150})")
            .off(R"({"station":6,"fault":"none"})")
            .at(5, {kNoResponse}, "Stopped answering: Read PV ,No Response !")
            .spoils(0, {kCrcError}, "Stopped answering: Read PV ,CRC Error !"),
        // The same late answer in the turn of a silent T3: a whole answer with a good CRC, from
        // station 6. It is no answer of station 1.
        FaultCase("late reply in a silent meter's turn")
            .on(R"({"station":1,"fault":"silent"})")
            .alsoOn(R"({"station":6,"fault":"late","delay_ms":150})")
            .off(R"({"station":1,"fault":"none"})")
            .off(R"({"station":6,"fault":"none"})")
            .at(0, {"Read PV ,??? Error !"})
            .at(5, {kNoResponse}, "Stopped answering: Read PV ,No Response !"),
        // A broken meter, replayable by its seed. Its replies are kept to 120 bytes (69 ms at
        // 19200 baud), so that none runs on into the next meter's turn: the N5 after it must be
        // served all along.
        FaultCase("hostile")
            .on(R"({"station":1,"fault":"hostile","seed":42,"hostile_max_bytes":120})")
            .off(R"({"station":1,"fault":"none"})")
            .at(0)
            .rowsNotOfSoundValues(0)
            .leavesBoxes(-1),
        FaultCase("line gone and back")
            .on(R"({"line":"down"})")
            .off(R"({"line":"up"})")
            .at(0).at(1).at(2).at(3).at(4).at(5)
            .takesTheLine(),
    };
}

// The visible message boxes.
std::vector<QMessageBox*> openBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) boxes.push_back(box);
    }
    return boxes;
}

// A box's kind as the operator can tell it: title and error number ("code: 9").
QString boxKind(const QMessageBox* box) {
    static const QRegularExpression code(R"((?:Wrong code|錯誤代碼): (\d+))");
    return box->windowTitle() + "|" + code.match(box->text()).captured(1);
}

using Sample = testing::StatusSample;

// The simulator with the six meters, and the console on its folder.
class Bench {
public:
    Bench() : sim_(kSixMeters) {
        std::vector<testing::SlotSetting> slots;
        for (const Meter& meter : kMeters) slots.push_back({meter.slot, meter.model, meter.id, meter.dp});
        testing::writeConsoleSettings(sim_.folder(), slots);
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        window_ = &console_->window();
        statusBar_ = std::make_unique<testing::StatusBarLog>(*window_);
        window_->load();
        window_->show();
    }
    ~Bench() {
        if (QTest::currentTestFailed()) tellTheEnd();
        console_.reset();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    SimProcess& sim() { return sim_; }
    MainWindow& window() { return *window_; }
    SharedState& state() { return state_; }
    Console& console() { return *console_; }

    [[nodiscard]] std::uint64_t good(int slot) const { return console_->health().slot(slot).count(Answer::Good); }
    // The live answers that make a row while recording is on.
    [[nodiscard]] std::uint64_t rowAnswers(int slot) const {
        const bool shortOnes = kMeters.at(static_cast<std::size_t>(slot)).rowOfShortAnswer;
        return good(slot) + (shortOnes ? console_->health().slot(slot).count(Answer::Unreadable) : 0);
    }

    [[nodiscard]] bool marked(int slot) const {
        const auto& drawing = window_->canvas().keptDrawing(slot);
        return std::any_of(drawing.begin(), drawing.end(),
                           [](const DrawCommand& c) { return c.set == PictureSet::Stale; });
    }
    // The REC indicator as last drawn: 2 recording, 1 not.
    [[nodiscard]] int recPicture(int slot) const {
        int picture = 0;
        for (const DrawCommand& c : window_->canvas().keptDrawing(slot)) {
            if (c.set == PictureSet::Option) picture = c.picture;
        }
        return picture;
    }

    [[nodiscard]] std::vector<Sample> turnsOf(int slot, long long from, long long to) const {
        return statusBar_->turnsOf(slotText(slot), from, to);
    }
    [[nodiscard]] std::size_t turnsSince(int slot, long long from) const {
        return turnsOf(slot, from, monotonicMs()).size();
    }
    // Replies of the simulator sent between the two times that ended only after the console had
    // judged the turn of their request, other than those of the given stations. A simulator
    // starved of the processor now and then answers that late, and the console then rightly
    // shows "No Response !" in that turn and "CRC Error !" in the next.
    [[nodiscard]] int repliesOutOfTime(long long from, long long to, const std::set<std::uint8_t>& except) const {
        constexpr long long kByteMs = 2;  // the log's time of a reply is that of its last byte
        constexpr long long kSentMs = 5;  // a request may reach the simulator before its tick is logged
        std::map<std::uint8_t, long long> asked;  // station -> the tick that judged its last request
        int late = 0;
        for (const auto& line : sim_.log()) {
            if (line.bytes.empty()) continue;
            const std::uint8_t station = line.bytes.front();
            if (line.kind == "RX") asked[station] = statusBar_->tickAfter(statusBar_->tickAtOrBefore(line.ms + kSentMs));
            if (line.kind != "TX" || line.ms < from || line.ms > to || except.count(station) != 0) continue;
            const auto request = asked.find(station);
            if (request != asked.end() && line.ms - kByteMs > request->second) ++late;
        }
        return late;
    }

    [[nodiscard]] std::set<QString> statusTexts(long long from, long long to) const {
        return statusBar_->statusTexts(from, to);
    }

    // The journal's lines of a slot (kNoSlot: of the console) recorded at `fromMs` (wall clock) or later.
    [[nodiscard]] QStringList events(int slot, std::int64_t fromMs) const {
        QStringList lines;
        const EventJournal& journal = console_->journal();
        for (std::size_t i = 0; i < journal.size(); ++i) {
            const Event& event = journal.at(i);
            if (event.slot == slot && event.ms >= fromMs) lines << QString::fromStdString(event.text);
        }
        return lines;
    }

    void clickRec(int slot) {
        TileWidget* tile = window_->tile(slot);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() * 885 / 1000, tile->height() * 930 / 1000));
    }

    // Replies the simulator sent as `station` (first byte), logged between the two times.
    [[nodiscard]] std::size_t repliesOf(std::uint8_t station, long long from, long long to) const {
        std::size_t n = 0;
        for (const auto& line : sim_.log()) {
            if (line.kind == "TX" && !line.bytes.empty() && line.bytes.front() == station && line.ms >= from &&
                line.ms <= to) {
                ++n;
            }
        }
        return n;
    }

private:
    void tellTheEnd() const {
        statusBar_->printLast(40);
        const EventJournal& journal = console_->journal();
        for (std::size_t i = 0; i < journal.size(); ++i) {
            qInfo().noquote() << "event:" << QString::fromStdString(eventLine(journal.at(i)));
        }
    }

    SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
    MainWindow* window_ = nullptr;
    std::unique_ptr<testing::StatusBarLog> statusBar_;
};

// The answers of each slot that make a row, while its recording was on: each should be one row.
// Recording is switched on and off between two ticks, so the counts then are exact.
class AnswersWhileRecording {
public:
    explicit AnswersWhileRecording(const Bench& bench) : bench_(bench) {}
    void on(int slot) { since_[slot] = bench_.rowAnswers(slot); }
    void off(int slot) {
        counted_[slot] += bench_.rowAnswers(slot) - since_[slot];
        since_.erase(slot);
    }
    [[nodiscard]] std::uint64_t total(int slot) const {
        const auto counted = counted_.find(slot);
        const auto since = since_.find(slot);
        return (counted == counted_.end() ? 0 : counted->second) +
               (since == since_.end() ? 0 : bench_.rowAnswers(slot) - since->second);
    }

private:
    const Bench& bench_;
    std::map<int, std::uint64_t> since_;
    std::map<int, std::uint64_t> counted_;
};

QString joined(const std::set<QString>& texts) { return QStringList(texts.begin(), texts.end()).join(" | "); }

}  // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }
    void cleanupTestCase() { testing::allOffscreenWarnings(); }

    void theConsoleSurvivesAFaultOnTheLine_data() {
        QTest::addColumn<int>("index");
        const auto cases = faultCases();
        for (std::size_t i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name) << static_cast<int>(i);
    }

    void theConsoleSurvivesAFaultOnTheLine() {
        QFETCH(int, index);
        const FaultCase fault = faultCases().at(static_cast<std::size_t>(index));
        std::vector<int> hit = fault.faulty;  // slots the fault keeps from good answers
        hit.insert(hit.end(), fault.spoiled.begin(), fault.spoiled.end());
        std::vector<int> healthy;
        for (const Meter& meter : kMeters) {
            if (!contains(hit, meter.slot)) healthy.push_back(meter.slot);
        }

        Bench bench;
        QVERIFY(QTest::qWaitFor([&] {
            return std::all_of(kMeters.begin(), kMeters.end(), [&](const Meter& m) { return bench.good(m.slot) > 0; });
        }, kDeadlineMs));

        // Recording on for every meter (the Q71 too: it has no record file, so nothing comes of it).
        AnswersWhileRecording answersWhileRecording(bench);
        std::map<int, std::uint64_t> goodAtRecording;
        const long long recordingSince = monotonicMs();
        for (const Meter& meter : kMeters) {
            bench.clickRec(meter.slot);
            QVERIFY(bench.state().slots[static_cast<std::size_t>(meter.slot)].Record_On);
            answersWhileRecording.on(meter.slot);
            goodAtRecording[meter.slot] = bench.good(meter.slot);
        }
        QTest::qWait(kRoundMs);

        // The fault, phase by phase; every faulty meter has two turns in each.
        const long long faultOn = monotonicMs();
        const std::int64_t faultOnWall = QDateTime::currentMSecsSinceEpoch();
        long long phase = faultOn;
        for (const std::vector<std::string>& commands : fault.starts) {
            for (const std::string& command : commands) bench.sim().command(command);
            phase = monotonicMs();
            if (fault.lineDown) {
                QVERIFY(QTest::qWaitFor([&] { return bench.window().statusText(2).startsWith(kPortError); }, kDeadlineMs));
                QTest::qWait(2 * kRoundMs);
                continue;
            }
            QVERIFY(QTest::qWaitFor([&] {
                return std::all_of(hit.begin(), hit.end(), [&](int slot) { return bench.turnsSince(slot, phase) >= 2; });
            }, kDeadlineMs));
        }
        // A reply already under way when the fault began may still be served.
        const long long settled = faultOn + kRoundMs + kPollMs;
        QTest::qWait(static_cast<int>(std::max(0LL, phase + 3 * kRoundMs - monotonicMs())));
        if (!fault.shown.empty()) {
            QVERIFY2(QTest::qWaitFor([&] {
                return std::all_of(hit.begin(), hit.end(), [&](int slot) { return !recorded(slot) || bench.marked(slot); });
            }, kDeadlineMs), "the meters the fault keeps from answering are marked");
        }

        // The console stays usable. A REC click on a healthy meter stops its rows and a second one
        // starts them again.
        const int clicked = healthy.empty() ? 3 : *std::find_if(healthy.begin(), healthy.end(), recorded);
        bench.clickRec(clicked);
        answersWhileRecording.off(clicked);
        QVERIFY(!bench.state().slots[static_cast<std::size_t>(clicked)].Record_On);
        QCOMPARE(bench.recPicture(clicked), 1);
        const long long recOff = monotonicMs();
        if (fault.lineDown) {
            QTest::qWait(kRoundMs);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return bench.turnsSince(clicked, recOff) >= 1; }, kDeadlineMs));
        }
        bench.clickRec(clicked);
        answersWhileRecording.on(clicked);
        QVERIFY(bench.state().slots[static_cast<std::size_t>(clicked)].Record_On);
        QCOMPARE(bench.recPicture(clicked), 2);

        // A double click opens the Q71's parameter window, whose Read All goes out between the polls.
        TileWidget* q71Tile = bench.window().tile(kQ71Slot);
        QTest::mouseDClick(q71Tile, Qt::LeftButton, {}, q71Tile->rect().center());
        auto* parameters = qobject_cast<ParameterWindow*>(bench.window().parameterWindow());
        QVERIFY(parameters != nullptr);
        QCOMPARE(parameters->objectName(), QString("FM_Q71_Parameter"));
        QCOMPARE(bench.state().Window_Slot, std::int16_t{kQ71Slot});
        if (fault.lineDown) {
            QTRY_VERIFY_WITH_TIMEOUT(parameters->statusText(2).startsWith("Read All Parameters ,"), kDeadlineMs);
            QTest::qWait(kRoundMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(parameters->statusText(2), QString("Read All Parameters ,CRC Ok !"), kDeadlineMs);
        }
        parameters->close();
        QTRY_COMPARE_WITH_TIMEOUT(bench.state().Window_Slot, kNoWindowSlot, kDeadlineMs);

        // Never two boxes of a kind.
        const auto boxes = openBoxes();
        QCOMPARE(static_cast<int>(boxes.size()), bench.console().notifier().openBoxCount());
        std::set<QString> kinds;
        for (const QMessageBox* box : boxes) kinds.insert(boxKind(box));
        QVERIFY2(kinds.size() == boxes.size(), qPrintable(joined(kinds)));
        if (fault.boxes >= 0) QCOMPARE(static_cast<int>(boxes.size()), fault.boxes);
        if (fault.boxes > 0) QVERIFY(bench.console().notifier().countedReports() > 0);
        for (int slot : healthy) QVERIFY2(!bench.marked(slot), qPrintable(QString("slot %1 marked").arg(slot)));
        QStringList markedDuringFault;
        for (const Meter& meter : kMeters) {
            if (bench.marked(meter.slot)) markedDuringFault << QString("No.%1").arg(meter.slot + 1);
        }
        if (const QString shots = qEnvironmentVariable("DALMORA_SHOTS"); fault.lineDown && !shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(bench.window().grab().save(shots + "/main-window-line-gone.png"));
        }

        // The fault ends: the meters it hit answer again, their marks go, without a restart.
        const long long faultOff = monotonicMs();
        std::map<int, std::uint64_t> goodAtOff;
        for (const Meter& meter : kMeters) goodAtOff[meter.slot] = bench.good(meter.slot);
        for (const std::string& command : fault.ends) bench.sim().command(command);
        QVERIFY2(QTest::qWaitFor([&] {
            return std::all_of(hit.begin(), hit.end(), [&](int slot) {
                return bench.good(slot) >= goodAtOff[slot] + 2 && !bench.marked(slot);
            });
        }, kDeadlineMs), "the meters are served again");
        const long long recovered = monotonicMs() - faultOff;
        QTest::qWait(kRoundMs);
        bench.window().pollTimer().stop();
        const long long stopped = monotonicMs();

        // What the operator was shown while the fault lasted.
        QStringList seen;
        if (fault.lineDown) {
            const auto texts = bench.statusTexts(faultOn + kPollMs, faultOff);
            QVERIFY2(texts.count("Serial port error ! ;error number = 8020") == 1, qPrintable(joined(texts)));
            for (const QString& text : texts) QVERIFY2(text.startsWith(kPortError), qPrintable(joined(texts)));
            seen << joined(texts);
            const QStringList port = bench.events(EventLog::kNoSlot, faultOnWall);
            QVERIFY2(port.contains("Serial port error ! ;error number = 8020"), qPrintable(port.join(" | ")));
            QVERIFY2(port.filter(QRegularExpression(R"(^Serial port works again after \d)")).size() == 1,
                     qPrintable(port.join(" | ")));
        }
        std::set<std::uint8_t> faultyStations;
        for (int slot : fault.faulty) {
            faultyStations.insert(static_cast<std::uint8_t>(std::stoi(kMeters.at(static_cast<std::size_t>(slot)).id)));
        }
        for (const auto& [slot, texts] : fault.shown) {
            // Each text of the fault; another only where a reply out of its time spoiled a turn.
            std::set<QString> shown;
            int others = 0;
            bool timing = true;
            for (const Sample& turn : bench.turnsOf(slot, settled, faultOff)) {
                shown.insert(turn.status);
                if (texts.count(turn.status) != 0) continue;
                ++others;
                timing = timing && (turn.status == kNoResponse || turn.status == kCrcError);
            }
            const int late = bench.repliesOutOfTime(settled - kRoundMs, faultOff, faultyStations);
            const bool each = std::includes(shown.begin(), shown.end(), texts.begin(), texts.end());
            QVERIFY2(each && timing && others <= 2 * late,
                     qPrintable(QString("slot %1 showed %2; %3 replies out of time").arg(slot).arg(joined(shown)).arg(late)));
            seen << QString("No.%1: %2").arg(slot + 1).arg(joined(shown)) +
                        (others + late > 0 ? QString(" (%1 turns of %2 late replies)").arg(others).arg(late) : QString());
        }
        for (int slot : hit) {
            if (fault.shown.count(slot) != 0 || fault.lineDown) continue;
            std::set<QString> shown;
            for (const Sample& turn : bench.turnsOf(slot, settled, faultOff)) shown.insert(turn.status);
            seen << QString("No.%1: %2").arg(slot + 1).arg(joined(shown));
        }
        for (int slot : hit) {
            if (!recorded(slot) || fault.lineDown) continue;
            const QStringList lines =
                bench.events(slot, faultOnWall).filter(QRegularExpression("^(Stopped answering|Answers again)"));
            QVERIFY2(lines.size() >= 2 && lines.front().startsWith("Stopped answering: Read PV ,") &&
                         lines.back().contains(QRegularExpression(R"(^Answers again after \d+\.\d s \(\d+ polls?)")),
                     qPrintable(lines.join(" | ")));
            if (fault.stopped.count(slot) != 0) QCOMPARE(lines.front(), fault.stopped.at(slot));
            seen << QString("No.%1: %2").arg(slot + 1).arg(lines.join(" / "));
        }

        // The others were served all along (a turn in ten may go to a starved simulator).
        for (int slot : healthy) {
            const auto turns = bench.turnsOf(slot, settled, faultOff);
            const auto good = std::count_if(turns.begin(), turns.end(), [](const Sample& s) { return s.status == kCrcOk; });
            QVERIFY2(turns.size() >= 2 && good * 10 >= static_cast<long long>(turns.size()) * 9,
                     qPrintable(QString("slot %1: %2 of %3 turns good").arg(slot).arg(good).arg(turns.size())));
        }

        // Every good answer of a recording meter is a row, every row an answer of that meter.
        const std::string folder = bench.sim().folder();
        const auto files = testing::recordFilesIn(folder);
        QCOMPARE(files.size(), std::size_t{5});
        QStringList rows;
        for (const Meter& meter : kMeters) {
            if (!recorded(meter.slot)) continue;
            const std::string prefix = std::string(meter.model) + " " + std::to_string(meter.slot + 1) + " ";
            const auto file = std::find_if(files.begin(), files.end(), [&](const std::filesystem::path& p) {
                return p.filename().string().rfind(prefix, 0) == 0;
            });
            QVERIFY2(file != files.end(), prefix.c_str());
            const testing::RecordFileCheck check = testing::checkRecordFile(*file);
            QVERIFY2(check.problems.empty(), testing::joined(check.problems).c_str());
            const std::uint64_t answers = answersWhileRecording.total(meter.slot);
            QVERIFY2(check.rows.size() == answers, qPrintable(QString("%1: %2 rows of %3 answers")
                                                                  .arg(meter.model)
                                                                  .arg(check.rows.size())
                                                                  .arg(answers)));
            rows << QString("No.%1 %2 rows of %3, lost 0").arg(meter.slot + 1).arg(check.rows.size()).arg(answers);
            if (contains(fault.unsoundRows, meter.slot)) continue;
            for (const auto& row : check.rows) QCOMPARE(QString::fromStdString(row.at(meter.pvField)), QString(meter.pv));
            // And the good answers are the meter's replies on the line, but for a few a starved
            // simulator sent too late.
            if (contains(healthy, meter.slot)) {
                const auto sent = static_cast<std::uint64_t>(bench.repliesOf(
                    static_cast<std::uint8_t>(meter.slot + 1), recordingSince - kPollMs, stopped));
                const std::uint64_t answered = bench.good(meter.slot) - goodAtRecording[meter.slot];
                QVERIFY2(answered <= sent + 1 && answered * 10 + 20 >= sent * 9,
                         qPrintable(QString("%1: %2 good answers, %3 replies sent").arg(meter.model).arg(answered).arg(sent)));
            }
        }
        // How a broken meter answered, as the simulator drew it ("HOSTILE station 1 seed 42 n 3 cut").
        std::map<std::string, int> hostileCases;
        for (const auto& line : bench.sim().log()) {
            if (line.kind == "HOSTILE") ++hostileCases[line.text.substr(line.text.rfind(' ') + 1)];
        }
        for (const auto& [name, count] : hostileCases) seen << QString("%1 %2").arg(QString::fromStdString(name)).arg(count);
        qInfo().noquote() << "fault" << fault.name << "| shown:" << seen.join(" ; ") << "| boxes:"
                          << bench.console().notifier().openBoxCount() << "open,"
                          << bench.console().notifier().countedReports() << "counted | marked:" << markedDuringFault.join(",") << "| rows:" << rows.join(", ")
                          << "| recovered in" << recovered << "ms";

        // The main window closes, and every other window and box with it.
        bench.window().close();
        QVERIFY(!bench.window().isVisible());
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName() + " " + widget->windowTitle()));
        }
    }
};

QTEST_MAIN(FaultMatrixTest)
#include "fault_matrix_test.moc"
