/*
 * Turns a meter's time buckets into drawable lines. trendLines walks the buckets in order, gives
 * each PV and SV line the bucket's lowest and highest value at its middle, starts new segments
 * where a break falls between two buckets' last samples, and steps alarm periods across whole
 * buckets. bucketWidth picks the bucket size, valuesAt looks up a moment in the same buckets, and
 * autoRange pads the joint range of several lines. The binary searches need the buckets sorted by
 * index and the breaks sorted ascending.
 */
#include "history/trend_lines.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dalmora {

namespace {

// Whether a line joins bucket `from` to bucket `to`: not when the meter's line broke off after
// the last sample of one and by the last sample of the other.
class BreakFinder {
public:
    explicit BreakFinder(const std::vector<std::int64_t>& breaks) : breaks_(breaks) {}

    // upper_bound finds the first break strictly after afterMs, and the line is broken if that
    // break falls by byMs. With breaks {100, 500} and afterMs 120, a byMs of 600 is broken, while
    // a byMs of 400 is joined.
    [[nodiscard]] bool between(std::int64_t afterMs, std::int64_t byMs) const {
        const auto first = std::upper_bound(breaks_.begin(), breaks_.end(), afterMs);
        return first != breaks_.end() && *first <= byMs;
    }

private:
    // Held by reference, so the vector must outlive the finder.
    const std::vector<std::int64_t>& breaks_;
};

// Adds a bucket's lowest and highest value to a line, in the order that continues it best; a
// level stretch keeps only its ends.
void addExtremes(TrendSegment& line, std::int64_t ms, double low, double high) {
    const auto add = [&line](TrendPoint point) {
        const std::size_t n = line.size();
        // A third equal value replaces the last point instead of being added: the value 5 at 10,
        // 20 and 30 ms leaves (10,5) and (30,5).
        if (n >= 2 && line[n - 1].value == point.value && line[n - 2].value == point.value) {
            line[n - 1] = point;
        } else {
            line.push_back(point);
        }
    };
    if (low == high) {
        add({ms, low});
        return;
    }
    // The extreme nearer the line's last point comes first. A last point of 9 with low 2 and high
    // 8 gives 8 then 2; an empty line starts low.
    const bool fromBelow = line.empty() || std::abs(line.back().value - low) <= std::abs(line.back().value - high);
    add({ms, fromBelow ? low : high});
    add({ms, fromBelow ? high : low});
}

// A lone point draws nothing: it is given its bucket's width.
void closeSegment(std::vector<TrendSegment>& lines, std::int64_t bucketMs) {
    if (lines.empty()) return;
    TrendSegment& last = lines.back();
    // Only the last segment is checked, so this must run each time a segment ends. A point at 5500
    // ms with width 1000 becomes a line from 5000 to 6000.
    if (last.size() == 1) {
        const TrendPoint only = last.front();
        last = {{only.ms - bucketMs / 2, only.value}, {only.ms + bucketMs / 2, only.value}};
    }
}

}  // namespace

SlotLines trendLines(const SlotBuckets& buckets, std::int64_t bucketMs) {
    SlotLines lines;
    lines.slot = buckets.slot;
    const std::int64_t width = std::max<std::int64_t>(bucketMs, 1);
    const BreakFinder breaks(buckets.breaks);
    const Bucket* previous = nullptr;
    std::array<const Bucket*, 2> previousAlarm{};
    for (const Bucket& bucket : buckets.buckets) {
        const std::int64_t start = bucket.index * width;
        const std::int64_t middle = start + width / 2;
        // The first bucket is never joined. A later one is joined to the one before it in the
        // list, even if indices skip, unless a break lies between them.
        const bool joined = previous != nullptr && !breaks.between(previous->lastMs, bucket.lastMs);
        if (!joined) {
            closeSegment(lines.pv, width);
            closeSegment(lines.sv, width);
            // PV and SV segments always open together, so both lists hold the same number of
            // segments.
            lines.pv.emplace_back();
            lines.sv.emplace_back();
        }
        addExtremes(lines.pv.back(), middle, bucket.pvMin, bucket.pvMax);
        addExtremes(lines.sv.back(), middle, bucket.svMin, bucket.svMax);
        const std::array<bool, 2> lit{bucket.a1, bucket.a2};
        const std::array<std::vector<TrendSegment>*, 2> alarms{&lines.a1, &lines.a2};
        for (std::size_t alarm = 0; alarm < 2; ++alarm) {
            if (!lit[alarm]) continue;
            std::vector<TrendSegment>& periods = *alarms[alarm];
            const Bucket* before = previousAlarm[alarm];
            // A new alarm period begins unless this alarm was lit in the bucket just before and
            // the line joins it.
            if (before == nullptr || before != previous || !joined) periods.emplace_back();
            periods.back().push_back({start, bucket.pvMax});
            // Adjacent lit buckets put points at the same ms, one bucket's end and the next one's
            // start, so a change of pvMax draws as a vertical step.
            periods.back().push_back({start + width, bucket.pvMax});
            previousAlarm[alarm] = &bucket;
        }
        const double low = std::min(bucket.pvMin, bucket.svMin);
        const double high = std::max(bucket.pvMax, bucket.svMax);
        lines.low = lines.low ? std::min(*lines.low, low) : low;
        lines.high = lines.high ? std::max(*lines.high, high) : high;
        previous = &bucket;
    }
    closeSegment(lines.pv, width);
    closeSegment(lines.sv, width);
    return lines;
}

std::int64_t bucketWidth(std::int64_t spanMs, int pixels) {
    static constexpr std::array<std::int64_t, 24> kWidths{
        1,      2,      5,      10,     20,      50,      100,     200,       500,       1000,      2000,      5000,
        10'000, 15'000, 20'000, 30'000, 60'000,  120'000, 300'000, 600'000,   900'000,   1'800'000, 3'600'000, 7'200'000};
    // Integer division: 3,600,000 ms over 800 pixels wants 4500, so the loop returns 5000. A
    // wanted of 0 returns 1.
    const std::int64_t wanted = std::max<std::int64_t>(spanMs, 1) / std::max(pixels, 1);
    for (const std::int64_t width : kWidths) {
        if (width >= wanted) return width;
    }
    // Past the largest width, a multiple of it is used: a wanted of 10,000,000 gives 7,200,000 × 2
    // = 14,400,000.
    return kWidths.back() * (wanted / kWidths.back() + 1);
}

std::optional<TrendValues> valuesAt(const SlotBuckets& buckets, std::int64_t bucketMs, std::int64_t ms) {
    const std::int64_t width = std::max<std::int64_t>(bucketMs, 1);
    // Floor division sends negative moments to the bucket before: ms -1 with width 1000 gives
    // index -1, not 0.
    const std::int64_t index = ms / width - (ms % width < 0 ? 1 : 0);
    const std::vector<Bucket>& all = buckets.buckets;
    auto after = std::upper_bound(all.begin(), all.end(), index,
                                  [](std::int64_t i, const Bucket& bucket) { return i < bucket.index; });
    // after is the first bucket past the index, so the one before it is the last at or before the
    // moment; if there is none, the moment lies before every sample.
    if (after == all.begin()) return std::nullopt;
    const Bucket& at = *std::prev(after);
    // Between two buckets the line goes on only where the next one joins it.
    if (at.index != index) {
        if (after == all.end()) return std::nullopt;
        const BreakFinder breaks(buckets.breaks);
        if (breaks.between(at.lastMs, after->lastMs)) return std::nullopt;
    }
    return TrendValues{at.pvMin, at.pvMax, at.svMin, at.svMax};
}

ValueRange autoRange(const std::vector<const SlotLines*>& lines) {
    std::optional<double> low;
    std::optional<double> high;
    for (const SlotLines* line : lines) {
        if (line == nullptr || !line->low || !line->high) continue;
        low = low ? std::min(*low, *line->low) : *line->low;
        high = high ? std::max(*high, *line->high) : *line->high;
    }
    // Without any samples, the default range of 0 to 1 is kept.
    if (!low || !high) return {};
    // Room is the larger of 5% of the span and 1% of the top's size, with a floor of 0.01. A range
    // of 20 to 30 gets 0.5, giving 19.5 to 30.5; a flat 50 gets 0.5, giving 49.5 to 50.5.
    const double room = std::max((*high - *low) * 0.05, std::max(std::abs(*high), 1.0) * 0.01);
    return {*low - room, *high + room};
}

}  // namespace dalmora
