#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/event_log.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_notifier.h"
#include "fakes/temp_folder.h"
#include "history/alarm_lines.h"
#include "history/history.h"
#include "history/history_store.h"
#include "fakes/history_world.h"

namespace dalmora {
namespace {

using testing::entryAt;
using testing::FakeEventClock;
using testing::FakeNotifier;
using testing::sampleAt;
using testing::TempFolder;

// What the console's thread pays per sample: the hand-over to the history's queue and the
// alarm lines. The history's thread writes meanwhile, as in the console.
void BM_HandOver(benchmark::State& state) {
    TempFolder folder;
    FakeEventClock clock;
    NullEventLog events;
    FakeNotifier notifier;
    History history(HistorySetup{.path = folder.file("History.sqlite")}, clock, events, notifier);
    AlarmLines alarms(events);
    std::int64_t t = clock.ms;
    int slot = 0;
    for (auto _ : state) {
        const LiveSample sample = sampleAt(slot, t, 123.4, 150.0, 1, {slot == 3, false, true, false});
        history.sampleTaken(sample);
        alarms.sampleTaken(sample);
        slot = (slot + 1) % 16;
        t += 100;
    }
    state.SetItemsProcessed(state.iterations());
}
// As many as the queue holds: the measure is of handing over, not of dropping.
BENCHMARK(BM_HandOver)->Iterations(90'000);

// What the history's thread pays per sample: batches of one second of sixteen meters (ten
// samples), each a transaction on the disk with its minutes merged.
void BM_WriteBatches(benchmark::State& state) {
    TempFolder folder;
    HistoryStore store(folder.file("History.sqlite"), sqlite::Database::Mode::CreateIfMissing);
    std::int64_t t = FakeEventClock::msOf(2026, 12, 1, 0, 0, 0);
    int slot = 0;
    std::vector<HistoryEntry> batch;
    for (auto _ : state) {
        batch.clear();
        for (int i = 0; i < state.range(0); ++i, t += 100, slot = (slot + 1) % 16) {
            batch.push_back(entryAt(slot, t, 1000 + (i % 7), 1500, 1, slot == 3 ? kFlagA1 : 0));
        }
        store.append(batch);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteBatches)->Arg(10)->Arg(15)->Arg(20);

}  // namespace
}  // namespace dalmora
