// The hand-over between the GUI thread and the link's thread: bounded however long the broker is
// away, each slot's latest values, every event in its order but the oldest beyond the bound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plantlink/link_queues.h"

namespace dalmora {
namespace {

// A LiveTexts over a fixed list of name and text pairs; at() throws for a column past its end.
class Texts final : public LiveTexts {
public:
    using Columns = std::vector<std::pair<std::string, std::string>>;
    explicit Texts(Columns columns) : columns_(std::move(columns)) {}
    [[nodiscard]] std::size_t columnCount() const override { return columns_.size(); }
    [[nodiscard]] std::string_view columnName(std::size_t column) const override { return columns_.at(column).first; }
    [[nodiscard]] std::string_view columnText(std::size_t column) const override { return columns_.at(column).second; }

private:
    Columns columns_;
};

// Station is slot + 1 and the model and time are fixed, so only slot, pv and the optional column
// texts vary between samples.
LiveSample sampleOf(int slot, double pv, const LiveTexts* texts = nullptr) {
    LiveSample sample;
    sample.timeMs = 1000;
    sample.slot = slot;
    sample.station = slot + 1;
    sample.model = "T3";
    sample.pv = pv;
    sample.texts = texts;
    return sample;
}

EventRecord eventOf(int number) {
    // Slot -1 with an empty station, the shape the payload test writes with a null slot and
    // station; the text carries the number so order can be checked.
    return EventRecord{number, 0, -1, "", "event " + std::to_string(number)};
}

std::vector<std::string> eventTexts(const OutgoingBatch& batch) {
    std::vector<std::string> texts;
    for (const EventRecord& event : batch.events) texts.push_back(event.text);
    return texts;
}

TEST(LinkQueues, keepOnlyEachSlotsLatestValuesAndCountWhatWasReplaced) {
    LinkQueues queues;
    const Texts wide(Texts::Columns{{"PV0", "1.0"}, {"SV0", "2.0"}, {"OUT1", "3.0"}});
    const Texts narrow(Texts::Columns{{"PV0", "9.0"}});
    // Slots 3 and 7 alternate, with pv equal to the loop index. Slot 3 last gets 998 before the
    // extra put below, and slot 7 gets 999.
    for (int answer = 0; answer < 1000; ++answer) queues.putLive(sampleOf(answer % 2 == 0 ? 3 : 7, answer, &wide), "Oven", 60);
    queues.putLive(sampleOf(3, 5000, &narrow), "Oven", 60);
    queues.putLive(sampleOf(16, 1), "", 0);  // no such slot
    // 1,001 puts reached two valid slots, so 999 were replaced. The put to slot 16 is refused and
    // not counted, or the figure would be 1,000.
    EXPECT_EQ(queues.status().liveSuperseded, 999U);

    OutgoingBatch batch;
    queues.take(batch, 100);
    EXPECT_TRUE(batch.hasLive[3] && batch.hasLive[7]);
    EXPECT_EQ(std::count(batch.hasLive.begin(), batch.hasLive.end(), true), 2);
    // The latest put wins whole: pv 5000 with the narrow texts, whose single column replaces the
    // three of the wide ones.
    EXPECT_EQ(batch.live[3].pv, 5000);
    EXPECT_EQ(batch.live[3].description, "Oven");
    EXPECT_EQ(batch.live[3].offsetMinutes, 60);
    ASSERT_EQ(batch.live[3].columnCount, 1U);
    EXPECT_EQ(batch.live[3].columns[0], (std::pair<std::string, std::string>{"PV0", "9.0"}));
    EXPECT_EQ(batch.live[7].pv, 999);
    EXPECT_EQ(batch.live[7].columnCount, 3U);

    // Taken, the slots wait for their next answer.
    OutgoingBatch next;
    queues.take(next, 100);
    EXPECT_TRUE(next.empty());
}

TEST(LinkQueues, keepTheNewestTenThousandEventsInOrderAndCountTheDropped) {
    LinkQueues queues;
    // 250 over the bound, so events 1 to 250 are dropped and 251 is the oldest kept.
    const int put = static_cast<int>(LinkQueues::kMaxEvents) + 250;
    for (int number = 1; number <= put; ++number) queues.putEvent(eventOf(number));
    EXPECT_EQ(queues.status().queuedEvents, LinkQueues::kMaxEvents);
    EXPECT_EQ(queues.status().droppedEvents, 250U);
    EXPECT_EQ(queues.takeDropped(), 250U);
    // takeDropped hands the count over and resets it.
    EXPECT_EQ(queues.takeDropped(), 0U);

    OutgoingBatch batch;
    queues.take(batch, 3);
    EXPECT_EQ(eventTexts(batch), (std::vector<std::string>{"event 251", "event 252", "event 253"}));
    EXPECT_EQ(queues.status().queuedEvents, LinkQueues::kMaxEvents - 3);
}

TEST(LinkQueues, eventsGivenBackGoFirstAndStillBoundTheQueue) {
    LinkQueues queues;
    for (int number = 1; number <= 5; ++number) queues.putEvent(eventOf(number));
    OutgoingBatch batch;
    queues.take(batch, 2);  // 1 and 2 go out and are not delivered
    queues.putEvent(eventOf(6));
    // The events given back go in front of event 6, which arrived after they were taken, and the
    // vector passed in is emptied.
    queues.giveBack(batch.events);
    EXPECT_TRUE(batch.events.empty());
    OutgoingBatch all;
    queues.take(all, 100);
    EXPECT_EQ(eventTexts(all), (std::vector<std::string>{"event 1", "event 2", "event 3", "event 4", "event 5", "event 6"}));

    // Given back to a full queue: the oldest, theirs first, are dropped.
    LinkQueues full;
    // Events 1 and 2 are dropped on the way in. Taking 3 to 6 and adding two more leaves
    // kMaxEvents - 2, so giving back four overflows by two and drops 3 and 4, bringing the dropped
    // count to 4.
    for (int number = 1; number <= static_cast<int>(LinkQueues::kMaxEvents) + 2; ++number) full.putEvent(eventOf(number));
    OutgoingBatch taken;
    full.take(taken, 4);  // 3 to 6
    full.putEvent(eventOf(100'000));
    full.putEvent(eventOf(100'001));
    full.giveBack(taken.events);
    OutgoingBatch first;
    full.take(first, 2);
    EXPECT_EQ(eventTexts(first), (std::vector<std::string>{"event 5", "event 6"}));
    EXPECT_EQ(full.status().droppedEvents, 4U);
}

TEST(LinkQueues, aClearedSlotDropsItsWaitingValuesAndANewAnswerCancelsTheClear) {
    LinkQueues queues;
    queues.putLive(sampleOf(2, 1), "", 0);
    HealthRecord health;
    health.slot = 2;
    queues.putHealth(health);
    queues.putClear(2);
    OutgoingBatch batch;
    // The clear goes out, and the live and health values put before it are gone.
    queues.take(batch, 10);
    EXPECT_TRUE(batch.clear[2]);
    EXPECT_FALSE(batch.hasLive[2] || batch.hasHealth[2]);

    queues.putClear(5);
    // A live value after the clear cancels it: the slot is sent, not cleared.
    queues.putLive(sampleOf(5, 1), "", 0);
    OutgoingBatch again;
    queues.take(again, 10);
    EXPECT_FALSE(again.clear[5]);
    EXPECT_TRUE(again.hasLive[5]);
}

TEST(LinkQueues, reportsAreBoundedAndSayHowManyWereNotKept) {
    LinkQueues queues;
    // Five more reports than the bound: the five oldest go, and a first line tells how many, so
    // kMaxReports + 1 come out.
    for (std::size_t i = 0; i < LinkQueues::kMaxReports + 5; ++i) queues.report(LinkReport{"line " + std::to_string(i)});
    const std::vector<LinkReport> reports = queues.takeReports();
    ASSERT_EQ(reports.size(), LinkQueues::kMaxReports + 1);
    EXPECT_EQ(reports.front().text, "Plant link: 5 lines about the link were not kept");
    EXPECT_EQ(reports[1].text, "line 5");
    EXPECT_TRUE(queues.takeReports().empty());
}

}  // namespace
}  // namespace dalmora
