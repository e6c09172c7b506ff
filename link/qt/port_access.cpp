/*
 * Asks the operating system why a serial device would not open. It finds and reads lock files,
 * checks whether the process a lock names still runs and is the same program, checks read and
 * write rights and group membership, and on Linux scans /proc for another process holding the
 * device. lockOf combines lockFolders, lockFileName, parseLock, processRuns and programOf, while
 * accessOf and holderOf stand alone. On Windows the answers keep their defaults: no lock counts as
 * running, readWrite stays true, and no holder is found.
 */
#include "link/qt/port_access.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <string_view>

#include "link/lock_file.h"

#ifndef Q_OS_WIN
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace dalmora::port_access {

namespace {

// A lock file is a line or three; anything longer is not one to read whole.
constexpr qint64 kLockFileLimit = 1024;

// A pid outside the range of pid_t is rejected so the cast cannot wrap onto another process.
// Signal 0 sends nothing and only tests whether the process exists.
bool processRuns([[maybe_unused]] qint64 pid) {
#ifndef Q_OS_WIN
    if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
    // Another user's process answers "not permitted", which says it is there.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#else
    return false;
#endif
}

#ifndef Q_OS_WIN

// Name of the effective user; empty when the password database has no entry for it.
QString userName() {
    if (const passwd* user = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(user->pw_name);
    return {};
}

// The primary group counts as membership because a group's member list holds only supplementary
// members. A null member list is treated as empty.
bool groupListsUser(const group& entry, const QString& user, gid_t primaryGroup) {
    if (entry.gr_gid == primaryGroup) return true;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (QString::fromLocal8Bit(*member) == user) return true;
    }
    return false;
}
#endif

}  // namespace

// The order matters because lockOf stops at the first file it finds. The temporary folder can be
// empty, and lockOf skips empty entries.
QStringList lockFolders() {
    return {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

// Only a leading "/dev/" is stripped, and later slashes become underscores so the name stays in
// one folder: "/dev/serial/by-id/x" gives "LCK..serial_by-id_x".
QString lockFileName(const QString& device) {
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// A file that names no host counts as written on this computer.
DeviceLock parseLock(const QByteArray& content) {
    const LockFileText text = parseLockFile(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    DeviceLock lock;
    lock.pid = text.pid;
    lock.program = QString::fromStdString(text.program);
    const QString host = QString::fromStdString(text.host);
    lock.thisHost = host.isEmpty() || host == QSysInfo::machineHostName();
    return lock;
}

// An empty folders argument means the defaults. Only the first lock file found is examined, even
// if later folders hold another.
std::optional<DeviceLock> lockOf(const QString& device, const QStringList& folders) {
    const QStringList searched = folders.isEmpty() ? lockFolders() : folders;
    for (const QString& folder : searched) {
        if (folder.isEmpty()) continue;
        QFile file(QDir(folder).filePath(lockFileName(device)));
        if (!file.exists()) continue;
        DeviceLock lock;
        // An unreadable file keeps the defaults (pid 0, thisHost true), so it is reported by its
        // path but never as running. Reading stops at kLockFileLimit bytes.
        if (file.open(QIODevice::ReadOnly)) lock = parseLock(file.read(kLockFileLimit));
        lock.path = file.fileName();
        // A pid is tested only for this host, since another machine's process numbers mean nothing
        // here.
        lock.running = lock.thisHost && processRuns(lock.pid);
        if (lock.running) {
            const QString running = programOf(lock.pid);
            // A number that a later process was given is no holder: the program the lock names
            // has ended (the kernel's short name keeps the first 15 characters only).
            if (!lock.program.isEmpty() && !running.isEmpty() && running != lock.program &&
                !(running.size() == 15 && lock.program.startsWith(running))) {
                lock.running = false;
            } else if (!running.isEmpty()) {
                // When the names agree, or either is unknown, the running name replaces the
                // written one. A 15-character kernel name therefore overwrites a longer name
                // written in the file.
                lock.program = running;
            }
        }
        // Returned whether or not the process runs; the caller tells a stale lock from a foreign
        // one by pid and thisHost.
        return lock;
    }
    return std::nullopt;
}

bool removeLock(const QString& path) {
    return QFile::remove(path);
}

// The user's name and the group are filled in only when access fails. The group is set only when
// the device's group has both read and write bits, so it is the group that could help. userInGroup
// comes from the group database, not from this session's groups.
Access accessOf([[maybe_unused]] const QString& device) {
    Access access;
#ifndef Q_OS_WIN
    const QByteArray path = QFile::encodeName(device);
    if (::access(path.constData(), R_OK | W_OK) == 0) return access;
    access.readWrite = false;
    access.userName = userName();
    struct stat status {};
    if (::stat(path.constData(), &status) != 0) return access;
    const mode_t groupReadWrite = S_IRGRP | S_IWGRP;
    if ((status.st_mode & groupReadWrite) != groupReadWrite) return access;
    const group* entry = ::getgrgid(status.st_gid);
    if (entry == nullptr) return access;
    access.group = QString::fromLocal8Bit(entry->gr_name);
    const passwd* user = ::getpwuid(::geteuid());
    access.userInGroup = user != nullptr && groupListsUser(*entry, access.userName, user->pw_gid);
#endif
    return access;
}

QString programOf([[maybe_unused]] qint64 pid) {
#ifdef Q_OS_LINUX
    // The program's file name in full where this user may see it, else the kernel's short name.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // A deleted program's link ends in " (deleted)"; then, or when the link cannot be read, the
    // short name in comm is used, read up to 256 bytes with its newline trimmed.
    if (!program.isEmpty() && !program.endsWith(QLatin1String(" (deleted)"))) return QFileInfo(program).fileName();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) return QString::fromLocal8Bit(comm.read(256).trimmed());
#endif
    return {};
}

std::optional<Holder> holderOf([[maybe_unused]] const QString& device) {
#ifdef Q_OS_LINUX
    // The canonical path resolves links, so a process that opened the real node matches a device
    // given through a link. An empty result means the device does not exist.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty()) return std::nullopt;
    const qint64 self = QCoreApplication::applicationPid();
    // Each process's open files are links in /proc/<pid>/fd; another user's cannot be read
    // unless this is root, and those stay unknown.
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : processes) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        // Entries that are not numbers are skipped, as is this process so that its own open does
        // not count. The first match is returned.
        if (!number || pid == self) continue;
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(name));
        const QStringList entries = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (QFileInfo(descriptors.filePath(entry)).symLinkTarget() == target) {
                return Holder{pid, programOf(pid)};
            }
        }
    }
#endif
    return std::nullopt;
}

}  // namespace dalmora::port_access
