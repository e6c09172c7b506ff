#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "drivers/choice_lists.h"
#include "drivers/record_files.h"
#include "drivers/register_map.h"
#include "panel/panel_layout.h"

// The register maps of HM15 and RWN5D8. HM15 is written out; RWN5D8 is HM15 with its program
// registers changed, which is all that is stated of it here. Both meters keep their settings as
// codes far from 0 (the decimal point as 82 to 85, the input type from 48 on): most of their
// lists are Fmt_Base_Choice with the code of each list's first entry.
namespace dalmora::register_maps {

// ---- Choice lists (position 0 first) ----------------------------------------------------------

inline constexpr std::array<sv, 3> kAutoTune{"NO", "YES1", "YES2"};
inline constexpr std::array<sv, 2> kNoYes{"NO", "YES"};
inline constexpr std::array<sv, 3> kRunMode{"STOP", "GO", "HOLD"};
inline constexpr std::array<sv, 10> kHM15Programs{"OFF",  "END1", "END2", "ENDA", "HOD1",
                                                  "HOD2", "HODA", "LOP1", "LOP2", "LOPA"};
inline constexpr std::array<sv, 12> kHM15InputType{"T/C J", "T/C K", "T/C T", "T/C E", "T/C B", "T/C R",
                                                   "T/C S", "T/C N", "T/C C", "D-PT",  "J-PT",  "LINE"};
inline constexpr std::array<sv, 3> kHM15Unit{"℃", "℉", "ENG"};
inline constexpr std::array<sv, 2> kHM15TimeUnit{"HHMM", "MMSS"};
inline constexpr std::array<sv, 18> kHM15AlarmFunction{
    "A_NONE", "A_HI", "A_LO", "A_DIFH", "A_DIFL", "A_BDHI", "A_BDLO", "A_TON", "A_TOFF",
    "B_NONE", "B_HI", "B_LO", "B_DIFH", "B_DIFL", "B_BDHI", "B_BDLO", "B_TON", "B_TOFF"};
inline constexpr std::array<sv, 4> kHM15AlarmMode{"NONE", "STDY", "LATH", "STLA"};
inline constexpr std::array<sv, 3> kHM15Patterns{"OFF", "PTN1", "PTN2"};
inline constexpr std::array<sv, 2> kPvSv{"PV", "SV"};
inline constexpr std::array<sv, 2> kSecondSetValue{"SP1", "SP2"};
// List U: the parameters a key of the meter's user level can be given (a Fmt_Key_Choice list);
// list P, its first 23, those of the P.I.D level.
inline constexpr std::array<sv, 26> kListU{"NONE", "A1SP", "A2SP", "AT",   "HAND", "OUTL", "RUN",
                                           "PROG", "PB",   "TI",   "TD",   "CT",   "CPB",  "CTI",
                                           "CTD",  "CCT",  "HYS1", "HYS2", "A1HY", "A2HY", "DB",
                                           "SPOF", "PVOF", "RAMP", "SSP",  "OUT"};
inline constexpr auto kListP = std::span(kListU).first<23>();
inline constexpr std::array<sv, 4> kRwnPrograms{"PTN1", "PTN2", "PTN3", "PTN4"};

// ---- Frames (the window's groups) -------------------------------------------------------------

namespace hm15_groups {
inline constexpr sv kControl = "Control Settings";
inline constexpr sv kAlarm1 = "Alarm 1";
inline constexpr sv kAlarm2 = "Alarm 2";
inline constexpr sv kHeating = "P.I.D Heating";
inline constexpr sv kCooling = "P.I.D Cooling";
inline constexpr sv kOffset = "PV/SV Offset";
inline constexpr sv kMeasurement = "Measurement Unit";
inline constexpr sv kRange = "Measurement range";
inline constexpr sv kComm = "Communication settings";
inline constexpr sv kOutput = "Output Settings";
inline constexpr sv kProgram = "Program Setting";
inline constexpr sv kFactUser = "User";
inline constexpr sv kFactPid = "P.I.D";
}  // namespace hm15_groups

// Program registers 40 to 87: sixteen HM15 segments (or four RWN5D8 patterns of four steps), each
// a set point, a ramp time and a soak time.
inline constexpr int kFirstProgramRegister = 40;
inline constexpr int kProgramRegisterCount = 48;
inline constexpr std::array<sv, 16> kSpCaptions{"SP1", "SP2",  "SP3",  "SP4",  "SP5",  "SP6",  "SP7",  "SP8",
                                                "SP9", "SP10", "SP11", "SP12", "SP13", "SP14", "SP15", "SP16"};
inline constexpr std::array<sv, 16> kRtCaptions{"RT1", "RT2",  "RT3",  "RT4",  "RT5",  "RT6",  "RT7",  "RT8",
                                                "RT9", "RT10", "RT11", "RT12", "RT13", "RT14", "RT15", "RT16"};
inline constexpr std::array<sv, 16> kStCaptions{"ST1", "ST2",  "ST3",  "ST4",  "ST5",  "ST6",  "ST7",  "ST8",
                                                "ST9", "ST10", "ST11", "ST12", "ST13", "ST14", "ST15", "ST16"};
inline constexpr std::array<sv, 16> kSegmentFrames{"Seg 1",  "Seg 2",  "Seg 3",  "Seg 4",  "Seg 5",  "Seg 6",
                                                   "Seg 7",  "Seg 8",  "Seg 9",  "Seg 10", "Seg 11", "Seg 12",
                                                   "Seg 13", "Seg 14", "Seg 15", "Seg 16"};
inline constexpr std::array<sv, 4> kPatternFrames{"PTN 1", "PTN 2", "PTN 3", "PTN 4"};

// The sixteen program steps of three registers from register 40: step n (0-based) in group
// groups[n / perGroup], captioned SP, RT, ST with its number in its group (n % perGroup + 1) or,
// with one step per group, its number among all (n + 1). The times as `timeFormat`.
constexpr std::array<RegisterSpec, kProgramRegisterCount> programRegisters(std::span<const sv> groups, int perGroup,
                                                                           Format timeFormat) {
    std::array<RegisterSpec, kProgramRegisterCount> table{};
    for (int n = 0; n < kProgramRegisterCount / 3; ++n) {
        const auto number = static_cast<std::size_t>(perGroup == 1 ? n : n % perGroup);
        const sv group = groups[static_cast<std::size_t>(n / perGroup)];
        const int reg = kFirstProgramRegister + 3 * n;
        const auto at = static_cast<std::size_t>(3 * n);
        table[at] = {reg, kSpCaptions[number], group, Format::Fmt_DP};
        table[at + 1] = {reg + 1, kRtCaptions[number], group, timeFormat};
        table[at + 2] = {reg + 2, kStCaptions[number], group, timeFormat};
    }
    return table;
}

// ---- HM15 -------------------------------------------------------------------------------------

// Parameters 0 to 139 (one read-all of 140 registers) but for 98 to 103 and 126 to 135, which
// the console leaves alone. The baud rate (37) is shown, never written.
namespace hm15_detail {
using namespace hm15_groups;
using enum Format;

inline constexpr std::array<RegisterSpec, 40> kSettings{{
    {0, "SV", kControl, Fmt_DP},
    {1, "A1SP", kAlarm1, Fmt_DP},
    {2, "A2SP", kAlarm2, Fmt_DP},
    baseChoice(3, "AT", kControl, kAutoTune, 26, 28),
    baseChoice(4, "HAND", kControl, kNoYes, 64, 65),
    {5, "OUTL", kControl, Fmt_Tenths},
    baseChoice(6, "RUN", kControl, kRunMode, 68, 70),
    baseChoice(7, "PROG", kControl, kHM15Programs, 102, 111),
    {8, "PB", kHeating, Fmt_Tenths},
    {9, "TI", kHeating, Fmt_Integer},
    {10, "TD", kHeating, Fmt_Integer},
    {11, "CT", kHeating, Fmt_Integer},
    {12, "CPB", kCooling, Fmt_Tenths},
    {13, "CTI", kCooling, Fmt_Integer},
    {14, "CTD", kCooling, Fmt_Integer},
    {15, "CCT", kCooling, Fmt_Integer},
    {16, "HYS1", kHeating, Fmt_DP},
    {17, "HYS2", kCooling, Fmt_DP},
    {18, "A1HY", kAlarm1, Fmt_DP},
    {19, "A2HY", kAlarm2, Fmt_DP},
    {20, "DB", kCooling, Fmt_DP},
    {21, "SPOF", kOffset, Fmt_DP},
    {22, "PVOF", kOffset, Fmt_DP},
    baseChoice(23, "LOCK", "Lock", kBits, 32, 47),
    baseChoice(24, "TYPE", "Input Type", kHM15InputType, 48, 59),
    baseChoice(25, "UNIT", kMeasurement, kHM15Unit, 23, 25),
    baseChoice(26, "DP", kMeasurement, kDecimalPoint, 82, 85),
    baseChoice(27, "ACT", "Control Action", kAction, 66, 67),
    {28, "LOLT", kRange, Fmt_DP},
    {29, "HILT", kRange, Fmt_DP},
    {30, "FILT", "Filter settings", Fmt_Tenths},
    baseChoice(31, "PTME", "Time unit", kHM15TimeUnit, 80, 81),
    {32, "A1FU", kAlarm1, Fmt_Alarm_Choice, kHM15AlarmFunction},
    baseChoice(33, "A1MD", kAlarm1, kHM15AlarmMode, 90, 93),
    {34, "A2FU", kAlarm2, Fmt_Alarm_Choice, kHM15AlarmFunction},
    baseChoice(35, "A2MD", kAlarm2, kHM15AlarmMode, 90, 93),
    {36, "ADDR", kComm, Fmt_Integer},
    // A wrong baud rate would cut the meter off the line.
    baseChoice(37, "BAUD", kComm, kBaud, 60, 63, false),
    baseChoice(38, "PTN", kProgram, kHM15Patterns, 29, 31),
    {39, "BAND", kProgram, Fmt_DP},
}};

inline constexpr std::array<RegisterSpec, 10> kOutputs{{
    {88, "CH01", kOutput, Fmt_Integer},
    {89, "CL01", kOutput, Fmt_Integer},
    {90, "CH02", kOutput, Fmt_Integer},
    {91, "CL02", kOutput, Fmt_Integer},
    {92, "RTSH", kOutput, Fmt_Integer},
    {93, "RTSL", kOutput, Fmt_Integer},
    baseChoice(94, "PVSV", kOutput, kPvSv, 88, 89),
    baseChoice(95, "SV2", kOutput, kSecondSetValue, 86, 87),
    {96, "MR", kHeating, Fmt_Tenths},
    {97, "AR", kHeating, Fmt_Tenths},
}};

// Which parameter each key of the user level (1-02 to 1-08) and of the P.I.D level (2-01 to
// 2-15) calls up.
inline constexpr std::array<RegisterSpec, 22> kKeys{{
    {104, "1-02", kFactUser, Fmt_Key_Choice, kListU},
    {105, "1-03", kFactUser, Fmt_Key_Choice, kListU},
    {106, "1-04", kFactUser, Fmt_Key_Choice, kListU},
    {107, "1-05", kFactUser, Fmt_Key_Choice, kListU},
    {108, "1-06", kFactUser, Fmt_Key_Choice, kListU},
    {109, "1-07", kFactUser, Fmt_Key_Choice, kListU},
    {110, "1-08", kFactUser, Fmt_Key_Choice, kListU},
    baseChoice(111, "2-01", kFactPid, kListP, 0, 22),
    baseChoice(112, "2-02", kFactPid, kListP, 0, 22),
    baseChoice(113, "2-03", kFactPid, kListP, 0, 22),
    baseChoice(114, "2-04", kFactPid, kListP, 0, 22),
    baseChoice(115, "2-05", kFactPid, kListP, 0, 22),
    baseChoice(116, "2-06", kFactPid, kListP, 0, 22),
    baseChoice(117, "2-07", kFactPid, kListP, 0, 22),
    baseChoice(118, "2-08", kFactPid, kListP, 0, 22),
    baseChoice(119, "2-09", kFactPid, kListP, 0, 22),
    baseChoice(120, "2-10", kFactPid, kListP, 0, 22),
    baseChoice(121, "2-11", kFactPid, kListP, 0, 22),
    baseChoice(122, "2-12", kFactPid, kListP, 0, 22),
    baseChoice(123, "2-13", kFactPid, kListP, 0, 22),
    baseChoice(124, "2-14", kFactPid, kListP, 0, 22),
    baseChoice(125, "2-15", kFactPid, kListP, 0, 22),
}};

inline constexpr std::array<RegisterSpec, 4> kRampAndCut{{
    {136, "RAMP", "Ramp", Fmt_DP},
    {137, "SSP", "Soft-start", Fmt_DP},
    {138, "OUT", "Soft-start", Fmt_Tenths},
    baseChoice(139, "CUT", kMeasurement, kCut, 147, 150),
}};

}  // namespace hm15_detail

inline constexpr auto kHM15Parameters =
    joined(hm15_detail::kSettings, programRegisters(kSegmentFrames, 1, Format::Fmt_Unsigned), hm15_detail::kOutputs,
           hm15_detail::kKeys, hm15_detail::kRampAndCut);
static_assert(kHM15Parameters.size() == 124);

inline constexpr std::array<RegisterRange, 2> kHM15Skipped{{{98, 103}, {126, 135}}};

// Live values 4096 to 4124: the block polled 29 registers at a time. The two alarm delays are
// register pairs (low word first), kept under their second register.
inline constexpr std::array<RegisterSpec, 27> kHM15LiveValues{{
    {4096, "PVPVOF", {}, Format::Fmt_DP, {}, false},  // red PV digits of the tile
    {4097, "OUT1", {}, Format::Fmt_Tenths, {}, false},
    {4098, "OUT2", {}, Format::Fmt_Tenths, {}, false},
    {4099, "FLAG", {}, Format::Fmt_Hex16, {}, false},  // status word: the lamps
    {4100, "MCODE", {}, Format::Fmt_Hex16, {}, false},
    {4101, "AFLAG", {}, Format::Fmt_Hex16, {}, false},
    {4102, "ALM1_T", {}, Format::Fmt_Time32, {}, false},
    {4104, "ALM2_T", {}, Format::Fmt_Time32, {}, false},
    {4106, "ROOMT", {}, Format::Fmt_Tenths, {}, false},
    {4107, "PV0", {}, Format::Fmt_Tenths, {}, false},
    {4108, "SV0", {}, Format::Fmt_Tenths, {}, false},
    {4109, "SVSVOF", {}, Format::Fmt_DP, {}, false},  // green SV digits
    {4110, "ET0", {}, Format::Fmt_Tenths, {}, false},
    {4111, "ET1", {}, Format::Fmt_Tenths, {}, false},
    {4112, "ET2", {}, Format::Fmt_Tenths, {}, false},
    {4113, "PBAND", {}, Format::Fmt_Tenths, {}, false},
    {4114, "ARW", {}, Format::Fmt_Tenths, {}, false},
    {4115, "POUT", {}, Format::Fmt_Tenths, {}, false},
    {4116, "IOUT", {}, Format::Fmt_Tenths, {}, false},
    {4117, "DOUT", {}, Format::Fmt_Tenths, {}, false},
    {4118, "CPOUT", {}, Format::Fmt_Tenths, {}, false},
    {4119, "A/D 0", {}, Format::Fmt_Integer, {}, false},
    {4120, "A/D 1", {}, Format::Fmt_Integer, {}, false},
    {4121, "PL", {}, Format::Fmt_Tenths, {}, false},
    {4122, "PH", {}, Format::Fmt_Tenths, {}, false},
    {4123, "TOF", {}, Format::Fmt_Time16, {}, false},  // the auto-tune's off and on times
    {4124, "TON", {}, Format::Fmt_Time16, {}, false},
}};

// ---- RWN5D8: HM15 with four programs of four steps -----------------------------------------------

// PROG picks one of the four patterns; PTN is typed in; the step times may be negative.
inline constexpr std::array<RegisterSpec, 2> kRwnSettingChanges{{
    baseChoice(7, "PROG", hm15_groups::kControl, kRwnPrograms, 103, 106),
    {38, "PTN", hm15_groups::kProgram, Format::Fmt_Integer},
}};

// `base` with every entry whose address one of the `changes` has replaced by it.
template <std::size_t N>
constexpr std::array<RegisterSpec, N> withReplaced(const std::array<RegisterSpec, N>& base,
                                                   std::span<const RegisterSpec> changes) {
    std::array<RegisterSpec, N> table = base;
    for (const RegisterSpec& change : changes) {
        for (RegisterSpec& entry : table) {
            if (entry.address == change.address) entry = change;
        }
    }
    return table;
}

inline constexpr auto kRwnProgramRegisters = programRegisters(kPatternFrames, 4, Format::Fmt_Integer);
inline constexpr auto kRWN5D8Parameters =
    withReplaced(withReplaced(kHM15Parameters, kRwnSettingChanges), kRwnProgramRegisters);

// ---- The models -------------------------------------------------------------------------------

inline constexpr DecimalPointCodes kHM15DpCodes{82};  // "DP" 82 to 85: none to three decimals

// The last number of each is the station address ("ADDR").
inline constexpr ModelMap kHM15{"HM15", kHM15Parameters, kHM15LiveValues, 26, 139, kHM15Record,
                                kHM15PanelInputs, kHM15DpCodes, kHM15Skipped, 36};
inline constexpr ModelMap kRWN5D8{"RWN5D8", kRWN5D8Parameters, kHM15LiveValues, 26, 139, kRWN5D8Record,
                                  kHM15PanelInputs, kHM15DpCodes, kHM15Skipped, 36};

}  // namespace dalmora::register_maps
