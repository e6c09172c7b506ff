#pragma once

#include <QChart>
#include <QPen>

#include <cstdint>
#include <map>
#include <vector>

#include "history/trend_lines.h"

class QAreaSeries;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace dalmora {

// One chart of the trend: a time axis, a value axis, and the lines of some meters. Its series
// are kept and filled anew at every refresh: a line broken by a gap is a series per piece.
class TrendChart final : public QChart {
    Q_OBJECT
public:
    TrendChart();

    void setTimeRange(std::int64_t fromMs, std::int64_t toMs);
    void setValueRange(double low, double high, bool roundNumbers);
    void setTimeLabelsVisible(bool visible);

    // These meters' lines; others shown before are taken away. `baseline` is where the alarm
    // periods' areas reach down to.
    void showLines(const std::vector<const SlotLines*>& lines, double baseline);

    [[nodiscard]] QDateTimeAxis* timeAxis() const { return time_; }
    [[nodiscard]] QValueAxis* valueAxis() const { return value_; }
    // Points handed to the series at the last refresh, and their most in one series.
    [[nodiscard]] std::size_t pointsFed() const { return pointsFed_; }
    [[nodiscard]] std::size_t mostPointsInASeries() const { return mostPoints_; }

private:
    struct SlotSeries {
        std::vector<QLineSeries*> pv;
        std::vector<QLineSeries*> sv;
        std::array<QAreaSeries*, 2> alarms{};
    };

    QLineSeries* line(std::vector<QLineSeries*>& pool, std::size_t index, const QPen& pen);
    QAreaSeries* area(SlotSeries& series, int alarm);
    void fill(std::vector<QLineSeries*>& pool, const std::vector<TrendSegment>& segments, const QPen& pen);
    void fillArea(QAreaSeries* area, const std::vector<TrendSegment>& periods, double baseline);
    void clear(SlotSeries& series);

    QDateTimeAxis* time_;
    QValueAxis* value_;
    std::map<int, SlotSeries> series_;
    std::size_t pointsFed_ = 0;
    std::size_t mostPoints_ = 0;
};

}  // namespace dalmora
