// The readers of edited texts: the number a text begins with, the value it writes into each
// format of register, and the station and decimal point read from the settings' texts. None may
// misbehave on any text; a plain decimal or hexadecimal number must read as that number.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/settings_file.h"
#include "drivers/formats.h"
#include "fuzz/finding.h"
#include "link/modbus.h"

namespace dalmora::fuzz {
namespace {

constexpr std::array<std::string_view, 3> kChoices{"OFF", "ON", "HOLD"};

bool allOf(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

void exercise(std::string_view text) {
    const double number = leadingNumber(text);
    require(!std::isnan(number), "a text that reads as no number at all");
    (void)roundHalfEven(number);

    // What any parser of numbers agrees on.
    if (text.size() <= 15 && allOf(text, "0123456789")) {
        require(number == static_cast<double>(std::stoull(std::string(text))), "a decimal number misread");
    }
    if (text.size() >= 3 && text.size() <= 14 && (text.starts_with("&H") || text.starts_with("&h")) &&
        allOf(text.substr(2), "0123456789ABCDEFabcdef")) {
        require(number == static_cast<double>(std::stoull(std::string(text.substr(2)), nullptr, 16)),
                "a hexadecimal number misread");
    }

    for (const Format format : {Format::Fmt_Integer, Format::Fmt_Tenths, Format::Fmt_Hundredths, Format::Fmt_DP}) {
        for (const std::int32_t dp : {-1, 0, 1, 2, 3, 4, 83}) {
            require(encodeValue(format, text, dp).has_value(), "a text register without a value to write");
        }
    }
    const auto choice = encodeValue(Format::Fmt_Choice, text, 0, kChoices);
    require(choice.has_value() && *choice >= -1 && *choice < static_cast<std::int32_t>(kChoices.size()),
            "a list position outside the list");
    require(!encodeValue(Format::Fmt_Hex16, text, 0).has_value(), "a read-only register written");

    const std::string owned(text);
    const std::string station = slotStationOf(owned);
    require(station == "0" || (allOf(station, "0123456789") && station[0] != '0'),
            "a station that is no number without leading zeros");
    (void)decimalPointCodeOf(owned);
    std::string padded = owned;
    Pad_Hex_Digit(padded);
}

}  // namespace
}  // namespace dalmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dalmora::fuzz::exercise(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
