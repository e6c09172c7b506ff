/*
 * Tests the trend drawing: trendLines turns one slot's buckets and break times into PV, SV and
 * alarm segments; valuesAt picks the bucket under a time; bucketWidth picks a width from span and
 * pixels; and autoRange joins the lines' extremes into a value range. Most cases are tables,
 * traced by name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "history/trend_lines.h"

namespace dalmora {

// Lets gtest print a TrendPoint as (ms, value) when segments differ.
void PrintTo(const TrendPoint& point, std::ostream* out) {
    *out << "(" << point.ms << ", " << point.value << ")";
}

namespace {

constexpr std::int64_t kW = 1000;  // bucket width of the cases

// A bucket of index i, its last sample at i * 1000 + 900.
Bucket bucket(std::int64_t index, double pvMin, double pvMax, double sv = 50.0, bool a1 = false, bool a2 = false) {
    Bucket b;
    b.index = index;
    b.pvMin = pvMin;
    b.pvMax = pvMax;
    b.svMin = sv;
    b.svMax = sv;
    b.lastMs = index * kW + 900;
    b.a1 = a1;
    b.a2 = a2;
    return b;
}

TEST(TrendLines, joinBucketsAndBreakOffWhereTheMeterWasSilent) {
    struct Case {
        const char* name;
        std::vector<Bucket> buckets;
        std::vector<std::int64_t> breaks;
        std::vector<TrendSegment> pv;
    };
    const std::vector<Case> cases{
        {"extremes continue the line from the nearer end",
         {bucket(0, 1, 1), bucket(1, 2, 5), bucket(2, 3, 6)},
         {},
         {{{500, 1}, {1500, 2}, {1500, 5}, {2500, 6}, {2500, 3}}}},
        {"empty buckets between are joined", {bucket(0, 1, 1), bucket(5, 2, 2)}, {}, {{{500, 1}, {5500, 2}}}},
        {"a level stretch keeps its ends",
         {bucket(0, 4, 4), bucket(1, 4, 4), bucket(2, 4, 4), bucket(3, 4, 4), bucket(4, 7, 7)},
         {},
         {{{500, 4}, {3500, 4}, {4500, 7}}}},
        {"a break after a bucket's last sample splits the line",
         {bucket(0, 1, 1), bucket(1, 1, 1), bucket(4, 3, 3), bucket(5, 3, 3)},
         {1950},
         {{{500, 1}, {1500, 1}}, {{4500, 3}, {5500, 3}}}},
        {"a break inside a bucket splits before it", {bucket(0, 1, 1), bucket(1, 2, 2), bucket(2, 3, 3)}, {1300},
         {{{0, 1}, {1000, 1}}, {{1500, 2}, {2500, 3}}}},
        {"a lone bucket is drawn over its width",
         {bucket(0, 1, 1), bucket(3, 2, 2), bucket(7, 3, 3)},
         {2000, 5000},
         {{{0, 1}, {1000, 1}}, {{3000, 2}, {4000, 2}}, {{7000, 3}, {8000, 3}}}},
        {"a break at the first sample splits nothing before it", {bucket(3, 1, 1), bucket(4, 2, 2)}, {3000},
         {{{3500, 1}, {4500, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SlotLines lines = trendLines(SlotBuckets{2, c.buckets, c.breaks}, kW);
        EXPECT_EQ(lines.slot, 2);
        EXPECT_EQ(lines.pv, c.pv);
        // The SV line splits wherever the PV line does.
        EXPECT_EQ(lines.sv.size(), c.pv.size());
    }
}

TEST(TrendLines, alarmPeriodsAreStepsOverTheirBucketsUnderThePv) {
    const SlotBuckets buckets{0,
                              {bucket(0, 1, 1), bucket(1, 2, 3, 50, true), bucket(2, 4, 4, 50, true, true),
                               bucket(3, 5, 5), bucket(6, 6, 6, 50, true), bucket(7, 7, 7, 50, true)},
                              {6950}};
    const SlotLines lines = trendLines(buckets, kW);
    // Alarm steps sit at each bucket's PV max over its full width; buckets 6 and 7 are adjacent,
    // but the break at 6950 comes after bucket 6's last sample at 6900, which splits them.
    EXPECT_EQ(lines.a1, (std::vector<TrendSegment>{{{1000, 3}, {2000, 3}, {2000, 4}, {3000, 4}},
                                                   {{6000, 6}, {7000, 6}},
                                                   {{7000, 7}, {8000, 7}}}));
    EXPECT_EQ(lines.a2, (std::vector<TrendSegment>{{{2000, 4}, {3000, 4}}}));
    EXPECT_EQ(lines.low, 1.0);
    // Low is the least PV and high the SV of 50.
    EXPECT_EQ(lines.high, 50.0);
}

TEST(TrendLines, valuesUnderTheCrosshairAreTheBucketsThereOrNoneInAGap) {
    const SlotBuckets buckets{0, {bucket(2, 1, 2, 10), bucket(4, 3, 3, 11), bucket(8, 5, 5, 12)}, {6000}};
    struct Case {
        std::int64_t ms;
        std::optional<double> pvMax;
    };
    // 3500 falls in empty bucket 3 and still gets bucket 2's values; 6500 lies past the break at
    // 6000, and 9000 lies past the last bucket, so neither gets a value.
    const std::vector<Case> cases{{1999, std::nullopt}, {2000, 2}, {3500, 2},         {4999, 3},
                                  {6500, std::nullopt}, {8000, 5}, {9000, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const std::optional<TrendValues> values = valuesAt(buckets, kW, c.ms);
        ASSERT_EQ(values.has_value(), c.pvMax.has_value());
        if (values) {
            EXPECT_EQ(values->pvMax, *c.pvMax);
        }
    }
}

TEST(TrendLines, bucketsAreAboutAPixelColumnWideAndRound) {
    struct Case {
        std::int64_t span;
        int pixels;
        std::int64_t width;
    };
    const std::vector<Case> cases{
        {600'000, 1000, 1000},          {3'600'000, 1000, 5000},      {8 * 3'600'000, 1000, 30'000},
        {24 * 3'600'000, 1200, 120'000}, {7 * 86'400'000, 1000, 900'000}, {7 * 86'400'000, 0, 7'200'000 * 85},
        {10, 1000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bucketWidth(c.span, c.pixels), c.width) << c.span << " over " << c.pixels;
    }
}

TEST(TrendLines, theAutomaticRangeHoldsEveryLineWithRoom) {
    SlotLines a;
    a.low = 10;
    a.high = 110;
    SlotLines b;
    b.low = -10;
    b.high = 20;
    SlotLines none;
    const ValueRange both = autoRange({&a, &b, &none});
    // Together the lines run from -10 to 110, 120 in all, and 5% of that, 6, is added at each end;
    // lines with no values add nothing.
    EXPECT_DOUBLE_EQ(both.low, -16);
    EXPECT_DOUBLE_EQ(both.high, 116);
    SlotLines flat;
    flat.low = 100;
    flat.high = 100;
    const ValueRange level = autoRange({&flat});
    // A flat line is widened around its value.
    EXPECT_LT(level.low, 100);
    EXPECT_GT(level.high, 100);
    const ValueRange empty = autoRange({&none});
    // With no values, the range is still not empty.
    EXPECT_LT(empty.low, empty.high);
}

}  // namespace
}  // namespace dalmora
