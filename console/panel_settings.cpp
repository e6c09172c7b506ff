/*
 * Applies the slot assignments of the panel settings frames to the shared state and saves the slot
 * records. Take_Slot_Assignments returns the indexes of the slots whose model or station changed.
 * Save_Slot_Records checks that every record fits before writing any of them.
 */
#include "console/panel_settings.h"

#include "console/settings_file.h"

namespace dalmora {

namespace {

// recordName labels these numbers for the error text; any number other than 2 or 3 is labelled
// "models".
constexpr std::array<int, 3> kSlotRecords{2, 3, 8};

const char* recordName(int record) {
    switch (record) {
        case 2: return "IDs";
        case 3: return "descriptions";
        default: return "models";
    }
}

}  // namespace

std::vector<int> Take_Slot_Assignments(SharedState& state, const std::array<SlotAssignment, kSlotCount>& frames) {
    std::vector<int> reassigned;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        Slot& slot = state.slots[i];
        const std::string station = slotStationOf(frames[i].id);
        // The station text derived from the id is compared, not the id itself, so an id change
        // that yields the same station text is not a reassignment.
        if (slot.Slot_Model != frames[i].model || slot.Slot_Station != station) {
            reassigned.push_back(static_cast<int>(i));
            // Another meter: the silence of the one before is not held against it.
            state.missedPolls[i] = 0;
        }
        // Every field is overwritten, whether or not the slot was reassigned.
        slot.Slot_Model = frames[i].model;
        slot.Slot_ID = frames[i].id;
        slot.Slot_Description = frames[i].description;
        slot.Slot_Station = station;
    }
    return reassigned;
}

bool Save_Slot_Records(const SharedState& state, const std::filesystem::path& programFolder, Notifier& notifier,
                       std::string_view place) {
    bool allFit = true;
    for (const int record : kSlotRecords) {
        if (recordFits(state, record)) continue;
        allFit = false;
        reportError(notifier, place,
                    Error(error_number::kBadRecordLength,
                          "Bad record length: record " + std::to_string(record) + " (" + recordName(record) +
                              ") is longer than 128 bytes; the slot settings were not saved"));
    }
    // A single record that is too long stops the save before any record is written; each record
    // that is too long gets its own report.
    if (!allFit) return false;
    bool saved = true;
    // The call comes before `&& saved`, so every record is attempted even after one fails, and the
    // result is false if any of them failed.
    for (const int record : kSlotRecords) saved = Save_Record(state, programFolder, record, notifier, place) && saved;
    return saved;
}

}  // namespace dalmora
