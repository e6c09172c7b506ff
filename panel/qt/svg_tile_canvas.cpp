#include "panel/qt/svg_tile_canvas.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "link/error.h"
#include "panel/qt/pictures.h"

namespace dalmora {

namespace {

// The number a picture list gives for a picture it does not have.
constexpr int kIndexOutOfBounds = 35600;
constexpr TileRect kWholeTile{0, 0, SvgTileCanvas::kUnits, SvgTileCanvas::kUnits};

bool contains(const TileRect& outer, const TileRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

bool overlaps(const TileRect& a, const TileRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

std::size_t bytesOf(const auto& sprite) { return static_cast<std::size_t>(sprite.image.sizeInBytes()); }

QSize deviceSize(QSize pixels, qreal ratio) {
    return {static_cast<int>(std::ceil(pixels.width() * ratio)), static_cast<int>(std::ceil(pixels.height() * ratio))};
}

}  // namespace

bool SvgTileCanvas::SpriteKey::operator<(const SpriteKey& other) const {
    const auto tied = [](const SpriteKey& k) {
        return std::tie(k.set, k.picture, k.rect.left, k.rect.top, k.rect.width, k.rect.height, k.ratio);
    };
    const auto sizeOf = [](const SpriteKey& k) { return std::make_pair(k.size.width(), k.size.height()); };
    return std::make_pair(tied(*this), sizeOf(*this)) < std::make_pair(tied(other), sizeOf(other));
}

SvgTileCanvas::SvgTileCanvas(QObject* parent)
    : QObject(parent),
      background_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                      ? QGuiApplication::palette().color(QPalette::Window)
                      : QColor(Qt::lightGray)) {
    loadPictureResources();
    // Every picture's document is read now, once. Read when first shown, those that show only
    // in rare states (an error, a meter gone silent) would be read days later, their many small
    // blocks wherever the heap had room then, keeping pages resident that nothing else uses.
    for (const PictureSet set : {PictureSet::Base, PictureSet::RPV, PictureSet::GPV, PictureSet::DP, PictureSet::OP,
                                 PictureSet::Error, PictureSet::Option, PictureSet::Stale}) {
        for (int picture = 1; picture <= pictureCount(set); ++picture) (void)rendererFor(set, picture);
    }
    update_.setSingleShot(true);
    update_.setInterval(0);
    connect(&update_, &QTimer::timeout, this, &SvgTileCanvas::bringAllUpToDate);
}

SvgTileCanvas::~SvgTileCanvas() = default;

SvgTileCanvas::Tile& SvgTileCanvas::tileAt(int slot) {
    if (slot < 0 || slot >= kTileCount) {
        throw Error(error_number::kSubscriptOutOfRange, "Subscript out of range");
    }
    return tiles_[static_cast<std::size_t>(slot)];
}

const SvgTileCanvas::Tile& SvgTileCanvas::tileAt(int slot) const {
    if (slot < 0 || slot >= kTileCount) {
        throw Error(error_number::kSubscriptOutOfRange, "Subscript out of range");
    }
    return tiles_[static_cast<std::size_t>(slot)];
}

QSvgRenderer& SvgTileCanvas::rendererFor(PictureSet set, int picture) {
    const QString path = pictureFor(set, picture);
    if (path.isEmpty()) {
        throw Error(kIndexOutOfBounds, "Index out of bounds");
    }
    auto found = renderers_.find(path);
    if (found == renderers_.end()) {
        found = renderers_.emplace(path, std::make_unique<QSvgRenderer>(path)).first;
    }
    return *found->second;
}

void SvgTileCanvas::draw(int slot, const DrawCommand& command) {
    Tile& tile = tileAt(slot);
    (void)rendererFor(command.set, command.picture);  // an unknown picture changes nothing

    // A poll paints every cell and lamp again, most of them as they were; and the stale mark,
    // drawn at every poll a meter misses, would darken drawn over itself.
    if (showsOnTop(tile, command)) return;
    // What the new picture hides for good no longer needs to be kept. A dot hides nothing but
    // the dot it replaces at the same place.
    const bool opaque = pictureIsOpaque(command.set);
    std::erase_if(tile.kept, [&](const DrawCommand& earlier) {
        const bool hidden = opaque ? contains(command.rect, earlier.rect)
                                   : earlier.set == command.set && earlier.rect == command.rect;
        if (hidden) touch(tile, earlier.rect);
        return hidden;
    });
    tile.kept.push_back(command);
    touch(tile, command.rect);
    Q_EMIT tileChanged(slot);
}

void SvgTileCanvas::clear(int slot) {
    Tile& tile = tileAt(slot);
    tile.kept.clear();
    touch(tile, kWholeTile);
    Q_EMIT tileChanged(slot);
}

void SvgTileCanvas::erase(int slot, PictureSet set) {
    Tile& tile = tileAt(slot);
    const auto erased = std::erase_if(tile.kept, [&](const DrawCommand& earlier) {
        if (earlier.set != set) return false;
        touch(tile, earlier.rect);
        return true;
    });
    if (erased > 0) Q_EMIT tileChanged(slot);
}

// The same picture at the same place, with nothing drawn after it that reaches into it.
bool SvgTileCanvas::showsOnTop(const Tile& tile, const DrawCommand& command) {
    const auto same = std::find(tile.kept.rbegin(), tile.kept.rend(), command);
    if (same == tile.kept.rend()) return false;
    return std::none_of(tile.kept.rbegin(), same, [&](const DrawCommand& later) {
        return overlaps(later.rect, command.rect);
    });
}

void SvgTileCanvas::touch(Tile& tile, const TileRect& rect) {
    if (tile.stale) return;  // all of it is put together again anyway
    if (std::find(tile.touched.begin(), tile.touched.end(), rect) == tile.touched.end()) {
        tile.touched.push_back(rect);
    }
    if (!update_.isActive()) update_.start();
}

void SvgTileCanvas::setTileSize(int slot, QSize pixels, qreal devicePixelRatio) {
    Tile& tile = tileAt(slot);
    if (devicePixelRatio <= 0) {
        devicePixelRatio = 1.0;
    }
    if (tile.size == pixels && tile.ratio == devicePixelRatio) {
        return;
    }
    tile.size = pixels;
    tile.ratio = devicePixelRatio;
    tile.stale = true;
    tile.touched.clear();
    Q_EMIT tileChanged(slot);
    Q_EMIT tileAreaChanged(slot, QRect(QPoint(0, 0), pixels));
}

QSize SvgTileCanvas::tileSize(int slot) const { return tileAt(slot).size; }

void SvgTileCanvas::setBackground(const QColor& colour) {
    background_ = colour;
    for (int slot = 0; slot < kTileCount; ++slot) {
        Tile& tile = tiles_[static_cast<std::size_t>(slot)];
        tile.stale = true;
        tile.touched.clear();
        Q_EMIT tileChanged(slot);
        Q_EMIT tileAreaChanged(slot, QRect(QPoint(0, 0), tile.size));
    }
}

const QImage& SvgTileCanvas::tileImage(int slot) {
    (void)tileAt(slot);
    bringUpToDate(slot);
    return tiles_[static_cast<std::size_t>(slot)].image;
}

const std::vector<DrawCommand>& SvgTileCanvas::keptDrawing(int slot) const { return tileAt(slot).kept; }

// The tile's pixels of a rectangle of its units: every pixel the picture may touch, and one
// more all round for what antialiasing spills over its edge.
QRect SvgTileCanvas::deviceArea(const Tile& tile, const TileRect& rect) {
    const QRectF logical = toPixels(rect, QSizeF(tile.size));
    const qreal r = tile.ratio;
    return QRectF(logical.x() * r, logical.y() * r, logical.width() * r, logical.height() * r)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void SvgTileCanvas::renderPicture(QPainter& painter, const DrawCommand& command, QSizeF tile) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    rendererFor(command.set, command.picture).render(&painter, toPixels(command.rect, tile));
    ++svgRenders_;
}

// Drawn on a transparent ground and laid over the tile, a picture gives the pixels it gives
// drawn straight onto the tile: where it covers a pixel wholly it decides it, and at its edges
// the same share of what lies beneath shows through.
const SvgTileCanvas::Sprite& SvgTileCanvas::spriteFor(const Tile& tile, const DrawCommand& command) {
    const SpriteKey key{command.set, command.picture, command.rect, tile.size, tile.ratio};
    auto found = sprites_.find(key);
    if (found != sprites_.end()) {
        found->second.used = ++spriteUses_;
        return found->second;
    }
    Sprite sprite{QImage(), deviceArea(tile, command.rect), ++spriteUses_};
    // An image that has been painted on keeps its paint engine, with the engine's buffers, as
    // long as it lives: about 7 kB in small blocks for every picture kept, made whenever a value
    // shows for the first time and scattered over the heap. The picture is drawn on an image
    // that goes at once, and its pixels are kept as a copy, which has no engine.
    QImage drawn(sprite.area.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.translate(-sprite.area.topLeft());
    if (tile.ratio != 1.0) painter.scale(tile.ratio, tile.ratio);
    renderPicture(painter, command, QSizeF(tile.size));
    painter.end();
    sprite.image = drawn.copy();
    spritesAdded_ = true;
    return sprites_.emplace(key, std::move(sprite)).first->second;
}

// The area of the tile's image as its pictures make it: the background, then each picture that
// reaches into it, oldest first.
void SvgTileCanvas::compose(Tile& tile, QPainter& painter, const QRect& area) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, background_);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const DrawCommand& command : tile.kept) {
        const Sprite& sprite = spriteFor(tile, command);
        const QRect part = sprite.area & area;
        if (part.isEmpty()) continue;
        painter.drawImage(part.topLeft(), sprite.image, part.translated(-sprite.area.topLeft()));
    }
}

void SvgTileCanvas::bringUpToDate(int slot) {
    Tile& tile = tiles_[static_cast<std::size_t>(slot)];
    if (tile.size.isEmpty()) {
        tile.image = QImage();
        tile.shown = tile.kept;
        tile.touched.clear();
        return;
    }
    const QRect whole(QPoint(0, 0), deviceSize(tile.size, tile.ratio));
    if (tile.stale || tile.image.isNull()) {
        forgetUnusedSprites();
        if (tile.image.size() != whole.size()) tile.image = QImage(whole.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&tile.image);
        compose(tile, painter, whole);
        painter.end();
        forgetSpareSprites();
        tile.stale = false;
        tile.shown = tile.kept;
        tile.touched.clear();
        return;
    }
    if (tile.touched.empty()) return;
    // An area whose pictures are the same, in the same order, as those the image shows there
    // looks as it did: a poll that brings the values the tile shows changes no pixel.
    const auto sameThere = [&](const QRect& area) {
        const auto reaches = [&](const DrawCommand& command) { return deviceArea(tile, command.rect).intersects(area); };
        auto shown = tile.shown.begin();
        auto kept = tile.kept.begin();
        while (true) {
            shown = std::find_if(shown, tile.shown.end(), reaches);
            kept = std::find_if(kept, tile.kept.end(), reaches);
            if (shown == tile.shown.end() || kept == tile.kept.end()) {
                return shown == tile.shown.end() && kept == tile.kept.end();
            }
            if (!(*shown == *kept)) return false;
            ++shown;
            ++kept;
        }
    };
    QPainter painter;
    for (const TileRect& rect : tile.touched) {
        const QRect area = deviceArea(tile, rect) & whole;
        if (area.isEmpty() || sameThere(area)) continue;
        if (!painter.isActive()) painter.begin(&tile.image);
        compose(tile, painter, area);
        const qreal r = tile.ratio;
        Q_EMIT tileAreaChanged(slot, QRectF(area.x() / r, area.y() / r, area.width() / r, area.height() / r)
                                         .toAlignedRect());
    }
    if (painter.isActive()) painter.end();
    forgetSpareSprites();
    tile.shown = tile.kept;
    tile.touched.clear();
}

void SvgTileCanvas::bringAllUpToDate() {
    for (int slot = 0; slot < kTileCount; ++slot) {
        Tile& tile = tiles_[static_cast<std::size_t>(slot)];
        // A stale tile has had its widget told to repaint all of it, which puts it together.
        if (!tile.stale && !tile.touched.empty()) bringUpToDate(slot);
    }
}

// Pictures kept for a size no tile has any more (the window was resized).
void SvgTileCanvas::forgetUnusedSprites() {
    std::erase_if(sprites_, [this](const auto& entry) {
        return std::none_of(tiles_.begin(), tiles_.end(), [&](const Tile& tile) {
            return tile.size == entry.first.size && tile.ratio == entry.first.ratio;
        });
    });
}

// Every digit a cell has ever shown, at every place, would be kept for good: the pictures no
// tile shows now are kept up to as many bytes as those shown (kSpareSpriteBytes at least), and
// the least recently shown are forgotten first. Those a tile shows are kept whatever they take.
// Looked at once a tile is put together with new pictures, when all it shows are kept.
void SvgTileCanvas::forgetSpareSprites() {
    if (!spritesAdded_) return;
    spritesAdded_ = false;
    std::vector<SpriteKey> shown;
    for (const Tile& tile : tiles_) {
        for (const DrawCommand& command : tile.kept) {
            shown.push_back({command.set, command.picture, command.rect, tile.size, tile.ratio});
        }
    }
    std::sort(shown.begin(), shown.end());
    std::size_t bytes = 0;
    std::size_t shownBytes = 0;
    std::vector<std::map<SpriteKey, Sprite>::iterator> spare;
    for (auto it = sprites_.begin(); it != sprites_.end(); ++it) {
        bytes += bytesOf(it->second);
        if (std::binary_search(shown.begin(), shown.end(), it->first)) {
            shownBytes += bytesOf(it->second);
        } else {
            spare.push_back(it);
        }
    }
    const std::size_t budget = shownBytes + std::max(shownBytes, kSpareSpriteBytes);
    if (bytes <= budget) return;
    std::sort(spare.begin(), spare.end(), [](const auto& a, const auto& b) { return a->second.used < b->second.used; });
    for (const auto& it : spare) {
        if (bytes <= budget) break;
        bytes -= bytesOf(it->second);
        sprites_.erase(it);
    }
}

std::size_t SvgTileCanvas::spriteBytes() const {
    std::size_t bytes = 0;
    for (const auto& entry : sprites_) bytes += bytesOf(entry.second);
    return bytes;
}

QImage SvgTileCanvas::renderTile(int slot, QSize pixels) {
    const Tile& tile = tileAt(slot);
    if (pixels.isEmpty()) {
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(background_);
    for (const DrawCommand& command : tile.kept) {
        QPainter painter(&image);
        renderPicture(painter, command, QSizeF(pixels));
    }
    return image;
}

QRectF SvgTileCanvas::toPixels(const TileRect& rect, QSizeF tile) {
    const qreal sx = tile.width() / kUnits;
    const qreal sy = tile.height() / kUnits;
    return {rect.left * sx, rect.top * sy, rect.width * sx, rect.height * sy};
}

QPoint SvgTileCanvas::toTileUnits(QPointF pixels, QSizeF tile) {
    if (tile.isEmpty()) {
        return {};
    }
    return {static_cast<int>(std::floor(pixels.x() * kUnits / tile.width())),
            static_cast<int>(std::floor(pixels.y() * kUnits / tile.height()))};
}

}  // namespace dalmora
