#pragma once

// Frames as they pass on the line, for tests that look at what was sent or prepare answers.

#include <cstdint>

#include "link/bytes.h"
#include "fakes/fake_serial_port.h"

namespace dalmora::testing {

// A request as the console puts it on the line.
inline Bytes request(std::uint8_t station, std::uint8_t function, int reg, int word) {
    return withCrc({station, function, static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF),
                    static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)});
}

// A meter's good answer to a read of `count` registers; register k holds `first` + k.
inline Bytes answer(std::uint8_t station, std::uint8_t function, int count, std::uint16_t first = 0x0100) {
    Bytes bytes{station, function, static_cast<std::uint8_t>(2 * count)};
    for (int k = 0; k < count; ++k) {
        const auto value = static_cast<std::uint16_t>(first + k);
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return withCrc(bytes);
}

// A meter's exception answer: function with the high bit set, then the exception code.
inline Bytes exceptionAnswer(std::uint8_t station, std::uint8_t function, std::uint8_t code) {
    return withCrc({station, static_cast<std::uint8_t>(function | 0x80), code});
}

}  // namespace dalmora::testing
