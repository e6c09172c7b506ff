/*
 * Checks how port_access finds out who has a serial device. parseLock turns lock file content of
 * several shapes into a process number, a program and whether the lock was written on this host.
 * lockFileName maps a device path to its lock name, and lockOf looks that name up across folders
 * in order and judges whether the named process still runs as that program. removeLock deletes the
 * lock, and holderOf names a process holding the device open when no lock exists. A Qt application
 * environment is registered for the tests because they use QCoreApplication.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <thread>

#include "fakes/child_process.h"
#include "link/qt/port_access.h"
#include "serialport/pty.h"

using namespace dalmora;
using namespace dalmora::port_access;

namespace {

// Registering at static initialisation puts the environment in place before any test runs. The
// pointer is kept only so the call is made.
const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new dalmora::testing::QtApplicationEnvironment);

// One row of the parse table: the content and the pid, program and host flag parseLock must give
// for it.
struct LockCase {
    const char* name;
    QByteArray content;
    qint64 pid;
    const char* program;
    bool thisHost;
};

// The process number is laid down as its four raw bytes in the machine's byte order, the binary
// shape of lock.
QByteArray binaryPid(qint32 pid) {
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &pid, sizeof pid);
    return bytes;
}

}  // namespace

// Serial programs write their locks in different shapes; each must give the process it names.
TEST(DeviceLock, everyShapeOfLockFileGivesItsProcess) {
    // The Qt shape counts as this host only when its third line matches this machine's name.
    // Content with no host line is taken as this host too, as the table's "empty" and UUCP rows
    // expect.
    const QByteArray here = QSysInfo::machineHostName().toLocal8Bit();
    const LockCase cases[] = {
        {"UUCP text", "      4242\n", 4242, "", true},
        {"minicom: number, program and user on one line", "      4242 minicom op\n", 4242, "minicom", true},
        {"Qt: number, program, host and more", "4242\ndalmora\n" + here + "\nmachine\nboot\n", 4242, "dalmora", true},
        {"Qt, written on another computer", "4242\ndalmora\nsomewhere-else\n", 4242, "dalmora", false},
        {"binary number", binaryPid(4242), 4242, "", true},
        {"empty", "", 0, "", true},
        {"garbage", "not a lock\n", 0, "a", true},
        {"negative number", "-5\n", 0, "", true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceLock lock = parseLock(c.content);
        EXPECT_EQ(lock.pid, c.pid);
        EXPECT_EQ(lock.program, QString::fromLatin1(c.program));
        EXPECT_EQ(lock.thisHost, c.thisHost);
    }
}

TEST(DeviceLock, lockFileIsNamedAfterTheDeviceAsTheSerialPortNamesIt) {
    // Outside /dev the whole path is kept, and in both cases slashes become underscores:
    // "/dev/pts/3" gives "LCK..pts_3".
    EXPECT_EQ(lockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    EXPECT_EQ(lockFileName("/dev/pts/3"), "LCK..pts_3");
    EXPECT_EQ(lockFileName("/home/op/COM1"), "LCK.._home_op_COM1");
}

TEST(DeviceLock, lockIsFoundInTheFirstFolderHoldingOneAndItsProcessJudged) {
    QTemporaryDir first;
    QTemporaryDir second;
    const QStringList folders{first.path(), second.path()};
    // Neither folder holds a lock yet, so the result is empty rather than a lock with pid 0.
    EXPECT_FALSE(lockOf("/dev/ttyUSB0", folders).has_value());

    QFile file(second.filePath("LCK..ttyUSB0"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qint64 self = QCoreApplication::applicationPid();
    // The test's own pid in the UUCP text shape gives a lock whose process is running, with the
    // program read from the process itself.
    file.write(QByteArray::number(self).rightJustified(10) + "\n");
    file.close();
    auto lock = lockOf("/dev/ttyUSB0", folders);
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->path, file.fileName());
    EXPECT_EQ(lock->pid, self);
    EXPECT_TRUE(lock->running);
    EXPECT_EQ(lock->program, programOf(self));
    EXPECT_FALSE(lock->program.isEmpty());

    // The number of a running process that is not the program the lock names: a later process
    // was given the number of the one that ended.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This pid is running but is not minicom, so the lock counts as not running and the program
    // named in the file is reported.
    file.write(QByteArray::number(self) + "\nminicom\n" + QSysInfo::machineHostName().toLocal8Bit() + "\n");
    file.close();
    lock = lockOf("/dev/ttyUSB0", folders);
    ASSERT_TRUE(lock.has_value());
    EXPECT_FALSE(lock->running);
    EXPECT_EQ(lock->program, "minicom");

    // A pid that belongs to no live process. Its program can come only from the file.
    const pid_t ended = dalmora::testing::endedProcessNumber();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::number(ended) + " minicom op\n");
    file.close();
    lock = lockOf("/dev/ttyUSB0", folders);
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->pid, ended);
    EXPECT_FALSE(lock->running);
    EXPECT_EQ(lock->program, "minicom");  // as the file says: the process is gone

    EXPECT_TRUE(removeLock(lock->path));
    EXPECT_FALSE(QFile::exists(file.fileName()));
}

// A program that opened the device for itself alone leaves no lock file: the open descriptor
// tells who it is.
TEST(DeviceHolder, programWithTheDeviceOpenIsNamed) {
    dalmora::testing::PseudoTerminal terminal;
    const QString device = QString::fromStdString(terminal.slavePath());
    EXPECT_FALSE(holderOf(device).has_value());  // only this test has it open

    dalmora::testing::ChildProcess sleeper({"sleep", "30"}, terminal.slavePath());
    std::optional<Holder> holder;
    // The child opens the device on its own schedule, so the test polls up to 200 times 10 ms,
    // about 2 s, before giving up.
    for (int i = 0; i < 200 && !holder; ++i) {
        holder = holderOf(device);
        if (!holder) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, sleeper.pid());
    EXPECT_EQ(holder->program, "sleep");
}

