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
#include "fakes/x11_session.h"
#include "plantlink/plant_link.h"

using namespace dalmora;

using testing::clickOn;
using testing::typeInto;
using testing::xdotool;

// Holds a single slot. It stands only on an X server, because xdotool input reaches widgets only
// through the real window system.
class PlantLinkTabX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void anOperatorFillsInTheTabTestsTheConnectionAndTheLinkGoesOnline() {
        // Any platform other than xcb (offscreen, for one) has no windows for xdotool to point at,
        // so the test is skipped rather than failed.
        if (QGuiApplication::platformName() != "xcb") QSKIP("no X server: neither DISPLAY nor Xvfb");
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("no xdotool");

        testing::MosquittoBroker broker;
        // The subscriber listens before the console exists. Its topic carries "hall-2", the
        // console name typed into PlantLink_ConsoleName below, so "online" is heard there only if
        // that typed name took effect.
        testing::MqttSubscriber subscriber(broker.port(), "dalmora/hall-2/status");
        QTemporaryDir folder;
        // The settings go in the same folder that Console reads and that Dalmora.ini is checked in
        // at the end. Slot 0 is a T3 at station 001.
        testing::writeConsoleSettings(folder.path().toStdString(), {{0, "T3", "001"}});
        SharedState state;
        Console console(state, folder.path());
        MainWindow& main = console.window();
        main.move(0, 0);
        main.show();
        // Clicks land on whatever is under the pointer, so none may be sent before the main window
        // is really mapped.
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        // Setting -> Options..., with the mouse.
        QVERIFY(testing::chooseFromMenu(main.menuBar(), main.settingMenu(), "Options..."));
        // optionsWindow() stays null until the menu choice has been handled, so the lambda tests
        // it for null before asking isVisible.
        QVERIFY(QTest::qWaitFor([&console] { return console.optionsWindow() && console.optionsWindow()->isVisible(); },
                                5'000));
        OptionsWindow* window = console.optionsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // The Plant link tab.
        auto* page = window->findChild<PlantLinkOptionsPage*>("Options_PlantLink");
        QVERIFY(page != nullptr);
        // The page is found by object name and brought forward through the tab widget, so the
        // controls below are on screen to be clicked.
        QVERIFY(testing::showTab(window->tabs(), page));

        // Each control is looked up by object name anywhere inside the Options window. A missing
        // name gives nullptr, which clickOn and typeInto then report as failure.
        const auto control = [window](const char* name) { return window->findChild<QWidget*>(name); };
        QVERIFY(clickOn(control("PlantLink_Enabled")));
        // Reading the check state back confirms that the X click reached the box and toggled it.
        QVERIFY(qobject_cast<QCheckBox*>(control("PlantLink_Enabled"))->isChecked());
        QVERIFY(typeInto(control("PlantLink_Host"), "127.0.0.1"));
        QVERIFY(typeInto(control("PlantLink_Port"), QString::number(broker.port())));
        QVERIFY(typeInto(control("PlantLink_User"), "line3"));
        // The space inside the password is kept on purpose: the ini check at the end expects "pass
        // word" whole.
        QVERIFY(typeInto(control("PlantLink_Password"), "pass word"));
        QVERIFY(typeInto(control("PlantLink_ConsoleName"), "hall-2"));
        // QoS 1 from the list: open it with a click, pick with the keyboard.
        auto* qos = qobject_cast<QComboBox*>(control("PlantLink_ValuesQos"));
        QVERIFY(clickOn(qos));
        // The Down and Return keys go to whatever has the focus, so they are sent only once the
        // popup list is showing.
        QVERIFY(QTest::qWaitFor([qos] { return qos->view()->isVisible(); }, 3'000));
        QVERIFY(xdotool({"key", "Down", "Return"}));
        // From the first entry, one Down lands on index 1, and that is the value 1 expected in
        // PlantLink/ValuesQos.
        QVERIFY(QTest::qWaitFor([qos] { return qos->currentIndex() == 1; }, 3'000));

        auto* result = qobject_cast<QLabel*>(control("PlantLink_TestResult"));
        QVERIFY(clickOn(control("PlantLink_Test")));
        // The test waits on a fragment of the text, then compares the whole sentence, so a wrong
        // user or port shows in full in the failure.
        QVERIFY(QTest::qWaitFor([result] { return result->text().contains("took the connection"); }, 10'000));
        QCOMPARE(result->text(), QString("The broker at 127.0.0.1:%1 took the connection as \"line3\".").arg(broker.port()));
        auto* place = qobject_cast<QLabel*>(control("PlantLink_PasswordPlace"));
        // The password place label can take up to 30 s to name Dalmora.ini before this fails.
        QVERIFY(QTest::qWaitFor([place] { return place->text().contains("Dalmora.ini"); }, 30'000));

        const QString shots = qEnvironmentVariable("DALMORA_SHOTS");
        // A picture is taken only when DALMORA_SHOTS names a folder; without it this block is
        // skipped.
        if (!shots.isEmpty()) {
            // The short wait lets the last repaint reach the screen before it is grabbed.
            QTest::qWait(300);
            const QRect frame = window->frameGeometry();
            // grabWindow with id 0 copies a screen rectangle. Taking the frame geometry includes
            // the window decorations in the picture.
            QVERIFY(window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                        .save(QDir(shots).filePath("plant-link-options.png")));
        }

        // OK must close the window before the broker is watched. The settings are expected to be
        // applied on closing.
        QVERIFY(clickOn(window->okButton()));
        QVERIFY(QTest::qWaitFor([window] { return !window->isVisible(); }, 3'000));
        // Each empty poll runs QTest::qWait(20), so Qt keeps handling events while the test waits
        // up to 10 s for "online".
        const auto online = subscriber.waitFor([](const testing::HeardMessage& m) { return m.payload == "online"; },
                                               std::chrono::milliseconds(10'000), [] { QTest::qWait(20); });
        QVERIFY2(online, "the console did not go online with the settings typed");

        // The ini is read back only after OK, from the folder the console was started on.
        const QSettings ini(folder.filePath("Dalmora.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("PlantLink/Host").toString(), QString("127.0.0.1"));
        QCOMPARE(ini.value("PlantLink/User").toString(), QString("line3"));
        QCOMPARE(ini.value("PlantLink/Password").toString(), QString("pass word"));
        QCOMPARE(ini.value("PlantLink/ValuesQos").toInt(), 1);
        // Neither the group nor others may read the file that holds the password, so the masked
        // permissions must come out empty.
        QCOMPARE(QFile::permissions(folder.filePath("Dalmora.ini")) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }
};

int main(int argc, char** argv) { return testing::runOnX<PlantLinkTabX11Test>(argc, argv); }

#include "plant_link_tab_x11_test.moc"
