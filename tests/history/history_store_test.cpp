/*
 * Checks HistoryStore against real SQLite files in a temporary folder: batches go in through
 * append, trend questions come back through buckets as each slot's PV and SV extremes, last time,
 * lit alarms and line breaks per bucket, and prune removes old rows a step at a time. Some tests
 * read or alter the file through OtherProgram, and reopen the store to show what survives. Entries
 * hold raw integers with a decimal count, so 1234 at one decimal reads as 123.4.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "fakes/fake_event_clock.h"
#include "fakes/temp_folder.h"
#include "history/history_store.h"
#include "fakes/history_world.h"

namespace dalmora {
namespace {

using testing::entryAt;
using testing::FakeEventClock;
using testing::OtherProgram;
using testing::TempFolder;

// The bucket indices and minute boundaries expected below rely on kT0 falling on a whole minute.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kDay = 24 * 60 * kMinute;
const std::int64_t kT0 = FakeEventClock::msOf(2026, 12, 11, 12, 0, 0);

// Each test gets a fresh TempFolder, so its stores and OtherProgram calls share one file of their
// own, named by path().
class HistoryStoreTest : public ::testing::Test {
protected:
    std::string path() const { return folder.file("History.sqlite"); }

    TempFolder folder;
};

TEST_F(HistoryStoreTest, keepsSamplesThatAPersonReadsBackInTheUnitsOfTheTile) {
    {
        // Scoped so the store is closed before OtherProgram reads the file.
        HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
        // Read back, slot 15 shows as 16 and -1999 at two decimals as -19.99; flag bits 0x4 and
        // 0x8 read as c1 and c2, kNoOutput as NULL, and entries that leave output alone read 42.5.
        HistoryEntry hm15 = entryAt(15, kT0 + 250, -1999, 4500, 2, kFlagA2 | 0x8);
        hm15.station = 255;
        hm15.model = "HM15";
        hm15.output = HistoryEntry::kNoOutput;
        const std::vector<HistoryEntry> entries{entryAt(0, kT0, 1234, 1500, 1, kFlagA1 | 0x4), hm15,
                                                entryAt(2, kT0 + 500, 9999, 5, 3)};
        store.append(entries);
    }
    OtherProgram sqlite3(path());
    EXPECT_EQ(sqlite3.rows("SELECT time_ms, slot, station, model, pv, sv, a1, a2, c1, c2, output FROM samples "
                           "ORDER BY time_ms"),
              (std::vector<std::string>{
                  std::to_string(kT0) + "|1|1|T3|123.4|150.0|1|0|1|0|42.5",
                  std::to_string(kT0 + 250) + "|16|255|HM15|-19.99|45.0|0|1|0|1|NULL",
                  std::to_string(kT0 + 500) + "|3|3|T3|9.999|0.005|0|0|0|0|42.5",
              }));
    // The journal mode is kept in the file, so a second program sees wal as well.
    EXPECT_EQ(sqlite3.rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(HistoryStoreTest, answersTheExtremesOfEachBucketWithTheAlarmsLitInIt) {
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    std::vector<HistoryEntry> entries;
    // A minute of one sample a second, PV rising by 0.1 each; A1 lit from second 10 to 19.
    for (int i = 0; i < 60; ++i) {
        // PV 1000 + i at one decimal runs from 100.0 to 105.9, so the 10 s bucket b holds i = 10b
        // to 10b + 9: bucket 2 has pvMin 102.0, pvMax 102.9 and lastMs kT0 + 29 s; A1, lit for i
        // 10 to 19, falls only in bucket 1.
        entries.push_back(entryAt(4, kT0 + i * kSecond, 1000 + i, 1500, 1, i >= 10 && i < 20 ? kFlagA1 : 0));
    }
    // Another meter, which the question leaves out.
    entries.push_back(entryAt(5, kT0 + 5 * kSecond, 9999));
    store.append(entries);

    // The query gives from, to, bucket width, slots and an id the answer echoes; at a width of 10
    // s the buckets come from the samples, not the minutes.
    const BucketAnswer answer = store.buckets(BucketQuery{kT0, kT0 + kMinute, 10 * kSecond, {4}, 7});
    ASSERT_TRUE(answer.error.empty());
    EXPECT_FALSE(answer.fromMinutes);
    EXPECT_EQ(answer.query.id, 7U);
    ASSERT_EQ(answer.slots.size(), 1U);
    const std::vector<Bucket>& buckets = answer.slots[0].buckets;
    ASSERT_EQ(buckets.size(), 6U);
    for (std::size_t b = 0; b < buckets.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(buckets[b].index, (kT0 + static_cast<std::int64_t>(b) * 10 * kSecond) / (10 * kSecond));
        EXPECT_DOUBLE_EQ(buckets[b].pvMin, 100.0 + static_cast<double>(b));
        EXPECT_DOUBLE_EQ(buckets[b].pvMax, 100.9 + static_cast<double>(b));
        EXPECT_DOUBLE_EQ(buckets[b].svMin, 150.0);
        EXPECT_EQ(buckets[b].lastMs, kT0 + (static_cast<std::int64_t>(b) * 10 + 9) * kSecond);
        EXPECT_EQ(buckets[b].a1, b == 1);
        EXPECT_FALSE(buckets[b].a2);
    }
}

TEST_F(HistoryStoreTest, comparesValuesOfDifferentDecimalPointsByWhatTheyMean) {
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    // 99.5 with one decimal and 100 without: 100 is the greater, whatever the digits say.
    const std::vector<HistoryEntry> entries{entryAt(0, kT0, 995, 1000, 1), entryAt(0, kT0 + kSecond, 100, 100, 0)};
    store.append(entries);
    for (const std::int64_t width : {std::int64_t{10} * kSecond, std::int64_t{60} * kSecond}) {
        const BucketAnswer answer = store.buckets(BucketQuery{kT0, kT0 + kMinute, width, {0}, 0});
        ASSERT_EQ(answer.slots.at(0).buckets.size(), 1U);
        EXPECT_DOUBLE_EQ(answer.slots[0].buckets[0].pvMin, 99.5);
        EXPECT_DOUBLE_EQ(answer.slots[0].buckets[0].pvMax, 100.0);
    }
}

// A week of one sample every ten seconds at 100.0, and one answer of 900.0: in the week's view
// of a thousand buckets the spike is there, in its bucket, and nowhere else.
TEST_F(HistoryStoreTest, keepsAOneSampleSpikeInAWeeksView) {
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    // The spike lies 12340 s into the fourth day, among 60480 samples of 100.0.
    const std::int64_t spikeAt = kT0 + 3 * kDay + 1234 * 10 * kSecond;
    std::vector<HistoryEntry> entries;
    for (std::int64_t t = kT0; t < kT0 + 7 * kDay; t += 10 * kSecond) {
        entries.push_back(entryAt(0, t, t == spikeAt ? 9000 : 1000));
    }
    store.append(entries);

    // A width of 604800 ms gives a thousand buckets over the week, or 1001 when kT0 is not a
    // multiple of the width.
    const std::int64_t width = 7 * kDay / 1000;
    const BucketAnswer answer = store.buckets(BucketQuery{kT0, kT0 + 7 * kDay, width, {0}, 0});
    EXPECT_TRUE(answer.fromMinutes);
    const std::vector<Bucket>& buckets = answer.slots.at(0).buckets;
    EXPECT_GE(buckets.size(), 1000U);
    EXPECT_LE(buckets.size(), 1001U);
    std::vector<std::int64_t> high;
    for (const Bucket& bucket : buckets) {
        if (bucket.pvMax > 100.0) high.push_back(bucket.index);
        EXPECT_DOUBLE_EQ(bucket.pvMin, 100.0);
    }
    // Answered from the minutes, the spike sits in the bucket of its five-minute period's start,
    // so its time is floored to 300000 ms before dividing by the width.
    EXPECT_EQ(high, std::vector<std::int64_t>{spikeAt / 300'000 * 300'000 / width});
}

TEST_F(HistoryStoreTest, minutesMergeWhatLaterBatchesBringToTheSameMinute) {
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    const std::vector<HistoryEntry> first{entryAt(1, kT0 + kSecond, 500), entryAt(1, kT0 + 2 * kSecond, 600)};
    // This batch brings 40.0 and A2 into the minute the first batch left at 50.0 to 60.0, so the
    // merged bucket is min 40.0, max 60.0, last at 3 s, with A2 lit.
    const std::vector<HistoryEntry> second{entryAt(1, kT0 + 3 * kSecond, 400, 1500, 1, kFlagA2)};
    store.append(first);
    store.append(second);
    const BucketAnswer answer = store.buckets(BucketQuery{kT0, kT0 + kMinute, kMinute, {1}, 0});
    ASSERT_EQ(answer.slots.at(0).buckets.size(), 1U);
    const Bucket& minute = answer.slots[0].buckets[0];
    EXPECT_DOUBLE_EQ(minute.pvMin, 40.0);
    EXPECT_DOUBLE_EQ(minute.pvMax, 60.0);
    EXPECT_EQ(minute.lastMs, kT0 + 3 * kSecond);
    EXPECT_TRUE(minute.a2);
}

// A console that ended before it wrote the extremes of its last minutes (a power cut): the file
// makes them anew from the samples when it is next opened.
TEST_F(HistoryStoreTest, extremesLeftUnwrittenAreMadeAnewFromTheSamples) {
    {
        HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
        std::vector<HistoryEntry> entries;
        // Ten minutes of a sample a second, with 777.7 at second 333, inside the sixth minute.
        for (int i = 0; i < 600; ++i) entries.push_back(entryAt(2, kT0 + i * kSecond, i == 333 ? 7777 : 100));
        store.append(entries);
    }
    // Rows whose period starts at or after minute 4 go, the spike's minute among them.
    OtherProgram(path()).exec("DELETE FROM extremes WHERE period * minutes * 60000 >= " + std::to_string(kT0 + 4 * kMinute));
    // Reopening is what remakes the missing rows; widths of 1 and 5 minutes must then count 10 and
    // 2 buckets and still find 777.7.
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    for (const std::int64_t width : {kMinute, 5 * kMinute}) {
        const BucketAnswer answer = store.buckets(BucketQuery{kT0, kT0 + 10 * kMinute, width, {2}, 0});
        ASSERT_TRUE(answer.fromMinutes);
        std::int64_t count = 0;
        double highest = 0;
        for (const Bucket& bucket : answer.slots.at(0).buckets) {
            count += 1;
            highest = std::max(highest, bucket.pvMax);
        }
        EXPECT_EQ(count, 10 * kMinute / width);
        EXPECT_DOUBLE_EQ(highest, 777.7);
    }
}

TEST_F(HistoryStoreTest, tellsWhereLinesBreakOff) {
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    HistoryEntry first = entryAt(3, kT0, 100);
    // A sample marked breakBefore and a Break entry each add a break at their own time; the Break
    // entry makes no bucket, so samples at 0, 1 and 30 s give three one-second buckets.
    first.breakBefore = true;
    HistoryEntry silent;
    silent.kind = HistoryEntry::Kind::Break;
    silent.slot = 3;
    silent.timeMs = kT0 + 10 * kSecond;
    const std::vector<HistoryEntry> entries{first, entryAt(3, kT0 + kSecond, 101), silent,
                                            entryAt(3, kT0 + 30 * kSecond, 102)};
    store.append(entries);
    const BucketAnswer answer = store.buckets(BucketQuery{kT0, kT0 + kMinute, kSecond, {3}, 0});
    EXPECT_EQ(answer.slots.at(0).breaks, (std::vector<std::int64_t>{kT0, kT0 + 10 * kSecond}));
    EXPECT_EQ(answer.slots[0].buckets.size(), 3U);
}

TEST_F(HistoryStoreTest, aMeterChangeIsWrittenOnceAndSurvivesReopening) {
    {
        HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
        const std::vector<HistoryEntry> entries{entryAt(0, kT0, 1), entryAt(0, kT0 + kSecond, 2)};
        store.append(entries);
    }
    // The reopened store carries on from the meter it last wrote, so station 1 at 2 s adds no
    // meters row and station 9 at 3 s adds one.
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    HistoryEntry other = entryAt(0, kT0 + 3 * kSecond, 3);
    other.station = 9;
    const std::vector<HistoryEntry> entries{entryAt(0, kT0 + 2 * kSecond, 4), other};
    store.append(entries);
    OtherProgram sqlite3(path());
    EXPECT_EQ(sqlite3.rows("SELECT from_ms, station FROM meters ORDER BY from_ms"),
              (std::vector<std::string>{std::to_string(kT0) + "|1", std::to_string(kT0 + 3 * kSecond) + "|9"}));
    // Each sample reads its station back, though only two meters rows exist.
    EXPECT_EQ(sqlite3.rows("SELECT station FROM samples ORDER BY time_ms"),
              (std::vector<std::string>{"1", "1", "1", "9"}));
}

// Ten days of two meters, a sample a minute, and a console that keeps three days: what is older
// goes, a step of at most 500 samples at a time, and the oldest sample kept still names its meter.
TEST_F(HistoryStoreTest, removesWhatIsOlderThanTheDaysToKeepInSmallSteps) {
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    std::vector<HistoryEntry> entries;
    // Slot 0 at each minute and slot 7 a second later, 14400 samples each.
    for (std::int64_t t = kT0; t < kT0 + 10 * kDay; t += kMinute) {
        entries.push_back(entryAt(0, t, 1));
        entries.push_back(entryAt(7, t + kSecond, 2));
    }
    entries.front().breakBefore = true;
    store.append(entries);
    OtherProgram sqlite3(path());
    // The cutoff lies 30 s past day seven, so each slot has 7 × 1440 + 1 = 10081 older samples,
    // 20162 in all.
    const std::int64_t cutoff = kT0 + 7 * kDay + 30 * kSecond;
    const std::string old = " WHERE time_ms < " + std::to_string(cutoff);
    const std::int64_t oldSamples = sqlite3.count("SELECT count(*) FROM sample_rows" + old);
    const std::int64_t newSamples = sqlite3.count("SELECT count(*) FROM sample_rows") - oldSamples;
    ASSERT_GT(oldSamples, 5000);

    int steps = 0;
    // The loop runs while prune returns true; each pass must remove at most 500 old sample rows,
    // and the bound of 1000 steps stops a loop that would not end.
    for (std::int64_t before = oldSamples; store.prune(cutoff, 500); ++steps) {
        const std::int64_t now = sqlite3.count("SELECT count(*) FROM sample_rows" + old);
        EXPECT_LE(before - now, 500);
        before = now;
        ASSERT_LT(steps, 1000);
    }
    // 20162 old samples at most 500 a step need at least 40 steps.
    EXPECT_GE(steps, oldSamples / 500);
    EXPECT_EQ(sqlite3.count("SELECT count(*) FROM sample_rows" + old), 0);
    EXPECT_EQ(sqlite3.count("SELECT count(*) FROM sample_rows"), newSamples);
    EXPECT_EQ(sqlite3.count("SELECT count(*) FROM breaks" + old), 0);
    // Extremes rows ending more than 5 minutes before the cutoff must be gone; a period reaching
    // later may stay.
    EXPECT_EQ(sqlite3.count("SELECT count(*) FROM extremes WHERE (period + 1) * minutes * 60000 <= " +
                            std::to_string(cutoff - 5 * kMinute)),
              0);
    // The meters row from kT0, older than the cutoff, must stay while a kept sample still uses its
    // station.
    EXPECT_EQ(sqlite3.count("SELECT count(*) FROM samples WHERE station IS NULL"), 0);
    // The minutes of what is kept are still there for the long spans.
    const BucketAnswer days = store.buckets(BucketQuery{kT0, kT0 + 10 * kDay, kDay, {0, 7}, 0});
    for (const SlotBuckets& slot : days.slots) {
        ASSERT_FALSE(slot.buckets.empty());
        // Day buckets of the kept minutes begin at the cutoff's minute, kT0 + 7 days, and end at
        // the last sample's minute.
        EXPECT_EQ(slot.buckets.front().index, cutoff / kMinute * kMinute / kDay);
        EXPECT_EQ(slot.buckets.back().index, (kT0 + 10 * kDay - kMinute) / kDay);
    }
}

// The console runs for weeks: what SQLite holds in memory must not grow with the file, which
// the writes and a week's trend both walk.
TEST_F(HistoryStoreTest, memoryHeldStaysSmallWhileTheFileGrows) {
    HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
    std::int64_t t = kT0;
    const auto appendHours = [&](int hours) {
        for (int hour = 0; hour < hours; ++hour) {
            std::vector<HistoryEntry> entries;
            // An hour is 720 polls of 16 slots, one ms apart, 11520 entries a batch, with PV
            // cycling through 0 to 996.
            for (const std::int64_t end = t + 60 * kMinute; t < end; t += 5 * kSecond) {
                for (int slot = 0; slot < 16; ++slot) entries.push_back(entryAt(slot, t + slot, static_cast<int>(t / kSecond % 997)));
            }
            store.append(entries);
        }
    };
    appendHours(1);
    // The baseline follows an hour of writes, so what SQLite set up once is not counted as growth.
    const sqlite3_int64 early = sqlite3_memory_used();
    appendHours(24);
    std::vector<int> slots(16);
    std::iota(slots.begin(), slots.end(), 0);
    (void)store.buckets(BucketQuery{kT0, t, 5 * kMinute, slots, 0});
    (void)store.buckets(BucketQuery{t - 60 * kMinute, t, kSecond, slots, 0});
    // Below 4 MiB the file would be too small for growth in memory to show.
    ASSERT_GT(std::filesystem::file_size(path()), 4u << 20);
    // After 24 more hours, a day's question at five minutes and an hour's at one second, SQLite
    // may hold under 512 KiB more than at the baseline.
    EXPECT_LT(sqlite3_memory_used() - early, 512 * 1024) << "from " << early << " bytes";
}

TEST_F(HistoryStoreTest, refusesFilesItCannotUse) {
    struct Case {
        const char* name;
        std::string bytes;
        HistoryFault fault;
    };
    const std::vector<Case> cases{
        {"text", std::string(5000, 'x'), HistoryFault::Damaged},
        {"a newer console's", "", HistoryFault::Unwritable},
        {"another program's table named like ours", "", HistoryFault::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file, so CreateIfMissing meets only what that case made.
        std::filesystem::remove(path());
        // A user_version of 9 must fail as Unwritable; an empty table named sample_rows under
        // version 1, or 5000 bytes of text, must fail as Damaged.
        if (c.fault == HistoryFault::Unwritable) {
            OtherProgram(path() + "-new").exec("PRAGMA user_version = 9");
            std::filesystem::rename(path() + "-new", path());
        } else if (c.bytes.empty()) {
            OtherProgram(path() + "-new").exec("CREATE TABLE sample_rows (a, b); PRAGMA user_version = 1");
            std::filesystem::rename(path() + "-new", path());
        } else {
            std::ofstream(path(), std::ios::binary) << c.bytes;
        }
        // Opening must throw HistoryFailure; a store that opens fails the case, and the fault it
        // reports is compared.
        try {
            HistoryStore store(path(), sqlite::Database::Mode::CreateIfMissing);
            ADD_FAILURE() << "opened";
        } catch (const HistoryFailure& failure) {
            EXPECT_EQ(failure.fault(), c.fault) << failure.what();
        }
    }
}

}  // namespace
}  // namespace dalmora
