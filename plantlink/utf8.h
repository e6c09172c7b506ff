#pragma once

#include <string>
#include <string_view>

namespace dalmora {

// What forEachCodePoint() gives for a byte that starts no well-formed UTF-8 sequence.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Calls `each` with every code point of `text` in order, and with kNotUtf8 once for every byte that
// is not part of a well-formed sequence (overlong forms, surrogates, beyond U+10FFFF, cut short).
template <typename Each>
void forEachCodePoint(std::string_view text, Each&& each) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t lowest = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1FU;
            lowest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0FU;
            lowest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07U;
            lowest = 0x10000;
        }
        bool whole = length != 0 && at + length <= text.size();
        for (std::size_t i = 1; whole && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            whole = (next & 0xC0U) == 0x80U;
            c = (c << 6U) | (next & 0x3FU);
        }
        if (whole && length > 1 && (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) whole = false;
        if (!whole) {
            each(kNotUtf8);
            ++at;
            continue;
        }
        each(c);
        at += length;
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
