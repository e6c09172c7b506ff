#pragma once

// A history as a console would leave it after days of polling: `meters` meters on one line at
// the design's rate (a sample every 100 ms, the meters in turn), each PV following its SV with
// noise, SV stepping now and then, the alarm lamps following PV, and a meter silent for a few
// minutes now and then. Written the way the history writes: the store, in batches.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "history/history_store.h"

namespace dalmora::testing {

struct GeneratedHistory {
    std::uint64_t samples = 0;
};

// `silences`: meters fall silent now and then.
inline GeneratedHistory generateHistory(const std::string& path, std::int64_t fromMs, std::int64_t toMs, int meters,
                                        bool silences = true, std::uint32_t seed = 1) {
    HistoryStore store(path, sqlite::Database::Mode::CreateIfMissing);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    struct Meter {
        double pv = 25.0;
        double sv = 100.0;
        std::int64_t silentUntil = 0;
        bool broken = true;
    };
    std::vector<Meter> state(static_cast<std::size_t>(meters));
    for (int m = 0; m < meters; ++m) state[static_cast<std::size_t>(m)].sv = 50.0 + 25.0 * m;
    std::vector<HistoryEntry> batch;
    GeneratedHistory made;
    constexpr std::int64_t kPollMs = 100;
    int slot = 0;
    for (std::int64_t t = fromMs; t < toMs; t += kPollMs, slot = (slot + 1) % meters) {
        Meter& m = state[static_cast<std::size_t>(slot)];
        const double dt = kPollMs * meters / 1000.0;
        if (chance(random) < dt / 3600.0) m.sv = std::round(m.sv + (chance(random) - 0.5) * 80.0);  // an SV change an hour
        m.pv += (m.sv - m.pv) * (1.0 - std::exp(-dt / 120.0)) + noise(random);
        if (t < m.silentUntil) continue;
        if (silences && chance(random) < dt / 7200.0) {  // silent for up to ten minutes, every two hours or so
            m.silentUntil = t + static_cast<std::int64_t>(chance(random) * 600'000);
            HistoryEntry gap;
            gap.kind = HistoryEntry::Kind::Break;
            gap.slot = slot;
            gap.timeMs = t;
            batch.push_back(gap);
            m.broken = true;
            continue;
        }
        HistoryEntry entry;
        entry.slot = slot;
        entry.timeMs = t;
        entry.station = slot + 1;
        entry.model = slot % 2 == 0 ? "T3" : "HM15";
        entry.breakBefore = m.broken;
        m.broken = false;
        entry.pv = static_cast<std::int32_t>(std::lround(std::clamp(m.pv, -199.9, 999.9) * 10));
        entry.sv = static_cast<std::int32_t>(std::lround(m.sv * 10));
        const bool a1 = m.pv > m.sv + 5.0;
        const bool a2 = m.pv < m.sv - 20.0;
        entry.flags = static_cast<std::uint8_t>((a1 ? kFlagA1 : 0) | (a2 ? kFlagA2 : 0) | (1 << 4));
        entry.output = static_cast<int>(std::clamp((m.sv - m.pv) * 20.0, 0.0, 1000.0));
        batch.push_back(entry);
        ++made.samples;
        if (batch.size() >= 600) {
            store.append(batch);
            batch.clear();
        }
    }
    store.append(batch);
    return made;
}

}  // namespace dalmora::testing
