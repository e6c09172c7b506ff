#pragma once

// The input of the answer target: six bytes that say what was on the line and how the slot is
// set, then the bytes that came back. The seed maker writes inputs the same way.

#include <cstddef>
#include <cstdint>
#include <span>

#include "link/bytes.h"

namespace dalmora::fuzz {

// The requests the console sends.
enum class Asked : std::uint8_t { LiveBlock, ReadAll, ReadOne, Write, ScanProbe };
inline constexpr std::size_t kAskedKinds = 5;

inline constexpr std::uint8_t kWindowOpen = 1;  // the model's parameter window is open for the slot
inline constexpr std::uint8_t kRecording = 2;   // the slot's recording is on

struct AnswerHeader {
    Asked asked = Asked::LiveBlock;
    std::uint8_t station = 1;
    std::uint8_t model = 0;         // index into the model list: the sizes of the block reads
    std::uint8_t reg = 0;           // register of a read-back or a write
    std::int8_t decimalPoint = 0;   // the slot's Decimal_Point_Code
    std::uint8_t flags = kWindowOpen | kRecording;
};
inline constexpr std::size_t kHeaderSize = 6;

// The header from the first bytes of an input (zeros where the input is shorter), any byte
// value mapped onto a valid choice.
[[nodiscard]] inline AnswerHeader headerOf(std::span<const std::uint8_t> input) {
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < input.size() ? input[i] : 0; };
    return AnswerHeader{static_cast<Asked>(at(0) % kAskedKinds), at(1), at(2), at(3),
                        static_cast<std::int8_t>(at(4)), at(5)};
}

// The answer: what follows the header.
[[nodiscard]] inline std::span<const std::uint8_t> answerOf(std::span<const std::uint8_t> input) {
    return input.size() <= kHeaderSize ? std::span<const std::uint8_t>{} : input.subspan(kHeaderSize);
}

[[nodiscard]] inline Bytes inputOf(const AnswerHeader& header, std::span<const std::uint8_t> answer) {
    Bytes input{static_cast<std::uint8_t>(header.asked), header.station, header.model, header.reg,
                static_cast<std::uint8_t>(header.decimalPoint), header.flags};
    input.insert(input.end(), answer.begin(), answer.end());
    return input;
}

}  // namespace dalmora::fuzz
