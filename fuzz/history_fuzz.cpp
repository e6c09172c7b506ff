// History.sqlite as another program or a damaged disk may leave it. The file itself is SQLite's
// to read; what the console makes of whatever it reads is the console's: opening it, the
// buckets of a trend and their lines, the samples of an export and their texts, removing old
// samples and keeping new ones. None may misbehave: a failure is the store's own, and every
// value a trend is given is finite and within the span asked for.
//
// The first byte chooses how the rest is taken: even, as the file's bytes; odd, as rows written
// into the console's own tables with any value of any type.

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "fuzz/finding.h"
#include "history/history_csv.h"
#include "history/history_store.h"
#include "history/trend_lines.h"

namespace dalmora::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStart = 1'796'000'000'000;  // December 2026
constexpr std::int64_t kDay = 86'400'000;

const fs::path& folder() {
    static const fs::path made = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path path = base / ("dalmora-history-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder(), ignored);
        });
        return path;
    }();
    return made;
}

// Reads the input a piece at a time; zeros once it is used up.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int64_t integer() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value = (value << 8) | byte();
        return static_cast<std::int64_t>(value);
    }
    std::string text() {
        std::string text;
        for (std::size_t n = byte() % 12; n > 0 && more(); --n) text += static_cast<char>(byte());
        return text;
    }
    [[nodiscard]] std::string rest() const {
        return std::string(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A value of any type: mostly near the console's own, sometimes anything at all.
void bindAny(sqlite3_stmt* statement, int index, Input& in, std::int64_t near) {
    switch (in.byte() % 8) {
        case 0: sqlite3_bind_null(statement, index); break;
        case 1: sqlite3_bind_int64(statement, index, in.integer()); break;
        case 2: {
            double value = 0;
            const std::int64_t bits = in.integer();
            std::memcpy(&value, &bits, sizeof value);
            sqlite3_bind_double(statement, index, value);
            break;
        }
        case 3: {
            const std::string text = in.text();
            sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        default: sqlite3_bind_int64(statement, index, near + static_cast<std::int8_t>(in.byte()) * 997); break;
    }
}

// Rows of any value in the console's tables, the way another program's INSERT would put them.
void writeRows(const std::string& path, Input& in) {
    { HistoryStore made(path, sqlite::Database::Mode::CreateIfMissing); }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    static constexpr const char* kInserts[] = {
        "INSERT OR IGNORE INTO sample_rows VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        "INSERT OR IGNORE INTO breaks VALUES (?1, ?2)",
        "INSERT OR IGNORE INTO meters VALUES (?1, ?2, ?3, ?4)",
        "INSERT OR IGNORE INTO extremes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int row = 0; row < 200 && in.more(); ++row) {
        sqlite3_stmt* insert = nullptr;
        const int table = in.byte() % 4;
        if (sqlite3_prepare_v2(db, kInserts[table], -1, &insert, nullptr) != SQLITE_OK) break;
        const std::int64_t near[] = {1 + in.byte() % 16, kStart + (in.byte() % 120) * 60'000, 1000, 1500, 16,
                                     1 + in.byte() % 5, kStart / 60'000, 1000, 1500};
        for (int column = 1; column <= sqlite3_bind_parameter_count(insert); ++column) {
            bindAny(insert, column, in, near[column - 1]);
        }
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void checkLines(const BucketAnswer& answer) {
    const std::int64_t width = answer.query.bucketMs;
    for (const SlotBuckets& slot : answer.slots) {
        for (const Bucket& bucket : slot.buckets) {
            require(bucket.index >= answer.query.fromMs / width - 2 && bucket.index <= answer.query.toMs / width + 2,
                    "a bucket outside the span asked for");
            for (const double value : {bucket.pvMin, bucket.pvMax, bucket.svMin, bucket.svMax}) {
                require(std::isfinite(value) && std::abs(value) <= 1e9, "a value no trend can draw");
            }
        }
        const SlotLines lines = trendLines(slot, width);
        for (const auto* segments : {&lines.pv, &lines.sv, &lines.a1, &lines.a2}) {
            for (const TrendSegment& segment : *segments) require(!segment.empty(), "an empty piece of a line");
        }
        const ValueRange range = autoRange({&lines});
        require(std::isfinite(range.low) && std::isfinite(range.high) && range.low < range.high,
                "a value axis without a range");
        for (std::int64_t ms = answer.query.fromMs; ms < answer.query.toMs; ms += (answer.query.toMs - answer.query.fromMs) / 7) {
            (void)valuesAt(slot, width, ms);
        }
    }
}

void exercise(const std::string& path, Input& in) {
    try {
        HistoryStore store(path, sqlite::Database::Mode::ExistingOnly);
        std::vector<int> slots;
        for (int slot = 0; slot < kSlotCount; ++slot) slots.push_back(slot);
        slots.push_back(-1);
        slots.push_back(16);
        for (const std::int64_t width : {std::int64_t{1000}, std::int64_t{30'000}, std::int64_t{600'000}}) {
            const std::int64_t from = kStart - kDay + (in.byte() % 4) * kDay / 2;
            checkLines(store.buckets(BucketQuery{from, from + 2 * kDay, width, slots, 1}));
        }
        std::vector<StoredSample> samples;
        store.samples(static_cast<int>(in.byte() % kSlotCount), kStart - kDay, kStart + kDay, samples);
        for (const StoredSample& sample : samples) {
            const std::string pv = scaledText(sample.pv, sample.decimals);
            require(!pv.empty() && pv.size() <= 24, "a value's text of no number");
            (void)csvRow(csvTimeText(LocalDateTime{}, static_cast<int>(sample.timeMs % 1000)), 0, 1, pv,
                         scaledText(sample.sv, sample.decimals));
        }
        for (int step = 0; step < 3 && store.prune(kStart + (in.byte() % 3) * 3'600'000, 50); ++step) {
        }
        std::vector<HistoryEntry> entries(3);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].slot = static_cast<int>(i) * 5;
            entries[i].timeMs = kStart + static_cast<std::int64_t>(i) * 1000;
            entries[i].model = "T3";
        }
        store.append(entries);
    } catch (const HistoryFailure&) {
        // The store's own failure: the console sets the file aside or tells it.
    }
}

}  // namespace
}  // namespace dalmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dalmora::fuzz;
    Input in(data, size);
    const std::uint8_t mode = in.byte();
    const std::string path = (folder() / "History.sqlite").string();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ignored;
        fs::remove(path + suffix, ignored);
    }
    if (mode % 2 == 0) {
        std::ofstream(path, std::ios::binary) << in.rest();
    } else {
        writeRows(path, in);
    }
    exercise(path, in);
    return 0;
}
