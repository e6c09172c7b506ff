// Figures of the Trend window on this computer: from the question to the painted chart for a day
// and a week of sixteen meters, overlaid and a row each, and what the window adds to the
// program's memory with a week of sixteen meters shown. The week is generated once (a minute or
// so) into the folder given, and used again by later runs.
//   QT_QPA_PLATFORM=offscreen build/bin/trend_figures [folder]

#include <malloc.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/shared_state.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_notifier.h"
#include "history/history.h"
#include "history/history_generator.h"
#include "history/qt/trend_view.h"
#include "history/qt/trend_window.h"

using namespace dalmora;
using namespace dalmora::testing;

namespace {

constexpr std::int64_t kDay = 86'400'000;

// Resident memory of this process, in MB: all of it, and the anonymous part (the heap), which
// leaves out the pages of fonts and libraries mapped from files.
struct Memory {
    double resident = 0;
    double anonymous = 0;
};
Memory memory() {
    std::ifstream status("/proc/self/status");
    Memory m;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) m.resident = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("RssAnon:", 0) == 0) m.anonymous = std::stod(line.substr(8)) / 1024.0;
    }
    return m;
}

// The median time from the question to the painted chart, over a few refreshes.
double paintedMs(TrendWindow& window, std::int64_t span, bool stacked, std::size_t& points, double& answeredMs) {
    window.setStacked(stacked);
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        QSignalSpy drawn(&window, &TrendWindow::drawn);
        if (run == 0) {
            window.chooseSpan(span);
        } else {
            window.refresh();
        }
        if (!drawn.wait(30000)) return -1;
        // A layout done by the first drawing asks again: the figure is that of the last answer.
        while (drawn.wait(200)) {
        }
        runs.push_back(window.lastTiming().paintedMs);
        points = window.lastTiming().points;
        answeredMs = window.lastTiming().answeredMs;
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const std::string path = (folder / "trend-week.sqlite").string();
    const std::int64_t start = FakeEventClock::msOf(2026, 12, 1, 0, 0, 0);
    if (!std::filesystem::exists(path)) {
        std::printf("generating a week of 16 meters into %s ...\n", path.c_str());
        std::fflush(stdout);
        generateHistory(path, start, start + 7 * kDay, 16);
    }
    FakeEventClock clock;
    clock.ms = start + 7 * kDay;
    NullEventLog events;
    FakeNotifier notifier;
    History history(HistorySetup{.path = path, .options = HistoryOptions{false, 3650}}, clock, events, notifier);
    SharedState state;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        Slot& s = state.slots[static_cast<std::size_t>(slot)];
        s.Slot_Model = slot % 2 == 0 ? "T3" : "HM15";
        s.Slot_ID = QString("%1").arg(slot + 1, 3, 10, QChar('0')).toStdString();
        s.Slot_Station = std::to_string(slot + 1);
    }
    // The console has its main window up before any trend: the style, the fonts and the window
    // system's buffers are loaded already and are not the trend's.
    QMainWindow console;
    console.menuBar()->addMenu("View")->addAction("Trend");
    console.setCentralWidget(new QLabel("PV 123.4  SV 150.0  hh:mm:ss MM-dd", &console));
    console.statusBar()->showMessage("Polling");
    console.resize(1400, 800);
    console.show();
    QTest::qWait(200);
    malloc_trim(0);
    const Memory before = memory();
    {
        TrendWindow window(history, state, [&clock] { return clock.ms; });
        window.resize(1400, 800);
        window.show();
        window.showAllMeters();
        std::printf("question to painted chart, 16 meters, chart %d px wide:\n",
                    window.overlaidView() != nullptr ? window.overlaidView()->width() : 0);
        for (const bool stacked : {false, true}) {
            for (const std::int64_t span : {kDay, 7 * kDay}) {
                std::size_t points = 0;
                double answered = 0;
                const double ms = paintedMs(window, span, stacked, points, answered);
                std::printf("  %-7s %-10s %7.1f ms, the answer after %.1f ms  (%zu points drawn; goal %s)\n",
                            span == kDay ? "24 h" : "7 days", stacked ? "a row each" : "overlaid", ms, answered, points,
                            span == kDay ? "100 ms" : "300 ms");
            }
        }
        for (const bool stacked : {false, true}) {
            window.setStacked(stacked);
            std::size_t points = 0;
            double answered = 0;
            paintedMs(window, 7 * kDay, stacked, points, answered);
            malloc_trim(0);  // what was freed is not the window's
            const Memory shown = memory();
            std::printf("memory with a week of 16 meters shown %s: +%.1f MB resident, +%.1f MB anonymous (goal 30 MB)\n",
                        stacked ? "a row each" : "overlaid", shown.resident - before.resident,
                        shown.anonymous - before.anonymous);
        }
    }
    return 0;
}
