#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "drivers/register_maps.h"
#include "paramwin/layout.h"
#include "paramwin/layout_rows.h"

// The two large windows: RWN5D8 written out, HM15 as its differences. Both show the same
// registers on the same tabs; their program tabs differ (four patterns of four steps against
// sixteen segments), and HM15 greys what the RWN5D8 window lets the operator change and the other
// way round.
namespace dalmora::paramwin::rwn5d8 {

using sv = std::string_view;
using enum ValueColour;
namespace maps = register_maps;

inline constexpr std::array<sv, 7> kTabs{"  User  ", "  P.I.D ", " Option ", "Enginner",
                                         "  Fact  ", " Program", "   Aux  "};
enum Tab : int { kUserTab, kPidTab, kOptionTab, kEnginnerTab, kFactTab, kProgramTab, kAuxTab };

// The frames both windows have; each window's program frames follow them.
enum Frame : int {
    kControl, kRamp, kSoftStart, kAlarm1, kAlarm2, kHeating, kCooling, kOffset, kInputType,
    kMeasurement, kAction, kRange, kFilter, kTimeUnit, kLock, kComm, kOutput, kFactUser, kFactPid,
    kProgramSetting, kReadOnly, kAuxAlarm, kAuxPid, kAd, kAutoTune, kSharedFrameCount
};

inline constexpr std::array<LayoutFrame, kSharedFrameCount> kSharedFrames{{
    {"Control Settings", kAllTabs, {210, 525, 2115, 2325}},
    {"Ramp", kUserTab, {2310, 405, 1695, 750}},
    {"Soft-start", kUserTab, {2310, 1245, 1695, 1065}},
    {"Alarm 1", kUserTab, {4095, 405, 1695, 1695}},
    {"Alarm 2", kUserTab, {5880, 405, 1695, 1695}},
    {"P.I.D Heating", kPidTab, {2310, 420, 1695, 2640}},
    {"P.I.D Cooling", kPidTab, {4095, 420, 1695, 2325}},
    {"PV/SV Offset", kPidTab, {5880, 405, 1695, 1065}},
    {"Input Type", kOptionTab, {2310, 405, 2010, 1065}},
    {"Measurement Unit", kOptionTab, {2310, 1560, 2010, 1800}},
    {"Control Action", kOptionTab, {2310, 3990, 2010, 750}},
    {"Measurement range", kOptionTab, {4410, 405, 2640, 1065}},
    {"Filter settings", kOptionTab, {4410, 1560, 2640, 750}},
    {"Time unit", kOptionTab, {4410, 2400, 2640, 750}},
    {"Lock", kOptionTab, {4410, 3255, 2640, 750}},
    {"Communication settings", kOptionTab, {7140, 405, 2220, 1065}},
    {"Output Settings", kEnginnerTab, {2310, 420, 1905, 2955}},
    {"User", kFactTab, {2310, 420, 1695, 2640}},
    {"P.I.D", kFactTab, {4095, 420, 1695, 5160}},
    {"Program Setting", kProgramTab, {105, 3675, 2115, 1065}},
    {"Read-Only", kAuxTab, {2310, 420, 1695, 2325}},
    {"Alarm", kAuxTab, {4095, 420, 1695, 1065}},
    {"P.I.D", kAuxTab, {5880, 420, 1695, 4530}},
    {"A/D", kAuxTab, {7665, 420, 1695, 1065}},
    {"AutoTune", kAuxTab, {7665, 1575, 1695, 1695}},
}};

// The rows of the shared frames, as the RWN5D8 window has them.
inline constexpr std::array<RowPlan, 76> kSharedPlan{{
    {0, kControl, "0.0"},
    {3, kControl, "NO"},
    {4, kControl, "NO"},
    {5, kControl, "0.0"},
    {6, kControl, "GO", {}, Standard, false},  // RUN is the meter's own business on both windows
    {7, kControl, "PTN1"},
    {136, kRamp, "0.0", {}, Standard, false},
    {137, kSoftStart, "0.0", {}, Standard, false},
    {138, kSoftStart, "0.0", {}, Standard, false},
    {1, kAlarm1, "0.0", {}, Standard, false},
    {18, kAlarm1, "0.0", {}, Standard, false},
    {32, kAlarm1, "NONE", {}, Standard, false},
    {33, kAlarm1, "NONE", {}, Standard, false},
    {2, kAlarm2, "0.0", {}, Standard, false},
    {19, kAlarm2, "0.0", {}, Standard, false},
    {34, kAlarm2, "NONE", {}, Standard, false},
    {35, kAlarm2, "NONE", {}, Standard, false},
    {8, kHeating, "0.0"},
    {9, kHeating, "0"},
    {10, kHeating, "0"},
    {11, kHeating, "0"},
    {16, kHeating, "0.0"},
    {96, kHeating, "0.0"},
    {97, kHeating, "0.0"},
    {12, kCooling, "0.0", {}, Standard, false},
    {13, kCooling, "0", {}, Standard, false},
    {14, kCooling, "0", {}, Standard, false},
    {15, kCooling, "0", {}, Standard, false},
    {17, kCooling, "0.0", {}, Standard, false},
    {20, kCooling, "0.0", {}, Standard, false},
    {21, kOffset, "0.0"},
    {22, kOffset, "0.0"},
    {24, kInputType, "T/C K"},
    {139, kMeasurement, "NONE"},
    {25, kMeasurement, "℃"},
    {26, kMeasurement, "0000."},
    {27, kAction, "REV"},
    {28, kRange, "0.0"},
    {29, kRange, "0.0"},
    {30, kFilter, "000.0"},
    {31, kTimeUnit, "HHMM"},
    {23, kLock, "0111"},
    {36, kComm, "1"},
    {37, kComm, "9600"},
    {88, kOutput, "00000"},
    {89, kOutput, "00000"},
    {90, kOutput, "00000", {}, Standard, false},
    {91, kOutput, "00000", {}, Standard, false},
    {92, kOutput, "0", {}, Standard, false},
    {93, kOutput, "0", {}, Standard, false},
    {94, kOutput, "PV", {}, Standard, false},
    {95, kOutput, "SP1", {}, Standard, false},
    {104, kFactUser, "A1SP"},
    {105, kFactUser, "A2SP"},
    {106, kFactUser, "AT"},
    {107, kFactUser, "HAND"},
    {108, kFactUser, "OUTL"},
    {109, kFactUser, "NONE"},
    {110, kFactUser, "NONE"},
    {111, kFactPid, "PB"},
    {112, kFactPid, "TI"},
    {113, kFactPid, "TD"},
    {114, kFactPid, "CT"},
    {115, kFactPid, "CPB"},
    {116, kFactPid, "CTI"},
    {117, kFactPid, "CTD"},
    {118, kFactPid, "CCT"},
    {119, kFactPid, "HYS1"},
    {120, kFactPid, "HYS2"},
    {121, kFactPid, "A1HY"},
    {122, kFactPid, "A2HY"},
    {123, kFactPid, "DB"},
    {124, kFactPid, "SPOF"},
    {125, kFactPid, "PVOF"},
    {38, kProgramSetting, "0"},
    {39, kProgramSetting, "0.0"},
}};

inline constexpr std::array<RowPlan, 27> kLivePlan{{
    {4096, kReadOnly, "0.0", {}, DarkRed},
    {4097, kReadOnly, "0.0"},
    {4098, kReadOnly, "0.0"},
    {4099, kReadOnly, "0"},
    {4100, kReadOnly, "0"},
    {4101, kReadOnly, "0"},
    {4103, kAuxAlarm, "00:00"},
    {4105, kAuxAlarm, "00:00"},
    {4106, kAuxPid, "0.0", {}, DarkRed},
    {4107, kAuxPid, "0.0", {}, DarkRed},
    {4108, kAuxPid, "0.0"},
    {4109, kAuxPid, "0.0"},
    {4110, kAuxPid, "0.0"},
    {4111, kAuxPid, "0.0"},
    {4112, kAuxPid, "0.0"},
    {4113, kAuxPid, "0.0"},
    {4114, kAuxPid, "0.0"},
    {4115, kAuxPid, "0.0"},
    {4116, kAuxPid, "0.0"},
    {4117, kAuxPid, "0"},
    {4118, kAuxPid, "0"},
    {4119, kAd, "0.0"},
    {4120, kAd, "0.0"},
    {4121, kAutoTune, "0.0"},
    {4122, kAutoTune, "0.0"},
    {4123, kAutoTune, "00:00:00:0"},
    {4124, kAutoTune, "00:00:00:0"},
}};

// The program tab of either window: `frames` frames of `steps` steps each, step s of frame f
// showing registers 40 + 3 (steps f + s) to 42 + 3 (steps f + s), in the frame's columns.
constexpr std::array<RowPlan, maps::kProgramRegisterCount> programPlan(int steps, bool enabled) {
    std::array<RowPlan, maps::kProgramRegisterCount> plan{};
    constexpr std::array<sv, 3> kInitial{"20.0", "60", "60"};
    for (int i = 0; i < maps::kProgramRegisterCount; ++i) {
        const int frame = kSharedFrameCount + i / (3 * steps);
        plan[static_cast<std::size_t>(i)] = {maps::kFirstProgramRegister + i, frame,
                                             kInitial[static_cast<std::size_t>(i % 3)], {}, Standard, enabled};
    }
    return plan;
}

// Text boxes above 138 (the live values), lists above 139 and the baud rate are never written.
inline constexpr EnterRule kEnter{138, 139, 37};

// Four patterns of four steps, one frame each, its steps side by side.
inline constexpr auto kPatternFrames = [] {
    std::array<LayoutFrame, 4> frames{};
    for (std::size_t p = 0; p < frames.size(); ++p) {
        frames[p] = {maps::kPatternFrames[p], kProgramTab, {2310, 420 + 1470 * static_cast<int>(p), 7050, 1380}, true, 3};
    }
    return frames;
}();

inline constexpr auto kFrames = joined(kSharedFrames, kPatternFrames);
inline constexpr auto kRows = rowsFromMap(maps::kRWN5D8, maps::kHM15LiveValues,
                                          joined(kSharedPlan, programPlan(4, true), kLivePlan));
inline constexpr ParameterLayout kLayout{"RWN5D8", "FM_RWN5D8_Parameter", "RWN5D8 Parameter", &kLargeWindow,
                                         kTabs, kOptionTab, kFrames, kRows, kEnter};
static_assert(checks::sound(kLayout));
static_assert(initialTextOf(kLayout, 79) == "20.0" && initialTextOf(kLayout, 4123) == "00:00:00:0");

}  // namespace dalmora::paramwin::rwn5d8

// ---- HM15: the RWN5D8 window with sixteen program segments, a list of patterns, and the other
// controls greyed.
namespace dalmora::paramwin::hm15 {

namespace maps = register_maps;
using namespace rwn5d8;

// A row of the RWN5D8 window that HM15 shows otherwise: another initial text (empty: the same),
// enabled or not.
struct RowChange {
    int reg;
    std::string_view initialText;
    bool enabled;
};

inline constexpr std::array<RowChange, 26> kChanges{{
    {7, "OFF", false},
    {38, "OFF", false},
    {39, {}, false},
    {1, {}, true}, {2, {}, true}, {18, {}, true}, {19, {}, true},
    {32, {}, true}, {33, {}, true}, {34, {}, true}, {35, {}, true},
    {12, {}, true}, {13, {}, true}, {14, {}, true}, {15, {}, true}, {17, {}, true}, {20, {}, true},
    {90, {}, true}, {91, {}, true}, {92, {}, true}, {93, {}, true}, {94, {}, true}, {95, {}, true},
    {136, {}, true}, {137, {}, true}, {138, {}, true},
}};

constexpr std::array<RowPlan, kSharedPlan.size()> changedPlan() {
    std::array<RowPlan, kSharedPlan.size()> plan = kSharedPlan;
    for (const RowChange& change : kChanges) {
        for (RowPlan& row : plan) {
            if (row.reg != change.reg) continue;
            if (!change.initialText.empty()) row.initialText = change.initialText;
            row.enabled = change.enabled;
        }
    }
    return plan;
}

// Sixteen segments in four rows of four, greyed with all they hold: the console leaves the
// programs to the meter's own keys. The frame of PTN and BAND is greyed as a whole.
inline constexpr auto kSegmentFrames = [] {
    std::array<LayoutFrame, 16> frames{};
    for (std::size_t n = 0; n < frames.size(); ++n) {
        const int column = static_cast<int>(n % 4);
        const int line = static_cast<int>(n / 4);
        frames[n] = {maps::kSegmentFrames[n], kProgramTab, {2310 + 1785 * column, 420 + 1470 * line, 1695, 1380}, false};
    }
    return frames;
}();

inline constexpr auto kFrames = [] {
    auto frames = joined(kSharedFrames, kSegmentFrames);
    frames[kProgramSetting].enabled = false;
    return frames;
}();

inline constexpr auto kRows = rowsFromMap(maps::kHM15, maps::kHM15LiveValues,
                                          joined(changedPlan(), programPlan(1, false), kLivePlan));
inline constexpr ParameterLayout kLayout{"HM15", "FM_HM15_Parameter", "HM15+ Parameter", &kLargeWindow,
                                         kTabs, kOptionTab, kFrames, kRows, kEnter};
static_assert(checks::sound(kLayout));
static_assert(initialTextOf(kLayout, 7) == "OFF" && initialTextOf(kLayout, 85) == "20.0");

}  // namespace dalmora::paramwin::hm15
