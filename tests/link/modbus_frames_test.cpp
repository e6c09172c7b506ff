/*
 * Checks the link layer against exact wire bytes through FakeSerialPort. It covers request frames
 * byte for byte, refusals to send, clearing of leftovers, Check_Response verdicts over the shared
 * answer rows, result wording, Pad_Hex_Digit and the CRC. Each test builds its own port and
 * LinkBuffers, and the port must be set open for anything to be written. A request is always sent
 * before its answer is queued, so the buffers hold what the answer is judged against.
 */
#include <gtest/gtest.h>

#include "fakes/fake_serial_port.h"
#include "link/answer_cases.h"
#include "link/crc.h"
#include "link/modbus.h"

namespace dalmora {
namespace {

using testing::FakeSerialPort;
using testing::AnswerCase;
using testing::withCrc;
using testing::hexBytes;

// frame is the whole expected request as spaced hex, with the CRC as its last two bytes.
struct FrameCase {
    const char* name;
    bool write;
    std::uint8_t station;
    std::int16_t reg;
    std::int32_t word;
    const char* frame;
};

class RequestFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(RequestFrames, matchTheWireByteForByte) {
    const FrameCase& c = GetParam();
    FakeSerialPort port;
    port.setOpen(true);
    LinkBuffers buffers;
    if (c.write) {
        Send_Write_Request(port, buffers, c.station, c.reg, c.word);
    } else {
        Send_Read_Request(port, buffers, c.station, c.reg, c.word);
    }
    // The whole frame must go out in a single write call.
    ASSERT_EQ(port.written.size(), 1U);
    EXPECT_EQ(port.written[0], hexBytes(c.frame));
}

// Registers below 4096 go out with function 03 and registers from 4096 up with 04, as
// register4095IsAParameter (0F FF) against readLiveBlock (10 00) shows. Station 255 and value
// 65535 fill their fields to the top.
INSTANTIATE_TEST_SUITE_P(
    Link, RequestFrames,
    ::testing::Values(FrameCase{"readParameter0", false, 1, 0, 1, "01 03 00 00 00 01 84 0A"},
                      FrameCase{"readLiveBlock", false, 1, 4096, 22, "01 04 10 00 00 16 75 04"},
                      FrameCase{"readModelCode", false, 1, 7936, 1, "01 04 1F 00 00 01 36 1E"},
                      FrameCase{"writeRegister1", true, 1, 1, 100, "01 06 00 01 00 64 D9 E1"},
                      FrameCase{"register4095IsAParameter", false, 1, 4095, 1, "01 03 0F FF 00 01 B7 2E"},
                      FrameCase{"writeLargestValue", true, 255, 0, 65535, "FF 06 00 00 FF FF 9D A4"}),
    [](const auto& info) { return std::string(info.param.name); });

// -1 and 65536 lie just outside the 0 to 65535 a two-byte field holds, and neither request goes
// out.
TEST(Requests, wordThatDoesNotFitTwoBytesSendsNothing) {
    for (std::int32_t word : {-1, 65536, 100000}) {
        FakeSerialPort port;
        port.setOpen(true);
        LinkBuffers buffers;
        Send_Read_Request(port, buffers, 1, 0, word);
        Send_Write_Request(port, buffers, 1, 0, word);
        EXPECT_TRUE(port.written.empty()) << word;
    }
}

// The queued bytes stand for a late answer waiting at the port, and AA BB for a half-read one.
// Sending must discard both, or the next Check_Response would judge them against the new request.
TEST(Requests, dropLeftoversOfALateAnswerBeforeSending) {
    FakeSerialPort port;
    port.setOpen(true);
    port.queue(hexBytes("01 04 02 00 01"));
    LinkBuffers buffers;
    buffers.Receive_Buffer = hexBytes("AA BB");
    Send_Read_Request(port, buffers, 1, 4096, 22);
    EXPECT_TRUE(buffers.Receive_Buffer.empty());
    EXPECT_TRUE(port.incoming.empty());
    EXPECT_EQ(Check_Response(port, buffers), ResponseResult::NoResponse);
}

// On a port never set open, sending does nothing and throws nothing, unlike reading, which throws
// below.
TEST(Requests, closedPortSendsNothingAndRaisesNothing) {
    FakeSerialPort port;
    LinkBuffers buffers;
    EXPECT_NO_THROW(Send_Read_Request(port, buffers, 1, 0, 1));
    EXPECT_NO_THROW(Send_Write_Request(port, buffers, 1, 0, 1));
    EXPECT_TRUE(port.written.empty());
}

class Responses : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Responses, areJudgedByLengthCrcStationFunctionAndExceptionCode) {
    const AnswerCase& c = GetParam();
    FakeSerialPort port;
    port.setOpen(true);
    LinkBuffers buffers;
    // Sending through Asked, rather than setting a buffer by hand, leaves in LinkBuffers the
    // request the answer is judged against.
    c.asked.send(port, buffers);
    ASSERT_EQ(port.written.size(), 1U);
    port.queue(c.answer);
    EXPECT_EQ(Check_Response(port, buffers), c.expected);
    // The received bytes stay in Receive_Buffer exactly as read, whatever the verdict.
    EXPECT_EQ(buffers.Receive_Buffer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Link, Responses, ::testing::ValuesIn(testing::answerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same bytes are an answer to one request and none to the next: only the request on the
// line decides, whatever was asked before.
TEST(Responses, answerIsJudgedAgainstTheRequestNowOnTheLine) {
    FakeSerialPort port;
    port.setOpen(true);
    LinkBuffers buffers;
    const Bytes fromStation1 = withCrc(hexBytes("01 04 02 00 64"));
    for (const auto& [station, expected] : {std::pair{1, ResponseResult::Accepted}, std::pair{2, ResponseResult::Other},
                                            std::pair{1, ResponseResult::Accepted}}) {
        // Asking stations 1, 2 and 1 again, with the same answer from station 1 each time, gives
        // Accepted, Other and Accepted.
        Send_Read_Request(port, buffers, static_cast<std::uint8_t>(station), 4096, 1);
        port.queue(fromStation1);
        EXPECT_EQ(Check_Response(port, buffers), expected) << "asked station " << station;
    }
}

// A request that never went out leaves nothing an answer could match, not even the request
// sent before it.
TEST(Responses, requestThatWasNotSentAcceptsNoAnswer) {
    FakeSerialPort port;
    port.setOpen(true);
    LinkBuffers buffers;
    Send_Read_Request(port, buffers, 1, 0, 1);
    // 70000 does not fit in two bytes, so this write is not sent, and the read sent just before
    // must stop matching: its exact answer then comes out Other.
    Send_Write_Request(port, buffers, 1, 0, 70000);
    ASSERT_EQ(port.written.size(), 1U);
    port.queue(withCrc(hexBytes("01 03 02 00 64")));
    EXPECT_EQ(Check_Response(port, buffers), ResponseResult::Other);
}

TEST(Responses, portFailureWhileReadingReachesTheCaller) {
    FakeSerialPort port;
    LinkBuffers buffers;
    // Reading from a port never opened throws Error with kPortNotOpen instead of returning a
    // verdict.
    try {
        (void)Check_Response(port, buffers);
        FAIL() << "expected a port error";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), error_number::kPortNotOpen);
    }
}

TEST(Results, haveTheEngineWording) {
    EXPECT_EQ(resultWord(ResponseResult::Accepted), "CRC Ok !");
    EXPECT_EQ(resultWord(ResponseResult::CrcError), "CRC Error !");
    EXPECT_EQ(resultWord(ResponseResult::IllegalFunction), "Function Error !");
    EXPECT_EQ(resultWord(ResponseResult::IllegalAddress), "Address Error !");
    EXPECT_EQ(resultWord(ResponseResult::IllegalValue), "Data Error !");
    EXPECT_EQ(resultWord(ResponseResult::Other), "??? Error !");
    EXPECT_EQ(resultWord(ResponseResult::NoResponse), "No Response !");
}

// Trims spaces, then puts a 0 before a single character only when it is 0-9 or A-F. Lower-case a,
// G and two-character text stay as they are, and blank text becomes empty.
TEST(PadHexDigit, padsOneUpperCaseDigitAndTrims) {
    const std::pair<std::string, std::string> cases[] = {
        {" 7 ", "07"}, {"1F", "1F"}, {"a", "a"}, {"A", "0A"}, {"", ""}, {"  ", ""}, {"F", "0F"}, {"G", "G"}};
    for (auto [in, out] : cases) {
        std::string text = in;
        Pad_Hex_Digit(text);
        EXPECT_EQ(text, out) << "'" << in << "'";
    }
}

TEST(Crc, checkValueAndByteOrder) {
    // The nine ASCII digits 1 to 9 are the usual CRC check input, and crc16 must return 0x4B37 for
    // them as one 16-bit number.
    const Bytes text{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16(text), 0x4B37);
}

}  // namespace
}  // namespace dalmora
