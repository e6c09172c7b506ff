/*
 * Writes and reads comma-separated text. line quotes a field only when it must and ends every line
 * with CR LF. records reads the text in one pass as a four-state machine, gathering characters
 * into fields and fields into records. It also counts physical lines, so each record and each
 * error names the line where it starts.
 */
#include "paramsets/csv.h"

#include <algorithm>

namespace dalmora::paramsets::csv {

namespace {

// A field is quoted for a comma, quote or line break anywhere in it, or for a blank or tab at
// either end; an empty field is written bare.
bool needsQuotes(std::string_view field) {
    if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
    return !field.empty() && (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' || field.back() == '\t');
}

}  // namespace

std::string line(const std::vector<std::string_view>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const std::string_view field = fields[i];
        if (!needsQuotes(field)) {
            out += field;
            continue;
        }
        out += '"';
        for (const char c : field) {
            // Each quote is doubled inside the quotes: a"b becomes "a""b".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

bool Record::blank() const {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& field) { return field.empty(); });
}

Records records(std::string_view text) {
    // FieldStart means nothing of the field is read yet; Unquoted means plain characters were
    // read; Quoted is inside quotes, where commas and line ends are text; AfterQuote means the
    // closing quote was seen, so only a comma or a line end may follow.
    enum class At { FieldStart, Unquoted, Quoted, AfterQuote };
    Records result;
    Record record;
    record.line = 1;
    std::string field;
    At at = At::FieldStart;
    int line = 1;

    const auto endField = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        at = At::FieldStart;
    };
    const auto endRecord = [&](int nextLine) {
        endField();
        result.records.push_back(std::move(record));
        record = Record{};
        record.line = nextLine;
    };

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (at == At::Quoted) {
            if (c != '"') {
                // A line break inside quotes stays in the field but is still counted; CR LF counts
                // once, on its LF.
                if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                at = At::AfterQuote;
            }
            continue;
        }
        if (c == ',') {
            endField();
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // CR LF is one line end, and the record that follows starts on the next line.
            endRecord(++line);
        } else if (at == At::AfterQuote) {
            result.whyNot = "line " + std::to_string(line) + ": text after a closing quote";
            return result;
        } else if (c == '"' && at == At::FieldStart) {
            at = At::Quoted;
        } else {
            field += c;
            at = At::Unquoted;
        }
    }
    if (at == At::Quoted) {
        result.whyNot = "line " + std::to_string(record.line) + ": a quote left open";
        return result;
    }
    // The last line without its line end.
    if (at != At::FieldStart || !field.empty() || !record.fields.empty()) endRecord(line);
    return result;
}

}  // namespace dalmora::paramsets::csv
