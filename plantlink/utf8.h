#pragma once

#include <string>
#include <string_view>

namespace dalmora {

// What forEachCodePoint() gives for a byte that starts no well-formed UTF-8 sequence.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Calls `each` with every code point of `text` in order, and with kNotUtf8 once for each piece
// that is no well-formed UTF-8: a byte that begins no sequence, or the longest start of a sequence
// that the next byte breaks off (overlong forms, surrogates and code points beyond U+10FFFF are
// broken off at their second byte). This is the way Unicode recommends, and the way JSON writers
// put U+FFFD in their place.
template <typename Each>
void forEachCodePoint(std::string_view text, Each&& each) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t c = 0;
        unsigned char secondLowest = 0x80;
        unsigned char secondHighest = 0xBF;
        if (lead < 0x80) {
            each(static_cast<char32_t>(lead));
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0FU;
            if (lead == 0xE0) secondLowest = 0xA0;   // overlong below
            if (lead == 0xED) secondHighest = 0x9F;  // surrogates above
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07U;
            if (lead == 0xF0) secondLowest = 0x90;   // overlong below
            if (lead == 0xF4) secondHighest = 0x8F;  // beyond U+10FFFF above
        } else {
            each(kNotUtf8);
            ++at;
            continue;
        }
        std::size_t taken = 1;
        while (taken < length && at + taken < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + taken]);
            const unsigned char lowest = taken == 1 ? secondLowest : 0x80;
            const unsigned char highest = taken == 1 ? secondHighest : 0xBF;
            if (next < lowest || next > highest) break;
            c = (c << 6U) | (next & 0x3FU);
            ++taken;
        }
        each(taken == length ? c : kNotUtf8);
        at += taken;
    }
}

[[nodiscard]] inline bool isUtf8(std::string_view text) {
    bool good = true;
    forEachCodePoint(text, [&good](char32_t c) { good = good && c != kNotUtf8; });
    return good;
}

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0U | (c >> 6U));
        out += static_cast<char>(0x80U | (c & 0x3FU));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0U | (c >> 12U));
        out += static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (c & 0x3FU));
    } else {
        out += static_cast<char>(0xF0U | (c >> 18U));
        out += static_cast<char>(0x80U | ((c >> 12U) & 0x3FU));
        out += static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (c & 0x3FU));
    }
}

}  // namespace dalmora
