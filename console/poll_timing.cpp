/*
 * Derives the timing of fast polling from the serial settings and each request: the silence that
 * ends a frame, and the length and function code of the answer to expect. answerComplete then
 * judges, from the count of bytes waiting and the first of them, whether that answer has all come
 * in.
 */
#include "console/poll_timing.h"

#include <charconv>
#include <cmath>

#include "link/text.h"

namespace dalmora {

namespace {

constexpr std::chrono::microseconds kShortestSilence{1750};
constexpr std::size_t kExceptionAnswer = 5;
constexpr std::size_t kWriteAnswer = 8;
constexpr std::uint8_t kExceptionFlag = 0x80;

// The leading number of a text, 0 when there is none.
double numberIn(std::string_view text) {
    text = trimmed(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    return ec == std::errc{} ? value : 0;
}

}  // namespace

std::chrono::microseconds frameSilence(const SerialSettings& serial) {
    const double baud = numberIn(serial.Baud_Rate);
    if (!(baud > 0)) return std::chrono::microseconds{0};
    const double data = numberIn(serial.Data_Bits) > 0 ? numberIn(serial.Data_Bits) : 8;
    const double stop = numberIn(serial.Stop_Bits) > 0 ? numberIn(serial.Stop_Bits) : 1;
    const std::string_view parity = trimmed(serial.Parity_Name);
    // Any parity text that is empty or starts with N or n adds no bit; every other text adds one.
    const double parityBit = parity.empty() || parity.front() == 'N' || parity.front() == 'n' ? 0 : 1;
    const double bits = 1 + data + parityBit + stop;
    // 9600 baud, 8 data bits, no parity, 1 stop bit: 10 bits, 3.5 x 10 x 1e6 / 9600 = 3645.8,
    // rounded up to 3646 us; at 38400 baud the 912 us is raised to 1750.
    const auto silence = std::chrono::microseconds(static_cast<long long>(std::ceil(3.5 * bits * 1e6 / baud)));
    return std::max(silence, kShortestSilence);
}

ExpectedAnswer answerToRead(std::uint8_t function, std::int32_t count) {
    return {count > 0 ? kExceptionAnswer + 2 * static_cast<std::size_t>(count) : kExceptionAnswer, function};
}

ExpectedAnswer answerToWrite() { return {kWriteAnswer, kWriteSingle}; }

bool answerComplete(const ExpectedAnswer& expected, std::size_t waiting, std::span<const std::uint8_t> head) {
    // A default ExpectedAnswer, of length 0, is never complete.
    if (expected.length == 0) return false;
    if (waiting >= expected.length) return true;
    return waiting >= kExceptionAnswer && head.size() >= 2 && head[1] == (expected.function | kExceptionFlag);
}

}  // namespace dalmora
