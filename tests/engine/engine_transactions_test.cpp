/*
 * Tests the engine's parameter-window transactions: writes and their read-back, full reads, commit
 * checks, and how a window's work pre-empts live polling. Each test sets Engine_State, ticks the
 * engine, and plays the meter by queueing frames on the fake port. It then checks the frames
 * written, the host's timer intervals, the operations recorded by the T3 driver and the status log
 * of the window. The fixture keeps Window_Slot equal to Poll_Slot, so the open window belongs to
 * the polled slot.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine_world.h"

namespace dalmora {
namespace {

using testing::answer;
using testing::EngineWorld;
using testing::exceptionAnswer;
using testing::FakeParameterView;
using testing::FakeScanList;
using testing::request;
namespace es = engine_state;

// Slot 2 (T3, ID 005) with its parameter window open on register 1 ("SV"), at 9600 baud.
class ParameterTransaction : public ::testing::Test {
protected:
    // Caption "SV" on register 1 is the name that appears in every status text below, such as
    // "Write SV ,CRC Ok !".
    ParameterTransaction() {
        w.state.serial.Baud_Rate = "9600";
        w.setSlot(2, "T3", "005");
        w.state.Poll_Slot = 2;
        view.captions[1] = "SV";
        w.views.open("T3", view);
        w.state.Window_Slot = 2;
        w.state.Current_Register = 1;
        w.state.Write_Value = 100;
    }

    EngineWorld w;
    FakeParameterView view;
};

// Two ticks from kWrite set the 120 ms interval and send the write. At 9600 baud the read-back
// takes 40 ms before sending the one-register read, which gives intervals {120, 40}.
TEST_F(ParameterTransaction, acceptedWriteIsReadBackAndPollingResumes) {
    w.state.Engine_State = es::kWrite;
    w.tick(2);
    EXPECT_EQ(w.port.written, std::vector<Bytes>{request(5, 6, 1, 100)});
    w.port.queue(request(5, 6, 1, 100));  // the meter echoes a write it took
    w.tick();
    EXPECT_EQ(w.state.Engine_State, es::kReadBack);
    w.tick(2);
    EXPECT_EQ(w.lastWritten(), request(5, 3, 1, 1));
    w.port.queue(answer(5, 3, 1));
    w.tick();

    EXPECT_EQ(w.state.Engine_State, es::kStartPolling);
    EXPECT_EQ(w.host.intervals, (std::vector<int>{120, 40}));
    EXPECT_EQ(w.t3.operations(), std::vector<std::string>{"Decode_Read_One"});
    EXPECT_EQ(w.t3.calls[0].view, &view);
    EXPECT_EQ(view.statusLog, (std::vector<std::string>{"Write SV ,Please Wait ... ", "Write SV ,CRC Ok !",
                                                        "Read SV ,Please Wait ... ", "Read SV ,CRC Ok !"}));
}

// An exception answer to the write leads to kReadAll, whose two ticks set 200 ms and then 800 ms
// while sending the 68-register read.
TEST_F(ParameterTransaction, refusedWriteReadsAllParametersAgain) {
    w.state.Engine_State = es::kWrite;
    w.tick(2);
    w.port.queue(exceptionAnswer(5, 6, 2));
    w.tick();
    EXPECT_EQ(view.status(), "Write SV ,Address Error !");
    EXPECT_EQ(w.state.Engine_State, es::kReadAll);
    w.tick(2);
    EXPECT_EQ(w.lastWritten(), request(5, 3, 0, 68));
    EXPECT_EQ(view.status(), "Read All Parameters ,Please Wait ... ");
    w.port.queue(answer(5, 3, 68));
    w.tick();

    EXPECT_EQ(w.state.Engine_State, es::kStartPolling);
    EXPECT_EQ(w.host.intervals, (std::vector<int>{120, 200, 800}));
    EXPECT_EQ(w.t3.operations(), std::vector<std::string>{"Decode_Read_All"});
    EXPECT_EQ(view.status(), "Read All Parameters ,CRC Ok !");
    // Panel 1 names slot index 2 as "No.3", counting from one, together with its station 5.
    EXPECT_EQ(w.host.panel(1), "No.3 Slot ; ID = 5");
}

// A closed port at kWriteSend beeps, reports on panel 2 and sends nothing; the engine then goes to
// kReadAll rather than back to polling.
TEST_F(ParameterTransaction, writeWithThePortClosedBeepsAndReadsAllInstead) {
    w.port.setOpen(false);
    w.state.Engine_State = es::kWriteSend;
    w.tick();
    EXPECT_EQ(w.state.Engine_State, es::kReadAll);
    EXPECT_EQ(w.host.beeps, 1);
    EXPECT_EQ(w.host.panel(2), "Serial port is not open !");
    EXPECT_TRUE(w.port.written.empty());
    EXPECT_TRUE(view.statusLog.empty());
}

// Three ticks cover kReadAll, kReadAllSend and kReadAllCheck; with nothing queued, the check
// reports No Response and never reaches the driver.
TEST_F(ParameterTransaction, unansweredReadAllIsToldAndCallsNoDriver) {
    w.state.Engine_State = es::kReadAll;
    w.tick(3);
    EXPECT_EQ(view.status(), "Read All Parameters ,No Response !");
    EXPECT_TRUE(w.t3.calls.empty());
    EXPECT_EQ(w.state.Engine_State, es::kStartPolling);
}

// commitParameter lets the driver's Write_Parameter fill Write_Value: 65535 - 4 = 65531 is -5 as a
// 16-bit two's complement word, and that word goes out unchanged in the write frame.
TEST_F(ParameterTransaction, commitLetsTheDriverSetTheValueBeforeTheWriteIsQueued) {
    w.t3.writeValue = 65535 - 4;  // -5 as the line carries it
    w.state.Engine_State = es::kValuesCheck;
    EXPECT_TRUE(w.engine.commitParameter(17, view));
    EXPECT_EQ(w.state.Current_Register, 17);
    EXPECT_EQ(w.state.Write_Value, 65531);
    EXPECT_EQ(w.state.Engine_State, es::kWrite);
    ASSERT_EQ(w.t3.operations(), std::vector<std::string>{"Write_Parameter"});
    EXPECT_EQ(w.t3.calls[0].view, &view);
    w.tick(2);
    EXPECT_EQ(w.lastWritten(), request(5, 6, 17, 65531));
}

// A driver error escapes commitParameter and leaves Engine_State as it was; with no window slot,
// the commit returns false and also changes nothing.
TEST_F(ParameterTransaction, failedCommitStoresNoState) {
    struct Refusing : ModelDriver {
        void Write_Parameter(DriverContext&) override { throw Error(13, "Type mismatch"); }
    } refusing;
    w.drivers.registerDriver("T3", refusing);
    w.state.Engine_State = es::kValuesCheck;
    EXPECT_THROW(w.engine.commitParameter(1, view), Error);
    EXPECT_EQ(w.state.Engine_State, es::kValuesCheck);

    w.state.Window_Slot = kNoWindowSlot;
    EXPECT_FALSE(w.engine.commitParameter(1, view));
    EXPECT_EQ(w.state.Engine_State, es::kValuesCheck);
}

// dpRegister 33 marks register 33 as the decimal point; an accepted write to it is followed by a
// full 68-register read instead of a read-back.
TEST_F(ParameterTransaction, acceptedWriteOfTheDecimalPointReadsAllInsteadOfReadingBack) {
    w.t3.dpRegister = 33;
    view.captions[33] = "DP";
    w.state.Current_Register = 33;
    w.state.Write_Value = 2;
    w.state.Engine_State = es::kWrite;
    w.tick(2);
    w.port.queue(request(5, 6, 33, 2));
    w.tick();
    EXPECT_EQ(view.status(), "Write DP ,CRC Ok !");
    EXPECT_EQ(w.state.Engine_State, es::kReadAll);
    w.tick(2);
    EXPECT_EQ(w.lastWritten(), request(5, 3, 0, 68));

    // Any other register is read back alone.
    w.state.Current_Register = 1;
    w.state.Engine_State = es::kWrite;
    w.tick(2);
    w.port.queue(request(5, 6, 1, 2));
    w.tick();
    EXPECT_EQ(w.state.Engine_State, es::kReadBack);
}

// The window hears "sent" with the 800 ms interval when the full read goes out, then "decoded" or
// "failed" after the check.
TEST_F(ParameterTransaction, readAllTellsTheWindowWhenItIsSentAndHowItWasJudged) {
    w.state.Engine_State = es::kReadAll;
    w.tick(2);
    w.port.queue(answer(5, 3, 68));
    w.tick();
    w.state.Engine_State = es::kReadAll;
    w.tick(3);  // unanswered
    EXPECT_EQ(view.readAllLog, (std::vector<std::string>{"sent 800", "decoded", "sent 800", "failed"}));

    // A decode that fails is no success either, and the failure still reaches the engine.
    struct Failing : ModelDriver {
        // Error 9 thrown from the decode shows on panel 2 with the same text format that the
        // failure-policy tests expect.
        void Decode_Read_All(DriverContext&) override { throw Error(9, "Subscript out of range"); }
    } failing;
    w.drivers.registerDriver("T3", failing);
    w.state.Engine_State = es::kReadAll;
    w.tick(2);
    w.port.queue(answer(5, 3, 68));
    w.tick();
    EXPECT_EQ(view.readAllLog.back(), "failed");
    EXPECT_EQ(w.host.panel(2), "at Timer_Read_Timer() ;Wrong code: 9 ;Wrong reasons: Subscript out of range");
}

// Each row is one commit attempt on register 1; a non-empty status means it is refused.
struct RefusalRow {
    std::int32_t writeValue;   // what the driver made of the window's control
    bool scaled;               // the register is scaled by the decimal point
    bool decoded;              // the window's latest Read All was decoded
    const char* status;        // the window's panel 2 afterwards; "" when the write is queued
};

// Values from 0 to 65535 are queued when the register is unscaled. A scaled register is refused
// until the window has decoded a full read. Each refusal beeps once and leaves the engine in
// kValuesCheck.
TEST_F(ParameterTransaction, commitRefusesWhatCannotGoOutAndSaysWhy) {
    const std::vector<RefusalRow> rows{
        {100, false, false, ""},
        {0, false, false, ""},
        {65535, false, false, ""},
        {-1, false, true, "Write SV ,Value not valid for this parameter !"},     // a list entry of none
        {65536, false, true, "Write SV ,Value not valid for this parameter !"},  // past 16 bits
        {100, true, false, "Write SV ,Read All Parameters first !"},
        {100, true, true, ""},
    };
    // The status log is cleared and beeps are counted from the previous total, so each row is
    // judged alone.
    for (const RefusalRow& row : rows) {
        view.statusLog.clear();
        view.decoded = row.decoded;
        w.t3.writeValue = row.writeValue;
        w.t3.scaledRegister = row.scaled ? 1 : -1;
        w.state.Engine_State = es::kValuesCheck;
        const int beeps = w.host.beeps;
        const bool queued = w.engine.commitParameter(1, view);
        EXPECT_EQ(queued, std::string(row.status).empty()) << row.writeValue;
        EXPECT_EQ(w.state.Engine_State, queued ? es::kWrite : es::kValuesCheck) << row.writeValue;
        EXPECT_EQ(w.host.beeps, beeps + (queued ? 0 : 1)) << row.writeValue;
        EXPECT_EQ(view.status(), row.status) << row.writeValue;
    }
}

// A window's work pre-empts live polling: the live answer in flight is never judged, and polling
// resumes with the slot it had asked.
struct PreEmptionRow {
    std::uint8_t state;
    std::vector<std::string> operations;  // what the window's work hands to the driver
};

void PrintTo(const PreEmptionRow& row, std::ostream* os) { *os << "state " << int(row.state); }

class PreEmption : public ::testing::TestWithParam<PreEmptionRow> {};

// Slots 2 and 9 are both T3 meters, so the live poll alternates between stations 2 and 9.
TEST_P(PreEmption, liveAnswerInFlightIsDroppedAndThatSlotIsAskedFirstAfterwards) {
    EngineWorld w;
    w.setSlot(2, "T3", "002");
    w.setSlot(9, "T3", "009");
    FakeParameterView view;
    w.views.open("T3", view);
    w.state.Window_Slot = 2;
    w.state.Current_Register = 1;
    w.state.Write_Value = 7;
    FakeScanList list;
    w.scanLists.list = &list;
    w.state.Saved_Baud = "19200";

    w.state.Engine_State = es::kStartPolling;
    w.tick(2);
    w.port.queue(answer(2, 4, 22));
    w.tick();
    // After slot 2's answer is judged, the poll for station 9 is the request in flight when the
    // window's work starts.
    ASSERT_EQ(w.lastWritten(), request(9, 4, 4096, 22));
    w.t3.calls.clear();

    // The queued answer for station 9 is never decoded as live values; only the operations listed
    // in the row reach the driver.
    w.port.queue(answer(9, 4, 22));  // arrives while the window's work runs
    w.state.Engine_State = GetParam().state;
    // The meters answer every request; a scan is stopped by the operator after a few probes.
    for (int ticks = 0; w.state.Engine_State != es::kStartPolling && ticks < 50; ++ticks) {
        const std::size_t sent = w.port.written.size();
        w.tick();
        if (w.port.written.size() > sent) {
            const Bytes& frame = w.lastWritten();
            // A write (function 6) is echoed back, and any read gets an answer sized by frame[5],
            // the low byte of the register count.
            w.port.queue(frame[1] == 6 ? frame : answer(frame[0], frame[1], frame[5]));
        }
        // At the sixth tick of a scan, the test restores the saved baud, reopens the port, clears
        // the line and returns to polling, as an operator stop would.
        if (GetParam().state == es::kScanStart && ticks == 5) {
            w.state.serial.Baud_Rate = w.state.Saved_Baud;
            Open_Port(w.port, w.state.serial);
            w.state.Engine_State = es::kStartPolling;
            w.port.incoming.clear();
        }
    }
    ASSERT_EQ(w.state.Engine_State, es::kStartPolling);
    // Every driver call during the window's work is recorded with window slot 2, never with the
    // polled slot 9.
    for (const auto& call : w.t3.calls) EXPECT_EQ(call.windowSlot, 2) << call.operation;
    EXPECT_EQ(w.t3.operations(), GetParam().operations);

    // Two ticks from kStartPolling send the next poll, which asks station 9 again because its
    // answer was dropped.
    w.tick(2);
    EXPECT_EQ(w.lastWritten(), request(9, 4, 4096, 22));
}

// A full read ends in one Decode_Read_All, a write ends in the Decode_Read_One of its read-back,
// and a scan calls no driver.
INSTANTIATE_TEST_SUITE_P(Engine, PreEmption,
                         ::testing::Values(PreEmptionRow{es::kReadAll, {"Decode_Read_All"}},
                                           PreEmptionRow{es::kWrite, {"Decode_Read_One"}},
                                           PreEmptionRow{es::kScanStart, {}}),
                         [](const auto& info) { return "state" + std::to_string(info.param.state); });

}  // namespace
}  // namespace dalmora
