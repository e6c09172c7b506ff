#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "engine_world.h"
#include "panel/stale_mark.h"

namespace dalmora {
namespace {

using testing::answer;
using testing::EngineWorld;
using testing::exceptionAnswer;
namespace es = engine_state;

constexpr int kT3Slot = 2;

void startPolling(EngineWorld& w) {
    w.state.Engine_State = es::kStartPolling;
    w.tick(2);
}

// One live poll of the only pollable slot, whatever becomes of it: after a failed tick the
// engine needs two more (state 9, then 10) to ask again.
void pollWith(EngineWorld& w, const std::function<void(EngineWorld&)>& answerIt) {
    answerIt(w);
    w.tick();
    w.port.readError.reset();
    if (w.state.Engine_State == es::kStartPolling) w.tick(2);
}

void goodAnswer(EngineWorld& w) { w.port.queue(answer(2, 4, 22)); }

// The journal's lines about the T3 slot (a port failure also has lines of its own).
std::vector<std::string> t3Lines(const EngineWorld& w) {
    std::vector<std::string> lines;
    for (const std::string& line : w.events.lines) {
        if (line.rfind("2|", 0) == 0) lines.push_back(line);
    }
    return lines;
}

struct MissRow {
    const char* name;
    std::function<void(EngineWorld&)> miss;
    const char* stopped;  // the journal's line at the first miss
};

void PrintTo(const MissRow& row, std::ostream* os) { *os << row.name; }

class StaleMark : public ::testing::TestWithParam<MissRow> {};

TEST_P(StaleMark, comesAtTheThirdMissInARowAndGoesAtTheNextGoodAnswer) {
    EngineWorld w;
    w.setSlot(kT3Slot, "T3", "002");
    w.t3.readsRegisters = 22;  // a short block fails in the driver, as a real one does
    startPolling(w);
    pollWith(w, goodAnswer);
    EXPECT_TRUE(w.events.lines.empty());

    pollWith(w, GetParam().miss);
    w.clock.advance(2500);
    pollWith(w, GetParam().miss);
    EXPECT_FALSE(w.tiles.shows(kT3Slot, PictureSet::Stale)) << "two misses are no lost meter";
    EXPECT_EQ(t3Lines(w), std::vector<std::string>{GetParam().stopped});
    EXPECT_EQ(w.state.missedPolls[kT3Slot], 2);

    pollWith(w, GetParam().miss);
    EXPECT_EQ(w.state.missedPolls[kT3Slot], 3);
    EXPECT_TRUE(std::ranges::equal(w.tiles.shown[kT3Slot], staleMarkCommands()));

    // The main window lays the tile out anew (a resize): the next miss brings the mark back.
    w.tiles.clear(kT3Slot);
    pollWith(w, GetParam().miss);
    EXPECT_TRUE(std::ranges::equal(w.tiles.shown[kT3Slot], staleMarkCommands()));

    w.clock.advance(1000);
    pollWith(w, goodAnswer);
    EXPECT_FALSE(w.tiles.shows(kT3Slot, PictureSet::Stale));
    EXPECT_EQ(w.state.missedPolls[kT3Slot], 0);
    // The meter is back; the journal says how long it was gone.
    EXPECT_EQ(t3Lines(w), (std::vector<std::string>{GetParam().stopped,
                                                   "2|Answers again after 3.5 s (4 polls without a good answer)"}));

    // And counting starts again from nothing.
    pollWith(w, GetParam().miss);
    pollWith(w, GetParam().miss);
    EXPECT_FALSE(w.tiles.shows(kT3Slot, PictureSet::Stale));
}

INSTANTIATE_TEST_SUITE_P(
    Engine, StaleMark,
    ::testing::Values(MissRow{"noResponse", [](EngineWorld&) {}, "2|Stopped answering: Read PV ,No Response !"},
                      MissRow{"crcError", [](EngineWorld& w) { w.port.queue({2, 4, 2, 0, 1, 0xAB, 0xCD}); },
                              "2|Stopped answering: Read PV ,CRC Error !"},
                      MissRow{"exceptionAnswer", [](EngineWorld& w) { w.port.queue(exceptionAnswer(2, 4, 2)); },
                              "2|Stopped answering: Read PV ,Address Error !"},
                      MissRow{"answerTooShortForTheDriver", [](EngineWorld& w) { w.port.queue(answer(2, 4, 3)); },
                              "2|Stopped answering: Read PV ,CRC Ok ! but the answer could not be read"},
                      MissRow{"portReadError", [](EngineWorld& w) { w.port.readError = error_number::kReadError; },
                              "2|Stopped answering: the serial port failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StaleMark, countsEachSlotsOwnPollsAndMarksOnlyTheSilentMeter) {
    EngineWorld w;
    w.setSlot(kT3Slot, "T3", "002");
    w.setSlot(9, "ZC37", "009");
    startPolling(w);
    const auto round = [&](bool t3Answers) {
        if (t3Answers) w.port.queue(answer(2, 4, 22));
        w.tick();
        w.port.queue(answer(9, 4, 17));
        w.tick();
    };
    round(true);
    round(false);
    round(false);
    EXPECT_FALSE(w.tiles.shows(kT3Slot, PictureSet::Stale)) << "the other meter's answers between do not count";
    round(false);
    EXPECT_TRUE(w.tiles.shows(kT3Slot, PictureSet::Stale));
    EXPECT_FALSE(w.tiles.shows(9, PictureSet::Stale));
    EXPECT_EQ(w.state.missedPolls[9], 0);

    round(true);
    EXPECT_FALSE(w.tiles.shows(kT3Slot, PictureSet::Stale));
    // Only the tile that had the mark is touched; a meter that keeps answering costs no erase.
    EXPECT_EQ(w.tiles.erased, std::vector<int>{kT3Slot});
}

// A port that keeps failing serves no meter: every tile with live values is marked, not only the
// one whose poll the port failed on, and each mark goes with that meter's next good answer.
TEST(StaleMark, aFailingPortMarksEveryLiveTile) {
    EngineWorld w;
    w.setSlot(kT3Slot, "T3", "002");
    w.setSlot(9, "ZC37", "009");
    w.setSlot(5, "Q71", "005");
    startPolling(w);
    w.port.queue(answer(2, 4, 22));
    w.tick();
    w.port.queue(answer(5, 4, 22));
    w.tick();
    w.port.queue(answer(9, 4, 17));
    w.tick();
    for (int failure = 0; failure < 2; ++failure) {
        pollWith(w, [](EngineWorld& world) { world.port.readError = error_number::kReadError; });
    }
    EXPECT_FALSE(w.tiles.shows(kT3Slot, PictureSet::Stale));
    EXPECT_FALSE(w.tiles.shows(9, PictureSet::Stale));
    pollWith(w, [](EngineWorld& world) { world.port.readError = error_number::kReadError; });
    EXPECT_TRUE(w.tiles.shows(kT3Slot, PictureSet::Stale));
    EXPECT_TRUE(w.tiles.shows(9, PictureSet::Stale));
    EXPECT_EQ(w.state.missedPolls[5], 0) << "a Q71 tile shows no values";

    // The line is back: the slot that failed is asked first, and each mark goes with its answer.
    w.port.queue(answer(2, 4, 22));
    w.tick();
    EXPECT_FALSE(w.tiles.shows(kT3Slot, PictureSet::Stale));
    EXPECT_TRUE(w.tiles.shows(9, PictureSet::Stale));
    w.port.queue(answer(5, 4, 22));
    w.tick();
    w.port.queue(answer(9, 4, 17));
    w.tick();
    EXPECT_FALSE(w.tiles.shows(9, PictureSet::Stale));
}

TEST(StaleMark, slotsWithoutStationAndQ71SlotsAreLeftAsTheyAre) {
    EngineWorld w;
    w.setSlot(5, "Q71", "005");  // polled, but its tile never shows values
    w.setSlot(7, "T3", "---");   // no station: never polled
    startPolling(w);
    for (int poll = 0; poll < 10; ++poll) w.tick();  // the Q71 meter stays silent
    w.port.queue(answer(5, 4, 22));
    w.tick();
    w.tick();
    EXPECT_EQ(w.port.written.size(), 13U) << "the Q71 slot was asked every time";
    EXPECT_TRUE(w.tiles.drawn.empty());
    EXPECT_TRUE(w.tiles.erased.empty());
    EXPECT_EQ(w.state.missedPolls, (std::array<int, kSlotCount>{}));
}

}  // namespace
}  // namespace dalmora
