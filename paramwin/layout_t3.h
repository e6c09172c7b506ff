/*
 * Builds the T3 parameter window at compile time, and the N5 and Q71 windows that reuse it. Tab
 * and frame enums give the positions in kTabs and kFrames, kPlan places one row per register box,
 * and rowsFromMap takes each row's caption, control kind and list entries from a register map. N5
 * keeps every T3 table and changes only the map. Q71 copies the T3 frames and plan, renumbers
 * registers and inserts two rows, so it needs its own EnterRule. Each finished layout must pass
 * checks::sound in a static_assert, or the build stops.
 */
#pragma once

#include <array>
#include <string_view>

#include "drivers/register_maps.h"
#include "paramwin/layout.h"
#include "paramwin/layout_rows.h"

// The T3 window, and the N5 and Q71 windows as its differences.
namespace dalmora::paramwin::t3 {

using sv = std::string_view;
using enum ValueColour;

inline constexpr std::array<sv, 7> kTabs{"Alarm    ", "Soft     ", "P.I.D    ", "Option   ",
                                         "Output   ", "Calibrate", "Aux      "};
// The values index kTabs, so their order must follow the seven captions.
enum Tab : int { kAlarmTab, kSoftTab, kPidTab, kOptionTab, kOutputTab, kCalibrateTab, kAuxTab };

// Each enumerator is its frame's index in kFrames and the frame number RowPlan rows carry;
// kFrameCount sizes kFrames, so a new frame goes at the same position in both.
enum Frame : int {
    kControl, kAlarm1, kAlarm2, kRamp, kSoftStart, kHeating, kCooling, kInputType, kMeasurement,
    kAction, kRange, kFilter, kTimeUnit, kErop, kLock, kSvOffset, kComm, kOutput,
    kTc, kPt, kMa, kMv, kV, kReadOnly, kAuxAlarm, kPvSv, kAuxHeating, kAd, kFrameCount
};

// The rectangle's last member is the height, which Q71 changes. Frames on one tab step by 1785
// across, for example 1890, 3675, 5460 and 7245.
inline constexpr std::array<LayoutFrame, kFrameCount> kFrames{{
    {"Control Settings", kAllTabs, {210, 525, 1695, 1695}},
    {"Alarm 1", kAlarmTab, {1890, 420, 1695, 2010}},
    {"Alarm 2", kAlarmTab, {3675, 420, 1695, 2010}},
    {"Ramp", kSoftTab, {1890, 420, 1695, 750}},
    {"Soft-start", kSoftTab, {1890, 1260, 1695, 1065}},
    {"P.I.D Heating", kPidTab, {1890, 420, 1695, 2640}},
    {"P.I.D Cooling", kPidTab, {3675, 420, 1695, 1695}},
    {"Input Type", kOptionTab, {1890, 420, 1695, 960}},
    {"Measurement Unit", kOptionTab, {1890, 1485, 1695, 2010}},
    {"Control Action", kOptionTab, {3675, 420, 1695, 750}},
    {"Measurement range", kOptionTab, {3675, 1260, 1695, 1065}},
    {"Filter settings", kOptionTab, {3675, 2415, 1695, 750}},
    {"Time unit", kOptionTab, {5460, 420, 1695, 750}},
    {"Erop", kOptionTab, {5460, 1260, 1695, 750}},
    {"Lock", kOptionTab, {5460, 2100, 1695, 750}},
    {"SV Offset", kOptionTab, {7245, 420, 1695, 750}},
    {"Communication settings", kOptionTab, {7245, 1260, 1695, 1065}},
    {"Output Settings", kOutputTab, {1890, 420, 1695, 1065}},
    {"T/C", kCalibrateTab, {1890, 420, 1695, 2430}},
    {"PT", kCalibrateTab, {3675, 420, 1695, 1800}},
    {"mA", kCalibrateTab, {5460, 420, 1695, 1800}},
    {"mV", kCalibrateTab, {7245, 420, 1695, 1800}},
    {"V", kCalibrateTab, {7245, 2310, 1695, 1800}},
    {"Read-Only", kAuxTab, {1890, 420, 1695, 2010}},
    {"Alarm", kAuxTab, {3675, 420, 1695, 1485}},
    {"PV/SV", kAuxTab, {3675, 1995, 1695, 1065}},
    {"P.I.D Heating", kAuxTab, {5460, 420, 1695, 2850}},
    {"A/D", kAuxTab, {7245, 420, 1695, 1065}},
}};

// Tooltips for the boxes of registers 0 and 2; ZC37 uses them too.
inline constexpr sv kSetPointTip = "溫度設定點";
inline constexpr sv kOutputTip = "輸出百分比";

// rowsFromMap keeps this order, so each calibration frame lists its low pair first, then its high
// four (T/C: 46, 47, 56 to 59). Rows from 4096 up are looked up in the live-value table, not the
// map.
inline constexpr std::array<RowPlan, 87> kPlan{{
    {0, kControl, "0.0", kSetPointTip},
    {1, kControl, "0"},
    {2, kControl, "0", kOutputTip},
    {3, kControl, "OFF"},
    {4, kAlarm1, "0.0"},
    {5, kAlarm1, "0.0"},
    {6, kAlarm1, "A.OFF"},
    {7, kAlarm1, "NONE"},
    {8, kAlarm1, "00:00"},
    {9, kAlarm2, "0.0"},
    {10, kAlarm2, "0.0"},
    {11, kAlarm2, "A.OFF"},
    {12, kAlarm2, "NONE"},
    {13, kAlarm2, "00:00"},
    {14, kRamp, "0.0"},
    {15, kSoftStart, "00:00"},
    {16, kSoftStart, "0.0"},
    {17, kHeating, "0.0"},
    {18, kHeating, "0"},
    {19, kHeating, "0"},
    {20, kHeating, "0.0"},
    {21, kHeating, "0.0"},
    {22, kHeating, "0.0"},
    {23, kHeating, "1"},
    {24, kCooling, "0.0"},
    {25, kCooling, "0.0"},
    {26, kCooling, "0.0"},
    {27, kCooling, "1"},
    {28, kInputType, "TC_K"},
    {29, kMeasurement, "0"},
    {30, kMeasurement, "0"},
    {31, kMeasurement, "NONE"},
    {32, kMeasurement, "oC"},
    {33, kMeasurement, "0000."},
    {34, kAction, "REV"},
    {35, kRange, "0"},
    {36, kRange, "0"},
    {37, kFilter, "0.0"},
    {38, kTimeUnit, "MM:SS"},
    {39, kErop, "0000"},
    {40, kLock, "0110"},
    {41, kSvOffset, "0.0"},
    {42, kComm, "1"},
    {43, kComm, "19200"},
    {44, kOutput, "00000"},
    {45, kOutput, "00000"},
    {46, kTc, "00000"},
    {47, kTc, "00000"},
    {56, kTc, "00000"},
    {57, kTc, "00000"},
    {58, kTc, "00000"},
    {59, kTc, "00000"},
    {48, kPt, "00000"},
    {49, kPt, "00000"},
    {60, kPt, "00000"},
    {61, kPt, "00000"},
    {50, kMa, "00000"},
    {51, kMa, "00000"},
    {62, kMa, "00000"},
    {63, kMa, "00000"},
    {52, kMv, "00000"},
    {53, kMv, "00000"},
    {64, kMv, "00000"},
    {65, kMv, "00000"},
    {54, kV, "00000"},
    {55, kV, "00000"},
    {66, kV, "00000"},
    {67, kV, "00000"},
    {4096, kReadOnly, "0", {}, DarkRed},
    {4097, kReadOnly, "0"},
    {4098, kReadOnly, "0"},
    {4099, kReadOnly, "0"},
    {4100, kReadOnly, "0"},
    {4102, kAuxAlarm, "0"},
    {4104, kAuxAlarm, "0"},
    {4106, kAuxAlarm, "0"},
    {4107, kPvSv, "0"},
    {4108, kPvSv, "0", {}, DarkRed},
    {4109, kAuxHeating, "0", {}, DarkRed},
    {4110, kAuxHeating, "0", {}, DarkRed},
    {4111, kAuxHeating, "0"},
    {4112, kAuxHeating, "0"},
    {4113, kAuxHeating, "0"},
    {4114, kAuxHeating, "0"},
    {4115, kAuxHeating, "0"},
    {4116, kAd, "0"},
    {4117, kAd, "0"},
}};

// The same shape as the large windows' rule: text-box and list limits, then the baud-rate register
// 43.
inline constexpr EnterRule kEnter{55, 55, 43};

// A planned register that is missing from the map or the live table reaches the throw in
// entryShownAt and fails the build.
inline constexpr auto kRows = rowsFromMap(register_maps::kT3, register_maps::kT3LiveValues, kPlan);
inline constexpr ParameterLayout kLayout{"T3", "FM_T3_Parameter", "T3 Parameter", &kSmallWindow,
                                         kTabs, kOptionTab, kFrames, kRows, kEnter};
static_assert(checks::sound(kLayout));
static_assert(initialTextOf(kLayout, 40) == "0110");

}  // namespace dalmora::paramwin::t3

// ---- N5, N6, N8: the T3 window; only the lists of RUN and EROP differ, and those come from
// the family's map.
namespace dalmora::paramwin::n5 {

// Only the map changes, so the captions and list entries follow the N5 family, while the live
// boxes keep T3's captions.
inline constexpr auto kRows = rowsFromMap(register_maps::kN5, register_maps::kT3LiveValues, t3::kPlan);
inline constexpr ParameterLayout kLayout{"N5,N6,N8", "FM_N5_Parameter", "N5,N6,N8 Parameter", &kSmallWindow,
                                         t3::kTabs, t3::kOptionTab, t3::kFrames, kRows, t3::kEnter};
static_assert(checks::sound(kLayout));

}  // namespace dalmora::paramwin::n5

// ---- Q71: the T3 window with a second output (46, 47) in a taller "Output Settings" frame and
// every calibration register two higher. Its live-value boxes carry the T3 captions.
namespace dalmora::paramwin::q71 {

inline constexpr std::array<RowPlan, 2> kSecondOutput{{{46, t3::kOutput, "00000"}, {47, t3::kOutput, "00000"}}};
inline constexpr int kShift = static_cast<int>(kSecondOutput.size());

// Only the output frame grows, from 1065 to 1695, to hold four rows.
inline constexpr auto kFrames = [] {
    auto frames = t3::kFrames;
    frames[t3::kOutput].rect.height = 1695;
    return frames;
}();

// 87 + 2 = 89 rows. Rows are copied by value, so t3::kPlan itself does not change. A row from
// kQ71FirstMoved up to the live registers moves up by kShift; for example, 60 inside that range
// becomes 62.
inline constexpr auto kPlan = [] {
    std::array<RowPlan, t3::kPlan.size() + kSecondOutput.size()> plan{};
    std::size_t at = 0;
    for (RowPlan row : t3::kPlan) {
        if (row.reg >= register_maps::kQ71FirstMoved && row.reg < kFirstLiveRegister) row.reg += kShift;
        plan[at++] = row;
        // The test uses the shifted number. The array is filled only if exactly one row ends at
        // 45; a second match would write past its end, and constant evaluation rejects that.
        if (row.reg == 45) {
            for (const RowPlan& added : kSecondOutput) plan[at++] = added;
        }
    }
    return plan;
}();

inline constexpr auto kRows = rowsFromMap(register_maps::kQ71, register_maps::kT3LiveValues, kPlan);
// The limits are T3's 55 plus kShift; the baud-rate register stays at 43.
inline constexpr ParameterLayout kLayout{"Q71", "FM_Q71_Parameter", "Q71 Parameter", &kSmallWindow,
                                         t3::kTabs, t3::kOptionTab, kFrames, kRows, EnterRule{57, 57, 43}};
static_assert(checks::sound(kLayout));

}  // namespace dalmora::paramwin::q71
