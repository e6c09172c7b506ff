#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/history_types.h"

namespace dalmora {

struct TrendPoint {
    std::int64_t ms = 0;
    double value = 0;

    bool operator==(const TrendPoint&) const = default;
};
using TrendSegment = std::vector<TrendPoint>;

// What a trend draws of one meter over a span: PV and SV as lines broken where the meter was
// silent, and the alarm periods as the PV's upper edge over the buckets where A1 or A2 was lit.
// Each bucket gives at most two points to a line (its lowest and highest value), so a line has
// no more points than the trend has pixel columns, twice.
struct SlotLines {
    int slot = 0;
    std::vector<TrendSegment> pv;
    std::vector<TrendSegment> sv;
    std::vector<TrendSegment> a1;   // steps over the bucket's whole width
    std::vector<TrendSegment> a2;
    std::optional<double> low;      // of everything above; none without samples
    std::optional<double> high;

    [[nodiscard]] bool empty() const { return pv.empty(); }
};

[[nodiscard]] SlotLines trendLines(const SlotBuckets& buckets, std::int64_t bucketMs);

// The bucket width for `spanMs` over `pixels` columns: about a column each, a round number of
// milliseconds, seconds or minutes, so that buckets stay where they are while the trend follows
// the present.
[[nodiscard]] std::int64_t bucketWidth(std::int64_t spanMs, int pixels);

// PV and SV of a meter at a moment, as a crosshair shows them: the bucket there, or the last
// one before it while the line goes on; none in a gap or outside the samples.
struct TrendValues {
    double pvMin = 0, pvMax = 0, svMin = 0, svMax = 0;
};
[[nodiscard]] std::optional<TrendValues> valuesAt(const SlotBuckets& buckets, std::int64_t bucketMs, std::int64_t ms);

// The value range for a trend showing these lines: a little room above and below, never empty.
struct ValueRange {
    double low = 0;
    double high = 1;
};
[[nodiscard]] ValueRange autoRange(const std::vector<const SlotLines*>& lines);

}  // namespace dalmora
