/*
 * Turns an OpenFailure record into text for the operator: a full paragraph with a remedy, a short
 * line for a status bar, and a journal line for a removed stale lock. Three helpers build the
 * shared pieces: the port label, the phrase naming whoever holds the port, and the permission
 * paragraph. Both public switches have one case per Kind, and Other leaves the switch to fall back
 * on the system's own words.
 */
#include "link/port_trouble.h"

namespace dalmora {

namespace {

// Number 1 with "/dev/ttyUSB0" gives "COM1 (/dev/ttyUSB0)"; an empty device gives a bare "COM1".
std::string portText(int number, const std::string& device) {
    std::string text = "COM" + std::to_string(number);
    if (!device.empty()) text += " (" + device + ")";
    return text;
}

// Uses as much as is known: program and pid give "prog (process 812)", one alone gives just that
// one, and neither gives "another program". A pid of zero or below counts as unknown.
std::string holderText(const OpenFailure& failure) {
    if (!failure.program.empty() && failure.pid > 0) {
        return failure.program + " (process " + std::to_string(failure.pid) + ")";
    }
    if (!failure.program.empty()) return failure.program;
    if (failure.pid > 0) return "process " + std::to_string(failure.pid);
    return "another program";
}

// An empty group falls back to kSerialGroup. userInGroup picks the remedy: a fresh login when the
// user is already listed, otherwise adduser followed by a new login.
std::string permissionText(const OpenFailure& failure, const std::string& port) {
    const std::string group = failure.group.empty() ? kSerialGroup : failure.group;
    const std::string user = failure.userName.empty() ? "your user" : "the user " + failure.userName;
    std::string text = port + ": no permission to read and write it. ";
    if (failure.userInGroup) {
        // Group membership is taken at login: a user added later has to log in again.
        return text + "Serial ports belong to the group " + group + "; " + user +
               " is in it, but this session began before: log out and in again.";
    }
    // With no known name the command shows "$USER", so it still works when pasted into a shell.
    const std::string who = failure.userName.empty() ? "$USER" : failure.userName;
    return text + "Serial ports belong to the group " + group + ": add " + user + " to it (sudo adduser " + who +
           " " + group + "), then log out and in again.";
}

}  // namespace

std::string explainOpenFailure(const OpenFailure& failure) {
    const std::string port = portText(failure.number, failure.device);
    // The bare "COMn" label, used where the device is missing or is itself the problem.
    const std::string com = "COM" + std::to_string(failure.number);
    switch (failure.kind) {
    case OpenFailure::Kind::NoSuchPort:
        return com + ": there is no such serial port on this computer. Setting -> Communication lists the ports "
                     "there are.";
    case OpenFailure::Kind::BrokenLink:
        // For BrokenLink, device holds the link's target; an empty target reads as "leads to
        // nothing".
        return com + ": the link " + com + " in the program folder leads to " +
               (failure.device.empty() ? std::string("nothing") : failure.device + ", which is not there") + ".";
    case OpenFailure::Kind::NoPermission:
        return permissionText(failure, port);
    case OpenFailure::Kind::HeldByProgram: {
        std::string text = port + " is in use by " + holderText(failure);
        if (!failure.lockFile.empty()) text += " (lock file " + failure.lockFile + ")";
        return text + ". Close the port there, or choose another one.";
    }
    case OpenFailure::Kind::StaleLock:
        // A pid above zero names the ended process; otherwise the text says "a program".
        return port + " is locked by " + failure.lockFile + ", left by " +
               (failure.pid > 0 ? "process " + std::to_string(failure.pid) : std::string("a program")) +
               ", which has ended. Remove that file (sudo rm " + failure.lockFile +
               "); the console opens the port by itself then.";
    case OpenFailure::Kind::ForeignLock:
        return port + " is locked by " + failure.lockFile +
               ", which names no program running on this computer. If no other program uses the port, remove "
               "that file (sudo rm " +
               failure.lockFile + ").";
    case OpenFailure::Kind::Other:
        break;
    }
    // Reached for Other; an empty systemText gives "no reason given".
    return port + " cannot be opened: " + (failure.systemText.empty() ? "no reason given" : failure.systemText) + ".";
}

// Mirrors explainOpenFailure case by case, but starts with "COMn: " and leaves out the device
// path.
std::string summarizeOpenFailure(const OpenFailure& failure) {
    const std::string com = "COM" + std::to_string(failure.number) + ": ";
    switch (failure.kind) {
    case OpenFailure::Kind::NoSuchPort: return com + "no such port";
    case OpenFailure::Kind::BrokenLink: return com + "its link leads nowhere";
    case OpenFailure::Kind::NoPermission:
        // Gives "COM1: no permission (group dialout; log in again)" when the user is already in
        // the group, and drops the "; log in again" part otherwise.
        return com + "no permission (group " + (failure.group.empty() ? kSerialGroup : failure.group) +
               (failure.userInGroup ? "; log in again)" : ")");
    case OpenFailure::Kind::HeldByProgram: return com + "in use by " + holderText(failure);
    case OpenFailure::Kind::StaleLock: return com + "stale lock file " + failure.lockFile;
    case OpenFailure::Kind::ForeignLock: return com + "locked by " + failure.lockFile;
    case OpenFailure::Kind::Other: break;
    }
    // Other shows the system text alone, or "cannot be opened" when there is none.
    return com + (failure.systemText.empty() ? "cannot be opened" : failure.systemText);
}

// A pid of zero or below gives "a program", matching the StaleLock wording in explainOpenFailure.
std::string staleLockRemovedText(int number, const std::string& device, const std::string& lockFile,
                                 std::int64_t pid) {
    return "Removed " + lockFile + ", the lock file of " + portText(number, device) + " left by " +
           (pid > 0 ? "process " + std::to_string(pid) : std::string("a program")) + ", which has ended";
}

}  // namespace dalmora
