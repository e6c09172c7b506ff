// The parameter set file: what it says of a meter, read back as written, what a spreadsheet may
// make of it, and the files it is not.

#include <gtest/gtest.h>

#include <string>

#include "paramsets/parameter_set.h"
#include "set_world.h"

using namespace dalmora;
using namespace dalmora::paramsets;
using dalmora::testing::Meter;

namespace {

// The same set, as a spreadsheet might save it after the operator looked at it.
constexpr const char* kSpreadsheetSet =
    "Dalmora parameter set,1,,\n"
    "Model,\"N5,N6,N8\",,\n"
    "Station,2,,\n"
    ",,,\n"
    "Register,Writable,Raw,Text,Caption,Remark\n"
    "33,yes,1,000.0,DP,\n"
    "0,yes,1500,150.0,SV,checked\n"
    "\n";

}  // namespace

// For each model map, a meter with SV 1500, register 3 at 1 and the model's DP register at 1 is
// turned into its window's set, written by setText and read back by readSet. The whole
// ParameterSet must compare equal, so any field the writer drops or the reader changes fails for
// that model.
TEST(SetFile, everyModelsSetReadsBackAsItWasWritten) {
    for (const ModelMap* map : register_maps::kMaps) {
        const ParameterSet set = Meter{std::string(map->name), {{0, 1500}, {3, 1}, {map->dpRegister, 1}}}.set();
        // An empty set would come back equal without testing anything, so a model whose layout
        // gives no rows is stopped here rather than passing.
        ASSERT_FALSE(set.rows.empty()) << map->name;
        const ReadSet read = readSet(setText(set));
        ASSERT_TRUE(read.set) << map->name << ": " << read.whyNot;
        EXPECT_EQ(*read.set, set) << map->name;
    }
}

TEST(SetFile, theTextOpensInASpreadsheet) {
    const ParameterSet set = Meter{"N5,N6,N8", {{0, 1500}, {33, 1}}}.set("2");
    const std::string text = setText(set);
    // The heading rows carry no trailing empty cells, and the model and the description are quoted
    // for their commas. Station "2" comes from the call; the description, saved time and console
    // name are the fixed ones Meter::set passes.
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF" "Dalmora parameter set,1\r\nModel,\"N5,N6,N8\"\r\nStation,2\r\n"
                                 "Description,\"Furnace, east\"\r\nSaved,2024-05-01 12:34:56\r\nConsole,Dalmora 1.0.0\r\n"
                                 "\r\nRegister,Caption,Tab,Frame,Text,Raw,Writable\r\n"
                                 "0,SV,,Control Settings,150.0,1500,yes\r\n"))
        << text.substr(0, 300);
    // The station address and the baud rate are kept but never written from a set; the
    // calibration and the live values, which the window never writes, neither.
    for (const char* row : {"42,ID,Option,Communication settings,0,0,no\r\n",
                            "43,BAUD,Option,Communication settings,2400,0,no\r\n",
                            "56,TCZERO,Calibrate,T/C,0000,0,no\r\n", "4096,PvPvof,Aux,Read-Only,,,no\r\n"}) {
        // Each row is looked for anywhere in the text, so only its cells and its Writable "no" are
        // pinned, not its place among the rows.
        EXPECT_NE(text.find(row), std::string::npos) << row;
    }
}

TEST(SetFile, textsThatNeedQuotesKeepEveryCharacter) {
    // The description holds a comma and quotes, so quoting in the heading rows is checked along
    // with the rows.
    ParameterSet set{"T3", "1", "Line 2, \"hot\" end", "", "", {}};
    for (const std::string text : {"a,b", "say \"hi\"", "two\r\nlines", " blank", "tab\t", "℃", "", "\"", "lone\rCR"}) {
        // Each awkward text goes into both the Caption and the Text cell of a row numbered by its
        // position, with two raw words, so quoting, embedded CR/LF, a lone CR, leading blanks, a
        // tab, a non-ASCII character and the empty cell must all come back unchanged.
        set.rows.push_back(SetRow{static_cast<int>(set.rows.size()), text, "", "", text, {1, 2}, false});
    }
    const ReadSet read = readSet(setText(set));
    ASSERT_TRUE(read.set) << read.whyNot;
    EXPECT_EQ(*read.set, set);
}

TEST(SetFile, whatASpreadsheetSavesIsReadByItsColumnNames) {
    for (const bool byteOrderMark : {false, true}) {
        // The spreadsheet form has LF line ends, padded empty cells, a blank row, its own column
        // order, an extra Remark column and rows out of register order, so readSet must find
        // columns by name, not by position.
        const ReadSet read = readSet(std::string(byteOrderMark ? "\xEF\xBB\xBF" : "") + kSpreadsheetSet);
        ASSERT_TRUE(read.set) << read.whyNot;
        EXPECT_EQ(read.set->model, "N5,N6,N8");
        EXPECT_EQ(read.set->station, "2");
        ASSERT_EQ(read.set->rows.size(), 2u);
        // Register 0 was written after 33 yet comes first, so rows come back sorted by register.
        // Tab and Frame, which the file lacks, read as empty, and Remark is ignored.
        EXPECT_EQ(read.set->rows[0], (SetRow{0, "SV", "", "", "150.0", {1500}, true}));  // in address order
        EXPECT_EQ(read.set->rows[1], (SetRow{33, "DP", "", "", "000.0", {1}, true}));
    }
}

TEST(SetFile, whatIsNoParameterSetIsRefusedSayingWhy) {
    const std::string heading = "Dalmora parameter set,1\r\nModel,T3\r\n";
    const std::string columns = "Register,Caption,Tab,Frame,Text,Raw,Writable\r\n";
    const struct {
        std::string bytes;
        std::string why;
    } cases[] = {
        {"", "it does not begin with \"Dalmora parameter set\""},
        {"Reg,Text\r\n0,150.0\r\n", "it does not begin with \"Dalmora parameter set\""},
        {"\x89PNG\r\n\x1A\n", "not UTF-8 text"},
        {"Dalmora parameter set,1\r\nModel,T3\xC3\x28\r\n", "not UTF-8 text"},
        {std::string("Dalmora parameter set,1\r\nModel,T3\0\r\n", 36), "not UTF-8 text"},
        {"Dalmora parameter set\r\n", "line 1: no format number"},
        {"Dalmora parameter set,2\r\nModel,T3\r\n", "line 1: a set of format 2, which this console does not read"},
        {"Dalmora parameter set,1\r\nStation,1\r\n" + columns, "it names no model"},
        {heading, "no line of column names beginning with \"Register\""},
        {heading + "Register,Caption,Raw\r\n", "line 3: no column Text"},
        {heading + "Register,Text,Raw,Text\r\n", "line 3: column Text twice"},
        {heading + columns + "SV,SV,,,150.0,1500,yes\r\n", "line 4: no register number from 0 to 65535"},
        {heading + columns + "65536,SV,,,150.0,1500,yes\r\n", "line 4: no register number from 0 to 65535"},
        {heading + columns + "0,SV,,,150.0,1500 0 0,yes\r\n", "line 4: a raw value that is no one or two numbers"},
        {heading + columns + "0,SV,,,150.0,-5,yes\r\n", "line 4: a raw value that is no one or two numbers"},
        {heading + columns + "0,SV,,,150.0,1500,sure\r\n", "line 4: Writable neither yes nor no"},
        {heading + columns + "0,SV,,,150.0,1500,yes\r\n0,SV,,,160.0,1600,yes\r\n", "register 0 twice"},
        {heading + columns + "0,\"SV,,,150.0,1500,yes\r\n", "line 4: a quote left open"},
        {heading + columns + "0,\"SV\"x,,,150.0,1500,yes\r\n", "line 4: text after a closing quote"},
        {heading + columns + std::string(kLargestSetFile, ' '), "larger than any parameter set"},
    };
    for (const auto& c : cases) {
        const ReadSet read = readSet(c.bytes);
        EXPECT_FALSE(read.set) << c.why;
        EXPECT_TRUE(read.whyNot.starts_with(c.why)) << read.whyNot << " / wanted: " << c.why;
    }
}
