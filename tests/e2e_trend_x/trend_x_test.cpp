/*
 * Drives the trend window as an operator would, against a console polling three simulated meters:
 * xdotool moves the real pointer, clicks, scrolls and types, and each check waits for Qt to react.
 * The path runs from the View menu through span buttons, the crosshair readout, wheel zoom, double
 * click back to live, stacked rows and dragging, typed axis limits, a tile's own trend, and CSV
 * and PNG exports through a modeless file dialog. The last check is that polling went on behind
 * all of it. Every helper waits after its xdotool call so the X server and Qt have handled the
 * input before the next check.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/console.h"
#include "console/qt/main_window.h"
#include "console/shared_state.h"
#include "fakes/console_settings.h"
#include "fakes/sim_process.h"
#include "history/qt/trend_chart.h"
#include "history/qt/trend_view.h"
#include "history/qt/trend_window.h"
#include "panel/qt/tile_widget.h"
#include "records/records_world.h"

using namespace dalmora;
using namespace dalmora::testing;
using namespace std::chrono_literals;

namespace {

// Three meters of different models on stations 1 to 3, all at one rate, so each of the console's
// first three slots has its own trend line.
const char* const kMeters = R"({
  "turnaround_ms": 3, "step_ms": 100,
  "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 80.0, "registers": {"0": 1500, "33": 1}},
    {"station": 2, "model": "N5,N6,N8", "baud": 19200, "pv": 40.0, "registers": {"0": 600, "33": 1}},
    {"station": 3, "model": "ZC37", "baud": 19200, "pv": 20.0, "registers": {"0": 3000, "24": 1}}
  ]
})";

// xdotool, as the operator's hand.
void xdo(const QStringList& arguments) {
    // A failed QVERIFY or QCOMPARE returns only from this helper; QTest still records the failure
    // against the running test.
    QProcess tool;
    tool.start("xdotool", arguments);
    QVERIFY2(tool.waitForFinished(10000), qPrintable(arguments.join(' ')));
    QCOMPARE(tool.exitCode(), 0);
}

void moveTo(QPoint global) {
    xdo({"mousemove", QString::number(global.x()), QString::number(global.y())});
    // The pause lets the X server deliver the motion and Qt handle it before the next step reads
    // hover state.
    QTest::qWait(80);
}

// Buttons follow X11 numbering: 1 left, 3 right, 4 wheel up. A repeat of 2 with 60 ms between
// clicks is what the test uses as a double click.
void clickAt(QPoint global, int button = 1, int repeat = 1) {
    moveTo(global);
    xdo({"click", "--repeat", QString::number(repeat), "--delay", "60", QString::number(button)});
    QTest::qWait(150);
}

// A negative x in `at` means the widget's centre; otherwise `at` is in the widget's own
// coordinates and is mapped to the screen.
void clickOn(QWidget* widget, QPoint at = QPoint(-1, -1)) {
    QVERIFY(widget != nullptr && widget->isVisible());
    clickAt(widget->mapToGlobal(at.x() < 0 ? widget->rect().center() : at));
}

// Types 20 ms per character, then waits so the last keystrokes are handled before focus or text is
// checked.
void type(const QString& text) {
    xdo({"type", "--delay", "20", text});
    QTest::qWait(100);
}

void key(const QString& name) {
    xdo({"key", name});
    QTest::qWait(100);
}

}  // namespace

class TrendXTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anOperatorLooksBackAndExports() {
        SimProcess sim(kMeters);
        // Slots 0 to 2 get the three models with IDs 001 to 003, matching the simulated stations.
        writeConsoleSettings(sim.folder(), {{0, "T3", "001", 1}, {1, "N5,N6,N8", "002", 1}, {2, "ZC37", "003", 1}});
        SharedState state;
        Console console(state, QString::fromStdString(sim.folder()));
        MainWindow& main = console.window();
        main.show();
        main.load();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The operator puts the console at the left of the screen (it opens in the middle).
        main.move(0, 0);
        // Waits until the history keeps at least 150 records, so there are past values for the
        // chart to show and look back on.
        QTRY_VERIFY_WITH_TIMEOUT(console.history().status().kept >= 150, 30000);

        // View -> Trend.
        QAction* viewTitle = main.viewMenu()->menuAction();
        // The menu title is clicked at the centre of its action's rectangle, mapped from menu-bar
        // to screen coordinates.
        clickAt(main.menuBar()->mapToGlobal(main.menuBar()->actionGeometry(viewTitle).center()));
        QTRY_VERIFY(main.viewMenu()->isVisible());
        QAction* trendItem = main.viewMenu()->findChild<QAction*>("Menu_Trend");
        QVERIFY(trendItem != nullptr);
        clickAt(main.viewMenu()->mapToGlobal(main.viewMenu()->actionGeometry(trendItem).center()));
        QTRY_VERIFY(console.trendWindow() != nullptr && console.trendWindow()->isVisible());
        TrendWindow* trend = console.trendWindow();
        trend->move(main.frameGeometry().right() + 10, 0);
        QVERIFY(trend->frameGeometry().right() < 1920);
        QVERIFY(QTest::qWaitForWindowExposed(trend));
        QCOMPARE(trend->shownSlots(), (std::vector<int>{0, 1, 2}));
        QVERIFY(trend->isLive());
        // The window opens live, showing the first span in kSpans.
        QCOMPARE(trend->toMs() - trend->fromMs(), TrendWindow::kSpans[0]);

        // "1 h".
        QSignalSpy drawn(trend, &TrendWindow::drawn);
        // The spy is created before the click so that the redraw the new span causes is caught by
        // drawn.wait.
        clickOn(trend->spanButton(1));
        QTRY_COMPARE(trend->toMs() - trend->fromMs(), TrendWindow::kSpans[1]);
        QVERIFY(trend->isLive());
        QVERIFY(drawn.wait(10000));

        // The pointer over the chart, on the last seconds: the crosshair and every meter's values.
        TrendView* chart = trend->overlaidView();
        // The x pixel of the moment 12 s before the window's end, near the newest samples, where
        // every meter already has values.
        const int recent = static_cast<int>(chart->xOf(trend->toMs() - 12'000));
        const QPoint middle = chart->mapToGlobal(QPoint(recent, chart->rect().center().y()));
        moveTo(middle);
        QTRY_VERIFY(trend->readoutShown());
        for (const char* slot : {"No.1: PV", "No.2: PV", "No.3: PV"}) {
            QVERIFY2(trend->readoutText().contains(slot), qPrintable(trend->readoutText()));
        }

        // The wheel zooms in around the pointer and leaves the present; a double click returns.
        xdo({"click", "4"});
        QTRY_VERIFY(!trend->isLive());
        QVERIFY(trend->toMs() - trend->fromMs() < TrendWindow::kSpans[1]);
        QVERIFY(trend->liveButton()->isEnabled());
        // A double click at the same spot brings the view back to live.
        clickAt(middle, 1, 2);
        QTRY_VERIFY(trend->isLive());

        // A row per meter, each with its own value axis.
        clickOn(trend->stackedBox());
        QTRY_VERIFY(trend->stacked());
        QTRY_COMPARE(trend->rowViews().size(), std::size_t{3});
        // A drag to the right looks further back; "Live" comes back to the present.
        TrendView* row = trend->rowViews().front();
        const QPoint start = row->mapToGlobal(row->rect().center());
        // Dragging 150 pixels to the right in five 30-pixel steps must move the window's start
        // earlier than this live start.
        const std::int64_t liveFrom = trend->fromMs();
        moveTo(start);
        xdo({"mousedown", "1"});
        for (int step = 1; step <= 5; ++step) moveTo(start + QPoint(step * 30, 0));
        xdo({"mouseup", "1"});
        QTRY_VERIFY(!trend->isLive());
        QVERIFY(trend->fromMs() < liveFrom);
        clickOn(trend->liveButton());
        QTRY_VERIFY(trend->isLive());
        // Stacked mode is turned off again so that the following steps work on the overlaid view.
        clickOn(trend->stackedBox());
        QTRY_VERIFY(!trend->stacked());

        // Limits typed for the value axis.
        clickOn(trend->autoScaleBox());
        QTRY_VERIFY(!trend->autoScaleBox()->isChecked());
        clickOn(trend->lowEdit());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(trend->lowEdit()));
        key("ctrl+a");
        type("0");
        clickOn(trend->highEdit());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(trend->highEdit()));
        key("ctrl+a");
        type("300");
        key("Return");
        const QValueAxis* axis = trend->overlaidView()->trend()->valueAxis();
        // Return applies the limits; the axis is read from the overlaid view's chart, and max is
        // polled until the edit has taken effect.
        QTRY_COMPARE(axis->max(), 300.0);
        QCOMPARE(axis->min(), 0.0);

        // The second tile's menu -> Trend: that meter alone.
        TileWidget* tile = main.tile(1);
        // Button 3 opens the context menu of tile 1, the second tile; the menu's first action is
        // the one taken as Trend.
        clickAt(tile->mapToGlobal(tile->rect().center()), 3);
        QTRY_VERIFY(main.tileMenu() != nullptr && main.tileMenu()->isVisible());
        QMenu* menu = main.tileMenu();
        clickAt(menu->mapToGlobal(menu->actionGeometry(menu->actions().front()).center()));
        QTRY_COMPARE(trend->shownSlots(), std::vector<int>{1});

        // CSV...: the file dialog, modeless, a name typed, Enter.
        const std::string csv = sim.folder() + "/bath span.csv";
        QSignalSpy exported(trend, &TrendWindow::exported);
        clickOn(trend->findChild<QPushButton*>("Trend_ExportCsv"));
        QTRY_VERIFY(trend->fileDialog() != nullptr && trend->fileDialog()->isVisible());
        QVERIFY(!trend->fileDialog()->isModal());
        // The operator clicks into the file name (no window manager here gives the dialog focus).
        clickOn(trend->fileDialog()->findChild<QLineEdit*>("fileNameEdit"));
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget*>(trend->fileDialog()->findChild<QLineEdit*>("fileNameEdit")));
        key("ctrl+a");
        type(QString::fromStdString(csv));
        key("Return");
        QTRY_COMPARE_WITH_TIMEOUT(exported.count(), 1, 10000);
        // The signal's third argument is an empty string for this export.
        QCOMPARE(exported.at(0).at(2).toString(), QString());
        const std::vector<std::string> lines = crlfLines(readText(csv));
        QVERIFY(lines.size() > 10);
        // Only the second meter is shown, so the header has just its PV and SV columns, and the
        // last row holds the same three fields.
        QCOMPARE(QString::fromStdString(lines.front()), QString("Time,No.2 PV,No.2 SV"));
        QCOMPARE(fields(lines.back()).size(), std::size_t{3});

        // PNG...: the chart as shown.
        const std::string png = sim.folder() + "/bath.png";
        clickOn(trend->findChild<QPushButton*>("Trend_ExportPng"));
        QTRY_VERIFY(trend->fileDialog() != nullptr && trend->fileDialog()->isVisible());
        // The operator clicks into the file name (no window manager here gives the dialog focus).
        clickOn(trend->fileDialog()->findChild<QLineEdit*>("fileNameEdit"));
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget*>(trend->fileDialog()->findChild<QLineEdit*>("fileNameEdit")));
        key("ctrl+a");
        type(QString::fromStdString(png));
        key("Return");
        QTRY_VERIFY(std::filesystem::exists(png));
        // The PNG is the chart as shown: its pixel size equals the overlaid view's size.
        QTRY_COMPARE(QImage(QString::fromStdString(png)).size(), trend->overlaidView()->size());

        // Polling went on all along.
        const std::uint64_t kept = console.history().status().kept;
        // The count of kept records must grow past the value taken after both exports.
        QTRY_VERIFY(console.history().status().kept > kept);
        main.close();
    }
};

QTEST_MAIN(TrendXTest)
#include "trend_x_test.moc"
