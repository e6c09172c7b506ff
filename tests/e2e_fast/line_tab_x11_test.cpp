// Setting -> "Options...", tab "Line", as an operator works it on an X server (the one in
// DISPLAY, or an Xvfb the test starts), every click sent through the X server with xdotool: the
// poll timing changes when the window is closed with OK, while the console polls the simulator's
// wire-timed line, and Dalmora.ini keeps it. DALMORA_SHOTS=<folder> keeps a picture of the tab
// there (options-line.png).

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "app/console.h"
#include "app/line_options_page.h"
#include "app/options_window.h"
#include "console/engine.h"
#include "console/qt/main_window.h"
#include "fakes/console_settings.h"
#include "fakes/sim_process.h"
#include "fakes/x11_session.h"

using namespace dalmora;
using testing::clickOn;

namespace {

// Three T3 meters: 49 bytes an answer, 36 ms on the wire at 19200 baud.
constexpr const char* kLine = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3"}, {"station": 2, "model": "T3"}, {"station": 3, "model": "T3"}]})";

// The event loop as the program runs it (QTest::qWait sleeps between its rounds).
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Requests the meters heard per second over the next `ms`.
double pollsPerSecond(const testing::SimProcess& sim, int ms) {
    const long long from = testing::monotonicMs();
    runFor(ms);
    const long long to = testing::monotonicMs();
    const auto log = sim.log();
    const auto heard = std::count_if(log.begin(), log.end(), [&](const testing::SimLogLine& line) {
        return line.kind == "RX" && line.ms >= from && line.ms <= to;
    });
    return static_cast<double>(heard) * 1000.0 / static_cast<double>(to - from);
}

}  // namespace

class LineTabX11Test : public QObject {
    Q_OBJECT

    // Setting -> Options..., the Line tab, the choice `button`, OK: all with the mouse.
    static void choose(Console& console, const char* button) {
        MainWindow& main = console.window();
        QVERIFY(testing::chooseFromMenu(main.menuBar(), main.settingMenu(), "Options..."));
        QVERIFY(QTest::qWaitFor([&console] { return console.optionsWindow() && console.optionsWindow()->isVisible(); },
                                5'000));
        OptionsWindow* window = console.optionsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        auto* page = window->findChild<LineOptionsPage*>("Options_Line");
        QVERIFY(page != nullptr);
        QCOMPARE(window->tabs()->tabText(window->tabs()->indexOf(page)), QString("Line"));
        QVERIFY(testing::showTab(window->tabs(), page));
        auto* choice = window->findChild<QRadioButton*>(button);
        QVERIFY(clickOn(choice, QPoint(8, choice->height() / 2)));
        QVERIFY(QTest::qWaitFor([choice] { return choice->isChecked(); }, 3'000));

        const QString shots = qEnvironmentVariable("DALMORA_SHOTS");
        if (!shots.isEmpty() && choice == page->fastButton()) {
            QTest::qWait(300);
            const QRect frame = window->frameGeometry();
            QVERIFY(window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .save(QDir(shots).filePath("options-line.png")));
        }
        QVERIFY(clickOn(window->okButton()));
        QVERIFY(QTest::qWaitFor([window] { return !window->isVisible(); }, 3'000));
    }

private Q_SLOTS:
    void anOperatorSwitchesToFastAndBackWhileTheConsolePolls() {
        if (QGuiApplication::platformName() != "xcb") QSKIP("no X server: neither DISPLAY nor Xvfb");
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("no xdotool");

        testing::SimProcess sim(kLine);
        testing::writeConsoleSettings(sim.folder(), {{0, "T3", "001", 1}, {1, "T3", "002", 1}, {2, "T3", "003", 1}});
        SharedState state;
        Console console(state, QString::fromStdString(sim.folder()));
        MainWindow& main = console.window();
        main.load();
        main.move(0, 0);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(console.engine().pollTiming(), PollTiming::AsDesigned);
        runFor(1000);
        const double designed = pollsPerSecond(sim, 1500);
        QVERIFY2(designed > 8 && designed < 11, qPrintable(QString::number(designed)));

        choose(console, "Line_Fast");
        if (QTest::currentTestFailed()) return;
        QCOMPARE(console.engine().pollTiming(), PollTiming::Fast);
        {
            const QSettings ini(console.dalmoraIni(), QSettings::IniFormat);
            QCOMPARE(ini.value("Line/PollTiming").toString(), QString("Fast"));
        }
        runFor(300);
        const double fast = pollsPerSecond(sim, 1500);
        QVERIFY2(fast > 1.8 * designed, qPrintable(QString("%1 against %2").arg(fast).arg(designed)));

        choose(console, "Line_AsDesigned");
        if (QTest::currentTestFailed()) return;
        QCOMPARE(console.engine().pollTiming(), PollTiming::AsDesigned);
        runFor(300);
        const double again = pollsPerSecond(sim, 1500);
        QVERIFY2(again > 8 && again < 11, qPrintable(QString::number(again)));
    }
};

int main(int argc, char** argv) { return testing::runOnX<LineTabX11Test>(argc, argv); }

#include "line_tab_x11_test.moc"
