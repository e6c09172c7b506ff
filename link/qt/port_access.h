#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace dalmora::port_access {

// What the operating system tells about a serial device that would not open: the only place of
// the console that asks it directly (lock files, file modes, groups, other processes). On Windows
// most of it is unknown, and the port's own words are told instead.

// A UUCP-style lock file of the device ("/var/lock/LCK..ttyUSB0"), where the serial port looks
// for one, and the process it names.
struct DeviceLock {
    QString path;
    qint64 pid = 0;          // 0: the file names none that can be read
    bool running = false;    // the process runs here, and is the program the file names (if it names one)
    bool thisHost = true;    // written on this computer (a lock naming another host cannot be judged)
    QString program;         // the running process's name, else the name written in the file
};

// The lock file of `device`, when there is one. `lockFolders` are searched in order; the default
// is where the serial port keeps its locks.
[[nodiscard]] std::optional<DeviceLock> lockOf(const QString& device, const QStringList& lockFolders = {});

// A lock file's text (see link/lock_file.h), its host judged against this computer's name.
[[nodiscard]] DeviceLock parseLock(const QByteArray& content);

// The folders the serial port keeps its lock files in, in the order it looks.
[[nodiscard]] QStringList lockFolders();

// The lock file's name for a device: "/dev/ttyUSB0" -> "LCK..ttyUSB0", "/dev/pts/3" -> "LCK..pts_3".
[[nodiscard]] QString lockFileName(const QString& device);

// Removes a lock file; false when this user may not.
[[nodiscard]] bool removeLock(const QString& path);

// Whether this user may read and write the device, and if not, the group that could.
struct Access {
    bool readWrite = true;
    QString group;             // the device's group, when that group may read and write it
    bool userInGroup = false;  // the group database lists the user in it (perhaps since this login)
    QString userName;
};
[[nodiscard]] Access accessOf(const QString& device);

// A process other than this one that has the device open, where the system tells it.
struct Holder {
    qint64 pid = 0;
    QString program;
};
[[nodiscard]] std::optional<Holder> holderOf(const QString& device);

// The name of a running process, empty when it cannot be told.
[[nodiscard]] QString programOf(qint64 pid);

}  // namespace dalmora::port_access
