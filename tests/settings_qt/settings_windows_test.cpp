// The two settings windows on fakes: the port, the main window's status bar and poll timer, the
// tiles and the parameter window, with the settings file in a folder of its own.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "console/engine.h"
#include "console/settings_file.h"
#include "fakes/fake_engine_host.h"
#include "fakes/fake_serial_port.h"
#include "fakes/operator_keys.h"
#include "fakes/recording_event_log.h"
#include "fakes/temp_folder.h"
#include "settings/fm_serial_setting.h"
#include "settings/fm_table_setting.h"

using namespace dalmora;
using testing::FakeEngineHost;
using testing::FakeNotifier;
using testing::FakeSerialPort;
using testing::RecordingEventLog;
using testing::TempFolder;

namespace {

// The console around a settings window: COM1 open at 19200 8N2, the file written from memory.
struct Bench {
    // Sets COM1 at 19200 with 8 data bits, 2 stop bits and no parity, reported open. All eight
    // records are written from that state, so saved() always finds a whole file.
    Bench() {
        state.serial = {"COM1", "19200", "2", "8", "None"};
        port.setOpen(true);
        for (int record = 1; record <= 8; ++record) {
            (void)Save_Record(state, folder.path(), record, notifier, "bench");
        }
    }

    // The window reaches the console only through this: the bench's members by reference, and
    // lambdas that record each request. Because the lambdas capture this, the Bench must outlive
    // any window built from it. timerRuns gets true for each start of the poll timer and false for
    // each stop, in order.
    ConsoleAccess access() {
        return ConsoleAccess{state,
                             port,
                             host,
                             notifier,
                             events,
                             QString::fromStdString(folder.path().string()),
                             [this](bool run) { timerRuns.push_back(run); },
                             [this] { ++repaints; },
                             [this](int slot) { reassigned.push_back(slot); },
                             [this] { ++parameterWindowCloses; },
                             [this] { return devices; }};
    }

    // Reads what the settings file holds into a fresh state, as against bench.state in memory; the
    // read results are not checked here.
    [[nodiscard]] SharedState saved() {
        SharedState read;
        for (int record : {1, 2, 3, 8}) (void)Read_Record(read, folder.path(), record, notifier, "bench");
        return read;
    }

    TempFolder folder;
    SharedState state;
    FakeSerialPort port;
    FakeEngineHost host;
    FakeNotifier notifier;
    RecordingEventLog events;
    // These are the device texts the serial window lists, as the main window would hand them over.
    QStringList devices;
    std::vector<bool> timerRuns;
    int repaints = 0;
    std::vector<int> reassigned;
    int parameterWindowCloses = 0;
};

// A missing control stops the whole run with its name, instead of a crash on a null pointer later.
template <typename T>
T* child(QWidget& window, const QString& name) {
    T* found = window.findChild<T*>(name);
    if (found == nullptr) qFatal("no control %s", qPrintable(name));
    return found;
}

// A choice from a combo's list, clicked with the mouse.
void choose(QWidget& window, const QString& combo, const QString& entry) {
    QVERIFY2(testing::chooseWithMouse(child<QComboBox>(window, combo), entry), qPrintable(combo + ": " + entry));
}

// A row of a list clicked, or double-clicked, in the given column.
void clickRow(QTreeWidget* list, int row, int column, bool twice = false) {
    // The window is shown and exposed first, since a mouse click needs a window on screen to land
    // on.
    list->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    testing::clickCell(list, list->model()->index(row, column), twice);
}

// Gives one "column 0|column 1" text per row, so a whole list compares in one go.
QStringList rowTexts(QTreeWidget* list) {
    QStringList rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        rows << list->topLevelItem(r)->text(0) + "|" + list->topLevelItem(r)->text(1);
    }
    return rows;
}

}  // namespace

class SettingsWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serialSettingsListThePortsByTheCut() {
        Bench bench;
        bench.devices = {"Communications Port (COM1)", "USB Serial Port (COM3)", "usb serial (com4)",
                         "Intel(R) Management Engine", "COM"};
        FM_SerialSetting window(bench.access());
        auto* list = child<QTreeWidget>(window, "ListView1");
        // The list goes through the same cut as cutComPortName: lower-case "com4" and the text
        // without COM are left out, and "COM" lists as "|CO".
        QCOMPARE(rowTexts(list), (QStringList{"Communications Port|COM1", "USB Serial Port|COM3", "|CO"}));
        QCOMPARE(child<QComboBox>(window, "Combo_Control_Port")->currentText(), QString("COM1"));
        QCOMPARE(child<QComboBox>(window, "Combo_Control_Party")->currentText(), QString("None"));

        // The port in force: nothing to apply.
        clickRow(list, 0, 0);
        // Command1(1) applies and Command1(2) cancels. Both stay disabled while the choice equals
        // the port and rate in force.
        QVERIFY(!child<QPushButton>(window, "Command1(1)")->isEnabled());
        choose(window, "Combo_Control_Baud", "19200");
        QVERIFY(!child<QPushButton>(window, "Command1(2)")->isEnabled());

        // Another port makes the choice differ from what is in force, so both buttons come on.
        clickRow(list, 1, 0);
        QCOMPARE(child<QComboBox>(window, "Combo_Control_Port")->currentText(), QString("COM3"));
        QVERIFY(child<QPushButton>(window, "Command1(1)")->isEnabled());
        QVERIFY(child<QPushButton>(window, "Command1(2)")->isEnabled());
    }

    // Apply reopens port 1 with the chosen rate and parity plus the stop bits in force,
    // "9600,E,8,2". It asks the engine to start polling, starts the timer once and saves the new
    // parity.
    void applyingAWorkingPortReopensItAndRestartsPolling() {
        Bench bench;
        FM_SerialSetting window(bench.access());
        choose(window, "Combo_Control_Baud", "9600");
        choose(window, "Combo_Control_Party", "Even");
        child<QPushButton>(window, "Command1(1)")->click();

        QCOMPARE(bench.port.opened.size(), std::size_t{1});
        QCOMPARE(bench.port.opened[0].number, 1);
        QCOMPARE(QString::fromStdString(bench.port.opened[0].settings), QString("9600,E,8,2"));
        QCOMPARE(bench.state.Engine_State, engine_state::kStartPolling);
        QCOMPARE(bench.timerRuns, std::vector<bool>{true});
        QCOMPARE(QString::fromStdString(bench.saved().serial.Parity_Name), QString("Even"));
        QVERIFY(!child<QPushButton>(window, "Command1(1)")->isEnabled());
        QVERIFY(bench.notifier.messages.empty());
    }

    // The operator's new rate is what a running scan gives back, not the one it started at.
    void applyingDuringAScanChangesTheRateTheScanGivesBack() {
        Bench bench;
        // A set Saved_Baud means a scan is running and will give that rate back at its end; 4800
        // is the rate of its current pass.
        bench.state.Saved_Baud = "19200";
        bench.state.serial.Baud_Rate = "4800";
        FM_SerialSetting window(bench.access());
        choose(window, "Combo_Control_Baud", "9600");
        child<QPushButton>(window, "Command1(1)")->click();
        QCOMPARE(QString::fromStdString(bench.state.Saved_Baud), QString("9600"));
    }

    // CLOSE opens nothing: the port is closed, the poll timer stopped, the status panel says so,
    // and CLOSE is saved as the port.
    void applyingCloseStopsPollingAndSavesClose() {
        Bench bench;
        FM_SerialSetting window(bench.access());
        choose(window, "Combo_Control_Port", "CLOSE");
        child<QPushButton>(window, "Command1(1)")->click();

        QVERIFY(!bench.port.isOpen());
        QVERIFY(bench.port.opened.empty());
        QCOMPARE(bench.timerRuns, std::vector<bool>{false});
        QCOMPARE(QString::fromStdString(bench.host.panel(EngineHost::kStatusPanel)), QString("Serial port is close !"));
        QCOMPARE(QString::fromStdString(bench.saved().serial.Port_Name), QString("CLOSE"));
    }

    // A port that fails to open is reported once. CLOSE then shows in the combo, in memory and in
    // the file, and the timer is stopped, so screen, state and file agree.
    void aPortThatDoesNotOpenEndsAsCloseEverywhere() {
        Bench bench;
        bench.port.openError = error_number::kInvalidPortNumber;
        FM_SerialSetting window(bench.access());
        choose(window, "Combo_Control_Port", "COM9");
        child<QPushButton>(window, "Command1(1)")->click();

        QCOMPARE(child<QComboBox>(window, "Combo_Control_Port")->currentText(), QString("CLOSE"));
        QCOMPARE(QString::fromStdString(bench.state.serial.Port_Name), QString("CLOSE"));
        QCOMPARE(QString::fromStdString(bench.saved().serial.Port_Name), QString("CLOSE"));
        QCOMPARE(bench.notifier.messages.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(bench.notifier.messages[0])
                    .startsWith("Attention! Wrong|At Control_RS232_Setting_Ok()\r\nWrong code: 8002\r\n"));
        QCOMPARE(QString::fromStdString(bench.host.panel(EngineHost::kStatusPanel)), QString("Serial port is close !"));
        QCOMPARE(bench.timerRuns, std::vector<bool>{false});
        // "Cancel" now finds nothing to undo: CLOSE is what was applied.
        child<QPushButton>(window, "Command1(2)")->click();
        QCOMPARE(child<QComboBox>(window, "Combo_Control_Port")->currentText(), QString("CLOSE"));
    }

    // Cancel puts the last applied rate back in the combo without opening anything; the state
    // never held the unapplied 9600.
    void cancelShowsTheLastAppliedSettingsAgain() {
        Bench bench;
        FM_SerialSetting window(bench.access());
        choose(window, "Combo_Control_Baud", "9600");
        QVERIFY(child<QPushButton>(window, "Command1(2)")->isEnabled());
        child<QPushButton>(window, "Command1(2)")->click();
        QCOMPARE(child<QComboBox>(window, "Combo_Control_Baud")->currentText(), QString("19200"));
        QCOMPARE(QString::fromStdString(bench.state.serial.Baud_Rate), QString("19200"));
        QVERIFY(!child<QPushButton>(window, "Command1(2)")->isEnabled());
        QVERIFY(bench.port.opened.empty());
    }

    // Closing with frame 1 changed takes the meter into slot 1, saves it and reports slot 1 as
    // reassigned. With Window_Slot at 1, the parameter window is closed once and the panel
    // repaints once.
    void panelSettingsCloseTakesOverTheMeterOfAFrame() {
        Bench bench;
        bench.state.Window_Slot = 1;
        auto* window = new FM_TableSetting(bench.access());
        // The window offers six models and 256 IDs, and one five-column row per station from 1 to
        // 255 for the scan.
        QCOMPARE(child<QComboBox>(*window, "Combo_ModleNumber(1)")->count(), 6);
        QCOMPARE(child<QComboBox>(*window, "Combo_ModleNumber(1)")->findText("Q71"), -1);
        QCOMPARE(child<QComboBox>(*window, "Combo_ID(1)")->count(), 256);
        QCOMPARE(child<QTreeWidget>(*window, "ListView1")->topLevelItemCount(), 255);
        QCOMPARE(child<QTreeWidget>(*window, "ListView1")->columnCount(), 5);
        choose(*window, "Combo_ModleNumber(1)", "T3");
        choose(*window, "Combo_ID(1)", "017");
        child<QLineEdit>(*window, "Text_Describe(1)")->setText("Dryer");
        window->close();

        const Slot& slot = bench.state.slots[1];
        QCOMPARE(QString::fromStdString(slot.Slot_Model), QString("T3"));
        QCOMPARE(QString::fromStdString(slot.Slot_Station), QString("17"));
        const SharedState saved = bench.saved();
        QCOMPARE(QString::fromStdString(saved.slots[1].Slot_ID), QString("017"));
        QCOMPARE(QString::fromStdString(saved.slots[1].Slot_Model), QString("T3"));
        QCOMPARE(QString::fromStdString(saved.slots[1].Slot_Description), QString("Dryer"));
        QCOMPARE(bench.reassigned, std::vector<int>{1});
        QCOMPARE(bench.parameterWindowCloses, 1);
        QCOMPARE(bench.repaints, 1);
        // No scan was started: the port is left alone.
        QVERIFY(bench.port.opened.empty());
        QCOMPARE(bench.port.closeCount, 0);
        QCOMPARE(bench.state.Engine_State, std::uint8_t{0});
    }

    // With the port closed, Start neither begins a scan nor keeps a rate to restore.
    void startDoesNothingWithThePortClosed() {
        Bench bench;
        bench.port.setOpen(false);
        FM_TableSetting window(bench.access());
        child<QPushButton>(window, "Command1")->click();
        QCOMPARE(child<QPushButton>(window, "Command1")->text(), QString("Start"));
        QVERIFY(bench.state.Saved_Baud.empty());
        QCOMPARE(bench.state.Engine_State, std::uint8_t{0});
    }

    void stopInTheMiddleGivesTheLineBackAtOnce() {
        Bench bench;
        FM_TableSetting window(bench.access());
        auto* button = child<QPushButton>(window, "Command1");
        // Start keeps the rate in force in Saved_Baud, puts the engine in kScanStart and turns the
        // button into Stop.
        button->click();
        QCOMPARE(button->text(), QString("Stop"));
        QCOMPARE(QString::fromStdString(bench.state.Saved_Baud), QString("19200"));
        QCOMPARE(bench.state.Engine_State, engine_state::kScanStart);
        // As the engine leaves it in the 9600 pass.
        bench.state.serial.Baud_Rate = "9600";
        // setCell's second argument is the pass, which shows in tree column pass + 1. Pass 1 at
        // station 40 gives a progress of 255 + 40 = 295: one full pass of 255 probes, plus 40.
        window.setCell(40, 1, "---");
        QCOMPARE(window.scanProgress(), 255 + 40);

        // Stop restores the saved rate, reopens the line at "19200,N,8,2", clears Saved_Baud,
        // returns to polling and logs it. Station 41, tree row 40, holds no result for that pass.
        button->click();
        QCOMPARE(button->text(), QString("Start"));
        QCOMPARE(QString::fromStdString(bench.state.serial.Baud_Rate), QString("19200"));
        QCOMPARE(QString::fromStdString(bench.port.opened.back().settings), QString("19200,N,8,2"));
        QVERIFY(bench.state.Saved_Baud.empty());
        QCOMPARE(bench.state.Engine_State, engine_state::kStartPolling);
        QCOMPARE(QString::fromStdString(bench.events.lines.back()), QString("-1|Scan stopped; the line is back at 19200 baud"));
        QVERIFY(child<QTreeWidget>(window, "ListView1")->topLevelItem(40)->text(2).isEmpty());
    }

    // Closing the window mid-scan does what Stop does, even from kScanCheck at another rate.
    void closingDuringAScanEndsIt() {
        Bench bench;
        auto* window = new FM_TableSetting(bench.access());
        child<QPushButton>(*window, "Command1")->click();
        bench.state.serial.Baud_Rate = "4800";
        bench.state.Engine_State = engine_state::kScanCheck;
        window->close();
        QCOMPARE(QString::fromStdString(bench.state.serial.Baud_Rate), QString("19200"));
        QCOMPARE(QString::fromStdString(bench.port.opened.back().settings), QString("19200,N,8,2"));
        QVERIFY(bench.state.Saved_Baud.empty());
        QCOMPARE(bench.state.Engine_State, engine_state::kStartPolling);
    }

    void aFindIsGivenToTheFirstFreeFrameByDoubleClick() {
        Bench bench;
        // Frame 0 already holds a meter, so finds go to the next free frames in order.
        bench.state.slots[0].Slot_Model = "HM15";
        bench.state.slots[0].Slot_ID = "004";
        FM_TableSetting window(bench.access());
        child<QPushButton>(window, "Command1")->click();
        // Station 5 answered only in pass 1, station 12 in pass 0, and station 9 gave an error.
        window.setCell(5, 0, "---");
        window.setCell(5, 1, "T3");
        window.setCell(12, 0, "HM15");
        window.setCell(9, 0, "??? Error !");

        auto* list = child<QTreeWidget>(window, "ListView1");
        // Row index 4 is station 5, because tree rows start at station 1.
        QTreeWidgetItem* row5 = list->topLevelItem(4);
        // Found at 9600 while the line runs at 19200: marked.
        QVERIFY(row5->toolTip(2).contains("9600"));
        QVERIFY(row5->background(2).color() != list->topLevelItem(11)->background(1).color());
        QCOMPARE(list->topLevelItem(11)->toolTip(1), QString("HM15"));

        // The double-click on station 5 fills frame 1. assignFromScan(9) adds nothing, being an
        // error, and assignFromScan(12) fills frame 2; both IDs come in three digits.
        clickRow(list, 4, 0, true);
        window.assignFromScan(9);   // an error is no meter
        window.assignFromScan(12);
        QCOMPARE(child<QComboBox>(window, "Combo_ModleNumber(0)")->currentText(), QString("HM15"));
        QCOMPARE(child<QComboBox>(window, "Combo_ModleNumber(1)")->currentText(), QString("T3"));
        QCOMPARE(child<QComboBox>(window, "Combo_ID(1)")->currentText(), QString("005"));
        QCOMPARE(child<QComboBox>(window, "Combo_ModleNumber(2)")->currentText(), QString("HM15"));
        QCOMPARE(child<QComboBox>(window, "Combo_ID(2)")->currentText(), QString("012"));
        QCOMPARE(child<QComboBox>(window, "Combo_ModleNumber(3)")->currentText(), QString("---"));
        // Nothing changes before the window closes.
        QCOMPARE(QString::fromStdString(bench.state.slots[1].Slot_Model), QString("---"));
    }

    // Ten slots of this model overflow record 8. Closing reports code 59 once and the file keeps
    // its old models. Memory keeps the choice, so a new window shows it again.
    void slotsThatDoNotFitAreReportedAndKept() {
        Bench bench;
        auto* window = new FM_TableSetting(bench.access());
        for (int i = 0; i < 10; ++i) choose(*window, QString("Combo_ModleNumber(%1)").arg(i), "N5,N6,N8");
        window->close();
        QCOMPARE(bench.notifier.messages.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(bench.notifier.messages[0]).contains("Wrong code: 59"));
        QCOMPARE(QString::fromStdString(bench.saved().slots[0].Slot_Model), QString("---"));
        QCOMPARE(QString::fromStdString(bench.state.slots[9].Slot_Model), QString("N5,N6,N8"));
        FM_TableSetting again(bench.access());
        QCOMPARE(child<QComboBox>(again, "Combo_ModleNumber(9)")->currentText(), QString("N5,N6,N8"));
    }
};

// Runs each private slot as a test function inside the Qt application the macro creates.
QTEST_MAIN(SettingsWindowsTest)
#include "settings_windows_test.moc"
