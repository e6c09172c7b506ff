#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "drivers/register_map.h"
#include "paramwin/layout.h"

// Rows of a window whose model has a register map: the layout gives place, initial text,
// tooltip and colour; caption, control kind and list entries come from the map, so that the
// window and the driver can never disagree on them.
namespace dalmora::paramwin {

// A row as the layout designs it, before the model's map fills in the rest.
struct RowPlan {
    int reg;
    int frame;
    std::string_view initialText;
    std::string_view tooltip{};
    ValueColour colour = ValueColour::Standard;
    bool enabled = true;
};

// The register entry a box of `reg` shows: the one at that address, or the pair whose text is
// kept under it. Not found is a compile-time error in a constexpr table.
[[nodiscard]] constexpr const RegisterSpec& entryShownAt(std::span<const RegisterSpec> table, int reg) {
    for (const RegisterSpec& entry : table) {
        if (entry.shownAt() == reg) return entry;
    }
    throw "a layout row names a register the model's map does not have";
}

// `live`: the live values whose captions the Aux boxes take. A model without live-value
// decoding (Q71) still has the boxes, named like those of the model whose layout it shares.
[[nodiscard]] constexpr LayoutRow rowFromMap(const ModelMap& map, std::span<const RegisterSpec> live,
                                             const RowPlan& plan) {
    const RegisterSpec& shown =
        entryShownAt(plan.reg >= kFirstLiveRegister ? live : map.parameters, plan.reg);
    const bool list = isChoice(shown.format);
    return LayoutRow{plan.reg,
                     plan.frame,
                     list ? ControlKind::List : ControlKind::Text,
                     shown.caption,
                     plan.initialText,
                     list ? shown.choices : std::span<const std::string_view>{},
                     plan.tooltip,
                     plan.colour,
                     plan.enabled};
}

template <std::size_t N>
[[nodiscard]] constexpr std::array<LayoutRow, N> rowsFromMap(const ModelMap& map, std::span<const RegisterSpec> live,
                                                             const std::array<RowPlan, N>& plans) {
    std::array<LayoutRow, N> rows{};
    for (std::size_t i = 0; i < N; ++i) rows[i] = rowFromMap(map, live, plans[i]);
    return rows;
}

}  // namespace dalmora::paramwin
