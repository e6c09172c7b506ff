#include "panel/qt/tile_widget.h"

#include <QContextMenuEvent>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "panel/qt/svg_tile_canvas.h"

namespace dalmora {

TileWidget::TileWidget(SvgTileCanvas& canvas, int index, QWidget* parent)
    : QWidget(parent), canvas_(canvas), index_(index) {
    setObjectName(QStringLiteral("Pic_Control%1").arg(index));
    setMouseTracking(true);  // the pointer changes over the REC area without a button held
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&canvas_, &SvgTileCanvas::tileAreaChanged, this, [this](int slot, QRect area) {
        if (slot == index_) {
            update(area);
        }
    });
}

void TileWidget::paintEvent(QPaintEvent* event) {
    // A move to a screen with another pixel ratio re-renders the kept drawing sharply.
    canvas_.setTileSize(index_, size(), devicePixelRatioF());
    QPainter painter(this);
    const QImage& image = canvas_.tileImage(index_);
    if (image.isNull()) {
        painter.fillRect(rect(), canvas_.background());
    } else if (image.size() == size()) {
        // Only what changed: a poll repaints the cells whose digit changed.
        painter.drawImage(event->rect().topLeft(), image, event->rect());
    } else {
        painter.drawImage(QRectF(rect()), image);
    }
}

void TileWidget::resizeEvent(QResizeEvent*) { canvas_.setTileSize(index_, size(), devicePixelRatioF()); }

QPoint TileWidget::unitsOf(QPointF pixels) const { return SvgTileCanvas::toTileUnits(pixels, QSizeF(size())); }

void TileWidget::mouseMoveEvent(QMouseEvent* event) { Q_EMIT tileMouseMoved(index_, unitsOf(event->position())); }

void TileWidget::mousePressEvent(QMouseEvent* event) {
    Q_EMIT tileMousePressed(index_, event->button(), unitsOf(event->position()));
}

void TileWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    Q_EMIT tileDoubleClicked(index_, unitsOf(event->position()));
}

void TileWidget::contextMenuEvent(QContextMenuEvent* event) {
    Q_EMIT tileMenuRequested(index_, event->globalPos());
    event->accept();
}

}  // namespace dalmora
