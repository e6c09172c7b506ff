#pragma once

#include <array>
#include <cstddef>

#include "panel/panel_layout.h"
#include "panel/tile_canvas.h"

namespace dalmora {

// Live polls in a row without a good answer after which a tile says that its digits are not
// live. One lost answer is common on a busy line; three in a row is a meter that is gone.
inline constexpr int kMissedPollsForStaleMark = 3;

namespace stale_mark {
inline constexpr int kVeil = 1;
inline constexpr int kBadge = 2;
// The badge takes the bottom strip left of the REC indicator, where the panel shows its maker's
// name: the last digits and lamps stay readable under their veils.
inline constexpr TileRect kBadgeRect{22, 862, 740, 118};
}  // namespace stale_mark

// The mark of a tile whose meter stopped answering: a veil over the PV row, the SV row and each
// lamp, then the badge. Every picture is of the Stale set, so that one erase takes the mark off.
// Here in the header: the engine draws it, and the engine's library comes before the panel's.
[[nodiscard]] constexpr std::array<DrawCommand, 7> staleMarkCommands() {
    using namespace panel_layout;
    constexpr int kRowLeft = kCellLefts.front();
    constexpr int kRowWidth = kCellLefts.back() + kCellWidth - kRowLeft;
    std::array<DrawCommand, 7> commands{{
        {PictureSet::Stale, stale_mark::kVeil, {kRowLeft, kPvCellTop, kRowWidth, kCellHeight}},
        {PictureSet::Stale, stale_mark::kVeil, {kRowLeft, kSvCellTop, kRowWidth, kCellHeight}},
        {}, {}, {}, {},
        {PictureSet::Stale, stale_mark::kBadge, stale_mark::kBadgeRect},
    }};
    for (std::size_t lamp = 0; lamp < kLampLefts.size(); ++lamp) {
        commands[2 + lamp] = {PictureSet::Stale, stale_mark::kVeil, {kLampLefts[lamp], kLampTop, kLampWidth, kLampHeight}};
    }
    return commands;
}

inline void drawStaleMark(TileCanvas& canvas, int slot) {
    for (const DrawCommand& command : staleMarkCommands()) canvas.draw(slot, command);
}

inline void eraseStaleMark(TileCanvas& canvas, int slot) { canvas.erase(slot, PictureSet::Stale); }

}  // namespace dalmora
