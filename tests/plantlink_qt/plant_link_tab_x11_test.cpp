// The Plant link tab as an operator fills it in: on a real X server (the one in DISPLAY, or an Xvfb
// the test starts), every click and key sent through the X server with xdotool, to whatever is
// under the pointer or has the focus. The broker is a real Mosquitto on a free loopback port.
// DALMORA_SHOTS=<folder> keeps a picture of the filled tab there (plant-link-options.png).

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include "app/console.h"
#include "app/options_window.h"
#include "app/plant_link_options_page.h"
#include "console/qt/main_window.h"
#include "fakes/console_settings.h"
#include "fakes/mosquitto_broker.h"
#include "plantlink/plant_link.h"

using namespace dalmora;

namespace {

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
    [[nodiscard]] const QString& display() const { return display_; }

private:
    QProcess server_;
    QString display_;
};

bool xdotool(const QStringList& arguments) {
    QProcess tool;
    tool.start("xdotool", arguments);
    const bool done = tool.waitForFinished(10'000) && tool.exitCode() == 0;
    QTest::qWait(60);  // the X server's events reach the window
    return done;
}

// A click of the mouse in the middle of `widget` (or at `at` in it), wherever it is on the screen.
bool clickOn(QWidget* widget, QPoint at = {-1, -1}) {
    const QPoint global = widget->mapToGlobal(at.x() < 0 ? widget->rect().center() : at);
    return xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())}) &&
           xdotool({"click", "1"});
}

// Into a text box, as a person replaces what it holds: click in it, select all, type.
bool typeInto(QWidget* box, const QString& text) {
    if (!clickOn(box) || !QTest::qWaitFor([box] { return box->hasFocus(); }, 3'000)) return false;
    return xdotool({"key", "ctrl+a"}) && xdotool({"type", "--delay", "10", text});
}

}  // namespace

class PlantLinkTabX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anOperatorFillsInTheTabTestsTheConnectionAndTheLinkGoesOnline() {
        if (QGuiApplication::platformName() != "xcb") QSKIP("no X server: neither DISPLAY nor Xvfb");
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("no xdotool");

        testing::MosquittoBroker broker;
        testing::MqttSubscriber subscriber(broker.port(), "dalmora/hall-2/status");
        QTemporaryDir folder;
        testing::writeConsoleSettings(folder.path().toStdString(), {{0, "T3", "001"}});
        SharedState state;
        Console console(state, folder.path());
        MainWindow& main = console.window();
        main.move(0, 0);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        // Setting -> Options..., with the mouse.
        QMenu* setting = main.settingMenu();
        QVERIFY(clickOn(main.menuBar(), main.menuBar()->actionGeometry(setting->menuAction()).center()));
        QVERIFY(QTest::qWaitFor([setting] { return setting->isVisible(); }, 3'000));
        QAction* options = nullptr;
        for (QAction* action : setting->actions()) {
            if (action->text() == "Options...") options = action;
        }
        QVERIFY(options != nullptr);
        QVERIFY(clickOn(setting, setting->actionGeometry(options).center()));
        QVERIFY(QTest::qWaitFor([&console] { return console.optionsWindow() && console.optionsWindow()->isVisible(); },
                                5'000));
        OptionsWindow* window = console.optionsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // The Plant link tab.
        auto* page = window->findChild<PlantLinkOptionsPage*>("Options_PlantLink");
        QVERIFY(page != nullptr);
        QTabBar* tabs = window->tabs()->tabBar();
        QVERIFY(clickOn(tabs, tabs->tabRect(window->tabs()->indexOf(page)).center()));
        QVERIFY(QTest::qWaitFor([page] { return page->isVisible(); }, 3'000));

        const auto control = [window](const char* name) { return window->findChild<QWidget*>(name); };
        QVERIFY(clickOn(control("PlantLink_Enabled")));
        QVERIFY(qobject_cast<QCheckBox*>(control("PlantLink_Enabled"))->isChecked());
        QVERIFY(typeInto(control("PlantLink_Host"), "127.0.0.1"));
        QVERIFY(typeInto(control("PlantLink_Port"), QString::number(broker.port())));
        QVERIFY(typeInto(control("PlantLink_User"), "line3"));
        QVERIFY(typeInto(control("PlantLink_Password"), "pass word"));
        QVERIFY(typeInto(control("PlantLink_ConsoleName"), "hall-2"));
        // QoS 1 from the list: open it with a click, pick with the keyboard.
        auto* qos = qobject_cast<QComboBox*>(control("PlantLink_ValuesQos"));
        QVERIFY(clickOn(qos));
        QVERIFY(QTest::qWaitFor([qos] { return qos->view()->isVisible(); }, 3'000));
        QVERIFY(xdotool({"key", "Down", "Return"}));
        QVERIFY(QTest::qWaitFor([qos] { return qos->currentIndex() == 1; }, 3'000));

        auto* result = qobject_cast<QLabel*>(control("PlantLink_TestResult"));
        QVERIFY(clickOn(control("PlantLink_Test")));
        QVERIFY(QTest::qWaitFor([result] { return result->text().contains("took the connection"); }, 10'000));
        QCOMPARE(result->text(), QString("The broker at 127.0.0.1:%1 took the connection as \"line3\".").arg(broker.port()));
        auto* place = qobject_cast<QLabel*>(control("PlantLink_PasswordPlace"));
        QVERIFY(QTest::qWaitFor([place] { return place->text().contains("Dalmora.ini"); }, 30'000));

        const QString shots = qEnvironmentVariable("DALMORA_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            const QRect frame = window->frameGeometry();
            QVERIFY(window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .save(QDir(shots).filePath("plant-link-options.png")));
        }

        QVERIFY(clickOn(window->okButton()));
        QVERIFY(QTest::qWaitFor([window] { return !window->isVisible(); }, 3'000));
        const auto online = subscriber.waitFor([](const testing::HeardMessage& m) { return m.payload == "online"; },
                                               std::chrono::milliseconds(10'000), [] { QTest::qWait(20); });
        QVERIFY2(online, "the console did not go online with the settings typed");

        const QSettings ini(folder.filePath("Dalmora.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("PlantLink/Host").toString(), QString("127.0.0.1"));
        QCOMPARE(ini.value("PlantLink/User").toString(), QString("line3"));
        QCOMPARE(ini.value("PlantLink/Password").toString(), QString("pass word"));
        QCOMPARE(ini.value("PlantLink/ValuesQos").toInt(), 1);
        QCOMPARE(QFile::permissions(folder.filePath("Dalmora.ini")) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

int main(int argc, char** argv) {
    std::unique_ptr<VirtualScreen> screen;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        screen = std::make_unique<VirtualScreen>();
        if (!screen->display().isEmpty()) qputenv("DISPLAY", screen->display().toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    int status = 0;
    {
        QApplication app(argc, argv);
        PlantLinkTabX11Test test;
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "plant_link_tab_x11_test.moc"
