// A long run of the console on a full line of sixteen simulated meters, all recording, while
// faults come and go at random: meters that fall silent, break their CRC, cut their answers,
// answer with exceptions, late, with noise, like a broken meter or every second time, the whole
// line going away; and an operator who opens parameter windows, the Events and Trend windows,
// resizes the main window and closes the boxes. Everything drawn at random comes from one seed, so that a run
// can be made again.
//
// Afterwards: the resident memory and the open files at the end are compared with those after the
// warm-up, both measured with the line quiet again, and every record file and the event file are
// read back: whole lines only, every row of its model's columns, in time order.
//
//   dalmora_soak [--seconds N] [--warmup N] [--seed N] [--memory-bound-kb N] [--keep FOLDER]
//                [--exit-at warm-up|end] [--without trend,events,parameters,resize]
//                [--heap-pages PREFIX]
//
// The console runs in this process, offscreen, built by the composition root as the program
// builds it; the simulator is a program of its own. Exit status 0 when every check holds.

#include <dlfcn.h>
#include <malloc.h>

// The pixmap cache's fill, for the figures: Qt exports it for its own tests.
#define Q_TEST_QPIXMAPCACHE
#include <QPixmapCache>
#include <sqlite3.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextStream>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/qt/events_window.h"
#include "console/qt/main_window.h"
#include "console/qt/qt_notifier.h"
#include "fakes/console_settings.h"
#include "fakes/file_checks.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/sim_process.h"
#include "history/qt/trend_window.h"
#include "panel/qt/svg_tile_canvas.h"
#include "panel/qt/tile_widget.h"
#include "paramwin/parameter_window.h"

using namespace dalmora;

namespace {

struct Options {
    int seconds = 45;
    int warmup = -1;  // -1: a quarter of the run, at most five minutes
    std::uint64_t seed = 1;
    long memoryBoundKb = 4 * 1024;  // growth of the program's own (anonymous) resident memory
    std::string keep;  // copy the program folder here afterwards
    // "warm-up" or "end": the process ends at once after that measurement, its heap as it stands,
    // so that a heap profiler (heaptrack) reports all the program still holds as never freed.
    std::string exitAt;
    // What the operator leaves out after the tour, to see what its share of the growth is.
    std::set<std::string> without;
    // Where the heap's resident pages are reported after each measurement ("PREFIX.warm-up",
    // "PREFIX.end"), when the run has the heap pages library before the allocator.
    std::string heapPages;
};

struct MeterModel {
    const char* model;
    std::int32_t dp;
    const char* registers;  // the simulator's holding registers for that decimal point
};

// The five models a slot can hold, in turn over the sixteen stations.
constexpr std::array<MeterModel, 5> kModels{{
    {"T3", 1, R"("33": 1)"},
    {"N5,N6,N8", 1, R"("33": 1)"},
    {"HM15", 84, R"("26": 84)"},
    {"RWN5D8", 83, R"("26": 83)"},
    {"ZC37", 1, R"("24": 1)"},
}};
constexpr int kStations = kSlotCount;
constexpr int kRoundMs = 100 * kStations;  // every meter once at 19200 baud

const MeterModel& modelOf(int station) { return kModels.at(static_cast<std::size_t>((station - 1) % 5)); }

std::string meterConfig() {
    std::ostringstream json;
    json << R"({"turnaround_ms": 3, "step_ms": 100, "meters": [)";
    for (int station = 1; station <= kStations; ++station) {
        json << (station > 1 ? ",\n" : "\n") << R"(  {"station": )" << station << R"(, "model": ")"
             << modelOf(station).model << R"(", "baud": 19200, "pv": )" << 20 + 5 * station
             << R"(, "noise": 0.3, "registers": {)" << modelOf(station).registers << "}}";
    }
    json << "]}";
    return json.str();
}

// kB of a line of /proc/self/status ("VmRSS", "RssAnon"...).
long statusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    }
    return -1;
}

// Memory in kB: resident, all of it and the program's own, and what the program has allocated.
// The resident pages not its own are those of files mapped into it (libraries, fonts), paged in
// as code runs and glyphs are drawn for the first time, and given back to the system whenever it
// needs them: no memory the program holds on to.
struct Memory {
    long total = statusKb("VmRSS");
    long own = statusKb("RssAnon");
    long allocated = static_cast<long>((mallinfo2().uordblks + mallinfo2().hblkhd) / 1024);
    // Free within the allocator's heaps: the gaps between blocks in use. Their whole pages went
    // back to the system; what stays resident of them shares a page with a block in use. Its
    // growth is how far blocks that live on spread the heaps.
    long gaps = static_cast<long>(mallinfo2().fordblks / 1024);
    long pixmapCache = QPixmapCache::totalUsed();                   // MB (rounded up) of Qt's pixmap cache, part of `allocated`
    long sqlite = static_cast<long>(sqlite3_memory_used() / 1024);  // kB the history's database holds
    long journal = 0;  // kB of the event journal's events, part of `allocated`
};

// The memory the program holds, measured with the allocator's free pages given back to the
// system first: freed memory the allocator keeps for later is no growth, while memory that is
// still allocated cannot be given back.
Memory heldMemory() {
    ::malloc_trim(0);
    return Memory{};
}

// kB the event journal's kept events take: their places and the blocks of their texts. Bounded by
// design (the last 10 000 events), it grows until the journal is full, and is taken out of the
// growth the run is judged on.
long journalKb(const EventJournal& journal) {
    return static_cast<long>(journal.bytesHeld() / 1024);
}

// The files this process holds open, by what they lead to. The line's terminal and its lock file,
// sockets and pipes by their kind only: a line that went away and came back is another terminal,
// the same port.
std::vector<std::string> openFiles() {
    std::vector<std::string> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.rfind("/dev/pts/", 0) == 0) target = "/dev/pts/*";
        if (const auto lock = target.find("/LCK..pts_"); lock != std::string::npos) target.replace(lock + 10, std::string::npos, "*");
        if (target.rfind("socket:[", 0) == 0 || target.rfind("pipe:[", 0) == 0) target.erase(target.find(":["));
        files.push_back(target);
    }
    std::sort(files.begin(), files.end());
    return files;
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// The heap's resident pages and what keeps them, into `path`: only when the heap pages library
// sits before the allocator (scripts/soak.sh with HEAP_PAGES).
void reportHeapPages(const std::string& prefix, const char* when) {
    if (prefix.empty()) return;
    using Report = void (*)(const char*);
    auto report = reinterpret_cast<Report>(dlsym(RTLD_DEFAULT, "dalmora_heap_pages"));
    if (report == nullptr) {
        out() << "--heap-pages: the heap pages library is not loaded (LD_PRELOAD)" << Qt::endl;
        return;
    }
    report((prefix + "." + when).c_str());
}

// The faults the line may show at one meter, and how the simulator is told.
enum class FaultKind { Silent, Crc, Short, Exception, Late, Garbage, Hostile, Half };
constexpr std::array<const char*, 8> kFaultNames{"silent", "crc", "short", "exception", "late",
                                                 "garbage", "hostile", "half"};

class Soak {
public:
    explicit Soak(const Options& options)
        : options_(options),
          random_(options.seed),
          sim_(meterConfig(), {"--seed", std::to_string(options.seed)}) {
        std::vector<testing::SlotSetting> slots;
        for (int station = 1; station <= kStations; ++station) {
            char id[4];
            std::snprintf(id, sizeof id, "%03d", station);
            slots.push_back({station - 1, modelOf(station).model, id, modelOf(station).dp});
        }
        testing::writeConsoleSettings(sim_.folder(), slots);
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        QObject::connect(&injector_, &QTimer::timeout, [this] { inject(); });
        injector_.setInterval(1000);
    }

    int run() {
        MainWindow& window = console_->window();
        window.load();
        window.show();
        shownSize_ = window.size();
        if (!QTest::qWaitFor([&] { return allServedSince(std::vector<std::uint64_t>(kSlotCount, 0)); }, 20000)) {
            return fail("not every meter answered at the start");
        }
        for (int slot = 0; slot < kSlotCount; ++slot) clickRec(slot);
        tour();
        const int warmup = options_.warmup >= 0 ? options_.warmup : std::min(300, options_.seconds / 4);
        out() << "soak: seed " << options_.seed << ", " << options_.seconds << " s (warm-up " << warmup
              << " s), 16 slots recording at 19200 baud, program folder " << QString::fromStdString(sim_.folder())
              << Qt::endl;

        startMs_ = testing::monotonicMs();
        injector_.start();
        QTest::qWait(warmup * 1000);
        if (!settle()) return fail("the line did not come back after the warm-up");
        Memory start = heldMemory();
        start.journal = journalKb(console_->journal());
        reportHeapPages(options_.heapPages, "warm-up");
        const std::vector<std::string> startFiles = openFiles();
        if (options_.exitAt == "warm-up") endHere(start);
        out() << "after warm-up: " << start.own << " kB resident of the program's own (" << start.total
              << " kB with mapped files), " << start.allocated << " kB allocated (" << start.journal
              << " kB of it the event journal's " << console_->journal().size() << " events, " << start.pixmapCache
              << " MB Qt's pixmap cache), " << startFiles.size() << " open files, " << drawingsKept()
              << " drawings kept by the tiles, " << spritesKept() << Qt::endl;

        injector_.start();
        QTest::qWait((options_.seconds - warmup) * 1000);
        if (!settle()) return fail("the line did not come back at the end");
        Memory end = heldMemory();
        end.journal = journalKb(console_->journal());
        reportHeapPages(options_.heapPages, "end");
        if (options_.exitAt == "end") endHere(end);
        const std::vector<std::string> endFiles = openFiles();
        window.pollTimer().stop();
        const long long ranMs = testing::monotonicMs() - startMs_;

        std::uint64_t requests = 0;
        std::uint64_t good = 0;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            requests += console_->health().slot(slot).requests();
            good += console_->health().slot(slot).count(Answer::Good);
        }
        out() << "ran " << ranMs / 1000 << " s: " << requests << " requests, " << good << " good answers; "
              << injected_ << " faults injected (";
        bool first = true;
        for (const auto& [name, count] : faultCounts_) {
            out() << (first ? "" : ", ") << QString::fromStdString(name) << " " << count;
            first = false;
        }
        out() << "); " << console_->journal().recorded() << " events, "
              << console_->notifier().countedReports() << " reports counted under an open box of their kind"
              << Qt::endl;
        // The journal keeps its last 10 000 events: until it is full its growth is by design.
        const long growth = end.own - start.own;
        const long journalGrowth = end.journal - start.journal;
        out() << "memory of the program's own: " << start.own << " kB after warm-up, " << end.own
              << " kB at the end (growth " << growth << " kB, " << journalGrowth << " kB of it the event journal's, "
              << growth - journalGrowth << " kB besides, bound " << options_.memoryBoundKb << " kB), peak "
              << peakOwnKb_ << " kB; with mapped files " << start.total << " and " << end.total << " kB; allocated "
              << start.allocated << " and " << end.allocated << " kB; the journal " << start.journal << " and "
              << end.journal << " kB (" << console_->journal().size() << " events); free within the heaps "
              << start.gaps << " and " << end.gaps << " kB; Qt's pixmap cache "
              << start.pixmapCache << " and " << end.pixmapCache << " MB; SQLite " << start.sqlite << " and "
              << end.sqlite << " kB" << Qt::endl;
        out() << "open files: " << startFiles.size() << " after warm-up, " << endFiles.size() << " at the end"
              << Qt::endl;
        out() << "drawings kept by the tiles: " << drawingsKept() << " at the end; " << spritesKept() << Qt::endl;

        bool sound = true;
#if defined(__SANITIZE_ADDRESS__)
        out() << "memory bound not checked: AddressSanitizer keeps freed memory in quarantine" << Qt::endl;
#else
        if (growth - journalGrowth > options_.memoryBoundKb) sound = problem("resident memory grew beyond the bound");
#endif
        if (endFiles != startFiles) {
            sound = problem("open files differ");
            for (const std::string& file : startFiles) out() << "  after warm-up: " << QString::fromStdString(file) << Qt::endl;
            for (const std::string& file : endFiles) out() << "  at the end:    " << QString::fromStdString(file) << Qt::endl;
        }
        sound = checkFiles() && sound;
        if (!options_.keep.empty()) keepFiles();
        window.close();
        out() << (sound ? "soak passed" : "soak FAILED") << Qt::endl;
        return sound ? 0 : 1;
    }

private:
    [[noreturn]] void endHere(const Memory& memory) {
        out() << "ending here: " << memory.own << " kB resident of the program's own, " << memory.allocated
              << " kB allocated, " << memory.journal << " kB of it the event journal's" << Qt::endl;
        sim_.stop();
        std::_Exit(0);
    }

    QString spritesKept() {
        SvgTileCanvas& canvas = console_->window().canvas();
        return QString("%1 pictures kept as pixels (%2 kB)").arg(canvas.spritesKept()).arg(canvas.spriteBytes() / 1024);
    }

    // The drawing commands the tiles keep to paint themselves anew, all sixteen.
    std::size_t drawingsKept() const {
        std::size_t kept = 0;
        for (int slot = 0; slot < kSlotCount; ++slot) kept += console_->window().canvas().keptDrawing(slot).size();
        return kept;
    }

    bool allServedSince(const std::vector<std::uint64_t>& before) const {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (console_->health().slot(slot).count(Answer::Good) <= before[static_cast<std::size_t>(slot)]) return false;
        }
        return true;
    }

    void clickRec(int slot) {
        TileWidget* tile = console_->window().tile(slot);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() * 885 / 1000, tile->height() * 930 / 1000));
    }

    // Once through everything the operator may do, before the warm-up ends: what Qt makes once
    // and keeps (fonts, styles, the windows' first layouts) is not taken for growth.
    void tour() {
        MainWindow& window = console_->window();
        for (std::size_t model = 0; model < kModels.size(); ++model) {
            TileWidget* tile = window.tile(static_cast<int>(model));
            QTest::mouseDClick(tile, Qt::LeftButton, {}, tile->rect().center());
            auto* parameters = qobject_cast<ParameterWindow*>(window.parameterWindow());
            if (parameters == nullptr) continue;
            const bool judged = QTest::qWaitFor(
                [&] {
                    return parameters->statusText(2).startsWith("Read All Parameters ,") &&
                           !parameters->statusText(2).contains("Please Wait");
                },
                5000);
            if (!judged) out() << "tour: no Read All of slot " << model + 1 << Qt::endl;
            parameters->close();
            if (!QTest::qWaitFor([&] { return state_.Window_Slot == kNoWindowSlot; }, 5000)) {
                out() << "tour: the parameter window of slot " << model + 1 << " kept its slot" << Qt::endl;
            }
        }
        // The largest window, the Events window and a box of each kind at once, as the operator
        // may leave them: a T3 and an N5 meter answer short until their boxes are up.
        window.openEventsWindow();
        TileWidget* hm15 = window.tile(2);
        QTest::mouseDClick(hm15, Qt::LeftButton, {}, hm15->rect().center());
        command(R"({"station":1,"fault":"short","short_registers":3})");
        command(R"({"station":2,"fault":"short","short_registers":3})");
        if (!QTest::qWaitFor([&] { return console_->notifier().openBoxCount() >= 2; }, 10000)) {
            out() << "tour: the boxes of short answers did not come" << Qt::endl;
        }
        command(R"({"station":1,"fault":"none"})");
        command(R"({"station":2,"fault":"none"})");
        QTest::qWait(kRoundMs);
        if (window.parameterWindow() != nullptr) window.parameterWindow()->close();
        window.eventsWindow()->close();
        closeBoxes();
        // The trend of every meter and of one, as the operator opens them later.
        for (const std::optional<int> slot : {std::optional<int>(), std::optional<int>(0)}) {
            console_->openTrend(slot);
            QTest::qWait(kRoundMs);
            if (console_->trendWindow() != nullptr) console_->trendWindow()->close();
        }
        const QSize size = window.size();
        window.resize(600, 500);
        QTest::qWait(200);
        window.resize(size);
    }

    int draw(int from, int to) { return std::uniform_int_distribution<int>(from, to)(random_); }

    void command(const std::string& json) {
        try {
            sim_.command(json);
        } catch (const std::exception& error) {
            out() << "simulator: " << error.what() << Qt::endl;
        }
    }

    // One second of the soak: faults end when their time is up, new ones begin, and now and then
    // the operator does something.
    void inject() {
        const long long now = testing::monotonicMs();
        const Memory memory;
        peakOwnKb_ = std::max(peakOwnKb_, memory.own);
        if (++injectorTicks_ % 60 == 0) {
            out() << "  " << (now - startMs_) / 1000 << " s: " << memory.own << " kB resident of its own ("
                  << memory.total << " with mapped files), " << memory.allocated << " kB allocated, "
                  << openFiles().size() << " open files, " << console_->journal().size() << " events kept ("
                  << journalKb(console_->journal()) << " kB), pixmap cache " << memory.pixmapCache << " MB, SQLite "
                  << memory.sqlite << " kB, " << spritesKept() << Qt::endl;
        }
        for (auto it = faultEnds_.begin(); it != faultEnds_.end();) {
            if (it->second > now) {
                ++it;
                continue;
            }
            command(R"({"station":)" + std::to_string(it->first) + R"(,"fault":"none"})");
            it = faultEnds_.erase(it);
        }
        if (lineUpAt_ != 0 && lineUpAt_ <= now) {
            command(R"({"line":"up"})");
            lineUpAt_ = 0;
        }

        const int roll = draw(0, 99);
        if (roll < 45 && faultEnds_.size() < 4) {
            startFault(now);
        } else if (roll < 48 && lineUpAt_ == 0) {
            command(R"({"line":"down"})");
            lineUpAt_ = now + draw(1000, 4000);
            ++faultCounts_["line down"];
            ++injected_;
        } else if (roll < 58) {
            operatorAction();
        }
    }

    void startFault(long long now) {
        int station = draw(1, kStations);
        while (faultEnds_.count(station) != 0) station = draw(1, kStations);
        const auto kind = static_cast<FaultKind>(draw(0, static_cast<int>(kFaultNames.size()) - 1));
        std::string json = R"({"station":)" + std::to_string(station) + R"(,"fault":")" +
                           kFaultNames[static_cast<std::size_t>(kind)] + "\"";
        switch (kind) {
            case FaultKind::Short:
                json += R"(,"short_registers":)" + std::to_string(draw(0, 30));
                break;
            case FaultKind::Exception:
                json += R"(,"exception_code":)" + std::to_string(draw(0, 255));
                break;
            case FaultKind::Late:
                json += R"(,"delay_ms":)" + std::to_string(draw(20, 400));
                break;
            case FaultKind::Hostile:
                json += R"(,"seed":)" + std::to_string(draw(0, 1'000'000)) + R"(,"hostile_max_bytes":)" +
                        std::to_string(draw(8, 400));
                break;
            default:
                break;
        }
        command(json + "}");
        faultEnds_[station] = now + draw(1000, 10000);
        ++faultCounts_[kFaultNames[static_cast<std::size_t>(kind)]];
        ++injected_;
    }

    // What an operator does while the line misbehaves.
    void operatorAction() {
        MainWindow& window = console_->window();
        const int action = draw(0, 5);
        static constexpr std::array<const char*, 4> kLeavable{"parameters", "events", "trend", "resize"};
        if (action < 4 && options_.without.count(kLeavable[static_cast<std::size_t>(action)]) != 0) return;
        switch (action) {
            case 0:
                if (window.parameterWindow() == nullptr) {
                    TileWidget* tile = window.tile(draw(0, kSlotCount - 1));
                    QTest::mouseDClick(tile, Qt::LeftButton, {}, tile->rect().center());
                } else {
                    window.parameterWindow()->close();
                }
                break;
            case 1:
                if (window.eventsWindow() == nullptr) {
                    window.openEventsWindow();
                } else {
                    window.eventsWindow()->close();
                }
                break;
            case 2:
                // The trend of every meter, or of one as a tile's menu opens it; closed, it goes.
                if (console_->trendWindow() == nullptr) {
                    if (draw(0, 1) == 0) {
                        console_->openTrend();
                    } else {
                        console_->openTrend(draw(0, kSlotCount - 1));
                    }
                } else {
                    console_->trendWindow()->close();
                }
                break;
            case 3:
                window.resize(draw(500, 900), draw(450, 800));
                break;
            default:
                closeBoxes();
                break;
        }
    }

    static void closeBoxes() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) box->close();
        }
    }

    // The faults gone, the line up, the windows closed: every meter answers again.
    bool settle() {
        injector_.stop();
        for (const auto& [station, end] : faultEnds_) {
            command(R"({"station":)" + std::to_string(station) + R"(,"fault":"none"})");
        }
        faultEnds_.clear();
        if (lineUpAt_ != 0) command(R"({"line":"up"})");
        lineUpAt_ = 0;
        MainWindow& window = console_->window();
        if (window.parameterWindow() != nullptr) window.parameterWindow()->close();
        if (window.eventsWindow() != nullptr) window.eventsWindow()->close();
        if (console_->trendWindow() != nullptr) console_->trendWindow()->close();
        closeBoxes();
        // Memory is compared at one size of the window: its buffer and its tiles' pictures are
        // as large as the window is, whatever the operator's last resize made it.
        window.resize(shownSize_);
        std::vector<std::uint64_t> before;
        for (int slot = 0; slot < kSlotCount; ++slot) before.push_back(console_->health().slot(slot).count(Answer::Good));
        const bool served = QTest::qWaitFor([&] { return allServedSince(before); }, 20000);
        QTest::qWait(kRoundMs);
        return served;
    }

    // The program folder's files (record files, the event file, the simulator's log), not the
    // line's link to its terminal.
    void keepFiles() const {
        namespace fs = std::filesystem;
        fs::create_directories(options_.keep);
        for (const fs::directory_entry& entry : fs::directory_iterator(sim_.folder())) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                fs::copy_file(entry.path(), fs::path(options_.keep) / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
            }
        }
        out() << "kept the program folder's files in " << QString::fromStdString(options_.keep) << Qt::endl;
    }

    bool checkFiles() {
        bool sound = true;
        std::size_t rows = 0;
        std::set<std::string> models;
        const auto files = testing::recordFilesIn(sim_.folder());
        for (const auto& path : files) {
            const testing::RecordFileCheck check = testing::checkRecordFile(path);
            rows += check.rows.size();
            models.insert(check.model);
            for (const std::string& what : check.problems) sound = problem(what);
        }
        // One file per slot: a slot's recording never starts a second one within a run this short.
        if (files.size() != static_cast<std::size_t>(kSlotCount)) {
            sound = problem(std::to_string(files.size()) + " record files for 16 recording slots");
        }
        out() << "record files: " << files.size() << ", " << rows << " rows, "
              << (sound ? "every row whole, of its model's columns, in time order" : "NOT SOUND") << Qt::endl;

        const EventJournal& journal = console_->journal();
        const std::string eventPath = journal.filePath(journal.at(journal.size() - 1).time);
        const testing::EventFileCheck events = testing::checkEventFile(eventPath);
        for (const std::string& what : events.problems) sound = problem("event file " + what);
        out() << "event file: " << events.lines.size() << " lines, "
              << (events.problems.empty() ? "every line whole" : "NOT SOUND") << Qt::endl;
        return sound;
    }

    bool problem(const std::string& what) {
        out() << "PROBLEM: " << QString::fromStdString(what) << Qt::endl;
        return false;
    }
    int fail(const std::string& what) {
        problem(what);
        return 1;
    }

    Options options_;
    std::mt19937_64 random_;
    testing::SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
    QTimer injector_;
    std::map<int, long long> faultEnds_;  // station -> when its fault ends
    QSize shownSize_;  // the main window as it was first shown
    long long lineUpAt_ = 0;
    long long startMs_ = 0;
    long peakOwnKb_ = 0;
    std::uint64_t injectorTicks_ = 0;
    std::uint64_t injected_ = 0;
    std::map<std::string, std::uint64_t> faultCounts_;
};

Options parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == "--seconds") options.seconds = value.toInt();
        else if (name == "--warmup") options.warmup = value.toInt();
        else if (name == "--seed") options.seed = value.toULongLong();
        else if (name == "--memory-bound-kb") options.memoryBoundKb = value.toLong();
        else if (name == "--keep") options.keep = value.toStdString();
        else if (name == "--exit-at") options.exitAt = value.toStdString();
        else if (name == "--heap-pages") options.heapPages = value.toStdString();
        else if (name == "--without") {
            for (const QString& what : value.split(',', Qt::SkipEmptyParts)) options.without.insert(what.toStdString());
        }
    }
    return options;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::quietOffscreenWarnings();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's pool threads each hold an event descriptor and end after half a minute idle; kept, the
    // open files after the warm-up and at the end compare as they are.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    const Options options = parse(QApplication::arguments());
    if (options.seconds < 10) {
        out() << "--seconds: at least 10" << Qt::endl;
        return 2;
    }
    Soak soak(options);
    return soak.run();
}
