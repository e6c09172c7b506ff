/*
 * Checks the fixed model table, the table of drivers built from it, and the rules that decide
 * which slots get polled. The model table's order, register counts and exact-name lookup are
 * pinned down. Registering a driver must replace only its own model's idle driver, and an idle
 * driver must change nothing. Slot IDs must parse to stations from 1 to 255, and a slot is
 * pollable only with a valid station and an exactly named model.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/driver_table.h"
#include "console/slot_rules.h"
#include "fakes/fake_engine_host.h"
#include "fakes/fake_model_driver.h"
#include "fakes/fake_tile_canvas.h"

namespace dalmora {
namespace {

using testing::RecordingDriver;

// live and all are the register counts of the live-values request and of Read All; Q71 is the only
// model without live values.
TEST(ModelTable, listsTheModelsInDispatchOrderWithTheirRequestSizes) {
    struct Expected {
        const char* name;
        int live;
        int all;
        bool liveValues;
    };
    const Expected expected[] = {{"T3", 22, 68, true},      {"N5,N6,N8", 22, 68, true},  {"Q71", 22, 70, false},
                                 {"HM15", 29, 140, true},   {"RWN5D8", 29, 140, true}, {"ZC37", 17, 58, true}};
    // The sizes are compared first, so the loop never reads past the expected table.
    ASSERT_EQ(kModels.size(), std::size(expected));
    for (std::size_t i = 0; i < kModels.size(); ++i) {
        EXPECT_EQ(kModels[i].name, expected[i].name);
        EXPECT_EQ(kModels[i].liveCount, expected[i].live) << expected[i].name;
        EXPECT_EQ(kModels[i].allParamCount, expected[i].all) << expected[i].name;
        EXPECT_EQ(kModels[i].hasLiveValues, expected[i].liveValues) << expected[i].name;
    }
}

TEST(ModelTable, findsOnlyExactNames) {
    // Lookup returns the table's own entry, checked by address, for each listed name.
    for (const ModelInfo& model : kModels) EXPECT_EQ(findModel(model.name), &model);
    for (const char* name : {"---", "", "t3", "T3 ", " T3", "N5", "N5,N6,N8 ", "zc37", "HM15+"}) {
        EXPECT_EQ(findModel(name), nullptr) << '"' << name << '"';
    }
}

// Registering under a name missing from the model table (HM16) fails. The found entry keeps the
// model's ModelInfo, and other models keep their own drivers.
TEST(DriverTable, registeredDriverReplacesTheIdleOneOfItsModelOnly) {
    DriverTable table;
    RecordingDriver hm15;
    EXPECT_TRUE(table.registerDriver("HM15", hm15));
    EXPECT_FALSE(table.registerDriver("HM16", hm15));
    ASSERT_NE(table.find("HM15"), nullptr);
    EXPECT_EQ(table.find("HM15")->driver, &hm15);
    EXPECT_EQ(table.find("HM15")->model, findModel("HM15"));
    EXPECT_NE(table.find("RWN5D8")->driver, &hm15);
    EXPECT_EQ(table.find("---"), nullptr);
}

// Every one of the five operations is called on T3's idle driver; Write_Value must keep its 1234
// and nothing may be drawn.
TEST(DriverTable, idleDriverDoesNothing) {
    DriverTable table;
    SharedState state;
    state.Write_Value = 1234;
    testing::FakeTileCanvas tiles;
    testing::FakeNotifier notifier;
    NullEventLog events;
    DriverContext context{state, tiles, nullptr, notifier, events};
    ModelDriver& driver = *table.find("T3")->driver;
    driver.Decode_Values_Block(context);
    driver.Paint_Panel(context);
    driver.Decode_Read_All(context);
    driver.Decode_Read_One(context);
    driver.Write_Parameter(context);
    EXPECT_EQ(state.Write_Value, 1234);
    EXPECT_TRUE(tiles.drawn.empty());
}

// Leading zeros and surrounding spaces are accepted, so "0000000000001" is station 1. Zero, values
// over 255, signs, letters and trailing characters give no station.
TEST(SlotRules, stationIsAnIdFromOneTo255) {
    const struct {
        const char* id;
        std::optional<int> station;
    } rows[] = {{"001", 1},        {"005", 5},           {"255", 255},          {"17", 17},
                {" 042 ", 42},     {"000", std::nullopt}, {"256", std::nullopt}, {"999", std::nullopt},
                {"---", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"1a", std::nullopt},
                {"-1", std::nullopt},  {"0000000000001", 1}};
    for (const auto& row : rows) {
        Slot slot;
        slot.Slot_ID = row.id;
        const auto station = stationOf(slot);
        // The result is rebuilt as optional<int> so it compares with the row whatever stationOf's
        // value type is.
        EXPECT_EQ(station ? std::optional<int>(*station) : std::nullopt, row.station) << '"' << row.id << '"';
    }
}

// "000" has no station, and "---" or a lower-case "t3" has no known model, so none of those slots
// is pollable.
TEST(SlotRules, pollableNeedsAStationAndAKnownModel) {
    const struct {
        const char* model;
        const char* id;
        bool pollable;
    } rows[] = {{"T3", "001", true},   {"Q71", "255", true},  {"ZC37", "000", false},
                {"---", "001", false}, {"T3", "---", false},  {"t3", "001", false}};
    for (const auto& row : rows) {
        Slot slot;
        slot.Slot_Model = row.model;
        slot.Slot_ID = row.id;
        EXPECT_EQ(isPollable(slot), row.pollable) << row.model << " " << row.id;
    }
}

}  // namespace
}  // namespace dalmora
