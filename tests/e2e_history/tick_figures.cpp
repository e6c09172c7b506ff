// The console's engine tick with the history on and off: sixteen simulated meters polled by the
// real console (offscreen) for a while, every tick of the poll timer timed where Qt hands it to
// the timer, and the CPU the program used per sample.
//   QT_QPA_PLATFORM=offscreen build/bin/tick_figures SECONDS on|off

#include <sys/resource.h>

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/console.h"
#include "console/qt/main_window.h"
#include "fakes/console_settings.h"
#include "fakes/sim_process.h"

using namespace dalmora;
using namespace dalmora::testing;

namespace {

// Qt's delivery of every event, the poll timer's ticks timed.
class TimingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    // Only timer events addressed to the poll timer are timed; every other event goes straight to
    // Qt's own delivery. The measured span is the time Qt takes to deliver that one event to the
    // timer, in milliseconds.
    bool notify(QObject* receiver, QEvent* event) override {
        if (receiver != timer || event->type() != QEvent::Timer) return QApplication::notify(receiver, event);
        const auto start = std::chrono::steady_clock::now();
        const bool done = QApplication::notify(receiver, event);
        // The delivery is timed even while not measuring, but only ticks that fall inside the
        // measured window are kept. This leaves out the start-up ticks, when meters are still
        // being found.
        if (measuring) ticks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        return done;
    }

    // Stays null until main points it at the console's poll timer. Until then no receiver matches
    // it, so no tick is timed.
    QObject* timer = nullptr;
    bool measuring = false;
    std::vector<double> ticks;
};

// Counts every sample the console hands to its listeners. main reads the count before and after
// the measured window and takes the difference.
class Counter final : public SampleListener {
public:
    void sampleTaken(const LiveSample&) override { ++samples; }
    long long samples = 0;
};

// The process's user plus system CPU time, in seconds. Seconds and microseconds are summed
// separately and then combined. For example, 1 s 600000 us of user time and 0 s 500000 us of
// system time give 1 + 1.1 = 2.1 s.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    TimingApplication app(argc, argv);
    // The length is at least 10 seconds and defaults to 60. An argument of "5", or one that atoi
    // reads as 0, becomes 10.
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    // History is on unless the second argument is exactly "off".
    const bool historyOn = argc <= 2 || std::string(argv[2]) != "off";

    // The five models are reused in turn across the sixteen stations, so stations 1, 6, 11 and 16
    // are all T3.
    const std::vector<std::string> models{"T3", "N5,N6,N8", "HM15", "RWN5D8", "ZC37"};
    std::string meters = R"({"turnaround_ms": 3, "meters": [)";
    std::vector<SlotSetting> slots;
    for (int station = 1; station <= 16; ++station) {
        const std::string& model = models[static_cast<std::size_t>(station - 1) % models.size()];
        // Each meter stands at a different PV of 20 + 5 × station: 25 at station 1, 100 at station
        // 16.
        meters += (station > 1 ? "," : "") + std::string(R"({"station": )") + std::to_string(station) +
                  R"(, "model": ")" + model + R"(", "baud": 19200, "pv": )" + std::to_string(20 + station * 5) + "}";
        // Slot is station − 1, and the name is padded to three digits: station 7 gives "007",
        // station 12 gives "012".
        slots.push_back({station - 1, model, (station < 10 ? "00" : "0") + std::to_string(station), 1});
    }
    meters += "]}";
    SimProcess sim(meters);
    writeConsoleSettings(sim.folder(), slots);
    {
        QSettings ini(QString::fromStdString(sim.folder() + "/Dalmora.ini"), QSettings::IniFormat);
        ini.setValue("History/Enabled", historyOn);
    }
    SharedState state;
    Console console(state, QString::fromStdString(sim.folder()));
    Counter counter;
    console.samples().add(counter);
    app.timer = &console.window().pollTimer();
    console.window().show();
    console.window().load();

    QTest::qWait(10'000);  // every meter found and polled for a while
    app.measuring = true;
    const long long samplesBefore = counter.samples;
    const double cpuBefore = cpuSeconds();
    QTest::qWait(seconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const long long samples = counter.samples - samplesBefore;
    app.measuring = false;

    // The ticks are copied and sorted so that the percentiles can be read by index.
    std::vector<double> ticks = app.ticks;
    std::sort(ticks.begin(), ticks.end());
    // Picks the tick at index share × count, clamped to the last one. With 1000 ticks, 0.5 gives
    // index 500 and 0.999 gives 999; with 10 ticks, 0.999 gives 9.99, which truncates to 9.
    const auto at = [&ticks](double share) {
        return ticks.empty() ? 0.0 : ticks[std::min(ticks.size() - 1, static_cast<std::size_t>(share * ticks.size()))];
    };
    // CPU per sample is printed in microseconds, or 0 when no sample arrived, which avoids a
    // division by zero.
    std::printf("history %s, %d s, 16 meters: %zu ticks, tick p50 %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms; "
                "%lld samples (%llu in the file); CPU %.1f s, %.1f us a sample\n",
                historyOn ? "on " : "off", seconds, ticks.size(), at(0.5), at(0.99), at(0.999),
                ticks.empty() ? 0.0 : ticks.back(), samples,
                static_cast<unsigned long long>(console.history().status().kept), cpu,
                samples > 0 ? cpu * 1e6 / static_cast<double>(samples) : 0.0);
    console.window().close();
    return 0;
}
