#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dalmora {

// How a register of a meter reads as text, and how an edited text goes back into it. Every
// driver shares these; a register table names one per register.
enum class Format {
    Fmt_Integer,     // signed 16-bit decimal integer
    Fmt_Tenths,      // signed value / 10, "#0.0"
    Fmt_Hundredths,  // signed value / 100, "#0.00"
    Fmt_DP,          // signed value scaled by the slot's decimal-point setting
    Fmt_Choice,      // unsigned value = position in the register's list
    Fmt_Hex16,       // four hex digits; never written
    Fmt_Hex32,       // eight hex digits of a register pair; never written
    Fmt_Time32,      // "-1" or "MM:SS" of a register pair (tenths of a second); never written
    // HM15 and RWN5D8 besides the shared ones:
    Fmt_Unsigned,      // unsigned 16-bit decimal integer; written like Fmt_Integer
    Fmt_Time16,        // tenths of a second as "hh:mm:ss:t"; never written
    Fmt_Base_Choice,   // values base..top select list positions 0..top - base
    Fmt_Key_Choice,    // 0..22 select the same position, 144..146 positions 23..25
    Fmt_Alarm_Choice,  // 71..79 select positions 0..8, 151..159 positions 9..17
};

// Registers a format takes: 2 for the pair formats, 1 for the others.
[[nodiscard]] constexpr std::size_t wordCount(Format format) noexcept {
    return (format == Format::Fmt_Hex32 || format == Format::Fmt_Time32) ? 2 : 1;
}

// Whether Enter in the register's box leads to a write. The hex and time formats are only read.
[[nodiscard]] constexpr bool isWritable(Format format) noexcept {
    return format != Format::Fmt_Hex16 && format != Format::Fmt_Hex32 &&
           format != Format::Fmt_Time32 && format != Format::Fmt_Time16;
}

// The formats shown as a list (Combo_Para): their value is a position in the register's list.
[[nodiscard]] constexpr bool isChoice(Format format) noexcept {
    return format == Format::Fmt_Choice || format == Format::Fmt_Base_Choice ||
           format == Format::Fmt_Key_Choice || format == Format::Fmt_Alarm_Choice;
}

// The list position a choice register's value selects. `base` is the value of position 0 of a
// Fmt_Base_Choice list (0 for the others); `listSize` the entries of the list. Any value the
// list does not name selects its first entry.
[[nodiscard]] constexpr int choicePosition(Format format, std::uint16_t word, int base, int listSize) noexcept {
    const int value = word;
    int position = 0;
    switch (format) {
        case Format::Fmt_Choice: position = value; break;
        case Format::Fmt_Base_Choice: position = value - base; break;
        // The key lists name parameters 0 to 22 by their register, and three more far above.
        case Format::Fmt_Key_Choice: position = value <= 22 ? value : (value >= 144 && value <= 146 ? value - 121 : 0); break;
        // Two runs of nine alarm functions, the A kinds from 71 and the B kinds from 151.
        case Format::Fmt_Alarm_Choice:
            position = value >= 71 && value <= 79 ? value - 71 : (value >= 151 && value <= 159 ? value - 142 : 0);
            break;
        default: return 0;
    }
    return position >= 0 && position < listSize ? position : 0;
}

// The register value of list position `position`; none for a position the list does not have
// (-1: the text typed into the list matches no entry), so that nothing is written for it.
[[nodiscard]] constexpr std::optional<std::int32_t> choiceValue(Format format, int position, int base,
                                                                int listSize) noexcept {
    if (position < 0 || position >= listSize) return std::nullopt;
    switch (format) {
        case Format::Fmt_Choice: return position;
        case Format::Fmt_Base_Choice: return base + position;
        case Format::Fmt_Key_Choice: return position <= 22 ? position : position + 121;
        case Format::Fmt_Alarm_Choice: return position <= 8 ? 71 + position : 142 + position;
        default: return std::nullopt;
    }
}

// Digits after the point for a decimal-point setting: 1 to 3 as they stand, anything else 0.
// (HM15 and RWN5D8 keep their raw codes 83 to 85; their drivers turn them into 1 to 3 first.)
[[nodiscard]] constexpr int dpDecimals(std::int32_t dp) noexcept {
    return (dp >= 1 && dp <= 3) ? static_cast<int>(dp) : 0;
}

// Digits after the point of a scaled format (0 for the others).
[[nodiscard]] constexpr int decimalsOf(Format format, std::int32_t dp) noexcept {
    switch (format) {
        case Format::Fmt_Tenths: return 1;
        case Format::Fmt_Hundredths: return 2;
        case Format::Fmt_DP: return dpDecimals(dp);
        default: return 0;
    }
}

// `value` / 10^decimals as "#0", "#0.0", "#0.00" or "#0.000": at least one digit before the
// point, exactly `decimals` after it, a minus before negative values. Exact (integer arithmetic).
[[nodiscard]] std::string formatFixed(std::int32_t value, int decimals);

// The list position a Fmt_Choice value selects: the value itself when it is 0 to
// `highestIndex`, otherwise the first entry.
[[nodiscard]] constexpr int choiceIndex(std::uint16_t word, int highestIndex) noexcept {
    return static_cast<int>(word) <= highestIndex ? static_cast<int>(word) : 0;
}

// The display text of a register (or of a register pair: words[0] is the first register).
// `dp` is the decimal-point setting used by Fmt_DP (0 to 3; anything else shows the integer).
// For the choice formats the text is the selected entry of `choices` (empty when the list is
// empty); `base` is the value of a Fmt_Base_Choice list's first entry.
// Throws Error 9 when `words` holds fewer registers than the format takes.
[[nodiscard]] std::string decodeValue(Format format, std::span<const std::uint16_t> words,
                                      std::int32_t dp,
                                      std::span<const std::string_view> choices = {}, int base = 0);

// The same for register k of a read answer (and k + 1 for a pair), read through registerAt:
// a missing byte is Error 9.
[[nodiscard]] std::string decodeRegister(Format format, std::span<const std::uint8_t> answer,
                                         std::size_t k, std::int32_t dp,
                                         std::span<const std::string_view> choices = {}, int base = 0);

// The number an edited text begins with. Blanks, tabs and line feeds are skipped wherever they
// stand; then an optional sign, digits with at most one ".", and an
// optional exponent (E or D, optional sign, digits), up to the first other character. "&H" and
// "&O" (either case) read a hexadecimal or octal integer. No leading number reads 0, so "00:30"
// is 0 and "12.5abc" is 12.5. A number too large for a double reads as +-infinity.
[[nodiscard]] double leadingNumber(std::string_view text);

// Nearest integer, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4). Values beyond the
// 32-bit range saturate at its ends, NaN reads 0.
[[nodiscard]] std::int32_t roundHalfEven(double value) noexcept;

// The value to write for an edited register.
// - Text formats: leadingNumber(text) scaled by 1, 10, 100 or 10^DP, rounded half to even, a
//   negative result down to -32768 as its 16-bit two's complement (+ 65536). No range check:
//   a result above 65535 (or beyond the 16-bit range below) is returned as it is and the write
//   request then sends nothing.
// - The choice formats: the value of the entry of `choices` equal to `text` (choiceValue), or
//   -1 when none is (a window that knows its combo's selected position may encode that).
// - The read-only formats (Hex16, Hex32, Time32, Time16): nothing.
[[nodiscard]] std::optional<std::int32_t> encodeValue(
    Format format, std::string_view text, std::int32_t dp,
    std::span<const std::string_view> choices = {}, int base = 0);

}  // namespace dalmora
