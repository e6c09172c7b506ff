// The simulated meters without a line: register maps, answers, process behaviour, faults.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "fakes/fake_serial_port.h"
#include "link/modbus.h"
#include "sim/meter.h"
#include "meter_exchange.h"

namespace dalmora::sim {
namespace {

// The meter's sound answer to `asked`, judged.
ResponseResult answered(Meter& meter, const Bytes& asked) { return judged(asked, meter.answer(asked)); }

// Every request in this file is first addressed to station 7, so the meter must start there. The
// model string is looked up with findModel and its result is dereferenced unchecked, so only names
// in the meter's model list may be passed.
MeterSetup setupOf(const std::string& model, std::vector<InitialValue> registers = {}, double pv = 25.0) {
    MeterSetup setup;
    setup.station = 7;
    setup.modelCode = findModel(model)->code;
    setup.pv = pv;
    setup.noise = 0;
    setup.registers = std::move(registers);
    return setup;
}

// readRegister's result is dereferenced without a check, so callers pass only registers the model
// holds.
std::uint16_t read(Meter& meter, int reg) { return *meter.readRegister(static_cast<std::uint16_t>(reg)); }

// The sizes the console asks for, per model: the whole parameter block and the live block must
// be answered, one register more must not.
struct MapRow {
    // Matched against the meter's model list by name, as setupOf does.
    const char* model;
    // Count of holding registers from address 0, the block a read of function 3 may ask for in one
    // go.
    int holding;
    // Count of live input registers from 4096, read with function 4.
    int live;
    // The value register 7936 reports in its high byte.
    std::uint8_t code;
};
// Names the parameter by its model in gtest failure output.
void PrintTo(const MapRow& row, std::ostream* out) { *out << row.model; }
class ModelMapTest : public ::testing::TestWithParam<MapRow> {};

TEST_P(ModelMapTest, answersExactlyTheBlocksTheConsoleReads) {
    const MapRow row = GetParam();
    Meter meter(setupOf(row.model));

    // A read reply is station, function, byte count, two bytes per register, then two CRC bytes:
    // for T3's 68 registers, 5 + 136 = 141 bytes.
    const Bytes all = meter.answer(request(7, 3, 0, row.holding));
    EXPECT_EQ(all.size(), 5U + 2U * row.holding);
    EXPECT_EQ(judged(request(7, 3, 0, row.holding), all), ResponseResult::Accepted);
    // The byte count field is one byte, so it is compared modulo 256: HM15's 140 registers give
    // 280, which appears as 24.
    EXPECT_EQ(all[2], (2 * row.holding) & 0xFF);
    const Bytes live = meter.answer(request(7, 4, 4096, row.live));
    EXPECT_EQ(live.size(), 5U + 2U * row.live);
    EXPECT_EQ(judged(request(7, 4, 4096, row.live), live), ResponseResult::Accepted);
    // T3's code 64 becomes 64 << 8 = 16384 in the register.
    const Bytes code = meter.answer(request(7, 4, 7936, 1));
    EXPECT_EQ(registerAt(code, 0), row.code << 8);

    // Each of these asks past a block's end, before its start or in the wrong block, and must come
    // back as exception 2.
    EXPECT_EQ(answered(meter, request(7, 3, 0, row.holding + 1)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 3, row.holding, 1)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 4, 4096, row.live + 1)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 4, 4095, 1)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 4, 7936, 2)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 4, 0, 1)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 3, 4096, 1)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 6, row.holding, 1)), ResponseResult::IllegalAddress);
    EXPECT_EQ(answered(meter, request(7, 6, 4096, 1)), ResponseResult::IllegalAddress);
    // A read of zero registers is refused with exception 3, not 2.
    EXPECT_EQ(answered(meter, request(7, 3, 0, 0)), ResponseResult::IllegalValue);
    // Each unsupported function gets a five-byte exception frame with the high bit set on the
    // function, for example 0x10 gives 0x90, and exception code 1.
    for (int function : {1, 2, 5, 0x0F, 0x10, 0x2B}) {
        EXPECT_EQ(meter.answer(request(7, function, 0, 1)),
                  withCrc({7, static_cast<std::uint8_t>(function | 0x80), 1}))
            << "function " << function;
    }
}

// gtest parameter names may not hold a comma, so the lambda keeps the text before the first one:
// "N5,N6,N8" becomes "N5".
INSTANTIATE_TEST_SUITE_P(Models, ModelMapTest,
                         ::testing::Values(MapRow{"T3", 68, 22, 64}, MapRow{"N5,N6,N8", 68, 22, 65},
                                           MapRow{"Q71", 70, 22, 66}, MapRow{"HM15", 140, 29, 67},
                                           MapRow{"RWN5D8", 140, 29, 69}, MapRow{"ZC37", 58, 17, 70}),
                         [](const auto& info) {
                             std::string name = info.param.model;
                             return name.substr(0, name.find(','));
                         });

// 68 is not among the codes in the model table above, yet the meter reports it unchanged and still
// answers T3's live block of 22 registers.
TEST(MeterTest, modelCodeTheConsoleDoesNotDriveUsesTheT3LayoutAndReportsItsOwnCode) {
    MeterSetup setup = setupOf("T3");
    setup.modelCode = 68;
    Meter meter(setup);
    EXPECT_EQ(registerAt(meter.answer(request(7, 4, 7936, 1)), 0), 68 << 8);
    EXPECT_EQ(answered(meter, request(7, 4, 4096, 22)), ResponseResult::Accepted);
}

// Where each family keeps SV, DP and PV: a written SV and a written DP show on the next read.
struct ScalingRow {
    // Holding register that keeps SV.
    const char* model;
    int svRegister;    // holding
    // Holding register whose code sets the decimal places of PV.
    int dpRegister;    // holding
    int oneDecimal;    // DP code for one decimal
    int twoDecimals;
    // Live register where PV is read.
    int pvLive;
    // Live register where SV is read; HM15 and RWN5D8 keep it at 4109, the others at 4097.
    int svLive;
};
void PrintTo(const ScalingRow& row, std::ostream* out) { *out << row.model; }
class ScalingTest : public ::testing::TestWithParam<ScalingRow> {};

// PV 25.0 with one decimal reads 250; after the write of two decimals it reads 2500. SV is not
// rescaled: the raw 300 written before stays 300.
TEST_P(ScalingTest, writtenSvAndDpShowOnTheNextPoll) {
    const ScalingRow row = GetParam();
    Meter meter(setupOf(row.model, {{static_cast<std::uint16_t>(row.dpRegister), static_cast<std::uint16_t>(row.oneDecimal)},
                                    {static_cast<std::uint16_t>(row.svRegister), 250}},
                        25.0));
    EXPECT_EQ(read(meter, row.pvLive), 250);
    EXPECT_EQ(read(meter, row.svLive), 250);

    EXPECT_EQ(answered(meter, request(7, 6, row.svRegister, 300)), ResponseResult::Accepted);
    EXPECT_EQ(read(meter, row.svLive), 300);

    // A sound write of function 6 is answered with an exact copy of the request, CRC included.
    const Bytes echo = meter.answer(request(7, 6, row.dpRegister, row.twoDecimals));
    EXPECT_EQ(echo, request(7, 6, row.dpRegister, row.twoDecimals));
    EXPECT_EQ(read(meter, row.pvLive), 2500) << "PV 25.0 shown with two decimals";
    EXPECT_EQ(read(meter, row.svLive), 300) << "SV keeps its register value";
}

INSTANTIATE_TEST_SUITE_P(Families, ScalingTest,
                         ::testing::Values(ScalingRow{"T3", 0, 33, 1, 2, 4096, 4097},
                                           ScalingRow{"N5,N6,N8", 0, 33, 1, 2, 4096, 4097},
                                           ScalingRow{"Q71", 0, 33, 1, 2, 4096, 4097},
                                           ScalingRow{"ZC37", 0, 24, 1, 2, 4096, 4097},
                                           ScalingRow{"HM15", 0, 26, 83, 84, 4096, 4109},
                                           ScalingRow{"RWN5D8", 0, 26, 83, 84, 4096, 4109}),
                         [](const auto& info) {
                             std::string name = info.param.model;
                             return name.substr(0, name.find(','));
                         });

// With DP code 0 in register 24, PV 25.0 reads 25; writing 2 to register 33 changes neither the
// reading nor the baud rate the meter reports.
TEST(MeterTest, zc37ScalesByRegister24NotByItsBaudRegister33) {
    Meter meter(setupOf("ZC37", {{24, 0}}, 25.0));
    EXPECT_EQ(read(meter, 4096), 25);
    meter.setRegister(33, 2);
    EXPECT_EQ(read(meter, 4096), 25);
    EXPECT_EQ(meter.baud(), 9600);
}

// Values a register cannot take are refused with exception 3 and leave the register as it was.
struct RefusalRow {
    const char* model;
    int reg;
    int refused;
    int accepted;
};
void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.model << " register " << row.reg << " value " << row.refused;
}
class RefusalTest : public ::testing::TestWithParam<RefusalRow> {};

// The value before the refused write is kept so that a refusal can be shown to leave the register
// untouched; the accepted value must then read back exactly as written.
TEST_P(RefusalTest, valueOutsideTheListIsExceptionThree) {
    const RefusalRow row = GetParam();
    Meter meter(setupOf(row.model));
    const std::uint16_t before = read(meter, row.reg);
    EXPECT_EQ(answered(meter, request(7, 6, row.reg, row.refused)), ResponseResult::IllegalValue);
    EXPECT_EQ(read(meter, row.reg), before);
    EXPECT_EQ(answered(meter, request(7, 6, row.reg, row.accepted)), ResponseResult::Accepted);
    EXPECT_EQ(read(meter, row.reg), row.accepted);
}

// Some registers appear twice, as HM15 register 26 does, so that a value just above and one just
// below the accepted list are both refused.
INSTANTIATE_TEST_SUITE_P(Lists, RefusalTest,
                         ::testing::Values(RefusalRow{"T3", 33, 4, 3}, RefusalRow{"T3", 3, 7, 6},
                                           RefusalRow{"N5,N6,N8", 3, 5, 4}, RefusalRow{"N5,N6,N8", 39, 8, 7},
                                           RefusalRow{"Q71", 39, 16, 15}, RefusalRow{"ZC37", 24, 4, 2},
                                           RefusalRow{"ZC37", 30, 6, 5}, RefusalRow{"HM15", 26, 86, 85},
                                           RefusalRow{"HM15", 26, 81, 82}, RefusalRow{"HM15", 32, 80, 152},
                                           RefusalRow{"HM15", 104, 143, 145}, RefusalRow{"HM15", 7, 112, 111},
                                           RefusalRow{"RWN5D8", 7, 102, 106}));

TEST(MeterTest, alarmSetpointWriteLightsItsLampOnTheNextPoll) {
    // T3: A1 high alarm, lamp A1 is bit 2 of FLAG (4100). HM15: A1 is bit 0 of FLAG (4099).
    Meter t3(setupOf("T3", {{33, 1}, {4, 1200}, {6, 1}}, 25.0));
    EXPECT_EQ(read(t3, 4100) & 0x4, 0);
    EXPECT_EQ(answered(t3, request(7, 6, 4, 200)), ResponseResult::Accepted);
    EXPECT_EQ(read(t3, 4100) & 0x4, 0x4);

    // Register 26 set to 83 gives one decimal, so setpoint 1200 is 120.0 and PV 25.0 is below it;
    // writing 200 brings the setpoint under PV. Bit 0 of both 4099 and 4101 must light together.
    Meter hm15(setupOf("HM15", {{26, 83}, {1, 1200}, {32, 72}}, 25.0));
    EXPECT_EQ(read(hm15, 4099) & 0x1, 0);
    EXPECT_EQ(read(hm15, 4101) & 0x1, 0);
    EXPECT_EQ(answered(hm15, request(7, 6, 1, 200)), ResponseResult::Accepted);
    EXPECT_EQ(read(hm15, 4099) & 0x1, 0x1);
    EXPECT_EQ(read(hm15, 4101) & 0x1, 0x1);
}

// Register 13 holds 5 s, which counts down in tenths as 50.
TEST(MeterTest, alarmDelayCountsDownInTenthsBeforeTheLampLights) {
    // A2 low alarm at 50.0 with a 5 s delay; PV 25.0 is below it from the start.
    Meter meter(setupOf("T3", {{33, 1}, {9, 500}, {11, 2}, {13, 5}, {0, 250}}, 25.0));
    // The count spans two registers: 4105 holds the low word, 4106 the high word.
    const auto remaining = [&] { return read(meter, 4105) | (read(meter, 4106) << 16); };
    EXPECT_EQ(remaining(), 50);
    EXPECT_EQ(read(meter, 4100) & 0x8, 0);
    // After 2.0 s, 50 - 20 = 30 tenths remain.
    meter.advance(2.0);
    EXPECT_EQ(remaining(), 30);
    EXPECT_EQ(read(meter, 4100) & 0x8, 0);
    // 2.0 + 3.5 = 5.5 s passes the 5 s delay, so the lamp lights within this step.
    meter.advance(3.5);
    EXPECT_EQ(read(meter, 4100) & 0x8, 0x8);
    EXPECT_EQ(read(meter, 4105), 0xFFFF) << "no delay running once lit";
    EXPECT_EQ(read(meter, 4106), 0xFFFF);
}

TEST(MeterTest, pvMovesTowardsSvAndTheOutputFollowsTheError) {
    // SV 1000 is 100.0 with one decimal; PV starts at 25.0, well below it.
    Meter meter(setupOf("T3", {{33, 1}, {0, 1000}}, 25.0));
    int previous = read(meter, 4096);
    EXPECT_GT(read(meter, 4098), 0) << "heating while below SV";
    for (int i = 0; i < 5; ++i) {
        meter.advance(2.0);
        const int pv = read(meter, 4096);
        EXPECT_GT(pv, previous);
        EXPECT_LT(pv, 1000);
        previous = pv;
    }
    // 150.0 is above SV 100.0, so the error changes sign and heating output 4098 must drop to 0.
    meter.setProcessValue(150.0);
    EXPECT_EQ(read(meter, 4098), 0) << "no heating above SV";
    EXPECT_NE(read(meter, 4100) & 0x2, 0) << "C2 (cooling) lit above SV";
    meter.setRegister(3, 0);  // RUN OFF
    // 60 s of simulated time with control off must bring PV under 30.0.
    meter.advance(60.0);
    EXPECT_LT(read(meter, 4096), 300) << "with the control off PV falls back to the room";
}

TEST(MeterTest, negativePvOffsetIsAddedAsTwosComplement) {
    // -15 is stored as 65521; the meter adds it as signed, so 250 - 15 = 235.
    Meter meter(setupOf("T3", {{33, 1}, {1, static_cast<std::uint16_t>(-15 + 65536)}}, 25.0));
    EXPECT_EQ(read(meter, 4096), 235);
}

TEST(MeterTest, writtenIdMovesTheMeterToItsNewStation) {
    Meter meter(setupOf("T3"));
    EXPECT_EQ(meter.station(), 7);
    // The reply to the write of register 42 still comes from station 7; the new station 9 takes
    // effect after it.
    EXPECT_EQ(answered(meter, request(7, 6, 42, 9)), ResponseResult::Accepted);
    EXPECT_EQ(meter.station(), 9);
    // Station 0 is refused as a value with exception 3, and the meter stays at 9.
    EXPECT_EQ(answered(meter, request(9, 6, 42, 0)), ResponseResult::IllegalValue);
}

// Each fault as the console's link layer judges it.
struct FaultRow {
    const char* name;
    Fault fault;
    ResponseResult expected;
};
void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }
class FaultTest : public ::testing::TestWithParam<FaultRow> {};

// The same fault must be judged alike for a live read, a holding read and a write; every fault in
// this table yields some reply.
TEST_P(FaultTest, replyIsJudgedAsTheFaultIntends) {
    Meter meter(setupOf("T3"));
    meter.fault = GetParam().fault;
    for (const Bytes& r : {request(7, 4, 4096, 22), request(7, 3, 0, 68), request(7, 6, 0, 250)}) {
        const auto reply = meter.respond(r);
        ASSERT_TRUE(reply.has_value());
        // int{} prints the function as a number rather than as a character.
        EXPECT_EQ(judged(r, reply->bytes), GetParam().expected) << "function " << int{r[1]};
    }
}

// exception2 sets no exceptionCode yet is judged IllegalAddress, so the Fault default behaves as
// code 2; exception 4 has no result of its own and falls to Other. A late reply carries sound
// bytes, so it is judged Accepted.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultRow{"none", Fault{}, ResponseResult::Accepted},
                      FaultRow{"crc", Fault{.kind = FaultKind::CrcError}, ResponseResult::CrcError},
                      FaultRow{"short", Fault{.kind = FaultKind::Short}, ResponseResult::Other},
                      FaultRow{"exception1", Fault{.kind = FaultKind::Exception, .exceptionCode = 1},
                               ResponseResult::IllegalFunction},
                      FaultRow{"exception2", Fault{.kind = FaultKind::Exception}, ResponseResult::IllegalAddress},
                      FaultRow{"exception3", Fault{.kind = FaultKind::Exception, .exceptionCode = 3},
                               ResponseResult::IllegalValue},
                      FaultRow{"exception4", Fault{.kind = FaultKind::Exception, .exceptionCode = 4},
                               ResponseResult::Other},
                      FaultRow{"late", Fault{.kind = FaultKind::Late}, ResponseResult::Accepted}),
    [](const auto& info) { return std::string(info.param.name); });

// Register 0 keeps 1000, so an unanswered write is not applied either.
TEST(MeterFaultTest, silentMeterSendsNothingAndIgnoresTheWrite) {
    Meter meter(setupOf("T3", {{0, 1000}}));
    meter.fault.kind = FaultKind::Silent;
    EXPECT_FALSE(meter.respond(request(7, 6, 0, 250)).has_value());
    EXPECT_EQ(read(meter, 0), 1000);
}

TEST(MeterFaultTest, halfMeterAnswersEverySecondRequestAndAppliesOnlyTheWritesItAnswers) {
    Meter meter(setupOf("T3", {{0, 1000}}));
    meter.fault.kind = FaultKind::Half;
    EXPECT_EQ(faultKindNamed("half"), FaultKind::Half);
    int answered = 0;
    for (int i = 0; i < 10; ++i) {
        const Bytes asked = request(7, 4, 4096, 22);
        const auto reply = meter.respond(asked);
        if (reply) {
            ++answered;
            EXPECT_EQ(judged(asked, reply->bytes), ResponseResult::Accepted);
        }
        // The first request goes unanswered, then every second one is answered: requests 1, 3, 5,
        // 7, 9.
        EXPECT_EQ(reply.has_value(), i % 2 == 1) << "request " << i;
    }
    EXPECT_EQ(answered, 5);
    // The alternation runs on across reads and writes: the eleventh request is dropped with its
    // write, the twelfth is answered and stores 260.
    EXPECT_FALSE(meter.respond(request(7, 6, 0, 250)).has_value());
    EXPECT_EQ(read(meter, 0), 1000);
    EXPECT_TRUE(meter.respond(request(7, 6, 0, 260)).has_value());
    EXPECT_EQ(read(meter, 0), 260);
}

TEST(MeterFaultTest, lateReplyIsTheSoundReplyDelayed) {
    Meter meter(setupOf("T3"));
    meter.fault = Fault{.kind = FaultKind::Late, .delayMs = 450};
    const auto reply = meter.respond(request(7, 4, 7936, 1));
    ASSERT_TRUE(reply.has_value());
    // The delay is carried alongside the reply; its bytes are exactly what answer gives.
    EXPECT_EQ(reply->delayMs, 450);
    EXPECT_EQ(reply->bytes, meter.answer(request(7, 4, 7936, 1)));
}

TEST(MeterFaultTest, shortFrameWithRegistersPassesTheCheckButCarriesFewerRegisters) {
    Meter meter(setupOf("T3"));
    meter.fault = Fault{.kind = FaultKind::Short, .registers = 1};
    const auto reply = meter.respond(request(7, 4, 4096, 22));
    ASSERT_TRUE(reply.has_value());
    // One register gives 5 + 2 = 7 bytes with byte count 2, and the link layer accepts it although
    // 22 registers were asked for.
    EXPECT_EQ(reply->bytes.size(), 7U);
    EXPECT_EQ(judged(request(7, 4, 4096, 22), reply->bytes), ResponseResult::Accepted);
    EXPECT_EQ(reply->bytes[2], 2);
}

TEST(MeterFaultTest, garbageIsNeverJudgedAGoodReply) {
    Meter meter(setupOf("T3"));
    meter.fault.kind = FaultKind::Garbage;
    std::set<ResponseResult> seen;
    // 500 tries are needed for both outcomes to show up; no try may yield a reply judged sound.
    for (int i = 0; i < 500; ++i) {
        const auto reply = meter.respond(request(7, 4, 4096, 22));
        ASSERT_TRUE(reply.has_value());
        const ResponseResult result = judged(request(7, 4, 4096, 22), reply->bytes);
        EXPECT_TRUE(result == ResponseResult::CrcError || result == ResponseResult::Other)
            << static_cast<int>(result);
        seen.insert(result);
    }
    EXPECT_EQ(seen.size(), 2U) << "both CRC errors and odd lengths turn up";
}

}  // namespace
}  // namespace dalmora::sim
