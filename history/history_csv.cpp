/*
 * Turns stored samples into CSV text: fixed-point numbers, wall-clock times, a heading naming each
 * slot's PV and SV columns, and rows that fill one slot's pair and leave the rest empty.
 */
#include "history/history_csv.h"

#include <cstdio>

#include "console/event_journal.h"

namespace dalmora {

std::string scaledText(std::int64_t digits, int decimals) {
    // The magnitude as unsigned, so that the lowest 64-bit number has one too.
    const bool negative = digits < 0;
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(digits)
                                             : static_cast<std::uint64_t>(digits);
    std::string text = std::to_string(magnitude);
    // Decimals outside 0 to 3 are clamped, matching the two flag bits that hold them.
    const auto places = static_cast<std::size_t>(decimals < 0 ? 0 : decimals > 3 ? 3 : decimals);
    if (places > 0) {
        // Pads so a digit stays before the point: digits 5 with two decimals become "005", then
        // "0.05".
        if (text.size() <= places) text.insert(0, places + 1 - text.size(), '0');
        text.insert(text.size() - places, 1, '.');
    }
    if (negative) text.insert(0, 1, '-');
    return text;
}

std::string csvTimeText(const LocalDateTime& time, int milliseconds) {
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second, milliseconds < 0 ? 0 : milliseconds % 1000);
    return text;
}

std::string csvHeading(std::span<const int> slots) {
    std::string heading = "Time";
    for (const int slot : slots) {
        const std::string name = slotName(slot);
        heading += "," + name + " PV," + name + " SV";
    }
    return heading + "\r\n";
}

std::string csvRow(const std::string& time, std::size_t column, std::size_t columns, const std::string& pv,
                   const std::string& sv) {
    std::string row = time;
    // Column 1 of 3 with time t gives "t,,,pv,sv,,".
    for (std::size_t at = 0; at < columns; ++at) {
        if (at == column) {
            row += "," + pv + "," + sv;
        } else {
            row += ",,";
        }
    }
    return row + "\r\n";
}

}  // namespace dalmora
