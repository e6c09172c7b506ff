// The console, offscreen, meeting the first traps of a serial port: a device it may not open, a
// port another program holds, a lock file left by a program that has ended. What the operator
// reads: the port panel of the status bar (a few words, the whole text as its tool tip) and the
// journal, once for each cause however often the engine tries the port again.
//
// Root may open any file, so run as root the program runs itself again as the user nobody where
// the machine allows it; otherwise the permission case is skipped.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSysInfo>
#include <QTest>

#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
        if (::geteuid() == 0) QSKIP("root may open any file and this machine has no user to run as");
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
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.front().contains(lock), qPrintable(told.front()));
        QVERIFY(!bench.polled());

        // Its program gone, the lock is stale: the next try takes the port.
        holder.end();
        QTRY_VERIFY_WITH_TIMEOUT(bench.polled(), 5000);
        QVERIFY(!bench.portPanel().isVisible());
        QCOMPARE(bench.journalLines(QStringLiteral("in use by")).size(), 1);
    }
};

namespace {

// Run again as nobody, the test's parent waiting: file permissions hold for nobody as they do
// for an operator. False when this machine has no such user or no setpriv.
bool runAsNobody(int argc, char* argv[], int& exitCode) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || std::getenv("DALMORA_TEST_AS_NOBODY") != nullptr) return false;
    char home[] = "/tmp/dalmora-nobody-XXXXXX";
    if (::mkdtemp(home) == nullptr || ::chown(home, nobody->pw_uid, nobody->pw_gid) != 0) return false;
    ::setenv("DALMORA_TEST_AS_NOBODY", "1", 1);
    ::setenv("HOME", home, 1);
    std::vector<std::string> arguments{"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                       "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--",
                                       std::filesystem::read_symlink("/proc/self/exe").string()};
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t child = -1;
    const bool started = ::posix_spawnp(&child, "setpriv", nullptr, nullptr, pointers.data(), environ) == 0;
    int status = 0;
    if (started) ::waitpid(child, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (!started) return false;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (int exitCode = 0; ::geteuid() == 0 && runAsNobody(argc, argv, exitCode)) return exitCode;
    QApplication app(argc, argv);
    PortTroubleE2eTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "port_trouble_e2e_test.moc"
