// Any file as "User Setting.ini": start-up reads it, fills in the defaults and writes it back.
// Whatever the file held, the console starts with texts it can use, and every record it wrote
// back reads again as it stands in memory.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/settings_file.h"
#include "fakes/fake_engine_host.h"
#include "fuzz/finding.h"

namespace dalmora::fuzz {
namespace {

namespace fs = std::filesystem;

// One program folder for the whole run, in memory where the machine has a place for it.
const fs::path& programFolder() {
    static const fs::path folder = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path made = base / ("dalmora-settings-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(programFolder(), ignored);
        });
        return made;
    }();
    return folder;
}

bool isStation(const std::string& text) {
    if (text == "0") return true;
    if (text.empty() || text[0] < '1' || text[0] > '9') return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The texts of record n as the state holds them.
std::vector<std::string> textsOf(const SharedState& state, int record) {
    switch (record) {
        case 1: {
            const SerialSettings& s = state.serial;
            return {s.Port_Name, s.Baud_Rate, s.Stop_Bits, s.Data_Bits, s.Parity_Name};
        }
        case 2:
        case 3:
        case 8: {
            std::vector<std::string> texts;
            for (const Slot& slot : state.slots) {
                texts.push_back(record == 2 ? slot.Slot_ID : record == 3 ? slot.Slot_Description : slot.Slot_Model);
            }
            return texts;
        }
        default:
            return {};
    }
}

void exercise(const std::uint8_t* data, std::size_t size) {
    const fs::path file = settingsFilePath(programFolder());
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SharedState state;
    testing::FakeNotifier notifier;
    Load_Settings(state, programFolder(), notifier);

    const SerialSettings& serial = state.serial;
    for (const std::string* text : {&serial.Port_Name, &serial.Baud_Rate, &serial.Stop_Bits, &serial.Data_Bits,
                                    &serial.Parity_Name}) {
        require(!text->empty(), "a serial setting left without its default");
    }
    for (const Slot& slot : state.slots) {
        require(!slot.Slot_Model.empty() && !slot.Slot_ID.empty() && !slot.Slot_Description.empty(),
                "a slot text left without its default");
        require(isStation(slot.Slot_Station), "a station that is no number without leading zeros");
        require(!slot.Record_On, "recording on at start-up");
    }
    for (const int record : {1, 2, 3, 8}) {
        if (!recordFits(state, record)) continue;
        SharedState back;
        require(Read_Record(back, programFolder(), record, notifier, "At fuzz()"), "a record written back unreadable");
        require(textsOf(back, record) == textsOf(state, record), "a record that reads back otherwise than written");
    }
}

}  // namespace
}  // namespace dalmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dalmora::fuzz::exercise(data, size);
    return 0;
}
