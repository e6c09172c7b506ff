// The hostile line without a line: each way of going wrong as the console's link layer judges
// it, and a seed that makes the same replies again.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_serial_port.h"
#include "link/crc.h"
#include "link/modbus.h"
#include "sim/config.h"
#include "sim/hostile.h"
#include "sim/meter.h"
#include "meter_exchange.h"

namespace dalmora::sim {
namespace {

// Returns true when the last two bytes hold the CRC-16 of every byte before them, low byte first
// and then high byte. A frame under three bytes has no body to check, so it counts as failing. For
// a 5-byte frame, crc16 runs over bytes 0 to 2, and its low and high bytes are compared with bytes
// 3 and 4.
bool crcHolds(const Bytes& frame) {
    if (frame.size() < 3) return false;
    const std::uint16_t crc = crc16(std::span(frame).first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame.back() == (crc >> 8);
}

// Builds the meter that every case measures against. PV 25.0 with noise 0 makes two meters built
// from this setup answer a request with the same bytes, so a hostile reply can be laid beside an
// untouched meter's answer. findModel("T3") is dereferenced without a check, so that model must
// exist.
MeterSetup t3AtStation7() {
    MeterSetup setup;
    setup.station = 7;
    setup.modelCode = findModel("T3")->code;
    setup.pv = 25.0;
    setup.noise = 0;
    return setup;
}

// With `only` set, the fault is pinned to one case. With nullopt, the case of each reply is drawn
// from the seed.
Meter hostileMeter(std::uint64_t seed, std::optional<HostileCase> only = std::nullopt) {
    Meter meter(t3AtStation7());
    meter.fault = Fault{.kind = FaultKind::Hostile, .seed = seed, .hostileCase = only};
    return meter;
}

// Every request the console makes: live block, read all, read back, write, scan probe.
const std::vector<Bytes>& consoleRequests() {
    // Built once and shared by every test. Entries 0 to 2 are the reads that run() cycles through
    // with i % 3, and the write at entry 3 puts 250 into register 0, which the check after each
    // write looks for.
    static const std::vector<Bytes> requests{request(7, 4, 4096, 22), request(7, 3, 0, 68), request(7, 3, 33, 1),
                                             request(7, 6, 0, 250), request(7, 4, 7936, 1)};
    return requests;
}

// Linear search of kExtremeValues. Any value outside that table fails the extreme case.
bool isExtreme(std::uint16_t value) { return std::ranges::find(kExtremeValues, value) != kExtremeValues.end(); }

// One row per hostile case. The name also becomes the test's name and what PrintTo shows.
struct CaseRow {
    const char* name;
    HostileCase kind;
    // The reply to `asked`, beside the sound answer of an untouched meter and the judgement.
    std::function<void(const Bytes& asked, const Bytes& sound, const Bytes& reply, ResponseResult result)> check;
};
// Lets a failing test print the row's name instead of the raw bytes of the struct.
void PrintTo(const CaseRow& row, std::ostream* out) { *out << row.name; }

class HostileCaseTest : public ::testing::TestWithParam<CaseRow> {};

// Each case meets 40 seeds times the five console requests, which makes 200 replies judged by the
// console's own link layer.
TEST_P(HostileCaseTest, replyIsWhatTheCaseSaysForEveryRequestAndSeed) {
    const CaseRow& row = GetParam();
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        for (const Bytes& asked : consoleRequests()) {
            // A fresh hostile meter and a fresh untouched one for every pair, so no reply depends
            // on the replies made before it.
            Meter meter = hostileMeter(seed, row.kind);
            Meter untouched(t3AtStation7());
            const Bytes sound = untouched.answer(asked);
            const auto reply = meter.respond(asked);
            // respond yields a value in every case, silence included; the silence row then expects
            // its bytes to be empty.
            ASSERT_TRUE(reply.has_value());
            // Names the seed and the function code, asked[1], so a failure inside the row's check
            // points at the exact pair.
            SCOPED_TRACE("seed " + std::to_string(seed) + " function " + std::to_string(asked[1]));
            row.check(asked, sound, reply->bytes, judged(asked, reply->bytes));
            // The meter takes a write whenever it acted on the request; silence and a refusal
            // leave its register as it was.
            if (asked[1] == kWriteSingle) {
                // meterActs(kind) says whether this case lets the meter carry out the request. The
                // register must read 250 exactly when it does.
                EXPECT_EQ(*meter.readRegister(0) == 250, meterActs(row.kind));
            }
        }
    }
}

using R = ResponseResult;

// The final lambda names each generated test after the row, so a failure reads as
// Hostile/HostileCaseTest/cut and so on.
INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileCaseTest,
    ::testing::Values(
        CaseRow{"noise", HostileCase::Noise,
                [](const Bytes&, const Bytes&, const Bytes& reply, R result) {
                    // Noise is between 1 and kLongestMadeUp bytes, and the link layer must never
                    // take it for a good reply.
                    EXPECT_GE(reply.size(), 1U);
                    EXPECT_LE(reply.size(), kLongestMadeUp);
                    EXPECT_NE(result, R::Accepted);
                }},
        CaseRow{"randomBody", HostileCase::RandomBody,
                [](const Bytes&, const Bytes&, const Bytes& reply, R result) {
                    // The made-up body carries a valid CRC, so the link layer gets past the CRC
                    // check and can only accept it or call it Other.
                    EXPECT_TRUE(crcHolds(reply));
                    EXPECT_LE(reply.size(), kLongestMadeUp);
                    EXPECT_TRUE(result == R::Accepted || result == R::Other) << static_cast<int>(result);
                }},
        CaseRow{"longer", HostileCase::Longer,
                [](const Bytes&, const Bytes& sound, const Bytes& reply, R result) {
                    // Bytes 0 and 1 and everything from byte 3 up to the sound CRC match the sound
                    // answer, while byte 2 is left out of the comparison. The link layer still
                    // accepts the longer reply.
                    EXPECT_GT(reply.size(), sound.size());
                    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 2, reply.begin()));
                    EXPECT_TRUE(std::equal(sound.begin() + 3, sound.end() - 2, reply.begin() + 3));
                    EXPECT_EQ(result, R::Accepted);
                }},
        CaseRow{"cut", HostileCase::Cut,
                [](const Bytes&, const Bytes& sound, const Bytes& reply, R result) {
                    // A cut reply is a strict prefix of the sound answer: at least one byte, and
                    // never the whole of it.
                    EXPECT_GE(reply.size(), 1U);
                    EXPECT_LT(reply.size(), sound.size());
                    EXPECT_TRUE(std::equal(reply.begin(), reply.end(), sound.begin()));
                    EXPECT_TRUE(result == R::Other || result == R::CrcError) << static_cast<int>(result);
                }},
        CaseRow{"twice", HostileCase::Twice,
                [](const Bytes&, const Bytes& sound, const Bytes& reply, R result) {
                    // The sound answer sent back to back. A 49-byte read reply becomes 98 bytes,
                    // and the link layer judges the doubled frame a CRC error.
                    Bytes twice = sound;
                    twice.insert(twice.end(), sound.begin(), sound.end());
                    EXPECT_EQ(reply, twice);
                    EXPECT_EQ(result, R::CrcError);
                }},
        CaseRow{"otherStation", HostileCase::OtherStation,
                [](const Bytes& asked, const Bytes& sound, const Bytes& reply, R result) {
                    // Only the station byte changes. The CRC is made again over the new frame, so
                    // the link layer passes the CRC and rejects the reply as Other.
                    ASSERT_EQ(reply.size(), sound.size());
                    EXPECT_NE(reply[0], asked[0]);
                    EXPECT_TRUE(std::equal(sound.begin() + 1, sound.end() - 2, reply.begin() + 1));
                    EXPECT_TRUE(crcHolds(reply));
                    EXPECT_EQ(result, R::Other);
                }},
        CaseRow{"exception", HostileCase::AnyException,
                [](const Bytes& asked, const Bytes&, const Bytes& reply, R result) {
                    // An exception frame is five bytes: station, function with bit 0x80 set, code,
                    // and two CRC bytes. For function 4 the second byte is 0x84.
                    ASSERT_EQ(reply.size(), 5U);
                    EXPECT_EQ(reply[0], asked[0]);
                    EXPECT_EQ(reply[1], asked[1] | 0x80);
                    // Codes 1, 2 and 3 have their own results. Any other code the case draws must
                    // be judged Other.
                    const std::map<int, R> known{{1, R::IllegalFunction}, {2, R::IllegalAddress}, {3, R::IllegalValue}};
                    EXPECT_EQ(result, known.contains(reply[2]) ? known.at(reply[2]) : R::Other);
                }},
        CaseRow{"extreme", HostileCase::Extreme,
                [](const Bytes& asked, const Bytes& sound, const Bytes& reply, R result) {
                    // Same length as the sound answer, so the link layer accepts it. Only the
                    // values are pushed to the table's extremes.
                    ASSERT_EQ(reply.size(), sound.size());
                    EXPECT_EQ(result, R::Accepted);
                    if (asked[1] == kWriteSingle) {
                        // A write echo carries the written value big-endian in bytes 4 and 5.
                        EXPECT_TRUE(isExtreme(static_cast<std::uint16_t>(reply[4] << 8 | reply[5])));
                        return;
                    }
                    // The bound keeps register k plus the two CRC bytes inside the reply. For the
                    // 49-byte live block, k runs from 0 to 21, and the last step tests 5 + 42 + 2
                    // = 49.
                    for (std::size_t k = 0; 5 + 2 * k + 2 <= reply.size(); ++k) {
                        EXPECT_TRUE(isExtreme(registerAt(reply, k))) << "register " << k;
                    }
                }},
        CaseRow{"silence", HostileCase::Silence,
                [](const Bytes&, const Bytes&, const Bytes& reply, R) { EXPECT_TRUE(reply.empty()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A hostile meter that must not talk over the next meter's turn is told how long it may talk.
TEST(HostileLine, madeUpRepliesKeepToTheLongestAllowed) {
    // Only these three cases make up bytes of their own length. Each is capped at 64 bytes for 200
    // seeds on the live-block read.
    for (const HostileCase kind : {HostileCase::Noise, HostileCase::RandomBody, HostileCase::Longer}) {
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            Meter meter = hostileMeter(seed, kind);
            meter.fault.hostileLongest = 64;
            const auto reply = meter.respond(request(7, 4, 4096, 22));
            ASSERT_TRUE(reply.has_value());
            EXPECT_LE(reply->bytes.size(), 64U) << hostileCaseName(kind) << " seed " << seed;
        }
    }
}

// What the log says of each reply, and the bytes, for a run of reads.
std::vector<std::pair<std::string, Bytes>> run(Meter& meter, int replies) {
    // Only the three reads are sent, through i % 3. A reply with no value is kept as an empty note
    // and empty bytes, so indices stay aligned with the requests.
    std::vector<std::pair<std::string, Bytes>> made;
    for (int i = 0; i < replies; ++i) {
        const Bytes& asked = consoleRequests()[static_cast<std::size_t>(i) % 3];  // reads only
        const auto reply = meter.respond(asked);
        made.emplace_back(reply ? reply->note : "", reply ? reply->bytes : Bytes{});
    }
    return made;
}

// Two meters on seed 42 must give equal notes and bytes over 60 replies, while seed 43 must differ
// somewhere in them.
TEST(HostileLine, sameSeedMakesTheSameRepliesAndAnotherSeedOthers) {
    Meter first = hostileMeter(42);
    Meter again = hostileMeter(42);
    Meter other = hostileMeter(43);
    const auto replies = run(first, 60);
    EXPECT_EQ(run(again, 60), replies);
    EXPECT_NE(run(other, 60), replies);
    // The note begins with the station, the seed and the reply's index n, counted from 0. The
    // rfind at position 0 tests that prefix.
    EXPECT_EQ(replies[0].first.rfind("HOSTILE station 7 seed 42 n 0 ", 0), 0U) << replies[0].first;
    EXPECT_EQ(replies[17].first.rfind("HOSTILE station 7 seed 42 n 17 ", 0), 0U) << replies[17].first;
}

// A failure seen at reply n of a long run is made again without the n replies before it.
TEST(HostileLine, oneReplyNamedInTheLogIsMadeAgainOnItsOwn) {
    // A single reply n is made again from (seed, n) alone, without replaying the n replies before
    // it.
    Meter meter = hostileMeter(9001);
    const auto replies = run(meter, 30);
    Meter untouched(t3AtStation7());
    for (std::uint64_t n : {0U, 17U, 29U}) {
        const Bytes& asked = consoleRequests()[n % 3];
        // The case is drawn first and the bytes second, from the same generator, and in the same
        // order the meter uses.
        std::mt19937_64 random = hostileRandom(9001, n);
        const HostileCase kind = drawHostileCase(random, std::nullopt);
        // A case in which the meter does not act gets no sound answer to work from.
        const Bytes sound = meterActs(kind) ? untouched.answer(asked) : Bytes{};
        EXPECT_EQ(hostileBytes(kind, asked, sound, random), replies[n].second) << "reply " << n;
        // The note's last word is the case name, which everyCaseTurnsUpInAFairShare also counts
        // on.
        EXPECT_TRUE(replies[n].first.ends_with(" " + std::string(hostileCaseName(kind)))) << replies[n].first;
    }
}

// Over 900 replies on seed 7, every case must appear, and each must fall strictly between 900/18 =
// 50 and 900/5 = 180 times.
TEST(HostileLine, everyCaseTurnsUpInAFairShare) {
    Meter meter = hostileMeter(7);
    std::map<std::string, int> seen;
    constexpr int kReplies = 900;
    // The case name is taken as the text after the last space of each note.
    for (const auto& [note, bytes] : run(meter, kReplies)) seen[note.substr(note.rfind(' ') + 1)]++;
    ASSERT_EQ(seen.size(), kHostileCaseCount);
    for (const auto& [name, count] : seen) {
        EXPECT_GT(count, kReplies / 18) << name;
        EXPECT_LT(count, kReplies / 5) << name;
    }
}

// A meter with fault "hostile" and no seed or case keeps both unset, so the seed is drawn at run
// time and the case per reply.
TEST(HostileLine, faultIsSetFromAConfigurationOrACommandAndRefusedWhenWrong) {
    const SimConfig config = parseConfig(R"({"seed": 12345, "meters": [
        {"station": 1, "model": "T3", "fault": "hostile", "seed": 42, "hostile_case": "extreme"},
        {"station": 2, "model": "T3", "fault": "hostile"}]})");
    EXPECT_EQ(config.seed, 12345U);
    EXPECT_EQ(config.meters[0].fault.kind, FaultKind::Hostile);
    EXPECT_EQ(config.meters[0].fault.seed, 42U);
    EXPECT_EQ(config.meters[0].fault.hostileCase, HostileCase::Extreme);
    EXPECT_FALSE(config.meters[1].fault.seed.has_value()) << "the simulator draws it";
    EXPECT_FALSE(config.meters[1].fault.hostileCase.has_value());

    // A command that sets the fault again starts its replies from the first; "any" lifts a case.
    Fault running{.kind = FaultKind::Hostile, .seed = 42, .hostileCase = HostileCase::Cut, .hostileReplies = 80};
    // Setting the fault again with parseFault resets hostileReplies from 80 to 0, so replies start
    // again at n 0. "any" clears the pinned case.
    const Fault reset = parseFault(QJsonObject{{"fault", "hostile"}, {"seed", 42}, {"hostile_case", "any"}}, running);
    EXPECT_EQ(reset.hostileReplies, 0U);
    EXPECT_EQ(reset.seed, 42U);
    EXPECT_FALSE(reset.hostileCase.has_value());
    EXPECT_EQ(parseFault(QJsonObject{{"delay_ms", 5}}, running).hostileReplies, 80U) << "other keys keep the count";

    // Each entry is a configuration that must be refused, paired with wording its error message
    // must contain. The list covers a negative, fractional or string seed, a top-level seed of
    // 1e17, an unknown case, and a hostile_max_bytes of 7.
    const std::vector<std::pair<const char*, const char*>> refused{
        {R"({"meters":[{"station":1,"model":"T3","fault":"hostile","hostile_case":"loud"}]})", "unknown hostile_case"},
        {R"({"meters":[{"station":1,"model":"T3","fault":"hostile","seed":-1}]})", "seed"},
        {R"({"meters":[{"station":1,"model":"T3","fault":"hostile","seed":1.5}]})", "seed"},
        {R"({"meters":[{"station":1,"model":"T3","fault":"hostile","seed":"42"}]})", "seed"},
        {R"({"seed":1e17,"meters":[]})", "seed"},
        {R"({"meters":[{"station":1,"model":"T3","fault":"hostile","hostile_max_bytes":7}]})", "hostile_max_bytes"},
    };
    for (const auto& [json, wording] : refused) {
        // If parseConfig returns, the entry was wrongly accepted. Only std::runtime_error is
        // caught, so any other exception ends the test.
        try {
            (void)parseConfig(json);
            ADD_FAILURE() << "accepted: " << json;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(wording), std::string::npos) << json << " -> " << error.what();
        }
    }
}

}  // namespace
}  // namespace dalmora::sim
