#include "history/qt/trend_chart.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QPainter>
#include <QPainterPath>
#include <QValueAxis>

#include <algorithm>

#include "history/qt/trend_colours.h"

namespace dalmora {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
// Where Qt Charts draws its series: above the grid, below the axes' labels.
constexpr qreal kSeriesZ = 4;

}  // namespace

// The meters' lines in the plot area: per meter, the alarm areas, then SV dashed, then PV solid,
// each piece of a line a polyline of its own.
class TrendLinesItem final : public QGraphicsItem {
public:
    TrendLinesItem(TrendChart* chart) : QGraphicsItem(chart), chart_(chart) { setZValue(kSeriesZ); }

    void show(std::vector<SlotLines> lines) {
        lines_ = std::move(lines);
        update();
    }

    void plotMoved() {
        prepareGeometryChange();
        update();
    }

    [[nodiscard]] QRectF boundingRect() const override { return chart_->plotArea(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        const QRectF plot = chart_->plotArea();
        if (plot.isEmpty()) return;
        const auto place = [this](const TrendPoint& point) {
            return chart_->positionOf(static_cast<double>(point.ms), point.value);
        };
        painter->save();
        painter->setClipRect(plot);
        QPolygonF polyline;
        std::vector<QLineF> pieces;
        for (const SlotLines& slot : lines_) {
            paintAlarms(painter, slot);
            const QColor colour = slotColour(slot.slot);
            // A thin pen strokes a long polyline at once; a wide one strokes it as a shape, which
            // for a line of a thousand ups and downs takes the raster engine half a second: PV
            // goes as its straight pieces.
            painter->setPen(QPen(colour, 1, Qt::DashLine));
            for (const TrendSegment& segment : slot.sv) {
                polyline.clear();
                for (const TrendPoint& point : segment) polyline.append(place(point));
                painter->drawPolyline(polyline);
            }
            painter->setPen(QPen(colour, 2));
            for (const TrendSegment& segment : slot.pv) {
                pieces.clear();
                for (std::size_t i = 1; i < segment.size(); ++i) pieces.emplace_back(place(segment[i - 1]), place(segment[i]));
                painter->drawLines(pieces.data(), static_cast<int>(pieces.size()));
            }
        }
        painter->restore();
    }

private:
    // The periods of A1 and A2 as bands right under the meter's PV, A1's first, then A2's: a
    // see-through strip each that follows the curve, so that it stays with its meter among
    // others. Its straight edges need no smoothing.
    void paintAlarms(QPainter* painter, const SlotLines& slot) const {
        painter->setRenderHint(QPainter::Antialiasing, false);
        for (int alarm = 0; alarm < 2; ++alarm) {
            const double top = kBandGap + alarm * kBandHeight;
            QPainterPath bands;
            for (const TrendSegment& period : alarm == 0 ? slot.a1 : slot.a2) {
                QPolygonF band;
                for (const TrendPoint& point : period) {
                    band.append(chart_->positionOf(static_cast<double>(point.ms), point.value) + QPointF(0, top));
                }
                for (qsizetype i = band.size() - 1; i >= 0; --i) band.append(band[i] + QPointF(0, kBandHeight));
                bands.addPolygon(band);
            }
            painter->fillPath(bands, alarmColour(alarm));
        }
        painter->setRenderHint(QPainter::Antialiasing, true);
    }

    static constexpr double kBandGap = 1.5;    // below the PV line's middle, clear of its pen
    static constexpr double kBandHeight = 7;

    TrendChart* chart_;
    std::vector<SlotLines> lines_;
};

TrendChart::TrendChart() : time_(new QDateTimeAxis(this)), value_(new QValueAxis(this)) {
    legend()->hide();
    setMargins(QMargins(4, 4, 4, 4));
    setBackgroundRoundness(0);
    addAxis(time_, Qt::AlignBottom);
    addAxis(value_, Qt::AlignLeft);
    value_->setLabelFormat("%.6g");
    lines_ = new TrendLinesItem(this);
    connect(this, &QChart::plotAreaChanged, this, [this] { lines_->plotMoved(); });
    connect(time_, &QDateTimeAxis::rangeChanged, this, [this] { lines_->update(); });
    connect(value_, &QValueAxis::rangeChanged, this, [this] { lines_->update(); });
}

QPointF TrendChart::positionOf(double ms, double value) const {
    const QRectF plot = plotArea();
    const auto from = static_cast<double>(fromMs_);
    const auto to = static_cast<double>(toMs_);
    const double low = value_->min();
    const double high = value_->max();
    if (to <= from || high <= low) return plot.bottomLeft();
    return {plot.left() + (ms - from) * plot.width() / (to - from),
            plot.bottom() - (value - low) * plot.height() / (high - low)};
}

QPointF TrendChart::valueAt(QPointF position) const {
    const QRectF plot = plotArea();
    const auto from = static_cast<double>(fromMs_);
    const auto to = static_cast<double>(toMs_);
    if (plot.width() <= 0 || plot.height() <= 0) return {from, value_->min()};
    return {from + (position.x() - plot.left()) * (to - from) / plot.width(),
            value_->min() + (plot.bottom() - position.y()) * (value_->max() - value_->min()) / plot.height()};
}

void TrendChart::setTimeRange(std::int64_t fromMs, std::int64_t toMs) {
    const std::int64_t span = toMs - fromMs;
    time_->setFormat(span <= kHourMs ? "hh:mm:ss" : span <= 26 * kHourMs ? "hh:mm" : "MM-dd hh:mm");
    time_->setTickCount(std::clamp(static_cast<int>(plotArea().width() / 110), 3, 13));
    fromMs_ = fromMs;
    toMs_ = std::max(toMs, fromMs + 1);
    time_->setRange(QDateTime::fromMSecsSinceEpoch(fromMs), QDateTime::fromMSecsSinceEpoch(toMs));
}

void TrendChart::setValueRange(double low, double high, bool roundNumbers) {
    value_->setRange(low, high);
    value_->setTickCount(std::clamp(static_cast<int>(plotArea().height() / 40), 3, 11));
    if (roundNumbers) value_->applyNiceNumbers();
}

void TrendChart::setTimeLabelsVisible(bool visible) {
    time_->setLabelsVisible(visible);
}

void TrendChart::showLines(const std::vector<const SlotLines*>& lines) {
    pointsFed_ = 0;
    mostPoints_ = 0;
    std::vector<SlotLines> shown;
    for (const SlotLines* slot : lines) {
        if (slot == nullptr) continue;
        for (const auto* segments : {&slot->pv, &slot->sv, &slot->a1, &slot->a2}) {
            std::size_t inLine = 0;
            for (const TrendSegment& segment : *segments) inLine += segment.size();
            pointsFed_ += inLine;
            mostPoints_ = std::max(mostPoints_, inLine);
        }
        shown.push_back(*slot);
    }
    lines_->show(std::move(shown));
}

}  // namespace dalmora
