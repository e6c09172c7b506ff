#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/shared_state.h"
#include "history/history_types.h"
#include "history/sqlite_db.h"

namespace dalmora {

// One sample as the file holds it, for an export.
struct StoredSample {
    std::int64_t timeMs = 0;
    std::int64_t pv = 0;
    std::int64_t sv = 0;
    int decimals = 0;
};

// History.sqlite through one connection: keep entries, ask for the buckets of a span, read the
// samples of a span, remove what is too old. Used by one thread at a time; every failure is a
// HistoryFailure, and a failed call leaves the file as it was before it.
class HistoryStore {
public:
    // Opens the file (begun when missing and `mode` allows), in WAL mode with every commit on the
    // disk, its tables made where missing. ExistingOnly is for reading.
    HistoryStore(const std::string& path, sqlite::Database::Mode mode);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // All of them or none, in one transaction.
    void append(std::span<const HistoryEntry> entries);

    [[nodiscard]] BucketAnswer buckets(const BucketQuery& query);
    // Buckets of a width from here come from the extremes of a minute, from the second one from
    // those of five minutes; narrower ones from the samples themselves.
    static constexpr std::int64_t kMinuteBucketsFrom = 20'000;
    static constexpr std::int64_t kFiveMinuteBucketsFrom = 300'000;

    // The extremes of the periods still under way written too (a question does this itself).
    void writeExtremes();

    // The samples of `slot` in [fromMs, toMs), oldest first.
    void samples(int slot, std::int64_t fromMs, std::int64_t toMs, std::vector<StoredSample>& into);

    // One step of removing what is older than `cutoffMs`: at most `maxRows` samples of one slot,
    // in one transaction. True while there may be more to remove.
    [[nodiscard]] bool prune(std::int64_t cutoffMs, int maxRows);

private:
    struct Statements;
    // A period of `minutes` of a slot: its extremes, kept here until the period is over, so that
    // a sample costs one row and a period one more.
    struct PeriodKey {
        int slot;
        int minutes;
        std::int64_t period;
        auto operator<=>(const PeriodKey&) const = default;
    };
    struct Extremes {
        std::int64_t pvMin, pvMax, svMin, svMax, lastMs;
        int alarms;
    };
    using Periods = std::map<PeriodKey, Extremes>;

    void addToPeriods(Periods& periods, std::span<const HistoryEntry> entries) const;
    // Writes the periods that are over (all of them with `all`) and takes them out of `periods`.
    void writePeriods(Periods& periods, bool all);

    sqlite::Database db_;
    std::unique_ptr<Statements> statements_;
    // The meter each slot holds in the file's newest `meters` row: a row is added when it changes.
    struct Meter {
        int station = -1;
        std::string model;
    };
    std::array<std::optional<Meter>, kSlotCount> meters_{};
    Periods periods_;
    int pruneSlot_ = 0;
};

}  // namespace dalmora
