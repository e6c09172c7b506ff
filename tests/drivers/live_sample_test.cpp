/*
 * Tests that a driver turns a decoded answer into a live sample that matches what the tile shows,
 * and that the engine passes samples and answering changes on to listeners. sampleOf follows the
 * engine's order of decoding the values, painting the panel and then taking the sample. textsOf
 * flattens the sample's record columns into a map from name to text. The tests cover decimal-point
 * codes, clamping to the display range, record columns, short answers, models without tiles and
 * delivery to listeners through the engine.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/engine.h"
#include "console/live_sample.h"
#include "driver_world.h"
#include "drivers/register_maps_hm15.h"

namespace dalmora {
namespace {

using testing::DriverWorld;
using testing::EngineWorld;
using testing::kT3Block;
using testing::readAnswer;
namespace maps = register_maps;

// The driver's sample of an answer, taken as the engine does: decode, paint, sample.
std::optional<LiveSample> sampleOf(DriverWorld& w, int slot, const Bytes& answer) {
    // Decoding first fills the model's table of live texts with this answer, so the paint and the
    // sample both read this answer's values. A false return from takeSample becomes nullopt.
    w.decodeValues(slot, answer);
    DriverContext c = w.context();
    w.driver.Paint_Panel(c);
    LiveSample sample;
    if (!w.driver.takeSample(c, sample)) return std::nullopt;
    return sample;
}

// Keyed by column name, so two columns with the same name would keep only the last text.
std::map<std::string, std::string> textsOf(const LiveSample& sample) {
    std::map<std::string, std::string> texts;
    for (std::size_t column = 0; column < sample.texts->columnCount(); ++column) {
        texts[std::string(sample.texts->columnName(column))] = std::string(sample.texts->columnText(column));
    }
    return texts;
}

// A 29-register HM15 block that is zero except PV at 0, OUT1 at 1, status at 3 and SV at 13. For
// example, SV 0xFFFB reads as -5, which is -0.5 under code 83.
std::vector<std::uint16_t> hm15Block(std::uint16_t pv, std::uint16_t sv, std::uint16_t status, std::uint16_t out1) {
    std::vector<std::uint16_t> block(29, 0);
    block[0] = pv;
    block[1] = out1;
    block[3] = status;
    block[13] = sv;
    return block;
}

TEST(LiveSamples, areTheNumbersTheTileShows) {
    struct Row {
        const char* name;
        const ModelMap* model;
        std::int32_t dpCode;
        std::vector<std::uint16_t> block;
        double pv, sv;
        int decimals;
        std::array<bool, 4> lamps;
        double output;
    };
    // The HM15 PV 12345 is clamped to 9999, which shows as 999.9 at one decimal. PV 0x8000
    // (-32768) is clamped to -1999, which shows as -1.999 at code 85. OUT1 0xFFF6 is -10 tenths,
    // so -1.0. Status bits 0x0001 light the first lamp, and 0x000E lights the other three. DP 7 on
    // a T3 gives integers.
    const std::vector<Row> rows{
        {"T3 at DP 1, status A1 and C1", &maps::kT3, 1, kT3Block, 23.5, 150.0, 1, {true, false, true, false}, 45.6},
        {"T3 without a DP", &maps::kT3, 0, kT3Block, 235, 1500, 0, {true, false, true, false}, 45.6},
        {"a DP setting no meter has shows integers", &maps::kT3, 7, kT3Block, 235, 1500, 0, {true, false, true, false}, 45.6},
        // The four cells show -1999 to 9999: so does the sample.
        {"HM15 code 83, PV beyond the cells", &maps::kHM15, 83, hm15Block(12345, 0xFFFB, 0x0001, 1000), 999.9, -0.5, 1,
         {true, false, false, false}, 100.0},
        {"HM15 code 85, far below", &maps::kHM15, 85, hm15Block(0x8000, 250, 0x000E, 0xFFF6), -1.999, 0.250, 3,
         {false, true, true, true}, -1.0},
    };
    for (const Row& row : rows) {
        DriverWorld w(*row.model);
        // The station text "12" matches the station address that readAnswer puts in the answer.
        w.setSlot(6, std::string(row.model->name), "12", row.dpCode);
        const std::optional<LiveSample> sample = sampleOf(w, 6, readAnswer(12, 4, row.block));
        ASSERT_TRUE(sample) << row.name;
        EXPECT_EQ(sample->slot, 6) << row.name;
        EXPECT_EQ(sample->station, 12) << row.name;
        EXPECT_EQ(sample->model, row.model->name) << row.name;
        EXPECT_DOUBLE_EQ(sample->pv, row.pv) << row.name;
        EXPECT_DOUBLE_EQ(sample->sv, row.sv) << row.name;
        EXPECT_EQ(sample->decimals, row.decimals) << row.name;
        EXPECT_EQ(sample->lamps, row.lamps) << row.name;
        ASSERT_TRUE(sample->output) << row.name;
        EXPECT_DOUBLE_EQ(*sample->output, row.output) << row.name;
    }
}

TEST(LiveSamples, carryTheRecordColumnsByName) {
    DriverWorld w(maps::kT3);
    w.setSlot(0, "T3", "7", 1);
    const std::optional<LiveSample> sample = sampleOf(w, 0, readAnswer(7, 4, kT3Block));
    ASSERT_TRUE(sample && sample->texts);
    const auto texts = textsOf(*sample);
    // Each register of the record gives exactly one column. AD1 shows the register as a signed
    // value.
    EXPECT_EQ(texts.size(), maps::kT3.record->Record_Columns.registers.size());
    EXPECT_EQ(texts.at("PV0"), "23.5");
    EXPECT_EQ(texts.at("OUT1"), "45.6");
    EXPECT_EQ(texts.at("FLAG"), "0005");
    EXPECT_EQ(texts.at("AD1"), "-32768");
}

// A T3 answer cut after register 4105 still paints, so it is a sample; the columns it did not
// reach must not show what an earlier answer - maybe another meter's - left in the table.
TEST(LiveSamples, leaveEmptyWhatAShortAnswerDidNotCarry) {
    DriverWorld w(maps::kT3);
    w.setSlot(0, "T3", "7", 1);
    // Slot 1 answers fully first, so the shared table holds every text before the cut answer
    // arrives.
    w.setSlot(1, "T3", "8", 1);
    ASSERT_TRUE(sampleOf(w, 1, readAnswer(8, 4, kT3Block)));
    // Ten registers reach 4096 to 4105: FLAG at 4100 arrives, while PV0 at 4108 and AD1 do not.
    const std::vector<std::uint16_t> cut(kT3Block.begin(), kT3Block.begin() + 10);
    Bytes answer = readAnswer(7, 4, cut);
    const std::optional<LiveSample> sample = sampleOf(w, 0, answer);
    ASSERT_TRUE(sample);
    const auto texts = textsOf(*sample);
    EXPECT_EQ(texts.at("FLAG"), "0005");
    EXPECT_EQ(texts.at("PV0"), "") << "4108 was not in the answer";
    EXPECT_EQ(texts.at("AD1"), "");
}

// The buffer holds a valid answer, so the false result comes from the model alone.
TEST(LiveSamples, noneForAModelWithoutTiles) {
    DriverWorld w(maps::kQ71);
    w.setSlot(0, "Q71", "7");
    w.state.Poll_Slot = 0;
    w.state.Receive_Buffer = readAnswer(7, 4, kT3Block);
    DriverContext c = w.context();
    LiveSample sample;
    EXPECT_FALSE(w.driver.takeSample(c, sample));
}

// What a listener is told while the engine polls: a sample per good answer, none for a failed
// one, and the meter going silent and coming back.
struct Listener final : SampleListener {
    // Each call is recorded as a line of text, so the test can compare the order and times of all
    // calls.
    void sampleTaken(const LiveSample& sample) override {
        lines.push_back("sample slot " + std::to_string(sample.slot) + " pv " + std::to_string(sample.pv) + " at " +
                        std::to_string(sample.timeMs));
    }
    void answeringChanged(int slot, bool answering, std::int64_t timeMs) override {
        lines.push_back("slot " + std::to_string(slot) + (answering ? " answers" : " silent") + " at " +
                        std::to_string(timeMs));
    }
    std::vector<std::string> lines;
};

struct Thrower final : SampleListener {
    // Throws on every sample, which checks that one failing listener stops neither the others nor
    // polling.
    void sampleTaken(const LiveSample&) override { throw std::runtime_error("disk gone"); }
};

TEST(LiveSamplesFromTheEngine, oneForEachGoodAnswerAndTheSilencesBetween) {
    EngineWorld e;
    DriverWorld w(maps::kT3);
    e.drivers.registerDriver("T3", w.driver);
    e.setSlot(2, "T3", "003");
    Thrower thrower;
    Listener listener;
    SampleListeners listeners;
    listeners.add(thrower);  // a failing listener costs the others nothing
    listeners.add(listener);
    e.engine.attachSamples(listeners, e.clock);
    e.clock.advance(1000);
    const std::int64_t t0 = e.clock.nowMs();
    e.state.Engine_State = engine_state::kStartPolling;
    // Two ticks take the engine from the start state to its first request to slot 2.
    e.tick(2);

    // Queues an answer or none, runs one tick, then moves the clock 100 ms.
    const auto poll = [&](bool answer) {
        if (answer) e.port.queue(readAnswer(3, 4, kT3Block));
        e.tick();
        e.clock.advance(100);
    };
    poll(true);
    for (int miss = 0; miss < 4; ++miss) poll(false);
    poll(true);

    // Polls fall at t0 + 100n. Silence is reported at the third miss in a row (n = 3), and the
    // return at n = 5, before that answer's sample.
    const auto at = [&](int ticks) { return std::to_string(t0 + 100 * ticks); };
    EXPECT_EQ(listener.lines, (std::vector<std::string>{
                                  "sample slot 2 pv 235.000000 at " + at(0),
                                  "slot 2 silent at " + at(3),
                                  "slot 2 answers at " + at(5),
                                  "sample slot 2 pv 235.000000 at " + at(5),
                              }));
    // The engine is still polling even though one listener threw.
    EXPECT_EQ(e.state.Engine_State, engine_state::kValuesCheck) << "polling went on";
}

}  // namespace
}  // namespace dalmora
