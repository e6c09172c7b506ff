/*
 * Turns each slot's samples into event log lines when lamp A1 or A2 changes, keeping per slot the
 * meter it belongs to, each lamp's state, when that state began and whether its lighting was seen.
 * sampleTaken treats a slot's first sample or a new station or model as a starting point and
 * writes no line for it; answeringChanged marks a slot unknown once it stops answering, so its
 * next sample starts afresh.
 */
#include "history/alarm_lines.h"

#include <cmath>
#include <cstdio>

#include "console/communication_health.h"

namespace dalmora {

namespace {

std::string pvText(double pv, int decimals) {
    char text[48];
    // The decimals are held to 0 to 3: a meter giving 5 prints "%.3f", one giving -1 prints no
    // decimals.
    std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals > 3 ? 3 : decimals, pv);
    return text;
}

}  // namespace

void AlarmLines::sampleTaken(const LiveSample& sample) {
    // Samples of a slot outside the array are ignored.
    if (sample.slot < 0 || sample.slot >= kSlotCount) return;
    SlotAlarms& slot = slots_[static_cast<std::size_t>(sample.slot)];
    if (!slot.known || slot.station != sample.station || slot.model != sample.model) {
        slot.known = true;
        slot.station = sample.station;
        slot.model = sample.model;
        for (std::size_t i = 0; i < kAlarms.size(); ++i) {
            slot.on[i] = sample.lamp(kAlarms[i]);
            slot.sinceMs[i] = sample.timeMs;
            slot.sawStart[i] = false;
        }
        return;
    }
    for (std::size_t i = 0; i < kAlarms.size(); ++i) {
        const bool on = sample.lamp(kAlarms[i]);
        if (on == slot.on[i]) continue;
        // Index 0 is A1 and index 1 is A2, in the order of kAlarms.
        const std::string name = i == 0 ? "A1" : "A2";
        if (on) {
            events_.record(sample.slot, "Alarm " + name + " on, PV " + pvText(sample.pv, sample.decimals));
        } else {
            // A lamp found lit has been on since before the console first saw it.
            events_.record(sample.slot, "Alarm " + name + " off after " + (slot.sawStart[i] ? "" : "more than ") +
                                            durationText(sample.timeMs - slot.sinceMs[i]));
        }
        slot.on[i] = on;
        slot.sinceMs[i] = sample.timeMs;
        // sawStart is true only for a lamp that lit under watch, so only its "off" line gives an
        // exact duration.
        slot.sawStart[i] = on;
    }
}

void AlarmLines::answeringChanged(int slot, bool answering, std::int64_t) {
    if (answering || slot < 0 || slot >= kSlotCount) return;
    slots_[static_cast<std::size_t>(slot)].known = false;
}

}  // namespace dalmora
