/*
 * Tests the conversions between a meter's register words and the text an operator sees and edits.
 * decodeValue turns words into text for each Format, decodeRegister first picks those words out of
 * an answer frame, encodeValue turns an edited text back into the value to write, and choiceIndex
 * and choiceValue map between a choice list's positions and register values. The parameterized
 * suites use kRunChoices as their list and take each test's name from the case's name field. The
 * last test checks that decoding and then encoding gives back every 16-bit value for the numeric
 * formats.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/formats.h"
#include "formats/number_cases.h"
#include "link/bytes.h"
#include "link/error.h"

namespace dalmora {
namespace {

// Seven entries, so Fmt_Choice shows words 0 to 6 directly; the cases show 7 and 0xFFFF falling
// back to the first entry, "OFF".
constexpr std::array<std::string_view, 7> kRunChoices{"OFF", "ON", "AT1", "AT2", "MAN", "PROG", "HOLD"};

// ---------------------------------------------------------------- decoding

struct DecodeCase {
    // Becomes the suffix of the test's name through the instantiation's lambda, so it must be a
    // unique, valid gtest name.
    const char* name;
    Format format;
    std::vector<std::uint16_t> words;  // first register first
    // Read only by Fmt_DP in these cases; the integer and unsigned cases pass 3 to show it is
    // ignored.
    std::int32_t dp;
    const char* text;
};

class DecodeText : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeText, readsAsTheMeterMeansIt) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(decodeValue(c.format, c.words, c.dp, kRunChoices), c.text);
}

// Worked cases: tenths 0x04D2 is 1234, so "123.4", and 0xFFFB is -5, so "-0.5". Time32 counts
// tenths of a second with the low word first: 12345 / 600 gives 20 minutes, and the remaining 345
// tenths give 34 seconds, so "20:34". A remainder keeps its sign: -100 reads "00:-10". Time16
// gives hours:minutes:seconds:tenths, so 601 reads "00:01:00:1". A Fmt_DP count outside 0 to 3
// reads as a plain integer.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeText,
    ::testing::Values(
        DecodeCase{"integerAllOnesIsMinusOne", Format::Fmt_Integer, {0xFFFF}, 0, "-1"},
        DecodeCase{"integerHighest", Format::Fmt_Integer, {0x7FFF}, 0, "32767"},
        DecodeCase{"integerLowest", Format::Fmt_Integer, {0x8000}, 0, "-32768"},
        DecodeCase{"integerZero", Format::Fmt_Integer, {0x0000}, 0, "0"},
        DecodeCase{"integerIgnoresDp", Format::Fmt_Integer, {0x04D2}, 3, "1234"},
        DecodeCase{"tenths", Format::Fmt_Tenths, {0x04D2}, 0, "123.4"},
        DecodeCase{"tenthsNegativeBelowOne", Format::Fmt_Tenths, {0xFFFB}, 0, "-0.5"},
        DecodeCase{"tenthsZero", Format::Fmt_Tenths, {0x0000}, 0, "0.0"},
        DecodeCase{"tenthsLowest", Format::Fmt_Tenths, {0x8000}, 0, "-3276.8"},
        DecodeCase{"hundredths", Format::Fmt_Hundredths, {0x04D2}, 0, "12.34"},
        DecodeCase{"hundredthsKeepsInnerZero", Format::Fmt_Hundredths, {0x0005}, 0, "0.05"},
        DecodeCase{"hundredthsMinusOne", Format::Fmt_Hundredths, {0xFFFF}, 0, "-0.01"},
        DecodeCase{"dp3", Format::Fmt_DP, {0x04D2}, 3, "1.234"},
        DecodeCase{"dp2", Format::Fmt_DP, {0x04D2}, 2, "12.34"},
        DecodeCase{"dp1", Format::Fmt_DP, {0x04D2}, 1, "123.4"},
        DecodeCase{"dp0", Format::Fmt_DP, {0x04D2}, 0, "1234"},
        DecodeCase{"dp5StoredReadsInteger", Format::Fmt_DP, {0x04D2}, 5, "1234"},
        DecodeCase{"dpNegativeStoredReadsInteger", Format::Fmt_DP, {0x04D2}, -1, "1234"},
        DecodeCase{"dp3Negative", Format::Fmt_DP, {0xFFFB}, 3, "-0.005"},
        DecodeCase{"hex16", Format::Fmt_Hex16, {0x0A0B}, 0, "0A0B"},
        DecodeCase{"hex16PadsEachByte", Format::Fmt_Hex16, {0x00FF}, 0, "00FF"},
        DecodeCase{"hex16Uppercase", Format::Fmt_Hex16, {0xBEEF}, 0, "BEEF"},
        DecodeCase{"hex32SecondRegisterFirst", Format::Fmt_Hex32, {0x0A0B, 0x0C0D}, 0, "0C0D0A0B"},
        DecodeCase{"time32AllOnesIsMinusOne", Format::Fmt_Time32, {0xFFFF, 0xFFFF}, 0, "-1"},
        DecodeCase{"time32LowWordFirst", Format::Fmt_Time32, {0x3039, 0x0000}, 0, "20:34"},
        DecodeCase{"time32HighWord", Format::Fmt_Time32, {0x0000, 0x0001}, 0, "109:13"},
        DecodeCase{"time32Zero", Format::Fmt_Time32, {0x0000, 0x0000}, 0, "00:00"},
        DecodeCase{"time32OneMinute", Format::Fmt_Time32, {600, 0x0000}, 0, "01:00"},
        DecodeCase{"time32MinusTwoTruncatesToZero", Format::Fmt_Time32, {0xFFFE, 0xFFFF}, 0, "00:00"},
        DecodeCase{"time32NegativeMinutes", Format::Fmt_Time32, {0xF448, 0xFFFF}, 0, "-05:00"},
        DecodeCase{"time32RemainderTakesSign", Format::Fmt_Time32, {0xFF9C, 0xFFFF}, 0, "00:-10"},
        DecodeCase{"time32Largest", Format::Fmt_Time32, {0xFFFF, 0x7FFF}, 0, "3579139:24"},
        DecodeCase{"time32Smallest", Format::Fmt_Time32, {0x0000, 0x8000}, 0, "-3579139:-24"},
        DecodeCase{"choiceLastEntry", Format::Fmt_Choice, {6}, 0, "HOLD"},
        DecodeCase{"choicePastTheEndIsFirst", Format::Fmt_Choice, {7}, 0, "OFF"},
        DecodeCase{"choiceIsUnsigned", Format::Fmt_Choice, {0xFFFF}, 0, "OFF"},
        DecodeCase{"unsignedAllOnes", Format::Fmt_Unsigned, {0xFFFF}, 0, "65535"},
        DecodeCase{"unsignedIgnoresDp", Format::Fmt_Unsigned, {0x8000}, 3, "32768"},
        DecodeCase{"time16OneMinuteAndATenth", Format::Fmt_Time16, {0x0259}, 0, "00:01:00:1"},
        DecodeCase{"time16Largest", Format::Fmt_Time16, {0xFFFF}, 0, "01:49:13:5"},
        DecodeCase{"time16Zero", Format::Fmt_Time16, {0x0000}, 0, "00:00:00:0"},
        DecodeCase{"time16OneHour", Format::Fmt_Time16, {36000}, 0, "01:00:00:0"},
        DecodeCase{"time16JustBelowAnHour", Format::Fmt_Time16, {35999}, 0, "00:59:59:9"}),
    [](const auto& info) { return std::string(info.param.name); });

// The HM15 family's lists: which value selects which position, and what a position writes.
constexpr std::array<std::string_view, 10> kProgramChoices{"OFF",  "END1", "END2", "ENDA", "HOD1",
                                                           "HOD2", "HODA", "LOP1", "LOP2", "LOPA"};
// Positions 0 to 22 stand for the values 0 to 22, and positions 23 to 25 (RAMP, SSP, OUT) for 144
// to 146; the cases show any other value reading NONE, which writes 0.
constexpr std::array<std::string_view, 26> kKeyChoices{
    "NONE", "A1SP", "A2SP", "AT",   "HAND", "OUTL", "RUN",  "PROG", "PB",   "TI",   "TD",   "CT",  "CPB",
    "CTI",  "CTD",  "CCT",  "HYS1", "HYS2", "A1HY", "A2HY", "DB",   "SPOF", "PVOF", "RAMP", "SSP", "OUT"};
// The cases map values 71 to 79 to the A entries and 151 to 159 to the B entries; any other value
// reads A_NONE, which writes 71.
constexpr std::array<std::string_view, 18> kAlarmChoices{
    "A_NONE", "A_HI", "A_LO", "A_DIFH", "A_DIFL", "A_BDHI", "A_BDLO", "A_TON", "A_TOFF",
    "B_NONE", "B_HI", "B_LO", "B_DIFH", "B_DIFL", "B_BDHI", "B_BDLO", "B_TON", "B_TOFF"};

struct ChoiceCase {
    Format format;
    // A span, so lists of different sizes fit in one case table.
    std::span<const std::string_view> choices;
    // Used only by Fmt_Base_Choice, where position = value - base; for example, with base 102 the
    // value 105 is position 3, "ENDA".
    int base;
    std::uint16_t value;
    const char* text;
    std::int32_t writes;  // what the entry shown writes back
};

TEST(ChoiceFormats, aValueSelectsItsEntryAndTheEntryWritesItBack) {
    const std::vector<ChoiceCase> cases{
        {Format::Fmt_Base_Choice, kProgramChoices, 102, 105, "ENDA", 105},
        {Format::Fmt_Base_Choice, kProgramChoices, 102, 102, "OFF", 102},
        {Format::Fmt_Base_Choice, kProgramChoices, 102, 111, "LOPA", 111},
        {Format::Fmt_Base_Choice, kProgramChoices, 102, 101, "OFF", 102},  // below the list
        {Format::Fmt_Base_Choice, kProgramChoices, 102, 112, "OFF", 102},  // above it
        {Format::Fmt_Base_Choice, kProgramChoices, 102, 0, "OFF", 102},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 145, "SSP", 145},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 144, "RAMP", 144},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 146, "OUT", 146},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 22, "PVOF", 22},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 1, "A1SP", 1},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 23, "NONE", 0},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 143, "NONE", 0},
        {Format::Fmt_Key_Choice, kKeyChoices, 0, 147, "NONE", 0},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 152, "B_HI", 152},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 71, "A_NONE", 71},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 79, "A_TOFF", 79},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 151, "B_NONE", 151},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 159, "B_TOFF", 159},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 80, "A_NONE", 71},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 150, "A_NONE", 71},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 160, "A_NONE", 71},
        {Format::Fmt_Alarm_Choice, kAlarmChoices, 0, 0, "A_NONE", 71},
    };
    // Each value is decoded and its text encoded again, so a value outside the list writes the
    // fallback entry's value rather than itself; for example, 101 reads "OFF" and writes 102.
    for (const ChoiceCase& c : cases) {
        const std::vector<std::uint16_t> word{c.value};
        const std::string text = decodeValue(c.format, word, 0, c.choices, c.base);
        EXPECT_EQ(text, c.text) << static_cast<int>(c.format) << " value " << c.value;
        EXPECT_EQ(encodeValue(c.format, text, 0, c.choices, c.base), c.writes) << text;
    }
}

TEST(ChoiceFormats, positionsWriteTheirValuesAndAPositionOutsideTheListWritesNothing) {
    struct Row {
        Format format;
        int base;
        int size;
        int position;
        std::optional<std::int32_t> value;
    };
    // Traced rows: alarm position 10 is the second B entry, 151 + 1 = 152; key position 23 is 144;
    // base 82 with position 1 gives 83.
    const std::vector<Row> rows{
        {Format::Fmt_Alarm_Choice, 0, 18, 10, 152}, {Format::Fmt_Alarm_Choice, 0, 18, 8, 79},
        {Format::Fmt_Alarm_Choice, 0, 18, 9, 151},  {Format::Fmt_Alarm_Choice, 0, 18, 17, 159},
        {Format::Fmt_Key_Choice, 0, 26, 23, 144},   {Format::Fmt_Key_Choice, 0, 26, 22, 22},
        {Format::Fmt_Base_Choice, 82, 4, 1, 83},    {Format::Fmt_Base_Choice, 103, 4, 3, 106},
        {Format::Fmt_Choice, 0, 7, 6, 6},
        // -1: a typed text no entry matches. Base - 1 or 70 would be a real setting.
        {Format::Fmt_Base_Choice, 82, 4, -1, std::nullopt}, {Format::Fmt_Base_Choice, 82, 4, 4, std::nullopt},
        {Format::Fmt_Alarm_Choice, 0, 18, -1, std::nullopt}, {Format::Fmt_Key_Choice, 0, 26, 26, std::nullopt},
        {Format::Fmt_Choice, 0, 7, -1, std::nullopt},
        {Format::Fmt_Integer, 0, 0, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(choiceValue(row.format, row.position, row.base, row.size), row.value)
            << static_cast<int>(row.format) << " position " << row.position;
    }
    // Unlike choiceValue, encodeValue reports unmatched text as -1 rather than as no value, the
    // same as Fmt_Choice does.
    EXPECT_EQ(encodeValue(Format::Fmt_Base_Choice, "LOP9", 0, kProgramChoices, 102), -1);
}

TEST(ChoiceIndex, selectsTheValueUpToTheHighestIndexElseTheFirst) {
    struct Row {
        std::uint16_t word;
        int highest;
        int index;
    };
    // A word from 0 to highest selects itself, and any other word selects 0; with highest
    // negative, every word selects 0.
    for (const Row& row : {Row{4, 3, 0}, Row{3, 3, 3}, Row{0, 3, 0}, Row{0xFFFF, 13, 0},
                           Row{1, 1, 1}, Row{0, -1, 0}, Row{1, -1, 0}}) {
        EXPECT_EQ(choiceIndex(row.word, row.highest), row.index) << row.word << " of " << row.highest;
    }
}

// With an empty list the decoder gives an empty text instead of throwing.
TEST(DecodeChoice, anEmptyListGivesAnEmptyText) {
    EXPECT_EQ(decodeValue(Format::Fmt_Choice, std::vector<std::uint16_t>{0}, 0, {}), "");
}

TEST(DecodeRegister, readsRegisterKOfAnAnswer) {
    // 01 04 08 | reg0 04 D2 | reg1 30 39 | reg2 00 00 | reg3 FF FF | CRC (not looked at)
    const Bytes answer = {0x01, 0x04, 0x08, 0x04, 0xD2, 0x30, 0x39, 0x00, 0x00,
                          0xFF, 0xFF, 0x12, 0x34};
    EXPECT_EQ(decodeRegister(Format::Fmt_DP, answer, 0, 2), "12.34");
    // Time32 at register 1 reads registers 1 and 2 (0x3039, 0x0000); Hex32 at register 2 reads
    // registers 2 and 3 and shows register 3 first, "FFFF0000".
    EXPECT_EQ(decodeRegister(Format::Fmt_Time32, answer, 1, 0), "20:34");
    EXPECT_EQ(decodeRegister(Format::Fmt_Hex32, answer, 2, 0), "FFFF0000");
    EXPECT_EQ(decodeRegister(Format::Fmt_Integer, answer, 3, 0), "-1");
}

TEST(DecodeRegister, aMissingByteIsError9) {
    // Six bytes: register 1 would need bytes 5 and 6, and only byte 5 is there. Time32 and Hex32
    // at register 0 also need register 1, and register 40 of Hex16 lies far past the end.
    const Bytes answer = {0x01, 0x04, 0x04, 0x04, 0xD2, 0x30};  // register 1 lacks its low byte
    for (const auto& [format, k] : {std::pair{Format::Fmt_Integer, std::size_t{1}},
                                    std::pair{Format::Fmt_Time32, std::size_t{0}},
                                    std::pair{Format::Fmt_Hex32, std::size_t{0}},
                                    std::pair{Format::Fmt_Hex16, std::size_t{40}}}) {
        try {
            (void)decodeRegister(format, answer, k, 0);
            // Reached only when decodeRegister returns instead of throwing.
            ADD_FAILURE() << "no error for register " << k;
        } catch (const Error& error) {
            // The error carries both the number and the fixed description text, and both are
            // checked.
            EXPECT_EQ(error.number(), error_number::kSubscriptOutOfRange);
            EXPECT_EQ(error.description(), "Subscript out of range");
        }
    }
}

TEST(DecodeValue, tooFewWordsForAPairIsError9) {
    const std::vector<std::uint16_t> one{0x1234};
    // A format reading two words throws on one word, and a one-word format throws on none.
    EXPECT_THROW((void)decodeValue(Format::Fmt_Time32, one, 0), Error);
    EXPECT_THROW((void)decodeValue(Format::Fmt_Integer, std::vector<std::uint16_t>{}, 0), Error);
}

// ---------------------------------------------------------------- the number of an edited text

TEST(LeadingNumber, readsTheNumberTheTextBeginsWith) {
    for (const testing::NumberCase& c : testing::leadingNumberCases()) {
        EXPECT_EQ(leadingNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

// Halves go to the even neighbour on both sides of zero, so -0.5 gives 0. Anything beyond the
// int32 range, the infinities included, is clamped to the nearest limit, and NaN gives 0.
TEST(RoundHalfEven, takesTheEvenNeighbourOfAHalfAndSaturates) {
    const double inf = std::numeric_limits<double>::infinity();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 2},       {3.5, 4},        {-2.5, -2},      {-3.5, -4},   {0.5, 0},
        {-0.5, 0},      {1.5, 2},        {2.4999, 2},     {2.5001, 3},  {-2.5001, -3},
        {123.00000000000001, 123},       {1e300, kMax},   {-1e300, kMin},
        {inf, kMax},    {-inf, kMin},    {2147483646.5, 2147483646},
        {std::nan(""), 0},
    };
    for (const auto& [value, rounded] : cases) {
        EXPECT_EQ(roundHalfEven(value), rounded) << value;
    }
}

// ---------------------------------------------------------------- encoding

struct EncodeCase {
    const char* name;
    Format format;
    const char* text;
    std::int32_t dp;
    // No value means the format is never written from text.
    std::optional<std::int32_t> value;
};

class EncodeText : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeText, givesTheWriteValue) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(encodeValue(c.format, c.text, c.dp, kRunChoices), c.value);
}

// Worked cases: "-1.5" in tenths is -15, written as 65536 - 15 = 65521. Only -32768 to -1 wraps
// this way: "-32769" stays negative, and "9999" at dp 1 gives 99990 unchanged. "0.25" at dp 1 is
// 2.5, which rounds to the even 2. The number ends at the first character that cannot continue it,
// so "00:30" gives 0, "&H1F" reads as hex 31, and "abc" gives 0. Entry matching is case-sensitive,
// so "hold" gives -1.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeText,
    ::testing::Values(
        EncodeCase{"tenthsNegativeTwosComplement", Format::Fmt_Tenths, "-1.5", 0, 65521},
        EncodeCase{"dp1HalfGoesToEven", Format::Fmt_DP, "0.25", 1, 2},
        EncodeCase{"dp1", Format::Fmt_DP, "12.3", 1, 123},
        EncodeCase{"dp0", Format::Fmt_DP, "12.3", 0, 12},
        EncodeCase{"dp3", Format::Fmt_DP, "1.5", 3, 1500},
        EncodeCase{"dpOtherIsTimesOne", Format::Fmt_DP, "7", 9, 7},
        EncodeCase{"integerNegative", Format::Fmt_Integer, "-5", 0, 65531},
        EncodeCase{"integerIgnoresDp", Format::Fmt_Integer, "5", 3, 5},
        EncodeCase{"numberEndsAtColon", Format::Fmt_Integer, "00:30", 0, 0},
        EncodeCase{"trailingLetters", Format::Fmt_Tenths, "12.5abc", 0, 125},
        EncodeCase{"hexText", Format::Fmt_Integer, "&H1F", 0, 31},
        EncodeCase{"hundredths", Format::Fmt_Hundredths, "-0.01", 0, 65535},
        EncodeCase{"halfBelowZeroRoundsToZero", Format::Fmt_Integer, "-0.5", 0, 0},
        EncodeCase{"negativeHalfToEven", Format::Fmt_Integer, "-2.5", 0, 65534},
        EncodeCase{"lowest16Bit", Format::Fmt_Integer, "-32768", 0, 32768},
        EncodeCase{"highestUnsigned", Format::Fmt_Integer, "65535", 0, 65535},
        EncodeCase{"aboveRangeUnchanged", Format::Fmt_DP, "9999", 1, 99990},
        EncodeCase{"belowRangeNotWrapped", Format::Fmt_Integer, "-32769", 0, -32769},
        EncodeCase{"farBelowRangeNotWrapped", Format::Fmt_Tenths, "-4000", 0, -40000},
        EncodeCase{"hugeSaturates", Format::Fmt_Integer, "1e400", 0,
                   std::numeric_limits<std::int32_t>::max()},
        EncodeCase{"hugeNegativeSaturates", Format::Fmt_Integer, "-1e20", 0,
                   std::numeric_limits<std::int32_t>::min()},
        EncodeCase{"noNumberIsZero", Format::Fmt_DP, "abc", 2, 0},
        EncodeCase{"choiceByEntry", Format::Fmt_Choice, "HOLD", 0, 6},
        EncodeCase{"choiceFirstEntry", Format::Fmt_Choice, "OFF", 0, 0},
        EncodeCase{"choiceNoMatchIsMinusOne", Format::Fmt_Choice, "hold", 0, -1},
        EncodeCase{"choiceEmptyIsMinusOne", Format::Fmt_Choice, "", 0, -1},
        EncodeCase{"hex16NeverWritten", Format::Fmt_Hex16, "00FF", 0, std::nullopt},
        EncodeCase{"hex32NeverWritten", Format::Fmt_Hex32, "1", 0, std::nullopt},
        EncodeCase{"time32NeverWritten", Format::Fmt_Time32, "20:34", 0, std::nullopt},
        EncodeCase{"time16NeverWritten", Format::Fmt_Time16, "00:01:00:1", 0, std::nullopt},
        EncodeCase{"unsignedMinusOneTwosComplement", Format::Fmt_Unsigned, "-1", 0, 65535},
        EncodeCase{"unsignedIgnoresDp", Format::Fmt_Unsigned, "60", 3, 60},
        EncodeCase{"unsignedHalfToEven", Format::Fmt_Unsigned, "60.5", 0, 60}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever a register shows, pressing Enter on the unedited box writes the same register value
// back: the text and the scaling agree for every 16-bit value.
TEST(RoundTrip, everyRegisterValueSurvivesDecodeAndEncode) {
    // Only formats whose text holds the whole value; choices, hex and times are left out because
    // their texts are never written back.
    const std::pair<Format, std::int32_t> formats[] = {
        {Format::Fmt_Integer, 0}, {Format::Fmt_Tenths, 0}, {Format::Fmt_Hundredths, 0},
        {Format::Fmt_DP, 0},      {Format::Fmt_DP, 1},     {Format::Fmt_DP, 2},
        {Format::Fmt_DP, 3},      {Format::Fmt_DP, 4},     {Format::Fmt_Unsigned, 0},
    };
    for (const auto& [format, dp] : formats) {
        int failures = 0;
        // A 32-bit counter, because a 16-bit one would wrap to 0 after 0xFFFF and never end the
        // loop; five failures per format stop the loop, which keeps the report short.
        for (std::uint32_t word = 0; word <= 0xFFFF && failures < 5; ++word) {
            const std::vector<std::uint16_t> words{static_cast<std::uint16_t>(word)};
            const std::string text = decodeValue(format, words, dp);
            const auto written = encodeValue(format, text, dp);
            // Compared as the unsigned register value: for example, Integer reads 0xFFFF as "-1",
            // and the encoder's two's complement turns that back into 65535.
            if (written != static_cast<std::int32_t>(word)) {
                ADD_FAILURE() << "format " << static_cast<int>(format) << " dp " << dp << ": "
                              << word << " reads " << text << " and writes "
                              << written.value_or(-999999);
                ++failures;
            }
        }
    }
}

}  // namespace
}  // namespace dalmora
