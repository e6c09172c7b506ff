/*
 * Drives AlarmLines with the samples and silences of a slot and compares the lines it writes to a
 * recording event log, each as the slot, a bar and the text. A step either hands a sample to
 * sampleTaken or reports through answeringChanged that the meter stopped answering. The expected
 * lines show that lamps already lit in the first sample after a start, a gap or a new station make
 * no line, and that a later off line then says "more than".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/recording_event_log.h"
#include "history/alarm_lines.h"
#include "fakes/history_world.h"

namespace dalmora {
namespace {

using testing::RecordingEventLog;
using testing::sampleAt;

// A base time in ms to which each step's atMs is added; only the differences reach the lines.
constexpr std::int64_t kT0 = 1'800'000'000'000;

// What happens to a meter, one step at a time: a sample with its lamps, or silence.
struct Step {
    std::int64_t atMs;
    bool a1 = false;
    bool a2 = false;
    double pv = 100.0;
    bool silent = false;   // the meter stops answering at `atMs`
    int station = 1;
};

TEST(AlarmLines, tellEachChangeOfA1AndA2WithItsPvOrItsDuration) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> lines;
    };
    // Durations are the off step's time less the on step's: 193000 − 1000 = 192000 ms reads 3 min
    // 12 s, and 3000 − 1000 = 2000 ms reads 2.0 s; after the gap the on time is unknown, so 11000
    // − 9000 reads more than 2.0 s.
    const std::vector<Case> cases{
        {"on and off", {{0}, {1000, true, false, 123.4}, {193'000, false}},
         {"0|Alarm A1 on, PV 123.4", "0|Alarm A1 off after 3 min 12 s"}},
        {"A2 beside A1", {{0}, {1000, true, true, 20.5}, {3000, true, false}, {4000, false, false}},
         {"0|Alarm A1 on, PV 20.5", "0|Alarm A2 on, PV 20.5", "0|Alarm A2 off after 2.0 s",
          "0|Alarm A1 off after 3.0 s"}},
        {"lit at the start is no change", {{0, true}, {5000, true}}, {}},
        {"lit at the start, then off", {{0, true}, {65'000, false}}, {"0|Alarm A1 off after more than 1 min 05 s"}},
        {"silent meter tells no off", {{0}, {1000, true}, {2000, false, false, 0, true}}, {"0|Alarm A1 on, PV 100.0"}},
        {"after a gap the first state is no change",
         {{0}, {1000, false, false, 100, true}, {9000, true}, {10'000, true}, {11'000, false}},
         {"0|Alarm A1 off after more than 2.0 s"}},
        {"another meter in the slot starts afresh", {{0, true}, {1000, false, false, 100, false, 7}}, {}},
        {"unchanged lamps tell nothing", {{0}, {1000}, {2000}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEventLog events;
        AlarmLines alarms(events);
        for (const Step& step : c.steps) {
            if (step.silent) {
                alarms.answeringChanged(0, false, kT0 + step.atMs);
                continue;
            }
            LiveSample sample = sampleAt(0, kT0 + step.atMs, step.pv, 150.0, 1, {step.a1, step.a2, false, false});
            // Setting the station after sampleAt lets a step put another meter in the same slot,
            // as station 7 does.
            sample.station = step.station;
            alarms.sampleTaken(sample);
        }
        EXPECT_EQ(events.lines, c.lines);
    }
}

TEST(AlarmLines, showThePvWithTheMetersDecimalPointAndKeepSlotsApart) {
    RecordingEventLog events;
    AlarmLines alarms(events);
    // The fifth argument is the meter's decimal point: -1.05 keeps two digits and 1200 none; slots
    // 3 and 9 keep their lamps apart, so each turns one lamp on.
    alarms.sampleTaken(sampleAt(3, kT0, 0.0, 0.0, 2));
    alarms.sampleTaken(sampleAt(9, kT0, 0.0, 0.0, 0));
    alarms.sampleTaken(sampleAt(3, kT0 + 1, -1.05, 0.0, 2, {false, true, false, false}));
    alarms.sampleTaken(sampleAt(9, kT0 + 1, 1200.0, 0.0, 0, {true, false, false, false}));
    EXPECT_EQ(events.lines, (std::vector<std::string>{"3|Alarm A2 on, PV -1.05", "9|Alarm A1 on, PV 1200"}));
}

}  // namespace
}  // namespace dalmora
