#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/shared_state.h"

namespace dalmora {

// How the engine waits for a meter's answer.
enum class PollTiming : std::uint8_t {
    // The whole interval of the baud rate, at every step.
    AsDesigned,
    // An answer is judged as soon as it is complete and the line has been silent for 3.5
    // characters, and the next request goes out then; the interval stays the time-out for an
    // answer that does not come or stays short. Steps that put nothing on the line follow each
    // other after the same silence.
    Fast,
};

// The silence that ends a frame on the line: 3.5 characters of its settings (start bit, data
// bits, a parity bit unless "None", stop bits), at least 1750 us as above 19200 baud. Zero when
// the baud text is no rate: fast timing then waits as designed.
[[nodiscard]] std::chrono::microseconds frameSilence(const SerialSettings& serial);

// The answer a request calls for.
struct ExpectedAnswer {
    std::size_t length = 0;     // of the whole answer: 5 + 2 x count for a read, 8 for a write
    std::uint8_t function = 0;  // of the request; an exception answer carries it + 0x80
};

[[nodiscard]] ExpectedAnswer answerToRead(std::uint8_t function, std::int32_t count);
[[nodiscard]] ExpectedAnswer answerToWrite();

// Whether the bytes received so far (`waiting` of them, the first ones in `head`) are all the
// answer brings: the length asked for, or the five bytes of an exception answer.
[[nodiscard]] bool answerComplete(const ExpectedAnswer& expected, std::size_t waiting,
                                  std::span<const std::uint8_t> head);

}  // namespace dalmora
