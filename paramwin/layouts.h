#pragma once

#include <array>
#include <string_view>

#include "paramwin/layout.h"
#include "paramwin/layout_hm15.h"
#include "paramwin/layout_t3.h"
#include "paramwin/layout_zc37.h"

namespace dalmora::paramwin {

// Every model's window, found by the exact Slot_Model. A model with a layout of its own adds it
// here.
inline constexpr std::array<const ParameterLayout*, 6> kLayouts{
    &t3::kLayout, &n5::kLayout, &q71::kLayout, &hm15::kLayout, &rwn5d8::kLayout, &zc37::kLayout};

[[nodiscard]] constexpr const ParameterLayout* findLayout(std::string_view model) noexcept {
    for (const ParameterLayout* layout : kLayouts) {
        if (layout->model == model) return layout;
    }
    return nullptr;
}

namespace checks {

// Whether the driver writes a register. Looked at by value, not through findRegister's pointer:
// the sanitizer build cannot test the address of a table entry for null at compile time.
[[nodiscard]] constexpr bool driverWrites(const ModelMap& map, int reg) {
    for (const RegisterSpec& entry : map.parameters) {
        if (entry.address == reg) return entry.writable;
    }
    return false;
}

// The window hands on Enter exactly for the registers the model's driver writes.
[[nodiscard]] constexpr bool entersWhatTheDriverWrites(const ParameterLayout& layout, const ModelMap& map) {
    for (const LayoutRow& row : layout.rows) {
        if (layout.enter.writes(row.reg, row.control) != driverWrites(map, row.reg)) return false;
    }
    return true;
}

static_assert(entersWhatTheDriverWrites(t3::kLayout, register_maps::kT3));
static_assert(entersWhatTheDriverWrites(n5::kLayout, register_maps::kN5));
static_assert(entersWhatTheDriverWrites(q71::kLayout, register_maps::kQ71));
static_assert(entersWhatTheDriverWrites(zc37::kLayout, register_maps::kZC37));
static_assert(entersWhatTheDriverWrites(hm15::kLayout, register_maps::kHM15));
static_assert(entersWhatTheDriverWrites(rwn5d8::kLayout, register_maps::kRWN5D8));

}  // namespace checks

}  // namespace dalmora::paramwin
