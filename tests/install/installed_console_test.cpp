// The console as the package installs it, started as a user starts it: no Picture/ beside the
// program, a home of its own. Its files go to the user's data folder, never beside the program;
// SIGTERM ends it as closing its window does; on a screen of its own (Xvfb) it paints the
// simulator's meter live. The install itself is the fixture `install_into_prefix`.

#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "fakes/console_settings.h"
#include "fakes/sim_process.h"

using namespace dalmora;

namespace {

const QString kPrefix = QStringLiteral(DALMORA_INSTALLED);
const QString kConsole = kPrefix + QStringLiteral("/bin/dalmora");
constexpr int kSettingsFileSize = 8 * 128;
// The splash takes six seconds before the main window loads the settings.
constexpr int kStartMs = 20000;

QStringList filesUnder(const QString& folder) {
    QStringList files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.toStdString())) {
        files << QString::fromStdString(entry.path().string());
    }
    files.sort();
    return files;
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString eventFileIn(const QString& folder) {
    return QDir(folder).filePath(QDate::currentDate().toString(QStringLiteral("'Events 'yyMMdd'.log'")));
}

// The installed console in a home of its own. Run as root, it runs as nobody (when the machine
// has that user and setpriv): the installed program's folder is then truly not writable.
class InstalledConsole {
public:
    InstalledConsole() = default;

    void start(bool asNobody, const QStringList& environment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& setting : environment) {
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        }
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        if (asNobody) {
            const passwd* nobody = ::getpwnam("nobody");
            (void)::chown(home_.path().toLocal8Bit().constData(), nobody->pw_uid, nobody->pw_gid);
            process_.start(QStringLiteral("setpriv"),
                           {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                            QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups"),
                            QStringLiteral("--"), kConsole});
        } else {
            process_.start(kConsole, {});
        }
    }
    ~InstalledConsole() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    InstalledConsole(const InstalledConsole&) = delete;
    InstalledConsole& operator=(const InstalledConsole&) = delete;

    [[nodiscard]] QString dataFolder() const { return home_.filePath(QStringLiteral(".local/share/Dalmora")); }
    [[nodiscard]] QString settingsFile() const { return QDir(dataFolder()).filePath(QStringLiteral("User Setting.ini")); }
    [[nodiscard]] bool running() const { return process_.state() == QProcess::Running; }

    // SIGTERM, as a shutdown or a service manager sends it; true when the console ended by itself
    // with exit code 0.
    bool terminate() {
        process_.terminate();
        return process_.waitForFinished(10000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

private:
    QTemporaryDir home_;
    QProcess process_;
};

bool canRunAsNobody() {
    return ::getpwnam("nobody") != nullptr && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}

// A screen of its own for the console, on the first free display number.
class VirtualScreen {
public:
    VirtualScreen() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                              QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        if (server_.waitForReadyRead(10000)) display_ = QLatin1Char(':') + QString::fromLatin1(server_.readLine().trimmed());
    }
    ~VirtualScreen() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    [[nodiscard]] const QString& display() const { return display_; }

    // The whole screen as it is now.
    [[nodiscard]] QImage shot(const QString& file) const {
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), display_, QStringLiteral("-window"),
                                                    QStringLiteral("root"), file});
        return QImage(file);
    }

private:
    QProcess server_;
    QString display_;
};

// Pixels of the lit segments: the tiles' bright red process value and green set value. The bare
// panel's unlit segments are dark and count for neither.
struct LitPixels {
    int red = 0;
    int green = 0;
};

LitPixels litPixels(const QImage& image) {
    LitPixels lit;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 110 && c.blue() < 90) ++lit.red;
            if (c.green() > 200 && c.red() < 120 && c.blue() < 150) ++lit.green;
        }
    }
    return lit;
}

}  // namespace

class InstalledConsoleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (!QFile::exists(kConsole)) QFAIL(qPrintable(kConsole + " is not installed: run the install_into_prefix test"));
    }

    void firstStartWritesTheDefaultsIntoTheUsersDataFolderAndSigtermEndsItAsAClose() {
        const bool asNobody = ::geteuid() == 0 && canRunAsNobody();
        const QString bin = kPrefix + QStringLiteral("/bin");
        // A user who owns the install could write beside the program: take that away.
        if (!asNobody) QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        const QStringList installed = filesUnder(kPrefix);

        InstalledConsole console;
        console.start(asNobody);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(console.settingsFile()).size() == kSettingsFileSize, kStartMs);
        const QString events = eventFileIn(console.dataFolder());
        QTRY_VERIFY_WITH_TIMEOUT(readAll(events).contains(QStringLiteral(" started on COM1 19200,N,8,2")), 5000);
        QVERIFY(console.running());

        QVERIFY(console.terminate());
        QVERIFY2(readAll(events).contains(QStringLiteral("Dalmora ended")), qPrintable(readAll(events)));
        QCOMPARE(QFileInfo(console.settingsFile()).size(), kSettingsFileSize);
        QCOMPARE(filesUnder(kPrefix), installed);
        if (!asNobody) QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther);
    }

    void paintsTheSimulatorsMeterLiveOnItsTile() {
        VirtualScreen screen;
        if (screen.display().isEmpty()) QSKIP("no Xvfb on this machine");
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) QSKIP("no import (ImageMagick)");
        testing::SimProcess sim(R"({"turnaround_ms": 3, "meters": [
            {"station": 1, "model": "T3", "baud": 19200, "pv": 80.0, "registers": {"0": 1500, "33": 1}}]})");

        // The user's folder as the operator leaves it: the line linked as COM1, slot 1 a T3.
        InstalledConsole console;
        QVERIFY(QDir().mkpath(console.dataFolder()));
        std::filesystem::create_symlink(std::filesystem::canonical(sim.linkPath()),
                                        console.dataFolder().toStdString() + "/COM1");
        testing::writeConsoleSettings(console.dataFolder().toStdString(), {{0, "T3", "001", 1}});
        console.start(false, {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + screen.display()});

        QTemporaryDir shots;
        QVERIFY(sim.waitForLog([](const testing::SimLogLine& line) { return line.kind == "TX"; },
                               std::chrono::milliseconds(kStartMs)));
        QTest::qWait(1500);
        const QString file = shots.filePath(QStringLiteral("live.png"));
        const LitPixels lit = litPixels(screen.shot(file));
        QVERIFY2(lit.red > 300 && lit.green > 300,
                 qPrintable(QStringLiteral("red %1, green %2 lit pixels").arg(lit.red).arg(lit.green)));
        QVERIFY(console.terminate());
    }
};

QTEST_GUILESS_MAIN(InstalledConsoleTest)
#include "installed_console_test.moc"
