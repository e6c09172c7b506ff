// The day's event file on a disk that goes wrong while the console polls: the folder becomes
// read-only, another program locks the file (a whole-file lock, a record lock), the disk is full.
// The console is told once (one journal line, one box), polls on, keeps every event in the
// Events window, and once the file takes lines again says how many it missed. The file never
// holds part of a line.
//
// The read-only folder and the full disk are a small tmpfs of the test's own; where the machine
// allows no mounts they are skipped, saying why (a read-only folder then falls back to the
// folder's permissions, which bind everyone but root).

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "app/console.h"
#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/qt/main_window.h"
#include "console/qt/qt_notifier.h"
#include "fakes/console_settings.h"
#include "fakes/file_checks.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/scratch_disk.h"
#include "fakes/sim_process.h"
#include "fakes/temp_folder.h"

using namespace dalmora;
using dalmora::testing::ScratchDisk;
using dalmora::testing::SimProcess;
using dalmora::testing::TempFolder;

namespace {

constexpr const char* kTwoMeters = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 40.0},
    {"station": 2, "model": "ZC37", "baud": 19200, "pv": 60.0}]})";
constexpr int kDeadlineMs = 10000;
constexpr std::size_t kDiskBytes = 256 * 1024;
constexpr std::uintmax_t kPage = 4096;

enum class Fault { ReadOnlyFolder, WholeFileLock, RecordLock, DiskFull };

// Another program that holds the file locked until it is let go.
class LockingProgram {
public:
    LockingProgram(const std::string& path, bool recordLock) {
        int locked[2];
        int release[2];
        if (::pipe(locked) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls safe after a fork in a program with threads.
            ::close(locked[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR);
            bool held = false;
            if (fd >= 0 && recordLock) {
                struct flock whole {};
                whole.l_type = F_WRLCK;
                whole.l_whence = SEEK_SET;
                held = ::fcntl(fd, F_SETLK, &whole) == 0;
            } else if (fd >= 0) {
                held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            }
            const char answer = held ? 'y' : 'n';
            (void)!::write(locked[1], &answer, 1);
            char ignored = 0;
            (void)!::read(release[0], &ignored, 1);  // until the test closes its end
            ::_exit(0);
        }
        ::close(locked[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 'n';
        held_ = pid_ > 0 && ::read(locked[0], &answer, 1) == 1 && answer == 'y';
        ::close(locked[0]);
    }
    ~LockingProgram() { letGo(); }
    LockingProgram(const LockingProgram&) = delete;
    LockingProgram& operator=(const LockingProgram&) = delete;

    [[nodiscard]] bool held() const { return held_; }
    void letGo() {
        if (release_ >= 0) ::close(release_);
        release_ = -1;
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// The console on `folder`, its COM1 the simulator's line.
class Bench {
public:
    Bench(SimProcess& sim, const std::filesystem::path& folder) : sim_(sim), folder_(folder) {
        std::filesystem::create_symlink(sim.linkPath(), folder / "COM1");
        testing::writeConsoleSettings(folder.string(), {{0, "T3", "001"}, {1, "ZC37", "002"}});
        // The history off: it holds its file open for writing, which would keep the disk from
        // being made read-only, and it has its faults of its own, tested apart.
        QSettings(QString::fromStdString((folder / "Dalmora.ini").string()), QSettings::IniFormat)
            .setValue("History/Enabled", false);
        console_ = std::make_unique<Console>(state_, QString::fromStdString(folder.string()));
        console_->window().load();
        console_->window().show();
    }
    ~Bench() {
        if (QTest::currentTestFailed()) {
            for (std::size_t i = 0; i < journal().size(); ++i) {
                qInfo().noquote() << "event:" << QString::fromStdString(eventLine(journal().at(i)));
            }
        }
        console_.reset();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    Console& console() { return *console_; }
    EventJournal& journal() { return console_->journal(); }
    [[nodiscard]] std::uint64_t good(int slot) { return console_->health().slot(slot).count(Answer::Good); }
    [[nodiscard]] std::string eventFile() { return journal().filePath(journal().at(0).time); }

    // The ZC37 stops answering and comes back: two events.
    bool silenceAndBack() {
        sim_.command(R"({"station":2,"fault":"silent"})");
        if (!QTest::qWaitFor([&] { return console_->health().slot(1).silent(); }, kDeadlineMs)) return false;
        sim_.command(R"({"station":2,"fault":"none"})");
        return QTest::qWaitFor([&] { return !console_->health().slot(1).silent(); }, kDeadlineMs);
    }

    // The journal's lines that tell the operator the file cannot be written.
    [[nodiscard]] QStringList fileFailuresTold() {
        return told("The event file ").filter(QRegularExpression(" cannot be written \\(.*\\); events are kept"));
    }

    // The journal's lines that begin with `start`.
    [[nodiscard]] QStringList told(const std::string& start) {
        QStringList lines;
        for (std::size_t i = 0; i < journal().size(); ++i) {
            if (journal().at(i).text.rfind(start, 0) == 0) lines << QString::fromStdString(journal().at(i).text);
        }
        return lines;
    }

private:
    SimProcess& sim_;
    std::filesystem::path folder_;
    SharedState state_;
    std::unique_ptr<Console> console_;
};

// Lines of earlier events appended to the day's file until `room` bytes are left in its last
// page: the next line needs a page the full disk has not got, and lands there only in part.
void leaveRoomInLastPage(const std::string& path, const Event& like, std::uintmax_t room) {
    const std::uintmax_t size = std::filesystem::file_size(path);
    std::uintmax_t target = (size / kPage + 1) * kPage - room;
    if (target < size + 200) target += kPage;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    Event earlier = like;
    earlier.slot = EventLog::kNoSlot;
    earlier.station.clear();
    for (std::uintmax_t left = target - size; left > 0;) {
        earlier.text = "Earlier today ";
        const std::size_t bare = eventLine(earlier).size() + 2;
        const std::uintmax_t length = left >= 300 ? 100 : left;
        earlier.text.append(static_cast<std::size_t>(length - bare), 'x');
        out << eventLine(earlier) << "\r\n";
        left -= length;
    }
}

}  // namespace

class EventFileFaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }
    void cleanupTestCase() { testing::allOffscreenWarnings(); }

    void anEventFileThatCannotBeWrittenIsToldOnceAndNeverHalfWritten_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("read-only folder") << static_cast<int>(Fault::ReadOnlyFolder);
        QTest::newRow("whole-file lock of another program") << static_cast<int>(Fault::WholeFileLock);
        QTest::newRow("record lock of another program") << static_cast<int>(Fault::RecordLock);
        QTest::newRow("disk full") << static_cast<int>(Fault::DiskFull);
    }

    void anEventFileThatCannotBeWrittenIsToldOnceAndNeverHalfWritten() {
        QFETCH(int, fault);
        const auto kind = static_cast<Fault>(fault);
        std::optional<ScratchDisk> disk;
        std::optional<TempFolder> plain;
        if (kind == Fault::DiskFull || kind == Fault::ReadOnlyFolder) {
            disk.emplace(kDiskBytes);
            if (!disk->mounted()) {
                if (kind == Fault::DiskFull || ::geteuid() == 0) {
                    QSKIP(qPrintable("needs a small disk of its own: " + QString::fromStdString(disk->whyNot())));
                }
                disk.reset();  // a folder without write permission does for anyone but root
            }
        }
        if (!disk) plain.emplace();
        const std::filesystem::path folder = disk ? disk->path() : plain->path();
        SimProcess sim(kTwoMeters);
        Bench bench(sim, folder);
        QVERIFY(QTest::qWaitFor([&] { return bench.good(0) > 0 && bench.good(1) > 0; }, kDeadlineMs));
        const std::string path = bench.eventFile();
        QVERIFY(std::filesystem::exists(path));

        std::optional<LockingProgram> locker;
        std::string reason = "Permission denied";
        switch (kind) {
            case Fault::ReadOnlyFolder:
                if (disk) {
                    QVERIFY(disk->setReadOnly(true));
                    reason = "Path/File access error";
                } else {
                    QCOMPARE(::chmod(folder.c_str(), 0555), 0);
                    QCOMPARE(::chmod(path.c_str(), 0444), 0);
                }
                break;
            case Fault::WholeFileLock:
            case Fault::RecordLock:
                locker.emplace(path, kind == Fault::RecordLock);
                QVERIFY(locker->held());
                break;
            case Fault::DiskFull:
                // Staged between two ticks, so that no event comes between the padding and the filling.
                bench.console().window().pollTimer().stop();
                leaveRoomInLastPage(path, bench.journal().at(0), 20);
                disk->fill();
                bench.console().window().pollTimer().start();
                reason = "Disk full";
                break;
        }
        const std::uintmax_t sizeAtFault = std::filesystem::file_size(path);
        const std::uint64_t goodAtFault = bench.good(0);

        // Events while the file refuses them: told once, however many follow.
        QVERIFY(bench.silenceAndBack());
        QVERIFY(bench.silenceAndBack());
        const QStringList told = bench.fileFailuresTold();
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.front().contains(QString::fromStdString("cannot be written (" + reason + ")")),
                 qPrintable(told.front()));
        QCOMPARE(bench.console().notifier().openBoxCount(), 1);
        QCOMPARE(bench.console().notifier().countedReports(), 0);
        QVERIFY2(QTest::qWaitFor([&] { return bench.good(0) >= goodAtFault + 8; }, kDeadlineMs),
                 "the meters are polled on");
        QCOMPARE(std::filesystem::file_size(path), sizeAtFault);

        switch (kind) {
            case Fault::ReadOnlyFolder:
                if (disk) {
                    QVERIFY(disk->setReadOnly(false));
                } else {
                    QCOMPARE(::chmod(folder.c_str(), 0755), 0);
                    QCOMPARE(::chmod(path.c_str(), 0644), 0);
                }
                break;
            case Fault::WholeFileLock:
            case Fault::RecordLock:
                locker->letGo();
                break;
            case Fault::DiskFull:
                disk->release();
                break;
        }
        // The next event is written, and says how many before it were not.
        QVERIFY(bench.silenceAndBack());
        bench.console().window().pollTimer().stop();
        const QStringList again = bench.told("The event file is written again; ");
        QCOMPARE(again.size(), 1);
        const QRegularExpressionMatch missed = QRegularExpression(R"(again; (\d+) events before)").match(again.front());
        QVERIFY2(missed.hasMatch(), qPrintable(again.front()));
        QCOMPARE(bench.fileFailuresTold().size(), 1);

        const testing::EventFileCheck file = testing::checkEventFile(path);
        QVERIFY2(file.problems.empty(), testing::joined(file.problems).c_str());
        std::size_t written = 0;
        for (const std::string& line : file.lines) written += line.find("\tEarlier today ") == std::string::npos ? 1 : 0;
        QCOMPARE(written + missed.captured(1).toULongLong(), bench.journal().recorded());
        QVERIFY(file.lines.back().find("\tAnswers again after ") != std::string::npos);
    }
};

QTEST_MAIN(EventFileFaultsTest)
#include "event_file_faults_test.moc"
