#pragma once

#include <QChartView>
#include <QPoint>

#include <cstdint>
#include <optional>

#include "history/qt/trend_chart.h"

class QGraphicsLineItem;

namespace dalmora {

// A trend chart on screen, and what the mouse does on it: the wheel zooms the time around the
// pointer, a drag pans it, a double click returns to the present; the pointer over the plot
// places the crosshair. The view tells; the window decides what is shown.
class TrendView final : public QChartView {
    Q_OBJECT
public:
    explicit TrendView(TrendChart* chart, QWidget* parent = nullptr);

    [[nodiscard]] TrendChart* trend() const { return chart_; }

    // The time under a view x, and the view x of a time.
    [[nodiscard]] std::int64_t msAt(double x) const;
    [[nodiscard]] double xOf(std::int64_t ms) const;
    // The crosshair's vertical line at that time (none: hidden); the horizontal one at `y` when
    // the pointer is over this view.
    void showCrosshair(std::optional<std::int64_t> ms, std::optional<int> y = std::nullopt);
    [[nodiscard]] bool crosshairShown() const;

Q_SIGNALS:
    // Wheel notches (positive: closer) around a time.
    void zoomed(int steps, std::int64_t aroundMs);
    // The shown span moved by this much (negative: towards the past).
    void panned(std::int64_t byMs);
    void liveWanted();
    void pointed(std::int64_t ms, QPoint viewPos);
    void pointerLeft();
    void resized();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] bool overPlot(QPointF pos) const;

    TrendChart* chart_;
    QGraphicsLineItem* vertical_;
    QGraphicsLineItem* horizontal_;
    std::optional<double> dragX_;
    int wheelAngle_ = 0;
};

}  // namespace dalmora
