#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/notifier.h"
#include "console/shared_state.h"

namespace dalmora {

// The models a slot can be given in the panel settings, in the order of its list. Q71 has no
// live values to show and is not offered.
inline constexpr std::array<std::string_view, 6> kPanelModelChoices{"---", "T3", "N5,N6,N8", "HM15", "RWN5D8", "ZC37"};

// The report line of a slot record that could not be saved when the panel settings closed.
inline constexpr std::string_view kTableSettingUnloadPlace = "At FM_TableSetting_Unload()";

// What the operator put into one "Meter n" frame, texts as typed or chosen.
struct SlotAssignment {
    std::string model;
    std::string id;
    std::string description;
};

// Takes the frames' texts into the slots and derives Slot_Station again; Record_On and
// Decimal_Point_Code stay. Returns the slots that now hold another meter (model or station
// changed), whose record files and parameter windows belong to the meter they had.
std::vector<int> Take_Slot_Assignments(SharedState& state, const std::array<SlotAssignment, kSlotCount>& frames);

// Saves records 2 (IDs), 3 (descriptions) and 8 (models) together or not at all: a record that
// does not fit is reported as error 59 with `place` and none of the three is written, so the next
// start never pairs new IDs with old models. The values stay in memory either way. Returns
// whether the three were written.
bool Save_Slot_Records(const SharedState& state, const std::filesystem::path& programFolder, Notifier& notifier,
                       std::string_view place = kTableSettingUnloadPlace);

}  // namespace dalmora
