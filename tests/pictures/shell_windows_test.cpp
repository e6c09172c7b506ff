/*
 * Tests the shell windows. They check the splash's size in twips and its timed handoff to the
 * main-window callback, and the About window's size, text, layout and reuse through a QPointer.
 * They also check the one rule by which decideProgramFolders picks the program and picture
 * folders. Each test builds its own windows with no parent and deletes them itself, or waits until
 * they delete themselves.
 */
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "shell/about.h"
#include "shell/fm_start.h"
#include "shell/program_folders.h"
#include "shell/twips.h"

using namespace dalmora;
using namespace std::chrono_literals;

class ShellWindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splashIsDesignedSizeAtNormalDpi() {
        // A twip is 1/1440 inch. The 144 dpi case checks scaling: 485 is about 1.5 times the 323
        // of the default.
        QCOMPARE(twipsToPixels(FM_Start::kWidthTwips), 323);
        QCOMPARE(twipsToPixels(FM_Start::kHeightTwips), 267);
        QCOMPARE(twipsToPixels(FM_Start::kWidthTwips, 144.0), 485);
        // The tests below pass their own short duration as the third constructor argument, so they
        // do not wait the full six seconds.
        QCOMPARE(FM_Start::kSplashTime, 6000ms);
    }

    void splashPlaysTheAnimationThenShowsTheMainWindowAndGoes() {
        int mainShown = 0;
        // Held in a QPointer so the test can see the splash destroy itself once its time is up.
        QPointer<FM_Start> splash = new FM_Start(QStringLiteral(DALMORA_SOURCE_DIR "/Picture"), [&] { ++mainShown; }, 200ms);
        QVERIFY(splash->animationLoaded());
        auto* gif1 = splash->findChild<QLabel*>(QStringLiteral("Gif1"));
        QVERIFY(gif1 != nullptr);
        QCOMPARE(gif1->geometry(), splash->rect());
        QVERIFY(splash->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
        splash->show();

        // Only 50 ms of the 200 ms have passed, so the callback must not have run yet.
        QTest::qWait(50);
        QCOMPARE(mainShown, 0);
        QTRY_COMPARE(mainShown, 1);
        QTRY_VERIFY(splash.isNull());
        // Waiting past the duration again shows the callback fires only once.
        QTest::qWait(300);
        QCOMPARE(mainShown, 1);  // once only
    }

    void missingAnimationLeavesTheSplashBlankAndTheStartGoesOn() {
        // An empty temporary folder has no Picture folder, so no animation can load; the start
        // must still go on.
        QTemporaryDir programFolder;
        int mainShown = 0;
        QPointer<FM_Start> splash = new FM_Start(programFolder.path(), [&] { ++mainShown; }, 100ms);
        QVERIFY(!splash->animationLoaded());
        splash->show();
        QTRY_COMPARE(mainShown, 1);
        QTRY_VERIFY(splash.isNull());
    }

    void aboutShowsTheVersionAndTheSupportLinesReadOnlyAndStaysOnTop() {
        QPointer<About> about;
        // showAbout stores the window it shows in the QPointer it is given; later calls reuse it
        // while it lives.
        About* shown = showAbout(about, QStringLiteral("1.0.0"), nullptr);
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->objectName(), QStringLiteral("About"));
        QCOMPARE(shown->windowTitle(), QStringLiteral("About"));
        QVERIFY(shown->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!shown->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!shown->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        // The size is a quarter of the screen's width and half its height, for example 480×540 on
        // a 1920×1080 screen. An equal minimum and maximum fix that size.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(shown->size(), QSize(screen.width() / 4, screen.height() / 2));
        QCOMPARE(shown->minimumSize(), shown->maximumSize());

        auto* text1 = shown->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QVERIFY(text1 != nullptr);
        QVERIFY(text1->isReadOnly());
        QCOMPARE(text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        const QStringList lines = text1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines.at(0), QStringLiteral("Dalmora Version 1.0.0"));
        QCOMPARE(lines.at(1), QString());
        QCOMPARE(lines.at(2), QStringLiteral("Technique support :"));
        QVERIFY(lines.at(5).startsWith(QStringLiteral("TEL:")));
        QVERIFY(lines.at(6).startsWith(QStringLiteral("FAX:")));
        QVERIFY(lines.at(8).startsWith(QStringLiteral("E-mail:")));
        QVERIFY(lines.at(9).startsWith(QStringLiteral("       ")) && lines.at(9).at(7) != QLatin1Char(' '));
        QVERIFY(lines.at(10).startsWith(QStringLiteral("       ")) && lines.at(10).at(7) != QLatin1Char(' '));
        QCOMPARE(lines.at(11), QString());
        QVERIFY(!lines.at(12).isEmpty());

        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect area = text1->geometry();
        // The text area is placed by percentages, truncated by integer division. At 480×540 it is
        // left 24, top 189, width 432 and height 324.
        QCOMPARE(area.left(), shown->width() * 5 / 100);
        QCOMPARE(area.top(), shown->height() * 35 / 100);
        QCOMPARE(area.width(), shown->width() * 90 / 100);
        QCOMPARE(area.height(), shown->height() * 60 / 100);
        // The window has no parent, so the test deletes it.
        delete about.data();
    }

    void aboutNamesTheFoldersOfTheRunBelowTheSupportLines() {
        const ProgramFolders folders{QStringLiteral("/home/op/.local/share/Dalmora"),
                                     QStringLiteral("/usr/share/dalmora/Picture"), ProgramFolders::Origin::UserData};
        QPointer<About> about;
        About* shown = showAbout(about, QStringLiteral("1.0.0"), nullptr, folderLines(folders));
        const QStringList lines =
            shown->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText().split(QLatin1Char('\n'));
        // The first 13 lines are the plain About text. The folder lines follow after a blank line,
        // and the UserData origin is named as the user's data folder.
        QCOMPARE(lines.mid(0, 13), About::aboutLines(QStringLiteral("1.0.0")));
        QCOMPARE(lines.mid(13), (QStringList{
                                    QString(),
                                    QStringLiteral("Program folder : /home/op/.local/share/Dalmora (the user's data folder)"),
                                    QStringLiteral("Picture folder : /usr/share/dalmora/Picture"),
                                }));
        delete about.data();
    }

    // One rule decides where a run keeps its files, whoever runs it: what stands on the disk
    // (a Picture/ folder or not) and the command line, nothing else.
    void programFolderFollowsTheOneRule() {
        // The temporary root and everything made under it are removed when the test ends.
        QTemporaryDir root;
        const QDir disk(root.path());
        // A build tree (Picture/ beside the program), an installed prefix, a user's folder with
        // and without a Picture/ of its own.
        for (const char* made : {"build/bin/Picture", "usr/bin", "usr/share/dalmora/Picture", "plant/Picture", "bare"}) {
            QVERIFY(disk.mkpath(QString::fromLatin1(made)));
        }
        const auto at = [&](const char* path) { return disk.filePath(QString::fromLatin1(path)); };
        // Only a path string; the user-data folder itself is never created.
        const QString data = at("home/.local/share");
        using Origin = ProgramFolders::Origin;
        struct Case {
            const char* name;
            QString commandLine;
            QString executable;
            QString userData;
            QString program;
            QString pictures;
            Origin origin;
        };
        // The cases give the rule's precedence. A command-line folder is always the program
        // folder, and it supplies the pictures when it has its own Picture/. Without a command
        // line, a Picture/ beside the executable marks a build tree and keeps the program folder
        // there. An installed run uses userData plus "/Dalmora", or the executable's folder when
        // userData is empty. Where no Picture/ stands beside the program or in the command-line
        // folder, the pictures come from the installed share folder.
        const Case cases[] = {
            {"build tree", {}, at("build/bin"), data, at("build/bin"), at("build/bin/Picture"), Origin::BesideProgram},
            {"installed", {}, at("usr/bin"), data, data + "/Dalmora", at("usr/share/dalmora/Picture"), Origin::UserData},
            {"installed, no home", {}, at("usr/bin"), {}, at("usr/bin"), at("usr/share/dalmora/Picture"),
             Origin::BesideProgram},
            {"folder with its pictures", at("plant"), at("usr/bin"), data, at("plant"), at("plant/Picture"),
             Origin::CommandLine},
            {"folder without pictures, installed", at("bare"), at("usr/bin"), data, at("bare"),
             at("usr/share/dalmora/Picture"), Origin::CommandLine},
            {"folder without pictures, build tree", at("bare"), at("build/bin"), data, at("bare"),
             at("build/bin/Picture"), Origin::CommandLine},
        };
        for (const Case& c : cases) {
            const ProgramFolders folders = decideProgramFolders(c.commandLine, c.executable, c.userData);
            QVERIFY2(folders.program == c.program, c.name);
            QVERIFY2(folders.pictures == c.pictures, qPrintable(QString::fromLatin1(c.name) + ": " + folders.pictures));
            QVERIFY2(folders.origin == c.origin, c.name);
        }
    }

    void openingAboutAgainShowsTheSameWindow() {
        QPointer<About> about;
        About* first = showAbout(about, QStringLiteral("1.0.0"), nullptr);
        first->hide();
        // The hidden window is found through the QPointer and shown again, not built anew.
        About* second = showAbout(about, QStringLiteral("1.0.0"), nullptr);
        QCOMPARE(second, first);
        QVERIFY(second->isVisible());

        second->close();  // closing ends it; the next opening builds it anew
        // QTRY waits for the deletion to happen through the event loop, after which the QPointer
        // reads null.
        QTRY_VERIFY(about.isNull());
        About* third = showAbout(about, QStringLiteral("1.0.0"), nullptr);
        QVERIFY(third != nullptr && third->isVisible());
        delete about.data();
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ShellWindowsTest)
#include "shell_windows_test.moc"
