#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "drivers/formats.h"
#include "drivers/record_files.h"
#include "panel/panel_layout.h"

namespace dalmora {

// One register of a meter as the console shows it: a parameter (holding register below 4096)
// or a live value (input register from 4096). A pair format (Fmt_Hex32, Fmt_Time32) takes this
// address and the next; its text is kept under the second one.
struct RegisterSpec {
    int address = 0;
    std::string_view caption;
    std::string_view group;                       // the window's frame; empty for live values
    Format format = Format::Fmt_Integer;
    std::span<const std::string_view> choices{};  // a choice format: the list, position 0 first
    bool writable = true;                         // Enter in its box writes it
    int base = 0;                                 // Fmt_Base_Choice: the values of the first
    int top = 0;                                  // and of the last entry

    // The address whose box and Live_Value_Table entry show the text.
    [[nodiscard]] constexpr int shownAt() const noexcept {
        return address + static_cast<int>(wordCount(format)) - 1;
    }
    // A choice format: the last position of its list.
    [[nodiscard]] constexpr int highestIndex() const noexcept {
        return static_cast<int>(choices.size()) - 1;
    }
    // The list position the register's value selects.
    [[nodiscard]] constexpr int positionOf(std::uint16_t word) const noexcept {
        return choicePosition(format, word, base, static_cast<int>(choices.size()));
    }
    // The value written for a list position; none for a position the list does not have.
    [[nodiscard]] constexpr std::optional<std::int32_t> valueOf(int position) const noexcept {
        return choiceValue(format, position, base, static_cast<int>(choices.size()));
    }
};

// A list register of the HM15 family: its values run from `base` to `top`.
[[nodiscard]] constexpr RegisterSpec baseChoice(int address, std::string_view caption, std::string_view group,
                                                std::span<const std::string_view> choices, int base, int top,
                                                bool writable = true) noexcept {
    return {address, caption, group, Format::Fmt_Base_Choice, choices, writable, base, top};
}

// How a model's meters number their decimal-point setting: `plain` (0 on T3, 82 on HM15) for
// none, and the three numbers after it for one to three digits after the point.
struct DecimalPointCodes {
    int plain = 0;

    // What a Read All keeps of the meter's DP register: the setting itself, or `plain` for a
    // number that is none of the four.
    [[nodiscard]] constexpr std::int32_t kept(std::uint16_t raw) const noexcept {
        return raw >= plain && raw <= plain + 3 ? static_cast<std::int32_t>(raw) : plain;
    }
    // Digits after the point for a stored code; 0 for any number but the three (a slot never
    // read holds 0, which shows integers).
    [[nodiscard]] constexpr int decimals(std::int32_t code) const noexcept {
        return code > plain && code <= plain + 3 ? static_cast<int>(code - plain) : 0;
    }
};

// Registers first to last, both included.
struct RegisterRange {
    int first;
    int last;
};

// Everything the table driver knows of one model.
struct ModelMap {
    std::string_view name;                    // as stored in Slot_Model
    std::span<const RegisterSpec> parameters; // ascending from register 0: the read-all answer
    std::span<const RegisterSpec> liveValues; // ascending from 4096; empty: no live-value decode
    int dpRegister;                           // where the meter keeps its decimal-point setting
    int lastReadBackRegister;                 // a read-back of a higher register is ignored
    // Columns of the record file, and how the model reports a row or a live value it could not
    // make (each failing step is reported and the next one is tried). None: never recorded.
    std::optional<RecordModel> record;
    std::optional<PanelInputs> panel;         // none: the tile is never painted
    DecimalPointCodes dpCodes{};
    // Registers of the read-all answer that mean nothing to the console: not in `parameters`,
    // never decoded.
    std::span<const RegisterRange> skipped{};
    // The meter's own station address. The window writes it like any other; a parameter set
    // never does, or a meter cloned from another would take the other's address on the line.
    int stationRegister = -1;
};

// Tables one after the other, as one.
template <class T, std::size_t... N>
[[nodiscard]] constexpr std::array<T, (N + ...)> joined(const std::array<T, N>&... parts) {
    std::array<T, (N + ...)> table{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), table.begin() + static_cast<std::ptrdiff_t>(at)), at += N), ...);
    return table;
}

// The parameter at exactly that address (not the second register of a pair), or null.
[[nodiscard]] constexpr const RegisterSpec* findRegister(std::span<const RegisterSpec> table,
                                                        int address) noexcept {
    for (const RegisterSpec& entry : table) {
        if (entry.address == address) return &entry;
    }
    return nullptr;
}

}  // namespace dalmora
