// What the engine tells the communication health and the journal: every request and every answer
// of a slot, a port outage, and one audit line per parameter write.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/event_journal.h"
#include "engine_world.h"
#include "fakes/fake_event_file.h"

namespace dalmora {
namespace {

using testing::answer;
using testing::EngineWorld;
using testing::exceptionAnswer;
using testing::FakeParameterView;
using testing::request;
namespace es = engine_state;

// Counts written frames whose first byte is the station; empty frames count for none.
int requestsTo(const testing::FakeSerialPort& port, std::uint8_t station = 1) {
    int n = 0;
    for (const Bytes& frame : port.written) n += !frame.empty() && frame.front() == station ? 1 : 0;
    return n;
}

// Two meters polled in turn, the ZC37 answering every second time: the health of each slot says
// what the line did, request for request.
TEST(EngineHealth, countsEachSlotsRequestsAndAnswersAsTheLineSawThem) {
    EngineWorld w;
    w.setSlot(2, "T3", "002");
    w.setSlot(9, "ZC37", "009");
    w.state.Engine_State = es::kStartPolling;
    // The two ticks leave the first request, to the T3, on the line.
    w.tick(2);
    for (int round = 0; round < 10; ++round) {
        w.port.queue(answer(2, 4, 22));
        w.tick();
        // The ZC37 answers on even rounds only: five good answers and five silences.
        if (round % 2 == 0) w.port.queue(answer(9, 4, 17));
        w.tick();
    }
    // The last request (to the T3) is still on the line: sent, not judged.
    const SlotHealth& t3 = w.health.slot(2);
    const SlotHealth& zc37 = w.health.slot(9);
    // The health counts are checked against the frames the port really saw, then against the exact
    // numbers.
    EXPECT_EQ(t3.requests(), static_cast<std::uint64_t>(requestsTo(w.port, 2)));
    EXPECT_EQ(zc37.requests(), static_cast<std::uint64_t>(requestsTo(w.port, 9)));
    // The T3 gets one request before the rounds and one per round, 11 in all, but the last is
    // still unjudged, hence 10 good.
    EXPECT_EQ(t3.requests(), 11u);
    EXPECT_EQ(t3.count(Answer::Good), 10u);
    EXPECT_EQ(zc37.requests(), 10u);
    EXPECT_EQ(zc37.count(Answer::Good), 5u);
    EXPECT_EQ(zc37.count(Answer::NoResponse), 5u);
    EXPECT_EQ(zc37.recentPolls(), 10);
    EXPECT_EQ(zc37.recentGood(), 5);
    // lastGoodMs is taken from the fake clock at the good answer.
    EXPECT_EQ(t3.lastGoodMs(), w.clock.ms);
}

// A window's work pre-empts the live request in flight: that request was sent, but no answer is
// ever counted for it, and the window's own request counts for the window's slot.
TEST(EngineHealth, anAbandonedRequestGetsNoAnswerCounted) {
    EngineWorld w;
    FakeParameterView view;
    w.setSlot(2, "T3", "002");
    w.setSlot(5, "T3", "005");
    w.views.open("T3", view);
    w.state.Window_Slot = 5;
    w.state.Engine_State = es::kStartPolling;
    w.tick(2);  // asks slot 2
    w.state.Engine_State = es::kReadAll;
    // Switching to kReadAll mid-flight drops slot 2's pending request; the Read All to slot 5 is
    // answered with 68 registers.
    w.tick(2);  // asks slot 5 for all parameters
    w.port.queue(answer(5, 3, 68));
    w.tick();

    EXPECT_EQ(w.health.slot(2).requests(), 1u);
    // Every answer kind is checked by its index, with answerName labelling any failing kind.
    for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) {
        EXPECT_EQ(w.health.slot(2).count(static_cast<Answer>(kind)), 0u) << answerName(static_cast<Answer>(kind));
    }
    EXPECT_EQ(w.health.slot(5).requests(), 1u);
    EXPECT_EQ(w.health.slot(5).count(Answer::Good), 1u);
    // The Read All counts as a request and a good answer for slot 5, but not in its recent poll
    // window.
    EXPECT_EQ(w.health.slot(5).recentPolls(), 0) << "a Read All is no poll";
}

TEST(EngineHealth, aPortOutageIsToldOnceAndItsEndWithIt) {
    EngineWorld w;
    w.setSlot(2, "T3", "002");
    w.state.Engine_State = es::kStartPolling;
    w.tick(2);
    w.port.readError = error_number::kReadError;
    // Twelve ticks with the port failing must give one journal line, not one per tick.
    for (int i = 0; i < 12; ++i) w.tick();
    w.port.readError.reset();
    w.tick(3);

    std::vector<std::string> portLines;
    for (const std::string& line : w.events.lines) {
        // rfind with position 0 is a starts-with test; lines for the port, not a slot, begin with
        // "-1|".
        if (line.rfind("-1|", 0) == 0) portLines.push_back(line);
    }
    ASSERT_EQ(portLines.size(), 2u) << ::testing::PrintToString(w.events.lines);
    EXPECT_EQ(portLines[0], "-1|Serial port error ! ;error number = 8020");
    // Only the start of the recovery line is fixed; the text after the parenthesis is not checked.
    EXPECT_EQ(portLines[1].rfind("-1|Serial port works again after 0.0 s (", 0), 0u) << portLines[1];
    EXPECT_GE(w.health.slot(2).count(Answer::PortFailure), 1u);
}

// The engine writing into the real journal, whose file cannot be written: the operator is told
// once, the meters are polled on and every event is still in the journal.
TEST(EngineJournal, anEventFileThatCannotBeWrittenIsToldOnceWhilePollingGoesOn) {
    // Wires the engine by hand around a real EventJournal over a fake file, since EngineWorld
    // records journal lines itself; the journal is built before health and engine because both
    // take it.
    SharedState state;
    testing::FakeSerialPort port;
    testing::FakeEngineHost host;
    DriverTable drivers;
    testing::FakeTileCanvas tiles;
    testing::FakeNotifier notifier;
    testing::FakeParameterViewProvider views;
    testing::FakeScanListProvider scanLists;
    testing::RecordingDriver t3;
    testing::FakeEventClock clock;
    testing::FakeEventFile file;
    EventJournal journal{state, clock, file, "/program"};
    CommunicationHealth health{clock, journal};
    PollEngine engine{state, port, host, drivers, tiles, notifier, views, scanLists, journal, health};
    // Without this, write failures of the journal would reach no notifier.
    journal.reportFailuresTo(notifier);
    drivers.registerDriver("T3", t3);
    state.serial = SerialSettings{"COM1", "19200", "2", "8", "None"};
    state.slots[0] = Slot{"T3", "001", "---", "1"};
    port.setOpen(true);
    // From here every write to the event file fails with this error.
    file.failure = Error(76, "Path not found");

    state.Engine_State = es::kStartPolling;
    engine.tick();
    engine.tick();  // the first request
    // Each poll judges one answer or silence and sends the next request; the clock advances 100
    // per poll so events have distinct times.
    for (int poll = 0; poll < 40; ++poll) {
        if (poll % 4 == 0) port.queue(answer(1, 4, 22));  // every fourth answered: a line each change
        engine.tick();
        clock.advance(100);
    }

    // 41 is the first request plus one per poll, so the failing journal never stopped polling.
    EXPECT_EQ(requestsTo(port), 41);
    EXPECT_EQ(health.slot(0).count(Answer::Good), 10u);
    // Forty polls of failing writes give exactly one message and one beep.
    EXPECT_EQ(notifier.messages, std::vector<std::string>{
                                     "Attention! Wrong|At Write_Event_File()\r\nWrong code: 76\r\nWrong reasons: Path "
                                     "not found"});
    EXPECT_EQ(notifier.beeps, 1);
    // The journal still holds the events in memory although none reached the file.
    EXPECT_GE(journal.size(), 19u) << "the meter's comings and goings are all kept";
    EXPECT_TRUE(file.files.empty());
}

// ---- The audit of a parameter write ------------------------------------------------------------

// Slot 2 (T3, ID 005) with its window open; the operator typed "160" into SV (register 1).
struct WriteBench {
    // Builds the scene the header describes: captions for registers 1 and 33, the value shown
    // before the edit, the box text, and 1600 as the value the fake driver makes of the box.
    WriteBench() {
        w.setSlot(2, "T3", "005");
        view.captions[1] = "SV";
        view.captions[33] = "DP";
        view.shown[1] = "150.0";  // the meter's value before the edit
        view.texts[1] = "160";
        w.views.open("T3", view);
        w.state.Window_Slot = 2;
        w.t3.writeValue = 1600;
        w.state.Engine_State = es::kValuesCheck;
    }

    // Commit, send the write and judge it with `answerToWrite` (nothing for none).
    void writeAnsweredWith(const Bytes& answerToWrite, int reg = 1) {
        // commitParameter returns false when it refuses the value; then nothing is sent, so the
        // bench stops.
        ASSERT_TRUE(w.engine.commitParameter(reg, view));
        // Two ticks send the write; the third judges whatever was queued.
        w.tick(2);
        if (!answerToWrite.empty()) w.port.queue(answerToWrite);
        w.tick();
    }

    // Keeps only the audit lines of writes out of all journal lines.
    [[nodiscard]] std::vector<std::string> writeLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : w.events.lines) {
            if (line.find("Write ") != std::string::npos) lines.push_back(line);
        }
        return lines;
    }

    EngineWorld w;
    FakeParameterView view;
};

// Mixes the bench into a fixture so test bodies use w and view directly; table-driven tests build
// a fresh WriteBench per case instead.
class WriteAuditTest : public ::testing::Test, protected WriteBench {};

TEST_F(WriteAuditTest, aWriteTakenAndReadBackIsOneLine) {
    // The meter's answer to this write echoes the request frame, which the engine judges as CRC
    // Ok.
    writeAnsweredWith(request(5, 6, 1, 1600));
    // The next two ticks send the read-back of register 1, answered with one register.
    w.tick(2);
    view.texts[1] = "160.0";  // as the driver shows the read-back
    w.port.queue(answer(5, 3, 1));
    w.tick();
    EXPECT_EQ(writeLines(), std::vector<std::string>{
                                "2|Write SV: box was \"150.0\", \"160\" entered, write CRC Ok !, read back CRC Ok !, box now \"160.0\""});
    w.tick(3);
    // The line is written once, when the read-back is judged; later polling adds none.
    EXPECT_EQ(writeLines().size(), 1u) << "polling resumes without a second line";
}

TEST_F(WriteAuditTest, aRefusedWriteEndsWithTheReadAllAndWhatTheMeterHolds) {
    // Exception code 3 is a Data Error; a refused write is followed by a Read All, not a single
    // read-back.
    writeAnsweredWith(exceptionAnswer(5, 6, 3));
    w.tick(2);
    view.texts[1] = "150.0";
    w.port.queue(answer(5, 3, 68));
    w.tick();
    EXPECT_EQ(writeLines(), std::vector<std::string>{"2|Write SV: box was \"150.0\", \"160\" entered, write Data Error !, Read All "
                                                     "Parameters ,CRC Ok !, box now \"150.0\""});
}

TEST_F(WriteAuditTest, aDecimalPointWriteIsReadBackWithEverythingElse) {
    // Marking register 33 as the decimal point makes its write followed by a Read All of every
    // parameter.
    w.t3.dpRegister = 33;
    view.shown[33] = "1";
    view.texts[33] = "2";
    w.t3.writeValue = 2;
    writeAnsweredWith(request(5, 6, 33, 2), 33);
    w.tick(2);
    w.tick();  // the Read All goes unanswered
    EXPECT_EQ(writeLines(), std::vector<std::string>{"2|Write DP: box was \"1\", \"2\" entered, write CRC Ok !, Read All Parameters "
                                                     ",No Response !, box now \"2\""});
}

TEST_F(WriteAuditTest, cutShortAndRefusedWritesAreToldWithTheirReason) {
    // Each case runs on its own WriteBench, so no state of a previous case leaks into the next.
    const struct {
        const char* name;
        std::function<void(WriteBench&)> run;
        const char* line;
    } cases[] = {
        {"window closed after the write was judged",
         [](WriteBench& t) {
             t.writeAnsweredWith(request(5, 6, 1, 1600));
             // Closing the window after the write is judged cancels the read-back, and the line is
             // closed out then.
             t.w.state.Window_Slot = kNoWindowSlot;
             t.w.tick(3);
         },
         "2|Write SV: box was \"150.0\", \"160\" entered, write CRC Ok !, not read after it: the window was closed"},
        {"window closed before the write went out",
         [](WriteBench& t) {
             ASSERT_TRUE(t.w.engine.commitParameter(1, t.view));
             // Closing before the two send ticks means the write never leaves.
             t.w.state.Window_Slot = kNoWindowSlot;
             t.w.tick(3);
         },
         "2|Write SV: box was \"150.0\", \"160\" entered, not sent: the window was closed"},
        {"port closed",
         [](WriteBench& t) {
             // With the port shut the write fails at once; after the port reopens, a Read All
             // still finishes the line, and the box still reads "160".
             t.w.port.setOpen(false);
             ASSERT_TRUE(t.w.engine.commitParameter(1, t.view));
             t.w.tick(2);
             t.w.port.setOpen(true);
             t.w.tick(2);
             t.w.port.queue(answer(5, 3, 68));
             t.w.tick();
         },
         "2|Write SV: box was \"150.0\", \"160\" entered, write Serial port is not open !, Read All Parameters ,CRC Ok !, box now "
         "\"160\""},
        {"a second write before the first was read back",
         [](WriteBench& t) {
             t.writeAnsweredWith(request(5, 6, 1, 1600));
             t.view.texts[1] = "170";
             // The second commit closes out the first write's line; the second has no line yet.
             ASSERT_TRUE(t.w.engine.commitParameter(1, t.view));
         },
         "2|Write SV: box was \"150.0\", \"160\" entered, write CRC Ok !, not read after it: another write came first"},
        {"the operator's Read All before the write was judged",
         [](WriteBench& t) {
             ASSERT_TRUE(t.w.engine.commitParameter(1, t.view));
             t.w.tick(2);
             // The operator's Read All pre-empts judging the write, so the write is told as not
             // judged.
             t.w.state.Engine_State = es::kReadAll;
             t.w.tick(2);
             t.w.port.queue(answer(5, 3, 68));
             t.w.tick();
         },
         "2|Write SV: box was \"150.0\", \"160\" entered, write not judged, Read All Parameters ,CRC Ok !, box now \"160\""},
        {"a value no register takes",
         [](WriteBench& t) {
             t.w.t3.writeValue = 70000;
             // A refused value writes its line at commit, with nothing sent.
             EXPECT_FALSE(t.w.engine.commitParameter(1, t.view));
         },
         "2|Write SV: box was \"150.0\", \"160\" refused, Value not valid for this parameter !"},
    };
    for (const auto& c : cases) {
        WriteBench t;
        c.run(t);
        EXPECT_EQ(t.writeLines(), std::vector<std::string>{c.line}) << c.name;
    }
}

// The window that committed a write hears how it ended, when it is still open: a set being
// written goes on only after a write that the meter took and answered again.
TEST_F(WriteAuditTest, theWindowHearsHowItsWriteEnded) {
    // A view's ends entries give register, ok or failed, and the verdicts.
    const struct {
        const char* name;
        std::function<void(WriteBench&)> run;
        std::vector<std::string> ends;
    } cases[] = {
        {"taken and read back",
         [](WriteBench& t) {
             t.writeAnsweredWith(request(5, 6, 1, 1600));
             t.w.tick(2);
             t.w.port.queue(answer(5, 3, 1));
             t.w.tick();
         },
         {"1|ok|write CRC Ok !, read back CRC Ok !"}},
        {"refused by the meter",
         [](WriteBench& t) {
             t.writeAnsweredWith(exceptionAnswer(5, 6, 3));
             t.w.tick(2);
             t.w.port.queue(answer(5, 3, 68));
             t.w.tick();
         },
         {"1|failed|write Data Error !, Read All Parameters ,CRC Ok !"}},
        {"taken, the read-back unanswered",
         [](WriteBench& t) {
             t.writeAnsweredWith(request(5, 6, 1, 1600));
             t.w.tick(3);
         },
         {"1|failed|write CRC Ok !, read back No Response !"}},
        {"a second write before the first was read back",
         [](WriteBench& t) {
             t.writeAnsweredWith(request(5, 6, 1, 1600));
             ASSERT_TRUE(t.w.engine.commitParameter(1, t.view));
         },
         {"1|failed|write CRC Ok !, not read after it: another write came first"}},
        {"the window closed", [](WriteBench& t) {
             t.writeAnsweredWith(request(5, 6, 1, 1600));
             t.w.state.Window_Slot = kNoWindowSlot;
             t.w.tick(3);
         },
         {}},
    };
    for (const auto& c : cases) {
        WriteBench t;
        c.run(t);
        EXPECT_EQ(t.view.ends, c.ends) << c.name;
    }
}

TEST_F(WriteAuditTest, aTextFromAFileNamesTheFileInTheLine) {
    // The source text replaces the word "entered" in the line, for accepted and refused commits
    // alike.
    ASSERT_TRUE(w.engine.commitParameter(1, view, "file /sets/a.par"));
    w.tick(2);
    w.port.queue(request(5, 6, 1, 1600));
    // Of these three ticks the first judges the write and the other two send the read-back.
    w.tick(3);
    w.port.queue(answer(5, 3, 1));
    w.tick();
    w.t3.writeValue = 70000;
    EXPECT_FALSE(w.engine.commitParameter(1, view, "file /sets/a.par"));
    EXPECT_EQ(writeLines(), (std::vector<std::string>{
                                "2|Write SV: box was \"150.0\", \"160\" from file /sets/a.par, write CRC Ok !, read back CRC "
                                "Ok !, box now \"160\"",
                                "2|Write SV: box was \"150.0\", \"160\" from file /sets/a.par refused, Value not valid for "
                                "this parameter !"}));
}

}  // namespace
}  // namespace dalmora
