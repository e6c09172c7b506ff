#pragma once

// Samples and files for the history's tests.

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/live_sample.h"
#include "history/history.h"
#include "history/history_types.h"

namespace dalmora::testing {

// A T3 meter's sample as the engine hands it on.
inline LiveSample sampleAt(int slot, std::int64_t timeMs, double pv, double sv = 150.0, int decimals = 1,
                           std::array<bool, kLampCount> lamps = {}) {
    LiveSample sample;
    sample.timeMs = timeMs;
    sample.slot = slot;
    sample.station = slot + 1;
    sample.model = "T3";
    sample.pv = pv;
    sample.sv = sv;
    sample.decimals = decimals;
    sample.lamps = lamps;
    sample.output = 42.5;
    return sample;
}

// The same as the store keeps it.
inline HistoryEntry entryAt(int slot, std::int64_t timeMs, std::int32_t pv, std::int32_t sv = 1500, int decimals = 1,
                            std::uint8_t lamps = 0) {
    HistoryEntry entry;
    entry.slot = slot;
    entry.timeMs = timeMs;
    entry.station = slot + 1;
    entry.model = "T3";
    entry.pv = pv;
    entry.sv = sv;
    entry.flags = static_cast<std::uint8_t>(lamps | (decimals << 4));
    entry.output = 425;
    return entry;
}

// The history's answer to a question, waited for.
inline BucketAnswer askAndWait(History& history, BucketQuery query) {
    std::promise<BucketAnswer> answered;
    auto future = answered.get_future();
    history.ask(std::move(query), [&answered](BucketAnswer answer) { answered.set_value(std::move(answer)); });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        throw std::runtime_error("the history did not answer");
    }
    return future.get();
}

// A connection of another program: the sqlite3 shell or a spreadsheet's driver.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db_);
            throw std::runtime_error("cannot open " + path);
        }
    }
    ~OtherProgram() { sqlite3_close_v2(db_); }
    // How long it waits for a lock the console holds.
    void patience(int ms) { sqlite3_busy_timeout(db_, ms); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + text);
        }
    }

    // Every row of a query, each column as text ("NULL" for none), joined by "|".
    std::vector<std::string> rows(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        std::vector<std::string> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                if (column > 0) row += "|";
                const unsigned char* text = sqlite3_column_text(statement, column);
                row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    std::int64_t count(const std::string& sql) {
        const auto all = rows(sql);
        return all.empty() ? -1 : std::stoll(all.front());
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace dalmora::testing
