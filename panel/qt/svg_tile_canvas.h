#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTimer>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "panel/tile_canvas.h"

class QPainter;
class QSvgRenderer;

namespace dalmora {

// The sixteen tiles as pictures kept in memory. Every tile has its own 1000 x 1000 space mapped
// onto its size in pixels; a drawn picture stays on the tile until the tile is cleared, and
// survives a change of size, after which it is drawn again sharply at the new size.
//
// A tile keeps the list of pictures that still show and an image of them at the tile's size.
// A picture that covers earlier ones completely replaces them in the list, so the list stays as
// short as the tile's layout however many polls paint it.
//
// Drawing an SVG document costs far more than copying pixels, and a tile is painted at every
// poll: each picture is drawn once for a tile size and place and kept as pixels, and the tile's
// image is put together from those. Changes are put together once the current event is done:
// an area whose pictures, in their order, are the same as before is left alone, and only the
// areas that look different are repainted.
class SvgTileCanvas final : public QObject, public TileCanvas {
    Q_OBJECT

public:
    static constexpr int kTileCount = 16;
    static constexpr int kUnits = 1000;  // a tile's user scale, in both directions

    explicit SvgTileCanvas(QObject* parent = nullptr);
    ~SvgTileCanvas() override;

    // Draws the whole picture scaled into the rectangle. A slot outside 0..15 is error 9,
    // a picture the set does not have is error 35600; nothing is drawn then. The same picture at
    // the same place, with nothing drawn over it since, changes nothing.
    void draw(int slot, const DrawCommand& command) override;
    // Wipes the tile to the background colour.
    void clear(int slot) override;
    // Takes the set's pictures off the tile, which is then drawn afresh from what it keeps.
    void erase(int slot, PictureSet set) override;

    // The tile's size on screen in device-independent pixels and the screen's pixel ratio.
    void setTileSize(int slot, QSize pixels, qreal devicePixelRatio = 1.0);
    [[nodiscard]] QSize tileSize(int slot) const;

    // The colour of a cleared tile (the window background).
    void setBackground(const QColor& colour);
    [[nodiscard]] QColor background() const { return background_; }

    // The tile as it shows at its size, in device pixels (a null image while the tile has no size).
    [[nodiscard]] const QImage& tileImage(int slot);
    // The tile drawn afresh from its SVG documents at any size: for tests and previews.
    [[nodiscard]] QImage renderTile(int slot, QSize pixels);
    // The pictures the tile keeps, oldest first.
    [[nodiscard]] const std::vector<DrawCommand>& keptDrawing(int slot) const;
    // SVG documents drawn so far, for the tiles and for renderTile.
    [[nodiscard]] std::uint64_t svgRenders() const { return svgRenders_; }
    // SVG documents read: every picture of every set, from the start.
    [[nodiscard]] std::size_t documentsRead() const { return renderers_.size(); }
    // Pictures kept as pixels, and their bytes. Those no tile shows now are kept too, for the
    // values that come back, up to as many bytes as the shown ones or kSpareSpriteBytes: the
    // least recently shown go first.
    static constexpr std::size_t kSpareSpriteBytes = 512 * 1024;
    [[nodiscard]] std::size_t spritesKept() const { return sprites_.size(); }
    [[nodiscard]] std::size_t spriteBytes() const;

    // A rectangle of tile units in pixels of a tile of the given size.
    [[nodiscard]] static QRectF toPixels(const TileRect& rect, QSizeF tile);
    // A point in pixels of a tile as tile units (0..1000).
    [[nodiscard]] static QPoint toTileUnits(QPointF pixels, QSizeF tile);

Q_SIGNALS:
    // What the tile keeps changed.
    void tileChanged(int slot);
    // These pixels of the tile (device-independent) look different now: its widget repaints them.
    void tileAreaChanged(int slot, QRect area);

private:
    struct Tile {
        std::vector<DrawCommand> kept;
        std::vector<DrawCommand> shown;  // `kept` as the image shows it
        std::vector<TileRect> touched;   // places drawn or erased since the image was brought up to date
        QSize size;
        qreal ratio = 1.0;
        QImage image;       // device pixels; valid only when not stale
        bool stale = true;  // the whole image is to be put together again
    };
    // One picture drawn for a tile size and place: its pixels over a transparent ground, and
    // where they go on the tile.
    struct Sprite {
        QImage image;
        QRect area;              // device pixels of the tile
        std::uint64_t used = 0;  // when a tile was last put together with it
    };
    struct SpriteKey {
        PictureSet set;
        int picture;
        TileRect rect;
        QSize size;
        qreal ratio;
        bool operator<(const SpriteKey& other) const;
    };

    [[nodiscard]] static bool showsOnTop(const Tile& tile, const DrawCommand& command);
    Tile& tileAt(int slot);
    const Tile& tileAt(int slot) const;
    QSvgRenderer& rendererFor(PictureSet set, int picture);
    void renderPicture(QPainter& painter, const DrawCommand& command, QSizeF tile);
    const Sprite& spriteFor(const Tile& tile, const DrawCommand& command);
    [[nodiscard]] static QRect deviceArea(const Tile& tile, const TileRect& rect);
    void compose(Tile& tile, QPainter& painter, const QRect& area);
    void touch(Tile& tile, const TileRect& rect);
    void bringUpToDate(int slot);
    void bringAllUpToDate();
    void forgetUnusedSprites();
    void forgetSpareSprites();

    std::array<Tile, kTileCount> tiles_;
    std::map<QString, std::unique_ptr<QSvgRenderer>> renderers_;
    std::map<SpriteKey, Sprite> sprites_;
    QColor background_;
    QTimer update_;  // brings the touched tiles up to date once the current event is done
    std::uint64_t svgRenders_ = 0;
    std::uint64_t spriteUses_ = 0;
    bool spritesAdded_ = false;  // since the spare ones were last looked at
};

}  // namespace dalmora
