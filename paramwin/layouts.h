#pragma once

#include <array>
#include <string_view>

#include "paramwin/layout.h"
#include "paramwin/layout_t3.h"
#include "paramwin/layout_zc37.h"

namespace dalmora::paramwin {

// Every model's window, found by the exact Slot_Model. A model with a layout of its own adds it
// here.
inline constexpr std::array<const ParameterLayout*, 4> kLayouts{&t3::kLayout, &n5::kLayout, &q71::kLayout,
                                                               &zc37::kLayout};

[[nodiscard]] constexpr const ParameterLayout* findLayout(std::string_view model) noexcept {
    for (const ParameterLayout* layout : kLayouts) {
        if (layout->model == model) return layout;
    }
    return nullptr;
}

namespace checks {

// The window hands on Enter exactly for the registers the model's driver writes.
[[nodiscard]] constexpr bool entersWhatTheDriverWrites(const ParameterLayout& layout, const ModelMap& map) {
    for (const LayoutRow& row : layout.rows) {
        const RegisterSpec* spec = findRegister(map.parameters, row.reg);
        const bool written = spec != nullptr && spec->writable;
        if (layout.enter.writes(row.reg, row.control) != written) return false;
    }
    return true;
}

static_assert(entersWhatTheDriverWrites(t3::kLayout, register_maps::kT3));
static_assert(entersWhatTheDriverWrites(n5::kLayout, register_maps::kN5));
static_assert(entersWhatTheDriverWrites(q71::kLayout, register_maps::kQ71));
static_assert(entersWhatTheDriverWrites(zc37::kLayout, register_maps::kZC37));

}  // namespace checks

}  // namespace dalmora::paramwin
