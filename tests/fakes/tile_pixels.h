#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

#include "panel/qt/svg_tile_canvas.h"
#include "panel/tile_canvas.h"

namespace dalmora::testing {

// Colours of a rendered tile: lit red segments, red segments under the stale veil, lit green
// segments and lamps, the amber of the "no communication" badge.
inline bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 120 && qBlue(p) < 100; }
inline bool isDimRed(QRgb p) {
    return qRed(p) >= 80 && qRed(p) <= 180 && qRed(p) - qGreen(p) >= 40 && qRed(p) - qBlue(p) >= 40;
}
inline bool isGreen(QRgb p) { return qGreen(p) > 180 && qRed(p) < 120 && qBlue(p) < 140; }
inline bool isAmber(QRgb p) { return qRed(p) > 200 && qGreen(p) > 120 && qGreen(p) < 210 && qBlue(p) < 90; }

// The pixels of a tile image that fall in a rectangle of tile units.
[[nodiscard]] inline QRect pixelArea(const QImage& image, const TileRect& rect) {
    return SvgTileCanvas::toPixels(rect, QSizeF(image.size())).toAlignedRect() & image.rect();
}

[[nodiscard]] inline int pixelsIn(const QImage& image, const TileRect& rect, bool (*match)(QRgb)) {
    const QRect area = pixelArea(image, rect);
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += match(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

// The largest difference of one colour channel between two images (256 when their sizes differ).
[[nodiscard]] inline int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

}  // namespace dalmora::testing
