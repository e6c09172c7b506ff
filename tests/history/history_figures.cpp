// Figures of the history on this computer: the file a day of sixteen meters makes, and how long
// the trend's questions about a day and a week of them take.
//   build/bin/history_figures [folder]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fakes/fake_event_clock.h"
#include "history/history_store.h"
#include "history_generator.h"

using namespace dalmora;
using namespace dalmora::testing;

namespace {

constexpr std::int64_t kDay = 86'400'000;

double megabytes(const std::string& path) {
    std::error_code ignored;
    return static_cast<double>(std::filesystem::file_size(path, ignored)) / 1e6;
}

// The question a trend of `width` pixels asks about the `span` before `end`, for all sixteen
// meters: the median of a few runs, in ms.
double askMs(HistoryStore& store, std::int64_t end, std::int64_t span, int width) {
    BucketQuery query{end - span, end, span / width, {}, 0};
    for (int slot = 0; slot < 16; ++slot) query.slots.push_back(slot);
    std::vector<double> runs;
    std::size_t buckets = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const BucketAnswer answer = store.buckets(query);
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        buckets = 0;
        for (const SlotBuckets& slot : answer.slots) buckets += slot.buckets.size();
    }
    std::sort(runs.begin(), runs.end());
    std::printf("  %-7s %zu buckets (%s): %.1f ms\n", span == kDay ? "24 h" : "7 days", buckets,
                query.bucketMs >= HistoryStore::kMinuteBucketsFrom ? "minutes" : "samples", runs[runs.size() / 2]);
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const std::string day = (folder / "history-day.sqlite").string();
    const std::string week = (folder / "history-week.sqlite").string();
    for (const std::string& path : {day, week}) {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    }
    const std::int64_t start = FakeEventClock::msOf(2026, 12, 1, 0, 0, 0);

    const GeneratedHistory oneDay = generateHistory(day, start, start + kDay, 16, false);
    {
        // What stays in the file once the journal is folded in, as at the console's end.
        HistoryStore checkpoint(day, sqlite::Database::Mode::ExistingOnly);
    }
    std::printf("a day of 16 meters: %llu samples, %.1f MB (History.sqlite; goal 25 MB)\n",
                static_cast<unsigned long long>(oneDay.samples), megabytes(day));

    const auto made = std::chrono::steady_clock::now();
    const GeneratedHistory sevenDays = generateHistory(week, start, start + 7 * kDay, 16);
    std::printf("a week of 16 meters: %llu samples, %.1f MB, written in %.0f s\n",
                static_cast<unsigned long long>(sevenDays.samples), megabytes(week),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count());
    HistoryStore store(week, sqlite::Database::Mode::ExistingOnly);
    for (const int width : {1000, 1600}) {
        std::printf("questions of a trend %d pixels wide, 16 meters:\n", width);
        askMs(store, start + 7 * kDay, kDay, width);
        askMs(store, start + 7 * kDay, 7 * kDay, width);
    }
    return 0;
}
