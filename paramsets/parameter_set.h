#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A meter's parameters as a parameter window last read them, and the file that keeps them: a
// UTF-8 text file a spreadsheet opens, comma-separated, fields quoted where they need it, lines
// ended by CR LF:
//
//   Dalmora parameter set,1
//   Model,T3
//   Station,1
//   Description,Furnace 1
//   Saved,2024-05-01 12:34:56
//   Console,Dalmora 1.0.0
//
//   Register,Caption,Tab,Frame,Text,Raw,Writable
//   0,SV,,Control Settings,150.0,1500,yes
//   ...
//
// The heading names the model, the meter's station and the slot's description, when the set was
// saved and by which console. Then one row per register the window shows, in address order: its
// caption, the tab and frame it stands in (no tab for a frame seen on every tab), its text as the
// window showed it, the raw 16-bit value (both values of a register pair, first register first;
// empty for a value never read) and whether a set writes it. A row's text is what counts: a raw
// value edited apart from it only tells what the meter held.
namespace dalmora::paramsets {

inline constexpr std::string_view kSetMark = "Dalmora parameter set";
inline constexpr int kSetFormat = 1;
// A set of the largest model is some 15 kB; a file many times that is something else.
inline constexpr std::size_t kLargestSetFile = 1024 * 1024;

struct SetRow {
    int reg = 0;
    std::string caption;
    std::string tab;
    std::string frame;
    std::string text;
    std::vector<std::uint16_t> raw;
    bool writable = false;

    bool operator==(const SetRow&) const = default;
};

struct ParameterSet {
    std::string model;  // as in Slot_Model: "T3", "N5,N6,N8", ...
    std::string station;
    std::string description;
    std::string saved;    // local date and time, "yyyy-mm-dd hh:mm:ss"
    std::string console;  // "Dalmora 1.0.0"
    std::vector<SetRow> rows;  // ascending by register, each register once

    // The row of `reg`, or null.
    [[nodiscard]] const SetRow* row(int reg) const;

    bool operator==(const ParameterSet&) const = default;
};

// The file's bytes, UTF-8 with its byte-order mark (for spreadsheets that look for one).
[[nodiscard]] std::string setText(const ParameterSet& set);

// The set a file holds, or why it is none.
struct ReadSet {
    std::optional<ParameterSet> set;
    std::string whyNot;  // "line 9: register 12 twice", when there is no set
};

// Reads what setText writes, and what a spreadsheet makes of it: with or without the byte-order
// mark, lines ended by CR LF or LF, columns in any order (found by their names; Register, Text
// and Raw are needed), empty lines and unknown heading lines or columns passed over, rows in any
// order (the set holds them ascending). Refused: anything but UTF-8 text, a file without the
// mark or of a later format, no model, a register that is no number from 0 to 65535 or stands
// twice, a raw value that is no one or two such numbers, a Writable that is neither yes nor no,
// a quote left open or text after a closing one, more than kLargestSetFile bytes.
[[nodiscard]] ReadSet readSet(std::string_view bytes);

}  // namespace dalmora::paramsets
