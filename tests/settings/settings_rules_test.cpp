/*
 * Checks console rules that need no window: how a device text is cut into name and COM cells, how
 * frame assignments are taken into the shared state, how slot records reach the settings file, and
 * the scan rules. Each test builds a SharedState by hand. File tests first write all eight records
 * into a TempFolder with Save_Record, so later saves and Read_Record find a whole file.
 * FakeNotifier collects the messages a user would see, and FakeSerialPort records each open with
 * its settings string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "console/com_port_name.h"
#include "console/panel_settings.h"
#include "console/scan_rules.h"
#include "console/settings_file.h"
#include "fakes/fake_notifier.h"
#include "fakes/fake_serial_port.h"
#include "fakes/temp_folder.h"

namespace dalmora {
namespace {

using testing::FakeNotifier;
using testing::TempFolder;

// One device text and the cells cutComPortName must give for it, or nullopt where no cut is
// expected.
struct CutRow {
    const char* device;
    std::optional<ComPortCells> cells;
};

// The rows pin the cut. It starts only at the first upper-case "COM", so "(COM7) (COM8)" keeps
// everything up to the last character as the number, and "com3" is no port. The two characters
// before "COM" and the final character are dropped, which is why "COM5" gives "COM" and "COM"
// gives "CO".
TEST(ComPortName, cutsTheNameAtItsFirstUpperCaseCom) {
    const CutRow rows[] = {
        {"USB Serial Port (COM3)", ComPortCells{"USB Serial Port", "COM3"}},
        {"Communications Port (COM1)", ComPortCells{"Communications Port", "COM1"}},
        {"ttyUSB0 (COM12)", ComPortCells{"ttyUSB0", "COM12"}},
        {"Bluetooth link (COM7) (COM8)", ComPortCells{"Bluetooth link", "COM7) (COM8"}},
        {"USB Serial Port (com3)", std::nullopt},
        {"Intel(R) Management Engine", std::nullopt},
        {"", std::nullopt},
        // Nothing before "COM" to cut off: listed with an empty name, never read before the text.
        {"COM5", ComPortCells{"", "COM"}},
        {"(COM5)", ComPortCells{"", "COM5"}},
        {"COM", ComPortCells{"", "CO"}},
        {"xCOM", ComPortCells{"", "CO"}},
    };
    // The ASSERT ends the test at the first row whose presence differs, so the dereferences below
    // run only when both sides hold cells.
    for (const CutRow& row : rows) {
        const std::optional<ComPortCells> cells = cutComPortName(row.device);
        ASSERT_EQ(cells.has_value(), row.cells.has_value()) << row.device;
        if (!cells) continue;
        EXPECT_EQ(cells->name, row.cells->name) << row.device;
        EXPECT_EQ(cells->number, row.cells->number) << row.device;
    }
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the frames a panel would show for the current slots, so that a test changes only the few
// frames it is about.
std::array<SlotAssignment, kSlotCount> framesOf(const SharedState& state) {
    std::array<SlotAssignment, kSlotCount> frames;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        frames[i] = {state.slots[i].Slot_Model, state.slots[i].Slot_ID, state.slots[i].Slot_Description};
    }
    return frames;
}

// Slot 0 changes only its description, and slot 2 writes station 9 as "9" instead of "009":
// neither counts as another meter, so only slots 1 and 3 come back. A reassigned slot takes the
// new texts and derives its station from the ID ("017" gives "17", "abc" gives "0"). It keeps
// Record_On and Decimal_Point_Code, and its missed polls drop to 0, while slot 0 keeps its 5.
TEST(PanelAssignments, takeTheTextsAsTheyStandAndTellWhichSlotsHoldAnotherMeter) {
    SharedState state;
    state.slots[0] = {"T3", "001", "Oven", "1", true, 2};
    state.slots[1] = {"HM15", "004", "Room", "4", true, 84};
    state.slots[2] = {"ZC37", "009", "Bath", "9", false, 1};
    auto frames = framesOf(state);
    frames[0].description = "Big oven";   // description only: the same meter
    frames[1] = {"T3", "017", "Dryer"};   // another model and station
    frames[2].id = "9";                   // the same station written otherwise
    frames[3] = {"Whatever", "abc", " "};  // anything typed is kept
    state.missedPolls[0] = 5;  // the same meter, still silent
    state.missedPolls[1] = 5;  // the meter that was there before

    const std::vector<int> reassigned = Take_Slot_Assignments(state, frames);

    EXPECT_EQ(reassigned, (std::vector<int>{1, 3}));
    EXPECT_EQ(state.slots[1].Slot_Model, "T3");
    EXPECT_EQ(state.slots[1].Slot_ID, "017");
    EXPECT_EQ(state.slots[1].Slot_Station, "17");
    EXPECT_TRUE(state.slots[1].Record_On);
    EXPECT_EQ(state.slots[1].Decimal_Point_Code, 84);
    EXPECT_EQ(state.slots[0].Slot_Description, "Big oven");
    EXPECT_EQ(state.slots[2].Slot_ID, "9");
    EXPECT_EQ(state.slots[3].Slot_Model, "Whatever");
    EXPECT_EQ(state.slots[3].Slot_Station, "0");
    EXPECT_EQ(state.missedPolls[0], 5);
    EXPECT_EQ(state.missedPolls[1], 0);
}

// Records 2, 3 and 8, read back together, give the slot's ID, description and model; a save that
// fits raises no message.
TEST(PanelAssignments, savesIdsDescriptionsAndModelsTogether) {
    TempFolder folder;
    FakeNotifier notifier;
    SharedState state;
    state.serial = {"COM1", "19200", "2", "8", "None"};
    for (int record = 1; record <= 8; ++record) ASSERT_TRUE(Save_Record(state, folder.path(), record, notifier, "t"));
    state.slots[1] = {"T3", "017", "Dryer", "17", false, 0};

    ASSERT_TRUE(Save_Slot_Records(state, folder.path(), notifier));

    SharedState read;
    for (int record : {2, 3, 8}) ASSERT_TRUE(Read_Record(read, folder.path(), record, notifier, "t"));
    EXPECT_EQ(read.slots[1].Slot_ID, "017");
    EXPECT_EQ(read.slots[1].Slot_Description, "Dryer");
    EXPECT_EQ(read.slots[1].Slot_Model, "T3");
    EXPECT_TRUE(notifier.messages.empty());
}

// Ten "N5,N6,N8" slots overflow record 8: writing the IDs alone would pair them with the old
// models at the next start.
TEST(PanelAssignments, aRecordThatDoesNotFitKeepsAllThreeOutOfTheFile) {
    TempFolder folder;
    FakeNotifier notifier;
    SharedState state;
    state.serial = {"COM1", "19200", "2", "8", "None"};
    for (int record = 1; record <= 8; ++record) ASSERT_TRUE(Save_Record(state, folder.path(), record, notifier, "t"));
    // This is the file before the failed save, and it must still match byte for byte afterwards.
    const std::string before = fileBytes(settingsFilePath(folder.path()).string());
    for (std::size_t i = 0; i < 10; ++i) state.slots[i] = {"N5,N6,N8", "001", "x", "1", false, 0};

    // The save fails as a whole with one message naming code 59 and record 8, while memory keeps
    // the models for the next try.
    EXPECT_FALSE(Save_Slot_Records(state, folder.path(), notifier));

    EXPECT_EQ(fileBytes(settingsFilePath(folder.path()).string()), before);
    ASSERT_EQ(notifier.messages.size(), 1U);
    EXPECT_EQ(notifier.messages[0].title, "Attention! Wrong");
    EXPECT_NE(notifier.messages[0].text.find("At FM_TableSetting_Unload()\r\nWrong code: 59\r\n"), std::string::npos);
    EXPECT_NE(notifier.messages[0].text.find("record 8 (models)"), std::string::npos);
    EXPECT_EQ(state.slots[9].Slot_Model, "N5,N6,N8");  // kept for the next try
}

// A saved baud exists only while a scan holds one. With none, nothing is opened. With "9600", the
// line takes it and reopens as "9600,N,8,2" (None as N, then data and stop bits), and clearing the
// saved value makes a third call do nothing.
TEST(ScanRules, savedBaudComesBackOnceAndOnlyWhenAScanSavedOne) {
    SharedState state;
    state.serial = {"COM2", "2400", "2", "8", "None"};
    testing::FakeSerialPort port;
    EXPECT_FALSE(Restore_Saved_Baud(state, port));
    EXPECT_TRUE(port.opened.empty());
    state.Saved_Baud = "9600";
    EXPECT_TRUE(Restore_Saved_Baud(state, port));
    EXPECT_EQ(state.serial.Baud_Rate, "9600");
    EXPECT_TRUE(state.Saved_Baud.empty());
    ASSERT_EQ(port.opened.size(), 1U);
    EXPECT_EQ(port.opened[0].settings, "9600,N,8,2");
    EXPECT_FALSE(Restore_Saved_Baud(state, port));
}

// Only a model name in a scan cell counts as a meter found. Station 1 of pass 0 is one probe, and
// station 255 of pass 3 is the whole scan.
TEST(ScanRules, onlyAModelNameCountsAsAFind) {
    EXPECT_TRUE(scanCellFoundMeter("T3"));
    EXPECT_TRUE(scanCellFoundMeter("T3X"));
    for (const char* text : {"", "---", "CRC Error !", "??? Error !"}) EXPECT_FALSE(scanCellFoundMeter(text)) << text;
    EXPECT_EQ(scanProbesDone(1, 0), 1);
    EXPECT_EQ(scanProbesDone(255, 3), kScanProbeCount);
}

}  // namespace
}  // namespace dalmora
