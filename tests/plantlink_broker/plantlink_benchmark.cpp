// What the plant link costs the console. Against a real Mosquitto broker the benchmark starts:
//  - the GUI thread's CPU time for one live answer handed to the link (the goal: 10 us at most),
//    with the link off, and on and connected; the same for one event line;
//  - 500 live answers a second over sixteen slots for ten seconds: what the broker had, what a
//    subscriber heard, how many were replaced by a newer one of their slot before they went out,
//    and the queues at the end (the goal: no growing backlog).
//   build/bin/plantlink_benchmark

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/system_clock.h"
#include "fakes/fake_notifier.h"
#include "fakes/mosquitto_broker.h"
#include "plantlink/mqtt/mosquitto_client.h"
#include "plantlink/plant_link.h"

namespace dalmora {
namespace {

using testing::steadyMs;

// A T3's record columns, as its answers fill them.
class T3Texts final : public LiveTexts {
public:
    [[nodiscard]] std::size_t columnCount() const override { return kColumns.size(); }
    [[nodiscard]] std::string_view columnName(std::size_t column) const override { return kColumns[column].first; }
    [[nodiscard]] std::string_view columnText(std::size_t column) const override { return kColumns[column].second; }

private:
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kColumns{{
        {"PV0", "87.1"}, {"SV0", "150.0"}, {"OUT1", "100.0"}, {"WKNO", "0000"}, {"FLAG", "0001"},
        {"POUT", "70.0"}, {"IOUT", "30.0"}, {"DOUT", "0.0"}, {"PBAND", "30.0"}, {"ARW", "100.0"},
        {"RAMP_T", "-1"}, {"ALM1_T", "-1"}, {"ALM2_T", "-1"}, {"AD0", "5742"}, {"AD1", "2200"}}};
};

// The console's parts the link hears from, sixteen T3 meters configured.
struct Console {
    Console() {
        for (std::size_t slot = 0; slot < state.slots.size(); ++slot) {
            state.slots[slot].Slot_Model = "T3";
            state.slots[slot].Slot_ID = std::to_string(slot + 1);
            state.slots[slot].Slot_Station = std::to_string(slot + 1);
            state.slots[slot].Slot_Description = "Furnace " + std::to_string(slot + 1);
        }
    }

    [[nodiscard]] LiveSample sample(int slot) {
        LiveSample s;
        s.timeMs = clock.nowMs();
        s.slot = slot;
        s.station = slot + 1;
        s.model = "T3";
        s.pv = 87.1;
        s.sv = 150.0;
        s.decimals = 1;
        s.output = 100.0;
        s.texts = &texts;
        return s;
    }

    SharedState state;
    SystemEventClock clock;
    NullEventLog events;
    CommunicationHealth health{clock, events};
    testing::FakeNotifier notifier;
    T3Texts texts;
};

PlantLinkOptions linkTo(int port, const std::string& name) {
    PlantLinkOptions options;
    options.enabled = true;
    options.host = "127.0.0.1";
    options.port = port;
    options.consoleName = name;
    return options;
}

bool waitConnected(PlantLink& link) {
    const long long deadline = steadyMs() + 10'000;
    while (link.status().state != LinkState::Connected && steadyMs() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return link.status().state == LinkState::Connected;
}

testing::MosquittoBroker& broker() {
    static testing::MosquittoBroker running;
    return running;
}

// One live answer handed to the link, on the calling thread: copied into its slot's record.
void BM_LiveAnswer(benchmark::State& run) {
    const bool on = run.range(0) != 0;
    Console console;
    PlantLink link(console.state, console.health, console.clock, console.events, console.notifier, makeMosquittoClient);
    if (on) {
        link.apply(linkTo(broker().port(), "bench-live"));
        if (!waitConnected(link)) run.SkipWithError("the link did not connect");
    }
    std::vector<LiveSample> samples;
    for (int slot = 0; slot < kSlotCount; ++slot) samples.push_back(console.sample(slot));
    std::size_t next = 0;
    for (auto _ : run) {
        link.sampleTaken(samples[next]);
        next = (next + 1) % samples.size();
    }
    run.SetLabel(on ? "link on, connected" : "link off");
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_LiveAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One event line, as the journal tells the link of it.
void BM_EventLine(benchmark::State& run) {
    Console console;
    PlantLink link(console.state, console.health, console.clock, console.events, console.notifier, makeMosquittoClient);
    link.apply(linkTo(broker().port(), "bench-events"));
    if (!waitConnected(link)) run.SkipWithError("the link did not connect");
    Event event;
    event.ms = console.clock.nowMs();
    event.time = console.clock.localTime(event.ms);
    event.slot = 2;
    event.station = "3";
    event.text = "Stopped answering: Read PV ,No Response !";
    for (auto _ : run) link.eventRecorded(event);
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(BM_EventLine)->Unit(benchmark::kMicrosecond);

// 500 live answers a second, sixteen slots in turn, for ten seconds, at QoS 0 and at QoS 1.
void BM_FiveHundredAnswersASecond(benchmark::State& run) {
    constexpr int kPerSecond = 500;
    constexpr int kSeconds = 10;
    const int qos = static_cast<int>(run.range(0));
    for (auto _ : run) {
        Console console;
        const std::string name = "bench-load-" + std::to_string(qos);
        testing::MqttSubscriber subscriber(broker().port(), "dalmora/" + name + "/slot/+/live");
        PlantLink link(console.state, console.health, console.clock, console.events, console.notifier,
                       makeMosquittoClient);
        PlantLinkOptions options = linkTo(broker().port(), name);
        options.valuesQos = qos;
        link.apply(options);
        if (!waitConnected(link)) {
            run.SkipWithError("the link did not connect");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        int handed = 0;
        std::uint64_t latestSuperseded = 0;
        std::vector<double> superseded;  // per second
        for (int second = 0; second < kSeconds; ++second) {
            for (int i = 0; i < kPerSecond; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000LL * handed / kPerSecond));
                link.sampleTaken(console.sample(handed % kSlotCount));
                ++handed;
            }
            link.tick();
            const std::uint64_t now = link.status().liveSuperseded;
            superseded.push_back(static_cast<double>(now - latestSuperseded));
            latestSuperseded = now;
        }
        // The last ones on their way.
        const long long deadline = steadyMs() + 5'000;
        while (subscriber.messages().size() < static_cast<std::size_t>(handed) - link.status().liveSuperseded &&
               steadyMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const LinkStatus status = link.status();
        run.counters["handed"] = handed;
        run.counters["published"] = static_cast<double>(status.published);
        run.counters["heard"] = static_cast<double>(subscriber.messages().size());
        run.counters["superseded"] = static_cast<double>(status.liveSuperseded);
        run.counters["supersededLastSecond"] = superseded.back();
        run.counters["queuedEventsAtEnd"] = static_cast<double>(status.queuedEvents);
        run.SetLabel("QoS " + std::to_string(qos));
    }
}
BENCHMARK(BM_FiveHundredAnswersASecond)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace dalmora
