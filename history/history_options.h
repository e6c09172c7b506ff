#pragma once

namespace dalmora {

// How much of what the console sees is kept for the trend. Kept in Dalmora.ini.
struct HistoryOptions {
    static constexpr int kMinKeepDays = 1;
    static constexpr int kMaxKeepDays = 3650;

    bool enabled = true;
    int keepDays = 30;  // samples older than this are removed
};

}  // namespace dalmora
