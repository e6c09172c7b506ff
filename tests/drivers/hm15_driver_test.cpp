// The HM15 and RWN5D8 meters through the one table driver: their codes for the decimal point and
// for the lists, the registers the console leaves alone, their live block and their tiles.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver_world.h"

namespace dalmora {
namespace {

using testing::DriverWorld;
using testing::EngineWorld;
using testing::FakeParameterView;
using testing::readAnswer;
using testing::withCrc;
namespace maps = register_maps;

// An HM15 meter's live values, 4096 to 4124, with a known text for every register.
const std::vector<std::uint16_t> kBlock{
    0x00FA,          // 4096 PVPVOF 250
    456,             // 4097 OUT1
    0,               // 4098 OUT2
    0x00A5,          // 4099 FLAG
    0x4300,          // 4100 MCODE
    0x0003,          // 4101 AFLAG
    0xFFFF, 0xFFFF,  // 4102-4103 alarm 1 delay: not running
    600, 0,          // 4104-4105 alarm 2 delay: 60 s
    235,             // 4106 ROOMT
    250,             // 4107 PV0
    300,             // 4108 SV0
    0xFFFB,          // 4109 SVSVOF -5
    0xFFF4,          // 4110 ET0
    5,               // 4111 ET1
    0,               // 4112 ET2
    30,              // 4113 PBAND
    1234,            // 4114 ARW
    1000,            // 4115 POUT
    5,               // 4116 IOUT
    0xFFFB,          // 4117 DOUT
    7,               // 4118 CPOUT
    32767,           // 4119 A/D 0
    0x8000,          // 4120 A/D 1
    100,             // 4121 PL
    900,             // 4122 PH
    0x0259,          // 4123 TOF: 601 tenths
    0xFFFF,          // 4124 TON
};

// A live-block register and the text its Live_Value_Table entry should hold after a decode.
struct TextRow {
    int reg;
    const char* text;
};

// Every text of the block with code 83 (one decimal).
const std::vector<TextRow> kTexts{
    {4096, "25.0"},  {4097, "45.6"},   {4098, "0.0"},        {4099, "00A5"},       {4100, "4300"},
    {4101, "0003"},  {4103, "-1"},     {4105, "01:00"},      {4106, "23.5"},       {4107, "25.0"},
    {4108, "30.0"},  {4109, "-0.5"},   {4110, "-1.2"},       {4111, "0.5"},        {4112, "0.0"},
    {4113, "3.0"},   {4114, "123.4"},  {4115, "100.0"},      {4116, "0.5"},        {4117, "-0.5"},
    {4118, "0.7"},   {4119, "32767"},  {4120, "-32768"},     {4121, "10.0"},       {4122, "90.0"},
    {4123, "00:01:00:1"}, {4124, "01:49:13:5"},
};

// The row expected for kBlock at code 83, in kHeader's order and not register order. SV carries
// 4109's -0.5, not SV0's 30.0. The two alarm delays have no column. The times are tenths of a
// second shown as h:m:s:tenth: TOF 601 tenths is 60.1 s, giving 00:01:00:1, and TON 65535 tenths
// is 6553.5 s, giving 01:49:13:5.
const char* const kRow =
    "12:30:05,23.5,25.0,-0.5,45.6,0.0,-1.2,0.5,0.0,3.0,123.4,100.0,0.5,-0.5,0.7,00A5,0003,32767,-32768,10.0,90.0,"
    "00:01:00:1,01:49:13:5\r\n";
// Written once, at the top of a new file; its 23 names match the row's 23 fields.
const char* const kHeader =
    "Time,ROOMT,PV,SV,OUT1,OUT2,ETO,ET1,ET2,PBAND,ARW,POUT,IOUT,DOUT,CPOUT,FLAG,AFLAG,AD0,AD1,PL,PH,TOF,TON\r\n";

// A read-all answer of 140 registers, every register 0 except those given.
Bytes readAllAnswer(const std::vector<std::pair<int, std::uint16_t>>& values) {
    // Indexes are register numbers from 0, so a register of 140 or more makes at() throw.
    std::vector<std::uint16_t> words(140, 0);
    for (const auto& [reg, value] : values) words.at(static_cast<std::size_t>(reg)) = value;
    // Always from station 1 with function 03.
    return readAnswer(1, 3, words);
}

// Both models share the one table driver, so most tests run the same expectations for each.
const ModelMap* const kBoth[] = {&maps::kHM15, &maps::kRWN5D8};

// ---- Live values ----------------------------------------------------------------------------------

TEST(HM15LiveValues, everyRegisterOfTheBlockBecomesItsTextAndTheRowHas23Fields) {
    for (const ModelMap* model : kBoth) {
        SCOPED_TRACE(model->name);
        DriverWorld w(*model);
        // Code 83 means one decimal, which gives the texts of kTexts.
        w.setSlot(4, std::string(model->name), "7", 83);
        w.state.slots[4].Record_On = true;
        w.decodeValues(4, readAnswer(7, 4, kBlock));
        for (const TextRow& row : kTexts) EXPECT_EQ(w.liveText(row.reg), row.text) << "register " << row.reg;
        // Each two-register delay gets its text on its second register; the first one stays empty.
        // The low word comes first: 600 and 0 make 600 tenths, which is 01:00.
        for (const int first : {4102, 4104}) EXPECT_EQ(w.liveText(first), "") << first;
        ASSERT_EQ(w.files.files.size(), 1U);
        const auto& [path, text] = *w.files.files.begin();
        // The folder is the DriverWorld's /meters, and the number is the fake clock's minute.
        EXPECT_EQ(path, "/meters/" + std::string(model->name) + " 7 2612111230.Csv");
        EXPECT_EQ(text, std::string(kHeader) + kRow);
        EXPECT_TRUE(w.notifier.messages.empty());
    }
}

TEST(HM15LiveValues, pvAndSvFollowTheDecimalPointCodeOfThePolledSlot) {
    struct Row {
        std::int32_t code;
        const char* pv;  // register 4096 = 0xFF9C (-100)
    };
    // Codes 82 to 85 give zero to three decimals for -100 (0xFF9C read as signed); 0, 2 and 86
    // leave it unscaled.
    for (const Row row : {Row{84, "-1.00"}, Row{83, "-10.0"}, Row{85, "-0.100"}, Row{82, "-100"},
                          Row{0, "-100"}, Row{2, "-100"}, Row{86, "-100"}}) {
        DriverWorld w(maps::kHM15);
        // Slot 0 holds code 85. A decode that took slot 0's code instead of the polled slot's
        // would show -0.100 in every row.
        w.setSlot(0, "HM15", "1", 85);  // another meter's code must not be used
        w.setSlot(3, "HM15", "7", row.code);
        std::vector<std::uint16_t> block = kBlock;
        block[0] = 0xFF9C;
        w.decodeValues(3, readAnswer(7, 4, block));
        EXPECT_EQ(w.liveText(4096), row.pv) << "code " << row.code;
        // PV0 keeps one decimal whatever the slot's code is.
        EXPECT_EQ(w.liveText(4107), "25.0") << "PV0 is always in tenths";
    }
}

// These meters' blocks are taken whole or not at all: a short one ends the decode at its first
// missing value, without a message and without a row.
TEST(HM15LiveValues, aShortBlockEndsQuietlyWithoutARow) {
    for (const ModelMap* model : kBoth) {
        SCOPED_TRACE(model->name);
        DriverWorld w(*model);
        w.setSlot(1, std::string(model->name), "7", 83);
        w.state.slots[1].Record_On = true;
        w.decodeValues(1, readAnswer(7, 4, kBlock));
        // A first full block gives one row, so the check below can see that no second row was
        // added.
        ASSERT_EQ(w.writer.Record_Row_Count(1), 1);

        // 4096 to 4105; the CRC stands where 4106 is read, 4107 is the first value missing.
        std::vector<std::uint16_t> cut(kBlock.begin(), kBlock.begin() + 10);
        // New values in front of the gap show that the cut block was decoded up to it: 300 becomes
        // 30.0.
        cut[0] = 300;
        cut[1] = 111;
        EXPECT_NO_THROW(w.decodeValues(1, readAnswer(7, 4, cut)));
        EXPECT_EQ(w.liveText(4096), "30.0") << "values before the gap are taken";
        EXPECT_EQ(w.liveText(4097), "11.1");
        // 4107 keeps the text of the first, full poll.
        EXPECT_EQ(w.liveText(4107), "25.0") << "values after it keep their texts";
        EXPECT_EQ(w.liveText(4124), "01:49:13:5");
        EXPECT_EQ(w.writer.Record_Row_Count(1), 1) << "no row";
        EXPECT_TRUE(w.notifier.messages.empty());
        EXPECT_EQ(w.notifier.beeps, 0);
        // The failure indicator stays empty too, so a short block is not treated as a record
        // failure.
        EXPECT_TRUE(w.indicator.failures.empty());
    }
}

// Through the engine the painter meets the same short answer: nothing is drawn and the engine
// says so in the status bar.
TEST(HM15LiveValues, aShortBlockReachesTheEngineThroughThePainter) {
    EngineWorld e;
    // The driver lives in a DriverWorld but is registered into the engine's drivers under HM15.
    DriverWorld w(maps::kHM15);
    e.drivers.registerDriver("HM15", w.driver);
    e.setSlot(0, "HM15", "007");
    e.state.Engine_State = engine_state::kStartPolling;
    e.tick(2);
    // Twelve words, 4096 to 4107, are fewer than the block needs.
    e.port.queue(readAnswer(7, 4, std::vector<std::uint16_t>(kBlock.begin(), kBlock.begin() + 12)));
    e.tick();
    EXPECT_TRUE(e.tiles.drawn.empty());
    // Panel 2 is the engine's status bar panel; its text, not a message box, reports the short
    // answer.
    EXPECT_NE(e.host.panel(2).find("Wrong code: 9"), std::string::npos) << e.host.panel(2);
    EXPECT_TRUE(e.notifier.messages.empty());
}

TEST(HM15LiveValues, anHM15AndAnRWN5D8MeterPolledInTurnKeepTheirOwnTables) {
    DriverWorld hm15(maps::kHM15);
    DriverWorld rwn(maps::kRWN5D8);
    std::vector<std::uint16_t> other = kBlock;
    other[1] = 111;
    // Each DriverWorld builds its own driver, so each live table holds only its own meter's
    // values.
    hm15.decodeValues(0, readAnswer(1, 4, kBlock));
    rwn.decodeValues(1, readAnswer(2, 4, other));
    // These slots were never given a code, yet OUT1 still shows tenths.
    EXPECT_EQ(hm15.liveText(4097), "45.6");
    EXPECT_EQ(rwn.liveText(4097), "11.1");
}

// ---- Tiles --------------------------------------------------------------------------------------

struct TileRow {
    const char* name;
    std::int32_t code;
    std::uint16_t pv;
    std::uint16_t sv;
    std::uint16_t status;
    // Picture numbers for the four cells. Equal values give equal lists in the PV and SV rows, and
    // the sign of SV -5 changes only the first cell.
    std::vector<int> pvGlyphs;
    std::vector<int> svGlyphs;
    // Left edge of the dot picture: 665 at code 83, 458 at 84, 250 at 85, and none for 82 or codes
    // outside 82 to 85.
    std::optional<int> dotLeft;
    // All four lamps off give 1, 3, 5 and 7; a set bit adds one, as bit 0 lights A1 as 2 and bits
    // 2 and 3 light C1 as 6 and C2 as 8.
    std::vector<int> lamps;  // pictures of A1, A2, C1, C2
};

TEST(HM15Tile, pvFrom4096SvFrom4109LampsFrom4099InBitOrder) {
    const std::vector<TileRow> rows{
        {"code83", 83, 250, 250, 0x0000, {13, 2, 5, 10}, {13, 2, 5, 10}, 665, {1, 3, 5, 7}},
        {"code82NoDot", 82, 250, 250, 0x0000, {13, 2, 5, 10}, {13, 2, 5, 10}, std::nullopt, {1, 3, 5, 7}},
        {"neverRead", 0, 250, 250, 0x0000, {13, 2, 5, 10}, {13, 2, 5, 10}, std::nullopt, {1, 3, 5, 7}},
        {"aT3Code", 2, 5, 5, 0x0000, {13, 13, 13, 5}, {13, 13, 13, 5}, std::nullopt, {1, 3, 5, 7}},
        {"code84", 84, 5, 5, 0x0000, {13, 10, 10, 5}, {13, 10, 10, 5}, 458, {1, 3, 5, 7}},
        {"code85SvMinus5", 85, 5, 0xFFFB, 0x0000, {10, 10, 10, 5}, {11, 10, 10, 5}, 250, {1, 3, 5, 7}},
        {"statusBit0LightsA1", 82, 1, 1, 0x0001, {13, 13, 13, 1}, {13, 13, 13, 1}, std::nullopt, {2, 3, 5, 7}},
        {"statusBits2And3LightC1C2", 82, 1, 1, 0x000C, {13, 13, 13, 1}, {13, 13, 13, 1}, std::nullopt, {1, 3, 6, 8}},
        {"highBitsLightNothing", 82, 1, 1, 0xFFF0, {13, 13, 13, 1}, {13, 13, 13, 1}, std::nullopt, {1, 3, 5, 7}},
    };
    for (const TileRow& row : rows) {
        for (const ModelMap* model : kBoth) {
            SCOPED_TRACE(std::string(row.name) + " " + std::string(model->name));
            DriverWorld w(*model);
            w.setSlot(9, std::string(model->name), "7", row.code);
            std::vector<std::uint16_t> block = kBlock;
            // Block index i is register 4096 + i, so [0] is PV, [13] is 4109 SVSVOF and [3] is the
            // 4099 FLAG word.
            block[0] = row.pv;
            block[13] = row.sv;
            block[3] = row.status;
            block[1] = 7777;   // OUT1 where T3 keeps SV
            block[4] = 0xFFFF; // MCODE where T3 keeps its status word
            block[11] = 1111;  // PV0 and SV0 never reach the tile
            block[12] = 2222;
            // Paint_Panel reads Receive_Buffer itself; no decode runs first.
            w.state.Poll_Slot = 9;
            w.state.Receive_Buffer = readAnswer(7, 4, block);
            DriverContext c = w.context();
            w.driver.Paint_Panel(c);

            std::vector<DrawCommand> expected;
            // Four cells at fixed left edges, each 173 by 229, then the dot if the code gives one.
            // The dot uses picture 1 in the PV row and 2 in the SV row.
            const auto addRow = [&](PictureSet set, const std::vector<int>& glyphs, int top, int dot, int dotTop) {
                const int cellLefts[] = {98, 305, 513, 720};
                for (std::size_t i = 0; i < 4; ++i) expected.push_back({set, glyphs[i], {cellLefts[i], top, 173, 229}});
                if (row.dotLeft) expected.push_back({PictureSet::DP, dot, {*row.dotLeft, dotTop, 26, 27}});
            };
            addRow(PictureSet::RPV, row.pvGlyphs, 101, 1, 303);
            addRow(PictureSet::GPV, row.svGlyphs, 406, 2, 609);
            const int lampLefts[] = {125, 342, 559, 776};
            for (std::size_t i = 0; i < 4; ++i) {
                expected.push_back({PictureSet::OP, row.lamps[i], {lampLefts[i], 779, 95, 66}});
            }
            // shown holds tile 9's pictures in draw order and is compared as a whole, so order
            // matters too.
            EXPECT_EQ(w.tiles.shown[9], expected);
        }
    }
}

TEST(HM15Tile, theSameStatusWordLightsC1OnAT3Tile) {
    DriverWorld t3(maps::kT3);
    // Twenty-two words cover the T3 block, 4096 to 4117; only the status word at 4100 is set.
    std::vector<std::uint16_t> block(22, 0);
    block[4] = 0x0001;
    t3.state.Receive_Buffer = readAnswer(7, 4, block);
    DriverContext c = t3.context();
    t3.driver.Paint_Panel(c);
    std::vector<int> lamps;
    for (const DrawCommand& command : t3.tiles.shown[0]) {
        if (command.set == PictureSet::OP) lamps.push_back(command.picture);
    }
    // On a T3 tile bit 0 lights C1 (6), while on an HM15 tile bit 0 of 4099 lights A1.
    EXPECT_EQ(lamps, (std::vector<int>{1, 3, 6, 7}));
}

// ---- Read all -----------------------------------------------------------------------------------

struct ReadAllRow {
    const ModelMap* model;
    std::vector<std::pair<int, std::uint16_t>> registers;
    int reg;
    std::optional<std::string> text;  // the box afterwards, or
    int selected;                     // the list position (-1: a text box)
    std::int32_t code = 82;           // Decimal_Point_Code of Window_Slot afterwards
};

TEST(HM15ReadAll, fillsTheWindowByTheMetersCodes) {
    // Register 26 sets the slot's code when it holds 82 to 85; any other value, 0 included, gives
    // 82. Register 0 then shows 250 as 25.0 at 83 but as 250 at 90. Values a list does not know
    // select position 0. Register 53 reads 65535 as unsigned on an HM15 but as -1 on an RWN5D8.
    const std::vector<ReadAllRow> rows{
        {&maps::kHM15, {{26, 83}, {0, 0x00FA}}, 0, "25.0", -1, 83},
        {&maps::kHM15, {{26, 83}, {0, 0x00FA}}, 26, std::nullopt, 1, 83},   // "000.0"
        {&maps::kHM15, {{26, 90}, {0, 0x00FA}}, 0, "250", -1, 82},
        {&maps::kHM15, {{26, 90}}, 26, std::nullopt, 0, 82},                // "0000."
        {&maps::kHM15, {{26, 85}, {39, 0xFFFF}}, 39, "-0.001", -1, 85},     // BAND by DP
        {&maps::kHM15, {{26, 84}, {136, 1234}}, 136, "12.34", -1, 84},      // RAMP
        {&maps::kHM15, {{26, 84}, {138, 1234}}, 138, "123.4", -1, 84},      // OUT in tenths
        {&maps::kHM15, {{7, 105}}, 7, std::nullopt, 3},                     // "ENDA"
        {&maps::kHM15, {{7, 101}}, 7, std::nullopt, 0},
        {&maps::kHM15, {{7, 112}}, 7, std::nullopt, 0},
        {&maps::kHM15, {{104, 145}}, 104, std::nullopt, 24},                // "SSP"
        {&maps::kHM15, {{104, 23}}, 104, std::nullopt, 0},                  // "NONE"
        {&maps::kHM15, {{111, 22}}, 111, std::nullopt, 22},                 // list P: "PVOF"
        {&maps::kHM15, {{111, 23}}, 111, std::nullopt, 0},
        {&maps::kHM15, {{32, 152}}, 32, std::nullopt, 10},                  // "B_HI"
        {&maps::kHM15, {{24, 59}}, 24, std::nullopt, 11},                   // "LINE"
        {&maps::kHM15, {{23, 39}}, 23, std::nullopt, 7},                    // LOCK "0111"
        {&maps::kHM15, {{139, 150}}, 139, std::nullopt, 3},                 // CUT "HILO"
        {&maps::kHM15, {{37, 63}}, 37, std::nullopt, 3},                    // BAUD 19200: shown
        {&maps::kHM15, {{38, 31}}, 38, std::nullopt, 2},                    // PTN "PTN2"
        {&maps::kHM15, {{53, 0xFFFF}}, 53, "65535", -1},                    // RT5
        {&maps::kHM15, {{88, 0xFFFF}}, 88, "-1", -1},                       // CH01
        {&maps::kRWN5D8, {{7, 104}}, 7, std::nullopt, 1},                   // "PTN2"
        {&maps::kRWN5D8, {{7, 102}}, 7, std::nullopt, 0},                   // "PTN1"
        {&maps::kRWN5D8, {{7, 107}}, 7, std::nullopt, 0},
        {&maps::kRWN5D8, {{38, 30}}, 38, "30", -1},
        {&maps::kRWN5D8, {{53, 0xFFFF}}, 53, "-1", -1},                     // RT1 of pattern 2
        {&maps::kRWN5D8, {{26, 84}, {52, 2000}}, 52, "20.00", -1, 84},       // SP1 of pattern 2
    };
    for (const ReadAllRow& row : rows) {
        SCOPED_TRACE(std::string(row.model->name) + " register " + std::to_string(row.reg));
        DriverWorld w(*row.model);
        // The slot starts at code 84, so a read-all that lacks register 26 still shows its change
        // to 82.
        w.setSlot(2, std::string(row.model->name), "1", 84);
        FakeParameterView window;
        w.readAll(2, readAllAnswer(row.registers), window);
        EXPECT_EQ(w.state.slots[2].Decimal_Point_Code, row.code);
        if (row.text) {
            EXPECT_EQ(window.text(row.reg), *row.text);
            // A text box is written and never selected, and a list is selected and never written;
            // the two checks hold each kind to its own.
            EXPECT_EQ(window.selected.count(row.reg), 0U);
        } else {
            EXPECT_EQ(window.selectedIndex(row.reg), row.selected);
            EXPECT_EQ(window.texts.count(row.reg), 0U) << "a list is selected, not written into";
        }
    }
}

TEST(HM15ReadAll, leavesTheRegistersItDoesNotShowAlone) {
    for (const ModelMap* model : kBoth) {
        DriverWorld w(*model);
        FakeParameterView window;
        std::vector<std::pair<int, std::uint16_t>> everything;
        // Every register holds 1, so each one the window shows gets touched.
        for (int reg = 0; reg < 140; ++reg) everything.emplace_back(reg, 1);
        w.readAll(0, readAllAnswer(everything), window);
        std::set<int> touched;
        for (const auto& [reg, text] : window.texts) touched.insert(reg);
        for (const auto& [reg, index] : window.selected) touched.insert(reg);
        // 124 of the 140 registers reach the window; the rest, among them those listed below, stay
        // alone.
        EXPECT_EQ(touched.size(), 124U) << model->name;
        for (const int reg : {98, 100, 103, 126, 130, 135}) EXPECT_EQ(touched.count(reg), 0U) << reg;
        for (const int reg : {97, 104, 125, 136}) EXPECT_EQ(touched.count(reg), 1U) << reg;
    }
}

TEST(HM15DecimalPoint, isRegister26AndScalesTheDpFormatParametersOnly) {
    for (const ModelMap* model : kBoth) {
        DriverWorld w(*model);
        // The same register 26 serves both models.
        EXPECT_EQ(w.driver.decimalPointRegister(), 26);
        for (const int reg : {0, 1, 2, 16, 20, 22, 28, 29, 39, 40, 52, 85, 136, 137}) {
            EXPECT_TRUE(w.driver.scaledByDecimalPoint(reg)) << model->name << " " << reg;
        }
        // The list excludes register 26 itself, 38, 138 (OUT, always tenths) and the live
        // registers 4096 and 4109. PV and SV follow the slot's code during a live decode even so.
        for (const int reg : {5, 8, 26, 30, 38, 41, 42, 88, 96, 138, 139, 4096, 4109}) {
            EXPECT_FALSE(w.driver.scaledByDecimalPoint(reg)) << model->name << " " << reg;
        }
    }
}

// ---- Record failures ----------------------------------------------------------------------------

// A full disk loses every row, so it is told at each one in the main window's status bar;
// recording stays on and the rows resume when there is room again.
TEST(HM15Records, aFailedRowIsToldInTheStatusBarAndRowsResumeAfterwards) {
    for (const ModelMap* model : kBoth) {
        SCOPED_TRACE(model->name);
        DriverWorld w(*model);
        w.setSlot(4, std::string(model->name), "7", 83);
        w.state.slots[4].Record_On = true;
        // Two failures are queued, so both of the first two rows fail with the same error.
        w.files.failNext(61, "Disk full");
        w.files.failNext(61, "Disk full");
        w.decodeValues(4, readAnswer(7, 4, kBlock));
        w.decodeValues(4, readAnswer(7, 4, kBlock));
        // Slot index 4 is shown as No.5; the message counts slots from 1.
        const std::pair<int, std::string> failure{4, "Record of No.5 Slot failed : Disk full"};
        EXPECT_EQ(w.indicator.failures, (std::vector<std::pair<int, std::string>>{failure, failure}));
        EXPECT_TRUE(w.state.slots[4].Record_On);
        // A failed row brings no message box and no beep; the failure indicator alone tells of it.
        EXPECT_TRUE(w.notifier.messages.empty());
        EXPECT_EQ(w.notifier.beeps, 0);

        w.decodeValues(4, readAnswer(7, 4, kBlock));
        ASSERT_EQ(w.files.files.size(), 1U);
        // The failed rows left nothing behind, so the first good row starts the file with its
        // header.
        EXPECT_EQ(w.files.files.begin()->second, std::string(kHeader) + kRow);
        // The good row adds no failure.
        EXPECT_EQ(w.indicator.failures.size(), 2U);
    }
}

}  // namespace
}  // namespace dalmora
