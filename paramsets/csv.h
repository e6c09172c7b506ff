#pragma once

#include <string>
#include <string_view>
#include <vector>

// Comma-separated text as spreadsheets write and read it: a field that holds a comma, a quote, a
// line break or blanks at either end is quoted, its quotes doubled; lines end with CR LF.
namespace dalmora::paramsets::csv {

// One line of fields, with its CR LF.
[[nodiscard]] std::string line(const std::vector<std::string_view>& fields);

struct Record {
    std::vector<std::string> fields;
    int line = 0;  // where it begins, from 1

    // A line with nothing in it, as an empty line or one of commas alone.
    [[nodiscard]] bool blank() const;
};

struct Records {
    std::vector<Record> records;
    std::string whyNot;  // empty when the whole text was read
};

// Every record of the text. A line ends with CR LF, LF or CR; a quoted field may span lines. A
// quote inside an unquoted field is kept as it stands; a quote left open, or anything but a comma
// or a line's end after a closing quote, ends the reading with whyNot.
[[nodiscard]] Records records(std::string_view text);

}  // namespace dalmora::paramsets::csv
