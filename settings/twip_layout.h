#pragma once

#include <QRect>
#include <QSize>

#include "shell/twips.h"

namespace dalmora {

// Designed positions and sizes in twips, as pixels at the screen's logical dpi.
class TwipLayout {
public:
    explicit TwipLayout(double logicalDpi) : dpi_(logicalDpi) {}
    [[nodiscard]] int length(int twips) const { return twipsToPixels(twips, dpi_); }
    [[nodiscard]] QSize size(int width, int height) const { return {length(width), length(height)}; }
    [[nodiscard]] QRect rect(int left, int top, int width, int height) const {
        return {length(left), length(top), length(width), length(height)};
    }

private:
    double dpi_;
};

}  // namespace dalmora
