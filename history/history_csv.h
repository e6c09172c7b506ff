#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "console/local_time.h"

namespace dalmora {

// A stored PV or SV as the tile showed it: the digits with the point put back ("123.4", "-0.05").
[[nodiscard]] std::string scaledText(std::int64_t digits, int decimals);

// "2026-12-13 10:15:03.250": the wall-clock time of a sample with its milliseconds.
[[nodiscard]] std::string csvTimeText(const LocalDateTime& time, int milliseconds);

// "Time,No.1 PV,No.1 SV,No.3 PV,No.3 SV" for slots 0 and 2.
[[nodiscard]] std::string csvHeading(std::span<const int> slots);

// One sample of the `column`-th slot of `columns`: the time, its PV and SV in that slot's two
// columns, the others empty. Ends with CR LF, as the record files do.
[[nodiscard]] std::string csvRow(const std::string& time, std::size_t column, std::size_t columns,
                                 const std::string& pv, const std::string& sv);

}  // namespace dalmora
