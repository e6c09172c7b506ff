#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QWidget>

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

// The designed sizes were made for a narrower font than most computers have: a caption that
// would be cut gets a smaller font until it fits `width` pixels (not below 6 pt).
inline void fitCaption(QWidget& widget, const QString& text, int width) {
    QFont font = widget.font();
    while (QFontMetrics(font).horizontalAdvance(text) > width && font.pointSizeF() > 6.0) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    widget.setFont(font);
}

}  // namespace dalmora
