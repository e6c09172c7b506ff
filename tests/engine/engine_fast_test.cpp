// Fast timing: the engine asks for its next tick as soon as an answer is whole and the line has
// been silent, and otherwise keeps the design's interval. The steps and what they show are the
// design's; the simulator tests show the timing on a line.

#include <gtest/gtest.h>

#include "console/poll_timing.h"
#include "engine_world.h"

namespace dalmora::testing {
namespace {

namespace es = engine_state;

TEST(FrameSilenceTest, isThreeAndAHalfCharactersOfTheLineAndAtLeast1750us) {
    struct Row {
        SerialSettings serial;
        long long us;
    };
    const Row rows[] = {
        {{"COM1", "19200", "2", "8", "None"}, 2006},   // 11 bits: 2005.2 us
        {{"COM1", "9600", "1", "8", "None"}, 3646},    // 10 bits
        {{"COM1", "2400", "1", "8", "Even"}, 16042},   // 11 bits with the parity bit
        {{"COM1", "4800", "2", "7", "Odd"}, 8021},     // 11 bits
        {{"COM1", "19200", "1.5", "8", "None"}, 1915},  // 10.5 bits
        {{"COM1", "38400", "1", "8", "None"}, 1750},   // 912 us: the shortest silence instead
        {{"COM1", "fast", "2", "8", "None"}, 0},        // no rate: timed as designed
        {{"COM1", "", "2", "8", "None"}, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(frameSilence(row.serial).count(), row.us) << row.serial.Baud_Rate << "," << row.serial.Stop_Bits;
    }
}

TEST(AnswerCompleteTest, isTheLengthAskedForOrAnExceptionsFiveBytes) {
    const ExpectedAnswer live = answerToRead(kReadInput, 22);
    const ExpectedAnswer write = answerToWrite();
    struct Row {
        const char* what;
        ExpectedAnswer expected;
        std::size_t waiting;
        Bytes head;
        bool complete;
    };
    const Row rows[] = {
        {"nothing yet", live, 0, {}, false},
        {"one byte short", live, 48, {1, 0x04}, false},
        {"whole", live, 49, {1, 0x04}, true},
        {"longer than asked", live, 60, {1, 0x04}, true},
        {"exception", live, 5, {1, 0x84}, true},
        {"five bytes of a read answer", live, 5, {1, 0x04}, false},
        {"four bytes of an exception", live, 4, {1, 0x84}, false},
        {"exception to another function", live, 5, {1, 0x83}, false},
        {"write echo", write, 8, {1, 0x06}, true},
        {"write echo cut", write, 7, {1, 0x06}, false},
        {"write refused", write, 5, {1, 0x86}, true},
        {"read of 140 registers", answerToRead(kReadHolding, 140), 285, {1, 0x03}, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(answerComplete(row.expected, row.waiting, row.head), row.complete) << row.what;
    }
}

class FastEngineTest : public ::testing::Test, public EngineWorld {
protected:
    static constexpr long long kSilence = 2006;  // 19200 baud, 8N2

    // Polling slot 0's T3 meter (station 1), its first request on the line.
    void startPolling() {
        setSlot(0, "T3", "001");
        state.Engine_State = es::kStartPolling;
        tick();  // state 9: only the interval
        tick();  // state 10: the request
        ASSERT_EQ(lastWritten(), request(1, 4, 4096, 22));
    }
};

TEST_F(FastEngineTest, designTimingNeverTicksEarly) {
    startPolling();
    port.arrive(answer(1, 4, 22));
    tick();
    port.arrive(answer(1, 4, 22));
    EXPECT_TRUE(host.earlyTicks.empty());
    EXPECT_EQ(host.panel(2), "Read PV ,CRC Ok !");
}

TEST_F(FastEngineTest, answerIsJudgedOnlyWhenWholeAndTheLineSilent) {
    engine.setPollTiming(PollTiming::Fast);
    startPolling();
    EXPECT_FALSE(host.earlyTickDue) << "a request on the line waits for its answer";

    const Bytes whole = answer(1, 4, 22);
    port.arrive(Bytes(whole.begin(), whole.begin() + 20));
    port.arrive(Bytes(whole.begin() + 20, whole.end() - 1));
    EXPECT_FALSE(host.earlyTickDue) << "48 of 49 bytes";
    port.arrive(Bytes(whole.end() - 1, whole.end()));
    ASSERT_TRUE(host.earlyTickDue);
    EXPECT_EQ(host.earlyTicks.back(), kSilence);

    host.earlyTickDue = false;
    tick();
    EXPECT_EQ(host.panel(2), "Read PV ,CRC Ok !");
    EXPECT_EQ(t3.operations(), (std::vector<std::string>{"Decode_Values_Block", "Paint_Panel"}));
    EXPECT_EQ(port.written.size(), 2U) << "and the next request went out in the same tick";
    EXPECT_FALSE(host.earlyTickDue);
}

// Bytes after a whole answer mean the line is not silent yet: the wait starts again, and the
// check then reads them all, as the design's wait would have.
TEST_F(FastEngineTest, bytesAfterAWholeAnswerPutTheCheckOff) {
    engine.setPollTiming(PollTiming::Fast);
    startPolling();
    port.arrive(answer(1, 4, 22));
    port.arrive({0x55});
    port.arrive({0xAA});
    EXPECT_EQ(host.earlyTicks.size(), 4U) << "one early tick after state 9, then one per arrival";
    tick();
    EXPECT_EQ(host.panel(2), "Read PV ,CRC Error !");
    EXPECT_TRUE(t3.operations().empty());
}

TEST_F(FastEngineTest, exceptionAnswerIsWholeAtFiveBytes) {
    engine.setPollTiming(PollTiming::Fast);
    startPolling();
    port.arrive(exceptionAnswer(1, 4, 2));
    ASSERT_TRUE(host.earlyTickDue);
    tick();
    EXPECT_EQ(host.panel(2), "Read PV ,Address Error !");
}

// No answer, or one that stays short: nothing is asked of the host, so the interval ends the
// wait, and the check tells what the design's would.
TEST_F(FastEngineTest, missingOrShortAnswerWaitsTheInterval) {
    engine.setPollTiming(PollTiming::Fast);
    startPolling();
    EXPECT_EQ(host.lastInterval(), 100);
    tick();
    EXPECT_EQ(host.panel(2), "Read PV ,No Response !");
    const Bytes whole = answer(1, 4, 22);
    port.arrive(Bytes(whole.begin(), whole.begin() + 11));
    EXPECT_FALSE(host.earlyTickDue);
    tick();
    EXPECT_EQ(host.panel(2), "Read PV ,CRC Error !");
}

// The steps that only choose an interval, and a judged answer with nothing to send after it,
// are followed by the next step after the line's silence: a Read All does not wait 100 ms before
// it goes out, nor 400 ms after it is judged.
TEST_F(FastEngineTest, stepsThatPutNothingOnTheLineFollowAfterTheSilence) {
    engine.setPollTiming(PollTiming::Fast);
    FakeParameterView window;
    views.open("T3", window);
    startPolling();
    state.Window_Slot = 0;
    state.Engine_State = es::kReadAll;
    port.arrive(answer(1, 4, 22));  // the live answer in flight when the window asked
    ASSERT_TRUE(host.earlyTickDue);

    struct Step {
        std::uint8_t state;
        bool early;  // an early tick asked for after it
    };
    const Step steps[] = {
        {es::kReadAllSend, true},     // 6: interval only
        {es::kReadAllCheck, false},   // 7: the Read All went out
    };
    for (const Step& step : steps) {
        host.earlyTickDue = false;
        tick();
        EXPECT_EQ(state.Engine_State, step.state);
        EXPECT_EQ(host.earlyTickDue, step.early) << int(step.state);
    }
    EXPECT_EQ(lastWritten(), request(1, 3, 0, 68));
    port.arrive(answer(1, 3, 68));
    ASSERT_TRUE(host.earlyTickDue);
    tick();  // 8: judged
    EXPECT_EQ(window.status(), "Read All Parameters ,CRC Ok !");
    EXPECT_TRUE(host.earlyTickDue) << "polling resumes after the silence";
    tick();  // 9
    EXPECT_TRUE(host.earlyTickDue);
    tick();  // 10: the live request
    EXPECT_EQ(lastWritten(), request(1, 4, 4096, 22));
    EXPECT_FALSE(host.earlyTickDue);
}

TEST_F(FastEngineTest, idleEngineWaitsTheInterval) {
    engine.setPollTiming(PollTiming::Fast);
    state.Engine_State = es::kStartPolling;
    tick();
    EXPECT_TRUE(host.earlyTickDue);
    tick();  // state 10 with nothing to poll stays 10
    EXPECT_EQ(state.Engine_State, es::kValuesSend);
    EXPECT_FALSE(host.earlyTickDue) << "no meter to poll: no spinning";
    port.arrive({0x01, 0x02});
    EXPECT_FALSE(host.earlyTickDue) << "noise on an idle line brings no tick";
}

TEST_F(FastEngineTest, rateWithoutTimingIsTimedAsDesigned) {
    engine.setPollTiming(PollTiming::Fast);
    state.serial.Baud_Rate = "fast";
    startPolling();
    port.arrive(answer(1, 4, 22));
    EXPECT_FALSE(host.earlyTickDue);
}

TEST_F(FastEngineTest, backToDesignTimingCallsOffAnEarlyTick) {
    engine.setPollTiming(PollTiming::Fast);
    startPolling();
    port.arrive(answer(1, 4, 22));
    ASSERT_TRUE(host.earlyTickDue);
    engine.setPollTiming(PollTiming::AsDesigned);
    EXPECT_FALSE(host.earlyTickDue);
    EXPECT_EQ(engine.pollTiming(), PollTiming::AsDesigned);
    port.arrive({0x01});
    EXPECT_FALSE(host.earlyTickDue);
}

}  // namespace
}  // namespace dalmora::testing
