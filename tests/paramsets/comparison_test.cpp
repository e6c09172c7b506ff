// A parameter set beside a meter: which registers differ, which of them a set may write, and what
// the comparison says about the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "paramsets/window_sets.h"
#include "set_world.h"

using namespace dalmora;
using namespace dalmora::paramsets;
using dalmora::testing::Meter;

namespace {

// A T3 at one decimal: SV 150.0, RUN "ON", OUTL 50.0, A1DT 10, its ID 1 at 19200 baud.
const Meter kT3{"T3", {{0, 1500}, {33, 1}, {3, 1}, {2, 500}, {8, 10}, {42, 1}, {43, 3}}};

Meter changed(Meter meter, const std::map<int, std::uint16_t>& words) {
    for (const auto& [reg, word] : words) meter.words[reg] = word;
    return meter;
}

std::vector<CompareRow> compared(const ParameterSet& set, const Meter& meter) {
    return compare(set, meter.set(), meter.layout(), meter.map());
}

std::vector<int> differing(const std::vector<CompareRow>& rows) {
    std::vector<int> regs;
    for (const CompareRow& row : rows) {
        if (row.differs) regs.push_back(row.reg);
    }
    return regs;
}

std::vector<int> tickable(const std::vector<CompareRow>& rows) {
    std::vector<int> regs;
    for (const CompareRow& row : rows) {
        if (row.tickable) regs.push_back(row.reg);
    }
    return regs;
}

const CompareRow& rowOf(const std::vector<CompareRow>& rows, int reg) {
    return *std::find_if(rows.begin(), rows.end(), [reg](const CompareRow& row) { return row.reg == reg; });
}

// The set of kT3 with one row's text (and raw value) edited by hand.
ParameterSet edited(int reg, const std::string& text, std::vector<std::uint16_t> raw) {
    ParameterSet set = kT3.set();
    for (SetRow& row : set.rows) {
        if (row.reg != reg) continue;
        row.text = text;
        row.raw = std::move(raw);
    }
    return set;
}

}  // namespace

TEST(Comparison, theSameMeterDiffersNowhere) {
    for (const ModelMap* map : register_maps::kMaps) {
        const Meter meter{std::string(map->name), {{0, 1500}, {map->dpRegister, 1}}};
        const std::vector<CompareRow> rows = compared(meter.set(), meter);
        EXPECT_TRUE(differing(rows).empty()) << map->name;
        // Every parameter the window shows, in address order; no live value.
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const CompareRow& a, const CompareRow& b) { return a.reg < b.reg; }));
        EXPECT_LT(rows.back().reg, 4096) << map->name;
    }
}

TEST(Comparison, exactlyTheChangedRegistersDifferAndAreTicked) {
    // A list, a value scaled by the decimal point, the decimal point, an integer, tenths.
    const Meter now = changed(kT3, {{3, 0}, {0, 1600}, {33, 2}, {8, 20}, {2, 600}});
    const std::vector<CompareRow> rows = compared(kT3.set(), now);
    EXPECT_EQ(differing(rows), (std::vector<int>{0, 2, 3, 8, 33}));
    EXPECT_EQ(tickable(rows), (std::vector<int>{0, 2, 3, 8, 33}));
    EXPECT_EQ(rowOf(rows, 0).meterText, "16.00");
    EXPECT_EQ(rowOf(rows, 0).fileText, "150.0");
    EXPECT_EQ(rowOf(rows, 3).meterText, "OFF");
    EXPECT_EQ(rowOf(rows, 3).fileText, "ON");
}

// Every value it scales reads otherwise, but holds the same number: the decimal point alone
// differs.
TEST(Comparison, aDecimalPointChangedAloneDiffersAlone) {
    const Meter now = changed(kT3, {{33, 3}});
    const std::vector<CompareRow> rows = compared(kT3.set(), now);
    EXPECT_EQ(rowOf(rows, 0).meterText, "1.500");
    EXPECT_EQ(differing(rows), std::vector<int>{33});
}

TEST(Comparison, aTextEditedByHandCountsAtTheSetsDecimalPoint) {
    const struct {
        const char* name;
        ParameterSet set;
        bool differs;
        std::string note;
    } cases[] = {
        {"a new text, the old raw value", edited(0, "160.0", {1500}), true,
         "the file's raw value 1500 disagrees with its text: the text is written"},
        {"the same number written otherwise", edited(0, "150", {1500}), false, ""},
        {"a text alone, no raw value", edited(0, "160.0", {}), true, ""},
        {"another list entry", edited(3, "MAN", {1}), true, "the file's raw value 1 disagrees with its text: the text is written"},
        {"a list text that names no entry", edited(3, "RUNNING", {1}), true, "the file's text is no value of this register"},
        {"a number no register holds", edited(8, "70000", {10}), true, "the file's text is no value of this register"},
    };
    for (const auto& c : cases) {
        const std::vector<CompareRow> rows = compared(c.set, kT3);
        const auto changedRow = std::find_if(rows.begin(), rows.end(), [&](const CompareRow& row) {
            return row.fileText != kT3.set().row(row.reg)->text;
        });
        ASSERT_NE(changedRow, rows.end()) << c.name;
        EXPECT_EQ(changedRow->differs, c.differs) << c.name;
        EXPECT_EQ(changedRow->tickable, c.differs) << c.name;
        EXPECT_EQ(changedRow->note, c.note) << c.name;
        EXPECT_EQ(differing(rows).size(), c.differs ? 1u : 0u) << c.name;
    }
}

// The set's decimal point is the one its values were saved at: a file of a meter at one decimal
// compared with a meter at two says that only the decimal point differs, also where a value's
// text was edited to the same number.
TEST(Comparison, aSetsValuesAreReadAtItsOwnDecimalPoint) {
    const std::vector<CompareRow> rows = compared(edited(0, "150", {}), changed(kT3, {{33, 2}}));
    EXPECT_EQ(differing(rows), std::vector<int>{33});
}

TEST(Comparison, whatASetNeverWritesIsShownWithoutATickSayingWhy) {
    const struct {
        Meter meter;
        int reg;
        std::uint16_t word;
        std::string note;
    } cases[] = {
        {kT3, 42, 8, "station address: a set never writes it"},
        {kT3, 43, 1, "communication speed: never written"},
        {kT3, 56, 0x1234, "read only"},
        {Meter{"HM15", {{26, 83}}}, 36, 9, "station address: a set never writes it"},
        {Meter{"RWN5D8", {{26, 83}}}, 1, 250, "greyed in the window: never written"},
        {Meter{"ZC37", {{24, 1}}}, 49, 7, "read only"},  // the second register of a pair
    };
    for (const auto& c : cases) {
        const std::vector<CompareRow> rows = compared(c.meter.set(), changed(c.meter, {{c.reg, c.word}}));
        const CompareRow& row = rowOf(rows, c.reg);
        EXPECT_TRUE(row.differs) << c.note;
        EXPECT_FALSE(row.tickable) << c.note;
        EXPECT_EQ(row.note, c.note);
        EXPECT_TRUE(tickable(rows).empty()) << c.note;
    }
}

TEST(Comparison, registersMissingFromTheSetOrTheModelAreListed) {
    ParameterSet set = kT3.set();
    set.rows.erase(std::remove_if(set.rows.begin(), set.rows.end(), [](const SetRow& row) { return row.reg == 8; }),
                   set.rows.end());
    set.rows.push_back(SetRow{200, "XX", "", "", "1", {1}, true});
    const std::vector<CompareRow> rows = compared(set, kT3);
    EXPECT_EQ(rowOf(rows, 8).note, "not in the file");
    EXPECT_FALSE(rowOf(rows, 8).tickable);
    EXPECT_EQ(rows.back().reg, 200);
    EXPECT_EQ(rows.back().note, "no such register on a T3");
    EXPECT_FALSE(rows.back().tickable);
}

TEST(Comparison, theHeadingSaysWhenASetClonesAnotherStation) {
    SharedState state;
    state.slots[8].Slot_Model = "T3";
    state.slots[8].Slot_ID = "008";
    state.slots[8].Slot_Station = "8";
    const ParameterSet set = kT3.set("1");
    EXPECT_EQ(comparisonHeading(set, "file /sets/a.par", state, 8),
              "From file /sets/a.par: T3, station 1 \"Furnace, east\", saved 2024-05-01 12:34:56 by Dalmora 1.0.0\n"
              "This meter: No.9 Slot ; ID = 8. The set is of station 1: writing it copies that meter's settings into "
              "this one, whose station address stays 8.");
    EXPECT_EQ(comparisonHeading(kT3.set("8"), "No.1 Slot ; ID = 8", state, 8).find("copies"), std::string::npos);
}
