/*
 * Tests for CommunicationHealth: per-slot counts of requests and answer kinds, a window of recent
 * live polls, and the event lines written when a meter goes silent and comes back or the serial
 * port fails and recovers. The tests also cover the wording of durationText and when two
 * MessageKind values count as the same. Each test builds a Health fixture that joins a fake clock
 * and a recording event log to one CommunicationHealth. Logged lines are read back as "slot|text",
 * and port lines carry slot -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/communication_health.h"
#include "console/notifier.h"
#include "fakes/fake_event_clock.h"
#include "fakes/recording_event_log.h"

namespace dalmora {
namespace {

struct Health {
    // One live poll of `slot` a tenth of a second after the last.
    void poll(int slot, Answer answer) {
        clock.advance(100);
        health.requestSent(slot);
        health.answered(slot, answer, true);
    }

    // Members are initialised in declaration order, so clock and events must stay above health,
    // which is built from both.
    testing::FakeEventClock clock;
    testing::RecordingEventLog events;
    CommunicationHealth health{clock, events};
};

TEST(CommunicationHealth, everyAnswerIsCountedUnderItsKind) {
    const struct {
        ResponseResult result;
        Answer answer;
        const char* name;
    } cases[] = {
        {ResponseResult::Accepted, Answer::Good, "Good"},
        {ResponseResult::CrcError, Answer::CrcError, "CRC Error"},
        {ResponseResult::IllegalFunction, Answer::FunctionError, "Function Error"},
        {ResponseResult::IllegalAddress, Answer::AddressError, "Address Error"},
        {ResponseResult::IllegalValue, Answer::DataError, "Data Error"},
        {ResponseResult::Other, Answer::OtherError, "??? Error"},
        {ResponseResult::NoResponse, Answer::NoResponse, "No Response"},
    };
    Health h;
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(answerOf(c.result), c.answer) << c.name;
        EXPECT_EQ(answerName(c.answer), c.name);
        ++n;
        // Case k (counting from 1) is polled k times, so 1+2+…+7 = 28 live polls in all.
        for (int i = 0; i < n; ++i) h.poll(4, c.answer);
    }
    // Requests are counted by requestSent and not by answers: 28 polls plus these two sends give
    // the 30 checked below, while only one more answer arrives.
    h.health.requestSent(4);
    h.health.answered(4, Answer::Unreadable, false);
    h.health.requestSent(4);

    const SlotHealth& slot = h.health.slot(4);
    EXPECT_EQ(slot.requests(), 30u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(slot.count(cases[i].answer), static_cast<std::uint64_t>(i + 1)) << cases[i].name;
    EXPECT_EQ(slot.count(Answer::Unreadable), 1u);
    EXPECT_EQ(slot.count(Answer::PortFailure), 0u);
    EXPECT_EQ(h.health.slot(3).requests(), 0u);
    // Slots outside the table are no slot.
    h.health.requestSent(16);
    // No expectation follows these two calls; the test only needs the out-of-table slot and
    // kNoSlot to be accepted.
    h.health.answered(EventLog::kNoSlot, Answer::Good, true);
}

TEST(CommunicationHealth, theShareOfGoodAnswersCoversTheLastHundredLivePolls) {
    Health h;
    // Sixty alternating polls fill the window only partly: 60 polls, 30 good.
    for (int i = 0; i < 60; ++i) h.poll(0, i % 2 == 0 ? Answer::Good : Answer::NoResponse);
    EXPECT_EQ(h.health.slot(0).recentPolls(), 60);
    EXPECT_EQ(h.health.slot(0).recentGood(), 30);

    // After 160 live polls the window holds just these last 100: 75 CRC errors, then 25 good.
    for (int i = 0; i < 100; ++i) h.poll(0, i < 75 ? Answer::CrcError : Answer::Good);
    EXPECT_EQ(h.health.slot(0).recentPolls(), 100);
    EXPECT_EQ(h.health.slot(0).recentGood(), 25);

    // A parameter step's answer is counted but says nothing of the polls.
    h.health.answered(0, Answer::AddressError, false);
    EXPECT_EQ(h.health.slot(0).recentGood(), 25);
    EXPECT_EQ(h.health.slot(0).count(Answer::AddressError), 1u);
}

TEST(CommunicationHealth, aMeterThatStopsAnsweringAndComesBackGivesTwoLines) {
    Health h;
    // A failure before any good answer logs nothing, because there was no answering meter to lose.
    h.poll(3, Answer::NoResponse);  // never answered yet: nothing has stopped
    h.poll(3, Answer::Good);
    // Two polls of 100 ms each put this good answer at start + 200 ms.
    const std::int64_t lastGood = h.clock.ms;
    EXPECT_EQ(h.health.slot(3).lastGoodMs(), lastGood);
    EXPECT_TRUE(h.events.lines.empty());

    h.poll(3, Answer::NoResponse);
    EXPECT_TRUE(h.health.slot(3).silent());
    // The 120 further failures, of mixed kinds, add no lines. With the poll above, they make the
    // 121 polls named in the second line.
    for (int i = 0; i < 120; ++i) h.poll(3, i % 2 == 0 ? Answer::NoResponse : Answer::Unreadable);
    h.clock.advance(900);
    // This poll is 100 + 120·100 + 900 + 100 = 13 100 ms after the last good answer. The message
    // times the gap from the first failing poll, so it says 13.0 s.
    h.poll(3, Answer::Good);

    EXPECT_EQ(h.events.lines, (std::vector<std::string>{
                                  "3|Stopped answering: Read PV ,No Response !",
                                  "3|Answers again after 13.0 s (121 polls without a good answer)",
                              }));
    EXPECT_FALSE(h.health.slot(3).silent());
    EXPECT_EQ(h.health.slot(3).lastGoodMs(), h.clock.ms);
    // Gone from its first failing poll, 100 ms after its last good answer, to this one.
    EXPECT_EQ(h.health.slot(3).lastGoodMs() - lastGood, 13'100);
}

TEST(CommunicationHealth, theFirstFailureNamesWhatWentWrong) {
    const struct {
        Answer answer;
        const char* line;
    } cases[] = {
        {Answer::CrcError, "1|Stopped answering: Read PV ,CRC Error !"},
        {Answer::OtherError, "1|Stopped answering: Read PV ,??? Error !"},
        {Answer::Unreadable, "1|Stopped answering: Read PV ,CRC Ok ! but the answer could not be read"},
        {Answer::PortFailure, "1|Stopped answering: the serial port failed"},
    };
    for (const auto& c : cases) {
        Health h;
        h.poll(1, Answer::Good);
        // Only the first failure after a good answer is named. The NoResponse that follows adds no
        // line of its own.
        h.poll(1, c.answer);
        h.poll(1, Answer::NoResponse);
        EXPECT_EQ(h.events.lines, std::vector<std::string>{c.line});
    }
}

TEST(CommunicationHealth, parameterStepsNeverSayAMeterStopped) {
    Health h;
    h.poll(2, Answer::Good);
    h.health.answered(2, Answer::AddressError, false);
    h.health.answered(2, Answer::Good, false);
    EXPECT_TRUE(h.events.lines.empty());
}

TEST(CommunicationHealth, aSlotGivenAnotherMeterStartsAfresh) {
    Health h;
    h.poll(5, Answer::Good);
    h.poll(5, Answer::NoResponse);
    // Reset clears the counts, the window and the silent state. The poll that follows is then a
    // first good answer, and it adds no "answers again" line.
    h.health.reset(5);
    EXPECT_EQ(h.health.slot(5).requests(), 0u);
    EXPECT_EQ(h.health.slot(5).recentPolls(), 0);
    EXPECT_FALSE(h.health.slot(5).silent());
    h.poll(5, Answer::Good);
    EXPECT_EQ(h.events.lines.size(), 1u) << "the new meter did not come back; it just arrived";
}

TEST(CommunicationHealth, aPortOutageTellsEachFailureOnceAndItsEnd) {
    Health h;
    // The 30 failures alternate between two texts 100 ms apart, yet each text is logged only once
    // in the outage.
    for (int i = 0; i < 30; ++i) {
        h.clock.advance(100);
        h.health.portFailed(i % 2 == 0 ? "Serial port error ! ;error number = 8018"
                                       : "Serial port error ! ;error number = 8002");
    }
    h.health.portFailed("Serial port error ! ;error number = 8020");
    h.clock.advance(2000);
    // The outage runs from the first failure at +100 ms to +5000 ms, so 4.9 s. Its 31 failed ticks
    // are the 30 in the loop plus the 8020 one.
    h.health.portWorks();
    // The second portWorks logs nothing. The failure after it starts a new outage, so 8018 is
    // logged again.
    h.health.portWorks();
    h.health.portFailed("Serial port error ! ;error number = 8018");

    EXPECT_EQ(h.events.lines, (std::vector<std::string>{
                                  "-1|Serial port error ! ;error number = 8018",
                                  "-1|Serial port error ! ;error number = 8002",
                                  "-1|Serial port error ! ;error number = 8020",
                                  "-1|Serial port works again after 4.9 s (31 failed ticks)",
                                  "-1|Serial port error ! ;error number = 8018",
                              }));
}

TEST(CommunicationHealth, durationsReadAsAPersonSaysThem) {
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {0, "0.0 s"},       {149, "0.1 s"},          {59'949, "59.9 s"},        {60'000, "1 min 00 s"},
        {185'400, "3 min 05 s"}, {3'600'000, "1 h 00 min 00 s"}, {7'385'000, "2 h 03 min 05 s"}, {-5, "0.0 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(durationText(c.ms), c.text) << c.ms;
}

// Two reports are one kind by title, error number and slot; by place only when they have no slot.
TEST(MessageKinds, areTheSameByTitleNumberAndSlotOrPlace) {
    // This kind has a slot, so its empty place is never compared: case one, with place
    // "somewhere", still matches.
    const MessageKind slot2{"注意!發生錯誤", 9, 2, {}};
    const MessageKind load{"Attention! Wrong", 57, EventLog::kNoSlot, "At FM_Main_Load()"};
    const struct {
        MessageKind other;
        bool sameAsSlot2;
        bool sameAsLoad;
    } cases[] = {
        {{"注意!發生錯誤", 9, 2, "somewhere"}, true, false},
        {{"注意!發生錯誤", 9, 3, {}}, false, false},
        {{"注意!發生錯誤", 61, 2, {}}, false, false},
        {{"Attention! Wrong", 9, 2, {}}, false, false},
        {{"Attention! Wrong", 57, EventLog::kNoSlot, "At FM_Main_Load()"}, false, true},
        {{"Attention! Wrong", 57, EventLog::kNoSlot, "At FM_Main_Unload()"}, false, false},
        {{"Attention! Wrong", 57, 0, "At FM_Main_Load()"}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slot2.sameAs(c.other), c.sameAsSlot2) << c.other.title << c.other.slot << c.other.place;
        // The comparison must hold in both directions.
        EXPECT_EQ(c.other.sameAs(slot2), c.sameAsSlot2);
        EXPECT_EQ(load.sameAs(c.other), c.sameAsLoad) << c.other.title << c.other.slot << c.other.place;
    }
}

}  // namespace
}  // namespace dalmora
