#pragma once

// What the console's files must look like after any fault of the line or the disk: whole lines
// only, each ended by CR LF. A record file is headed by its model's column names, and every row
// has the model's fields and a time no earlier than the row before (one turn of midnight aside).
// An event line is date and time, slot, station and text, separated by tabs.

#include <cstddef>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/record_files.h"
#include "records/records_world.h"

namespace dalmora::testing {

// Problems found, one after the other, for a failing test's message.
[[nodiscard]] inline std::string joined(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& problem : problems) all += (all.empty() ? "" : "; ") + problem;
    return all;
}

// The record model of a model name as the slots hold it; null for a model never recorded.
[[nodiscard]] inline const RecordModel* recordModelNamed(std::string_view model) {
    if (model == "T3") return &kT3Record;
    if (model == "N5,N6,N8") return &kN5Record;
    if (model == "HM15") return &kHM15Record;
    if (model == "RWN5D8") return &kRWN5D8Record;
    if (model == "ZC37") return &kZC37Record;
    return nullptr;
}

struct RecordFileCheck {
    std::string model;                            // from the file name
    std::vector<std::vector<std::string>> rows;   // the data rows' fields
    std::vector<std::string> problems;            // empty: a sound file
};

// Seconds since midnight of "hh:mm:ss", or -1.
[[nodiscard]] inline int secondOfDay(const std::string& time) {
    static const std::regex shape(R"((\d\d):(\d\d):(\d\d))");
    std::smatch parts;
    if (!std::regex_match(time, parts, shape)) return -1;
    const int hour = std::stoi(parts[1]);
    const int minute = std::stoi(parts[2]);
    const int second = std::stoi(parts[3]);
    if (hour > 23 || minute > 59 || second > 59) return -1;
    return hour * 3600 + minute * 60 + second;
}

// The file "<model> <station> <yymmddhhnn>.Csv" checked against its model.
[[nodiscard]] inline RecordFileCheck checkRecordFile(const std::filesystem::path& path) {
    RecordFileCheck check;
    const std::string name = path.filename().string();
    check.model = name.substr(0, name.find(' '));
    const RecordModel* model = recordModelNamed(check.model);
    if (model == nullptr) {
        check.problems.push_back(name + ": no recorded model");
        return check;
    }
    bool wellEnded = false;
    const std::vector<std::string> lines = crlfLines(readText(path.string()), &wellEnded);
    if (!wellEnded) check.problems.push_back(name + ": a line without its CR LF");
    if (lines.empty() || lines.front() != columnNameLine(model->Record_Columns)) {
        check.problems.push_back(name + ": not headed by the " + check.model + " column names");
    }
    int previous = -1;
    bool midnightPassed = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> row = fields(lines[i]);
        const std::string where = name + " line " + std::to_string(i + 1) + ": ";
        if (row.size() != model->Record_Columns.fieldCount()) {
            check.problems.push_back(where + std::to_string(row.size()) + " fields: " + lines[i]);
        }
        const int time = secondOfDay(row.front());
        if (time < 0) {
            check.problems.push_back(where + "no time: " + lines[i]);
        } else if (time < previous) {
            // A recording that runs past midnight starts the clock again, once.
            const bool midnight = !midnightPassed && previous >= 23 * 3600 && time < 3600;
            if (!midnight) check.problems.push_back(where + "earlier than the row before: " + lines[i]);
            midnightPassed = midnightPassed || midnight;
        }
        if (time >= 0) previous = time;
        check.rows.push_back(std::move(row));
    }
    return check;
}

// The record files of a folder.
[[nodiscard]] inline std::vector<std::filesystem::path> recordFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == kRecordFileExtension) files.push_back(entry.path());
    }
    return files;
}

struct EventFileCheck {
    std::vector<std::string> lines;
    std::vector<std::string> problems;
};

[[nodiscard]] inline EventFileCheck checkEventFile(const std::filesystem::path& path) {
    static const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\t(No\.([1-9]|1[0-6]))?\t\d{0,3}\t[^\t]+)");
    EventFileCheck check;
    bool wellEnded = false;
    check.lines = crlfLines(readText(path.string()), &wellEnded);
    if (!wellEnded) check.problems.push_back("a line without its CR LF");
    for (std::size_t i = 0; i < check.lines.size(); ++i) {
        if (!std::regex_match(check.lines[i], shape)) {
            check.problems.push_back("line " + std::to_string(i + 1) + ": " + check.lines[i]);
        }
    }
    return check;
}

}  // namespace dalmora::testing
