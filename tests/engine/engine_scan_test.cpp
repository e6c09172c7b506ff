/*
 * Checks the engine's station scan: from kScanStart it probes stations 1 to 255 once each at four
 * baud rates in turn, writes each verdict into the open scan list, and then gives the line back at
 * the operator's saved rate. Tests either run a whole scan to its end or set Scan_Baud_Index,
 * Scan_Station_Index and the state by hand to judge one probe or one step. Saved_Baud holds the
 * operator's rate during a scan and is emptied once the line is restored. Tests judging a single
 * probe pass the probe request to w.asked before the kScanCheck tick.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_world.h"

namespace dalmora {
namespace {

using testing::answer;
using testing::EngineWorld;
using testing::exceptionAnswer;
using testing::FakeScanList;
using testing::request;
namespace es = engine_state;

TEST(Scan, fullScanProbesEveryStationAtFourBaudsAndGivesTheLineBack) {
    EngineWorld w;
    FakeScanList list;
    w.scanLists.list = &list;
    w.state.Saved_Baud = "19200";
    w.state.Scan_Baud_Index = 3;
    // Stale indices, which the start tick must reset.
    w.state.Scan_Station_Index = 99;
    w.state.Engine_State = es::kScanStart;

    int ticks = 0;
    do {
        w.tick();
        ++ticks;
    } while (w.state.Engine_State != es::kStartPolling && ticks < 5000);

    // One start tick, then 256 ticks per baud: one sends station 1, 254 judge and probe the next
    // station, and one judges station 255 and moves on.
    EXPECT_EQ(ticks, 1 + 4 * (1 + 255));
    ASSERT_EQ(w.port.written.size(), 4U * 255U);
    for (std::size_t k = 0; k < w.port.written.size(); ++k) {
        // k % 255 + 1 walks stations 1 to 255 once per baud; every probe is the same one-register
        // function 4 request.
        ASSERT_EQ(w.port.written[k], request(static_cast<std::uint8_t>(k % 255 + 1), 4, 7936, 1)) << k;
    }
    // The start tick chooses from the operator's baud, then every pass waits as its rate needs.
    EXPECT_EQ(w.host.intervals, (std::vector<int>{30, 30, 40, 60, 110}));
    std::vector<std::string> settings;
    // The port opens once per pass and once more at the operator's rate at the end.
    for (const auto& call : w.port.opened) settings.push_back(call.settings);
    EXPECT_EQ(settings, (std::vector<std::string>{"19200,N,8,2", "9600,N,8,2", "4800,N,8,2", "2400,N,8,2",
                                                  "19200,N,8,2"}));
    EXPECT_EQ(w.state.serial.Baud_Rate, "19200");
    EXPECT_EQ(list.caption, "Start");
    EXPECT_EQ(list.cellWrites, 4 * 255);
    // Cells are keyed by station and baud index; station 255 at the last baud was silent.
    EXPECT_EQ(list.cells.at({255, 3}), "---");
    EXPECT_EQ(w.host.beeps, 0);
    EXPECT_TRUE(w.state.Saved_Baud.empty());
    EXPECT_EQ(w.events.lines, (std::vector<std::string>{"-1|Scan started at 19200 baud",
                                                        "-1|Scan finished; the line is back at 19200 baud"}));
}

// Once given back, the saved rate is gone: a later close of the panel settings, or a later
// interruption, must not put the line back to the rate of an old scan.
TEST(Scan, savedBaudIsClearedWhenTheLineIsGivenBack) {
    EngineWorld w;
    w.state.serial.Baud_Rate = "2400";
    w.state.Saved_Baud = "9600";
    w.state.Scan_Baud_Index = 3;
    w.state.Scan_Station_Index = 254;
    w.state.Engine_State = es::kScanCheck;
    // Judging the last station at the last baud ends the scan, restores 9600 and empties
    // Saved_Baud in the same tick.
    w.tick();
    EXPECT_EQ(w.state.serial.Baud_Rate, "9600");
    EXPECT_TRUE(w.state.Saved_Baud.empty());
    w.port.opened.clear();
    // Later ticks must reopen nothing, since no saved rate remains.
    w.tick(3);
    EXPECT_TRUE(w.port.opened.empty());
}

// A window's request or a failure in the middle of a scan: the operator's baud is back before
// the interrupting step chooses its interval or sends anything.
struct InterruptRow {
    const char* name;
    std::uint8_t storedState;  // 0: a read failure of the port instead
    int interval;              // of the step that follows, at 19200
};

void PrintTo(const InterruptRow& row, std::ostream* os) { *os << row.name; }

class ScanInterrupted : public ::testing::TestWithParam<InterruptRow> {};

TEST_P(ScanInterrupted, restoresTheOperatorsBaudFirst) {
    const InterruptRow& row = GetParam();
    EngineWorld w;
    FakeScanList list;
    w.scanLists.list = &list;
    w.setSlot(0, "T3", "001");
    w.state.Saved_Baud = "19200";
    w.state.serial.Baud_Rate = "4800";
    w.state.Scan_Baud_Index = 2;
    w.state.Scan_Station_Index = 40;
    if (row.storedState != 0) {
        w.state.Engine_State = row.storedState;
    } else {
        // A read failure during a probe sends the engine straight to kStartPolling, with the
        // scan's baud still on the line.
        w.port.readError = error_number::kReadError;
        w.state.Engine_State = es::kScanCheck;
        w.tick();
        w.port.readError.reset();
        ASSERT_EQ(w.state.Engine_State, es::kStartPolling);
    }
    w.port.opened.clear();
    w.host.intervals.clear();

    // This one tick must reopen the port at 19200 before choosing the interval, so the interval is
    // the one for 19200.
    w.tick();

    ASSERT_EQ(w.port.opened.size(), 1U);
    EXPECT_EQ(w.port.opened[0].settings, "19200,N,8,2");
    EXPECT_EQ(w.host.intervals, std::vector<int>{row.interval});
    EXPECT_EQ(w.state.serial.Baud_Rate, "19200");
    EXPECT_TRUE(w.state.Saved_Baud.empty());
    EXPECT_EQ(list.caption, "Start");
    EXPECT_EQ(w.events.lines.back(), "-1|Scan interrupted; the line is back at 19200 baud");
}

INSTANTIATE_TEST_SUITE_P(Engine, ScanInterrupted,
                         ::testing::Values(InterruptRow{"readAll", es::kReadAll, 100},
                                           InterruptRow{"write", es::kWrite, 100},
                                           InterruptRow{"portFailure", 0, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// One probe judged: the cell of its station and baud, and the beeps the operator hears.
struct ProbeRow {
    const char* name;
    Bytes incoming;
    const char* cell;
    int beeps;
};

void PrintTo(const ProbeRow& row, std::ostream* os) { *os << row.name; }

Bytes probeWithBrokenCrc() {
    // The answered value 0x2100 and table entry 0x21 = HM15 make the found cell read HM15.
    Bytes bytes = answer(7, 4, 1, 0x2100);
    // Flipping one bit of the last byte breaks only the CRC.
    bytes.back() ^= 0x40;
    return bytes;
}

class ScanProbe : public ::testing::TestWithParam<ProbeRow> {};

TEST_P(ScanProbe, fillsTheCellOfItsStationAndBaud) {
    const ProbeRow& row = GetParam();
    EngineWorld w;
    FakeScanList list;
    w.scanLists.list = &list;
    w.state.Model_Code_Table.fill("---");
    w.state.Model_Code_Table[0x21] = "HM15";
    // Baud index 2 is 4800 and station index 6 is station 7, the station probed.
    w.state.Scan_Baud_Index = 2;
    w.state.Scan_Station_Index = 6;
    if (!row.incoming.empty()) w.port.queue(row.incoming);
    w.asked(request(7, 4, 7936, 1));
    w.state.Engine_State = es::kScanCheck;

    w.tick();

    // One tick writes only this cell, selects and scrolls to its row and probes station 8, staying
    // in kScanCheck.
    EXPECT_EQ(list.cells, (std::map<std::pair<int, int>, std::string>{{{7, 2}, row.cell}}));
    EXPECT_EQ(w.host.beeps, row.beeps);
    EXPECT_EQ(list.selectedRows, std::vector<int>{7});
    EXPECT_EQ(list.scrolledRows, std::vector<int>{7});
    EXPECT_EQ(w.port.written, std::vector<Bytes>{request(8, 4, 7936, 1)});
    EXPECT_EQ(w.state.Engine_State, es::kScanCheck);
    const std::vector<std::string> found{"-1|Scan found HM15 at station 7, 4800 baud"};
    // Only a find is journalled; two beeps mark a CRC error or exception codes 1 to 3.
    EXPECT_EQ(w.events.lines, row.beeps == 1 ? found : std::vector<std::string>{});
}

// Exception code 4 and any frame from station 6 count as silence: no cell text, no beep.
INSTANTIATE_TEST_SUITE_P(
    Engine, ScanProbe,
    ::testing::Values(ProbeRow{"meterFound", answer(7, 4, 1, 0x2100), "HM15", 1},
                      ProbeRow{"crcError", probeWithBrokenCrc(), "CRC Error !", 2},
                      ProbeRow{"illegalFunction", exceptionAnswer(7, 4, 1), "??? Error !", 2},
                      ProbeRow{"illegalAddress", exceptionAnswer(7, 4, 2), "??? Error !", 2},
                      ProbeRow{"illegalValue", exceptionAnswer(7, 4, 3), "??? Error !", 2},
                      ProbeRow{"otherException", exceptionAnswer(7, 4, 4), "---", 0},
                      // The late reply of the station probed before is not a find at this one.
                      ProbeRow{"answerOfThePreviousStation", answer(6, 4, 1, 0x2100), "---", 0},
                      ProbeRow{"exceptionOfThePreviousStation", exceptionAnswer(6, 4, 2), "---", 0},
                      ProbeRow{"silence", {}, "---", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scan, lastStationOfABaudMovesToTheNextBaud) {
    EngineWorld w;
    w.state.Scan_Baud_Index = 1;
    w.state.Scan_Station_Index = 254;
    w.state.Engine_State = es::kScanCheck;
    // The last station of a baud sends nothing; it resets the station, advances the baud and hands
    // over to kScanSend.
    w.tick();
    EXPECT_EQ(w.state.Engine_State, es::kScanSend);
    EXPECT_EQ(w.state.Scan_Baud_Index, 2);
    EXPECT_EQ(w.state.Scan_Station_Index, 0);
    EXPECT_TRUE(w.port.written.empty());
    // The next tick switches to the new rate, here 4800, and probes station 1.
    w.tick();
    EXPECT_EQ(w.state.serial.Baud_Rate, "4800");
    EXPECT_EQ(w.lastWritten(), request(1, 4, 7936, 1));
}

TEST(Scan, sendPastTheLastBaudGoesBackToPolling) {
    EngineWorld w;
    w.state.Scan_Baud_Index = 4;
    w.state.Engine_State = es::kScanSend;
    // Baud index 4 is past the last rate, so the send tick gives up the scan without a probe.
    w.tick();
    EXPECT_EQ(w.state.Engine_State, es::kStartPolling);
    EXPECT_TRUE(w.port.written.empty());
    EXPECT_EQ(w.state.serial.Baud_Rate, "19200");
}

// The panel settings window may be closed while a scan runs; the probes go on without a list.
TEST(Scan, goesOnWithoutAnOpenScanList) {
    EngineWorld w;
    w.state.Scan_Station_Index = 3;
    w.port.queue(answer(4, 4, 1, 0x2100));
    w.asked(request(4, 4, 7936, 1));
    w.state.Engine_State = es::kScanCheck;
    // With no list assigned, the find still beeps and the next station is still probed.
    w.tick();
    EXPECT_EQ(w.host.beeps, 1);
    EXPECT_EQ(w.lastWritten(), request(5, 4, 7936, 1));
    EXPECT_EQ(w.state.Engine_State, es::kScanCheck);
}

}  // namespace
}  // namespace dalmora
