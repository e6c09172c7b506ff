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

}  // namespace dalmora::paramwin
