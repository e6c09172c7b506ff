// The console, offscreen, meeting the first traps of a serial port: a device it may not open, a
// port another program holds, a lock file left by a program that has ended. What the operator
// reads: the port panel of the status bar (a few words, the whole text as its tool tip) and the
// journal, once for each cause however often the engine tries the port again.
//
// Root may open any file: run as root, the permission case runs in a copy of this program as the
// user nobody where the machine allows it, and is skipped otherwise.

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QSysInfo>
#include <QTest>

#include <QProcess>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/console.h"
#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/qt/main_window.h"
#include "fakes/child_process.h"
#include "fakes/console_settings.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/sim_process.h"
#include "fakes/temp_folder.h"
#include "link/qt/port_access.h"

using namespace dalmora;

namespace {

constexpr const char* kOneMeter = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 40.0}]})";

// Long enough for the engine to try a failing port a good many times (every other tick of 100 ms).
constexpr int kSeveralAttemptsMs = 1500;

// The console on a program folder, as the operator starts it: slot 1 a T3 at station 1 on COM1.
class Bench {
public:
    explicit Bench(const std::string& folder) {
        testing::writeConsoleSettings(folder, {{0, "T3", "001"}});
        console_ = std::make_unique<Console>(state_, QString::fromStdString(folder));
        console_->window().load();
        console_->window().show();
    }
    ~Bench() { console_.reset(); }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    MainWindow& window() { return console_->window(); }
    CommunicationHealth& health() { return console_->health(); }

    [[nodiscard]] QLabel& portPanel() { return *window().portTroublePanel(); }

    // The journal's lines that contain `part`.
    [[nodiscard]] QStringList journalLines(const QString& part) const {
        QStringList lines;
        const EventJournal& journal = console_->journal();
        for (std::size_t i = 0; i < journal.size(); ++i) {
            const QString text = QString::fromStdString(journal.at(i).text);
            if (text.contains(part)) lines << text;
        }
        return lines;
    }

    [[nodiscard]] bool polled() { return health().slot(0).count(Answer::Good) > 0; }

private:
    SharedState state_;
    std::unique_ptr<Console> console_;
};

// The device the simulator's COM1 link leads to, and the lock file the serial port looks for.
QString deviceOf(const testing::SimProcess& sim) {
    return QString::fromStdString(std::filesystem::canonical(sim.linkPath()).string());
}

QString lockPathOf(const QString& device) {
    return QStringLiteral("/var/lock/") + port_access::lockFileName(device);
}

// Runs one test function of this program again as the user nobody and waits for it: file
// permissions hold for nobody as they do for an operator. Its exit code; nothing when this
// machine has no such user or no setpriv.
std::optional<int> runAsNobody(const char* function) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return std::nullopt;
    char home[] = "/tmp/dalmora-nobody-XXXXXX";
    if (::mkdtemp(home) == nullptr) return std::nullopt;
    if (::chown(home, nobody->pw_uid, nobody->pw_gid) != 0) {
        ::rmdir(home);
        return std::nullopt;
    }
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromLatin1(home));
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                           QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                                           QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                           QCoreApplication::applicationFilePath(), QString::fromLatin1(function)});
    const bool ran = copy.waitForStarted() && copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (!ran) return std::nullopt;
    return copy.exitCode();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

}  // namespace

class PortTroubleE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        testing::quietOffscreenWarnings();
        if (!QFile::exists(QStringLiteral("/var/lock"))) QSKIP("no /var/lock on this machine");
    }

    // The trap every newcomer meets: the adapter is there, the user is not in its group.
    void deviceWithoutPermissionIsToldOnceWithTheGroupToJoin() {
        if (::geteuid() == 0) {
            const std::optional<int> result = runAsNobody("deviceWithoutPermissionIsToldOnceWithTheGroupToJoin");
            if (!result) QSKIP("root may open any file, and this machine has no other user to run as");
            QCOMPARE(*result, 0);
            return;
        }
        testing::TempFolder folder;
        const std::string device = folder.file("COM1");
        writeFile(QString::fromStdString(device), "");
        ::chmod(device.c_str(), 0);
        Bench bench(folder.path().string());

        QTest::qWait(kSeveralAttemptsMs);
        QVERIFY(bench.portPanel().isVisible());
        QCOMPARE(bench.portPanel().text(), QStringLiteral("COM1: no permission (group dialout)"));
        const QString details = bench.portPanel().toolTip();
        QVERIFY2(details.startsWith(QStringLiteral("COM1 (%1): no permission to read and write it.")
                                        .arg(QString::fromStdString(device))),
                 qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("sudo adduser ")) && details.contains(QStringLiteral(" dialout)")),
                 qPrintable(details));
        QCOMPARE(bench.journalLines(QStringLiteral("no permission")), QStringList{details});
        // The design's own texts stay where they were.
        QVERIFY(bench.window().statusText(2).startsWith(QStringLiteral("Serial port")));
    }

    // A stale lock the user may remove: removed, named in the journal, and the port polled.
    void lockOfAnEndedProgramIsRemovedAndThePortOpens() {
        testing::SimProcess sim(kOneMeter);
        const QString lock = lockPathOf(deviceOf(sim));
        // minicom's way of writing its lock, moments ago: the serial port itself leaves it alone.
        const pid_t ended = testing::endedProcessNumber();
        writeFile(lock, QByteArray::number(ended).rightJustified(10) + " minicom op\n");
        Bench bench(sim.folder());

        QTRY_VERIFY_WITH_TIMEOUT(bench.polled(), 5000);
        QCOMPARE(bench.journalLines(QStringLiteral("Removed ")),
                 QStringList{QStringLiteral("Removed %1, the lock file of COM1 (%2) left by process %3, which has ended")
                                 .arg(lock, deviceOf(sim))
                                 .arg(ended)});
        QVERIFY(!bench.portPanel().isVisible());
    }

    // Another program has the port: named, once, for as long as it holds it; the port opens
    // when it lets go.
    void portHeldByAnotherProgramNamesItOnceAndOpensWhenFreed() {
        testing::SimProcess sim(kOneMeter);
        const QString lock = lockPathOf(deviceOf(sim));
        testing::ChildProcess holder({"sleep", "60"});
        const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
        writeFile(lock, QByteArray::number(holder.pid()) + "\nsleep\n" + host + "\n");
        Bench bench(sim.folder());

        QTest::qWait(kSeveralAttemptsMs);
        const QString summary = QStringLiteral("COM1: in use by sleep (process %1)").arg(holder.pid());
        QCOMPARE(bench.portPanel().text(), summary);
        QVERIFY(bench.portPanel().isVisible());
        const QStringList told = bench.journalLines(QStringLiteral("in use by"));
        QVERIFY2(told.size() == 1, qPrintable(told.join(QStringLiteral(" // "))));
        QVERIFY2(told.front().contains(lock), qPrintable(told.front()));
        QVERIFY(!bench.polled());

        // Its program gone, the lock is stale: the next try takes the port.
        holder.end();
        QTRY_VERIFY_WITH_TIMEOUT(bench.polled(), 5000);
        QVERIFY(!bench.portPanel().isVisible());
        QCOMPARE(bench.journalLines(QStringLiteral("in use by")).size(), 1);
    }

    // Lock files of other serial programs, naming a program that runs: the port is theirs, though
    // the file's shape is not the serial port's own and it may be old.
    void lockOfARunningProgramIsRespectedInEveryShape_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("ageSeconds");
        QTest::newRow("a bare process number, just written") << QByteArray() << 0;
        // minicom's shape: number, program, user.
        QTest::newRow("number, program and user, written a minute ago") << QByteArray(" sleep op") << 60;
    }

    void lockOfARunningProgramIsRespectedInEveryShape() {
        QFETCH(QByteArray, line);
        QFETCH(int, ageSeconds);
        testing::SimProcess sim(kOneMeter);
        const QString lock = lockPathOf(deviceOf(sim));
        testing::ChildProcess holder({"sleep", "60"});
        writeFile(lock, QByteArray::number(holder.pid()).rightJustified(10) + line + "\n");
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        file.close();
        Bench bench(sim.folder());

        QTest::qWait(kSeveralAttemptsMs);
        QVERIFY(!bench.polled());
        QCOMPARE(bench.portPanel().text(), QStringLiteral("COM1: in use by sleep (process %1)").arg(holder.pid()));
        QVERIFY(QFile::exists(lock));
        holder.end();
        QFile::remove(lock);
    }
};

QTEST_MAIN(PortTroubleE2eTest)

#include "port_trouble_e2e_test.moc"
