/*
 * Lists Modbus answers next to the request they follow and the verdict Check_Response must give
 * them. Asked replays a request through Send_Read_Request or Send_Write_Request, so the link
 * buffers hold what an answer is matched against. answerCases pairs each such request with raw
 * answer bytes, most built by withCrc, and with an expected ResponseResult. The rows are grouped
 * by what decides them: length and CRC, then exception codes, then sound frames that belong to
 * another station or function.
 */
#pragma once

// Answers and how they are judged, one row per case. The link tests check every row; the fuzz
// targets start their corpus from the same rows.

#include <cstdint>
#include <string>
#include <vector>

#include "fakes/fake_serial_port.h"
#include "link/modbus.h"

namespace dalmora::testing {

inline Bytes lastBitFlipped(Bytes bytes) {
    // Flips the lowest bit of the last byte, which for a withCrc frame is part of the CRC, so the
    // frame no longer checks. The vector must not be empty, because back() on an empty vector is
    // undefined.
    bytes.back() ^= 0x01;
    return bytes;
}

// The request on the line when the answer comes.
struct Asked {
    bool write;
    std::uint8_t station;
    std::int16_t reg;
    std::int32_t word;  // count of a read, value of a write

    // Puts the request into the buffers (and on the port) as the engine does.
    void send(SerialPort& port, LinkBuffers& buffers) const {
        // write alone picks the sender; station, reg and word go to it unchanged.
        if (write) {
            Send_Write_Request(port, buffers, station, reg, word);
        } else {
            Send_Read_Request(port, buffers, station, reg, word);
        }
    }
};

inline constexpr Asked kReadOneParameter{false, 1, 0, 1};        // 01 03 00 00 00 01
// On the wire, register 4096 is 10 00 and 22 registers are 00 16. Those 22 registers make 44 data
// bytes, which is the 2C byte count and the 88 hex digits of the longBlock answer.
inline constexpr Asked kReadLiveBlock{false, 1, 4096, 22};       // 01 04 10 00 00 16
inline constexpr Asked kWriteRegister1{true, 1, 1, 100};         // 01 06 00 01 00 64
inline constexpr Asked kProbeStation7{false, 7, 7936, 1};        // 07 04 1F 00 00 01
inline constexpr Asked kReadLiveBlockOf2{false, 2, 4096, 22};    // 02 04 10 00 00 16

// name becomes the gtest parameter name, so it must be unique and made only of letters, digits or
// underscores.
struct AnswerCase {
    const char* name;
    Asked asked;
    Bytes answer;
    ResponseResult expected;
};

inline std::vector<AnswerCase> answerCases() {
    using R = ResponseResult;
    // The rows fix these verdicts. A bad CRC gives CrcError at five bytes and at seven, while the
    // three-byte and six-byte rows give Other. The byte count and the number of registers returned
    // are not compared with what was asked. Exception codes 1 to 3 map to their own results and
    // any other code to Other. An answer must match both the station and the function asked, and
    // an exception must carry that function with only the high bit added.
    return {
        // Length and CRC.
        {"nothing", kReadOneParameter, {}, R::NoResponse},
        {"threeBytes", kReadOneParameter, hexBytes("01 03 02"), R::Other},
        {"sixBytesWithoutCrcTest", kReadOneParameter, hexBytes("01 03 02 00 01 00"), R::Other},
        {"oneRegister", kReadOneParameter, withCrc(hexBytes("01 03 02 00 64")), R::Accepted},
        {"longBlock", kReadLiveBlock, withCrc(hexBytes("01 04 2C" + std::string(88, '0'))), R::Accepted},
        {"byteCountNotCompared", kReadLiveBlock, withCrc(hexBytes("01 04 FF 12 34")), R::Accepted},
        {"moreRegistersThanAsked", kReadOneParameter, withCrc(hexBytes("01 03 04 00 64 00 65")), R::Accepted},
        {"badCrcLong", kReadOneParameter, lastBitFlipped(withCrc(hexBytes("01 03 02 00 64"))), R::CrcError},
        {"badCrcFive", kReadOneParameter, lastBitFlipped(withCrc(hexBytes("01 83 02"))), R::CrcError},
        // A frame that fails its CRC is told as such, whoever seems to have sent it.
        {"badCrcFromOtherStation", kReadOneParameter, lastBitFlipped(withCrc(hexBytes("09 03 02 00 64"))),
         R::CrcError},
        {"twoAnswersInARow", kReadOneParameter,
         [] {
             // Two good copies back to back: the last two bytes are the CRC of the second frame
             // alone, not of all fourteen bytes, so the whole buffer fails the check.
             Bytes twice = withCrc(hexBytes("01 03 02 00 64"));
             // The copy is needed because std::vector does not allow inserting a range of its own
             // elements into itself.
             const Bytes once = twice;
             twice.insert(twice.end(), once.begin(), once.end());
             return twice;
         }(),
         R::CrcError},

        // Exception replies.
        {"exception1", kReadOneParameter, withCrc(hexBytes("01 83 01")), R::IllegalFunction},
        {"exception2", kReadOneParameter, withCrc(hexBytes("01 83 02")), R::IllegalAddress},
        {"exception3", kReadLiveBlock, withCrc(hexBytes("01 84 03")), R::IllegalValue},
        {"exception4", kReadOneParameter, withCrc(hexBytes("01 83 04")), R::Other},
        {"exception0", kReadOneParameter, withCrc(hexBytes("01 83 00")), R::Other},
        {"exceptionFF", kReadOneParameter, withCrc(hexBytes("01 83 FF")), R::Other},
        {"fiveBytesNoException", kReadOneParameter, withCrc(hexBytes("01 03 02")), R::Other},
        {"exceptionOfWrite", kWriteRegister1, withCrc(hexBytes("01 86 02")), R::IllegalAddress},
        {"writeEchoed", kWriteRegister1, withCrc(hexBytes("01 06 00 01 00 64")), R::Accepted},
        {"probeAnswered", kProbeStation7, withCrc(hexBytes("07 04 02 40 00")), R::Accepted},

        // Sound frames that answer another request: another station, another function.
        {"otherStation", kReadOneParameter, withCrc(hexBytes("02 03 02 00 64")), R::Other},
        {"otherStationAndFunction", kReadOneParameter, withCrc(hexBytes("09 10 02 12 34")), R::Other},
        {"broadcastStation", kReadOneParameter, withCrc(hexBytes("00 03 02 00 64")), R::Other},
        {"lateAnswerOfTheMeterPolledBefore", kReadLiveBlockOf2,
         withCrc(hexBytes("01 04 2C" + std::string(88, '0'))), R::Other},
        {"otherFunction", kReadOneParameter, withCrc(hexBytes("01 04 02 00 64")), R::Other},
        {"readAnswerToAWrite", kWriteRegister1, withCrc(hexBytes("01 03 02 00 64")), R::Other},
        {"writeEchoToARead", kReadOneParameter, withCrc(hexBytes("01 06 00 01 00 64")), R::Other},
        {"exceptionFromOtherStation", kReadOneParameter, withCrc(hexBytes("02 83 02")), R::Other},
        {"exceptionOfOtherFunction", kReadOneParameter, withCrc(hexBytes("01 84 02")), R::Other},
        {"exceptionOfAWriteToARead", kReadLiveBlock, withCrc(hexBytes("01 86 01")), R::Other},
        {"exceptionFlagOfAnyFunction", kReadOneParameter, withCrc(hexBytes("01 8F 02")), R::Other},
        {"functionWithHighBitOnly", kReadOneParameter, withCrc(hexBytes("01 80 02 00 64")), R::Other},
        {"probeAnsweredByAnotherStation", kProbeStation7, withCrc(hexBytes("06 04 02 40 00")), R::Other},
    };
}

}  // namespace dalmora::testing
