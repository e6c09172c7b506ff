// Parameter sets as the operator uses them, against the meter simulator: a meter saved, five of
// its registers changed at the meter (a list, a value its decimal point scales, the decimal point
// and two more), the file opened and written back; a write the meter refuses; Cancel and closing
// the window during a run; a meter cloned into another of its model. What the meters heard comes
// from the simulator's log, what they hold from its control socket.

#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console_bench.h"
#include "fakes/frames.h"
#include "fakes/operator_keys.h"
#include "fakes/quiet_offscreen.h"
#include "paramwin/set_compare_window.h"

using namespace dalmora;
using dalmora::testing::answerFileDialog;
using dalmora::testing::click;
using dalmora::testing::request;
using Bench = dalmora::testing::ConsoleBench;

namespace {

// One meter of each model at stations 1 to 6 in slots 1 to 6, a second T3 at station 7 in slot 7;
// all standing still.
constexpr const char* kMeters = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 25.0, "noise": 0, "registers": {"0": 1500, "33": 1, "3": 1, "8": 10}},
    {"station": 2, "model": "N5,N6,N8", "baud": 19200, "pv": 80.0, "noise": 0, "registers": {"0": 650, "33": 1, "3": 1}},
    {"station": 3, "model": "Q71", "baud": 19200, "pv": 25.0, "noise": 0, "registers": {"0": 400, "33": 0, "3": 1}},
    {"station": 4, "model": "HM15", "baud": 19200, "pv": 30.0, "noise": 0, "registers": {"0": 4500, "26": 84, "24": 49}},
    {"station": 5, "model": "RWN5D8", "baud": 19200, "pv": 20.0, "noise": 0, "registers": {"0": 1200, "26": 83, "7": 104}},
    {"station": 6, "model": "ZC37", "baud": 19200, "pv": 25.0, "noise": 0, "registers": {"0": 2000, "24": 1, "3": 1}},
    {"station": 7, "model": "T3", "baud": 19200, "pv": 40.0, "noise": 0,
     "registers": {"0": 4000, "33": 2, "2": 800, "3": 4, "8": 30, "40": 3}}]})";

// Each entry is a slot index, a model and a zero-padded station text. Slot n holds the simulator's
// station n + 1, as set up in kMeters.
const std::vector<testing::SlotSetting> kSlots{{0, "T3", "001"},     {1, "N5,N6,N8", "002"}, {2, "Q71", "003"},
                                               {3, "HM15", "004"},   {4, "RWN5D8", "005"},   {5, "ZC37", "006"},
                                               {6, "T3", "007"}};

// Upper bound for every wait against the simulator, in milliseconds.
constexpr int kDeadlineMs = 15000;
// The second status text shows this once a Read All has been answered with a good CRC. openWindow
// waits for it.
const QString kReadAllOk = "Read All Parameters ,CRC Ok !";

// The decimal point, a value it scales, a list and two more, each with a value to change it to
// and another for when the meter happens to hold the first.
struct Change {
    // Register to change.
    int reg;
    // Value to set at the meter.
    int value;
    // Used instead of value when the meter already holds value, so every change really alters the
    // register.
    int otherwise;
};

// The register count a Read All asks for per model: 58 for ZC37, 70 for Q71, 140 for HM15 and
// RWN5D8, and 68 for the rest. It is used to build the expected read request.
int registerCount(const std::string& model) {
    return model == "ZC37" ? 58 : model == "Q71" ? 70 : (model == "HM15" || model == "RWN5D8") ? 140 : 68;
}

// Asks the simulator's control socket for one register and parses the number after "value":, whose
// eight characters are skipped. For example, {"value":1500} gives 1500. It returns -1 when the
// answer has no value.
int heldAt(Bench& bench, int station, int reg) {
    const std::string answer =
        bench.sim().command(R"({"station":)" + std::to_string(station) + R"(,"get":{"register":)" + std::to_string(reg) + "}}");
    const auto at = answer.find("\"value\":");
    return at == std::string::npos ? -1 : std::stoi(answer.substr(at + 8));
}

// Sets a register through the control socket, not over the line, so the window learns of the
// change only at its next read.
void setAt(Bench& bench, int station, int reg, int value) {
    bench.sim().command(R"({"station":)" + std::to_string(station) + R"(,"set":{"register":)" + std::to_string(reg) +
                        R"(,"value":)" + std::to_string(value) + "}}");
}

// Index 0 is Read All, 1 is Open File and 2 is Save File, going by the button texts the layout
// test checks.
QPushButton* command(ParameterWindow& window, int index) {
    return window.findChild<QPushButton*>(QString("Command_None(%1)").arg(index));
}

// Returns the registers whose row has any text in the Differs column, in table order.
std::vector<int> differing(const SetCompareWindow& compare) {
    std::vector<int> regs;
    const QTableWidget* table = compare.table();
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!table->item(r, SetCompareWindow::kDiffers)->text().isEmpty()) {
            regs.push_back(table->item(r, SetCompareWindow::kRegister)->text().toInt());
        }
    }
    return regs;
}

// The requests the simulator heard for `station` after log line `from`.
std::vector<Bytes> heardAfter(Bench& bench, std::size_t from, std::uint8_t station) {
    std::vector<Bytes> heard;
    const auto log = bench.sim().log();
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].kind == "RX" && !log[i].bytes.empty() && log[i].bytes[0] == station) heard.push_back(log[i].bytes);
    }
    return heard;
}

// Keeps function code 6, the single-register writes.
std::vector<Bytes> writesIn(const std::vector<Bytes>& heard) {
    std::vector<Bytes> writes;
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(writes), [](const Bytes& b) { return b[1] == 6; });
    return writes;
}

// Returns nullptr when the double click opens no window or the first Read All does not succeed
// within the deadline, so callers only need to check the pointer.
ParameterWindow* openWindow(Bench& bench, int slot) {
    ParameterWindow* window = bench.doubleClick(slot);
    if (window == nullptr) return nullptr;
    window->show();
    if (!QTest::qWaitFor([window] { return window->statusText(2) == kReadAllOk; }, kDeadlineMs)) return nullptr;
    return window;
}

// Save File into `path`, then the meter's registers changed at the meter, then Open File: the
// comparison once it has the meter's values again.
SetCompareWindow* saveChangeAndOpen(Bench& bench, ParameterWindow& window, const QString& path, int station,
                                    const std::map<int, int>& changes) {
    // The path already ends in .par, so the status text is compared with the path as given.
    click(command(window, 2));
    if (!answerFileDialog(&window, path)) return nullptr;
    if (!QTest::qWaitFor([&] { return window.statusText(2) == "Save File ," + path; }, kDeadlineMs)) return nullptr;
    // The changes go in at the meter after the save, so the file keeps the values held before
    // them.
    for (const auto& [reg, value] : changes) setAt(bench, station, reg, value);
    click(command(window, 1));
    if (!answerFileDialog(&window, path)) return nullptr;
    // Waits for the comparison's table to have rows, meaning the meter has been read again after
    // the file was opened.
    if (!QTest::qWaitFor([&] { return window.comparison() != nullptr && window.comparison()->table()->rowCount() > 0; },
                         kDeadlineMs)) {
        return nullptr;
    }
    return window.comparison();
}

}  // namespace

// Registers the type so the data column can hold each model's list of changes.
Q_DECLARE_METATYPE(std::vector<Change>)

class SetsEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Offscreen warnings are quieted for the whole test case and restored once it ends.
    void initTestCase() { testing::quietOffscreenWarnings(); }
    void cleanupTestCase() { testing::allOffscreenWarnings(); }

    void aMeterIsBackAsSavedAfterFiveChanges_data();
    void aMeterIsBackAsSavedAfterFiveChanges();
    void aWriteTheMeterRefusesStopsTheRun();
    void cancelAndClosingEndTheRunAfterTheWriteInProgress();
    void copyToClonesAMeterIntoAnotherOfItsModel();
};

// Each row gives the slot, model and decimal-point register, then five changes with the decimal
// point first.
void SetsEndToEndTest::aMeterIsBackAsSavedAfterFiveChanges_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("dpRegister");
    QTest::addColumn<std::vector<Change>>("changes");
    // The decimal point first in each, then a value it scales, a list, and two more.
    const std::vector<Change> t3Family{{33, 2, 3}, {0, 1234, 4321}, {3, 0, 2}, {8, 25, 35}, {2, 750, 650}};
    QTest::newRow("T3") << 0 << "T3" << 33 << t3Family;
    QTest::newRow("N5,N6,N8") << 1 << "N5,N6,N8" << 33 << t3Family;
    QTest::newRow("Q71") << 2 << "Q71" << 33 << t3Family;
    QTest::newRow("HM15") << 3 << "HM15" << 26
                          << std::vector<Change>{{26, 83, 85}, {0, 1234, 4321}, {24, 50, 52}, {8, 155, 165}, {9, 120, 130}};
    QTest::newRow("RWN5D8") << 4 << "RWN5D8" << 26
                            << std::vector<Change>{{26, 85, 84}, {0, 1234, 4321}, {7, 105, 106}, {8, 155, 165}, {9, 120, 130}};
    QTest::newRow("ZC37") << 5 << "ZC37" << 24
                          << std::vector<Change>{{24, 2, 3}, {0, 1234, 4321}, {3, 0, 2}, {8, 25, 35}, {2, 750, 650}};
}

void SetsEndToEndTest::aMeterIsBackAsSavedAfterFiveChanges() {
    QFETCH(int, slot);
    QFETCH(QString, model);
    QFETCH(int, dpRegister);
    QFETCH(std::vector<Change>, changes);
    // Matches kMeters, where slot n holds station n + 1.
    const auto station = static_cast<std::uint8_t>(slot + 1);
    Bench bench(kMeters, kSlots);
    ParameterWindow* window = openWindow(bench, slot);
    QVERIFY(window != nullptr);

    std::map<int, int> saved;
    std::map<int, int> changed;
    for (const Change& change : changes) {
        // For example, T3 station 1 holds 1 in register 3, so the change {3, 0, 2} sets 0. It
        // holds 1500 in register 0, so {0, 1234, 4321} sets 1234.
        saved[change.reg] = heldAt(bench, station, change.reg);
        changed[change.reg] = saved[change.reg] == change.value ? change.otherwise : change.value;
    }
    const QString path = QString::fromStdString(bench.folder() + "/meter.par");
    SetCompareWindow* compare = saveChangeAndOpen(bench, *window, path, station, changed);
    QVERIFY(compare != nullptr);
    std::vector<int> changedRegs;
    // Iterating the std::map yields the registers in ascending order, which is the order differing
    // reports them in.
    for (const auto& [reg, value] : changed) changedRegs.push_back(reg);
    QTRY_COMPARE_WITH_TIMEOUT(differing(*compare), changedRegs, kDeadlineMs);
    QCOMPARE(compare->ticked(), changedRegs);

    // The log size before Write marks where this run's requests begin.
    const std::size_t mark = bench.sim().log().size();
    click(compare->writeButton());
    QTRY_COMPARE_WITH_TIMEOUT(compare->status(), QString("5 of 5 written."), kDeadlineMs);
    QTRY_VERIFY_WITH_TIMEOUT(compare->table()->isEnabled() && differing(*compare).empty(), kDeadlineMs);
    QCOMPARE(compare->progressBar()->value(), 5);

    // The decimal point first and read with everything else, then the others in address order,
    // each read back; nothing else written.
    const std::vector<Bytes> heard = heardAfter(bench, mark, station);
    // The expected requests: the decimal point written back with its saved value, then a full Read
    // All (function 3 from register 0). Each other register follows in ascending order, written
    // and then read back one register at a time.
    std::vector<Bytes> expected{request(station, 6, dpRegister, saved[dpRegister]),
                                request(station, 3, 0, registerCount(model.toStdString()))};
    for (const auto& [reg, value] : saved) {
        if (reg == dpRegister) continue;
        expected.push_back(request(station, 6, reg, value));
        expected.push_back(request(station, 3, reg, 1));
    }
    std::vector<Bytes> parameterRequests;
    // Function 4 requests are the window's polls and are left out of the comparison.
    std::copy_if(heard.begin(), heard.end(), std::back_inserter(parameterRequests), [](const Bytes& b) { return b[1] != 4; });
    expected.push_back(request(station, 3, 0, registerCount(model.toStdString())));  // the run's own Read All
    QCOMPARE(parameterRequests, expected);
    // Every changed register must hold its saved value again.
    for (const auto& [reg, value] : saved) QCOMPARE(heldAt(bench, station, reg), value);

    // Each write's journal line names the file.
    const QStringList lines = bench.events("Write ");
    QCOMPARE(lines.size(), 5);
    for (const QString& line : lines) QVERIFY2(line.contains("from file " + path + ", write CRC Ok !"), qPrintable(line));
}

void SetsEndToEndTest::aWriteTheMeterRefusesStopsTheRun() {
    Bench bench(kMeters, kSlots);
    ParameterWindow* window = openWindow(bench, 0);
    QVERIFY(window != nullptr);
    const QString path = QString::fromStdString(bench.folder() + "/t3.par");
    // Station 1's SV, register 2 and register 8 are changed at the meter, leaving three registers
    // to write back.
    SetCompareWindow* compare = saveChangeAndOpen(bench, *window, path, 1, {{0, 1600}, {2, 100}, {8, 40}});
    QVERIFY(compare != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(differing(*compare), (std::vector<int>{0, 2, 8}), kDeadlineMs);

    // The simulator answers station 1 with exception code 3, which the status reports as a Data
    // Error on SV, the first write.
    bench.sim().command(R"({"station":1,"fault":"exception","exception_code":3})");
    const std::size_t mark = bench.sim().log().size();
    click(compare->writeButton());
    QTRY_VERIFY_WITH_TIMEOUT(compare->status().startsWith("Stopped at SV: write Data Error !"), kDeadlineMs);
    QVERIFY2(compare->status().endsWith("; 0 of 3 written; the rest not sent."), qPrintable(compare->status()));
    bench.sim().command(R"({"station":1,"fault":"none"})");
    QTRY_VERIFY_WITH_TIMEOUT(compare->table()->isEnabled(), kDeadlineMs);
    // The fault is cleared first, so this Read All succeeding shows the line works again.
    click(command(*window, 0));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), kReadAllOk, kDeadlineMs);
    // Only the SV write, carrying its saved 1500, reached the meter. Nothing after the refusal was
    // sent.
    QCOMPARE(writesIn(heardAfter(bench, mark, 1)), std::vector<Bytes>{request(1, 6, 0, 1500)});
    // The refused write changed nothing, so the same three registers still differ.
    QCOMPARE(differing(*compare), (std::vector<int>{0, 2, 8}));
}

void SetsEndToEndTest::cancelAndClosingEndTheRunAfterTheWriteInProgress() {
    Bench bench(kMeters, kSlots);
    ParameterWindow* window = openWindow(bench, 0);
    QVERIFY(window != nullptr);
    const QString path = QString::fromStdString(bench.folder() + "/t3.par");
    SetCompareWindow* compare = saveChangeAndOpen(bench, *window, path, 1, {{0, 1600}, {2, 100}, {8, 40}, {4, 10}});
    QVERIFY(compare != nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(differing(*compare), (std::vector<int>{0, 2, 4, 8}), kDeadlineMs);

    std::size_t mark = bench.sim().log().size();
    click(compare->writeButton());
    // Cancel is clicked right after Write, yet one write completes: the write already in progress
    // is finished before the run stops.
    click(compare->cancelButton());
    QTRY_COMPARE_WITH_TIMEOUT(compare->status(), QString("Cancelled: 1 of 4 written."), kDeadlineMs);
    // The one-second wait gives any further write time to appear before the log is checked.
    QTest::qWait(1000);
    QCOMPARE(writesIn(heardAfter(bench, mark, 1)), std::vector<Bytes>{request(1, 6, 0, 1500)});

    // Written again, the window closed once the first write is on the line.
    QTRY_COMPARE_WITH_TIMEOUT(differing(*compare), (std::vector<int>{2, 4, 8}), kDeadlineMs);
    mark = bench.sim().log().size();
    click(compare->writeButton());
    // The window is closed only once the first write of this second run has been heard.
    QTRY_COMPARE_WITH_TIMEOUT(writesIn(heardAfter(bench, mark, 1)).size(), std::size_t{1}, kDeadlineMs);
    window->close();
    QTest::qWait(1500);
    QCOMPARE(writesIn(heardAfter(bench, mark, 1)).size(), std::size_t{1});
    // Registers 4 and 8 still hold the changed values, so closing the window sent nothing more.
    QCOMPARE(heldAt(bench, 1, 4), 10);
    QCOMPARE(heldAt(bench, 1, 8), 40);
}

void SetsEndToEndTest::copyToClonesAMeterIntoAnotherOfItsModel() {
    Bench bench(kMeters, kSlots);
    ParameterWindow* first = openWindow(bench, 0);
    QVERIFY(first != nullptr);
    // Copy is enabled once another T3, in slot 6 at station 7, is on the line.
    QTRY_VERIFY_WITH_TIMEOUT(first->copyButton()->isEnabled(), kDeadlineMs);
    click(first->copyButton());
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = first->findChild<QMenu*>("Menu_CopyTo")) != nullptr && menu->isVisible());
    QCOMPARE(menu->actions().size(), 1);
    // The menu lists only the other T3, in slot index 6 shown as "No.7".
    QCOMPARE(menu->actions().at(0)->text(), QString("No.7 Slot ; ID = 7"));
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(menu->actions().at(0)).center());

    // Picking the target opens a parameter window for slot 6, and the comparison there starts from
    // slot 0's meter.
    QTRY_VERIFY_WITH_TIMEOUT(bench.parameterWindow() != nullptr && bench.parameterWindow() != first, kDeadlineMs);
    ParameterWindow* second = bench.parameterWindow();
    QCOMPARE(bench.state().Window_Slot, 6);
    QTRY_VERIFY_WITH_TIMEOUT(second->comparison() != nullptr && second->comparison()->table()->rowCount() > 0, kDeadlineMs);
    SetCompareWindow* compare = second->comparison();
    QVERIFY2(compare->heading().contains("From No.1 Slot ; ID = 1: T3, station 1"), qPrintable(compare->heading()));
    QVERIFY(compare->heading().contains("The set is of station 1: writing it copies that meter's settings into this "
                                        "one, whose station address stays 7."));
    // Every register the two meters hold otherwise, the station address among them, which alone
    // is not ticked.
    std::vector<int> differ;
    // A T3 has 68 registers, the default count in registerCount.
    for (int reg = 0; reg < 68; ++reg) {
        if (heldAt(bench, 1, reg) != heldAt(bench, 7, reg)) differ.push_back(reg);
    }
    // Station addresses 1 and 7 always differ, so register 42 must be listed.
    QVERIFY(std::find(differ.begin(), differ.end(), 42) != differ.end());
    QVERIFY(differ.size() >= 7);  // SV, OUTL, RUN, A1DT, DP, LOCK, ID at least
    QCOMPARE(differing(*compare), differ);
    std::vector<int> written = differ;
    // Register 42 is the one differing register left unticked. The find always succeeds because of
    // the check above.
    written.erase(std::find(written.begin(), written.end(), 42));
    QCOMPARE(compare->ticked(), written);

    click(compare->writeButton());
    const QString all = QString::number(written.size());
    QTRY_COMPARE_WITH_TIMEOUT(compare->status(), all + " of " + all + " written.", kDeadlineMs);
    // After the run, only the station address still differs.
    QTRY_VERIFY_WITH_TIMEOUT(compare->table()->isEnabled() && differing(*compare) == std::vector<int>{42}, kDeadlineMs);
    for (const int reg : written) QCOMPARE(heldAt(bench, 7, reg), heldAt(bench, 1, reg));
    // Station 7 keeps its own address after the copy.
    QCOMPARE(heldAt(bench, 7, 42), 7);
    const QStringList lines = bench.events("Write ");
    QCOMPARE(lines.size(), static_cast<qsizetype>(written.size()));
    // The first journal line is the decimal point, which is written before all other registers and
    // names its source slot.
    QVERIFY2(lines.at(0).startsWith("No.7|7|Write DP: box was \"00.00\", \"000.0\" from No.1 Slot ; ID = 1, write CRC Ok !"),
             qPrintable(lines.at(0)));
}

QTEST_MAIN(SetsEndToEndTest)
#include "sets_e2e_test.moc"
