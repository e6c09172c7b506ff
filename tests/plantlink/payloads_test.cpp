// The payloads of each topic as a subscriber reads them: one table of records and the JSON texts
// they make, and the times with their zones.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_event_clock.h"
#include "plantlink/payloads.h"

namespace dalmora {
namespace {

using testing::FakeEventClock;

// An instant with milliseconds, so every formatted time shows a three-digit fraction.
const std::int64_t kNoon = FakeEventClock::msOf(2026, 12, 11, 12, 30, 5) + 123;

TEST(PlantLinkTimes, areTheWallClockWithItsZone) {
    struct Row {
        std::int64_t ms;
        int offset;
        const char* text;
    };
    const std::vector<Row> rows{
        {kNoon, 0, "2026-12-11T12:30:05.123+00:00"},
        {kNoon, 60, "2026-12-11T13:30:05.123+01:00"},
        {kNoon, -300, "2026-12-11T07:30:05.123-05:00"},
        {kNoon, 345, "2026-12-11T18:15:05.123+05:45"},
        {kNoon, -570, "2026-12-11T03:00:05.123-09:30"},
        // A zone east of UTC is already in the next day, and in the next year.
        {FakeEventClock::msOf(2026, 12, 31, 23, 59, 59) + 999, 120, "2027-01-01T01:59:59.999+02:00"},
        {0, 0, "1970-01-01T00:00:00.000+00:00"},
        {-1, 0, "1969-12-31T23:59:59.999+00:00"},
        {FakeEventClock::msOf(2028, 2, 29, 0, 0, 0), -60, "2028-02-28T23:00:00.000-01:00"},
    };
    // isoTime adds the offset in minutes to the instant before formatting and appends it as
    // ±hh:mm. 345 min is +05:45, turning 12:30 into 18:15; -570 is -09:30, giving 03:00. A
    // negative instant counts back before the epoch rather than wrapping.
    for (const Row& row : rows) EXPECT_EQ(isoTime(row.ms, row.offset), row.text) << row.ms << " " << row.offset;
}

TEST(PlantLinkTimes, offsetIsTheWallClockLessTheInstant) {
    struct Row {
        LocalDateTime local;
        int offset;
    };
    // kNoon is 12:30:05.123 UTC.
    const std::vector<Row> rows{
        {{2026, 12, 11, 12, 30, 5}, 0},
        {{2026, 12, 11, 13, 30, 5}, 60},
        {{2026, 12, 11, 7, 30, 5}, -300},
        {{2026, 12, 12, 2, 15, 5}, 825},  // +13:45, across midnight
        {{2026, 12, 11, 2, 30, 5}, -600},
        {{2026, 12, 11, 13, 30, 4}, 60},  // a clock that read a leap second as :59 a second early
    };
    // The wall clock less the instant, in whole minutes. 13:30:04 against 12:30:05.123 is 59 min
    // 58.877 s, which comes out as 60 rather than 59. 02:15:05 the next day is 13 h 45 min ahead,
    // 825.
    for (const Row& row : rows) EXPECT_EQ(utcOffsetMinutes(kNoon, row.local), row.offset) << row.offset;
}

// Four column pairs but a columnCount of 3, so the payload carries only the first three; slot 2 is
// written as slot 3.
LiveRecord t3Record() {
    LiveRecord record;
    record.timeMs = kNoon;
    record.offsetMinutes = 60;
    record.slot = 2;
    record.station = 2;
    record.model = "T3";
    record.description = "Furnace T3";
    record.pv = 150.3;
    record.sv = 150.0;
    record.decimals = 1;
    record.lamps = {false, true, true, false};
    record.output = 42.5;
    record.columns = {{"PV0", "150.3"}, {"SV0", "150.0"}, {"OUT1", "42.5"}, {"unused", "kept for the next answer"}};
    record.columnCount = 3;
    return record;
}

TEST(PlantLinkPayloads, liveValuesCarryWhatTheTileShowsAndTheRecordTexts) {
    struct Row {
        const char* name;
        LiveRecord record;
        const char* json;
    };
    LiveRecord noOutput = t3Record();
    // Without an output the field is left out; with columnCount 0 the columns are an empty object.
    noOutput.output.reset();
    noOutput.columnCount = 0;
    noOutput.slot = 15;
    noOutput.description = "";
    LiveRecord wholeNumbers = t3Record();
    // Whole values still get ".0", whatever decimals says.
    wholeNumbers.pv = -5;
    wholeNumbers.sv = 1200;
    wholeNumbers.decimals = 0;
    wholeNumbers.columnCount = 1;
    LiveRecord noNumber = t3Record();
    // NaN and infinity have no JSON number and come out as null.
    noNumber.pv = std::numeric_limits<double>::quiet_NaN();
    noNumber.output = std::numeric_limits<double>::infinity();
    noNumber.columnCount = 0;
    LiveRecord oddTexts = t3Record();
    // The quote and the line break are escaped. The lone 0xB0 byte, which is not valid UTF-8,
    // becomes the replacement character, and the tab in the column text is written as \t.
    oddTexts.description = "Ofen \"2\"\n\xB0" "C";  // a quote, a line break, a Latin-1 degree sign
    oddTexts.columns = {{"PV0", "1\t2"}};
    oddTexts.columnCount = 1;
    oddTexts.output.reset();
    const std::vector<Row> rows{
        {"with an output", t3Record(),
         R"({"time":"2026-12-11T13:30:05.123+01:00","slot":3,"station":2,"model":"T3","description":"Furnace T3",)"
         R"("pv":150.3,"sv":150.0,"decimals":1,"lamps":{"A1":false,"A2":true,"C1":true,"C2":false},"output":42.5,)"
         R"("columns":{"PV0":"150.3","SV0":"150.0","OUT1":"42.5"}})"},
        {"without output or columns, slot 16", noOutput,
         R"({"time":"2026-12-11T13:30:05.123+01:00","slot":16,"station":2,"model":"T3","description":"",)"
         R"("pv":150.3,"sv":150.0,"decimals":1,"lamps":{"A1":false,"A2":true,"C1":true,"C2":false},"columns":{}})"},
        {"whole numbers", wholeNumbers,
         R"({"time":"2026-12-11T13:30:05.123+01:00","slot":3,"station":2,"model":"T3","description":"Furnace T3",)"
         R"("pv":-5.0,"sv":1200.0,"decimals":0,"lamps":{"A1":false,"A2":true,"C1":true,"C2":false},"output":42.5,)"
         R"("columns":{"PV0":"150.3"}})"},
        {"no number is null", noNumber,
         R"({"time":"2026-12-11T13:30:05.123+01:00","slot":3,"station":2,"model":"T3","description":"Furnace T3",)"
         R"("pv":null,"sv":150.0,"decimals":1,"lamps":{"A1":false,"A2":true,"C1":true,"C2":false},"output":null,)"
         R"("columns":{}})"},
        {"texts escaped, a byte that is no UTF-8 replaced", oddTexts,
         R"({"time":"2026-12-11T13:30:05.123+01:00","slot":3,"station":2,"model":"T3",)"
         "\"description\":\"Ofen \\\"2\\\"\\n\xEF\xBF\xBD" "C\","
         R"("pv":150.3,"sv":150.0,"decimals":1,"lamps":{"A1":false,"A2":true,"C1":true,"C2":false},)"
         R"("columns":{"PV0":"1\t2"}})"},
    };
    // The lamps appear as A1, A2, C1 and C2, in the order of the record's four flags.
    for (const Row& row : rows) EXPECT_EQ(livePayload(row.record), row.json) << row.name;
}

TEST(PlantLinkPayloads, healthCountsEveryKindOfAnswer) {
    HealthRecord record;
    record.timeMs = kNoon;
    record.offsetMinutes = -300;
    record.slot = 9;
    record.station = 9;
    record.answering = false;
    record.lastGoodMs = kNoon - 4'000;
    record.lastGoodOffsetMinutes = -300;
    record.requests = 1234;
    // answers[0] is written as good, and the others, 1001 to 1008, fill the failures object in
    // kind order.
    for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) record.answers[kind] = 1000 + kind;
    record.recentPolls = 100;
    record.recentGood = 97;
    // goodShare is recentGood over recentPolls, 97 / 100 = 0.97; lastGood is 4 s before the time
    // and is written with its own offset.
    EXPECT_EQ(healthPayload(record),
              R"({"time":"2026-12-11T07:30:05.123-05:00","slot":10,"station":9,"answering":false,)"
              R"("lastGood":"2026-12-11T07:30:01.123-05:00","requests":1234,"good":1000,)"
              R"("failures":{"crcError":1001,"functionError":1002,"addressError":1003,"dataError":1004,)"
              R"("otherError":1005,"noResponse":1006,"unreadable":1007,"portError":1008},)"
              R"("recentPolls":100,"recentGood":97,"goodShare":0.97})");

    // A record left at its defaults: answering true, offsets 0 and no last good time, which is
    // written as null. With no recent polls goodShare is null rather than a division by zero.
    HealthRecord never;
    never.timeMs = kNoon;
    never.slot = 0;
    never.station = 1;
    EXPECT_EQ(healthPayload(never),
              R"({"time":"2026-12-11T12:30:05.123+00:00","slot":1,"station":1,"answering":true,"lastGood":null,)"
              R"("requests":0,"good":0,"failures":{"crcError":0,"functionError":0,"addressError":0,"dataError":0,)"
              R"("otherError":0,"noResponse":0,"unreadable":0,"portError":0},"recentPolls":0,"recentGood":0,)"
              R"("goodShare":null})");
}

TEST(PlantLinkPayloads, eventsNameTheirSlotAndStationOrNull) {
    struct Row {
        EventRecord record;
        const char* json;
    };
    const std::vector<Row> rows{
        {{kNoon, 0, 2, "2", "Stopped answering: Read PV ,No Response !"},
         R"({"time":"2026-12-11T12:30:05.123+00:00","slot":3,"station":2,"text":"Stopped answering: Read PV ,No Response !"})"},
        {{kNoon, 0, -1, "", "Plant link: back after 12.0 s (3 attempts)"},
         R"j({"time":"2026-12-11T12:30:05.123+00:00","slot":null,"station":null,"text":"Plant link: back after 12.0 s (3 attempts)"})j"},
        {{kNoon, 0, 4, "x1", "odd station"},
         R"({"time":"2026-12-11T12:30:05.123+00:00","slot":5,"station":"x1","text":"odd station"})"},
    };
    // Slot -1 makes both slot and station null. A station text that is a number is written as a
    // number and any other as a string, and slots count from one.
    for (const Row& row : rows) EXPECT_EQ(eventPayload(row.record), row.json) << row.json;
}

TEST(PlantLinkTopics, areUnderThePrefixAndTheConsoleNameWithSlotsFromOne) {
    // Topics are the prefix, the console name and the part, with a slot's number one above its
    // index.
    const LinkTopics topics("plant/hall2", "line-3");
    EXPECT_EQ(topics.status(), "plant/hall2/line-3/status");
    EXPECT_EQ(topics.events(), "plant/hall2/line-3/events");
    EXPECT_EQ(topics.live(0), "plant/hall2/line-3/slot/1/live");
    EXPECT_EQ(topics.health(15), "plant/hall2/line-3/slot/16/health");
    // The status payloads are the plain words, not JSON.
    EXPECT_EQ(statusPayload(true), "online");
    EXPECT_EQ(statusPayload(false), "offline");
}

}  // namespace
}  // namespace dalmora
