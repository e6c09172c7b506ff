/*
 * Fans one SampleListener out to a list of distinct listeners, told in the order they were added.
 * add ignores a listener already in the list.
 */
#include "console/live_sample.h"

#include <algorithm>

namespace dalmora {

void SampleListeners::add(SampleListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end()) {
        listeners_.push_back(&listener);
    }
}

void SampleListeners::remove(SampleListener& listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void SampleListeners::sampleTaken(const LiveSample& sample) {
    for (SampleListener* listener : listeners_) {
        try {
            // An exception from one listener is caught and dropped here, so the listeners after it
            // are still told.
            listener->sampleTaken(sample);
        } catch (...) {
        }
    }
}

void SampleListeners::answeringChanged(int slot, bool answering, std::int64_t timeMs) {
    for (SampleListener* listener : listeners_) {
        try {
            listener->answeringChanged(slot, answering, timeMs);
        } catch (...) {
        }
    }
}

}  // namespace dalmora
