// The parameter window as the operator uses it: the real main window polling simulated meters on
// a pseudo-terminal, a double click on a tile, the Read All, a new set value with Enter. What the
// meter heard comes from the simulator's log.
//
// With DALMORA_SHOTS set to a folder, the T3 and ZC37 windows are saved there as pictures
// (Option and Aux tabs) after their Read All.

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <memory>

#include "app/console.h"
#include "console/event_journal.h"
#include "console/qt/main_window.h"
#include "console/settings_file.h"
#include "engine/engine_world.h"
#include "fakes/sim_process.h"
#include "panel/qt/tile_widget.h"
#include "paramwin/parameter_window.h"

using namespace dalmora;
using dalmora::testing::request;
using dalmora::testing::SimProcess;

namespace {

// Slot index 0 holds a T3 at station 1 (SV 150.0 at one decimal), slot 1 an N5 at station 2,
// slot 2 a Q71 at station 3, slot 5 a ZC37 at station 6.
constexpr const char* kMeters = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 25.0,
     "registers": {"0": 1500, "33": 1, "4": 1600, "9": 200, "40": 5}},
    {"station": 2, "model": "N5,N6,N8", "baud": 19200, "pv": 80.0, "registers": {"0": 650, "33": 1, "39": 7}},
    {"station": 3, "model": "Q71", "baud": 19200, "pv": 25.0, "registers": {"0": 400, "33": 0, "47": 12}},
    {"station": 6, "model": "ZC37", "baud": 19200, "pv": 25.0,
     "registers": {"0": 2000, "24": 1, "4": 1800, "48": 4660, "49": 43981}}]})";

constexpr int kDeadlineMs = 10000;
const QString kReadAllOk = "Read All Parameters ,CRC Ok !";

QtMessageHandler previousHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support propagateSizeHints")) return;
    if (previousHandler != nullptr) previousHandler(type, context, message);
}

class Bench {
public:
    Bench() : sim_(kMeters) {
        SharedState prepared;
        prepared.serial = {"COM1", "19200", "2", "8", "None"};
        prepared.slots[0].Slot_Model = "T3";
        prepared.slots[0].Slot_ID = "001";
        prepared.slots[1].Slot_Model = "N5,N6,N8";
        prepared.slots[1].Slot_ID = "002";
        prepared.slots[2].Slot_Model = "Q71";
        prepared.slots[2].Slot_ID = "003";
        prepared.slots[5].Slot_Model = "ZC37";
        prepared.slots[5].Slot_ID = "006";
        testing::FakeNotifier notifier;
        for (int record : {1, 2, 3, 8}) {
            if (!Save_Record(prepared, sim_.folder(), record, notifier, "test")) {
                throw std::runtime_error("cannot write the settings file");
            }
        }
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        window_ = &console_->window();
        window_->load();
        window_->show();
    }
    ~Bench() {
        if (auto* open = parameterWindow()) delete open;
        console_.reset();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    SimProcess& sim() { return sim_; }
    MainWindow& window() { return *window_; }
    EventJournal& journal() { return console_->journal(); }

    // The journal's lines that begin with `start`, as "No.1|5|text".
    [[nodiscard]] QStringList events(const std::string& start) {
        QStringList lines;
        for (std::size_t i = 0; i < journal().size(); ++i) {
            const Event& event = journal().at(i);
            if (event.text.rfind(start, 0) != 0) continue;
            lines << QString::fromStdString(slotName(event.slot) + "|" + event.station + "|" + event.text);
        }
        return lines;
    }
    SharedState& state() { return state_; }
    [[nodiscard]] ParameterWindow* parameterWindow() const {
        return qobject_cast<ParameterWindow*>(window_->parameterWindow());
    }

    ParameterWindow* doubleClick(int slot) {
        TileWidget* tile = window_->tile(slot);
        QTest::mouseDClick(tile, Qt::LeftButton, {}, tile->rect().center());
        return parameterWindow();
    }

    [[nodiscard]] bool heard(const Bytes& bytes) const {
        const auto log = sim_.log();
        return std::any_of(log.begin(), log.end(),
                           [&](const testing::SimLogLine& line) { return line.kind == "RX" && line.bytes == bytes; });
    }

private:
    SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
    MainWindow* window_ = nullptr;
};

// The window as it stands, on the given tab, into DALMORA_SHOTS (when set).
void shoot(ParameterWindow& window, int tab, const QString& name) {
    const QString folder = qEnvironmentVariable("DALMORA_SHOTS");
    if (folder.isEmpty()) return;
    window.tabBar()->setCurrentIndex(tab);
    QApplication::processEvents();
    QDir().mkpath(folder);
    window.grab().save(folder + "/" + name + ".png");
}

int tabNamed(const ParameterWindow& window, const QString& prefix) {
    for (int i = 0; i < window.tabBar()->count(); ++i) {
        if (window.tabBar()->tabText(i).startsWith(prefix)) return i;
    }
    return -1;
}

}  // namespace

class WindowEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { previousHandler = qInstallMessageHandler(quietHandler); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void readAllFillsTheWindowAndEnterWritesAndReadsBack() {
        Bench bench;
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
        QTest::keyClick(sv, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read SV ,CRC Ok !"), kDeadlineMs);
        QVERIFY(bench.heard(request(1, 6, 0, 1755)));
        QVERIFY(bench.heard(request(1, 3, 0, 1)));
        QCOMPARE(window->text(0), std::string("175.5"));
        // The write's audit line: caption, the text entered, the write's and the read-back's
        // results, what the box shows now.
        QCOMPARE(bench.events("Write "),
                 QStringList{"No.1|1|Write SV: \"175.5\" entered, write CRC Ok !, read back CRC Ok !, box now \"175.5\""});

        // A value the meter refuses: the window reads everything again and the box shows what the
        // meter holds.
        bench.sim().command(R"({"station":1,"fault":"exception","exception_code":3})");
        sv->setText("180.0");
        QTest::keyClick(sv, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read All Parameters ,Data Error !"), kDeadlineMs);
        bench.sim().command(R"({"station":1,"fault":"none"})");
        QCOMPARE(bench.events("Write ").size(), 2);
        QCOMPARE(bench.events("Write ").at(1), QString("No.1|1|Write SV: \"180.0\" entered, write Data Error !, Read All "
                                                       "Parameters ,Data Error !, box now \"180.0\""));
        // The meter's SV follows on a later poll, in the window's Aux box like on the tile.
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4097) == "175.5", kDeadlineMs);

        window->close();
        QCOMPARE(bench.state().Window_Slot, kNoWindowSlot);
    }

    void zc37WindowShowsItsRegisterPairsAfterReadAll() {
        Bench bench;
        ParameterWindow* window = bench.doubleClick(5);
        QVERIFY(window != nullptr);
        QCOMPARE(window->objectName(), QString("FM_ZC37_Parameter"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), kReadAllOk, kDeadlineMs);
        QCOMPARE(window->text(0), std::string("200.0"));
        QCOMPARE(window->text(49), std::string("ABCD1234"));  // PTGAIN: 48-49
        QTRY_VERIFY_WITH_TIMEOUT(window->text(4097) == "200.0", kDeadlineMs);
        shoot(*window, tabNamed(*window, "Option"), "zc37-parameter-option");
        shoot(*window, tabNamed(*window, "Aux"), "zc37-parameter-aux");
        shoot(*window, tabNamed(*window, "Calibrate"), "zc37-parameter-calibrate");
    }

    // One after the other, as an operator goes round the line.
    void n5AndQ71WindowsOpenInTurn() {
        Bench bench;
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
