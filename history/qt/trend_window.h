#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "console/shared_state.h"
#include "history/history.h"
#include "history/trend_lines.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace dalmora {

class TrendChart;
class TrendView;

// "Trend": what the meters did, from the history. Slots are chosen in a list, each in its
// colour; PV is a solid line, SV a dashed one of the same colour, the periods of A1 and A2
// coloured areas under the meter's PV. One chart for all, or a row each with its own value
// axis. The span ends at the present and follows it until the operator zooms (wheel) or pans
// (drag); "Live" or a double click returns to the present. The window asks the history for the
// buckets of what it shows, about a pixel column each, and draws them; it keeps nothing else.
// One window of its kind, modeless.
class TrendWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int64_t kMinuteMs = 60'000;
    static constexpr std::array<std::int64_t, 5> kSpans{10 * kMinuteMs, 60 * kMinuteMs, 8 * 60 * kMinuteMs,
                                                        24 * 60 * kMinuteMs, 7 * 24 * 60 * kMinuteMs};
    static constexpr std::int64_t kShortestSpan = 10'000;

    // `now` is the console's clock in ms since 1970 UTC.
    TrendWindow(History& history, const SharedState& state, std::function<std::int64_t()> now,
                QWidget* parent = nullptr);
    ~TrendWindow() override;

    // Every configured meter, the last 10 minutes, live: how the window opens from the menu.
    void showAllMeters();
    // One meter alone, live (a tile's menu).
    void showOnly(int slot);
    // A span ending at the present, followed live.
    void chooseSpan(std::int64_t spanMs);
    void goLive();
    // A span of the past, held still.
    void showPast(std::int64_t fromMs, std::int64_t toMs);
    // `steps` notches closer (negative: further) around a moment, held still.
    void zoom(int steps, std::int64_t aroundMs);
    void pan(std::int64_t byMs);
    void setStacked(bool stacked);
    // Limits the operator typed for every value axis; none: each scales itself.
    void setValueLimits(std::optional<ValueRange> limits);
    // Asks the history again for what is shown (the window's timer does this while live).
    void refresh();

    // The chart as shown, into a PNG file; false when it cannot be written.
    bool savePng(const QString& path);
    // The samples of the span shown, of the meters shown, into a CSV file; exported() tells.
    void exportCsv(const QString& path);

    [[nodiscard]] bool isLive() const { return live_; }
    [[nodiscard]] std::int64_t fromMs() const { return toMs_ - spanMs_; }
    [[nodiscard]] std::int64_t toMs() const { return toMs_; }
    [[nodiscard]] std::vector<int> shownSlots() const;
    [[nodiscard]] bool stacked() const { return stacked_; }
    [[nodiscard]] QWidget* chartArea() const;
    [[nodiscard]] TrendView* overlaidView() const { return overlaid_; }
    [[nodiscard]] std::vector<TrendView*> rowViews() const;
    [[nodiscard]] QListWidget* slotList() const { return slots_; }
    [[nodiscard]] QCheckBox* stackedBox() const { return stackedBox_; }
    [[nodiscard]] QCheckBox* autoScaleBox() const { return autoScale_; }
    [[nodiscard]] QLineEdit* lowEdit() const { return low_; }
    [[nodiscard]] QLineEdit* highEdit() const { return high_; }
    [[nodiscard]] QPushButton* liveButton() const { return liveButton_; }
    [[nodiscard]] QAbstractButton* spanButton(std::size_t index) const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString noteText() const;
    [[nodiscard]] QString readoutText() const;
    [[nodiscard]] bool readoutShown() const;
    [[nodiscard]] QFileDialog* fileDialog() const;

    // The last answer drawn: from the question to the chart painted.
    struct Timing {
        double answeredMs = 0;  // question to answer (the history's thread)
        double paintedMs = 0;   // question to the chart painted
        std::size_t points = 0; // handed to the charts' series
        std::size_t mostPointsInASeries = 0;
    };
    [[nodiscard]] Timing lastTiming() const { return timing_; }
    [[nodiscard]] std::int64_t bucketMs() const { return bucketMs_; }

Q_SIGNALS:
    // An answer of the history drawn and painted.
    void drawn();
    void exported(const QString& path, quint64 rows, const QString& error);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void connectView(TrendView* view);
    void syncSlotList();
    void answered(BucketAnswer answer);
    void draw();
    void drawOverlaid(const std::vector<const SlotLines*>& lines);
    void drawRows(const std::vector<const SlotLines*>& lines);
    void alignRows(std::size_t shown);
    void showStatus();
    void point(std::int64_t ms, TrendView* from, QPoint at);
    void hidePointer();
    void typedLimits();
    void pickFile(bool png);
    [[nodiscard]] int plotWidth() const;
    [[nodiscard]] QString slotTitle(int slot) const;
    [[nodiscard]] QString defaultFileName(const QString& extension) const;

    History& history_;
    const SharedState& state_;
    std::function<std::int64_t()> now_;

    std::int64_t spanMs_ = kSpans[0];
    std::int64_t toMs_ = 0;
    bool live_ = true;
    bool stacked_ = false;
    std::optional<ValueRange> limits_;

    // What is on screen: the last answer and its lines.
    BucketAnswer answer_;
    std::vector<SlotLines> lines_;
    std::int64_t bucketMs_ = 1000;
    std::uint64_t asked_ = 0;
    std::chrono::steady_clock::time_point askedAt_{};
    bool awaitingPaint_ = false;
    Timing timing_;
    Timing pending_;
    std::optional<std::int64_t> pointerMs_;

    QListWidget* slots_ = nullptr;
    QString listedSlots_;  // what the list was built from
    QButtonGroup* spans_ = nullptr;
    QPushButton* liveButton_ = nullptr;
    QCheckBox* stackedBox_ = nullptr;
    QCheckBox* autoScale_ = nullptr;
    QLineEdit* low_ = nullptr;
    QLineEdit* high_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    TrendView* overlaid_ = nullptr;
    QScrollArea* rowsArea_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<TrendView*> rowViews_;
    bool aligning_ = false;
    QLabel* status_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* readout_ = nullptr;
    QPointer<QFileDialog> dialog_;
    QTimer timer_;
};

}  // namespace dalmora
