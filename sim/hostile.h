#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string_view>

#include "link/bytes.h"

namespace dalmora::sim {

// The ways a noisy line or a broken meter answers a request, one drawn per request.
enum class HostileCase : std::uint8_t {
    Noise,         // random bytes, 1 to the longest made-up reply
    RandomBody,    // a good CRC around a random body, up to the longest made-up reply
    Longer,        // the sound answer with more bytes than asked for, good CRC
    Cut,           // the sound answer cut short
    Twice,         // the sound answer twice in a row
    OtherStation,  // the sound answer with another station's address
    AnyException,  // an exception reply with any code, 0 to 255
    Extreme,       // the sound answer with every register at an extreme value
    Silence,       // nothing
};
inline constexpr std::size_t kHostileCaseCount = 9;
// The longest reply a hostile meter makes up (noise, a random body, an answer made longer),
// unless told otherwise: a few hundred bytes, longer than the console waits for one meter.
inline constexpr std::size_t kLongestMadeUp = 300;
inline constexpr std::size_t kShortestMadeUp = 8;  // the least that can be asked for: room for a frame

// The register values that break careless arithmetic: zero, the signed ends, all ones and the
// edges of four decimal digits.
inline constexpr std::array<std::uint16_t, 6> kExtremeValues{0, 0x7FFF, 0x8000, 0xFFFF, 9999, 10000};

[[nodiscard]] std::optional<HostileCase> hostileCaseNamed(std::string_view name);
[[nodiscard]] std::string_view hostileCaseName(HostileCase kind);

// Whether the meter did the work of the request before the line mangled its answer: a write is
// applied unless the meter stayed silent or refused it.
[[nodiscard]] constexpr bool meterActs(HostileCase kind) noexcept {
    return kind != HostileCase::Silence && kind != HostileCase::AnyException;
}

// The random source of reply number `n` (from 0) since the fault was set with `seed`. Each reply
// draws from its own source, so that one reply named in the log can be made again on its own.
[[nodiscard]] std::mt19937_64 hostileRandom(std::uint64_t seed, std::uint64_t n);

// The case of a reply: `only` when given, otherwise drawn evenly from all of them.
[[nodiscard]] HostileCase drawHostileCase(std::mt19937_64& random, std::optional<HostileCase> only);

// The bytes on the wire for `kind`, from the request heard and the meter's sound answer to it
// (empty when the meter did not act). Empty for silence. The replies made up of nothing but
// chance are at most `longest` bytes (kShortestMadeUp or more), an answer made longer too when
// the sound one leaves room; the others follow from the sound answer.
[[nodiscard]] Bytes hostileBytes(HostileCase kind, std::span<const std::uint8_t> request, const Bytes& sound,
                                 std::mt19937_64& random, std::size_t longest = kLongestMadeUp);

// A seed mixed from a seed and a number (splitmix64), for seeds derived from one seed.
[[nodiscard]] std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t n) noexcept;

}  // namespace dalmora::sim
