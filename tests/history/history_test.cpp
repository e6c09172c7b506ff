/*
 * Tests the sample history: each test opens a History on a fake clock, recording event log and
 * fake notifier, hands it samples through sampleTaken, and waits on flush or on its thread. It
 * checks the file through a separate OtherProgram connection, the status counters, bucket answers
 * from askAndWait, and reports passed on by deliverReports. HistoryTest replaces any earlier
 * history, sets short commit and retry times and counts what it feeds. HistoryDiskTest puts the
 * file on a small scratch disk and skips when that disk cannot be mounted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_event_clock.h"
#include "fakes/fake_notifier.h"
#include "fakes/recording_event_log.h"
#include "fakes/scratch_disk.h"
#include "fakes/temp_folder.h"
#include "history/history.h"
#include "fakes/history_world.h"

namespace dalmora {
namespace {

using namespace std::chrono_literals;
using testing::askAndWait;
using testing::FakeEventClock;
using testing::FakeNotifier;
using testing::OtherProgram;
using testing::RecordingEventLog;
using testing::sampleAt;
using testing::ScratchDisk;
using testing::TempFolder;

// Times are milliseconds on the fake clock: a second is 1000 and a day 24 * 3600 * 1000.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kDay = 86'400'000;

// Reads the whole file as raw bytes, so the damaged contents compare byte for byte; a file that
// cannot be opened reads as an empty string.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits for a condition the history's thread brings about.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds patience = 10s) {
    // Polls every 5 ms and returns false once the deadline has passed, so a failed wait shows up
    // in the test's ASSERT rather than hanging it.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A console's history in a folder of its own, on a clock the test moves, quick to commit and to
// try again.
class HistoryTest : public ::testing::Test {
protected:
    // Commit and retry times are always forced short here; a pruneEvery left at 60 s becomes an
    // hour so pruning stays out of the way, while a test's own value such as 10 ms stands.
    History& open(HistorySetup setup = {}) {
        setup.path = (where.empty() ? folder.file("History.sqlite") : where + "/History.sqlite");
        setup.commitEvery = 20ms;
        setup.retryEvery = 50ms;
        if (setup.pruneEvery == std::chrono::milliseconds(60'000)) setup.pruneEvery = 1h;
        history = std::make_unique<History>(setup, clock, events, notifier);
        return *history;
    }

    // One sample a second of each slot, from the clock's now on.
    void feed(int count, std::vector<int> slots = {0}) {
        // Each round gives every slot one sample at the same ms with PV 100.0 + i * 0.1, then
        // moves the clock a second; feed(30, {0, 5}) hands over 60 samples, PV 100.0 to 102.9.
        for (int i = 0; i < count; ++i) {
            for (const int slot : slots) {
                history->sampleTaken(sampleAt(slot, clock.ms, 100.0 + i * 0.1));
                ++fed;
            }
            clock.advance(kSecond);
        }
    }

    std::int64_t storedSamples() {
        // Counts through another connection, so only committed rows are seen.
        return OtherProgram(history->path()).count("SELECT count(*) FROM samples");
    }

    std::vector<std::string> boxes() {
        // Reports reach the notifier only when delivered; the texts returned are every one shown
        // so far.
        history->deliverReports();
        return notifier.texts();
    }

    TempFolder folder;
    std::string where;  // the folder of History.sqlite, when not `folder`
    FakeEventClock clock;
    RecordingEventLog events;
    FakeNotifier notifier;
    std::unique_ptr<History> history;
    // Every sample handed over by feed, compared with the stored count on the disk tests.
    std::int64_t fed = 0;
};

TEST_F(HistoryTest, keepsEverySampleHandedOverAndAnswersItsBuckets) {
    History& h = open();
    clock.ms = FakeEventClock::msOf(2026, 12, 11, 12, 30, 0);
    const std::int64_t start = clock.ms;
    feed(30, {0, 5});
    ASSERT_TRUE(h.flush(10s));
    EXPECT_EQ(storedSamples(), 60);
    EXPECT_EQ(h.status().kept, 60U);

    // Thirty seconds in 10 s buckets gives 3 buckets; bucket 1 holds i = 10 to 19, so its PV spans
    // 101.0 to 101.9, and the slots come back in the asked order 5, 0.
    const BucketAnswer answer = askAndWait(h, BucketQuery{start, start + 30 * kSecond, 10 * kSecond, {5, 0}, 3});
    EXPECT_EQ(answer.query.id, 3U);
    ASSERT_EQ(answer.slots.size(), 2U);
    EXPECT_EQ(answer.slots[0].slot, 5);
    for (const SlotBuckets& slot : answer.slots) {
        ASSERT_EQ(slot.buckets.size(), 3U);
        EXPECT_DOUBLE_EQ(slot.buckets[1].pvMin, 101.0);
        EXPECT_DOUBLE_EQ(slot.buckets[1].pvMax, 101.9);
        // The console's start breaks every line.
        EXPECT_EQ(slot.breaks, std::vector<std::int64_t>{start});
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(HistoryTest, aSampleReachesTheFileWithinTheCommitTimeWithoutAskingForIt) {
    HistorySetup setup;
    History& h = open(setup);
    feed(1);
    // No flush here: the 20 ms commit time alone must bring the sample to the file within 2 s.
    EXPECT_TRUE(eventually([&] { return h.status().kept == 1; }, 2s));
    EXPECT_EQ(storedSamples(), 1);
}

TEST_F(HistoryTest, aMeterThatFallsSilentOrIsReplacedBreaksItsLine) {
    History& h = open();
    const std::int64_t start = clock.ms;
    feed(3);
    h.answeringChanged(0, false, clock.ms);
    const std::int64_t silent = clock.ms;
    clock.advance(10 * kSecond);
    h.answeringChanged(0, true, clock.ms);
    feed(3);
    LiveSample other = sampleAt(0, clock.ms, 5.0);
    other.station = 40;
    h.sampleTaken(other);
    ASSERT_TRUE(h.flush(10s));
    const BucketAnswer answer = askAndWait(h, BucketQuery{start, clock.ms + kSecond, kSecond, {0}, 0});
    // Three breaks: the first sample, the moment the meter stopped answering, and the sample from
    // station 40; answering again adds none.
    EXPECT_EQ(answer.slots.at(0).breaks, (std::vector<std::int64_t>{start, silent, clock.ms}));
}

TEST_F(HistoryTest, keepsNothingWhileOffAndBreaksTheLinesWhenOnAgain) {
    // Off from the start, the file is not even begun (on at first, its thread may have made it).
    HistorySetup off;
    off.options = HistoryOptions{false, 30};
    History& h = open(off);
    feed(5);
    ASSERT_TRUE(h.flush(10s));
    EXPECT_EQ(h.status().kept, 0U);
    EXPECT_FALSE(h.status().enabled);
    // Off from the start, nothing is kept and no file is created.
    EXPECT_FALSE(std::filesystem::exists(h.path()));

    h.apply(HistoryOptions{true, 30});
    const std::int64_t on = clock.ms;
    feed(2);
    ASSERT_TRUE(h.flush(10s));
    EXPECT_EQ(storedSamples(), 2);
    // The line breaks where history was switched on again.
    EXPECT_EQ(askAndWait(h, BucketQuery{0, clock.ms, kSecond, {0}, 0}).slots.at(0).breaks, std::vector<std::int64_t>{on});
}

TEST_F(HistoryTest, aFullQueueDropsAndCountsAndTheLineBreaksWhereSamplesWereLost) {
    // Nothing written before it is asked for, and room for five.
    History slow(HistorySetup{.path = folder.file("History.sqlite"), .commitEvery = 1h, .queueCapacity = 5}, clock,
                 events, notifier);
    std::vector<LiveSample> samples;
    for (int i = 0; i < 8; ++i) samples.push_back(sampleAt(0, clock.ms + i * kSecond, 1.0));
    for (const LiveSample& sample : samples) slow.sampleTaken(sample);
    // Eight samples into room for five: three are dropped and counted.
    EXPECT_EQ(slow.status().dropped, 3U);
    const LiveSample after = sampleAt(0, clock.ms + 20 * kSecond, 2.0);
    ASSERT_TRUE(slow.flush(10s));
    slow.sampleTaken(after);
    ASSERT_TRUE(slow.flush(10s));
    // Five queued plus the one after the loss.
    EXPECT_EQ(OtherProgram(slow.path()).count("SELECT count(*) FROM samples"), 6);
    // The loss breaks the line at the next sample kept after it.
    EXPECT_EQ(askAndWait(slow, BucketQuery{0, after.timeMs + 1, kSecond, {0}, 0}).slots.at(0).breaks,
              (std::vector<std::int64_t>{samples[0].timeMs, after.timeMs}));
    slow.deliverReports();
    // The drop is reported as one event line that carries the count.
    EXPECT_EQ(events.lines, std::vector<std::string>{"-1|The history could not keep 3 samples: more came than the file took"});
}

TEST_F(HistoryTest, aDamagedFileIsSetAsideWholeAndANewOneBegun) {
    const std::string path = folder.file("History.sqlite");
    // 70000 bytes of one repeated byte, not a readable database, with a WAL file beside it.
    const std::string damaged(70000, '\x5a');
    std::ofstream(path, std::ios::binary) << damaged;
    std::ofstream(path + "-wal", std::ios::binary) << "wal of the damaged file";
    History& h = open();
    feed(3);
    ASSERT_TRUE(h.flush(10s));

    // Named after the moment it was found, on the console's clock.
    std::string asideName;
    for (const std::string& name : folder.names()) {
        // The name carries the clock's date and time to the second; the regex allows a few seconds
        // because feed moves the clock while the damage is being found.
        if (std::regex_match(name, std::regex(R"(History\.sqlite\.damaged-2026-12-11_12-30-0[5-8])"))) asideName = name;
    }
    ASSERT_FALSE(asideName.empty());
    // The damaged file and its WAL are both kept whole under the new name.
    EXPECT_TRUE(contentsOf(folder.file(asideName)) == damaged);
    EXPECT_EQ(contentsOf(folder.file(asideName + "-wal")), "wal of the damaged file");
    EXPECT_EQ(storedSamples(), 3);
    const std::vector<std::string> shown = boxes();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_NE(shown[0].find(path + " was damaged ("), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("it is kept as " + folder.file(asideName) + ", and a new history is begun."),
              std::string::npos)
        << shown[0];
    EXPECT_EQ(notifier.messages[0].title, "History");
}

// Another program holds the file (the sqlite3 shell in a write transaction): told once, polling
// goes on handing samples over, and once the file is free every one of them is written.
TEST_F(HistoryTest, aLockedFileIsToldOnceWhileSamplesGoOnAndNoneIsLost) {
    History& h = open();
    feed(5);
    ASSERT_TRUE(h.flush(10s));
    OtherProgram shell(h.path());
    shell.patience(5000);
    // The exclusive transaction keeps the history from writing until COMMIT.
    shell.exec("BEGIN EXCLUSIVE");
    feed(5);
    ASSERT_TRUE(eventually([&] { return !h.status().fault.empty(); }));
    EXPECT_NE(h.status().fault.find("is locked by another program"), std::string::npos) << h.status().fault;
    // 25 more samples over several 50 ms retries, all queued while the file is locked.
    for (int i = 0; i < 5; ++i) {
        feed(5);
        std::this_thread::sleep_for(60ms);  // a retry or so each
    }
    const std::vector<std::string> shown = boxes();
    // Retries do not repeat the message box.
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0], "The history cannot be written: " + h.path() +
                            " is locked by another program. Polling and record files go on; the history resumes "
                            "by itself once the file takes samples again.");
    shell.exec("COMMIT");
    ASSERT_TRUE(eventually([&] { return h.status().fault.empty() && h.flush(1s); }));
    // Every sample survives the lock: 5 before, 5 at the lock and 25 during it.
    EXPECT_EQ(storedSamples(), 5 + 5 + 25);
    h.deliverReports();
    ASSERT_FALSE(events.lines.empty());
    // The time locked is logged in seconds to one decimal.
    EXPECT_TRUE(std::regex_match(events.lines.back(), std::regex(R"(-1\|The history is written again after \d+\.\d s)")))
        << events.lines.back();
    // Resuming is only logged, never shown as a second box.
    EXPECT_EQ(notifier.messages.size(), 1U);
}

TEST_F(HistoryTest, removesWhatIsOlderThanTheDaysToKeep) {
    HistorySetup setup;
    setup.pruneEvery = 10ms;
    History& h = open(setup);
    // Keep two days: the samples from three days ago fall out and those from one day ago stay.
    h.apply(HistoryOptions{true, 2});
    const std::int64_t now = clock.ms;
    clock.ms = now - 3 * kDay;
    feed(10);
    clock.ms = now - kDay;
    feed(10);
    clock.ms = now;
    h.deliverReports();  // the console's clock, read on its own thread
    ASSERT_TRUE(h.flush(10s));
    EXPECT_TRUE(eventually([&] { return storedSamples() == 10; }));
    OtherProgram sqlite3(h.path());
    // The oldest row left is the first of the samples fed one day back.
    EXPECT_EQ(sqlite3.count("SELECT min(time_ms) FROM samples"), now - kDay);
}

TEST_F(HistoryTest, exportsTheSamplesOfASpanAsCsvInTimeOrder) {
    History& h = open();
    clock.ms = FakeEventClock::msOf(2026, 12, 11, 23, 59, 58) + 250;
    const std::int64_t start = clock.ms;
    h.sampleTaken(sampleAt(2, clock.ms, 12.5));
    h.sampleTaken(sampleAt(0, clock.ms + 400, -3.0, 150.0, 0));
    h.sampleTaken(sampleAt(2, clock.ms + kSecond, 12.6));
    // The span's end is exclusive, so a sample at start + 2 s is left out.
    h.sampleTaken(sampleAt(2, clock.ms + 2 * kSecond, 99.9));  // after the span
    h.sampleTaken(sampleAt(5, clock.ms + 500, 1.0));           // no slot of the export
    ASSERT_TRUE(h.flush(10s));
    const std::string csv = folder.file("span.csv");
    std::promise<CsvExportResult> done;
    h.exportCsv(CsvExport{csv, start, start + 2 * kSecond, {0, 2}}, [&](CsvExportResult r) { done.set_value(r); });
    const CsvExportResult result = done.get_future().get();
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.rows, 3U);
    // Slot 0 heads as No.1 and slot 2 as No.3, with rows in time order and an empty cell for a
    // slot with no sample at that time; each slot keeps its own number format (150.0 against 150),
    // and lines end in CRLF.
    EXPECT_EQ(contentsOf(csv),
              "Time,No.1 PV,No.1 SV,No.3 PV,No.3 SV\r\n"
              "2026-12-11 23:59:58.250,,,12.5,150.0\r\n"
              "2026-12-11 23:59:58.650,-3,150,,\r\n"
              "2026-12-11 23:59:59.250,,,12.6,150.0\r\n");

    std::promise<CsvExportResult> refused;
    h.exportCsv(CsvExport{folder.file("no folder/span.csv"), start, start + kSecond, {0}},
                [&](CsvExportResult r) { refused.set_value(r); });
    // A path in a folder that does not exist yields an error text, not rows.
    EXPECT_EQ(refused.get_future().get().error, "cannot be written");
}

// The faults of a disk: the file on a small disk of the test's own.
class HistoryDiskTest : public HistoryTest {
protected:
    // Set before open() runs, so the file goes on the scratch disk.
    HistoryDiskTest() { where = disk.path().string(); }
    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    }

    ScratchDisk disk{4 * 1024 * 1024};
};

TEST_F(HistoryDiskTest, aFullDiskIsToldOnceAndTheHistoryResumesWhenThereIsRoom) {
    History& h = open();
    feed(5);
    ASSERT_TRUE(h.flush(10s));
    disk.fill();
    // Enough to need new pages.
    for (int i = 0; i < 40 && h.status().fault.empty(); ++i) {
        // 800 samples a round, up to 40 rounds, until the history reports a fault.
        feed(200, {0, 1, 2, 3});
        std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(eventually([&] { return !h.status().fault.empty(); }));
    EXPECT_NE(h.status().fault.find("is full"), std::string::npos) << h.status().fault;
    // These samples arrive while the disk is still full and must not be lost either.
    feed(5);
    disk.release();
    ASSERT_TRUE(eventually([&] { return h.status().fault.empty() && h.flush(1s); }));
    EXPECT_EQ(boxes().size(), 1U);
    // Every sample fed, before, during and after the full disk, is stored and none is dropped.
    EXPECT_EQ(storedSamples(), fed);
    EXPECT_EQ(h.status().dropped, 0U);
}

TEST_F(HistoryDiskTest, aReadOnlyDiskIsToldOnceAndTheHistoryResumesWhenWritable) {
    History& h = open();
    feed(5);
    ASSERT_TRUE(h.flush(10s));
    // The file is let go so the disk can be remounted read-only; eventually retries until the
    // remount succeeds.
    h.apply(HistoryOptions{false, 30});  // lets the file go, so that the disk can be remounted
    ASSERT_TRUE(eventually([&] { return disk.setReadOnly(true); }));
    h.apply(HistoryOptions{true, 30});
    feed(5);
    ASSERT_TRUE(eventually([&] { return !h.status().fault.empty(); }));
    feed(5);
    // Time for a few 50 ms retries against the read-only disk.
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(disk.setReadOnly(false));
    ASSERT_TRUE(eventually([&] { return h.status().fault.empty() && h.flush(1s); }));
    EXPECT_EQ(boxes().size(), 1U);
    // Five before, five that raised the fault and five more: fifteen.
    EXPECT_EQ(storedSamples(), 15);
}

}  // namespace
}  // namespace dalmora
