/*
 * Turns the link's records into the JSON texts it publishes and names the topics they go to. Times
 * are written as ISO 8601 texts on the console's wall clock, from an instant in milliseconds since
 * the Unix epoch and a zone offset in minutes east of UTC. Each payload maker builds an ordered
 * JSON object, so keys come out in the order they are set, and writes it compactly through
 * dumped(). Every number that may not be finite goes through number(), and every slot is written
 * numbered from 1.
 */
#include "plantlink/payloads.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace dalmora {

namespace {

using Json = nlohmann::ordered_json;

// By Answer; Good is no failure.
constexpr std::array<std::string_view, kAnswerKinds> kFailureKeys{
    "good", "crcError", "functionError", "addressError", "dataError", "otherError", "noResponse", "unreadable",
    "portError"};
static_assert(static_cast<std::size_t>(Answer::PortFailure) + 1 == kAnswerKinds);

constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerDay = 86'400'000;

// Division rounding toward minus infinity, where the built-in rounds toward zero: floorDiv(-1,
// 1000) is 0 - 1 = -1, so an instant just before the epoch falls in the second and day before it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// A text that may not be UTF-8 is carried with a replacement for each byte that is not, rather than
// failing the whole message.
std::string dumped(const Json& json) {
    // No indent, non-ASCII kept as UTF-8 rather than escaped, and a byte that is no UTF-8 replaced
    // rather than throwing.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// NaN and infinities have no JSON number; null says "no value" to every reader.
Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json stationJson(std::string_view station) {
    // Up to three digits become a JSON number ("12" gives 12, "007" gives 7); other short texts
    // stay strings ("A3"); an empty or longer text gives null.
    if (station.empty() || station.size() > 3) return nullptr;
    int value = 0;
    for (const char c : station) {
        if (c < '0' || c > '9') return Json(std::string(station));
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// Reads the wall-clock fields as if they were UTC and subtracts the true UTC second, floored so
// that milliseconds before the epoch are handled. The + 30 rounds to the nearest minute: local
// 13:30:05 against UTC 12:30:05.123 gives (3600 + 30) / 60 = 60.
int utcOffsetMinutes(std::int64_t ms, const LocalDateTime& local) {
    using namespace std::chrono;
    const sys_days day{year{local.year} / month{static_cast<unsigned>(local.month)} /
                       std::chrono::day{static_cast<unsigned>(local.day)}};
    const std::int64_t localSeconds = duration_cast<seconds>(day.time_since_epoch()).count() +
                                      (local.hour * 60 + local.minute) * 60 + local.second;
    const std::int64_t utcSeconds = floorDiv(ms, 1000);
    return static_cast<int>(floorDiv(localSeconds - utcSeconds + 30, 60));
}

std::string isoTime(std::int64_t ms, int offsetMinutes) {
    using namespace std::chrono;
    // Shifting the instant by the offset first makes the calendar date and clock fields those of
    // the wall clock.
    const std::int64_t local = ms + offsetMinutes * kMsPerMinute;
    // Floored, so the time of day is never negative: ms = -1 with offset 0 gives days = -1 and
    // inDay = 86 399 999, written 1969-12-31T23:59:59.999+00:00.
    const std::int64_t days = floorDiv(local, kMsPerDay);
    const std::int64_t inDay = local - days * kMsPerDay;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    // The sign is written apart from the magnitude: -90 gives "-01:30".
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d%c%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(inDay / 3'600'000), static_cast<int>(inDay / kMsPerMinute % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000), offsetMinutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    return text;
}

std::string_view failureKey(Answer answer) {
    // at() throws std::out_of_range for a value beyond the table rather than reading past it.
    return kFailureKeys.at(static_cast<std::size_t>(answer));
}

namespace {

// The fields every message about a slot's meter begins with.
Json aboutSlot(std::int64_t timeMs, int offsetMinutes, int slot, int station) {
    Json json;
    json["time"] = isoTime(timeMs, offsetMinutes);
    json["slot"] = slot + 1;
    json["station"] = station;
    return json;
}

}  // namespace

std::string livePayload(const LiveRecord& record) {
    Json json = aboutSlot(record.timeMs, record.offsetMinutes, record.slot, record.station);
    json["model"] = record.model;
    json["description"] = record.description;
    json["pv"] = number(record.pv);
    json["sv"] = number(record.sv);
    json["decimals"] = record.decimals;
    Json lamps;
    constexpr std::array<const char*, kLampCount> kLampNames{"A1", "A2", "C1", "C2"};
    for (std::size_t lamp = 0; lamp < kLampCount; ++lamp) lamps[kLampNames[lamp]] = record.lamps[lamp];
    json["lamps"] = std::move(lamps);
    if (record.output) json["output"] = number(*record.output);
    // An object even when no column is in use, so readers always find "columns" as {} and never
    // null.
    Json columns = Json::object();
    for (std::size_t column = 0; column < record.columnCount && column < record.columns.size(); ++column) {
        // ordered_json keeps the first position of a repeated column name and takes the later
        // value for it.
        columns[record.columns[column].first] = record.columns[column].second;
    }
    json["columns"] = std::move(columns);
    return dumped(json);
}

std::string healthPayload(const HealthRecord& record) {
    Json json = aboutSlot(record.timeMs, record.offsetMinutes, record.slot, record.station);
    json["answering"] = record.answering;
    // lastGoodMs 0 means never, written as null rather than as the epoch.
    json["lastGood"] = record.lastGoodMs != 0 ? Json(isoTime(record.lastGoodMs, record.lastGoodOffsetMinutes)) : Json();
    json["requests"] = record.requests;
    json["good"] = record.answers[static_cast<std::size_t>(Answer::Good)];
    Json failures;
    for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) {
        // Good goes out as its own "good" field, so the failures object holds only the other
        // kinds.
        if (kind == static_cast<std::size_t>(Answer::Good)) continue;
        failures[std::string(kFailureKeys[kind])] = record.answers[kind];
    }
    json["failures"] = std::move(failures);
    json["recentPolls"] = record.recentPolls;
    json["recentGood"] = record.recentGood;
    // Null when nothing was polled recently, which avoids dividing by zero; 8 good of 10 polls
    // gives 0.8.
    json["goodShare"] = record.recentPolls > 0 ? Json(static_cast<double>(record.recentGood) / record.recentPolls) : Json();
    return dumped(json);
}

std::string eventPayload(const EventRecord& record) {
    Json json;
    json["time"] = isoTime(record.timeMs, record.offsetMinutes);
    // Slot -1 is the console as a whole and goes out as null.
    json["slot"] = record.slot >= 0 ? Json(record.slot + 1) : Json();
    json["station"] = stationJson(record.station);
    json["text"] = record.text;
    return dumped(json);
}

std::string_view statusPayload(bool online) {
    return online ? "online" : "offline";
}

// With prefix "dalmora" and console "desk" the base is "dalmora/desk/", the status topic
// "dalmora/desk/status" and live(0) "dalmora/desk/slot/1/live".
LinkTopics::LinkTopics(std::string_view prefix, std::string_view consoleName)
    : base_(std::string(prefix) + "/" + std::string(consoleName) + "/"),
      status_(base_ + "status"),
      events_(base_ + "events") {}

std::string LinkTopics::live(int slot) const {
    return base_ + "slot/" + std::to_string(slot + 1) + "/live";
}

std::string LinkTopics::health(int slot) const {
    return base_ + "slot/" + std::to_string(slot + 1) + "/health";
}

}  // namespace dalmora
