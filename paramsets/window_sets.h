#pragma once

#include <string>
#include <vector>

#include "console/engine_host.h"
#include "console/shared_state.h"
#include "drivers/register_map.h"
#include "paramsets/parameter_set.h"
#include "paramwin/layout.h"

// Parameter sets and the parameter window: the set of a meter as its window shows it, which of
// its registers a set may write, and a set compared with the meter register by register.
namespace dalmora::paramsets {

// Whether a set writes a register of the window, or why not.
enum class SetWrite {
    Writable,
    StationAddress,  // a meter cloned from another would take the other's address on the line
    Baud,            // the window never writes it either: a wrong one cuts the meter off
    ReadOnly,        // calibration, live values: the window never writes them
    Greyed,          // the window leaves it to the meter's own keys
};

[[nodiscard]] SetWrite setWriteOf(const paramwin::ParameterLayout& layout, const ModelMap& map, int reg);
// Why a register is not written, as the comparison says it; empty for a writable one.
[[nodiscard]] std::string notWrittenBecause(SetWrite why);

// What the heading says besides the model.
struct SetHeading {
    std::string station;
    std::string description;
    std::string saved;
    std::string console;
};

// Every register the window shows, in address order, as the meter's last answers put it there
// (the text before any edit, the words beside it).
[[nodiscard]] ParameterSet setOfWindow(const paramwin::ParameterLayout& layout, const ModelMap& map,
                                       const ParameterView& view, SetHeading heading);

struct CompareRow {
    int reg = 0;
    std::string caption;
    std::string meterText;
    std::string fileText;
    bool differs = false;
    // Writable and different: a tick box, ticked at first.
    bool tickable = false;
    // Why it is not written, or what is odd about the file's row.
    std::string note;
};

// A set (from a file, or another meter's window) against the meter of the window, one row per
// parameter register the window shows, and after them the set's registers the model does not
// have. Two registers differ when their 16-bit values differ. The set's value is its raw value,
// or where its text was edited apart from it, what the text becomes at the set's own decimal
// point: a decimal point changed alone does not make every value it scales differ. `meter` is
// setOfWindow of the window after a good Read All.
[[nodiscard]] std::vector<CompareRow> compare(const ParameterSet& set, const ParameterSet& meter,
                                              const paramwin::ParameterLayout& layout, const ModelMap& map);

// The other meters of the window's model on the line, which "Copy to..." offers: every slot of
// that model that is polled, but the window's own. `label`: "No.9 Slot ; ID = 8  Furnace 2".
struct CloneTarget {
    int slot = 0;
    std::string label;
};
[[nodiscard]] std::vector<CloneTarget> cloneTargets(const SharedState& state, int windowSlot);

// What stands above the comparison: where the set comes from, its heading, the meter it is
// compared with, and whether writing it clones another station's meter into this one.
// `source`: "file /sets/furnace.par", "No.1 Slot ; ID = 1".
[[nodiscard]] std::string comparisonHeading(const ParameterSet& set, std::string_view source, const SharedState& state,
                                            int windowSlot);

// "5 registers differ, 5 ticked", what the table holds in one line.
[[nodiscard]] std::string differenceCount(const std::vector<CompareRow>& rows, int ticked);

}  // namespace dalmora::paramsets
