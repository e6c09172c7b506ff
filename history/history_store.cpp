#include "history/history_store.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>
#include <map>
#include <utility>

#include "history/file_path.h"
#include "history/history_sql.h"

namespace dalmora {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;

// Slots are 0 to 15 here and 1 to 16 in the file.
std::int64_t fileSlot(int slot) {
    return static_cast<std::int64_t>(slot) + 1;
}

std::int64_t thousandths(std::int32_t value, int decimals) {
    static constexpr std::array<std::int64_t, 4> kScale{1000, 100, 10, 1};
    return static_cast<std::int64_t>(value) * kScale[static_cast<std::size_t>(decimals & 3)];
}

constexpr std::array<int, 2> kPeriodMinutes{1, 5};

std::int64_t floorDiv(std::int64_t value, std::int64_t by) {
    return value / by - (value % by < 0 ? 1 : 0);
}

std::int64_t ceilDiv(std::int64_t value, std::int64_t by) {
    return value / by + (value % by > 0 ? 1 : 0);
}

// A file another program wrote, or a damaged one, may hold any number: no tile shows more than
// four digits, and a trend needs finite ones.
double shownValue(double thousandths) {
    constexpr double kLargest = 1e9;
    if (!std::isfinite(thousandths)) return 0;
    return std::clamp(thousandths / 1000.0, -kLargest, kLargest);
}

}  // namespace

struct HistoryStore::Statements {
    explicit Statements(sqlite::Database& db)
        : begin(db, "BEGIN IMMEDIATE"),
          beginRead(db, "BEGIN"),
          commit(db, "COMMIT"),
          rollback(db, "ROLLBACK"),
          insertSample(db, history_sql::kInsertSample),
          insertBreak(db, history_sql::kInsertBreak),
          insertMeter(db, history_sql::kInsertMeter),
          lastMeter(db, history_sql::kLastMeter),
          mergeExtremes(db, history_sql::kMergeExtremes),
          rebuildExtremes(db, history_sql::kRebuildExtremes),
          sampleBuckets(db, history_sql::kSampleBuckets),
          extremesBuckets(db, history_sql::kExtremesBuckets),
          breaksIn(db, history_sql::kBreaksIn),
          samplesIn(db, history_sql::kSamplesIn),
          pruneCut(db, history_sql::kPruneCut),
          pruneSamples(db, history_sql::kPruneSamples),
          pruneExtremes(db, history_sql::kPruneExtremes),
          pruneBreaks(db, history_sql::kPruneBreaks),
          pruneMeters(db, history_sql::kPruneMeters) {}

    sqlite::Statement begin, beginRead, commit, rollback;
    sqlite::Statement insertSample, insertBreak, insertMeter, lastMeter, mergeExtremes, rebuildExtremes;
    sqlite::Statement sampleBuckets, extremesBuckets, breaksIn, samplesIn;
    sqlite::Statement pruneCut, pruneSamples, pruneExtremes, pruneBreaks, pruneMeters;
};

namespace {

// BEGIN ... COMMIT, rolled back when left by a failure.
class Transaction {
public:
    Transaction(sqlite::Statement& begin, sqlite::Statement& commit, sqlite::Statement& rollback)
        : commit_(commit), rollback_(rollback) {
        begin.run();
    }
    ~Transaction() {
        if (done_) return;
        try {
            rollback_.run();
        } catch (const HistoryFailure&) {
            // The connection rolls back by itself when it cannot.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        commit_.run();
        done_ = true;
    }

private:
    sqlite::Statement& commit_;
    sqlite::Statement& rollback_;
    bool done_ = false;
};

}  // namespace

namespace {

// A file that does not begin as every SQLite database does is told before SQLite touches it or
// the journal beside it, which are set aside as they are.
const std::string& checkedHeader(const std::string& path) {
    static constexpr std::string_view kMagic{"SQLite format 3\0", 16};
    std::ifstream file(filePath(path), std::ios::binary);
    if (!file) return path;
    std::array<char, kMagic.size()> header{};
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    const auto read = static_cast<std::size_t>(file.gcount());
    if (read > 0 && std::string_view(header.data(), read) != kMagic.substr(0, read)) {
        throw HistoryFailure(HistoryFault::Damaged, 26, "not a database: its first bytes are not SQLite's");
    }
    return path;
}

}  // namespace

HistoryStore::HistoryStore(const std::string& path, sqlite::Database::Mode mode) : db_(checkedHeader(path), mode) {
    db_.exec("PRAGMA busy_timeout = 200");
    const std::string journal = db_.pragmaText("PRAGMA journal_mode = WAL");
    if (journal != "wal" && path != ":memory:") {
        throw HistoryFailure(HistoryFault::Locked, 5, "the file's journal cannot be made WAL (" + journal + ")");
    }
    // A commit is on the disk when it returns: a power cut loses only what was not yet committed.
    db_.exec("PRAGMA synchronous = FULL");
    db_.exec("PRAGMA journal_size_limit = 4194304");
    // SQLite's own cache would fill up to 2 MB as the file grows over the first hours. A batch
    // touches only the last pages of each table, and a trend's span is read once: the system's
    // file cache serves them as well, and the console's memory stays flat for weeks.
    db_.exec("PRAGMA cache_size = -256");
    sqlite::Statement version(db_, "PRAGMA user_version");
    const std::int64_t found = version.step() ? version.integer(0) : 0;
    version.reset();
    if (found > history_sql::kSchemaVersion) {
        throw HistoryFailure(HistoryFault::Unwritable, 0,
                             "the file was laid out by a newer console (version " + std::to_string(found) + ")");
    }
    if (found < history_sql::kSchemaVersion) {
        db_.exec("BEGIN IMMEDIATE");
        try {
            db_.exec(history_sql::kCreateSchema);
            db_.exec("PRAGMA user_version = " + std::to_string(history_sql::kSchemaVersion));
            db_.exec("COMMIT");
        } catch (const HistoryFailure&) {
            try {
                db_.exec("ROLLBACK");
            } catch (const HistoryFailure&) {
            }
            throw;
        }
    }
    statements_ = std::make_unique<Statements>(db_);
    Statements& s = *statements_;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        sqlite::ResetOnExit resetting(s.lastMeter);
        s.lastMeter.bind(1, fileSlot(slot));
        if (s.lastMeter.step()) {
            meters_[static_cast<std::size_t>(slot)] = Meter{static_cast<int>(s.lastMeter.integer(0)), s.lastMeter.text(1)};
        }
    }
    // Opened to be written: what a console that ended abruptly left out is made first. Opened
    // only to be read (the history off), the file is not changed.
    if (mode == sqlite::Database::Mode::CreateIfMissing) {
        Transaction transaction(s.begin, s.commit, s.rollback);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            for (const int minutes : kPeriodMinutes) {
                s.rebuildExtremes.bind(1, fileSlot(slot)).bind(2, std::int64_t{minutes}).run();
            }
        }
        transaction.commit();
    }
}

// The periods under way go into the file when it can take them; those it cannot are made anew
// from the samples when it is next opened.
HistoryStore::~HistoryStore() {
    try {
        writeExtremes();
    } catch (const HistoryFailure&) {
    }
}

void HistoryStore::append(std::span<const HistoryEntry> entries) {
    if (entries.empty()) return;
    Statements& s = *statements_;
    // Taken over only when the transaction is.
    auto meters = meters_;
    Periods periods = periods_;
    Transaction transaction(s.begin, s.commit, s.rollback);
    for (const HistoryEntry& entry : entries) {
        if (entry.slot < 0 || entry.slot >= kSlotCount) continue;
        const std::int64_t slot = fileSlot(entry.slot);
        if (entry.kind == HistoryEntry::Kind::Break || entry.breakBefore) {
            s.insertBreak.bind(1, slot).bind(2, entry.timeMs).run();
        }
        if (entry.kind == HistoryEntry::Kind::Break) continue;
        std::optional<Meter>& meter = meters[static_cast<std::size_t>(entry.slot)];
        if (!meter || meter->station != entry.station || meter->model != entry.model) {
            s.insertMeter.bind(1, slot).bind(2, entry.timeMs).bind(3, std::int64_t{entry.station}).bind(4, entry.model).run();
            meter = Meter{entry.station, entry.model};
        }
        s.insertSample.bind(1, slot).bind(2, entry.timeMs).bind(3, std::int64_t{entry.pv}).bind(4, std::int64_t{entry.sv});
        s.insertSample.bind(5, std::int64_t{entry.flags});
        if (entry.output == HistoryEntry::kNoOutput) {
            s.insertSample.bindNull(6);
        } else {
            s.insertSample.bind(6, std::int64_t{entry.output});
        }
        s.insertSample.run();
    }
    addToPeriods(periods, entries);
    writePeriods(periods, false);
    transaction.commit();
    meters_ = std::move(meters);
    periods_ = std::move(periods);
}

void HistoryStore::addToPeriods(Periods& periods, std::span<const HistoryEntry> entries) const {
    for (const HistoryEntry& entry : entries) {
        if (entry.kind != HistoryEntry::Kind::Sample || entry.slot < 0 || entry.slot >= kSlotCount) continue;
        const std::int64_t pv = thousandths(entry.pv, entry.decimals());
        const std::int64_t sv = thousandths(entry.sv, entry.decimals());
        const int alarms = entry.flags & (kFlagA1 | kFlagA2);
        for (const int minutes : kPeriodMinutes) {
            const PeriodKey key{entry.slot, minutes, floorDiv(entry.timeMs, minutes * kMinuteMs)};
            const auto [at, added] = periods.try_emplace(key, Extremes{pv, pv, sv, sv, entry.timeMs, alarms});
            if (added) continue;
            Extremes& e = at->second;
            e.pvMin = std::min(e.pvMin, pv);
            e.pvMax = std::max(e.pvMax, pv);
            e.svMin = std::min(e.svMin, sv);
            e.svMax = std::max(e.svMax, sv);
            e.lastMs = std::max(e.lastMs, entry.timeMs);
            e.alarms |= alarms;
        }
    }
}

void HistoryStore::writePeriods(Periods& periods, bool all) {
    sqlite::Statement& merge = statements_->mergeExtremes;
    for (auto at = periods.begin(); at != periods.end();) {
        const PeriodKey& key = at->first;
        // A period is over once its slot has a sample in a later one (the map holds it then).
        const auto later = periods.lower_bound(PeriodKey{key.slot, key.minutes, key.period + 1});
        const bool over = later != periods.end() && later->first.slot == key.slot && later->first.minutes == key.minutes;
        if (!all && !over) {
            ++at;
            continue;
        }
        const Extremes& e = at->second;
        merge.bind(1, fileSlot(key.slot)).bind(2, std::int64_t{key.minutes}).bind(3, key.period);
        merge.bind(4, e.pvMin).bind(5, e.pvMax).bind(6, e.svMin).bind(7, e.svMax);
        merge.bind(8, std::int64_t{e.alarms}).bind(9, e.lastMs).run();
        at = periods.erase(at);
    }
}

void HistoryStore::writeExtremes() {
    if (periods_.empty()) return;
    Statements& s = *statements_;
    Periods periods = periods_;
    Transaction transaction(s.begin, s.commit, s.rollback);
    writePeriods(periods, true);
    transaction.commit();
    periods_ = std::move(periods);
}

BucketAnswer HistoryStore::buckets(const BucketQuery& query) {
    Statements& s = *statements_;
    BucketAnswer answer;
    answer.query = query;
    const std::int64_t width = std::max<std::int64_t>(query.bucketMs, 1);
    answer.query.bucketMs = width;
    const int minutes = width >= kFiveMinuteBucketsFrom ? 5 : width >= kMinuteBucketsFrom ? 1 : 0;
    answer.fromMinutes = minutes > 0;
    if (minutes > 0) {
        try {
            writeExtremes();
        } catch (const HistoryFailure& failure) {
            // A file another program holds still answers; only the newest minutes are missing.
            if (failure.fault() != HistoryFault::Locked) throw;
        }
    }
    // One read for every slot, so that all of them show the same moment of the file.
    Transaction reading(s.beginRead, s.commit, s.rollback);
    for (const int slot : query.slots) {
        SlotBuckets& into = answer.slots.emplace_back();
        into.slot = slot;
        if (slot < 0 || slot >= kSlotCount) continue;
        sqlite::Statement& select = minutes > 0 ? s.extremesBuckets : s.sampleBuckets;
        sqlite::ResetOnExit resetting(select);
        select.bind(1, fileSlot(slot)).bind(4, width);
        if (minutes > 0) {
            const std::int64_t periodMs = minutes * kMinuteMs;
            select.bind(2, floorDiv(query.fromMs, periodMs)).bind(3, ceilDiv(query.toMs, periodMs));
            select.bind(5, std::int64_t{minutes});
        } else {
            select.bind(2, query.fromMs).bind(3, query.toMs);
        }
        const std::int64_t firstBucket = floorDiv(query.fromMs, width) - 1;
        const std::int64_t lastBucket = floorDiv(query.toMs, width) + 1;
        while (select.step()) {
            Bucket bucket;
            bucket.index = select.integer(0);
            // Only a damaged file answers outside the span asked for.
            if (bucket.index < firstBucket || bucket.index > lastBucket) continue;
            bucket.pvMin = shownValue(select.real(1));
            bucket.pvMax = shownValue(select.real(2));
            bucket.svMin = shownValue(select.real(3));
            bucket.svMax = shownValue(select.real(4));
            const std::int64_t alarms = select.integer(5);
            bucket.a1 = (alarms & kFlagA1) != 0;
            bucket.a2 = (alarms & kFlagA2) != 0;
            bucket.lastMs = select.integer(6);
            into.buckets.push_back(bucket);
        }
        sqlite::Statement& breaks = s.breaksIn;
        sqlite::ResetOnExit resettingBreaks(breaks);
        breaks.bind(1, fileSlot(slot)).bind(2, query.fromMs).bind(3, query.toMs);
        while (breaks.step()) into.breaks.push_back(breaks.integer(0));
    }
    reading.commit();
    return answer;
}

void HistoryStore::samples(int slot, std::int64_t fromMs, std::int64_t toMs, std::vector<StoredSample>& into) {
    if (slot < 0 || slot >= kSlotCount) return;
    sqlite::Statement& select = statements_->samplesIn;
    sqlite::ResetOnExit resetting(select);
    select.bind(1, fileSlot(slot)).bind(2, fromMs).bind(3, toMs);
    while (select.step()) {
        into.push_back(StoredSample{select.integer(0), select.integer(1), select.integer(2),
                                    static_cast<int>((select.integer(3) >> 4) & 3)});
    }
}

bool HistoryStore::prune(std::int64_t cutoffMs, int maxRows) {
    Statements& s = *statements_;
    for (int tried = 0; tried < kSlotCount; ++tried) {
        const std::int64_t slot = fileSlot(pruneSlot_);
        std::optional<std::int64_t> cut;
        {
            sqlite::ResetOnExit resetting(s.pruneCut);
            s.pruneCut.bind(1, slot).bind(2, cutoffMs).bind(3, std::int64_t{std::max(maxRows, 1)});
            if (s.pruneCut.step()) cut = s.pruneCut.integer(0);
        }
        Transaction transaction(s.begin, s.commit, s.rollback);
        if (cut) {
            // More than a step's worth: this slot again next time.
            s.pruneSamples.bind(1, slot).bind(2, *cut).run();
            transaction.commit();
            return true;
        }
        s.pruneSamples.bind(1, slot).bind(2, cutoffMs).run();
        const bool removed = db_.changes() > 0;
        for (const int minutes : kPeriodMinutes) {
            s.pruneExtremes.bind(1, slot).bind(2, std::int64_t{minutes}).bind(3, cutoffMs).run();
        }
        s.pruneBreaks.bind(1, slot).bind(2, cutoffMs).run();
        s.pruneMeters.bind(1, slot).bind(2, cutoffMs).run();
        transaction.commit();
        pruneSlot_ = (pruneSlot_ + 1) % kSlotCount;
        if (removed) return true;
    }
    return false;
}

}  // namespace dalmora
