#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "panel/tile_canvas.h"

namespace dalmora::testing {

// Records what was drawn on which tile, and keeps what each tile shows now.
class FakeTileCanvas : public TileCanvas {
public:
    struct Drawn {
        int slot;
        DrawCommand command;
    };
    void draw(int slot, const DrawCommand& command) override {
        drawn.push_back({slot, command});
        if (inRange(slot)) shown[static_cast<std::size_t>(slot)].push_back(command);
    }
    void clear(int slot) override {
        cleared.push_back(slot);
        if (inRange(slot)) shown[static_cast<std::size_t>(slot)].clear();
    }
    void erase(int slot, PictureSet set) override {
        erased.push_back(slot);
        if (!inRange(slot)) return;
        std::erase_if(shown[static_cast<std::size_t>(slot)],
                      [set](const DrawCommand& command) { return command.set == set; });
    }

    [[nodiscard]] static bool inRange(int slot) { return slot >= 0 && slot < 16; }

    // Whether a picture of the set is on the tile.
    [[nodiscard]] bool shows(int slot, PictureSet set) const {
        const auto& on = shown.at(static_cast<std::size_t>(slot));
        return std::any_of(on.begin(), on.end(), [set](const DrawCommand& command) { return command.set == set; });
    }

    std::vector<Drawn> drawn;
    std::vector<int> cleared;
    std::vector<int> erased;
    std::array<std::vector<DrawCommand>, 16> shown;  // since the tile's last clear, oldest first
};

}  // namespace dalmora::testing
