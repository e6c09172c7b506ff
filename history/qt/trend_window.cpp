/*
 * Shows what the history kept for a chosen span and set of meters, either on one chart or as a row
 * per meter. Every way of choosing what is shown (a span button, Live, a view's wheel, drag or
 * double click, the timer while live) sets toMs_, spanMs_ and live_ and ends in refresh().
 * refresh() asks the history for buckets with a numbered question; the answer comes back on the
 * window's thread, answered() keeps only the latest, and draw() turns it into lines fed to the
 * overlaid chart or to the rows. An event filter on each view's viewport then times the first
 * paint and emits drawn(). The timer runs only while the window is shown.
 */
#include "history/qt/trend_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "console/driver_table.h"
#include "console/event_journal.h"
#include "console/slot_rules.h"
#include "history/qt/trend_chart.h"
#include "history/qt/trend_colours.h"
#include "history/qt/trend_view.h"

namespace dalmora {

namespace {

// 366 days in ms, 31,622,400,000: past the range of int, hence the 64-bit literal.
constexpr std::int64_t kLongestSpan = 366LL * 24 * 60 * 60'000;
// Rows stretch to share the scroll area but never below this, so with many meters the area
// scrolls.
constexpr int kRowHeight = 150;
// Index for index with TrendWindow::kSpans: the button texts and spanText() rely on that order.
const QStringList kSpanNames{"10 min", "1 h", "8 h", "24 h", "7 days"};

// A meter the trend can show: polled, of a model whose tiles show live values.
bool trended(const Slot& slot) {
    // A slot whose model is unknown is never trended.
    const ModelInfo* model = findModel(slot.Slot_Model);
    return model != nullptr && model->hasLiveValues && isPollable(slot);
}

// Local time, since fromMSecsSinceEpoch gives local time by default; milliseconds only when asked.
QString timeText(std::int64_t ms, bool withMs = false) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(withMs ? "yyyy-MM-dd hh:mm:ss.zzz" : "yyyy-MM-dd hh:mm:ss");
}

// A preset span keeps its button's name; any other is written in the largest unit it holds twice,
// to 3 significant digits. 10 min zoomed in once is 480,000 ms: "8 min"; 129,600,000 ms is under
// two days: "36 h".
QString spanText(std::int64_t ms) {
    for (std::size_t i = 0; i < TrendWindow::kSpans.size(); ++i) {
        if (TrendWindow::kSpans[i] == ms) return kSpanNames[static_cast<qsizetype>(i)];
    }
    if (ms < 120'000) return QString("%1 s").arg(ms / 1000.0, 0, 'g', 3);
    if (ms < 2 * 3'600'000) return QString("%1 min").arg(ms / 60'000.0, 0, 'g', 3);
    if (ms < 2 * 86'400'000) return QString("%1 h").arg(ms / 3'600'000.0, 0, 'g', 3);
    return QString("%1 days").arg(ms / 86'400'000.0, 0, 'g', 3);
}

// A bucket's lowest and highest value joined by an ellipsis, or one number when they are equal.
QString valueText(double low, double high) {
    const QString lowText = QString::number(low, 'g', 6);
    return low == high ? lowText : lowText + QString::fromUtf8("\u2026") + QString::number(high, 'g', 6);
}

// A 14 px square of the slot's colour, the icon of its entry in the list.
QIcon swatch(int slot) {
    QPixmap box(14, 14);
    box.fill(slotColour(slot));
    return QIcon(box);
}

}  // namespace

TrendWindow::TrendWindow(History& history, const SharedState& state, std::function<std::int64_t()> now,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history), state_(state), now_(std::move(now)) {
    setObjectName("FM_Trend");
    setWindowTitle("Trend");
    // Closing only hides the window: span, chosen meters and rows are there at the next opening.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
    resize(1100, 640);
    // Set now so that fromMs() means something before the first refresh.
    toMs_ = now_();
    timer_.setTimerType(Qt::CoarseTimer);
    // Each tick the list follows the settings and the status follows the history; the chart is
    // asked again only while live. The timer starts in showEvent.
    connect(&timer_, &QTimer::timeout, this, [this] {
        syncSlotList();
        if (live_) refresh();
        showStatus();
    });
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::buildControls() {
    auto* spanRow = new QHBoxLayout;
    // Each button's id is its index in kSpans; idClicked maps it back.
    spans_ = new QButtonGroup(this);
    spans_->setExclusive(true);
    for (std::size_t i = 0; i < kSpans.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(kSpanNames[static_cast<qsizetype>(i)]);
        button->setObjectName(QString("Trend_Span_%1").arg(i));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        spans_->addButton(button, static_cast<int>(i));
        spanRow->addWidget(button);
    }
    connect(spans_, &QButtonGroup::idClicked, this,
            [this](int id) { chooseSpan(kSpans[static_cast<std::size_t>(id)]); });
    liveButton_ = new QPushButton("Live", this);
    liveButton_->setObjectName("Trend_Live");
    liveButton_->setToolTip("Follow the present again (or double-click the chart)");
    connect(liveButton_, &QPushButton::clicked, this, &TrendWindow::goLive);
    spanRow->addWidget(liveButton_);
    spanRow->addSpacing(12);
    // The ampersand gives the box its Alt key.
    stackedBox_ = new QCheckBox("A &row per meter", this);
    stackedBox_->setObjectName("Trend_Stacked");
    connect(stackedBox_, &QCheckBox::toggled, this, &TrendWindow::setStacked);
    spanRow->addWidget(stackedBox_);
    spanRow->addSpacing(12);
    autoScale_ = new QCheckBox("Values scale themselves", this);
    autoScale_->setObjectName("Trend_AutoScale");
    // Checked at the start, so the two limit fields start disabled.
    autoScale_->setChecked(true);
    spanRow->addWidget(autoScale_);
    low_ = new QLineEdit(this);
    low_->setObjectName("Trend_Low");
    high_ = new QLineEdit(this);
    high_->setObjectName("Trend_High");
    // On Return both signals come; typedLimits reads both fields afresh each time.
    for (QLineEdit* edit : {low_, high_}) {
        // A point for the decimals, as everywhere in the console.
        auto* numbers = new QDoubleValidator(-1e9, 1e9, 3, edit);
        numbers->setLocale(QLocale::c());
        numbers->setNotation(QDoubleValidator::StandardNotation);
        edit->setValidator(numbers);
        edit->setMaximumWidth(80);
        edit->setEnabled(false);
        connect(edit, &QLineEdit::returnPressed, this, &TrendWindow::typedLimits);
        connect(edit, &QLineEdit::editingFinished, this, &TrendWindow::typedLimits);
    }
    // Back to automatic drops typed limits and redraws; to manual, applies what is typed.
    connect(autoScale_, &QCheckBox::toggled, this, [this](bool automatic) {
        low_->setEnabled(!automatic);
        high_->setEnabled(!automatic);
        if (automatic) {
            setValueLimits(std::nullopt);
        } else {
            // When either field is empty, both are filled from the overlaid chart's value axis.
            if (low_->text().isEmpty() || high_->text().isEmpty()) {
                // The automatic limits as they stand, to be typed over.
                const QValueAxis* axis = overlaid_->trend()->valueAxis();
                low_->setText(QString::number(axis->min(), 'g', 6));
                high_->setText(QString::number(axis->max(), 'g', 6));
            }
            typedLimits();
        }
    });
    spanRow->addWidget(new QLabel("from", this));
    spanRow->addWidget(low_);
    spanRow->addWidget(new QLabel("to", this));
    spanRow->addWidget(high_);
    spanRow->addStretch(1);
    auto* png = new QPushButton("PNG...", this);
    png->setObjectName("Trend_ExportPng");
    png->setToolTip("Save the chart as shown as a picture");
    connect(png, &QPushButton::clicked, this, [this] { pickFile(true); });
    auto* csv = new QPushButton("CSV...", this);
    csv->setObjectName("Trend_ExportCsv");
    csv->setToolTip("Save every sample of the span shown, of the meters shown");
    connect(csv, &QPushButton::clicked, this, [this] { pickFile(false); });
    spanRow->addWidget(png);
    spanRow->addWidget(csv);

    slots_ = new QListWidget(this);
    slots_->setObjectName("Trend_Slots");
    slots_->setMinimumWidth(150);
    slots_->setTextElideMode(Qt::ElideRight);
    slots_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A meter ticked or unticked changes shownSlots(), part of the question, so the history is
    // asked again. syncSlotList blocks this while it rebuilds.
    connect(slots_, &QListWidget::itemChanged, this, [this] { refresh(); });
    // A1 and A2 take alarm colours 0 and 1, the same the charts use under PV.
    auto* key = new QLabel(QString("PV: solid line, SV: dashed<br>"
                                   "Under PV: <span style='background:%1'>&nbsp;&nbsp;&nbsp;&nbsp;</span> A1 lit, "
                                   "<span style='background:%2'>&nbsp;&nbsp;&nbsp;&nbsp;</span> A2 lit<br>"
                                   "Wheel: zoom, drag: move,<br>double click: live")
                               .arg(alarmColour(0).name(), alarmColour(1).name()),
                           this);
    key->setObjectName("Trend_Key");
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(slots_, 1);
    sideLayout->addWidget(key);

    // Page 0 is the overlaid chart, page 1 the rows, the indices setStacked() switches between.
    overlaid_ = new TrendView(new TrendChart, this);
    overlaid_->setObjectName("Trend_Chart");
    connectView(overlaid_);
    rowsArea_ = new QScrollArea(this);
    rowsArea_->setObjectName("Trend_Rows");
    // The rows widget takes the area's width; its height grows with the rows' minimum heights.
    rowsArea_->setWidgetResizable(true);
    rows_ = new QWidget(rowsArea_);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsArea_->setWidget(rows_);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(overlaid_);
    pages_->addWidget(rowsArea_);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(side);
    splitter->addWidget(pages_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 900});

    status_ = new QLabel(this);
    status_->setObjectName("Trend_Status");
    note_ = new QLabel(this);
    note_->setObjectName("Trend_Note");
    // Selectable, so a path or an error can be copied.
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(note_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(spanRow);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // A child of the window outside any layout: it floats over the charts where point() moves it.
    // Transparent to the mouse so the pointer over it still reaches the chart beneath.
    readout_ = new QLabel(this);
    readout_->setObjectName("Trend_Readout");
    readout_->setTextFormat(Qt::RichText);
    readout_->setAttribute(Qt::WA_TransparentForMouseEvents);
    readout_->setStyleSheet("QLabel { background: rgba(255, 255, 240, 235); border: 1px solid #999; padding: 3px; }");
    readout_->hide();
}

// Every view, the overlaid one and each row, feeds the same slots; pointed carries the view so
// that only it gets the horizontal crosshair line.
void TrendWindow::connectView(TrendView* view) {
    connect(view, &TrendView::zoomed, this, &TrendWindow::zoom);
    connect(view, &TrendView::panned, this, &TrendWindow::pan);
    connect(view, &TrendView::liveWanted, this, &TrendWindow::goLive);
    connect(view, &TrendView::pointed, this, [this, view](std::int64_t ms, QPoint at) { point(ms, view, at); });
    connect(view, &TrendView::pointerLeft, this, &TrendWindow::hidePointer);
    connect(view, &TrendView::resized, this, [this] {
        // Once for all the rows a resize of the window resizes.
        if (!stacked_ || aligning_) return;
        aligning_ = true;
        // Queued, so that it runs after every row has its new size; the first resized signal
        // schedules it and the others return on aligning_ until it has run.
        QMetaObject::invokeMethod(
            this,
            [this] {
                aligning_ = false;
                if (stacked_) alignRows(rowViews().size());
            },
            Qt::QueuedConnection);
    });
    // For the paint timing in eventFilter().
    view->viewport()->installEventFilter(this);
}

// Name, model and ID, then the description unless it is kNone, parts apart by two spaces.
QString TrendWindow::slotTitle(int slot) const {
    const Slot& s = state_.slots[static_cast<std::size_t>(slot)];
    QString title = QString::fromStdString(slotName(slot)) + "  " + QString::fromStdString(s.Slot_Model) + " " +
                    QString::fromStdString(s.Slot_ID);
    if (s.Slot_Description != kNone) title += "  " + QString::fromStdString(s.Slot_Description);
    return title;
}

// The list follows the panel settings: a slot given a meter or taken one appears or goes, and
// what was chosen stays chosen.
void TrendWindow::syncSlotList() {
    // The titles of the trended slots, one a line, stand for the whole list: a meter given, taken
    // or renamed changes them and rebuilds the list; otherwise nothing is touched and the ticks
    // keep their state.
    QString listed;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (trended(state_.slots[static_cast<std::size_t>(slot)])) listed += slotTitle(slot) + "\n";
    }
    if (listed == listedSlots_) return;
    // Read before the list is cleared.
    const std::vector<int> chosen = shownSlots();
    // Null only before the first build, or after a build with no meter at all: then every meter
    // listed starts checked.
    const bool first = listedSlots_.isNull();
    listedSlots_ = listed;
    // No itemChanged, so no refresh per item while rebuilding.
    const QSignalBlocker quiet(slots_);
    slots_->clear();
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!trended(state_.slots[static_cast<std::size_t>(slot)])) continue;
        auto* item = new QListWidgetItem(swatch(slot), slotTitle(slot), slots_);
        item->setToolTip(slotTitle(slot));
        // The slot index, which shownSlots() reads back.
        item->setData(Qt::UserRole, slot);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool wasChosen = std::find(chosen.begin(), chosen.end(), slot) != chosen.end();
        item->setCheckState(first || wasChosen ? Qt::Checked : Qt::Unchecked);
    }
}

// In list order, which is slot order.
std::vector<int> TrendWindow::shownSlots() const {
    std::vector<int> shown;
    for (int row = 0; row < slots_->count(); ++row) {
        const QListWidgetItem* item = slots_->item(row);
        if (item->checkState() == Qt::Checked) shown.push_back(item->data(Qt::UserRole).toInt());
    }
    return shown;
}

// Checked silently, then one question through chooseSpan() rather than one per item.
void TrendWindow::showAllMeters() {
    syncSlotList();
    {
        const QSignalBlocker quiet(slots_);
        for (int row = 0; row < slots_->count(); ++row) slots_->item(row)->setCheckState(Qt::Checked);
    }
    chooseSpan(kSpans[0]);
}

// Every other meter is unchecked; the span stays as it was.
void TrendWindow::showOnly(int slot) {
    syncSlotList();
    bool listed = false;
    {
        const QSignalBlocker quiet(slots_);
        for (int row = 0; row < slots_->count(); ++row) {
            QListWidgetItem* item = slots_->item(row);
            const bool it = item->data(Qt::UserRole).toInt() == slot;
            listed = listed || it;
            item->setCheckState(it ? Qt::Checked : Qt::Unchecked);
        }
    }
    // A slot not trended is not in the list: all meters are shown instead.
    if (!listed) {
        showAllMeters();
        return;
    }
    goLive();
}

void TrendWindow::chooseSpan(std::int64_t spanMs) {
    // 1,000 ms asked becomes 10,000; two years becomes 366 days.
    spanMs_ = std::clamp(spanMs, kShortestSpan, kLongestSpan);
    goLive();
}

void TrendWindow::goLive() {
    live_ = true;
    toMs_ = now_();
    refresh();
}

void TrendWindow::showPast(std::int64_t fromMs, std::int64_t toMs) {
    live_ = false;
    // The start stays where asked and the end follows the clamped span: 5 s asked from t shows t
    // to t + 10 s.
    spanMs_ = std::clamp(toMs - fromMs, kShortestSpan, kLongestSpan);
    toMs_ = fromMs + spanMs_;
    refresh();
}

void TrendWindow::zoom(int steps, std::int64_t aroundMs) {
    // 0.8 per notch: one notch closer makes 600,000 ms 480,000; one further makes it 750,000.
    const double factor = std::pow(0.8, steps);
    const double span = std::clamp(static_cast<double>(spanMs_) * factor, double(kShortestSpan), double(kLongestSpan));
    // The moment under the pointer stays under it.
    const double share = spanMs_ > 0 ? static_cast<double>(aroundMs - fromMs()) / static_cast<double>(spanMs_) : 1.0;
    // share is where the moment lies in the span. Span 600,000 from 0, pointer at 450,000: share
    // 0.75; one notch closer gives 480,000 from 90,000, and 450,000 is still three quarters
    // across.
    const auto from = static_cast<std::int64_t>(std::llround(static_cast<double>(aroundMs) - share * span));
    showPast(from, from + static_cast<std::int64_t>(std::llround(span)));
}

void TrendWindow::pan(std::int64_t byMs) {
    // Both ends move, so the span stays; showPast stops following the present.
    showPast(fromMs() + byMs, toMs_ + byMs);
}

void TrendWindow::setStacked(bool stacked) {
    stacked_ = stacked;
    // Blocked, so the toggled signal does not call this again.
    if (stackedBox_->isChecked() != stacked) {
        const QSignalBlocker quiet(stackedBox_);
        stackedBox_->setChecked(stacked);
    }
    pages_->setCurrentIndex(stacked ? 1 : 0);
    // Back to one chart, the rows are deleted; a later stacked view makes them anew.
    if (!stacked) {
        // A chart per meter holds its scene, axes and lines: made again when rows are asked for.
        for (TrendView* view : rowViews_) view->deleteLater();
        rowViews_.clear();
    }
    // The crosshair's views change with the page.
    hidePointer();
    refresh();
}

void TrendWindow::setValueLimits(std::optional<ValueRange> limits) {
    // Drawn again from the kept answer: the history is not asked.
    limits_ = limits;
    draw();
}

// Read in the C locale, as the validators check. Low must be below high: 5 and 5 are refused with
// a note, and the limits in force stay.
void TrendWindow::typedLimits() {
    if (autoScale_->isChecked()) return;
    bool lowOk = false;
    bool highOk = false;
    const double low = QLocale::c().toDouble(low_->text().trimmed(), &lowOk);
    const double high = QLocale::c().toDouble(high_->text().trimmed(), &highOk);
    if (lowOk && highOk && low < high) {
        note_->clear();
        setValueLimits(ValueRange{low, high});
    } else {
        note_->setText("Type a lower and a higher value");
    }
}

// The first row's or the overlaid chart's plot width. Before any layout that area can be tiny:
// then the widget's width less 80 for the axes, at least 200, so 230 gives 200.
int TrendWindow::plotWidth() const {
    const TrendView* view = stacked_ && !rowViews_.empty() ? rowViews_.front() : overlaid_;
    const double plot = view->trend()->plotArea().width();
    if (plot > 50) return static_cast<int>(plot);
    return std::max(200, (stacked_ ? rowsArea_->viewport()->width() : view->width()) - 80);
}

void TrendWindow::refresh() {
    if (live_) toMs_ = now_();
    syncSlotList();
    // The bucket width comes from the span and the plot's pixel width and serves both the question
    // and the timer.
    bucketMs_ = bucketWidth(spanMs_, plotWidth());
    // A preset button is checked only while live on its span. An exclusive group will not uncheck
    // its checked button, hence the exclusivity lifted around the change.
    for (QAbstractButton* button : spans_->buttons()) {
        const auto index = static_cast<std::size_t>(spans_->id(button));
        const bool current = live_ && kSpans[index] == spanMs_;
        if (button->isChecked() != current) {
            spans_->setExclusive(false);
            button->setChecked(current);
            spans_->setExclusive(true);
        }
    }
    // Enabled only when there is a present to return to.
    liveButton_->setEnabled(!live_);
    // One bucket more on each side, so that the lines reach the edges.
    BucketQuery query{fromMs() - bucketMs_, toMs_ + bucketMs_, bucketMs_, shownSlots(), ++asked_};
    askedAt_ = std::chrono::steady_clock::now();
    // The window may be gone when the answer comes: the guard is checked on the window's thread.
    QPointer<TrendWindow> self(this);
    history_.ask(std::move(query), [self](BucketAnswer answer) {
        // On the history's thread: the window is told on its own.
        QMetaObject::invokeMethod(
            qApp,
            [self, answer = std::move(answer)]() mutable {
                if (self) self->answered(std::move(answer));
            },
            Qt::QueuedConnection);
    });
    // Live, a refresh a bucket, at least every second and at most every ten.
    timer_.setInterval(static_cast<int>(std::clamp<std::int64_t>(bucketMs_, 1000, 10'000)));
    showStatus();
}

void TrendWindow::answered(BucketAnswer answer) {
    if (answer.query.id != asked_) return;  // a later question is on its way
    // Question to answer, in ms.
    pending_.answeredMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - askedAt_).count();
    answer_ = std::move(answer);
    draw();
    // The next paint of a chart viewport closes the timing; update() makes sure one comes.
    awaitingPaint_ = true;
    chartArea()->update();
    // Whatever slots the answer carries are drawn; the error goes to the note.
    if (!answer_.error.empty()) note_->setText("The history cannot be read: " + QString::fromStdString(answer_.error));
}

void TrendWindow::draw() {
    lines_.clear();
    // Lines for every slot answered, then only the ones still checked: a meter unticked since the
    // question is left out at once.
    for (const SlotBuckets& slot : answer_.slots) lines_.push_back(trendLines(slot, answer_.query.bucketMs));
    std::vector<const SlotLines*> shown;
    const std::vector<int> chosen = shownSlots();
    for (const SlotLines& line : lines_) {
        if (std::find(chosen.begin(), chosen.end(), line.slot) != chosen.end()) shown.push_back(&line);
    }
    // Reset here and filled by the chart drawn, read when the paint is timed.
    pending_.points = 0;
    pending_.mostPointsInASeries = 0;
    if (stacked_) {
        drawRows(shown);
    } else {
        drawOverlaid(shown);
    }
    // The vertical line again after the charts changed, at the moment last pointed.
    if (pointerMs_) {
        for (TrendView* view : rowViews()) view->showCrosshair(pointerMs_);
    }
}

void TrendWindow::drawOverlaid(const std::vector<const SlotLines*>& lines) {
    TrendChart* chart = overlaid_->trend();
    chart->setTimeRange(fromMs(), toMs_);
    // Typed limits, or a range found from all the lines shown; the last argument tells whether the
    // range came from the data.
    const ValueRange range = limits_ ? *limits_ : autoRange(lines);
    chart->setValueRange(range.low, range.high, !limits_);
    chart->showLines(lines);
    pending_.points = chart->pointsFed();
    pending_.mostPointsInASeries = chart->mostPointsInASeries();
}

void TrendWindow::drawRows(const std::vector<const SlotLines*>& lines) {
    // A row per meter shown, kept for the next refresh.
    while (rowViews_.size() < lines.size()) {
        auto* view = new TrendView(new TrendChart, rows_);
        view->setObjectName(QString("Trend_Row_%1").arg(rowViews_.size()));
        view->setMinimumHeight(kRowHeight);
        // Titles at the window's font size.
        view->trend()->setTitleFont(QFont(font().family(), font().pointSize()));
        connectView(view);
        rowsLayout_->addWidget(view, 1);
        rowViews_.push_back(view);
    }
    for (std::size_t i = 0; i < rowViews_.size(); ++i) {
        TrendView* view = rowViews_[i];
        view->setVisible(i < lines.size());
        if (i >= lines.size()) continue;
        TrendChart* chart = view->trend();
        const SlotLines* line = lines[i];
        chart->setTitle(slotTitle(line->slot));
        chart->setTitleBrush(slotColour(line->slot).darker(130));
        chart->setTimeRange(fromMs(), toMs_);
        // Time labels under the last shown row only.
        chart->setTimeLabelsVisible(i + 1 == lines.size());
        // Each row scales to its own meter unless limits are typed.
        const ValueRange range = limits_ ? *limits_ : autoRange({line});
        chart->setValueRange(range.low, range.high, !limits_);
        chart->showLines({line});
        pending_.points += chart->pointsFed();
        pending_.mostPointsInASeries = std::max(pending_.mostPointsInASeries, chart->mostPointsInASeries());
    }
    alignRows(lines.size());
}

// The rows' plots share their left and right edges, so that a moment is straight above itself
// in every row whatever the width of each value axis' labels.
void TrendWindow::alignRows(std::size_t shown) {
    // The widest left edge and the narrowest right edge: rows at 48..900 and 62..905 all plot over
    // 62..900.
    double left = 0;
    double right = 1e9;
    for (std::size_t i = 0; i < shown; ++i) {
        TrendChart* chart = rowViews_[i]->trend();
        // An empty rect lets each chart lay its plot out by itself first.
        chart->setPlotArea(QRectF());
        chart->layout()->activate();
        left = std::max(left, chart->plotArea().left());
        right = std::min(right, chart->plotArea().right());
    }
    // No width left in common: the rows keep their own plots.
    if (right <= left) return;
    for (std::size_t i = 0; i < shown; ++i) {
        TrendChart* chart = rowViews_[i]->trend();
        const QRectF plot = chart->plotArea();
        chart->setPlotArea(QRectF(left, plot.top(), right - left, plot.height()));
        chart->layout()->invalidate();
        chart->layout()->activate();
    }
}

std::vector<TrendView*> TrendWindow::rowViews() const {
    // Not stacked, the overlaid chart alone; else only the rows in use, visible to rows_ even
    // while the window is hidden.
    if (!stacked_) return {overlaid_};
    std::vector<TrendView*> shown;
    for (TrendView* view : rowViews_) {
        if (view->isVisibleTo(rows_)) shown.push_back(view);
    }
    return shown;
}

QWidget* TrendWindow::chartArea() const {
    // The whole stack of rows, for the picture and for the paint that closes a timing.
    return stacked_ ? static_cast<QWidget*>(rows_) : overlaid_;
}

QAbstractButton* TrendWindow::spanButton(std::size_t index) const {
    return spans_->button(static_cast<int>(index));
}

// The chart painted after an answer: the question's time to the screen.
bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && awaitingPaint_) {
        // The view still gets its paint.
        const bool result = QWidget::eventFilter(watched, event);
        // The filter sees the paint before the view: it is done once the loop comes back.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // With several rows several viewports paint; the first call closes the timing and
                // the rest return.
                if (!awaitingPaint_) return;
                awaitingPaint_ = false;
                pending_.paintedMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - askedAt_).count();
                // timing_ changes only once an answer is painted, so lastTiming() is never
                // half-filled.
                timing_ = pending_;
                Q_EMIT drawn();
            },
            Qt::QueuedConnection);
        return result;
    }
    return QWidget::eventFilter(watched, event);
}

void TrendWindow::showStatus() {
    // Live, the span only; held still, its ends as well.
    QString text = live_ ? "Live: the last " + spanText(spanMs_)
                         : "From " + timeText(fromMs()) + " to " + timeText(toMs_) + " (" + spanText(spanMs_) + ")";
    const HistoryStatus history = history_.status();
    if (!history.enabled) {
        text += "  -  The history is off (Setting -> Options... -> History): nothing new is kept.";
    } else if (!history.fault.empty()) {
        text += "  -  The history cannot be written: " + QString::fromStdString(history.fault);
    }
    status_->setText(text);
}

QString TrendWindow::statusText() const {
    return status_->text();
}

QString TrendWindow::noteText() const {
    return note_->text();
}

void TrendWindow::point(std::int64_t ms, TrendView* from, QPoint at) {
    // Kept so that a redraw shows the line again.
    pointerMs_ = ms;
    for (TrendView* view : rowViews()) view->showCrosshair(ms, view == from ? std::optional<int>(at.y()) : std::nullopt);
    QString text = "<b>" + timeText(ms) + "</b>";
    for (const SlotBuckets& slot : answer_.slots) {
        const std::vector<int> chosen = shownSlots();
        if (std::find(chosen.begin(), chosen.end(), slot.slot) == chosen.end()) continue;
        // Values at the moment for each checked meter answered; "no answer" when there is none
        // there.
        const std::optional<TrendValues> values = valuesAt(slot, answer_.query.bucketMs, ms);
        text += QString("<br><span style='color:%1'>&#9632;</span> %2: ")
                    .arg(slotColour(slot.slot).name(), QString::fromStdString(slotName(slot.slot)));
        text += values ? "PV " + valueText(values->pvMin, values->pvMax) + " &nbsp;SV " +
                             valueText(values->svMin, values->svMax)
                       : QString("no answer");
    }
    readout_->setText(text);
    readout_->adjustSize();
    // Beside the pointer, on the side where there is room.
    const QPoint inWindow = from->mapTo(this, at);
    // 16 px below and right of the pointer; left of it when it would pass the right edge, raised
    // when it would pass the bottom. Window 1100 wide, readout 200, pointer at 1000: x = 784.
    QPoint place = inWindow + QPoint(16, 16);
    if (place.x() + readout_->width() > width()) place.setX(inWindow.x() - 16 - readout_->width());
    if (place.y() + readout_->height() > height()) place.setY(height() - readout_->height());
    readout_->move(std::max(0, place.x()), std::max(0, place.y()));
    readout_->show();
    readout_->raise();
}

void TrendWindow::hidePointer() {
    pointerMs_.reset();
    readout_->hide();
    for (TrendView* view : rowViews()) view->showCrosshair(std::nullopt);
}

QString TrendWindow::readoutText() const {
    QTextDocument document;
    document.setHtml(readout_->text());
    // "PV 1 &nbsp;SV 2" reads "PV 1  SV 2".
    return document.toPlainText().replace(QChar(0x00A0), ' ');
}

bool TrendWindow::readoutShown() const {
    return readout_->isVisible();
}

QFileDialog* TrendWindow::fileDialog() const {
    return dialog_;
}

QString TrendWindow::defaultFileName(const QString& extension) const {
    // Beside the history's file, named after the end of the span shown.
    const QString folder = QFileInfo(QString::fromStdString(history_.path())).absolutePath();
    return QDir(folder).filePath("Trend " + QDateTime::fromMSecsSinceEpoch(toMs_).toString("yyMMdd hhmm") + "." +
                                 extension);
}

// The file dialog is modeless, like every window of the console: polling and the trend go on.
void TrendWindow::pickFile(bool png) {
    // Its WA_DeleteOnClose deletes it, and dialog_ clears: one dialog at a time.
    if (dialog_) dialog_->close();
    auto* dialog = new QFileDialog(this, png ? "Save the trend as a picture" : "Save the samples shown");
    dialog->setObjectName("Trend_FileDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(png ? "PNG picture (*.png)" : "Comma-separated values (*.csv)");
    dialog->setDefaultSuffix(png ? "png" : "csv");
    dialog->selectFile(defaultFileName(png ? "png" : "csv"));
    connect(dialog, &QFileDialog::fileSelected, this, [this, png](const QString& path) {
        if (png) {
            savePng(path);
        } else {
            exportCsv(path);
        }
    });
    dialog_ = dialog;
    dialog->show();
}

bool TrendWindow::savePng(const QString& path) {
    // So that the crosshair is not in the picture.
    hidePointer();
    const bool saved = chartArea()->grab().save(path, "PNG");
    note_->setText(saved ? "Saved " + path : "Cannot write " + path);
    return saved;
}

void TrendWindow::exportCsv(const QString& path) {
    note_->setText("Writing " + path + " ...");
    QPointer<TrendWindow> self(this);
    // The span and meters as they are now; the history writes the file and calls back on its own
    // thread.
    history_.exportCsv(CsvExport{path.toStdString(), fromMs(), toMs_, shownSlots()}, [self](CsvExportResult result) {
        QMetaObject::invokeMethod(
            qApp,
            [self, result = std::move(result)] {
                if (!self) return;
                const QString path = QString::fromStdString(result.path);
                const QString error = QString::fromStdString(result.error);
                // The note and exported() tell both a success and a failure.
                self->note_->setText(error.isEmpty() ? QString("Saved %1 samples in %2").arg(result.rows).arg(path)
                                                     : "Cannot write " + path + ": " + error);
                Q_EMIT self->exported(path, result.rows, error);
            },
            Qt::QueuedConnection);
    });
}

void TrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Started before refresh() sets the interval for this span.
    timer_.start();
    refresh();
}

void TrendWindow::hideEvent(QHideEvent* event) {
    // No questions while hidden.
    timer_.stop();
    QWidget::hideEvent(event);
}

void TrendWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Buckets follow the width: a column each.
    if (isVisible() && bucketWidth(spanMs_, plotWidth()) != bucketMs_) refresh();
}

}  // namespace dalmora
