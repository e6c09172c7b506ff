#include "history/qt/trend_chart.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <set>

#include "history/qt/trend_colours.h"

namespace dalmora {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;

QList<QPointF> pointsOf(const TrendSegment& segment) {
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(segment.size()));
    for (const TrendPoint& point : segment) points.append(QPointF(static_cast<double>(point.ms), point.value));
    return points;
}

}  // namespace

TrendChart::TrendChart() : time_(new QDateTimeAxis(this)), value_(new QValueAxis(this)) {
    legend()->hide();
    setMargins(QMargins(4, 4, 4, 4));
    setBackgroundRoundness(0);
    addAxis(time_, Qt::AlignBottom);
    addAxis(value_, Qt::AlignLeft);
    value_->setLabelFormat("%.6g");
}

void TrendChart::setTimeRange(std::int64_t fromMs, std::int64_t toMs) {
    const std::int64_t span = toMs - fromMs;
    time_->setFormat(span <= kHourMs ? "hh:mm:ss" : span <= 26 * kHourMs ? "hh:mm" : "MM-dd hh:mm");
    time_->setTickCount(std::clamp(static_cast<int>(plotArea().width() / 110), 3, 13));
    time_->setRange(QDateTime::fromMSecsSinceEpoch(fromMs), QDateTime::fromMSecsSinceEpoch(toMs));
}

void TrendChart::setValueRange(double low, double high, bool roundNumbers) {
    value_->setRange(low, high);
    value_->setTickCount(std::clamp(static_cast<int>(plotArea().height() / 40), 2, 11));
    if (roundNumbers) value_->applyNiceNumbers();
}

void TrendChart::setTimeLabelsVisible(bool visible) {
    time_->setLabelsVisible(visible);
}

QLineSeries* TrendChart::line(std::vector<QLineSeries*>& pool, std::size_t index, const QPen& pen) {
    while (pool.size() <= index) {
        auto* series = new QLineSeries(this);
        addSeries(series);
        series->attachAxis(time_);
        series->attachAxis(value_);
        pool.push_back(series);
    }
    QLineSeries* series = pool[index];
    if (series->pen() != pen) series->setPen(pen);
    return series;
}

QAreaSeries* TrendChart::area(SlotSeries& series, int alarm) {
    QAreaSeries*& area = series.alarms[static_cast<std::size_t>(alarm)];
    if (area == nullptr) {
        area = new QAreaSeries(this);
        area->setUpperSeries(new QLineSeries(area));
        area->setLowerSeries(new QLineSeries(area));
        area->setPen(Qt::NoPen);
        area->setBrush(alarmColour(alarm));
        addSeries(area);
        area->attachAxis(time_);
        area->attachAxis(value_);
    }
    return area;
}

void TrendChart::fill(std::vector<QLineSeries*>& pool, const std::vector<TrendSegment>& segments, const QPen& pen) {
    for (std::size_t i = 0; i < std::max(pool.size(), segments.size()); ++i) {
        if (i < segments.size()) {
            line(pool, i, pen)->replace(pointsOf(segments[i]));
            pointsFed_ += segments[i].size();
            mostPoints_ = std::max(mostPoints_, segments[i].size());
        } else if (pool[i]->count() > 0) {
            pool[i]->clear();
        }
    }
}

// One area for all periods: its upper edge drops to the baseline between them, where the area
// has no height.
void TrendChart::fillArea(QAreaSeries* area, const std::vector<TrendSegment>& periods, double baseline) {
    QList<QPointF> upper;
    for (const TrendSegment& period : periods) {
        if (period.empty()) continue;
        upper.append(QPointF(static_cast<double>(period.front().ms), baseline));
        upper.append(pointsOf(period));
        upper.append(QPointF(static_cast<double>(period.back().ms), baseline));
    }
    QList<QPointF> lower;
    if (!upper.isEmpty()) lower = {QPointF(upper.front().x(), baseline), QPointF(upper.back().x(), baseline)};
    pointsFed_ += static_cast<std::size_t>(upper.size());
    area->upperSeries()->replace(upper);
    area->lowerSeries()->replace(lower);
}

void TrendChart::clear(SlotSeries& series) {
    for (QLineSeries* line : series.pv) line->clear();
    for (QLineSeries* line : series.sv) line->clear();
    for (QAreaSeries* area : series.alarms) {
        if (area == nullptr) continue;
        area->upperSeries()->clear();
        area->lowerSeries()->clear();
    }
}

void TrendChart::showLines(const std::vector<const SlotLines*>& lines, double baseline) {
    pointsFed_ = 0;
    mostPoints_ = 0;
    std::set<int> shown;
    for (const SlotLines* slot : lines) {
        if (slot == nullptr) continue;
        shown.insert(slot->slot);
        SlotSeries& series = series_[slot->slot];
        // The alarm areas go under the lines: made first, they are drawn first.
        fillArea(area(series, 0), slot->a1, baseline);
        fillArea(area(series, 1), slot->a2, baseline);
        const QColor colour = slotColour(slot->slot);
        QPen pv(colour, 2);
        QPen sv(colour, 1.5, Qt::DashLine);
        fill(series.pv, slot->pv, pv);
        fill(series.sv, slot->sv, sv);
    }
    for (auto& [slot, series] : series_) {
        if (!shown.contains(slot)) clear(series);
    }
}

}  // namespace dalmora
