#pragma once

#include <array>
#include <span>
#include <string_view>

// List entries shared by the register maps of several models, in the meters' order (position 0
// first).
namespace dalmora::register_maps {

using sv = std::string_view;

inline constexpr std::array<sv, 4> kCut{"NONE", "LO", "HI", "HILO"};
inline constexpr std::array<sv, 4> kDecimalPoint{"0000.", "000.0", "00.00", "0.000"};
inline constexpr std::array<sv, 2> kAction{"REV", "DIR"};
// Four-bit switch settings; each model offers the first n of them.
inline constexpr std::array<sv, 16> kBits{"0000", "0001", "0010", "0011", "0100", "0101",
                                          "0110", "0111", "1000", "1001", "1010", "1011",
                                          "1100", "1101", "1110", "1111"};
inline constexpr auto kBits4 = std::span(kBits).first<4>();
inline constexpr auto kBits6 = std::span(kBits).first<6>();
inline constexpr auto kBits7 = std::span(kBits).first<7>();
inline constexpr auto kBits8 = std::span(kBits).first<8>();
inline constexpr std::array<sv, 4> kBaud{"2400", "4800", "9600", "19200"};

}  // namespace dalmora::register_maps
