// The parameter window as the operator uses it: the real main window polling simulated meters on
// a pseudo-terminal, a double click on a tile, the Read All, a new set value with Enter. What the
// meter heard comes from the simulator's log.
//
// With DALMORA_SHOTS set to a folder, the T3, ZC37, HM15 and RWN5D8 windows are saved there as
// pictures (Option and Aux tabs and others) after their Read All.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <memory>

#include "console/port_control.h"
#include "console_bench.h"
#include "fakes/frames.h"
#include "fakes/operator_keys.h"
#include "fakes/quiet_offscreen.h"

using namespace dalmora;
using dalmora::testing::request;
using dalmora::testing::SimProcess;

namespace {

// Slot index 0 holds a T3 at station 1 (SV 150.0 at one decimal), slot 1 an N5 at station 2,
// slot 2 a Q71 at station 3, slot 3 an HM15 at station 4 (SV 45.00 at two decimals), slot 4 an
// RWN5D8 at station 5 (SV 120.0 at one), slot 5 a ZC37 at station 6.
constexpr const char* kMeters = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 25.0,
     "registers": {"0": 1500, "33": 1, "4": 1600, "9": 200, "40": 5}},
    {"station": 2, "model": "N5,N6,N8", "baud": 19200, "pv": 80.0, "registers": {"0": 650, "33": 1, "39": 7}},
    {"station": 3, "model": "Q71", "baud": 19200, "pv": 25.0, "registers": {"0": 400, "33": 0, "47": 12}},
    {"station": 4, "model": "HM15", "baud": 19200, "pv": 30.0,
     "registers": {"0": 4500, "26": 84, "1": 5000, "2": 2000, "7": 105, "104": 145, "105": 2, "106": 3,
                   "107": 4, "108": 5, "111": 8, "112": 9, "113": 10, "114": 11, "139": 148, "40": 5000,
                   "41": 600, "42": 1200}},
    {"station": 5, "model": "RWN5D8", "baud": 19200, "pv": 20.0,
     "registers": {"0": 1200, "26": 83, "7": 104, "38": 2, "53": 65535}},
    {"station": 6, "model": "ZC37", "baud": 19200, "pv": 25.0,
     "registers": {"0": 2000, "24": 1, "4": 1800, "48": 4660, "49": 43981}}]})";

constexpr int kDeadlineMs = 10000;
const QString kReadAllOk = "Read All Parameters ,CRC Ok !";

using Bench = testing::ConsoleBench;

// Slots 1 to 6 hold the meters at stations 1 to 6.
const std::vector<testing::SlotSetting> kSlots{
    {0, "T3", "001"}, {1, "N5,N6,N8", "002"}, {2, "Q71", "003"}, {3, "HM15", "004"}, {4, "RWN5D8", "005"}, {5, "ZC37", "006"}};

// The window as it stands, on the given tab, into DALMORA_SHOTS (when set).
void shoot(ParameterWindow& window, int tab, const QString& name) {
    QVERIFY2(tab >= 0, qPrintable("no such tab for " + name));
    const QString folder = qEnvironmentVariable("DALMORA_SHOTS");
    if (folder.isEmpty()) return;
    window.tabBar()->setCurrentIndex(tab);
    QApplication::processEvents();
    QDir().mkpath(folder);
    window.grab().save(folder + "/" + name + ".png");
}

// A double click on the tile of `slot`: the window `name` opens and its Read All is judged good.
void openAndReadAll(Bench& bench, int slot, const QString& name, ParameterWindow*& window) {
    window = bench.doubleClick(slot);
    QVERIFY(window != nullptr);
    QCOMPARE(window->objectName(), name);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), kReadAllOk, kDeadlineMs);
}

int tabNamed(const ParameterWindow& window, const QString& prefix) {
    for (int i = 0; i < window.tabBar()->count(); ++i) {
        if (window.tabBar()->tabText(i).trimmed().startsWith(prefix)) return i;
    }
    return -1;
}

}  // namespace

class WindowEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }
    void cleanupTestCase() { testing::allOffscreenWarnings(); }

    void readAllFillsTheWindowAndEnterWritesAndReadsBack() {
        Bench bench(kMeters, kSlots);
        ParameterWindow* window = bench.doubleClick(0);
        QVERIFY(window != nullptr);
        QCOMPARE(window->objectName(), QString("FM_T3_Parameter"));
        QCOMPARE(bench.state().Window_Slot, 0);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->statusText(1), QString("No.1 Slot ; ID = 1"));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), kReadAllOk, kDeadlineMs);
        QVERIFY(bench.heard(request(1, 3, 0, 68)));
        QCOMPARE(window->text(0), std::string("150.0"));   // SV by the meter's DP 1
        QCOMPARE(window->text(4), std::string("160.0"));   // A1SP
        QCOMPARE(window->selectedIndex(33), 1);             // DP "000.0"
        QCOMPARE(window->text(40), std::string("0101"));    // LOCK from the meter, no more "0110"
        // The live values of the open meter arrive with its polls.
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4097) == "150.0", kDeadlineMs);
        shoot(*window, tabNamed(*window, "Option"), "t3-parameter-option");
        shoot(*window, tabNamed(*window, "Aux"), "t3-parameter-aux");

        // A second tile opens nothing while the window is open.
        QCOMPARE(bench.doubleClick(5), window);

        auto* sv = qobject_cast<QLineEdit*>(window->valueControl(0));
        sv->setText("175.5");
        QVERIFY(testing::enterIn(sv));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read SV ,CRC Ok !"), kDeadlineMs);
        QVERIFY(bench.heard(request(1, 6, 0, 1755)));
        QVERIFY(bench.heard(request(1, 3, 0, 1)));
        QCOMPARE(window->text(0), std::string("175.5"));
        // The write's audit line: caption, the meter's value before, the text entered, the
        // write's and the read-back's results, what the box shows now.
        QCOMPARE(bench.events("Write "),
                 QStringList{"No.1|1|Write SV: box was \"150.0\", \"175.5\" entered, write CRC Ok !, read back CRC "
                             "Ok !, box now \"175.5\""});

        // A value the meter refuses: the window reads everything again and the box shows what the
        // meter holds.
        bench.sim().command(R"({"station":1,"fault":"exception","exception_code":3})");
        sv->setText("180.0");
        QVERIFY(testing::enterIn(sv));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read All Parameters ,Data Error !"), kDeadlineMs);
        bench.sim().command(R"({"station":1,"fault":"none"})");
        QCOMPARE(bench.events("Write ").size(), 2);
        QCOMPARE(bench.events("Write ").at(1), QString("No.1|1|Write SV: box was \"175.5\", \"180.0\" entered, write Data Error !, Read All "
                                                       "Parameters ,Data Error !, box now \"180.0\""));
        // The meter's SV follows on a later poll, in the window's Aux box like on the tile.
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4097) == "175.5", kDeadlineMs);

        window->close();
        QCOMPARE(bench.state().Window_Slot, kNoWindowSlot);
    }

    void zc37WindowShowsItsRegisterPairsAfterReadAll() {
        Bench bench(kMeters, kSlots);
        ParameterWindow* window = nullptr;
        openAndReadAll(bench, 5, "FM_ZC37_Parameter", window);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(window->text(0), std::string("200.0"));
        QCOMPARE(window->text(49), std::string("ABCD1234"));  // PTGAIN: 48-49
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4097) == "200.0", kDeadlineMs);
        shoot(*window, tabNamed(*window, "Option"), "zc37-parameter-option");
        shoot(*window, tabNamed(*window, "Aux"), "zc37-parameter-aux");
        shoot(*window, tabNamed(*window, "Calibrate"), "zc37-parameter-calibrate");
    }

    // The large window: 140 registers in one answer, which at 19200 baud has to be complete
    // within the 400 ms the engine waits for a Read All.
    void hm15WindowReadsItsMeterWithinTheReadAllWaitAndWrites() {
        Bench bench(kMeters, kSlots);
        ParameterWindow* window = nullptr;
        openAndReadAll(bench, 3, "FM_HM15_Parameter", window);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(window->windowTitle(), QString("HM15+ Parameter"));
        const Bytes readAll = request(4, 3, 0, 140);
        QVERIFY(bench.heard(readAll));
        const long long took = bench.answerTime(readAll);
        qInfo("Read All of 140 registers answered in %lld ms", took);
        QVERIFY2(took > 0 && took < intervalFor("19200", kReadAllRow), qPrintable(QString::number(took)));
        QCOMPARE(intervalFor("19200", kReadAllRow), 400);

        QCOMPARE(window->text(0), std::string("45.00"));  // SV by the meter's code 84
        QCOMPARE(window->text(1), std::string("50.00"));  // A1SP
        QCOMPARE(window->selectedIndex(26), 2);            // DP "00.00"
        QCOMPARE(bench.state().slots[3].Decimal_Point_Code, 84);
        QCOMPARE(window->text(7), std::string("ENDA"));    // PROG 105
        QCOMPARE(window->text(104), std::string("SSP"));   // key 145
        QCOMPARE(window->text(139), std::string("LO"));    // CUT 148
        QCOMPARE(window->text(25), std::string("℃"));      // UNIT 23, as the meter left it
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4109) == "45.00", kDeadlineMs);  // SVSVOF
        shoot(*window, tabNamed(*window, "Option"), "hm15-parameter-option");
        shoot(*window, tabNamed(*window, "Fact"), "hm15-parameter-fact");
        shoot(*window, tabNamed(*window, "Program"), "hm15-parameter-program");
        shoot(*window, tabNamed(*window, "Aux"), "hm15-parameter-aux");

        auto* sv = qobject_cast<QLineEdit*>(window->valueControl(0));
        sv->setText("50.5");
        QVERIFY(testing::enterIn(sv));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read SV ,CRC Ok !"), kDeadlineMs);
        QVERIFY(bench.heard(request(4, 6, 0, 5050)));
        QCOMPARE(window->text(0), std::string("50.50"));
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4109) == "50.50", kDeadlineMs);
    }

    void rwn5d8WindowShowsItsPatternsAndWritesOne() {
        Bench bench(kMeters, kSlots);
        ParameterWindow* window = nullptr;
        openAndReadAll(bench, 4, "FM_RWN5D8_Parameter", window);
        if (QTest::currentTestFailed()) return;
        QVERIFY(bench.heard(request(5, 3, 0, 140)));
        QCOMPARE(window->text(0), std::string("120.0"));
        QCOMPARE(window->text(7), std::string("PTN2"));
        QCOMPARE(window->text(38), std::string("2"));
        QCOMPARE(window->text(53), std::string("-1"));  // RT1 of pattern 2
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4109) == "120.0", kDeadlineMs);
        shoot(*window, tabNamed(*window, "Program"), "rwn5d8-parameter-program");

        auto* prog = qobject_cast<QComboBox*>(window->valueControl(7));
        QVERIFY(testing::typeInto(prog, "PTN4"));
        QVERIFY(testing::enterIn(prog));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read PROG ,CRC Ok !"), kDeadlineMs);
        QVERIFY(bench.heard(request(5, 6, 7, 106)));
        QCOMPARE(window->text(7), std::string("PTN4"));
    }

    // One after the other, as an operator goes round the line.
    void n5AndQ71WindowsOpenInTurn() {
        Bench bench(kMeters, kSlots);
        struct Turn {
            int slot;
            QString name;
            int reg;
            std::string text;
        };
        for (const Turn& turn : {Turn{1, "FM_N5_Parameter", 0, "65.0"}, Turn{2, "FM_Q71_Parameter", 0, "400"}}) {
            ParameterWindow* window = bench.doubleClick(turn.slot);
            QVERIFY(window != nullptr);
            QCOMPARE(window->objectName(), turn.name);
            QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), kReadAllOk, kDeadlineMs);
            QCOMPARE(window->text(turn.reg), turn.text);
            if (turn.slot == 1) QCOMPARE(window->text(39), std::string("0111"));  // EROP: N5's eight
            if (turn.slot == 2) QCOMPARE(window->text(47), std::string("12"));    // CL02
            window->close();
            QApplication::processEvents();
        }
    }
};

QTEST_MAIN(WindowEndToEndTest)
#include "window_e2e_test.moc"
