// The simulator on its pseudo-terminal, seen from the console's own link layer: faults, wire
// timing, baud rates, the line going away, control while running, the request log.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "fakes/fake_serial_port.h"
#include "fakes/posix_serial_port.h"
#include "link/modbus.h"
#include "sim_process.h"

namespace dalmora::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Station 1: T3 at 19200, SV 25.0, PV 25.0, a process too slow to move during a test.
// Station 2: HM15 at 19200. Station 3: T3 at 9600.
constexpr const char* kConfig = R"({
  "turnaround_ms": 3,
  "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 25.0, "noise": 0, "time_constant_s": 1e6,
     "registers": {"0": 250, "33": 1}},
    {"station": 2, "model": "HM15", "baud": 19200, "pv": 30.0, "noise": 0, "registers": {"0": 300, "26": 83}},
    {"station": 3, "model": "T3", "baud": 9600, "pv": 25.0, "noise": 0, "registers": {"0": 250, "33": 1}}
  ]})";

// Settings strings as the console's port takes them: baud, parity, data bits, stop bits.
constexpr const char* k19200 = "19200,N,8,2";
constexpr const char* k9600 = "9600,N,8,2";

// Each test gets its own simulator process with kConfig, and the console's port is opened as COM1
// at 19200.
class SimLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<SimProcess>(kConfig);
        port_ = std::make_unique<PosixSerialPort>(sim_->folder());
        // The line opens at 19200, so stations 1 and 2 answer and station 3 at 9600 stays deaf
        // until a test reopens the port.
        port_->open(1, k19200);
    }

    void TearDown() override {
        // The console's end is closed before the simulator is stopped.
        port_.reset();
        EXPECT_EQ(sim_->stop(), 0) << "the simulator ends cleanly on SIGTERM";
        // symlink_status does not follow the link, so a link left pointing at nothing still counts
        // as present and fails this check.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim_->linkPath())))
            << "and takes its link away";
        EXPECT_FALSE(std::filesystem::exists(sim_->controlPath()));
    }

    // Sends a read and judges the answer once the simulator has sent all of it (or `silentWait`
    // after it heard the request and sent nothing): the result does not depend on the load.
    ResponseResult exchange(int station, int reg, int count, std::chrono::milliseconds silentWait = 300ms) {
        // The marks are taken before sending, so log lines from earlier exchanges cannot satisfy
        // the wait.
        const Marks marks = mark();
        Send_Read_Request(*port_, buffers_, static_cast<std::uint8_t>(station), static_cast<std::int16_t>(reg), count);
        waitForReply(marks, silentWait);
        // Check_Response reads whatever the port holds now. It can be called without a wait
        // because waitForReply has already seen the whole reply logged or the silence run out.
        return Check_Response(*port_, buffers_);
    }

    // Same wait as a read. The simulator's reply to a write is the echo that Check_Response then
    // judges.
    ResponseResult write(int station, int reg, int value) {
        const Marks marks = mark();
        Send_Write_Request(*port_, buffers_, static_cast<std::uint8_t>(station), static_cast<std::int16_t>(reg), value);
        waitForReply(marks, 300ms);
        return Check_Response(*port_, buffers_);
    }

    struct Marks {
        std::size_t rx;
        std::size_t tx;
    };
    // The RX and TX log counts at this moment, for waitForReply to compare against.
    [[nodiscard]] Marks mark() const { return {sim_->count("RX"), sim_->count("TX")}; }

    // Returns as soon as a TX line is logged after the marks. Otherwise it waits `silentWait` from
    // the first new RX line, or 5 s in all if the request is never heard. With a silent fault, an
    // RX seen at t ends the wait at about t + 300 ms, and the check then gives NoResponse.
    void waitForReply(Marks before, std::chrono::milliseconds silentWait) {
        const auto deadline = Clock::now() + 5s;
        std::optional<Clock::time_point> heard;
        while (Clock::now() < deadline) {
            const Marks now = mark();
            if (now.tx > before.tx) {
                return;
            }
            if (!heard && now.rx > before.rx) {
                heard = Clock::now();
            }
            if (heard && Clock::now() - *heard > silentWait) {
                return;
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<PosixSerialPort> port_;
    LinkBuffers buffers_;
};

// `results` lists every outcome the console may see. Faults whose bytes vary per reply allow more
// than one.
struct FaultRow {
    const char* name;
    const char* command;
    std::set<ResponseResult> results;
};
void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class SimFaultTest : public SimLineTest, public ::testing::WithParamInterface<FaultRow> {};

// Station 1 is first shown sound. The fault then holds for three polls without touching station 2,
// and "none" clears it again.
TEST_P(SimFaultTest, faultOfOneStationIsWhatTheConsoleSees) {
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
    sim_->command(GetParam().command);
    for (int i = 0; i < 3; ++i) {
        const ResponseResult result = exchange(1, 4096, 22);
        EXPECT_TRUE(GetParam().results.contains(result)) << "result " << static_cast<int>(result);
    }
    EXPECT_EQ(exchange(2, 4096, 29), ResponseResult::Accepted) << "the other station is sound";
    sim_->command(R"({"station":1,"fault":"none"})");
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
}

// The hostileAnything row leaves seed 5 to draw a case per reply, so it admits every result the
// link layer can give.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimFaultTest,
    ::testing::Values(
        FaultRow{"crc", R"({"station":1,"fault":"crc"})", {ResponseResult::CrcError}},
        FaultRow{"exception", R"({"station":1,"fault":"exception"})", {ResponseResult::IllegalAddress}},
        FaultRow{"exceptionIllegalFunction", R"({"station":1,"fault":"exception","exception_code":1})",
                 {ResponseResult::IllegalFunction}},
        FaultRow{"shortFrame", R"({"station":1,"fault":"short"})", {ResponseResult::Other}},
        FaultRow{"silent", R"({"station":1,"fault":"silent"})", {ResponseResult::NoResponse}},
        FaultRow{"garbage", R"({"station":1,"fault":"garbage"})", {ResponseResult::CrcError, ResponseResult::Other}},
        FaultRow{"hostileExtremeValues", R"({"station":1,"fault":"hostile","hostile_case":"extreme"})",
                 {ResponseResult::Accepted}},
        FaultRow{"hostileOtherStation", R"({"station":1,"fault":"hostile","hostile_case":"other-station"})",
                 {ResponseResult::Other}},
        FaultRow{"hostileTwice", R"({"station":1,"fault":"hostile","hostile_case":"twice"})",
                 {ResponseResult::CrcError}},
        FaultRow{"hostileSilence", R"({"station":1,"fault":"hostile","hostile_case":"silence"})",
                 {ResponseResult::NoResponse}},
        FaultRow{"hostileAnything", R"({"station":1,"fault":"hostile","seed":5})",
                 {ResponseResult::Accepted, ResponseResult::CrcError, ResponseResult::IllegalFunction,
                  ResponseResult::IllegalAddress, ResponseResult::IllegalValue, ResponseResult::Other,
                  ResponseResult::NoResponse}}),
    [](const auto& info) { return std::string(info.param.name); });

// What a hostile run left in the log: each reply's note and each reply as sent.
struct HostileRun {
    // Notes and replies are kept apart because a silent reply logs a note but no TX, so the two
    // lists can differ in length.
    std::vector<std::string> notes;
    std::vector<Bytes> replies;
    bool operator==(const HostileRun&) const = default;
};

// Collects, in log order from `fromLine` on, the text of HOSTILE lines and the bytes of TX lines.
HostileRun hostileRunOf(const SimProcess& sim, std::size_t fromLine) {
    HostileRun run;
    const auto log = sim.log();
    for (std::size_t i = fromLine; i < log.size(); ++i) {
        if (log[i].kind == "HOSTILE") run.notes.push_back(log[i].text);
        if (log[i].kind == "TX") run.replies.push_back(log[i].bytes);
    }
    return run;
}

// A failure met on a hostile line is replayed from the seed in the log: the command that set
// the fault again gives the same replies to the same requests, from the first one on.
TEST_F(SimLineTest, hostileRepliesAreLoggedWithTheirSeedAndComeAgainFromIt) {
    // The log size is taken after the command, so only the six exchanges that follow are
    // collected. Polls alternate between the live block (22 at 4096) and 68 registers at 0, with a
    // shorter 150 ms silent wait.
    const auto replay = [this](const std::string& command) {
        const std::string answer = sim_->command(command);
        const std::size_t from = sim_->log().size();
        for (int i = 0; i < 6; ++i) (void)exchange(1, i % 2 == 0 ? 4096 : 0, i % 2 == 0 ? 22 : 68, 150ms);
        return std::pair{answer, hostileRunOf(*sim_, from)};
    };
    const auto [answer, first] = replay(R"({"station":1,"fault":"hostile","seed":4242})");
    EXPECT_NE(answer.find(R"("seed":4242)"), std::string::npos) << answer;
    ASSERT_EQ(first.notes.size(), 6U);
    // Here the note's text has no "HOSTILE" prefix, because the log line keeps its kind apart.
    EXPECT_EQ(first.notes[0].rfind("station 1 seed 4242 n 0 ", 0), 0U) << first.notes[0];
    EXPECT_EQ(first.notes[5].rfind("station 1 seed 4242 n 5 ", 0), 0U) << first.notes[5];
    // Sending the same command again starts the replies at n 0, so the whole run must come out
    // equal.
    EXPECT_EQ(replay(R"({"station":1,"fault":"hostile","seed":4242})").second, first);

    // Without a seed the simulator draws one and says which.
    const auto [drawn, run] = replay(R"({"station":1,"fault":"hostile"})");
    const std::size_t at = drawn.find(R"("seed":)");
    ASSERT_NE(at, std::string::npos) << drawn;
    // `"seed":` is seven characters, so the number runs from at + 7 to the next comma or brace. An
    // answer holding "seed":17} yields "17".
    const std::string seed = drawn.substr(at + 7, drawn.find_first_of(",}", at) - at - 7);
    ASSERT_FALSE(run.notes.empty());
    EXPECT_EQ(run.notes[0].rfind("station 1 seed " + seed + " n 0 ", 0), 0U) << run.notes[0];
}

// A soak run is made again with its seed: the simulator logs the seed it runs with, and given
// that seed with --seed, a meter hostile from the start answers the same requests the same way.
TEST(SimSeedTest, runIsMadeAgainWithTheSeedItLogs) {
    // No seed on the meter, so its hostile seed comes from the run's own seed.
    constexpr const char* kHostileConfig = R"({"meters": [
        {"station": 1, "model": "T3", "pv": 25.0, "noise": 0, "time_constant_s": 1e6, "fault": "hostile"}]})";
    const auto runWith = [](const std::vector<std::string>& args) {
        SimProcess sim(kHostileConfig, args);
        PosixSerialPort port(sim.folder());
        port.open(1, k19200);
        LinkBuffers buffers;
        for (std::size_t i = 1; i <= 5; ++i) {
            Send_Read_Request(port, buffers, 1, 4096, 22);
            const auto deadline = Clock::now() + 3s;
            while (sim.count("HOSTILE") < i && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
            // 300 bytes of 11 bits each at 19200 baud take 3300 / 19200 ≈ 172 ms, so 200 ms lets
            // the reply end before the next request.
            std::this_thread::sleep_for(200ms);  // the longest reply, 300 bytes, is on the wire
        }
        std::string seed;
        for (const auto& line : sim.log()) {
            // The text of the last SEED line is kept as the run's seed.
            if (line.kind == "SEED") seed = line.text;
        }
        return std::pair{seed, hostileRunOf(sim, 0)};
    };
    const auto [seed, first] = runWith({});
    ASSERT_FALSE(seed.empty()) << "a run without --seed logs the seed it drew";
    EXPECT_EQ(first.notes.size(), 5U);
    const auto [given, again] = runWith({"--seed", seed});
    EXPECT_EQ(given, seed);
    EXPECT_EQ(again, first);
}

TEST_F(SimLineTest, lateReplyMissesThePollIntervalAndArrivesAfterIt) {
    // The reply is held 400 ms, four times the 100 ms the console waits at 19200.
    sim_->command(R"({"station":1,"fault":"late","delay_ms":400})");
    const Marks before = mark();
    const auto sent = Clock::now();
    Send_Read_Request(*port_, buffers_, 1, 4096, 22);
    std::this_thread::sleep_for(100ms);  // the console's poll interval at 19200 baud
    const ResponseResult atInterval = Check_Response(*port_, buffers_);
    // Only if the check really came before 350 ms can it prove that nothing had arrived yet.
    if (Clock::now() - sent < 350ms) {  // a machine this slow could not tell
        EXPECT_EQ(atInterval, ResponseResult::NoResponse);
    }
    // Waiting for the TX line lets the late bytes be read whole. The log's last RX and TX times
    // must then lie at least 400 ms apart.
    waitForReply(before, 3000ms);
    EXPECT_EQ(Check_Response(*port_, buffers_), ResponseResult::Accepted) << "the late bytes arrive whole";
    const auto log = sim_->log();
    long long rx = 0;
    long long tx = 0;
    for (const auto& line : log) {
        if (line.kind == "RX") rx = line.ms;
        if (line.kind == "TX") tx = line.ms;
    }
    EXPECT_GE(tx - rx, 400);
}

TEST_F(SimLineTest, meterAt9600IsDeafAt19200AndAnswersAt9600) {
    EXPECT_EQ(exchange(3, 4096, 22), ResponseResult::NoResponse);
    // The simulator logs the request even though no meter at that speed hears it.
    EXPECT_EQ(sim_->count("RX"), 1U) << "the request was on the line";
    EXPECT_EQ(sim_->count("TX"), 0U);
    port_->open(1, k9600);
    EXPECT_EQ(exchange(3, 4096, 22), ResponseResult::Accepted);
    // After the reopen at 9600, the 19200 meter is the one that cannot hear.
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::NoResponse) << "and the 19200 meter is deaf now";
}

// The reply is paced like a wire: a console that looks before the wire time is over never sees
// a whole reply. 22 registers at 9600 baud, 8N2: request 8 x 11 bits (9.2 ms), turnaround 3 ms,
// reply 49 x 11 bits (56.1 ms): complete no earlier than about 68 ms after the request.
TEST_F(SimLineTest, replyTakesItsWireTimeAtTheLinesBaud) {
    // earliestMs is the wire time from the comment above. At 19200 it is 88 / 19200 s ≈ 4.6 ms for
    // the request, plus 3 ms of turnaround, plus 539 / 19200 s ≈ 28.1 ms for the reply, about 35.6
    // ms in all.
    struct Row {
        const char* settings;
        int station;
        double earliestMs;
    };
    for (const Row row : {Row{k9600, 3, 68.3}, Row{k19200, 1, 35.6}}) {
        port_->open(1, row.settings);
        const auto sent = Clock::now();  // before the write: the simulator cannot hear it earlier
        Send_Read_Request(*port_, buffers_, static_cast<std::uint8_t>(row.station), 4096, 22);
        std::this_thread::sleep_for(20ms);
        const ResponseResult early = Check_Response(*port_, buffers_);
        const double lookedAtMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        // The early look proves something only if it came at least 2 ms before the earliest
        // completion.
        if (lookedAtMs < row.earliestMs - 2) {  // a machine this slow looked too late to tell
            EXPECT_NE(early, ResponseResult::Accepted) << row.settings << " at " << lookedAtMs << " ms";
        }
        // Check_Response may already have moved early bytes into Receive_Buffer, so collecting
        // starts from them. 49 bytes is the 22-register reply.
        Bytes reply = buffers_.Receive_Buffer;
        auto complete = Clock::now();
        // `complete` takes the time of every read, so the loop leaves it at the read that brought
        // the last byte. The 2 s limit ends a reply that never completes.
        while (reply.size() < 49 && Clock::now() - sent < 2s) {
            const Bytes more = port_->readAll();
            complete = Clock::now();
            reply.insert(reply.end(), more.begin(), more.end());
            std::this_thread::sleep_for(500us);
        }
        ASSERT_EQ(reply.size(), 49U) << row.settings;
        const double elapsedMs = std::chrono::duration<double, std::milli>(complete - sent).count();
        EXPECT_GE(elapsedMs, row.earliestMs - 1.5) << row.settings;
        // The collected reply is judged whole through a fake port. Send_Buffer is copied in
        // because Check_Response matches the reply against the request sent.
        FakeSerialPort whole;
        whole.setOpen(true);
        whole.queue(reply);
        LinkBuffers judged;
        judged.Send_Buffer = buffers_.Send_Buffer;
        EXPECT_EQ(Check_Response(whole, judged), ResponseResult::Accepted);
    }
}

// Without wire timing a reply comes as a real adapter's FIFO hands it over: whole, in one piece,
// the turnaround after the request was heard.
TEST(SimAtOnceTest, replyArrivesWholeInOnePiece) {
    // wire_timing false turns the pacing off, so the reply is written as one block after the 3 ms
    // turnaround.
    SimProcess sim(R"({"turnaround_ms": 3, "wire_timing": false, "meters": [
        {"station": 1, "model": "T3", "baud": 19200, "noise": 0}]})");
    PosixSerialPort port(sim.folder());
    port.open(1, "19200,N,8,2");
    LinkBuffers buffers;
    for (int round = 0; round < 3; ++round) {
        Send_Read_Request(port, buffers, 1, 4096, 22);
        const auto deadline = Clock::now() + 2s;
        Bytes first;
        // Polls every millisecond for the first bytes. The 20 ms pause afterwards shows that
        // nothing more follows them.
        while (first.empty() && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            first = port.readAll();
        }
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(first.size(), 49U) << "the first read holds the whole reply";
        EXPECT_TRUE(port.readAll().empty());
        FakeSerialPort whole;
        whole.setOpen(true);
        whole.queue(first);
        // The fake port is judged against `buffers`, whose Send_Buffer still holds this round's
        // request.
        EXPECT_EQ(Check_Response(whole, buffers), ResponseResult::Accepted);
    }
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(SimLineTest, consoleClosingAndReopeningThePortKeepsTheLine) {
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
    port_->close();
    // A pseudo-terminal keeps the speed and the stop bits the console sets (it forces 8 data
    // bits and no parity), and keeps them after the console has closed its end.
    port_->open(1, "9600,N,8,1");
    port_->close();
    const std::string line = sim_->command(R"({"query":"line"})");
    EXPECT_NE(line.find(R"("baud":9600)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("stop_bits":1)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("up":true)"), std::string::npos) << line;
    // Back at 19200 with two stop bits, station 1 answers again.
    port_->open(1, k19200);
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
}

TEST_F(SimLineTest, lineGoesAwayAndComesBack) {
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
    sim_->command(R"({"line":"down"})");
    // The link stays, leading nowhere, so that COM1 names no other device of the computer.
    EXPECT_TRUE(std::filesystem::is_symlink(sim_->linkPath()));
    // exists() follows the link, so it is false while the link points at nothing.
    EXPECT_FALSE(std::filesystem::exists(sim_->linkPath()));
    try {
        (void)Check_Response(*port_, buffers_);
        ADD_FAILURE() << "reading a line that is gone succeeded";
    } catch (const Error& error) {
        // Reading the gone line must raise kReadError, and opening it must raise
        // kInvalidPortNumber.
        EXPECT_EQ(error.number(), error_number::kReadError);
    }
    try {
        port_->open(1, k19200);
        ADD_FAILURE() << "opened a line that is gone";
    } catch (const Error& error) {
        EXPECT_EQ(error.number(), error_number::kInvalidPortNumber);
    }
    sim_->command(R"({"line":"up"})");
    // Once the line is up, the port opens and the meter answers as before.
    port_->open(1, k19200);
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
}

TEST_F(SimLineTest, endingWhileTheLineIsDownTakesTheLinkAway) {
    sim_->command(R"({"line":"down"})");
    ASSERT_TRUE(std::filesystem::is_symlink(sim_->linkPath()));
    // TearDown ends the simulator and checks that the link is gone.
}

TEST_F(SimLineTest, writesAndControlCommandsShowOnTheNextPoll) {
    EXPECT_EQ(write(1, 0, 300), ResponseResult::Accepted);
    // The write of 300 (0x012C) to register 0 comes back byte for byte. The poll after it shows
    // that value at index 1 of the live block.
    EXPECT_EQ(buffers_.Receive_Buffer, hexBytes("01 06 00 00 01 2C 89 87")) << "a write is echoed";
    ASSERT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
    EXPECT_EQ(registerAt(buffers_.Receive_Buffer, 1), 300);  // SV

    EXPECT_EQ(write(1, 33, 2), ResponseResult::Accepted);  // DP: two decimals
    ASSERT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
    // With register 33 at 2, PV 25.0 reads as 2500. The value 9 is refused with IllegalValue.
    EXPECT_EQ(registerAt(buffers_.Receive_Buffer, 0), 2500);  // PV 25.00
    EXPECT_EQ(write(1, 33, 9), ResponseResult::IllegalValue);

    // A "set" on register 0 through the control channel is read back at 4097, like the line write
    // above, and shows on the next poll.
    sim_->command(R"({"station":1,"set":{"register":0,"value":777}})");
    const std::string answer = sim_->command(R"({"station":1,"get":{"register":4097}})");
    EXPECT_NE(answer.find(R"("value":777)"), std::string::npos) << answer;
    ASSERT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
    EXPECT_EQ(registerAt(buffers_.Receive_Buffer, 1), 777);
}

TEST_F(SimLineTest, changedConfigurationIsReadAgainOnSighupAndOnCommand) {
    // Station 5 is not in kConfig, so it is silent until the new file is read.
    EXPECT_EQ(exchange(5, 4096, 17), ResponseResult::NoResponse);
    sim_->writeConfig(R"({"meters":[{"station":5,"model":"ZC37","pv":40.0,"noise":0,"registers":{"24":0}}]})");
    sim_->signal(SIGHUP);
    // The RELOAD log line is waited for, so the poll after the signal meets the new meters.
    ASSERT_TRUE(sim_->waitForLog([](const SimLogLine& line) { return line.kind == "RELOAD"; }));
    ASSERT_EQ(exchange(5, 4096, 17), ResponseResult::Accepted);
    EXPECT_EQ(registerAt(buffers_.Receive_Buffer, 0), 40);
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::NoResponse) << "station 1 is no longer on the line";

    sim_->writeConfig(R"({"meters":[{"station":5,"model":"nonsense"}]})");
    // A file naming an unknown model is refused by the reload command. The meters already loaded
    // keep answering.
    EXPECT_THROW(sim_->command(R"({"reload":true})"), std::runtime_error);
    EXPECT_EQ(exchange(5, 4096, 17), ResponseResult::Accepted) << "a wrong file keeps the meters";

    // kConfig is restored so station 1 answers again, as the fixture's other steps expect.
    sim_->writeConfig(kConfig);
    sim_->command(R"({"reload":true})");
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::Accepted);
}

TEST_F(SimLineTest, logHasEveryRequestAndReplyInOrderWithTheirTimes) {
    // Station 4 is not configured, so its poll gets no reply, and an empty Receive_Buffer is not
    // recorded.
    const std::vector<std::pair<int, int>> polls{{1, 22}, {2, 29}, {1, 22}, {4, 22}};
    std::vector<Bytes> sent;
    std::vector<Bytes> received;
    for (const auto& [station, count] : polls) {
        (void)exchange(station, 4096, count, 150ms);
        // The request as sent is copied out, to be compared with the simulator's RX lines.
        sent.emplace_back(buffers_.Send_Buffer.begin(), buffers_.Send_Buffer.end());
        if (!buffers_.Receive_Buffer.empty()) {
            received.push_back(buffers_.Receive_Buffer);
        }
        // The pause between polls is what the check of at least 100 ms between RX times relies on.
        std::this_thread::sleep_for(100ms);
    }
    std::vector<Bytes> rx;
    std::vector<Bytes> tx;
    std::vector<long long> rxTimes;
    long long lastTime = 0;
    for (const auto& line : sim_->log()) {
        // Log times may repeat but never go back.
        EXPECT_GE(line.ms, lastTime) << "monotonic";
        lastTime = line.ms;
        if (line.kind == "RX") {
            rx.push_back(line.bytes);
            rxTimes.push_back(line.ms);
        } else if (line.kind == "TX") {
            tx.push_back(line.bytes);
        }
    }
    EXPECT_EQ(rx, sent);
    EXPECT_EQ(tx, received) << "station 4 is not on the line and sent nothing";
    ASSERT_EQ(rxTimes.size(), 4U);
    for (std::size_t i = 1; i < rxTimes.size(); ++i) {
        EXPECT_GE(rxTimes[i] - rxTimes[i - 1], 100) << "the requests were at least 100 ms apart";
    }
}

// Runs the simulator program with these arguments to its end; its exit status.
int runSim(std::vector<std::string> args) {
    // The program path becomes argv[0]. `args` is taken by value, so its strings can be handed out
    // through data() and live until the spawn returns.
    args.insert(args.begin(), DALMORA_METER_SIM);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A spawn that fails, or a child that does not exit normally, yields -1, which is distinct
    // from every exit status tested here.
    if (::posix_spawn(&pid, DALMORA_METER_SIM, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(SimLineTest, sendModeOfTheProgramDrivesARunningSimulator) {
    // Exit status 0 means the command was accepted, 1 that the simulator refused it (station 99 is
    // not configured), and 2 that no simulator answers at that path.
    EXPECT_EQ(runSim({"--control", sim_->controlPath(), "--send", R"({"station":1,"fault":"silent"})"}), 0);
    EXPECT_EQ(exchange(1, 4096, 22), ResponseResult::NoResponse);
    EXPECT_EQ(runSim({"--control", sim_->controlPath(), "--send", R"({"station":99,"fault":"silent"})"}), 1)
        << "a refused command";
    EXPECT_EQ(runSim({"--control", sim_->folder() + "/nothing", "--send", R"({"ping":true})"}), 2)
        << "no simulator there";
}

TEST(SimStartTest, wrongConfigurationStopsTheStartWithoutALine) {
    // mkdtemp replaces the XXXXXX in place and creates the folder, so every run gets its own.
    std::string folder = (std::filesystem::temp_directory_path() / "dalmora-sim-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string config = folder + "/meters.json";
    const std::string link = folder + "/COM1";
    // Two meters on station 1 make the configuration wrong.
    std::ofstream(config) << R"({"meters":[{"station":1,"model":"T3"},{"station":1,"model":"ZC37"}]})";
    // The start fails with status 2, and no COM1 link is left behind, not even a dangling one.
    EXPECT_EQ(runSim({"--config", config, "--link", link}), 2);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace dalmora::testing
