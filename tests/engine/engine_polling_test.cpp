/*
 * Drives the poll engine through EngineWorld, a harness of fakes, to check live polling: the order
 * in which slots are asked, which slot settings send nothing, how each kind of answer is told on
 * the host's two status panels, and when a model's driver is called. Each test sets slots, enters
 * polling through startPolling, queues answers on the fake port before a tick, then reads back the
 * frames written, the driver calls recorded and the engine state. A tick with nothing queued is
 * judged as silence.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine_world.h"

namespace dalmora {
namespace {

using testing::answer;
using testing::EngineWorld;
using testing::exceptionAnswer;
using testing::FakeParameterView;
using testing::request;
using testing::withCrc;
namespace es = engine_state;

// Starts polling: state 9 sets the interval, state 10 sends the first request.
void startPolling(EngineWorld& w) {
    w.state.Engine_State = es::kStartPolling;
    // After these two ticks the first request is already written, so a caller queues its answer
    // before the next tick, and that tick judges it and sends the following request.
    w.tick(2);
}

TEST(Polling, walksThePollableSlotsInTurnAndWrapsAround) {
    EngineWorld w;
    // The ID text becomes the station byte of the request, and the model picks the register count:
    // 22 for T3, 17 for ZC37.
    w.setSlot(2, "T3", "002");
    w.setSlot(9, "ZC37", "009");
    startPolling(w);
    // Each tick judges one queued answer and sends the next request, so six answers yield seven
    // requests, the seventh back at station 2 after the wrap.
    for (int round = 0; round < 3; ++round) {
        w.port.queue(answer(2, 4, 22));
        w.tick();
        w.port.queue(answer(9, 4, 17));
        w.tick();
    }
    const std::vector<Bytes> expected{request(2, 4, 4096, 22), request(9, 4, 4096, 17), request(2, 4, 4096, 22),
                                      request(9, 4, 4096, 17), request(2, 4, 4096, 22), request(9, 4, 4096, 17),
                                      request(2, 4, 4096, 22)};
    EXPECT_EQ(w.port.written, expected);
    // A good answer costs the driver two calls, a decode then a paint, so three answers per meter
    // give six calls each.
    ASSERT_EQ(w.t3.calls.size(), 6U);
    ASSERT_EQ(w.zc37.calls.size(), 6U);
    for (const auto& call : w.t3.calls) EXPECT_EQ(call.pollSlot, 2);
    for (const auto& call : w.zc37.calls) EXPECT_EQ(call.pollSlot, 9);
    EXPECT_EQ(w.t3.operations()[0], "Decode_Values_Block");
    EXPECT_EQ(w.t3.operations()[1], "Paint_Panel");
}

// One configuration of slots under which no slot may be polled, named for the test output.
struct QuietLineRow {
    const char* name;
    std::vector<std::tuple<int, const char*, const char*>> slots;  // index, model, ID
};

// gtest prints a parameter through this overload, so a failing row shows only its name.
void PrintTo(const QuietLineRow& row, std::ostream* os) { *os << row.name; }

class NoPollableSlot : public ::testing::TestWithParam<QuietLineRow> {};

TEST_P(NoPollableSlot, sendsNothingAndWaitsInStateTen) {
    EngineWorld w;
    for (const auto& [index, model, id] : GetParam().slots) w.setSlot(index, model, id);
    startPolling(w);
    // Twenty ticks give the engine every chance to send; with nothing pollable it must stay in
    // kValuesSend and leave the port and panels untouched.
    w.tick(20);
    EXPECT_TRUE(w.port.written.empty());
    EXPECT_EQ(w.state.Engine_State, es::kValuesSend);
    EXPECT_TRUE(w.host.panels.empty());
}

// Station 0, an ID that is not a number or exceeds 255, and a model that is missing or not an
// exact, case-sensitive name without trailing spaces each make a slot unpollable; the lambda names
// each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Engine, NoPollableSlot,
    ::testing::Values(QuietLineRow{"allSlotsEmpty", {}},
                      QuietLineRow{"idWithoutModelAndModelWithoutId", {{1, "---", "001"}, {4, "T3", "---"}}},
                      QuietLineRow{"broadcastStation", {{0, "T3", "000"}}},
                      QuietLineRow{"idNotANumber", {{0, "T3", "abc"}}},
                      QuietLineRow{"idBeyondAByte", {{0, "T3", "256"}}},
                      QuietLineRow{"modelNameNotExact", {{0, "t3", "001"}, {1, "N5", "002"}, {2, "T3 ", "003"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Polling, slotsEmptiedWhilePollingAreJudgedButNothingIsSent) {
    EngineWorld w;
    w.setSlot(2, "T3", "002");
    startPolling(w);
    // The slot is emptied after its request went out, so the answer is still judged against the
    // slot's current, empty ID.
    w.setSlot(2, "---", "---");
    w.tick();
    // Panels number slots from one: index 2 shows as No.3.
    EXPECT_EQ(w.host.panel(1), "No.3 Slot ; ID = ---");
    EXPECT_EQ(w.host.panel(2), "Read PV ,No Response !");
    // With the only slot emptied, no second request follows and the engine stays waiting in
    // kValuesCheck.
    w.tick(5);
    EXPECT_EQ(w.port.written.size(), 1U);
    EXPECT_EQ(w.state.Engine_State, es::kValuesCheck);
}

TEST(Polling, q71IsPolledAndReportedButNotDecodedOrPainted) {
    EngineWorld w;
    w.setSlot(5, "Q71", "017");
    startPolling(w);
    EXPECT_EQ(w.lastWritten(), request(17, 4, 4096, 22));
    w.port.queue(answer(17, 4, 22));
    w.tick();
    EXPECT_EQ(w.host.panel(1), "No.6 Slot ; ID = 017");
    EXPECT_EQ(w.host.panel(2), "Read PV ,CRC Ok !");
    // A Q71 slot gets the usual 22-register request and a CRC verdict, but its driver is never
    // asked to decode or paint.
    EXPECT_TRUE(w.q71.calls.empty());
}

// The live-values answer judged, as the main window's status bar tells it.
struct LiveAnswerRow {
    const char* name;
    Bytes incoming;
    const char* text;
    // True when a sound answer must reach the driver as its decode and paint calls.
    bool decoded;
};

void PrintTo(const LiveAnswerRow& row, std::ostream* os) { *os << row.name; }

Bytes brokenCrc() {
    Bytes bytes = answer(5, 4, 22);
    // Flipping the lowest bit of the last byte keeps the frame's shape but makes its CRC check
    // fail.
    bytes.back() ^= 0x01;
    return bytes;
}

class LiveAnswer : public ::testing::TestWithParam<LiveAnswerRow> {};

TEST_P(LiveAnswer, isToldInTheStatusBarAndDecodedOnlyWhenGood) {
    const LiveAnswerRow& row = GetParam();
    EngineWorld w;
    w.setSlot(2, "T3", "005");
    startPolling(w);
    // An empty row queues nothing, so the tick sees silence.
    if (!row.incoming.empty()) w.port.queue(row.incoming);
    w.tick();
    EXPECT_EQ(w.host.panel(1), "No.3 Slot ; ID = 005");
    EXPECT_EQ(w.host.panel(2), row.text);
    EXPECT_EQ(w.t3.calls.size(), row.decoded ? 2U : 0U);
    // Every verdict, good or bad, leaves the engine in kValuesCheck.
    EXPECT_EQ(w.state.Engine_State, es::kValuesCheck);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, LiveAnswer,
    ::testing::Values(LiveAnswerRow{"good", answer(5, 4, 22), "Read PV ,CRC Ok !", true},
                      LiveAnswerRow{"crcBroken", brokenCrc(), "Read PV ,CRC Error !", false},
                      LiveAnswerRow{"illegalFunction", exceptionAnswer(5, 4, 1), "Read PV ,Function Error !", false},
                      LiveAnswerRow{"illegalAddress", exceptionAnswer(5, 4, 2), "Read PV ,Address Error !", false},
                      LiveAnswerRow{"illegalValue", exceptionAnswer(5, 4, 3), "Read PV ,Data Error !", false},
                      LiveAnswerRow{"otherException", exceptionAnswer(5, 4, 4), "Read PV ,??? Error !", false},
                      LiveAnswerRow{"sixBytes", Bytes{5, 4, 2, 0, 1, 2}, "Read PV ,??? Error !", false},
                      // Sound frames that answer another request are not this meter's values.
                      LiveAnswerRow{"lateAnswerOfAnotherMeter", answer(2, 4, 22), "Read PV ,??? Error !", false},
                      LiveAnswerRow{"answerToAnotherFunction", answer(5, 3, 22), "Read PV ,??? Error !", false},
                      LiveAnswerRow{"exceptionOfAnotherMeter", exceptionAnswer(2, 4, 2), "Read PV ,??? Error !", false},
                      LiveAnswerRow{"silence", {}, "Read PV ,No Response !", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The open parameter window shows live values only of its own meter.
TEST(Polling, liveDecodeGetsTheWindowOnlyForTheWindowsSlot) {
    EngineWorld w;
    w.setSlot(2, "T3", "002");
    w.setSlot(9, "T3", "009");
    FakeParameterView view;
    w.views.open("T3", view);
    // Window_Slot binds the open T3 view to slot 9 only, though slot 2 runs the same model.
    w.state.Window_Slot = 9;
    startPolling(w);
    w.port.queue(answer(2, 4, 22));
    w.tick();
    w.port.queue(answer(9, 4, 22));
    w.tick();
    // Two calls per answer: index 0 is slot 2's decode, which gets no view; index 2 is slot 9's
    // decode, which gets the open view.
    ASSERT_EQ(w.t3.calls.size(), 4U);
    EXPECT_EQ(w.t3.calls[0].view, nullptr);
    EXPECT_EQ(w.t3.calls[2].view, &view);
    EXPECT_EQ(w.t3.calls[2].pollSlot, 9);
}

// A meter whose answer its driver cannot read (here 1 register where 22 were asked) is reported,
// and the meters after it go on being watched.
TEST(Polling, shortAnswerIsReportedAndTheNextSlotIsPolledNext) {
    EngineWorld w;
    w.setSlot(2, "T3", "002");
    w.setSlot(9, "ZC37", "009");
    // The fake driver reads 22 registers, so the one-register answer overruns it during decode.
    w.t3.readsRegisters = 22;
    startPolling(w);
    w.port.queue(answer(2, 4, 1));
    w.tick();
    EXPECT_EQ(w.host.panel(1), "No.3 Slot ; ID = 002");
    EXPECT_EQ(w.host.panel(2), "at Timer_Read_Timer() ;Wrong code: 9 ;Wrong reasons: Subscript out of range");
    // A failed decode is reported with its error text, the receive buffer is emptied and the
    // engine restarts polling, skipping the paint.
    EXPECT_EQ(w.state.Engine_State, es::kStartPolling);
    EXPECT_TRUE(w.state.Receive_Buffer.empty());
    EXPECT_EQ(w.t3.operations(), std::vector<std::string>{"Decode_Values_Block"});

    // Restarting polling takes two ticks, as at the start, and moves on to slot 9 rather than
    // asking slot 2 again.
    w.tick(2);
    EXPECT_EQ(w.lastWritten(), request(9, 4, 4096, 17));
    w.port.queue(answer(9, 4, 17));
    w.tick();
    EXPECT_EQ(w.lastWritten(), request(2, 4, 4096, 22));  // the faulty meter keeps its turn
}

TEST(Polling, requestSizesFollowTheModel) {
    for (const ModelInfo& model : kModels) {
        EngineWorld w;
        w.setSlot(0, std::string(model.name), "001");
        startPolling(w);
        // The live request asks function 4 for the model's liveCount registers.
        EXPECT_EQ(w.lastWritten(), request(1, 4, 4096, model.liveCount)) << model.name;

        FakeParameterView view;
        w.views.open(std::string(model.name), view);
        w.state.Window_Slot = 0;
        // With the model's window open on slot 0, a Read All asks function 3 from 0 for
        // allParamCount registers.
        w.state.Engine_State = es::kReadAllSend;
        w.tick();
        EXPECT_EQ(w.lastWritten(), request(1, 3, 0, model.allParamCount)) << model.name;
    }
}

}  // namespace
}  // namespace dalmora
