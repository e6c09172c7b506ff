#pragma once

#include <QChart>

#include <cstdint>
#include <vector>

#include "history/trend_lines.h"

class QDateTimeAxis;
class QValueAxis;

namespace dalmora {

class TrendLinesItem;

// One chart of the trend: Qt Charts' chart with a time axis and a value axis, its grid and its
// plot area, and the meters' lines drawn into that plot area. A line series of Qt Charts joins
// every point to the next, across any gap (a missing value is skipped, not left out), so the
// lines are one item of the chart that draws each piece of a broken line on its own: light,
// however often meters fell silent.
class TrendChart final : public QChart {
    Q_OBJECT
public:
    TrendChart();

    void setTimeRange(std::int64_t fromMs, std::int64_t toMs);
    void setValueRange(double low, double high, bool roundNumbers);
    void setTimeLabelsVisible(bool visible);

    // These meters' lines, in place of those shown before. The alarm periods' areas reach down
    // to the value axis' low end.
    void showLines(const std::vector<const SlotLines*>& lines);

    // A moment and a value as a position in the chart's coordinates, and back.
    [[nodiscard]] QPointF positionOf(double ms, double value) const;
    [[nodiscard]] QPointF valueAt(QPointF position) const;

    [[nodiscard]] QDateTimeAxis* timeAxis() const { return time_; }
    [[nodiscard]] QValueAxis* valueAxis() const { return value_; }
    // Points handed to the lines at the last refresh, and their most in one line of one meter.
    [[nodiscard]] std::size_t pointsFed() const { return pointsFed_; }
    [[nodiscard]] std::size_t mostPointsInASeries() const { return mostPoints_; }

private:
    QDateTimeAxis* time_;
    QValueAxis* value_;
    TrendLinesItem* lines_;
    // The time axis' range as set: a QDateTime's milliseconds cost a look at the time zone each.
    std::int64_t fromMs_ = 0;
    std::int64_t toMs_ = 1;
    std::size_t pointsFed_ = 0;
    std::size_t mostPoints_ = 0;
};

}  // namespace dalmora
