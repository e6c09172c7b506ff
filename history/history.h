#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/event_log.h"
#include "console/live_sample.h"
#include "console/local_time.h"
#include "console/notifier.h"
#include "console/shared_state.h"
#include "history/history_options.h"
#include "history/history_types.h"
#include "history/sqlite_db.h"

namespace dalmora {

class HistoryStore;

// In the program folder, beside "User Setting.ini".
inline constexpr const char* kHistoryFileName = "History.sqlite";

struct HistorySetup {
    std::string path;                                  // History.sqlite in the program folder
    HistoryOptions options{};                          // until apply() says otherwise
    // A sample is on the disk within about this; each commit waits for the disk, which costs
    // more than the samples it writes.
    std::chrono::milliseconds commitEvery{1500};
    std::chrono::milliseconds retryEvery{2000};        // while the file cannot be written
    std::chrono::milliseconds pruneEvery{60'000};      // how often old samples are looked for
    int pruneStepRows = 5000;                          // removed in one go, between two commits
    std::size_t queueCapacity = 100'000;               // waiting for the file (hours); beyond, dropped
    std::chrono::milliseconds exportStep{3'600'000};   // of a CSV export, written in one go
};

// How the history fares, for whoever shows it.
struct HistoryStatus {
    bool enabled = true;
    std::string fault;              // why the file cannot be written now; empty while it can
    std::uint64_t kept = 0;         // samples written since the start
    std::uint64_t dropped = 0;      // samples lost since the start, the queue being full
};

// Every live sample kept in History.sqlite, whatever REC says; the buckets of a span and CSV
// exports for the trend. The console's thread only hands samples over (a bounded queue); a
// thread of the history's own writes them in batches, answers questions, writes exports and
// removes what is older than the days to keep, a few thousand samples at a time.
//
// A file that cannot be written (locked by another program, read-only, a full disk) is told
// once, with a box and an event line; samples wait in the queue meanwhile, and are written when
// the file takes them again, which is told too. A damaged file is set aside whole as
// "History.sqlite.damaged-<date time>" and a new one begun. Boxes and lines are made on the
// console's thread, in deliverReports().
class History final : public SampleListener {
public:
    // `clock` stamps the reports and names damaged files; its localTime() is called from the
    // history's thread too. `events` and `notifier` are used in deliverReports() only.
    History(HistorySetup setup, EventClock& clock, EventLog& events, Notifier& notifier);
    ~History() override;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // On or off, and the days to keep; takes effect at once.
    void apply(const HistoryOptions& options);
    [[nodiscard]] HistoryOptions options() const;

    void sampleTaken(const LiveSample& sample) override;
    void answeringChanged(int slot, bool answering, std::int64_t timeMs) override;

    // What the history's thread has to tell: boxes and event lines. On the console's thread.
    void deliverReports();

    // The buckets of a span, handed to `answered` on the history's thread. A question not yet
    // begun gives way to the next one: a trend asks only about what it shows now.
    using Answered = std::function<void(BucketAnswer)>;
    void ask(BucketQuery query, Answered answered);

    // Writes the samples of a span to a CSV file, a stretch at a time between the other work;
    // `done` is called on the history's thread. One export at a time: another one waits.
    using Exported = std::function<void(CsvExportResult)>;
    void exportCsv(CsvExport request, Exported done);

    // Waits, at most `patience`, until every sample handed over is in the file. False when
    // the file cannot be written or the time ran out.
    bool flush(std::chrono::milliseconds patience);

    [[nodiscard]] HistoryStatus status() const;
    [[nodiscard]] const std::string& path() const { return setup_.path; }

private:
    using Clock = std::chrono::steady_clock;
    struct Report {
        bool box = false;
        bool damaged = false;
        std::string text;
    };
    struct ExportJob {
        CsvExport request;
        Exported done;
    };
    class Exporter;

    void push(HistoryEntry&& entry);
    void run();
    [[nodiscard]] bool workWaiting() const;
    [[nodiscard]] Clock::time_point nextWake(Clock::time_point lastWrite) const;
    bool openStore(bool create);
    void writeBatch();
    void answer(BucketQuery query, const Answered& answered);
    void exportStep();
    void pruneStep();
    void failed(const HistoryFailure& failure);
    void setAside(const HistoryFailure& failure);
    void worked();
    void report(Report report);
    [[nodiscard]] std::string damagedName() const;

    // Set once, read by both threads.
    const HistorySetup setup_;
    EventClock& clock_;
    EventLog& events_;
    Notifier& notifier_;

    // Shared between the threads, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;       // the history's thread waits on it
    std::condition_variable written_;    // flush() waits on it
    std::vector<HistoryEntry> incoming_;
    std::size_t writing_ = 0;            // entries taken by the history's thread, not yet written
    HistoryOptions options_;
    bool optionsChanged_ = true;
    bool stop_ = false;
    bool flushWanted_ = false;
    std::optional<std::pair<BucketQuery, Answered>> question_;
    std::vector<ExportJob> exports_;
    std::vector<Report> reports_;
    HistoryStatus status_;
    std::atomic<bool> reportsWaiting_{false};
    std::atomic<std::int64_t> nowMs_{0};  // the console's clock as last seen

    // The console's thread only.
    std::array<bool, kSlotCount> breakNext_{};
    struct Meter {
        int station = 0;
        std::string model;
    };
    std::array<std::optional<Meter>, kSlotCount> meters_{};
    bool enabled_ = true;

    // The history's thread only.
    std::unique_ptr<HistoryStore> store_;
    std::vector<HistoryEntry> batch_;
    std::optional<HistoryFault> failing_;
    std::int64_t failingSinceMs_ = 0;
    std::uint64_t droppedBeforeFault_ = 0;
    std::uint64_t droppedTold_ = 0;
    Clock::time_point retryAt_{};
    Clock::time_point pruneAt_{};
    Clock::time_point lastRead_{};   // the last question or export step
    bool storeWritable_ = false;     // the store was opened to be written
    std::unique_ptr<Exporter> exporter_;

    std::thread thread_;
};

}  // namespace dalmora
