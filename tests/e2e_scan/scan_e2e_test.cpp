// The panel settings' Auto Scan on the real console: main window, poll timer, serial port on the
// simulator's pseudo-terminal. The meters answer only at their own baud, so each is found in
// exactly one column, and only if the scan waits long enough at that rate.

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "app/console.h"
#include "console/qt/main_window.h"
#include "console/settings_file.h"
#include "fakes/fake_notifier.h"
#include "fakes/sim_process.h"
#include "settings/fm_table_setting.h"

using namespace dalmora;
using dalmora::testing::SimProcess;

namespace {

// T3 at station 5 at 9600, HM15 at 12 at the line's 19200, ZC37 at 30 at 2400. Slot 1 polls the HM15.
constexpr const char* kLine = R"({"turnaround_ms": 3, "meters": [
    {"station": 5, "model": "T3", "baud": 9600, "pv": 40.0},
    {"station": 12, "model": "HM15", "baud": 19200, "pv": 30.0},
    {"station": 30, "model": "ZC37", "baud": 2400, "pv": 60.0}]})";

const QString kHm15Slot = "No.1 Slot ; ID = 012";
const QString kCrcOk = "Read PV ,CRC Ok !";

// Runs a full console over a live simulator. The constructor writes settings records 1, 2, 3 and 8
// into the simulator's folder, builds the console on that folder, counts good HM15 answers from
// the poll timer, then loads, shows and opens the table settings. sim_ is declared first, so it
// exists before the console is built and outlives it.
class Bench {
public:
    Bench() : sim_(kLine) {
        SharedState prepared;
        // The line's rate is 19200, the HM15's own, so slot 1 is answered before and after a scan;
        // a scan must restore this rate.
        prepared.serial = {"COM1", "19200", "2", "8", "None"};
        prepared.slots[0].Slot_Model = "HM15";
        prepared.slots[0].Slot_ID = "012";
        testing::FakeNotifier notifier;
        // Every record gets the same settings; if any write fails the bench throws instead of
        // starting a console without them.
        for (int record : {1, 2, 3, 8}) {
            if (!Save_Record(prepared, sim_.folder(), record, notifier, "test")) {
                throw std::runtime_error("cannot write the settings file");
            }
        }
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        window_ = &console_->window();
        // Runs on every poll-timer timeout. A tick counts only when panel 1 names the HM15 slot
        // and panel 2 reports a CRC-correct PV read.
        QObject::connect(&window_->pollTimer(), &QTimer::timeout, window_, [this] {
            if (window_->statusText(1) == kHm15Slot && window_->statusText(2) == kCrcOk) ++polledOk_;
        });
        window_->load();
        window_->show();
        window_->openTableSetting();
    }
    // Destroys the console first, while the shared state it was given and the simulator are still
    // alive.
    ~Bench() { console_.reset(); }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    MainWindow& window() { return *window_; }
    FM_TableSetting& table() { return *window_->tableSetting(); }
    QPushButton& button() { return *table().findChild<QPushButton*>("Command1"); }
    QTreeWidget& list() { return *table().findChild<QTreeWidget*>("ListView1"); }
    // Rows are stations shifted by one, so station 1 is item 0. The tests expect 19200 in column
    // 1, 9600 in column 2 and 2400 in column 4.
    [[nodiscard]] QString cell(int station, int column) { return list().topLevelItem(station - 1)->text(column); }

    // Good answers of the polled HM15 so far.
    [[nodiscard]] int polled() const { return polledOk_; }

private:
    SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
    MainWindow* window_ = nullptr;
    int polledOk_ = 0;
};

}  // namespace

class ScanE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Started at 19200: with one probe wait for all four rates the 2400 meter would never be found.
    void fullScanFindsEachMeterAtItsBaudAndGivesTheLineBack() {
        Bench bench;
        // Waits until normal polling works, so a good answer after the scan shows the line was
        // given back.
        QTRY_VERIFY_WITH_TIMEOUT(bench.polled() > 0, 5000);
        bench.button().click();
        QCOMPARE(bench.button().text(), QString("Stop"));
        // The button reads Stop while scanning and Start once the scan has ended; a full scan may
        // take up to 150 s.
        QTRY_COMPARE_WITH_TIMEOUT(bench.button().text(), QString("Start"), 150000);

        QStringList unexpected;
        // Checks every station from 1 to 255 in each of the four columns. "---" is expected
        // everywhere except the three meters at their own rates, and every mismatch is collected
        // so that one failure lists them all.
        for (int station = 1; station <= 255; ++station) {
            for (int column = 1; column <= 4; ++column) {
                QString wanted = "---";
                if (station == 12 && column == 1) wanted = "HM15";
                if (station == 5 && column == 2) wanted = "T3";
                if (station == 30 && column == 4) wanted = "ZC37";
                const QString found = bench.cell(station, column);
                if (found != wanted) unexpected << QString("%1/%2: %3").arg(station).arg(column).arg(found);
            }
        }
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(", ")));
        // 1020 is 255 stations times 4 rates: one step for each probe.
        QCOMPARE(bench.table().findChild<QProgressBar*>("Scan_Progress")->value(), 1020);
        QCOMPARE(QString::fromStdString(bench.window().state().serial.Baud_Rate), QString("19200"));
        QVERIFY(bench.window().state().Saved_Baud.empty());
        // A good answer counted after the scan shows that polling resumed at the restored rate.
        const int before = bench.polled();
        QTRY_VERIFY_WITH_TIMEOUT(bench.polled() > before, 5000);
    }

    void stopInTheSecondPassGivesTheLineBackAtOnce() {
        Bench bench;
        bench.button().click();
        // Station 3 gets a column-2 entry during the second pass, which runs at 9600, as the next
        // line confirms.
        QTRY_VERIFY_WITH_TIMEOUT(!bench.cell(3, 2).isEmpty(), 20000);
        QCOMPARE(QString::fromStdString(bench.window().state().serial.Baud_Rate), QString("9600"));
        bench.button().click();
        // The rate is checked right after the click with no wait, so Stop must restore 19200
        // immediately.
        QCOMPARE(QString::fromStdString(bench.window().state().serial.Baud_Rate), QString("19200"));
        QVERIFY(bench.window().state().Saved_Baud.empty());
        const int before = bench.polled();
        QTRY_VERIFY_WITH_TIMEOUT(bench.polled() > before, 5000);
        // The HM15 found in the first pass stays; cells the scan never reached stay empty instead
        // of "---".
        QCOMPARE(bench.cell(12, 1), QString("HM15"));
        QVERIFY(bench.cell(200, 2).isEmpty());
        QVERIFY(bench.cell(30, 4).isEmpty());
    }
};

QTEST_MAIN(ScanE2eTest)
#include "scan_e2e_test.moc"
