/*
 * A view of one TrendChart that turns the mouse and wheel into signals (zoom steps around a
 * moment, pans in milliseconds, the pointed moment and position, the pointer leaving, a wish for
 * live) and draws a dotted crosshair into the chart. A view pixel becomes a moment by going
 * through the scene into the chart's coordinates and then through TrendChart::valueAt; positionOf
 * takes the other way.
 */
#include "history/qt/trend_view.h"

#include <QDateTimeAxis>
#include <QGraphicsLineItem>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace dalmora {

TrendView::TrendView(TrendChart* chart, QWidget* parent)
    : QChartView(chart, parent), chart_(chart), vertical_(new QGraphicsLineItem(chart)),
      horizontal_(new QGraphicsLineItem(chart)) {
    setRenderHint(QPainter::Antialiasing, true);
    setMouseTracking(true);
    setDragMode(QGraphicsView::NoDrag);
    setRubberBand(QChartView::NoRubberBand);
    for (QGraphicsLineItem* line : {vertical_, horizontal_}) {
        line->setPen(QPen(QColor(60, 60, 60, 160), 1, Qt::DotLine));
        // Above the lines item's z of 4, so the crosshair is drawn over the meters' lines.
        line->setZValue(1000);
        line->hide();
    }
}

std::int64_t TrendView::msAt(double x) const {
    // Only x counts, so y is 0; llround turns valueAt's fractional milliseconds into a whole
    // moment.
    const QPointF inChart = chart_->mapFromScene(mapToScene(QPoint(static_cast<int>(std::lround(x)), 0)));
    return static_cast<std::int64_t>(std::llround(chart_->valueAt(inChart).x()));
}

double TrendView::xOf(std::int64_t ms) const {
    const QPointF inChart = chart_->positionOf(static_cast<double>(ms), 0);
    return mapFromScene(chart_->mapToScene(inChart)).x();
}

bool TrendView::overPlot(QPointF pos) const {
    const QRectF plot = chart_->plotArea();
    const QPointF inChart = chart_->mapFromScene(mapToScene(pos.toPoint()));
    return plot.contains(inChart);
}

void TrendView::showCrosshair(std::optional<std::int64_t> ms, std::optional<int> y) {
    const QRectF plot = chart_->plotArea();
    if (!ms) {
        vertical_->hide();
        horizontal_->hide();
        return;
    }
    const double x = chart_->positionOf(static_cast<double>(*ms), 0).x();
    // A moment outside the time range hides just the vertical line; the horizontal one is still
    // placed from `y`.
    if (x < plot.left() || x > plot.right()) {
        vertical_->hide();
    } else {
        vertical_->setLine(x, plot.top(), x, plot.bottom());
        vertical_->show();
    }
    if (y) {
        // `y` is a view pixel, so it goes through the scene to land on the chart's own y.
        const double inChart = chart_->mapFromScene(mapToScene(QPoint(0, *y))).y();
        horizontal_->setLine(plot.left(), inChart, plot.right(), inChart);
        horizontal_->show();
    } else {
        horizontal_->hide();
    }
}

bool TrendView::crosshairShown() const {
    return vertical_->isVisible();
}

void TrendView::wheelEvent(QWheelEvent* event) {
    // Mice turn 120 a notch; touchpads less at a time, which adds up to notches.
    wheelAngle_ += event->angleDelta().y();
    // Integer division leaves the rest for later: touchpad turns of 40, 40 and 50 add to 130, one
    // step, with 10 kept; -130 gives -1 and keeps -10.
    const int steps = wheelAngle_ / 120;
    if (steps != 0) {
        wheelAngle_ -= steps * 120;
        Q_EMIT zoomed(steps, msAt(event->position().x()));
    }
    event->accept();
}

void TrendView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && overPlot(event->position())) {
        dragX_ = event->position().x();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void TrendView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (dragX_) {
        // Earlier x minus current x in milliseconds: dragging right gives a negative amount,
        // moving the range back in time.
        const std::int64_t by = msAt(*dragX_) - msAt(pos.x());
        // Only the movement since the last event goes into each pan.
        dragX_ = pos.x();
        if (by != 0) Q_EMIT panned(by);
    }
    if (overPlot(pos)) {
        Q_EMIT pointed(msAt(pos.x()), pos.toPoint());
    } else {
        Q_EMIT pointerLeft();
    }
    event->accept();
}

void TrendView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragX_.reset();
        unsetCursor();
    }
    event->accept();
}

void TrendView::mouseDoubleClickEvent(QMouseEvent* event) {
    dragX_.reset();
    Q_EMIT liveWanted();
    event->accept();
}

void TrendView::resizeEvent(QResizeEvent* event) {
    QChartView::resizeEvent(event);
    // After the base class has fitted the chart to the new size.
    Q_EMIT resized();
}

void TrendView::leaveEvent(QEvent* event) {
    Q_EMIT pointerLeft();
    QChartView::leaveEvent(event);
}

}  // namespace dalmora
