#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/event_log.h"

namespace dalmora::testing {

// Keeps every journal line as "slot|text" (slot -1 for the console as a whole).
class RecordingEventLog : public EventLog {
public:
    void record(int slot, std::string_view text) override {
        lines.push_back(std::to_string(slot) + "|" + std::string(text));
    }
    std::vector<std::string> lines;
};

}  // namespace dalmora::testing
