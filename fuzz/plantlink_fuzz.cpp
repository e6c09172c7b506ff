// What the plant link reads from outside: the [PlantLink] values of a Dalmora.ini edited by hand,
// the computer's name, and the texts it hands on to the broker (a slot's description from the
// settings file, the record columns' texts of a meter's answer, an event line). Whatever they
// hold, every topic made from the settings is one a broker takes, and every payload is JSON that
// reads back with the same texts (each byte that is not UTF-8 replaced) and the same numbers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/finding.h"
#include "fuzz/plantlink_input.h"
#include "plantlink/payloads.h"
#include "plantlink/plant_link_options.h"
#include "plantlink/utf8.h"

namespace dalmora::fuzz {
namespace {

using Json = nlohmann::json;

// What a subscriber must find where a text went out: the text itself, or, for one that is not
// UTF-8, the same with U+FFFD in place of each byte that is not.
std::string carried(std::string_view text) {
    std::string out;
    forEachCodePoint(text, [&out](char32_t c) { appendUtf8(out, c == kNotUtf8 ? U'\xFFFD' : c); });
    return out;
}

// A topic a broker takes for a PUBLISH: UTF-8 without NUL, no wildcard.
bool publishable(std::string_view topic) {
    return !topic.empty() && isUtf8(topic) && topic.find_first_of(std::string_view("+#\0", 3)) == std::string_view::npos;
}

Json reread(const std::string& payload) {
    Json json = Json::parse(payload, nullptr, false);
    require(!json.is_discarded(), "a payload that is no JSON");
    return json;
}

double numberFrom(TextReader& reader) {
    const std::string bytes = reader.nextOrEmpty();
    double value = 0.0;
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
    return value;
}

void requireNumber(const Json& json, double sent, const char* what) {
    if (std::isfinite(sent)) {
        require(json.is_number() && json.get<double>() == sent, what);
    } else {
        require(json.is_null(), what);
    }
}

void settings(TextReader& reader) {
    std::array<std::optional<std::string>, kIniKeys.size()> values;
    for (auto& value : values) value = reader.next();
    const std::string computer = reader.nextOrEmpty();
    const PlantLinkOptions options = readPlantLinkOptions(
        [&values](std::string_view key) -> std::optional<std::string> {
            for (std::size_t i = 0; i < kIniKeys.size(); ++i) {
                if (kIniKeys[i] == key) return values[i];
            }
            return std::nullopt;
        },
        computer);
    require(options.port >= 1 && options.port <= 65535, "a port outside 1 to 65535");
    require(options.valuesQos == 0 || options.valuesQos == 1, "a QoS other than 0 or 1");
    require(topicPartProblem(options.topicPrefix, true).empty(), "a prefix the link cannot use");
    require(topicPartProblem(options.consoleName, false).empty(), "a console name the link cannot use");
    const LinkTopics topics(options.topicPrefix, options.consoleName);
    for (const std::string& topic : {topics.status(), topics.events(), topics.live(0), topics.health(15)}) {
        require(publishable(topic), "a topic no broker takes");
    }
    require(options.host.find('\n') == std::string::npos && options.host.find('\0') == std::string::npos,
            "a host with a line break or a NUL");
    (void)optionsProblem(options);
}

void payloads(TextReader& reader) {
    LiveRecord live;
    // Times come from the computer's clock, not from outside: any moment of these years, any zone.
    live.timeMs = 1'797'153'984'000 + static_cast<std::int64_t>(reader.nextOrEmpty().size()) * 86'399'999;
    live.offsetMinutes = static_cast<int>(reader.nextOrEmpty().size() % 105) * 15 - 720;
    live.slot = static_cast<int>(reader.nextOrEmpty().size() % 16);
    live.station = static_cast<int>(reader.nextOrEmpty().size());
    live.model = reader.nextOrEmpty();
    live.description = reader.nextOrEmpty();
    live.pv = numberFrom(reader);
    live.sv = numberFrom(reader);
    live.output = numberFrom(reader);
    while (auto name = reader.next()) {
        live.columns.emplace_back(std::move(*name), reader.nextOrEmpty());
        if (live.columns.size() == 40) break;
    }
    live.columnCount = live.columns.size();

    const Json values = reread(livePayload(live));
    require(values["model"] == carried(live.model) && values["description"] == carried(live.description),
            "a live value's text changed on its way");
    requireNumber(values["pv"], live.pv, "PV changed on its way");
    requireNumber(values["sv"], live.sv, "SV changed on its way");
    requireNumber(values["output"], *live.output, "the output changed on its way");
    require(values["slot"] == live.slot + 1, "the slot changed on its way");
    for (const auto& [name, text] : live.columns) {
        require(values["columns"].contains(carried(name)), "a record column lost on its way");
    }
    if (!live.columns.empty()) {
        const auto& [name, text] = live.columns.back();
        require(values["columns"][carried(name)] == carried(text), "a record column's text changed on its way");
    }

    EventRecord event{live.timeMs, live.offsetMinutes, live.slot - 1, live.model, live.description};
    const Json line = reread(eventPayload(event));
    require(line["text"] == carried(event.text), "an event's text changed on its way");
    require(line["time"].get<std::string>().size() == 29, "an event's time is no ISO 8601 time with ms and zone");

    HealthRecord health;
    health.timeMs = live.timeMs;
    health.slot = live.slot;
    health.recentPolls = live.station;
    health.recentGood = static_cast<int>(live.model.size());
    (void)reread(healthPayload(health));
}

}  // namespace
}  // namespace dalmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dalmora::fuzz::TextReader reader({data, size});
    dalmora::fuzz::settings(reader);
    dalmora::fuzz::payloads(reader);
    return 0;
}
