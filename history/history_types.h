#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dalmora {

// One thing the history keeps: a sample as the tile showed it, in the integers it is stored as,
// or the place where a meter's line breaks off (the console started, the meter stopped
// answering, samples were lost, the slot got another meter).
struct HistoryEntry {
    enum class Kind : std::uint8_t { Sample, Break };
    static constexpr int kNoOutput = -32768;

    Kind kind = Kind::Sample;
    bool breakBefore = false;  // a sample whose line does not join the one before it
    std::uint8_t flags = 0;    // bits 0-3 lamps A1 A2 C1 C2, bits 4-5 digits after the point
    int slot = 0;              // 0 to 15
    std::int64_t timeMs = 0;   // ms since 1970 UTC
    int station = 0;
    std::string model;
    std::int32_t pv = 0;       // the tile's digits without the point: 123.4 is 1234
    std::int32_t sv = 0;
    int output = kNoOutput;    // tenths of a percent

    [[nodiscard]] int decimals() const { return (flags >> 4) & 3; }
};

inline constexpr std::uint8_t kFlagA1 = 1;
inline constexpr std::uint8_t kFlagA2 = 2;

// What a trend asks for: the samples of some slots between two instants, in buckets of a width.
struct BucketQuery {
    std::int64_t fromMs = 0;   // inclusive
    std::int64_t toMs = 0;     // exclusive
    std::int64_t bucketMs = 1000;
    std::vector<int> slots;    // 0 to 15
    std::uint64_t id = 0;      // the asker's, handed back with the answer
};

// The samples of one slot that fell into one bucket: time / bucketMs == index.
struct Bucket {
    std::int64_t index = 0;
    double pvMin = 0, pvMax = 0, svMin = 0, svMax = 0;
    std::int64_t lastMs = 0;   // the bucket's last sample
    bool a1 = false;           // lit at some time within the bucket
    bool a2 = false;
};

struct SlotBuckets {
    int slot = 0;
    std::vector<Bucket> buckets;       // by index, only those that hold samples
    std::vector<std::int64_t> breaks;  // in the query's span, in time order
};

struct BucketAnswer {
    BucketQuery query;
    std::vector<SlotBuckets> slots;    // in the query's order
    bool fromMinutes = false;          // made from the minute table, not from every sample
    std::string error;                 // empty when the history could be read
};

// The samples of some slots between two instants, as a CSV file: the time, then PV and SV of
// each slot, filled in the columns of the slot that gave the sample.
struct CsvExport {
    std::string path;
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
    std::vector<int> slots;
};

struct CsvExportResult {
    std::string path;
    std::uint64_t rows = 0;
    std::string error;                 // empty when the file is complete
};

}  // namespace dalmora
