#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/communication_health.h"
#include "console/live_sample.h"
#include "console/local_time.h"

namespace dalmora {

// One good live answer as the link keeps it until it goes out: the sample's numbers, the slot's
// description and the record columns' texts copied, for the sample's own texts live only while it
// is handed on.
struct LiveRecord {
    std::int64_t timeMs = 0;
    int offsetMinutes = 0;  // the console's zone at that instant, east of UTC
    int slot = 0;           // 0 to 15
    int station = 0;
    std::string model;
    std::string description;
    double pv = 0.0;
    double sv = 0.0;
    int decimals = 0;
    std::array<bool, kLampCount> lamps{};
    std::optional<double> output;
    // The columns in use are the first `columnCount`; the strings beyond are kept for the next
    // answer, so that a slot's record is filled again without allocating.
    std::vector<std::pair<std::string, std::string>> columns;
    std::size_t columnCount = 0;
};

// One slot's communication health at one moment.
struct HealthRecord {
    std::int64_t timeMs = 0;
    int offsetMinutes = 0;
    int slot = 0;
    int station = 0;
    bool answering = true;
    std::int64_t lastGoodMs = 0;  // 0: never
    int lastGoodOffsetMinutes = 0;
    std::uint64_t requests = 0;
    std::array<std::uint64_t, kAnswerKinds> answers{};  // by Answer
    int recentPolls = 0;
    int recentGood = 0;
};

// One line of the event log.
struct EventRecord {
    std::int64_t timeMs = 0;
    int offsetMinutes = 0;
    int slot = -1;         // 0 to 15, or -1 for the console as a whole
    std::string station;   // empty for none
    std::string text;
};

// Minutes east of UTC of a wall-clock time that stands for the instant `ms`.
[[nodiscard]] int utcOffsetMinutes(std::int64_t ms, const LocalDateTime& local);

// "2026-12-11T13:30:05.123+01:00": the instant on the console's wall clock, with its zone.
[[nodiscard]] std::string isoTime(std::int64_t ms, int offsetMinutes);

// The JSON key of a failure kind ("crcError", "noResponse", ...).
[[nodiscard]] std::string_view failureKey(Answer answer);

// The payloads, one maker per topic. Texts that are not UTF-8 (a description typed in another
// code page) are carried with U+FFFD for each byte that is not.
[[nodiscard]] std::string livePayload(const LiveRecord& record);
[[nodiscard]] std::string healthPayload(const HealthRecord& record);
[[nodiscard]] std::string eventPayload(const EventRecord& record);
[[nodiscard]] std::string_view statusPayload(bool online);

// The topics of one console: <prefix>/<console name>/...
class LinkTopics {
public:
    LinkTopics(std::string_view prefix, std::string_view consoleName);

    [[nodiscard]] const std::string& status() const { return status_; }
    [[nodiscard]] const std::string& events() const { return events_; }
    // Slots are numbered 1 to 16 in topics, as on the tiles; `slot` is 0 to 15.
    [[nodiscard]] std::string live(int slot) const;
    [[nodiscard]] std::string health(int slot) const;

private:
    std::string base_;
    std::string status_;
    std::string events_;
};

}  // namespace dalmora
