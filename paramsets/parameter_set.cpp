/*
 * Turns a parameter set into the spreadsheet text of csv.h and back. setText writes a byte order
 * mark, a mark line with the format number, five heading lines, a blank line, the column names and
 * one line per row. readSet checks the bytes, parses them with csv::records and drops blank
 * records. It then reads the same parts in that order and refuses the whole file with a reason,
 * often led by a line number, at the first thing it cannot take. Rows come out sorted by register,
 * which the binary search in ParameterSet::row needs.
 */
#include "paramsets/parameter_set.h"

#include <algorithm>
#include <array>
#include <map>

#include "paramsets/csv.h"

namespace dalmora::paramsets {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 7> kColumns{"Register", "Caption", "Tab", "Frame", "Text", "Raw", "Writable"};
// This is both the largest register number and the largest raw word.
constexpr std::uint32_t kLastWord = 0xFFFF;

// Whether the bytes are UTF-8 as the standard has it: no overlong forms, no surrogates, nothing
// above U+10FFFF; and no NUL, which no text of a window holds.
bool isUtf8Text(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead == 0) return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t lowest = 0;
        // The lead byte fixes the length and the smallest code point that length may carry. C3 A9
        // gives 0xE9, which is at least 0x80 and passes; C0 80 gives 0 and is refused as overlong.
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1Fu, lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0Fu, lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07u, lowest = 0x10000;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused.
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string_view trimmedBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A text of blanks alone gives an empty view.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A whole number from 0 to `largest`, blanks around it allowed.
std::optional<std::uint32_t> number(std::string_view text, std::uint32_t largest) {
    text = trimmedBlanks(text);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // The check runs after each digit, so the value never grows past ten times largest plus
        // nine; with 65535, "65536" fails at its last digit.
        if (value > largest) return std::nullopt;
    }
    return value;
}

// "1500", "4660 43981" or nothing.
std::optional<std::vector<std::uint16_t>> rawWords(std::string_view text) {
    std::vector<std::uint16_t> words;
    std::size_t at = 0;
    while (true) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        // Words are split on blanks and tabs. An empty field gives no words and is accepted, and a
        // third word refuses the whole field.
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        const auto word = number(text.substr(start, end - start), kLastWord);
        if (!word || words.size() == 2) return std::nullopt;
        words.push_back(static_cast<std::uint16_t>(*word));
        at = end;
    }
    return words;
}

std::optional<bool> yesOrNo(std::string_view text) {
    text = trimmedBlanks(text);
    std::string lower(text);
    // Only ASCII letters are lowered, so "Yes" and "NO" are read; an empty field means no.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (lower == "yes") return true;
    if (lower == "no" || lower.empty()) return false;
    return std::nullopt;
}

const std::string& fieldOf(const csv::Record& record, int column) {
    // A column index of -1 (a column the file lacks), or one past the end of a short record, reads
    // as this empty string, which lasts for the program's run.
    static const std::string none;
    return column >= 0 && static_cast<std::size_t>(column) < record.fields.size()
               ? record.fields[static_cast<std::size_t>(column)]
               : none;
}

ReadSet refused(std::string why) {
    return ReadSet{std::nullopt, std::move(why)};
}

ReadSet refusedAt(const csv::Record& record, const std::string& why) {
    return refused("line " + std::to_string(record.line) + ": " + why);
}

}  // namespace

const SetRow* ParameterSet::row(int reg) const {
    // The binary search holds only while rows are sorted by register, as readSet leaves them;
    // nullptr means the register is absent.
    const auto found = std::lower_bound(rows.begin(), rows.end(), reg, [](const SetRow& r, int wanted) { return r.reg < wanted; });
    return found != rows.end() && found->reg == reg ? &*found : nullptr;
}

std::string setText(const ParameterSet& set) {
    std::string text(kByteOrderMark);
    text += csv::line({kSetMark, std::to_string(kSetFormat)});
    text += csv::line({"Model", set.model});
    text += csv::line({"Station", set.station});
    text += csv::line({"Description", set.description});
    text += csv::line({"Saved", set.saved});
    text += csv::line({"Console", set.console});
    // This blank line separates the heading from the table; readSet drops blank records, so it is
    // not read back.
    text += "\r\n";
    text += csv::line({kColumns.begin(), kColumns.end()});
    for (const SetRow& row : set.rows) {
        std::string raw;
        // Raw words are joined by single spaces, the form rawWords reads.
        for (const std::uint16_t word : row.raw) raw += (raw.empty() ? "" : " ") + std::to_string(word);
        const std::string reg = std::to_string(row.reg);
        text += csv::line({reg, row.caption, row.tab, row.frame, row.text, raw, row.writable ? "yes" : "no"});
    }
    return text;
}

ReadSet readSet(std::string_view bytes) {
    // The size is checked first, before the text is walked byte by byte.
    if (bytes.size() > kLargestSetFile) return refused("larger than any parameter set");
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    if (!isUtf8Text(bytes)) return refused("not UTF-8 text");
    const csv::Records read = csv::records(bytes);
    if (!read.whyNot.empty()) return refused(read.whyNot);

    std::vector<const csv::Record*> lines;
    for (const csv::Record& record : read.records) {
        // Blank records, empty lines and lines of commas alike, are dropped before anything is
        // read.
        if (!record.blank()) lines.push_back(&record);
    }
    // Every kept record has at least one field, since csv::records always ends a record with
    // endField, so front() has an element.
    if (lines.empty() || lines.front()->fields.front() != kSetMark) {
        return refused("it does not begin with \"" + std::string(kSetMark) + "\"");
    }
    const std::string& format = fieldOf(*lines.front(), 1);
    // Any number up to a million is read, so a different format is named in the refusal rather
    // than called missing.
    const auto formatNumber = number(format, 1000000);
    if (!formatNumber) return refusedAt(*lines.front(), "no format number");
    if (*formatNumber != static_cast<std::uint32_t>(kSetFormat)) {
        return refusedAt(*lines.front(), "a set of format " + format + ", which this console does not read");
    }

    ParameterSet set;
    std::size_t at = 1;
    const std::map<std::string_view, std::string*> heading{{"Model", &set.model},
                                                           {"Station", &set.station},
                                                           {"Description", &set.description},
                                                           {"Saved", &set.saved},
                                                           {"Console", &set.console}};
    // Heading lines run until the first record that starts with Register. Names not in the map are
    // ignored, and a name given twice keeps its last value.
    for (; at < lines.size() && lines[at]->fields.front() != kColumns.front(); ++at) {
        const auto known = heading.find(lines[at]->fields.front());
        if (known != heading.end()) *known->second = fieldOf(*lines[at], 1);
    }
    if (set.model.empty()) return refused("it names no model");
    if (at == lines.size()) return refused("no line of column names beginning with \"Register\"");

    // Columns are found by name, so their order is free and unknown ones are ignored; an empty
    // name is skipped and a repeated one refused.
    std::map<std::string_view, int> columns;
    for (std::size_t i = 0; i < lines[at]->fields.size(); ++i) {
        const std::string& name = lines[at]->fields[i];
        if (name.empty()) continue;
        if (!columns.emplace(name, static_cast<int>(i)).second) return refusedAt(*lines[at], "column " + name + " twice");
    }
    const auto column = [&](std::string_view name) {
        const auto found = columns.find(name);
        return found == columns.end() ? -1 : found->second;
    };
    // Only Text and Raw must be present; any other missing column reads as empty through fieldOf.
    for (const std::string_view needed : {"Text", "Raw"}) {
        if (column(needed) < 0) return refusedAt(*lines[at], "no column " + std::string(needed));
    }

    for (++at; at < lines.size(); ++at) {
        const csv::Record& record = *lines[at];
        SetRow row;
        // A Register column that is absent reads as empty, which no row passes.
        const auto reg = number(fieldOf(record, column("Register")), kLastWord);
        if (!reg) return refusedAt(record, "no register number from 0 to 65535");
        row.reg = static_cast<int>(*reg);
        row.caption = fieldOf(record, column("Caption"));
        row.tab = fieldOf(record, column("Tab"));
        row.frame = fieldOf(record, column("Frame"));
        row.text = fieldOf(record, column("Text"));
        const auto raw = rawWords(fieldOf(record, column("Raw")));
        if (!raw) return refusedAt(record, "a raw value that is no one or two numbers from 0 to 65535");
        row.raw = *raw;
        // A missing Writable column or an empty cell reads as no.
        const auto writable = yesOrNo(fieldOf(record, column("Writable")));
        if (!writable) return refusedAt(record, "Writable neither yes nor no");
        row.writable = *writable;
        set.rows.push_back(std::move(row));
    }
    // After a stable sort by register, duplicates are adjacent and found in one pass. The refusal
    // names the register but no line, because the rows are no longer in file order.
    std::stable_sort(set.rows.begin(), set.rows.end(), [](const SetRow& a, const SetRow& b) { return a.reg < b.reg; });
    const auto twice = std::adjacent_find(set.rows.begin(), set.rows.end(),
                                          [](const SetRow& a, const SetRow& b) { return a.reg == b.reg; });
    if (twice != set.rows.end()) return refused("register " + std::to_string(twice->reg) + " twice");
    return ReadSet{std::move(set), {}};
}

}  // namespace dalmora::paramsets
