// Setting -> "Options..." -> Plant link, offscreen: what OK keeps in Dalmora.ini and where the
// password goes, a hand-edited file, settings no broker could take, and the test of the
// connection against a real broker.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/console.h"
#include "app/options_window.h"
#include "app/plant_link_options_page.h"
#include "console/qt/main_window.h"
#include "fakes/console_settings.h"
#include "fakes/mosquitto_broker.h"
#include "fakes/operator_keys.h"
#include "fakes/quiet_offscreen.h"
#include "plantlink/plant_link.h"

using namespace dalmora;

namespace {

using testing::click;
using testing::focus;
using testing::typeInto;

// One console built in a temporary folder with one T3 configured at slot 0; any Dalmora.ini text
// is written before the Console is made, so the console reads it when it starts.
struct Bench {
    explicit Bench(const QByteArray& dalmoraIni = {}) {
        testing::writeConsoleSettings(folder.path().toStdString(), {{0, "T3", "001"}});
        // An empty argument writes no Dalmora.ini at all, which the tests rely on when they check
        // that the file still does not exist.
        if (!dalmoraIni.isEmpty()) {
            QFile file(ini());
            if (file.open(QIODevice::WriteOnly)) file.write(dalmoraIni);
        }
        // console is declared after folder and state, so it is destroyed first, while the folder
        // and state it was given still exist.
        console = std::make_unique<Console>(state, folder.path());
    }

    // The Options window opened from the Setting menu, on its Plant link tab.
    [[nodiscard]] PlantLinkOptionsPage* open() {
        // Triggers every action in the Setting menu whose text is exactly "Options..."; if none
        // matches, window may stay null and open() returns nullptr.
        for (QAction* action : console->window().settingMenu()->actions()) {
            if (action->text() == "Options...") action->trigger();
        }
        window = console->optionsWindow();
        if (window == nullptr || !QTest::qWaitForWindowExposed(window)) return nullptr;
        // The page is found by its object name, then made the current tab so that its controls can
        // take focus and keys.
        auto* page = window->findChild<PlantLinkOptionsPage*>("Options_PlantLink");
        if (page == nullptr) return nullptr;
        window->tabs()->setCurrentWidget(page);
        return page;
    }
    template <typename Control>
    [[nodiscard]] Control* control(const char* name) const {
        // Searches the whole window by object name, not only the page; a misspelled name yields
        // nullptr.
        return window->findChild<Control*>(name);
    }
    [[nodiscard]] QString ini() const { return folder.filePath("Dalmora.ini"); }

    QTemporaryDir folder;
    SharedState state;
    std::unique_ptr<Console> console;
    OptionsWindow* window = nullptr;
};

// Read and write for the owner only; the checks below mask out ReadUser and WriteUser, which Qt
// reports for the current user beside the owner bits.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

class PlantLinkPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }

    void okKeepsTheSettingsAndAPasswordInTheFileClosesItToOthers() {
        Bench b;
        PlantLinkOptionsPage* page = b.open();
        QVERIFY(page != nullptr);
        QCOMPARE(b.window->tabs()->tabText(b.window->tabs()->currentIndex()), QString("Plant link"));
        // No keychain answers on a machine without a desktop session: the tab says where the password goes.
        auto* place = b.control<QLabel>("PlantLink_PasswordPlace");
        // Waits up to 30 s for the label to name Dalmora.ini, where the password goes when no
        // keychain answers.
        QVERIFY(QTest::qWaitFor([place] { return place->text().contains("Dalmora.ini"); }, 30'000));
        QVERIFY(!b.control<QCheckBox>("PlantLink_Enabled")->isChecked());
        QCOMPARE(b.control<QLineEdit>("PlantLink_Prefix")->text(), QString("dalmora"));
        QVERIFY(!b.control<QLineEdit>("PlantLink_ConsoleName")->text().isEmpty());  // the computer's name

        // Checkboxes are toggled from the keyboard, focus and then Space, as an operator would.
        QVERIFY(focus(b.control<QCheckBox>("PlantLink_Enabled")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_Host"), "mqtt.plant.local"));
        QVERIFY(focus(b.control<QCheckBox>("PlantLink_Tls")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // Checking TLS sets the port to 8883 without any typing.
        QCOMPARE(b.control<QSpinBox>("PlantLink_Port")->value(), 8883);  // the TLS port comes with TLS
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_CaFile"), "/etc/dalmora/ca.crt"));
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_User"), "line3"));
        // The comma and space test the INI writing: the password has to come back unchanged below.
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_Password"), "p4ss, word"));
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_ConsoleName"), "hall-2"));
        b.control<QComboBox>("PlantLink_ValuesQos")->setCurrentIndex(1);
        // The topic preview follows the console name just typed and the default prefix.
        QVERIFY(b.control<QLabel>("PlantLink_Topics")->text().startsWith("Topics under dalmora/hall-2/: status, slot/1..16/live"));
        // With valid settings OK closes the window; settingsNoBrokerCouldTakeKeepTheWindowOpen
        // shows the opposite.
        click(b.window->okButton());
        QVERIFY(!b.window->isVisible());

        {
            const QSettings ini(b.ini(), QSettings::IniFormat);
            // readPlantLinkIni reads the file as the link would; the second argument is not what
            // shows up, since the file holds a console name.
            const PlantLinkOptions options = readPlantLinkIni(ini, "unused");
            QVERIFY(options.enabled);
            QCOMPARE(QString::fromStdString(options.host), QString("mqtt.plant.local"));
            QCOMPARE(options.port, 8883);
            QVERIFY(options.tls);
            QCOMPARE(QString::fromStdString(options.caFile), QString("/etc/dalmora/ca.crt"));
            QCOMPARE(QString::fromStdString(options.user), QString("line3"));
            QCOMPARE(QString::fromStdString(options.password), QString("p4ss, word"));
            QCOMPARE(QString::fromStdString(options.consoleName), QString("hall-2"));
            QCOMPARE(options.valuesQos, 1);
            // PasswordIn records where the password went, here the file itself.
            QCOMPARE(ini.value("PlantLink/PasswordIn").toString(), QString("file"));
        }
        QCOMPARE(QFile::permissions(b.ini()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
        // OK also applied the settings to the running link.
        QVERIFY(b.console->plantLink().on());

        // Written again for another tab's sake, the file stays closed, the password in it.
        page = b.open();
        // Reopened, the page loads the password back from the file, and a second OK rewrites it;
        // the permissions and the stored password must both survive that.
        QCOMPARE(b.control<QLineEdit>("PlantLink_Password")->text(), QString("p4ss, word"));
        click(b.window->okButton());
        QCOMPARE(QFile::permissions(b.ini()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
        QCOMPARE(QSettings(b.ini(), QSettings::IniFormat).value("PlantLink/Password").toString(), QString("p4ss, word"));
    }

    void aHandEditedFileLoadsAsTheLinkWouldUseIt() {
        // Every value is unusable: a host with spaces, a port above 65535, '/' and '#' in the
        // console name, '+' in the prefix and QoS 7.
        Bench b("[PlantLink]\nEnabled=yes\nHost= broker \nPort=99999\nConsoleName=hall/2#\nTopicPrefix=a/+\nValuesQos=7\n");
        QVERIFY(b.open() != nullptr);
        QVERIFY(b.control<QCheckBox>("PlantLink_Enabled")->isChecked());
        // The page shows the values as loaded: host trimmed, port back to 1883, '/' and '#' each
        // turned to '-', prefix back to dalmora, QoS at index 0.
        QCOMPARE(b.control<QLineEdit>("PlantLink_Host")->text(), QString("broker"));
        QCOMPARE(b.control<QSpinBox>("PlantLink_Port")->value(), 1883);
        QCOMPARE(b.control<QLineEdit>("PlantLink_ConsoleName")->text(), QString("hall-2-"));
        QCOMPARE(b.control<QLineEdit>("PlantLink_Prefix")->text(), QString("dalmora"));
        QCOMPARE(b.control<QComboBox>("PlantLink_ValuesQos")->currentIndex(), 0);
    }

    void settingsNoBrokerCouldTakeKeepTheWindowOpen() {
        Bench b;
        QVERIFY(b.open() != nullptr);
        QVERIFY(focus(b.control<QCheckBox>("PlantLink_Enabled")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_ConsoleName"), "hall/2"));
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_Host"), "broker"));
        click(b.window->okButton());
        QVERIFY(b.window->isVisible());
        // The window stays open with the rule that was broken, writes no file and leaves the link
        // off.
        QCOMPARE(b.window->problemText(), QString("The console name cannot hold '/', '+', '#' or a NUL."));
        QVERIFY(!QFile::exists(b.ini()));
        QVERIFY(!b.console->plantLink().on());
    }

    void testConnectionTellsWhatTheBrokerSaidAndTheWindowStaysUsable() {
        testing::MosquittoBroker broker;
        testing::DeafListener deaf;
        Bench b;
        QVERIFY(b.open() != nullptr);
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_Host"), "127.0.0.1"));
        QVERIFY(typeInto(b.control<QSpinBox>("PlantLink_Port"), QString::number(deaf.port())));
        auto* test = b.control<QPushButton>("PlantLink_Test");
        auto* result = b.control<QLabel>("PlantLink_TestResult");
        click(test);
        // A broker that never answers: the test waits for it, the window does not.
        QCOMPARE(result->text(), "Connecting to 127.0.0.1:" + QString::number(deaf.port()) + "...");
        // The Test button stays disabled until a result arrives, so no second test can start
        // meanwhile.
        QVERIFY(!test->isEnabled());
        // Typing works during the test, so the GUI thread is not blocked by it.
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_User"), "typed meanwhile"));
        QCOMPARE(b.control<QLineEdit>("PlantLink_User")->text(), QString("typed meanwhile"));
        QVERIFY(QTest::qWaitFor([result] { return result->text().contains("never answered"); }, 20'000));
        QVERIFY(test->isEnabled());

        // Clears the user typed meanwhile before testing the plain broker.
        QVERIFY(typeInto(b.control<QLineEdit>("PlantLink_User"), ""));
        QVERIFY(typeInto(b.control<QSpinBox>("PlantLink_Port"), QString::number(broker.port())));
        click(test);
        QVERIFY(QTest::qWaitFor([result] { return result->text().contains("took the connection"); }, 10'000));
        // With neither TLS nor a user the success text has no "over TLS as" part.
        QCOMPARE(result->text(), "The broker at 127.0.0.1:" + QString::number(broker.port()) + " took the connection.");
        // Only a test: nothing was written, the link stays off.
        QVERIFY(!QFile::exists(b.ini()));
        QVERIFY(!b.console->plantLink().on());
    }
};

// QTEST_MAIN creates the application and runs the private slots, starting with initTestCase.
QTEST_MAIN(PlantLinkPageTest)
#include "plant_link_page_test.moc"
