#pragma once

// An operator at a real X server: the one in DISPLAY, or an Xvfb the test starts on a display
// number it chooses itself; every click and key sent through the X server with xdotool, to
// whatever is under the pointer or has the focus.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <memory>

namespace dalmora::testing {

// An Xvfb of the test's own, on the display number it chooses itself.
class VirtualScreen {
public:
    VirtualScreen() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
        server_.setProgram("Xvfb");
        // -displayfd 1: the server writes the number of the display it took to its output.
        server_.setArguments({"-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp"});
        server_.start();
        if (!server_.waitForStarted(5'000)) return;
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10'000)) number += server_.readAllStandardOutput();
        if (number.trimmed().isEmpty()) return;
        display_ = ":" + QString::fromLatin1(number.trimmed());
    }
    ~VirtualScreen() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        server_.waitForFinished(5'000);
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    [[nodiscard]] const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

inline bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start("xdotool", arguments);
    const bool done = tool.waitForFinished(10'000) && tool.exitCode() == 0;
    QTest::qWait(60);  // the X server's events reach the window
    return done;
}

// A click of the mouse in the middle of `widget` (or at `at` in it), wherever it is on the screen.
inline bool clickOn(QWidget* widget, QPoint at = {-1, -1}) {
    const QPoint global = widget->mapToGlobal(at.x() < 0 ? widget->rect().center() : at);
    return xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())}) &&
           xdotool({"click", "1"});
}

// Into a text box, as a person replaces what it holds: click in it, select all, type.
inline bool typeInto(QWidget* box, const QString& text) {
    if (!clickOn(box) || !QTest::qWaitFor([box] { return box->hasFocus(); }, 3'000)) return false;
    return xdotool({"key", "ctrl+a"}) && xdotool({"type", "--delay", "10", text});
}

// An entry of a menu of the menu bar, chosen with the mouse: the menu's title, then the entry.
inline bool chooseFromMenu(QMenuBar* bar, QMenu* menu, const QString& entry) {
    if (!clickOn(bar, bar->actionGeometry(menu->menuAction()).center()) ||
        !QTest::qWaitFor([menu] { return menu->isVisible(); }, 3'000)) {
        return false;
    }
    for (QAction* action : menu->actions()) {
        if (action->text() == entry) return clickOn(menu, menu->actionGeometry(action).center());
    }
    return false;
}

// The tab of `page`, clicked, and shown.
inline bool showTab(QTabWidget* tabs, QWidget* page) {
    const int index = tabs->indexOf(page);
    if (index < 0 || !clickOn(tabs->tabBar(), tabs->tabBar()->tabRect(index).center())) return false;
    return QTest::qWaitFor([page] { return page->isVisible(); }, 3'000);
}

// Runs the test object on the X server of DISPLAY, or on an Xvfb of its own when DISPLAY is
// empty; offscreen (where the test skips itself) when there is neither.
template <typename Test>
int runOnX(int argc, char** argv) {
    std::unique_ptr<VirtualScreen> screen;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        screen = std::make_unique<VirtualScreen>();
        if (!screen->display().isEmpty()) qputenv("DISPLAY", screen->display().toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        Test test;
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

}  // namespace dalmora::testing
