/*
 * Checks the words the console uses for a serial port that fails to open, and how often it uses
 * them. summarizeOpenFailure gives the short status-bar text and explainOpenFailure the full text
 * with its remedy, both per OpenFailure kind and the fields set on it. staleLockRemovedText words
 * the journal line for a removed lock. PortTroubleReport is driven by openFailed, opened, closed
 * and mended, and it writes to an event log and calls back with summary and details for the status
 * bar. The fixture records both, so repeated attempts can be checked against what appears only
 * once.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/port_trouble_report.h"
#include "fakes/recording_event_log.h"
#include "link/port_trouble.h"

using namespace dalmora;
using Kind = OpenFailure::Kind;

namespace {

// Every failure is on port number 1, which the texts call COM1. The noSuch row sets number 7 and
// so reads COM7.
OpenFailure failure(Kind kind, std::string device = "/dev/ttyUSB0") {
    OpenFailure f;
    f.kind = kind;
    f.number = 1;
    f.device = std::move(device);
    return f;
}

// One row: a failure and the exact summary and full text expected for it.
struct TextCase {
    const char* name;
    OpenFailure failure;
    const char* summary;
    const char* text;
};

std::vector<TextCase> textCases() {
    // With a group and a user name, the remedy names that user in the adduser command.
    OpenFailure notInGroup = failure(Kind::NoPermission);
    notInGroup.group = "dialout";
    notInGroup.userName = "op";
    // This row differs from notInGroup only by userInGroup. That turns the advice from joining the
    // group into logging in again.
    OpenFailure addedSinceLogin = notInGroup;
    addedSinceLogin.userInGroup = true;
    // A device whose group may not read and write it either: the serial group is named all the same.
    OpenFailure closedDevice = failure(Kind::NoPermission, "/work/COM1");
    OpenFailure otherGroup = notInGroup;
    otherGroup.group = "uucp";
    // A lock file on a held port adds "(lock file …)" after the process. heldOpen has none, and
    // heldUnknown has neither pid nor program, so it reads "another program".
    OpenFailure heldByLock = failure(Kind::HeldByProgram);
    heldByLock.lockFile = "/var/lock/LCK..ttyUSB0";
    heldByLock.pid = 4242;
    heldByLock.program = "minicom";
    OpenFailure heldOpen = failure(Kind::HeldByProgram);
    heldOpen.pid = 77;
    heldOpen.program = "ModemManager";
    OpenFailure heldUnknown = failure(Kind::HeldByProgram);
    // A stale lock names the ended process by its pid. The foreign lock has no pid, and its text
    // says the lock names no program running here.
    OpenFailure stale = failure(Kind::StaleLock);
    stale.lockFile = "/var/lock/LCK..ttyUSB0";
    stale.pid = 4242;
    OpenFailure foreign = failure(Kind::ForeignLock);
    foreign.lockFile = "/var/lock/LCK..ttyUSB0";
    OpenFailure broken = failure(Kind::BrokenLink, "/dev/pts/9");
    // An empty device on a broken link gives "leads to nothing" in place of a path.
    OpenFailure brokenNowhere = failure(Kind::BrokenLink, "");
    OpenFailure other = failure(Kind::Other);
    other.systemText = "Input/output error";
    // No device is set, and the text for a port that does not exist carries no device in
    // parentheses.
    OpenFailure noSuch = failure(Kind::NoSuchPort, "");
    noSuch.number = 7;

    return {
        {"user outside the group", notInGroup, "COM1: no permission (group dialout)",
         "COM1 (/dev/ttyUSB0): no permission to read and write it. Serial ports belong to the group dialout: add "
         "the user op to it (sudo adduser op dialout), then log out and in again."},
        {"user added to the group since the login", addedSinceLogin, "COM1: no permission (group dialout; log in again)",
         "COM1 (/dev/ttyUSB0): no permission to read and write it. Serial ports belong to the group dialout; the "
         "user op is in it, but this session began before: log out and in again."},
        {"device no group may use", closedDevice, "COM1: no permission (group dialout)",
         "COM1 (/work/COM1): no permission to read and write it. Serial ports belong to the group dialout: add "
         "your user to it (sudo adduser $USER dialout), then log out and in again."},
        {"device of another group", otherGroup, "COM1: no permission (group uucp)",
         "COM1 (/dev/ttyUSB0): no permission to read and write it. Serial ports belong to the group uucp: add the "
         "user op to it (sudo adduser op uucp), then log out and in again."},
        {"lock of a running program", heldByLock, "COM1: in use by minicom (process 4242)",
         "COM1 (/dev/ttyUSB0) is in use by minicom (process 4242) (lock file /var/lock/LCK..ttyUSB0). Close the "
         "port there, or choose another one."},
        {"device open in another program", heldOpen, "COM1: in use by ModemManager (process 77)",
         "COM1 (/dev/ttyUSB0) is in use by ModemManager (process 77). Close the port there, or choose another one."},
        {"holder the system does not tell", heldUnknown, "COM1: in use by another program",
         "COM1 (/dev/ttyUSB0) is in use by another program. Close the port there, or choose another one."},
        {"stale lock this user may not remove", stale, "COM1: stale lock file /var/lock/LCK..ttyUSB0",
         "COM1 (/dev/ttyUSB0) is locked by /var/lock/LCK..ttyUSB0, left by process 4242, which has ended. Remove "
         "that file (sudo rm /var/lock/LCK..ttyUSB0); the console opens the port by itself then."},
        {"lock naming no program here", foreign, "COM1: locked by /var/lock/LCK..ttyUSB0",
         "COM1 (/dev/ttyUSB0) is locked by /var/lock/LCK..ttyUSB0, which names no program running on this "
         "computer. If no other program uses the port, remove that file (sudo rm /var/lock/LCK..ttyUSB0)."},
        {"folder link to a gone terminal", broken, "COM1: its link leads nowhere",
         "COM1: the link COM1 in the program folder leads to /dev/pts/9, which is not there."},
        {"folder link that cannot be read", brokenNowhere, "COM1: its link leads nowhere",
         "COM1: the link COM1 in the program folder leads to nothing."},
        {"no such port", noSuch, "COM7: no such port",
         "COM7: there is no such serial port on this computer. Setting -> Communication lists the ports there are."},
        {"anything else", other, "COM1: Input/output error",
         "COM1 (/dev/ttyUSB0) cannot be opened: Input/output error."},
    };
}

}  // namespace

// Each row is checked for both texts, and SCOPED_TRACE names the row that failed.
TEST(OpenFailureText, eachCauseIsToldInPlainWordsWithItsMend) {
    for (const TextCase& c : textCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summarizeOpenFailure(c.failure), c.summary);
        EXPECT_EQ(explainOpenFailure(c.failure), c.text);
    }
}

TEST(OpenFailureText, removedStaleLockNamesTheFileAndTheEndedProcess) {
    // The port number 3 appears as COM3, followed by the device, the lock path and the ended pid
    // 991.
    EXPECT_EQ(staleLockRemovedText(3, "/dev/ttyUSB1", "/var/lock/LCK..ttyUSB1", 991),
              "Removed /var/lock/LCK..ttyUSB1, the lock file of COM3 (/dev/ttyUSB1) left by process 991, which has "
              "ended");
}

// The engine tries a failing port every other tick: the journal must not fill with one cause.
class PortTroubleReportTest : public ::testing::Test {
protected:
    // Journal entries come back as "-1|" followed by the text, as every expectation below shows.
    dalmora::testing::RecordingEventLog journal;
    std::vector<std::pair<std::string, std::string>> shown;
    // Every status-bar update is recorded as a pair. An empty pair means the panel was cleared.
    PortTroubleReport report{journal, [this](const std::string& summary, const std::string& details) {
                                 shown.emplace_back(summary, details);
                             }};
};

TEST_F(PortTroubleReportTest, aCauseIsToldOnceHoweverOftenTheOpenFails) {
    // Fifty identical failures give one journal line and one status-bar update.
    for (int attempt = 0; attempt < 50; ++attempt) report.openFailed("COM1: no permission", "full text");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"-1|full text"}));
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"COM1: no permission", "full text"}}));
}

// Trace: A is told, B is new and told, the second B is silent, opened clears the panel with
// ("",""), and B after the successful open counts as new again in both places.
TEST_F(PortTroubleReportTest, aNewCauseIsToldAndTheOldOneAgainOnlyAfterTheOpenWorked) {
    report.openFailed("a", "cause A");
    report.openFailed("b", "cause B");
    report.openFailed("b", "cause B");
    report.opened();
    report.openFailed("b", "cause B");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"-1|cause A", "-1|cause B", "-1|cause B"}));
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"a", "cause A"}, {"b", "cause B"}, {"", ""}, {"b", "cause B"}}));
}

// The first closed clears the panel and the second adds nothing. The journal still remembers cause
// A across the close, so the same failure is shown again but not journalled again.
TEST_F(PortTroubleReportTest, aPortClosedOnPurposeClearsTheStatusBarButTheJournalStaysQuiet) {
    report.openFailed("a", "cause A");
    report.closed();
    report.closed();
    // Reopened by the engine and failing the same way: shown again, not journalled again.
    report.openFailed("a", "cause A");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"-1|cause A"}));
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"a", "cause A"}, {"", ""}, {"a", "cause A"}}));
}

// opened and closed with no trouble before them clear nothing. mended goes only to the journal,
// never to the status bar.
TEST_F(PortTroubleReportTest, aPortThatOpensWithoutTroubleShowsNothing) {
    report.opened();
    report.closed();
    report.mended("Removed the lock");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"-1|Removed the lock"}));
}
