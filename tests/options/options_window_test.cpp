// Setting -> "Options...": the settings beyond "User Setting.ini", kept in Dalmora.ini, edited
// with the keyboard and the mouse as an operator does, and what a damaged or unwritable file
// does to them.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/console.h"
#include "app/history_options_page.h"
#include "app/options_window.h"
#include "console/qt/main_window.h"
#include "fakes/console_settings.h"
#include "fakes/operator_keys.h"
#include "fakes/quiet_offscreen.h"

using namespace dalmora;

namespace {

// An unopenable file yields an empty array, so a missing file and an empty file compare equal.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testing::click;
using testing::focus;
using testing::typeInto;

// The console gets a folder of its own with settings for one T3 in slot 0. User Setting.ini is
// copied before the console is built, so tests can check the console never rewrites it.
struct Bench {
    Bench() {
        testing::writeConsoleSettings(folder.path().toStdString(), {{0, "T3", "001"}});
        userSettings = contentsOf(folder.filePath("User Setting.ini"));
        console = std::make_unique<Console>(state, folder.path());
    }

    // Looks up the "Options..." menu item by its text and returns nullptr if it is absent.
    // Triggering it makes the console create or raise the window. The exposure wait runs only when
    // a window exists, and its result is ignored.
    [[nodiscard]] OptionsWindow* open() {
        QAction* item = nullptr;
        for (QAction* action : console->window().settingMenu()->actions()) {
            if (action->text() == "Options...") item = action;
        }
        if (item == nullptr) return nullptr;
        item->trigger();
        OptionsWindow* window = console->optionsWindow();
        if (window != nullptr) (void)QTest::qWaitForWindowExposed(window);
        return window;
    }
    [[nodiscard]] HistoryOptionsPage* historyPage(OptionsWindow* window) const {
        // Found by object name; nullptr when no child page carries that name.
        return window->findChild<HistoryOptionsPage*>("Options_History");
    }
    [[nodiscard]] QString ini() const { return folder.filePath("Dalmora.ini"); }

    QTemporaryDir folder;
    QByteArray userSettings;
    SharedState state;
    std::unique_ptr<Console> console;
};

}  // namespace

class OptionsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }

    void opensFromTheSettingMenuAsOneWindowOfItsKind() {
        Bench b;
        const QList<QAction*> items = b.console->window().settingMenu()->actions();
        QStringList texts;
        for (QAction* action : items) texts << action->text();
        // The menu order is fixed: both older items come before "Options...".
        QCOMPARE(texts, (QStringList{"Communication", "Panel", "Options..."}));
        OptionsWindow* first = b.open();
        QVERIFY(first != nullptr);
        QVERIFY(first->isVisible());
        QVERIFY(!first->isModal());
        QCOMPARE(first->windowTitle(), QString("Options"));
        // A second trigger returns the same pointer, so the console keeps one Options window
        // rather than making a new one.
        QCOMPARE(b.open(), first);
        QCOMPARE(first->tabs()->tabText(0), QString("History"));
    }

    void okKeepsTheTypedSettingsAndLeavesTheDesignedFileAlone() {
        Bench b;
        OptionsWindow* window = b.open();
        HistoryOptionsPage* page = b.historyPage(window);
        // Defaults with no Dalmora.ini present: 30 days kept, history enabled.
        QCOMPARE(page->keepDaysBox()->value(), 30);
        QVERIFY(page->enabledBox()->isChecked());
        QVERIFY(typeInto(page->keepDaysBox(), "45"));
        click(window->okButton());
        QVERIFY(!window->isVisible());

        const QSettings ini(b.ini(), QSettings::IniFormat);
        QCOMPARE(readHistoryOptions(ini).keepDays, 45);
        // Byte for byte the same as before the console started.
        QCOMPARE(contentsOf(b.folder.filePath("User Setting.ini")), b.userSettings);

        // Opened again, the window shows what the file holds.
        window = b.open();
        QCOMPARE(b.historyPage(window)->keepDaysBox()->value(), 45);
    }

    void cancelLeavesTheFileAsItWas() {
        Bench b;
        OptionsWindow* window = b.open();
        HistoryOptionsPage* page = b.historyPage(window);
        QVERIFY(focus(page->enabledBox()));
        // Space toggles the focused checkbox as a keystroke would. Unchecking it also disables the
        // days box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(!page->enabledBox()->isChecked());
        QVERIFY(!page->keepDaysBox()->isEnabled());
        click(window->cancelButton());
        QVERIFY(!window->isVisible());
        // Cancel writes nothing, so Dalmora.ini, which the bench never creates, still does not
        // exist.
        QVERIFY(!QFile::exists(b.ini()));
        window = b.open();
        QVERIFY(b.historyPage(window)->enabledBox()->isChecked());
    }

    void damagedValuesReadAsTheirDefaults() {
        struct Row {
            const char* keepDays;
            const char* enabled;
            int expectedDays;
            bool expectedEnabled;
        };
        // Days that cannot be parsed, like abc, or that fall out of range, like 0 and 99999, read
        // as 30. Surrounding spaces are trimmed, and 3650 is accepted. Enabled reads false for 0,
        // off and no, true for true, and keeps its default of true for maybe.
        for (const Row row : {Row{"abc", "maybe", 30, true}, Row{"0", "0", 30, false}, Row{"99999", "off", 30, false},
                              Row{" 7 ", "true", 7, true}, Row{"3650", "no", 3650, false}}) {
            QTemporaryDir folder;
            const QString path = folder.filePath("Dalmora.ini");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[History]\nKeepDays=") + row.keepDays + "\nEnabled=" + row.enabled + "\n");
            file.close();
            const QSettings ini(path, QSettings::IniFormat);
            const HistoryOptions options = readHistoryOptions(ini);
            QCOMPARE(options.keepDays, row.expectedDays);
            QCOMPARE(options.enabled, row.expectedEnabled);
        }
    }

    // A file that cannot be written (here a folder stands where it would be): the window stays
    // open with the settings typed and says so.
    void anUnwritableFileIsToldAndTheWindowStays() {
        Bench b;
        // A folder under the file's name makes the file impossible to write without any change to
        // permissions.
        QVERIFY(QDir(b.folder.path()).mkdir("Dalmora.ini"));
        OptionsWindow* window = b.open();
        HistoryOptionsPage* page = b.historyPage(window);
        QVERIFY(typeInto(page->keepDaysBox(), "12"));
        int applied = 0;
        // Counts applied signals, proving that a failed write emits none.
        connect(window, &OptionsWindow::applied, [&applied] { ++applied; });
        click(window->okButton());
        QVERIFY(window->isVisible());
        QVERIFY(window->problemText().contains("could not be written"));
        QCOMPARE(page->keepDaysBox()->value(), 12);
        QCOMPARE(applied, 0);
    }
};

QTEST_MAIN(OptionsWindowTest)
#include "options_window_test.moc"
