#pragma once

// Edited texts and the number each begins with, one row per case. The format tests check every
// row; the fuzz target of the number reader starts its corpus from the same texts.

#include <limits>
#include <vector>

namespace dalmora::testing {

struct NumberCase {
    const char* text;
    double value;
};

inline std::vector<NumberCase> leadingNumberCases() {
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"12.5abc", 12.5}, {"00:30", 0.0},   {"&H1F", 31.0},   {"&h1f", 31.0},
        {"&O17", 15.0},    {"&o78", 7.0},    {"&H1G", 1.0},    {"&HFFFF", 65535.0},
        {"&H", 0.0},       {"&X1", 0.0},     {"&", 0.0},       {"", 0.0},
        {"abc", 0.0},      {" 1 2 . 5 ", 12.5}, {"\t-\n7", -7.0}, {"+3", 3.0},
        {"-1.5", -1.5},    {".5", 0.5},      {"5.", 5.0},      {"1.2.3", 1.2},
        {"1e3", 1000.0},   {"1D2", 100.0},   {"2E-1", 0.2},    {"1 e 3", 1000.0},
        {"1e", 1.0},       {"1e+", 1.0},     {"e5", 0.0},      {"--5", 0.0},
        {"-", 0.0},        {".", 0.0},       {"1,5", 1.0},     {"\r12", 0.0},
        {"1e400", inf},    {"-1e400", -inf}, {"1e-400", 0.0},  {"0.25", 0.25},
    };
}

}  // namespace dalmora::testing
