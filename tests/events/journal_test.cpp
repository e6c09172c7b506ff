#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/event_journal.h"
#include "console/kept_texts.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_event_file.h"
#include "fakes/fake_notifier.h"

namespace dalmora {
namespace {

using testing::FakeEventClock;

struct Journal {
    Journal() {
        state.slots[2].Slot_Station = "5";
        journal.reportFailuresTo(notifier);
    }

    [[nodiscard]] const std::string& file(const std::string& name) { return files.files[folder + name]; }

    const std::string folder = "/program/";
    SharedState state;
    FakeEventClock clock;
    testing::FakeEventFile files;
    testing::FakeNotifier notifier;
    EventJournal journal{state, clock, files, "/program"};
};

TEST(EventJournal, eachEventIsOneWholeLineWithDateTimeSlotStationAndText) {
    Journal j;
    j.journal.record(2, "Box \"Attention! Wrong\": At FM_Main_Load()\r\nWrong code: 57\r\nWrong reasons: x");
    j.clock.advance(1500);
    j.journal.record(EventLog::kNoSlot, "Scan started at 19200 baud");
    j.journal.record(7, "a slot without a station");

    EXPECT_EQ(j.file("Events 261211.log"),
              "2026-12-11 12:30:05\tNo.3\t5\tBox \"Attention! Wrong\": At FM_Main_Load() | Wrong code: 57 | "
              "Wrong reasons: x\r\n"
              "2026-12-11 12:30:06\t\t\tScan started at 19200 baud\r\n"
              "2026-12-11 12:30:06\tNo.8\t\ta slot without a station\r\n");
    ASSERT_EQ(j.journal.size(), 3u);
    EXPECT_EQ(j.journal.at(0).slot, 2);
    EXPECT_EQ(j.journal.at(0).station, "5");
    EXPECT_EQ(j.journal.at(1).slot, EventLog::kNoSlot);
    // Each event is one append: a line never reaches the file in pieces.
    EXPECT_EQ(j.files.appends, 3);
}

TEST(EventJournal, textsBecomeOneLine) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"a\r\nb", "a | b"},
        {"a\nb\rc", "a | b | c"},
        {"tab\there", "tab here"},
        {"\r\n", " | "},
        {"錯誤行號: 4098", "錯誤行號: 4098"},
    };
    for (const auto& c : cases) EXPECT_EQ(asOneLine(c.text), c.line) << c.text;
}

TEST(EventJournal, aNewFileBeginsAtMidnight) {
    Journal j;
    j.clock.ms = FakeEventClock::msOf(2026, 12, 31, 23, 59, 59) + 900;
    j.journal.record(0, "before");
    j.clock.advance(100);
    j.journal.record(0, "after");

    EXPECT_EQ(j.files.files.size(), 2u);
    EXPECT_EQ(j.file("Events 261231.log"), "2026-12-31 23:59:59\tNo.1\t\tbefore\r\n");
    EXPECT_EQ(j.file("Events 270101.log"), "2027-01-01 00:00:00\tNo.1\t\tafter\r\n");
}

TEST(EventJournal, keepsTheLastTenThousandEvents) {
    Journal j;
    for (int i = 0; i < 10'005; ++i) j.journal.record(EventLog::kNoSlot, std::to_string(i));
    EXPECT_EQ(j.journal.size(), EventJournal::kKeptEvents);
    EXPECT_EQ(j.journal.recorded(), 10'005u);
    EXPECT_EQ(j.journal.at(0).text, "5");
    EXPECT_EQ(j.journal.at(EventJournal::kKeptEvents - 1).text, "10004");
}

// Round after round the ring gives back each kept event whole: slot, station, time and a text of
// its own length, one of them longer than a block of texts. What the events hold stays near the
// bytes of the last 10 000, whatever went before.
TEST(EventJournal, eventsStayWholeAndTheirMemoryBoundedRoundAfterRound) {
    Journal j;
    const auto textOf = [](int i) {
        if (i == 14'321) return std::string(KeptTexts::kBlockBytes + 1000, 'x');
        return std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), '.');
    };
    const auto slotOf = [](int i) { return i % 3 == 0 ? 2 : EventLog::kNoSlot; };
    int recorded = 0;
    for (const int round : {3, 10'000, 14'000, 17'000, 35'000}) {
        for (; recorded < round; ++recorded) {
            j.journal.record(slotOf(recorded), textOf(recorded));
            j.clock.advance(1000);
        }
        const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(recorded), EventJournal::kKeptEvents);
        ASSERT_EQ(j.journal.size(), kept) << round;
        std::size_t textBytes = 0;
        for (std::size_t at = 0; at < kept; ++at) {
            const int i = recorded - static_cast<int>(kept) + static_cast<int>(at);
            const Event event = j.journal.at(at);
            ASSERT_EQ(event.text, textOf(i)) << round << " " << at;
            ASSERT_EQ(event.slot, slotOf(i));
            ASSERT_EQ(event.station, slotOf(i) == 2 ? "5" : "");
            ASSERT_EQ(event.ms - j.journal.at(0).ms, static_cast<std::int64_t>(at) * 1000);
            textBytes += event.text.size() + event.station.size();
        }
        EXPECT_THROW((void)j.journal.at(kept), std::out_of_range);
        EXPECT_LE(j.journal.bytesHeld(), textBytes + kept * 64 + 2 * KeptTexts::kBlockBytes) << round;
    }
}

// Texts go into shared blocks; a block is let go of with its last text, and the one block left
// starts over once it is empty. An empty text and one longer than a block are kept too.
TEST(KeptTexts, blocksAreLetGoOfWithTheirLastText) {
    KeptTexts texts;
    std::vector<KeptTexts::Place> places;
    for (int i = 0; i < 1000; ++i) places.push_back(texts.keep(std::string(700, static_cast<char>('a' + i % 26))));
    places.push_back(texts.keep(""));
    places.push_back(texts.keep(std::string(KeptTexts::kBlockBytes * 2, 'L')));
    places.push_back(texts.keep("last"));
    EXPECT_EQ(texts.blocks(), 700'000 / KeptTexts::kBlockBytes + 1 + 2);
    EXPECT_EQ(texts.at(places[999]), std::string(700, static_cast<char>('a' + 999 % 26)));
    EXPECT_EQ(texts.at(places[1000]), "");
    EXPECT_EQ(texts.at(places[1001]).size(), KeptTexts::kBlockBytes * 2);
    EXPECT_EQ(texts.at(places.back()), "last");

    for (std::size_t i = 0; i + 1 < places.size(); ++i) texts.letGoOfOldest(places[i]);
    EXPECT_EQ(texts.blocks(), 1u);
    EXPECT_EQ(texts.at(places.back()), "last");
    EXPECT_THROW((void)texts.at(places[0]), std::out_of_range);
    texts.letGoOfOldest(places.back());
    EXPECT_EQ(texts.bytesUsed(), 0u);
    EXPECT_EQ(texts.at(texts.keep("again")), "again");
    EXPECT_EQ(texts.bytesUsed(), 5u);
}

// A file that cannot be written is told once, a box and a line, whatever number of events fail
// after it; they stay in memory, and the file is taken up again when it works.
TEST(EventJournal, aFailingFileIsReportedOnceAndTakenUpAgainWhenItWorks) {
    Journal j;
    j.files.failure = Error(70, "Permission denied");
    for (int i = 0; i < 20; ++i) j.journal.record(1, "event " + std::to_string(i));

    EXPECT_EQ(j.notifier.beeps, 1);
    ASSERT_EQ(j.notifier.messages.size(), 1u);
    EXPECT_EQ(j.notifier.messages[0].title, "Attention! Wrong");
    EXPECT_EQ(j.notifier.messages[0].text, "At Write_Event_File()\r\nWrong code: 70\r\nWrong reasons: Permission denied");
    ASSERT_EQ(j.journal.size(), 21u);
    EXPECT_EQ(j.journal.at(1).text,
              "The event file /program/Events 261211.log cannot be written (Permission denied); events are kept in "
              "the Events window only");
    EXPECT_TRUE(j.files.files.empty());

    j.files.failure.reset();
    j.journal.record(1, "event 20");
    EXPECT_EQ(j.notifier.messages.size(), 1u);
    EXPECT_EQ(j.file("Events 261211.log"),
              "2026-12-11 12:30:05\tNo.2\t\tevent 20\r\n"
              "2026-12-11 12:30:05\t\t\tThe event file is written again; 21 events before this line are in the "
              "Events window only\r\n");

    // A second failure later is a new outage: told again, once.
    j.files.failure = Error(61, "Disk full");
    j.journal.record(1, "event 21");
    j.journal.record(1, "event 22");
    EXPECT_EQ(j.notifier.messages.size(), 2u);
    EXPECT_EQ(j.notifier.beeps, 2);
}

// An observer (the plant link) hears every event in the journal's own order, the line a failing
// file adds after the event that found it; removed, it hears no more.
TEST(EventJournal, observersHearEveryEventInTheJournalsOrder) {
    struct Heard final : EventObserver {
        void eventRecorded(const Event& event) noexcept override { texts.push_back(std::to_string(event.slot) + "|" + event.text); }
        std::vector<std::string> texts;
    } heard;
    Journal j;
    j.journal.addObserver(heard);
    j.journal.addObserver(heard);  // once is enough
    j.journal.record(2, "first");
    j.files.failure = Error(70, "Permission denied");
    j.journal.record(EventLog::kNoSlot, "second");
    j.journal.removeObserver(heard);
    j.journal.record(2, "unheard");
    ASSERT_EQ(heard.texts.size(), 3u);
    EXPECT_EQ(heard.texts[0], "2|first");
    EXPECT_EQ(heard.texts[1], "-1|second");
    EXPECT_EQ(heard.texts[2].rfind("-1|The event file /program/Events 261211.log cannot be written", 0), 0u);
    ASSERT_EQ(j.journal.size(), 4u);
    EXPECT_EQ(j.journal.at(1).text, "second");
}

}  // namespace
}  // namespace dalmora
