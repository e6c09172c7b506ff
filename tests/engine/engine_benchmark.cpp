#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "console/communication_health.h"
#include "console/driver_table.h"
#include "console/engine.h"
#include "console/event_journal.h"
#include "console/system_clock.h"
#include "engine_world.h"

namespace dalmora {
namespace {

// A meter that answers every live-values request with the same 22 registers. Lean on purpose:
// the fakes of the tests keep every frame and text, which would grow without end here.
class AnsweringPort : public SerialPort {
public:
    // `everySecond`: the meter answers only every second request.
    explicit AnsweringPort(bool everySecond = false) : everySecond_(everySecond) {}
    void open(int, const std::string&) override {}
    void close() override {}
    [[nodiscard]] bool isOpen() const override { return true; }
    void write(const Bytes& bytes) override {
        ++requests_;
        pending_ = !bytes.empty() && (!everySecond_ || requests_ % 2 == 0);
    }
    [[nodiscard]] Bytes readAll() override {
        if (!pending_) return {};
        pending_ = false;
        return answer_;
    }

private:
    Bytes answer_ = testing::answer(1, 4, 22);
    bool everySecond_;
    bool pending_ = false;
    long requests_ = 0;
};

class QuietHost : public EngineHost {
public:
    void setInterval(int) override {}
    void setMainStatus(int panel, const std::string& text) override { panels_[panel == 1 ? 0 : 1] = text; }
    void beep() override {}

private:
    std::string panels_[2];
};

class NoViews : public ParameterViewProvider, public ScanListProvider {
public:
    [[nodiscard]] ParameterView* parameterView(std::string_view) override { return nullptr; }
    [[nodiscard]] ScanList* scanList() override { return nullptr; }
};

// Event files in memory: what a line costs to make, not what the disk makes of it.
class MemoryEventFile : public EventFile {
public:
    void appendLines(const std::string&, std::string_view text) override { bytes_ += text.size(); }

private:
    std::size_t bytes_ = 0;
};

// The engine as the console runs it: the journal and the communication health on the computer's
// clock, the port answering every request.
struct LiveBench {
    explicit LiveBench(bool answerEverySecond = false) : port(answerEverySecond) {
        state.serial = SerialSettings{"COM1", "19200", "2", "8", "None"};
        state.slots[0].Slot_Model = "T3";
        state.slots[0].Slot_ID = "001";
        state.slots[0].Slot_Station = "1";
        state.Engine_State = engine_state::kStartPolling;
        engine.tick();
        engine.tick();
    }

    SharedState state;
    AnsweringPort port;
    QuietHost host;
    DriverTable drivers;
    testing::FakeTileCanvas tiles;
    testing::FakeNotifier notifier;
    NoViews views;
    SystemEventClock clock;
    MemoryEventFile file;
    EventJournal journal{state, clock, file, "/program"};
    CommunicationHealth health{clock, journal};
    PollEngine engine{state, port, host, drivers, tiles, notifier, views, views, journal, health};
};

// One live-values tick: judge a 22-register answer, tell it in the status bar, hand it to the
// (idle) driver, count it in the slot's health, ask the next meter. Before the journal and the
// health existed this took about 0.45 us here; they may add no more than 5 us.
void liveValuesTick(benchmark::State& run) {
    LiveBench bench;
    for (auto _ : run) {
        bench.engine.tick();
        benchmark::DoNotOptimize(bench.state.Receive_Buffer.data());
    }
    if (bench.state.Engine_State != engine_state::kValuesCheck) run.SkipWithError("left live polling");
    if (bench.health.slot(0).count(Answer::Good) < static_cast<std::uint64_t>(run.iterations())) run.SkipWithError("answers not counted");
    if (bench.journal.recorded() != 0) run.SkipWithError("a steady line wrote events");
}
BENCHMARK(liveValuesTick);

// The worst case: a meter answering every second request, so every tick writes a journal line
// ("Stopped answering" or "Answers again").
void flakyMeterTick(benchmark::State& run) {
    LiveBench bench(true);
    for (auto _ : run) {
        bench.engine.tick();
        benchmark::DoNotOptimize(bench.state.Receive_Buffer.data());
    }
    if (bench.journal.recorded() < static_cast<std::uint64_t>(run.iterations() / 2)) run.SkipWithError("no events written");
}
BENCHMARK(flakyMeterTick);

}  // namespace
}  // namespace dalmora
