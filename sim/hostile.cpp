/*
 * Makes the bytes that a hostile meter or a noisy line puts on the wire in place of a sound
 * answer. Each case is built from the request, from the sound answer or from chance alone, and
 * frames whose body is changed are resealed with sealed(). All chance comes from the caller's
 * generator, which hostileRandom seeds per reply through mixSeed, so the same seed, reply number
 * and inputs give the same bytes. hostileBytes first raises `longest` to kShortestMadeUp, so that
 * the length arithmetic below stays above zero.
 */
#include "sim/hostile.h"

#include <algorithm>
#include <iterator>

#include "link/crc.h"
#include "link/modbus.h"

namespace dalmora::sim {

namespace {

// These names are in the order of HostileCase, because the name lookups turn a position here into
// the enum value and back.
constexpr std::array<std::string_view, kHostileCaseCount> kCaseNames{
    "noise", "random-body", "longer", "cut", "twice", "other-station", "exception", "extreme", "silence"};

constexpr std::uint8_t kExceptionFlag = 0x80;
constexpr std::size_t kLongestExtra = 128;  // bytes a longer answer carries past the sound one

std::uint8_t randomByte(std::mt19937_64& random) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
}

std::size_t randomLength(std::mt19937_64& random, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random);
}

bool coinFlip(std::mt19937_64& random) { return std::bernoulli_distribution(0.5)(random); }

// Appends crc16 of the frame, low byte first, the order in which Modbus RTU sends its CRC.
Bytes sealed(Bytes frame) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// The frame without its CRC.
Bytes body(const Bytes& frame) {
    return frame.size() < 2 ? frame : Bytes(frame.begin(), frame.end() - 2);
}

// A read answer that the meter gave, not an exception: its registers follow the byte count.
bool isReadAnswer(const Bytes& sound) {
    return sound.size() >= 5 && (byteAt(sound, 1) == kReadHolding || byteAt(sound, 1) == kReadInput);
}

Bytes noise(std::mt19937_64& random, std::size_t longest) {
    Bytes bytes(randomLength(random, 1, longest));
    std::ranges::generate(bytes, [&] { return randomByte(random); });
    return bytes;
}

Bytes randomBody(std::span<const std::uint8_t> request, std::mt19937_64& random, std::size_t longest) {
    // Mostly the header of a real answer, so that the frame gets past the station and function
    // checks and its random registers reach the drivers.
    Bytes frame;
    // Bodies stay at most longest - 2 bytes, so the sealed frame fits in `longest`. With longest
    // 8, the header branch gives 3 to 6 body bytes and the other branch 1 to 6, so frames are 5 to
    // 8 bytes.
    if (std::bernoulli_distribution(0.75)(random)) {
        frame = {byteAt(request, 0), byteAt(request, 1), randomByte(random)};
        const std::size_t more = randomLength(random, 0, longest - 5);
        for (std::size_t i = 0; i < more; ++i) frame.push_back(randomByte(random));
    } else {
        frame.resize(randomLength(random, 1, longest - 2));
        std::ranges::generate(frame, [&] { return randomByte(random); });
    }
    return sealed(std::move(frame));
}

Bytes longer(const Bytes& sound, std::mt19937_64& random, std::size_t longest) {
    Bytes frame = body(sound);
    // When the sound answer is shorter than `longest`, the extra bytes keep the frame within it;
    // otherwise one extra byte is still allowed. A 9-byte answer with longest 300 gives room 291,
    // capped at kLongestExtra, so 1 to 128 extra bytes.
    const std::size_t room = longest > sound.size() ? longest - sound.size() : 1;
    const std::size_t extra = randomLength(random, 1, std::min(kLongestExtra, room));
    for (std::size_t i = 0; i < extra; ++i) frame.push_back(randomByte(random));
    // Half of them tell their true length in the byte count, half the one that was asked for.
    if (isReadAnswer(sound) && coinFlip(random)) frame[2] = static_cast<std::uint8_t>(frame.size() - 3);
    return sealed(std::move(frame));
}

Bytes cut(const Bytes& sound, std::mt19937_64& random) {
    if (sound.size() < 2) return {};
    // Keeps 1 to size - 1 leading bytes, so the last byte is always lost; answers under two bytes
    // give nothing.
    return Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(randomLength(random, 1, sound.size() - 1)));
}

Bytes otherStation(const Bytes& sound, std::mt19937_64& random) {
    Bytes frame = body(sound);
    if (frame.empty()) return {};
    // Any address but the meter's own, the broadcast address 0 included.
    const auto shift = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(1, 255)(random));
    // Adding 1 to 255 modulo 256 never gives back the original address; station 5 with a shift of
    // 251 wraps to 0.
    frame[0] = static_cast<std::uint8_t>(frame[0] + shift);
    return sealed(std::move(frame));
}

Bytes extreme(const Bytes& sound, std::mt19937_64& random) {
    Bytes frame = body(sound);
    std::uniform_int_distribution<std::size_t> pick(0, kExtremeValues.size() - 1);
    // `alike` is drawn even when each register draws its own value.
    const bool allAlike = coinFlip(random);
    const std::uint16_t alike = kExtremeValues[pick(random)];
    const auto put = [&](std::size_t at) {
        const std::uint16_t value = allAlike ? alike : kExtremeValues[pick(random)];
        frame[at] = static_cast<std::uint8_t>(value >> 8);
        frame[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
    };
    if (isReadAnswer(sound)) {
        // Registers start after the byte count, at index 3, high byte first; a trailing odd byte
        // is left as it was.
        for (std::size_t at = 3; at + 1 < frame.size(); at += 2) put(at);
    } else if (frame.size() == 6 && byteAt(frame, 1) == kWriteSingle) {
        put(4);  // the echo of a write: the value the meter says it took
    }
    return sealed(std::move(frame));
}

}  // namespace

std::optional<HostileCase> hostileCaseNamed(std::string_view name) {
    const auto it = std::ranges::find(kCaseNames, name);
    if (it == kCaseNames.end()) return std::nullopt;
    return static_cast<HostileCase>(std::distance(kCaseNames.begin(), it));
}

// at() throws std::out_of_range for a value past the last case.
std::string_view hostileCaseName(HostileCase kind) { return kCaseNames.at(static_cast<std::size_t>(kind)); }

std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t n) noexcept {
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (n + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::mt19937_64 hostileRandom(std::uint64_t seed, std::uint64_t n) { return std::mt19937_64(mixSeed(seed, n)); }

HostileCase drawHostileCase(std::mt19937_64& random, std::optional<HostileCase> only) {
    // The draw is made even when `only` is given, so the generator ends in the same state
    // whichever case is used.
    const auto drawn = static_cast<HostileCase>(std::uniform_int_distribution<int>(0, kHostileCaseCount - 1)(random));
    return only.value_or(drawn);
}

Bytes hostileBytes(HostileCase kind, std::span<const std::uint8_t> request, const Bytes& sound,
                   std::mt19937_64& random, std::size_t longest) {
    longest = std::max(longest, kShortestMadeUp);
    switch (kind) {
        case HostileCase::Noise: return noise(random, longest);
        case HostileCase::RandomBody: return randomBody(request, random, longest);
        case HostileCase::Longer: return longer(sound, random, longest);
        case HostileCase::Cut: return cut(sound, random);
        case HostileCase::Twice: {
            Bytes twice = sound;
            // The two copies are joined as they are, each keeping its own CRC.
            twice.insert(twice.end(), sound.begin(), sound.end());
            return twice;
        }
        case HostileCase::OtherStation: return otherStation(sound, random);
        case HostileCase::AnyException:
            // The request's station and function with the exception bit set, then a random code
            // from 0 to 255: five bytes once sealed.
            return sealed({byteAt(request, 0), static_cast<std::uint8_t>(byteAt(request, 1) | kExceptionFlag),
                           randomByte(random)});
        case HostileCase::Extreme: return extreme(sound, random);
        case HostileCase::Silence: return {};
    }
    return {};
}

}  // namespace dalmora::sim
