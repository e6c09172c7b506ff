/*
 * Keeps live samples in a SQLite history on a thread of its own. The console's thread only queues
 * entries, questions and exports under mutex_; run() takes them over under the lock, then writes
 * batches, answers trend questions, steps CSV exports and prunes old days with the lock let go. A
 * store fault is told once through queued reports, which the console's thread delivers at its next
 * sample, and a damaged file is renamed aside so that a new one can be begun. breakNext_ marks,
 * per slot, that the next sample starts a new line.
 */
#include "history/history.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>

#include "console/communication_health.h"
#include "history/file_path.h"
#include "history/history_csv.h"
#include "history/history_store.h"

namespace dalmora {

namespace {

// Milliseconds in a day, for the cutoff of keepDays.
constexpr std::int64_t kDayMs = 86'400'000;
// Between two steps of a long removal (after the days to keep were made fewer): room for the
// batches and the trend's questions.
constexpr std::chrono::milliseconds kPruneStepPause{20};
// The longest the history's thread sleeps with nothing to do.
constexpr std::chrono::hours kLongestSleep{1};
// With the history off, the file is let go this long after the trend last read it.
constexpr std::chrono::seconds kReaderLetsGo{10};

// Scales by ten per decimal, rounds and clamps to int32: 12.34 with 1 decimal gives 123.4, stored
// as 123. A NaN, an infinity or an overflowing scale stores 0; decimals of 0 or less leave the
// value unscaled.
std::int32_t digitsOf(double value, int decimals) {
    double scaled = value;
    for (int digit = 0; digit < decimals; ++digit) scaled *= 10.0;
    if (!std::isfinite(scaled)) return 0;
    const double bounded = std::clamp(std::round(scaled), double{std::numeric_limits<std::int32_t>::min()},
                                      double{std::numeric_limits<std::int32_t>::max()});
    return static_cast<std::int32_t>(bounded);
}

// Each lit lamp sets the bit of its index; the decimals, held to 0 to 3, go above them from bit 4.
std::uint8_t flagsOf(const LiveSample& sample) {
    std::uint8_t flags = 0;
    for (std::size_t lamp = 0; lamp < kLampCount; ++lamp) {
        if (sample.lamps[lamp]) flags |= static_cast<std::uint8_t>(1U << lamp);
    }
    return static_cast<std::uint8_t>(flags | (std::clamp(sample.decimals, 0, 3) << 4));
}

// For the stamp of a damaged file's name: 7 gives "07".
std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

// A CSV export under way: the heading, then a stretch of time at a time, the slots' samples
// merged in time order.
class History::Exporter {
public:
    // stepMs is held to at least 1 so each step moves on; the file is truncated, and the heading
    // is written only if it opened.
    Exporter(ExportJob job, EventClock& clock, std::int64_t stepMs)
        : job_(std::move(job)), clock_(clock), stepMs_(std::max<std::int64_t>(stepMs, 1)),
          next_(job_.request.fromMs), out_(filePath(job_.request.path), std::ios::binary | std::ios::trunc) {
        if (out_) out_ << csvHeading(job_.request.slots);
    }

    // The file could be begun.
    [[nodiscard]] bool writing() const { return static_cast<bool>(out_); }

    // One stretch; true when the span is done.
    bool step(HistoryStore& store) {
        const CsvExport& request = job_.request;
        // An empty or reversed span is done at once.
        if (next_ >= request.toMs) return true;
        // end never passes toMs: from 0 to 90000 with steps of 60000 gives stretches ending at
        // 60000 and 90000.
        const std::int64_t end = next_ + std::min(stepMs_, request.toMs - next_);
        rows_.clear();
        for (std::size_t column = 0; column < request.slots.size(); ++column) {
            samples_.clear();
            store.samples(request.slots[column], next_, end, samples_);
            // Each row keeps the index of its slot in the request, which places its value in the
            // CSV.
            for (const StoredSample& sample : samples_) rows_.push_back({sample, column});
        }
        // A stable sort keeps samples of the same millisecond in the request's slot order.
        std::stable_sort(rows_.begin(), rows_.end(),
                         [](const Row& a, const Row& b) { return a.sample.timeMs < b.sample.timeMs; });
        for (const Row& row : rows_) {
            const std::int64_t ms = row.sample.timeMs;
            // Stays 0 to 999 for times before 1970 too: -1500 gives -500, then 500.
            const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
            out_ << csvRow(csvTimeText(clock_.localTime(ms), millis), row.column, request.slots.size(),
                           scaledText(row.sample.pv, row.sample.decimals), scaledText(row.sample.sv, row.sample.decimals));
        }
        written_ += rows_.size();
        // exportStep catches this as a std::exception and ends the export with "cannot be
        // written".
        if (!out_) throw std::ios_base::failure("cannot be written");
        next_ = end;
        return next_ >= request.toMs;
    }

    // Tells the asker; a file not complete is removed.
    void finish(const std::string& error) {
        out_.close();
        CsvExportResult result{job_.request.path, written_, error};
        // A failing close counts as an error too, so that file is removed.
        if (error.empty() && !out_) result.error = "cannot be written";
        if (!result.error.empty()) {
            std::error_code ignored;
            std::filesystem::remove(filePath(job_.request.path), ignored);
        }
        // An exception from the callback is swallowed so the history's thread goes on.
        try {
            if (job_.done) job_.done(std::move(result));
        } catch (...) {
        }
    }

private:
    struct Row {
        StoredSample sample;
        std::size_t column;
    };

    ExportJob job_;
    EventClock& clock_;
    std::int64_t stepMs_;
    std::int64_t next_;
    std::ofstream out_;
    std::vector<StoredSample> samples_;
    std::vector<Row> rows_;
    std::uint64_t written_ = 0;
};

// Every slot starts with a break; the thread starts last, once the members it reads are set.
History::History(HistorySetup setup, EventClock& clock, EventLog& events, Notifier& notifier)
    : setup_(std::move(setup)), clock_(clock), events_(events), notifier_(notifier), options_(setup_.options),
      enabled_(setup_.options.enabled) {
    nowMs_ = clock_.nowMs();
    breakNext_.fill(true);
    thread_ = std::thread([this] { run(); });
}

History::~History() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the lock so the waiting loop in run() cannot miss it; join waits for the final
        // write.
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void History::apply(const HistoryOptions& options) {
    {
        const std::lock_guard lock(mutex_);
        options_ = options;
        optionsChanged_ = true;
    }
    // Whatever happened while the history was off is no part of any line.
    if (options.enabled && !enabled_) breakNext_.fill(true);
    enabled_ = options.enabled;
    wake_.notify_all();
}

HistoryOptions History::options() const {
    const std::lock_guard lock(mutex_);
    return options_;
}

void History::sampleTaken(const LiveSample& sample) {
    // The sample's time stands as now for the prune cutoff, fault durations and the damaged file's
    // stamp.
    nowMs_.store(sample.timeMs, std::memory_order_relaxed);
    // Reports made on the history's thread are delivered here, on the sampling thread.
    if (reportsWaiting_.load(std::memory_order_relaxed)) deliverReports();
    if (!enabled_ || sample.slot < 0 || sample.slot >= kSlotCount) return;
    const auto slot = static_cast<std::size_t>(sample.slot);
    std::optional<Meter>& meter = meters_[slot];
    if (!meter || meter->station != sample.station || meter->model != sample.model) {
        // Another meter in the slot: its line does not go on from the last one's.
        if (meter) breakNext_[slot] = true;
        meter = Meter{sample.station, std::string(sample.model)};
    }
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::Sample;
    entry.breakBefore = breakNext_[slot];
    entry.slot = sample.slot;
    entry.timeMs = sample.timeMs;
    entry.station = sample.station;
    entry.model = sample.model;
    entry.flags = flagsOf(sample);
    entry.pv = digitsOf(sample.pv, entry.decimals());
    entry.sv = digitsOf(sample.sv, entry.decimals());
    // The output is kept in tenths within plus or minus 32767: 4000.0 gives 40000, kept as 32767.
    if (sample.output) entry.output = std::clamp(digitsOf(*sample.output, 1), -32767, 32767);
    push(std::move(entry));
}

void History::answeringChanged(int slot, bool answering, std::int64_t timeMs) {
    // Only a meter falling silent is written, as a Break entry.
    if (answering || !enabled_ || slot < 0 || slot >= kSlotCount) return;
    HistoryEntry entry;
    entry.kind = HistoryEntry::Kind::Break;
    entry.slot = slot;
    entry.timeMs = timeMs;
    push(std::move(entry));
}

void History::push(HistoryEntry&& entry) {
    const int slot = entry.slot;
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        // The batch being written counts toward the capacity. A full queue drops the entry and
        // breaks every slot's line.
        if (incoming_.size() + writing_ >= setup_.queueCapacity) {
            ++status_.dropped;
            // Every line breaks off where samples were lost.
            breakNext_.fill(true);
            return;
        }
        first = incoming_.empty();
        incoming_.push_back(std::move(entry));
    }
    // Cleared only for a queued entry: a dropped one leaves the break standing for the next
    // sample.
    breakNext_[static_cast<std::size_t>(slot)] = false;
    // Only the first entry wakes the thread, which then sets its wake time to the commit time
    // instead of the longest sleep.
    if (first) wake_.notify_one();
}

void History::deliverReports() {
    nowMs_.store(clock_.nowMs(), std::memory_order_relaxed);
    std::vector<Report> reports;
    {
        const std::lock_guard lock(mutex_);
        // The reports are taken under the lock and shown without it.
        reports.swap(reports_);
        reportsWaiting_ = false;
    }
    for (const Report& report : reports) {
        // Reports with a box go out as messages, titled as damaged for a set-aside file; the
        // others go to the event log.
        if (report.box) {
            const MessageKind kind{"History", 0, EventLog::kNoSlot, report.damaged ? "History damaged" : "History"};
            notifier_.showMessage(kind, report.text, MessageIcon::Exclamation);
        } else {
            events_.record(EventLog::kNoSlot, report.text);
        }
    }
}

void History::ask(BucketQuery query, Answered answered) {
    {
        const std::lock_guard lock(mutex_);
        // A newer question replaces one not yet taken, whose callback is then never called.
        question_.emplace(std::move(query), std::move(answered));
    }
    wake_.notify_all();
}

void History::exportCsv(CsvExport request, Exported done) {
    {
        const std::lock_guard lock(mutex_);
        exports_.push_back(ExportJob{std::move(request), std::move(done)});
    }
    wake_.notify_all();
}

// Waits up to patience until the queue and the batch are written, or until a fault stands; true
// only when all is written without a fault.
bool History::flush(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    flushWanted_ = true;
    wake_.notify_all();
    const auto settled = [this] { return (incoming_.empty() && writing_ == 0) || !status_.fault.empty(); };
    written_.wait_for(lock, patience, settled);
    return incoming_.empty() && writing_ == 0 && status_.fault.empty();
}

HistoryStatus History::status() const {
    const std::lock_guard lock(mutex_);
    HistoryStatus status = status_;
    status.enabled = options_.enabled;
    return status;
}

// ---- The history's thread -----------------------------------------------------------------------

bool History::workWaiting() const {
    // Queued samples are not counted here: they wait for the commit time, which nextWake sets.
    return stop_ || question_ || flushWanted_ || optionsChanged_ || (!exports_.empty() && !exporter_);
}

History::Clock::time_point History::nextWake(Clock::time_point lastWrite) const {
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = now + kLongestSleep;
    if (!incoming_.empty() || !batch_.empty()) {
        // While failing, entries wait for the retry time rather than the commit time.
        wake = std::min(wake, failing_ ? retryAt_ : lastWrite + setup_.commitEvery);
    }
    if (options_.enabled && !failing_) wake = std::min(wake, pruneAt_);
    if (!options_.enabled && store_) wake = std::min(wake, lastRead_ + kReaderLetsGo);
    // An export under way keeps the thread from sleeping between its steps.
    if (exporter_) wake = now;
    return wake;
}

void History::run() {
    Clock::time_point lastWrite = Clock::now();
    // Pruning is due at the first pass.
    pruneAt_ = lastWrite;
    // A copy of the options for use with the lock let go.
    HistoryOptions options;
    for (;;) {
        std::optional<std::pair<BucketQuery, Answered>> question;
        std::optional<ExportJob> exportJob;
        bool stopping = false;
        bool write = false;
        bool reopen = false;
        {
            std::unique_lock lock(mutex_);
            // The time to wake changes with what is handed over meanwhile: asked anew each time.
            for (Clock::time_point wake = nextWake(lastWrite); !workWaiting() && Clock::now() < wake;
                 wake = nextWake(lastWrite)) {
                wake_.wait_until(lock, wake);
            }
            const Clock::time_point now = Clock::now();
            stopping = stop_;
            if (std::exchange(optionsChanged_, false)) {
                // Back on: the file is opened anew to be written.
                reopen = options_.enabled && !storeWritable_;
                options = options_;
                if (!options.enabled && failing_) {
                    // Off: nothing more is to be written, so there is no fault to tell the end of.
                    failing_.reset();
                    status_.fault.clear();
                }
            }
            // A flush, a stop or the commit time makes a write due; while failing, only the retry
            // time or a stop allows it.
            const bool due = std::exchange(flushWanted_, false) || stopping || now >= lastWrite + setup_.commitEvery;
            const bool mayTry = stopping || !failing_ || now >= retryAt_;
            if (due && mayTry && !incoming_.empty()) {
                // A batch still standing failed its last write: it is tried again alone, and new
                // entries wait in incoming_ unless the thread is stopping.
                if (batch_.empty()) {
                    batch_.swap(incoming_);
                } else if (stopping) {
                    // The last write: all of it, after the batch that waited.
                    batch_.insert(batch_.end(), std::make_move_iterator(incoming_.begin()),
                                  std::make_move_iterator(incoming_.end()));
                    incoming_.clear();
                }
                // writing_ counts the batch toward the queue's capacity and toward flush.
                writing_ = batch_.size();
            }
            write = due && mayTry && !batch_.empty();
            if (question_) {
                question = std::move(question_);
                question_.reset();
            }
            // Only one export runs at a time; the others wait in order.
            if (!exporter_ && !exports_.empty()) {
                exportJob = std::move(exports_.front());
                exports_.erase(exports_.begin());
            }
        }
        // SQLite's work is done with the lock let go: the console's thread never waits for it.
        if (reopen) store_.reset();
        if (write) {
            writeBatch();
            lastWrite = Clock::now();
        }
        // The final write came first; an export under way ends with an error and its file is
        // removed.
        if (stopping) {
            if (exporter_) exporter_->finish("the console ended");
            exporter_.reset();
            store_.reset();
            return;
        }
        if (question) answer(std::move(question->first), question->second);
        if (exportJob) {
            exporter_ = std::make_unique<Exporter>(std::move(*exportJob), clock_, setup_.exportStep.count());
            if (!exporter_->writing()) {
                exporter_->finish("cannot be written");
                exporter_.reset();
            }
        }
        if (exporter_) exportStep();
        // The cutoff goes by sample time: keepDays 30 removes what is older than now minus
        // 2,592,000,000 ms. While rows remain, the next step follows after 20 ms, otherwise after
        // pruneEvery.
        if (options.enabled && !failing_ && Clock::now() >= pruneAt_) {
            const std::int64_t now = nowMs_.load(std::memory_order_relaxed);
            const std::int64_t cutoff = now - std::int64_t{options.keepDays} * kDayMs;
            bool more = false;
            try {
                // Pruning needs a writable store, so a read-only one is swapped for one that
                // creates the file.
                if (store_ && !storeWritable_) store_.reset();
                if (store_ || openStore(true)) more = store_->prune(cutoff, setup_.pruneStepRows);
            } catch (const HistoryFailure& failure) {
                failed(failure);
            }
            pruneAt_ = Clock::now() + (more ? std::chrono::milliseconds(kPruneStepPause) : setup_.pruneEvery);
        }
        if (store_ && !options.enabled && !exporter_ && Clock::now() >= lastRead_ + kReaderLetsGo) {
            bool written = false;
            {
                const std::lock_guard lock(mutex_);
                // Checked under the lock, as the console's thread may still be adding entries.
                written = incoming_.empty() && batch_.empty();
            }
            // Off: the file is let go once everything taken before is in it and the trend has
            // stopped reading it.
            if (written) store_.reset();
        }
    }
}

bool History::openStore(bool create) {
    try {
        // Without create, a missing file is not opened, so reading never makes one.
        if (!create && !std::filesystem::exists(filePath(setup_.path))) return false;
        store_ = std::make_unique<HistoryStore>(setup_.path, create ? sqlite::Database::Mode::CreateIfMissing
                                                                     : sqlite::Database::Mode::ExistingOnly);
        storeWritable_ = create;
        return true;
    } catch (const HistoryFailure& failure) {
        failed(failure);
        return false;
    }
}

void History::writeBatch() {
    try {
        // A read-only store is replaced by a writable one before appending.
        if (store_ && !storeWritable_) store_.reset();
        if (store_ || openStore(true)) {
            store_->append(batch_);
            const auto samples = static_cast<std::uint64_t>(std::count_if(
                batch_.begin(), batch_.end(), [](const HistoryEntry& e) { return e.kind == HistoryEntry::Kind::Sample; }));
            batch_.clear();
            {
                const std::lock_guard lock(mutex_);
                writing_ = 0;
                status_.kept += samples;
            }
            worked();
        }
    } catch (const HistoryFailure& failure) {
        failed(failure);
    }
    // Wakes a waiting flush even when the write failed, so that it can see the fault.
    written_.notify_all();
}

void History::answer(BucketQuery query, const Answered& answered) {
    // Reading delays the moment the file is let go while the history is off.
    lastRead_ = Clock::now();
    BucketAnswer result;
    try {
        // The file is created only while the history is on; otherwise only an existing file is
        // read.
        if (store_ || openStore(options().enabled)) {
            result = store_->buckets(query);
        } else {
            result.query = query;
            for (const int slot : query.slots) result.slots.push_back(SlotBuckets{slot, {}, {}});
            // An empty answer is an error only if a file exists but cannot be opened.
            if (std::filesystem::exists(filePath(setup_.path))) result.error = status().fault;
        }
    } catch (const HistoryFailure& failure) {
        result = BucketAnswer{};
        result.query = query;
        for (const int slot : query.slots) result.slots.push_back(SlotBuckets{slot, {}, {}});
        result.error = failure.what();
        failed(failure);
    }
    try {
        if (answered) answered(std::move(result));
    } catch (...) {
    }
}

void History::exportStep() {
    lastRead_ = Clock::now();
    try {
        // An export reads only an existing file.
        if (!store_ && !openStore(false)) {
            exporter_->finish("the history cannot be read");
            exporter_.reset();
            return;
        }
        if (exporter_->step(*store_)) {
            exporter_->finish("");
            exporter_.reset();
        }
    } catch (const HistoryFailure& failure) {
        exporter_->finish(failure.what());
        exporter_.reset();
        failed(failure);
    } catch (const std::exception&) {
        exporter_->finish("cannot be written");
        exporter_.reset();
    }
}

void History::failed(const HistoryFailure& failure) {
    store_.reset();
    // A damaged file is set aside and the retry is immediate; other faults wait retryEvery.
    if (failure.fault() == HistoryFault::Damaged) {
        setAside(failure);
        return;
    }
    // The retry time moves on with each failure, but only the first failure of a run is told.
    retryAt_ = Clock::now() + setup_.retryEvery;
    if (failing_) return;
    failing_ = failure.fault();
    failingSinceMs_ = nowMs_.load(std::memory_order_relaxed);
    std::string why;
    switch (failure.fault()) {
    case HistoryFault::Locked:
        why = setup_.path + " is locked by another program";
        break;
    case HistoryFault::DiskFull:
        why = "the disk of " + setup_.path + " is full";
        break;
    default:
        why = setup_.path + " cannot be written (" + failure.what() + ")";
        break;
    }
    {
        const std::lock_guard lock(mutex_);
        // The count of drops at the fault, so that recovery tells only the samples lost meanwhile.
        droppedBeforeFault_ = status_.dropped;
        status_.fault = why;
    }
    report({true, false,
            "The history cannot be written: " + why +
                ". Polling and record files go on; the history resumes by itself once the file takes samples again."});
}

void History::setAside(const HistoryFailure& failure) {
    namespace fs = std::filesystem;
    const std::string target = damagedName();
    std::error_code error;
    // If the damaged file cannot be renamed, failed() treats it as unwritable and retries later.
    fs::rename(filePath(setup_.path), filePath(target), error);
    if (error) {
        failed(HistoryFailure(HistoryFault::Unwritable, failure.code(),
                              std::string(failure.what()) + "; it cannot be set aside: " + error.message()));
        return;
    }
    // Its journal goes with it, so that the damaged file can be opened as it was; the shared
    // memory index is made anew from it.
    for (const char* suffix : {"-wal", "-journal"}) {
        std::error_code ignored;
        if (fs::exists(filePath(setup_.path + suffix), ignored)) {
            fs::rename(filePath(setup_.path + suffix), filePath(target + suffix), ignored);
        }
    }
    std::error_code ignored;
    fs::remove(filePath(setup_.path + "-shm"), ignored);
    // A new file can be begun at once.
    retryAt_ = Clock::now();
    report({true, true,
            setup_.path + " was damaged (" + failure.what() + "): it is kept as " + target +
                ", and a new history is begun."});
}

void History::worked() {
    std::uint64_t dropped = 0;
    {
        const std::lock_guard lock(mutex_);
        dropped = status_.dropped;
        status_.fault.clear();
    }
    // The first good write after a fault tells the time it lasted and the drops during it.
    if (failing_) {
        std::string text = "The history is written again after " +
                           durationText(nowMs_.load(std::memory_order_relaxed) - failingSinceMs_);
        if (dropped > droppedBeforeFault_) {
            text += "; " + std::to_string(dropped - droppedBeforeFault_) + " samples could not be kept meanwhile";
        }
        failing_.reset();
        droppedTold_ = dropped;
        report({false, false, text});
        return;
    }
    // Drops with no fault standing are told after the next good write.
    if (dropped > droppedTold_) {
        report({false, false,
                "The history could not keep " + std::to_string(dropped - droppedTold_) +
                    " samples: more came than the file took"});
        droppedTold_ = dropped;
    }
}

void History::report(Report report) {
    {
        const std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
    }
    // Set after the report is queued, so the console's thread finds it when it sees the flag.
    reportsWaiting_ = true;
}

std::string History::damagedName() const {
    const LocalDateTime t = clock_.localTime(nowMs_.load(std::memory_order_relaxed));
    const std::string stamp = std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + "_" +
                              twoDigits(t.hour) + "-" + twoDigits(t.minute) + "-" + twoDigits(t.second);
    const std::string base = setup_.path + ".damaged-" + stamp;
    std::string name = base;
    std::error_code ignored;
    // Tries suffixes -2 to -999; past that, the last name is used even if it exists.
    for (int n = 2; std::filesystem::exists(filePath(name), ignored) && n < 1000; ++n) name = base + "-" + std::to_string(n);
    return name;
}

}  // namespace dalmora
