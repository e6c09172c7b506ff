#pragma once

// "User Setting.ini" for a test's program folder, as the settings windows would leave it: COM1 at
// 19200 baud, 8 data bits, 2 stop bits, no parity, and the slots given, each with its meter's
// decimal-point code; every other setting its default.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/settings_file.h"
#include "console/shared_state.h"
#include "fakes/fake_notifier.h"

namespace dalmora::testing {

struct SlotSetting {
    int slot;
    std::string model;
    std::string id;  // "001"
    std::int32_t dp = 0;
    std::string description = {};  // none: the default
};

inline void writeConsoleSettings(const std::string& folder, const std::vector<SlotSetting>& slots) {
    SharedState settings;
    Apply_Default_Settings(settings);
    settings.serial = SerialSettings{"COM1", "19200", "2", "8", "None"};
    for (const SlotSetting& slot : slots) {
        Slot& place = settings.slots.at(static_cast<std::size_t>(slot.slot));
        place.Slot_Model = slot.model;
        place.Slot_ID = slot.id;
        place.Decimal_Point_Code = slot.dp;
        if (!slot.description.empty()) place.Slot_Description = slot.description;
    }
    FakeNotifier notifier;
    for (int record = 1; record <= 8; ++record) {
        if (!Save_Record(settings, folder, record, notifier, "test")) {
            throw std::runtime_error("cannot write the settings file in " + folder);
        }
    }
}

}  // namespace dalmora::testing
