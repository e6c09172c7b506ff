/*
 * Turns the parameter window into a ParameterSet, decides which registers a set writes, compares a
 * set with the meter register by register, and builds the texts around the comparison. setWriteOf
 * feeds both setOfWindow's Writable column and compare's notes and tick boxes. compare takes the
 * set's values through valueOf at the decimal point the set itself holds, found by decimalsOf, so
 * that a text edited in a spreadsheet is read at the scale it was written at. cloneTargets and
 * comparisonHeading read the slots of SharedState and label them alike through slotLabel.
 */
#include "paramsets/window_sets.h"

#include <algorithm>
#include <optional>

#include "console/slot_rules.h"
#include "link/text.h"

namespace dalmora::paramsets {

namespace {

using paramwin::kAllTabs;

// The register entry a row of the window shows: the one at that address, or the pair whose text
// is kept under it.
const RegisterSpec* entryShownAt(const ModelMap& map, int reg) {
    // Live registers, from kFirstLiveRegister on, are looked up in the live-value table, every
    // other one in the parameter table.
    const auto table = reg >= paramwin::kFirstLiveRegister ? map.liveValues : map.parameters;
    const auto found =
        std::find_if(table.begin(), table.end(), [reg](const RegisterSpec& entry) { return entry.shownAt() == reg; });
    return found == table.end() ? nullptr : &*found;
}

// Tab captions are blank-filled; trailing blanks go, and an all-blank caption becomes empty.
std::string trimmedTab(std::string_view caption) {
    const auto end = caption.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view{} : caption.substr(0, end + 1));
}

// A single word; valueOf passes only values from 0 to 0xFFFF.
std::vector<std::uint16_t> wordsOf(std::int32_t value) {
    return {static_cast<std::uint16_t>(value)};
}

// What a set's row holds for the register: its raw words, or those its text makes where the
// text was edited apart from them. None when the text makes no value the register takes.
struct SetValue {
    std::optional<std::vector<std::uint16_t>> words;
    bool editedApart = false;  // the raw value and the text tell different values
};

// A read-only register takes its raw words as they stand, its text unread. A writable one keeps
// its raw words while they decode to the row's text (text 150.0 with raw 1500, as the window saved
// it); once the text was changed by hand, the text's encoding takes their place, and editedApart
// is set only where raw words of the right count were there to disagree. A text that encodes to
// nothing or outside 16 bits gives no value.
SetValue valueOf(const SetRow& row, const RegisterSpec& entry, int decimals) {
    const bool rawFits = row.raw.size() == wordCount(entry.format);
    const bool readOnly = !isWritable(entry.format);
    if (readOnly) return {rawFits ? std::optional(row.raw) : std::nullopt, false};
    if (rawFits && decodeValue(entry.format, row.raw, decimals, entry.choices, entry.base) == row.text) {
        return {row.raw, false};
    }
    const std::optional<std::int32_t> typed = encodeValue(entry.format, row.text, decimals, entry.choices, entry.base);
    if (!typed || *typed < 0 || *typed > 0xFFFF) return {std::nullopt, false};
    const std::vector<std::uint16_t> words = wordsOf(*typed);
    return {words, rawFits && words != row.raw};
}

// The digits after the point a set's values were saved at, by its decimal-point row.
int decimalsOf(const ParameterSet& set, const ModelMap& map) {
    // No decimal-point row, no map entry or no value all mean 0 digits; the row itself is decoded
    // at 0 digits, and its first word is passed through dpCodes.
    const SetRow* row = set.row(map.dpRegister);
    const RegisterSpec* entry = entryShownAt(map, map.dpRegister);
    if (row == nullptr || entry == nullptr) return 0;
    const SetValue value = valueOf(*row, *entry, 0);
    if (!value.words) return 0;
    return map.dpCodes.decimals(map.dpCodes.kept(value.words->front()));
}

}  // namespace

// A register the window does not show or its Enter rule does not write is Baud when it is the baud
// register and ReadOnly otherwise; the station test comes after, so a station register the window
// never writes counts as ReadOnly. A row greyed itself, or in a greyed frame, is Greyed.
SetWrite setWriteOf(const paramwin::ParameterLayout& layout, const ModelMap& map, int reg) {
    const paramwin::LayoutRow* row = paramwin::findRow(layout, reg);
    if (row == nullptr || !layout.enter.writes(reg, row->control)) {
        return reg == layout.enter.baud ? SetWrite::Baud : SetWrite::ReadOnly;
    }
    if (reg == map.stationRegister) return SetWrite::StationAddress;
    const bool frameEnabled = layout.frames[static_cast<std::size_t>(row->frame)].enabled;
    return row->enabled && frameEnabled ? SetWrite::Writable : SetWrite::Greyed;
}

std::string notWrittenBecause(SetWrite why) {
    switch (why) {
        case SetWrite::Writable: return {};
        case SetWrite::StationAddress: return "station address: a set never writes it";
        case SetWrite::Baud: return "communication speed: never written";
        case SetWrite::ReadOnly: return "read only";
        case SetWrite::Greyed: return "greyed in the window: never written";
    }
    return {};
}

ParameterSet setOfWindow(const paramwin::ParameterLayout& layout, const ModelMap& map, const ParameterView& view,
                         SetHeading heading) {
    ParameterSet set{std::string(layout.model), std::move(heading.station), std::move(heading.description),
                     std::move(heading.saved), std::move(heading.console), {}};
    // Layout rows come in frame order; a frame seen on every tab gives an empty tab column.
    for (const paramwin::LayoutRow& row : layout.rows) {
        const paramwin::LayoutFrame& frame = layout.frames[static_cast<std::size_t>(row.frame)];
        // The shown text is the box as the last answer filled it, not an edit in progress.
        set.rows.push_back(SetRow{row.reg, std::string(row.caption),
                                  frame.tab == kAllTabs ? std::string() : trimmedTab(layout.tabs[static_cast<std::size_t>(frame.tab)]),
                                  std::string(frame.caption), view.shownText(row.reg), view.words(row.reg),
                                  setWriteOf(layout, map, row.reg) == SetWrite::Writable});
    }
    // Sorted so that the rows ascend by register, as ParameterSet requires.
    std::sort(set.rows.begin(), set.rows.end(), [](const SetRow& a, const SetRow& b) { return a.reg < b.reg; });
    return set;
}

std::vector<CompareRow> compare(const ParameterSet& set, const ParameterSet& meter,
                                const paramwin::ParameterLayout& layout, const ModelMap& map) {
    // Taken once from the set, so that every row is read at the set's own decimal point.
    const int setDecimals = decimalsOf(set, map);
    std::vector<CompareRow> rows;
    for (const SetRow& held : meter.rows) {
        if (held.reg >= paramwin::kFirstLiveRegister) continue;  // live values differ from poll to poll
        CompareRow row{held.reg, held.caption, held.text, {}, false, false, {}};
        const SetWrite write = setWriteOf(layout, map, held.reg);
        const SetRow* saved = set.row(held.reg);
        const RegisterSpec* entry = entryShownAt(map, held.reg);
        // Missing from the set or from the model's map: the row neither differs nor can be ticked.
        if (saved == nullptr || entry == nullptr) {
            row.note = "not in the file";
            rows.push_back(std::move(row));
            continue;
        }
        row.fileText = saved->text;
        const SetValue value = valueOf(*saved, *entry, setDecimals);
        // Unread on the meter: nothing to compare, so it does not differ.
        if (held.raw.empty()) {
            row.note = "not read from the meter";
        } else if (!value.words) {
            row.differs = true;
            row.note = isWritable(entry->format) ? "the file's text is no value of this register" : "no value in the file";
        } else {
            row.differs = *value.words != held.raw;
        }
        // The reason a register is not written replaces any earlier note; the raw-against-text
        // note is given only to writable registers.
        if (write != SetWrite::Writable) {
            row.note = notWrittenBecause(write);
        } else if (value.editedApart) {
            std::string raw;
            for (const std::uint16_t word : saved->raw) raw += (raw.empty() ? "" : " ") + std::to_string(word);
            row.note = "the file's raw value " + raw + " disagrees with its text: the text is written";
        }
        // A box to tick needs a writable register, a difference and a value read from the meter.
        row.tickable = write == SetWrite::Writable && row.differs && !held.raw.empty();
        rows.push_back(std::move(row));
    }
    // The set's registers that the meter's set lacks, each marked as differing but never tickable.
    for (const SetRow& extra : set.rows) {
        if (extra.reg >= paramwin::kFirstLiveRegister || meter.row(extra.reg) != nullptr) continue;
        rows.push_back(CompareRow{extra.reg, extra.caption, {}, extra.text, true, false,
                                  "no such register on a " + std::string(layout.model)});
    }
    return rows;
}

namespace {

// Slot 0 shows as "No.1 Slot ; ID = " and its trimmed station; at() throws for a slot out of
// range.
std::string slotLabel(const SharedState& state, int slot) {
    const Slot& held = state.slots.at(static_cast<std::size_t>(slot));
    return "No." + std::to_string(slot + 1) + " Slot ; ID = " + std::string(trimmed(held.Slot_Station));
}

}  // namespace

std::vector<CloneTarget> cloneTargets(const SharedState& state, int windowSlot) {
    std::vector<CloneTarget> targets;
    // An out-of-range window slot offers no targets.
    if (windowSlot < 0 || windowSlot >= kSlotCount) return targets;
    const std::string& model = state.slots[static_cast<std::size_t>(windowSlot)].Slot_Model;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const Slot& other = state.slots[static_cast<std::size_t>(slot)];
        if (slot == windowSlot || other.Slot_Model != model || !isPollable(other)) continue;
        std::string label = slotLabel(state, slot);
        const std::string_view description = trimmed(other.Slot_Description);
        // An empty description and "---" add nothing to the label.
        if (!description.empty() && description != "---") label += "  " + std::string(description);
        targets.push_back(CloneTarget{slot, std::move(label)});
    }
    return targets;
}

std::string comparisonHeading(const ParameterSet& set, std::string_view source, const SharedState& state,
                              int windowSlot) {
    std::string text = "From " + std::string(source) + ": " + set.model + ", station " + set.station;
    if (!set.description.empty() && set.description != "---") text += " \"" + set.description + "\"";
    if (!set.saved.empty()) text += ", saved " + set.saved;
    if (!set.console.empty()) text += " by " + set.console;
    // With no valid window slot only the set's line is given.
    if (windowSlot < 0 || windowSlot >= kSlotCount) return text;
    const Slot& meter = state.slots[static_cast<std::size_t>(windowSlot)];
    text += "\nThis meter: " + slotLabel(state, windowSlot) + ".";
    const std::string station(trimmed(meter.Slot_Station));
    // The set's station against the slot's trimmed station: a difference warns that writing clones
    // another meter, whose station address is not written.
    if (set.station != station) {
        text += " The set is of station " + set.station + ": writing it copies that meter's settings into this one, "
                "whose station address stays " + station + ".";
    }
    return text;
}

std::string differenceCount(const std::vector<CompareRow>& rows, int ticked) {
    const auto differ = std::count_if(rows.begin(), rows.end(), [](const CompareRow& row) { return row.differs; });
    // One differing row gives "1 register differs, 0 ticked"; any other count the plural.
    return std::to_string(differ) + (differ == 1 ? " register differs, " : " registers differ, ") +
           std::to_string(ticked) + " ticked";
}

}  // namespace dalmora::paramsets
