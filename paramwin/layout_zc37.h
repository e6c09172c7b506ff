/*
 * Builds the ZC37 parameter window at compile time, in the same scheme as T3. Tab and frame enums
 * give positions in kTabs and kFrames, one RowPlan places each box, and rowsFromMap fills in
 * captions, kinds and lists from the ZC37 maps. ZC37 has no second alarm, cooling, soft start or
 * output frames, so its registers run on without those blocks and every number after the first
 * alarm differs from T3's. Only the two tooltips come from t3.
 */
#pragma once

#include <array>
#include <string_view>

#include "drivers/register_maps.h"
#include "paramwin/layout.h"
#include "paramwin/layout_rows.h"
#include "paramwin/layout_t3.h"

// The ZC37 window: one alarm, no soft start, no cooling, no output tab, its own numbering.
namespace dalmora::paramwin::zc37 {

using sv = std::string_view;
using enum ValueColour;

// Nine-character captions, padded like T3's, with no Soft or Output tab.
inline constexpr std::array<sv, 5> kTabs{"Alarm    ", "P.I.D    ", "Option   ", "Calibrate", "Aux      "};
// The values index kTabs and must keep its order.
enum Tab : int { kAlarmTab, kPidTab, kOptionTab, kCalibrateTab, kAuxTab };

// The order must match kFrames, whose size kFrameCount sets.
enum Frame : int {
    kControl, kAlarm1, kHeating, kInputType, kMeasurement, kRange, kFilter, kTimeUnit, kErop, kLock,
    kSvOffset, kComm, kTc, kPt, kMa, kMv, kV, kReadOnly, kAuxAlarm, kAuxHeating, kAd, kFrameCount
};

// P.I.D Heating is 3690 high, against T3's 2640, because it holds ten rows (registers 9 to 18)
// where T3 has seven.
inline constexpr std::array<LayoutFrame, kFrameCount> kFrames{{
    {"Control Settings", kAllTabs, {210, 525, 1695, 1695}},
    {"Alarm 1", kAlarmTab, {1890, 420, 1695, 2010}},
    {"P.I.D Heating", kPidTab, {1890, 420, 1695, 3690}},
    {"Input Type", kOptionTab, {1890, 420, 1695, 960}},
    {"Measurement Unit", kOptionTab, {1890, 1485, 1695, 2010}},
    {"Measurement range", kOptionTab, {3675, 420, 1695, 1065}},
    {"Filter settings", kOptionTab, {3675, 1575, 1695, 750}},
    {"Time unit", kOptionTab, {5460, 420, 1695, 750}},
    {"Erop", kOptionTab, {5460, 1260, 1695, 750}},
    {"Lock", kOptionTab, {5460, 2100, 1695, 750}},
    {"SV Offset", kOptionTab, {7245, 420, 1695, 750}},
    {"Communication settings", kOptionTab, {7245, 1260, 1695, 1065}},
    {"T/C", kCalibrateTab, {1890, 435, 1695, 2430}},
    {"PT", kCalibrateTab, {3675, 435, 1695, 1800}},
    {"mA", kCalibrateTab, {5460, 435, 1695, 1800}},
    {"mV", kCalibrateTab, {7245, 435, 1695, 1800}},
    {"V", kCalibrateTab, {7245, 2325, 1695, 1800}},
    {"Read-Only", kAuxTab, {1890, 420, 1695, 2010}},
    {"Alarm", kAuxTab, {3675, 435, 1695, 750}},
    {"P.I.D Heating", kAuxTab, {5460, 435, 1695, 3270}},
    {"A/D", kAuxTab, {7245, 435, 1695, 1065}},
}};

// Registers 48 and 50 have no box: the pairs 48-49 and 50-51 show in the boxes of 49 and 51.
inline constexpr std::array<RowPlan, 72> kPlan{{
    {0, kControl, "0.0", t3::kSetPointTip},
    {1, kControl, "0"},
    {2, kControl, "0", t3::kOutputTip},
    {3, kControl, "OFF"},
    {4, kAlarm1, "0.0"},
    {5, kAlarm1, "0.0"},
    {6, kAlarm1, "A.OFF"},
    {7, kAlarm1, "NONE"},
    {8, kAlarm1, "00:00"},
    {9, kHeating, "0.0"},
    {10, kHeating, "0"},
    {11, kHeating, "0"},
    {12, kHeating, "0.0"},
    {13, kHeating, "0.0"},
    {14, kHeating, "0.0"},
    {15, kHeating, "0.0"},
    {16, kHeating, "0.0"},
    {17, kHeating, "0.0"},
    {18, kHeating, "1"},
    {19, kInputType, "TC_K"},
    {20, kMeasurement, "0"},
    {21, kMeasurement, "0"},
    {22, kMeasurement, "NONE"},
    {23, kMeasurement, "oC"},
    {24, kMeasurement, "0000."},
    {25, kRange, "0"},
    {26, kRange, "0"},
    {27, kFilter, "0.0"},
    {28, kTimeUnit, "MM:SS"},
    {29, kErop, "0000"},
    {30, kLock, "0101"},
    {31, kSvOffset, "0.0"},
    {32, kComm, "1"},
    {33, kComm, "19200"},
    {34, kTc, "00000"},
    {35, kTc, "00000"},
    {44, kTc, "00000"},
    {45, kTc, "00000"},
    {46, kTc, "00000"},
    {47, kTc, "00000"},
    {36, kPt, "00000"},
    {37, kPt, "00000"},
    {49, kPt, "00000"},
    {51, kPt, "00000"},
    {38, kMa, "00000"},
    {39, kMa, "00000"},
    {52, kMa, "00000"},
    {53, kMa, "00000"},
    {40, kMv, "00000"},
    {41, kMv, "00000"},
    {54, kMv, "00000"},
    {55, kMv, "00000"},
    {42, kV, "00000"},
    {43, kV, "00000"},
    {56, kV, "00000"},
    {57, kV, "00000"},
    {4096, kReadOnly, "0", {}, DarkRed},
    {4097, kReadOnly, "0"},
    {4098, kReadOnly, "0"},
    {4099, kReadOnly, "0"},
    {4100, kReadOnly, "0"},
    {4102, kAuxAlarm, "0"},
    {4103, kAuxHeating, "0"},
    {4104, kAuxHeating, "0", {}, DarkRed},
    {4105, kAuxHeating, "0", {}, DarkRed},
    {4106, kAuxHeating, "0", {}, DarkRed},
    {4107, kAuxHeating, "0"},
    {4108, kAuxHeating, "0"},
    {4109, kAuxHeating, "0"},
    {4110, kAuxHeating, "0"},
    {4111, kAd, "0"},
    {4112, kAd, "0"},
}};

// entryShownAt matches the box number against the register each map entry shows at. That lets the
// rows for 49 and 51 pick up the pair entries kept under them.
inline constexpr auto kRows = rowsFromMap(register_maps::kZC37, register_maps::kZC37LiveValues, kPlan);
// Limit 43 is the last low calibration register (V, 42 and 43); 33 is the baud-rate Comm row, with
// initial text 19200.
inline constexpr ParameterLayout kLayout{"ZC37", "FM_ZC37_Parameter", "ZC37 Parameter", &kSmallWindow,
                                         kTabs, kOptionTab, kFrames, kRows, EnterRule{43, 43, 33}};
static_assert(checks::sound(kLayout));

}  // namespace dalmora::paramwin::zc37
