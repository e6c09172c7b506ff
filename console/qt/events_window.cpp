/*
 * Shows the event journal and the communication health of each pollable slot, refreshed every 500
 * ms while the window is visible. EventListModel mirrors the journal newest first by comparing its
 * running count of recorded events with the count it last saw, putting new rows on top and
 * dropping rows the journal let go of at the bottom; a proxy filters it on the Slot column. The
 * health table is updated in place on each refresh, one row per pollable slot, reusing its items
 * and setting only texts that changed.
 */
#include "console/qt/events_window.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "console/slot_rules.h"
#include "link/text.h"

namespace dalmora {

namespace {

// showSlot matches these two entries by their text; "Console" selects the rows whose Slot cell is
// empty.
const QString kAllSlots = "All slots";
const QString kConsole = "Console";
// A meter that is not answering now: its row's last good answer is shown on this.
const QColor kSilentColour(255, 200, 90);

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString timeText(const LocalDateTime& t) {
    return QString("%1-%2-%3 %4:%5:%6")
        .arg(t.year, 4, 10, QChar('0'))
        .arg(t.month, 2, 10, QChar('0'))
        .arg(t.day, 2, 10, QChar('0'))
        .arg(t.hour, 2, 10, QChar('0'))
        .arg(t.minute, 2, 10, QChar('0'))
        .arg(t.second, 2, 10, QChar('0'));
}

// Today's answers by their time alone, older ones with their date.
QString lastGoodText(std::int64_t ms) {
    // 0 stands for no good answer so far.
    if (ms == 0) return "never";
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    return at.date() == QDate::currentDate() ? at.toString("hh:mm:ss") : at.toString("yyyy-MM-dd hh:mm:ss");
}

// "87 %" of the last 100 polls; "90 % of 20" while fewer have been made.
QString recentText(const SlotHealth& health) {
    if (health.recentPolls() == 0) return "-";
    // Rounded to the nearest percent by adding half the divisor first: 17 good of 20 polls gives
    // (1700 + 10) / 20 = 85.
    const int percent = (health.recentGood() * 100 + health.recentPolls() / 2) / health.recentPolls();
    QString text = QString("%1 %").arg(percent);
    if (health.recentPolls() < SlotHealth::kRecentPolls) text += QString(" of %1").arg(health.recentPolls());
    return text;
}

}  // namespace

// ---- The event list ---------------------------------------------------------------------------

EventListModel::EventListModel(const EventJournal& journal, QObject* parent)
    : QAbstractTableModel(parent), journal_(journal) {}

void EventListModel::follow() {
    const std::uint64_t recorded = journal_.recorded();
    if (recorded == seen_) return;
    const std::size_t size = journal_.size();
    // recorded() only grows, so the difference counts every event added since the last look,
    // including any the journal has already let go of.
    const std::uint64_t added = recorded - seen_;
    seen_ = recorded;
    // As many added as the journal holds, or more: none of the rows shown is still in the journal,
    // so the model resets to the whole journal.
    if (added >= size) {
        // Everything shown has left the journal: start over.
        beginResetModel();
        shown_ = size;
        newest_ = size;
        endResetModel();
        return;
    }
    const auto fresh = static_cast<std::size_t>(added);
    // The oldest rows, at the bottom, are the ones the journal let go of.
    const std::size_t stillKept = size - fresh;
    // Journal full at 100, 100 rows shown, 3 added: stillKept is 97, rows 97 to 99 are removed,
    // then 3 rows are inserted on top, giving 100 again.
    if (shown_ > stillKept) {
        beginRemoveRows({}, static_cast<int>(stillKept), static_cast<int>(shown_ - 1));
        shown_ = stillKept;
        newest_ = stillKept;
        endRemoveRows();
    } else {
        // Before the insert, row 0 has to point at the event that was newest before, which now
        // sits at index size - fresh.
        newest_ = stillKept;
    }
    // The fresh events become rows 0 to fresh - 1, above the rows already shown.
    beginInsertRows({}, 0, static_cast<int>(fresh - 1));
    shown_ += fresh;
    newest_ = size;
    endInsertRows();
}

int EventListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

int EventListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(shown_)) return {};
    // Row 0 is the journal's last event: with newest_ at 100, row 0 reads index 99 and row 99
    // reads index 0.
    const std::size_t at = newest_ - 1 - static_cast<std::size_t>(index.row());
    // A row that points past the journal's current end shows nothing until the next follow.
    if (at >= journal_.size()) return {};
    const Event& event = journal_.at(at);
    switch (index.column()) {
        case kTime: return timeText(event.time);
        case kSlot: return qs(slotName(event.slot));
        case kStation: return qs(event.station);
        case kText: return qs(event.text);
        default: return {};
    }
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const QStringList kHeaders{"Time", "Slot", "Station", "Event"};
    return section >= 0 && section < kHeaders.size() ? QVariant(kHeaders.at(section)) : QVariant();
}

// ---- The window -------------------------------------------------------------------------------

EventsWindow::EventsWindow(const EventJournal& journal, const CommunicationHealth& health, const SharedState& state,
                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      healthOf_(health),
      state_(state),
      model_(new EventListModel(journal, this)),
      filtered_(new QSortFilterProxyModel(this)) {
    setObjectName("FM_Events");
    setWindowTitle("Events");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1120, 640);

    auto* healthBox = new QGroupBox("Communication health", this);
    health_ = new QTableWidget(0, kHealthColumns, healthBox);
    health_->setObjectName("Health_Table");
    // Two-line headings keep the fifteen columns within the window.
    QStringList headers{"Slot", "Model", "ID", "Requests"};
    // One column for each answer kind, headed by its name with spaces turned into line breaks;
    // refreshHealth fills the same columns at kHealthFirstAnswer + kind, so the two loops must
    // keep the same order.
    for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) {
        const std::string_view name = answerName(static_cast<Answer>(kind));
        headers << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).replace(' ', '\n');
    }
    // With Slot, Model, ID and Requests these two bring the labels to kHealthColumns.
    headers << "Last good\nanswer" << "Good of\nlast 100";
    health_->setHorizontalHeaderLabels(headers);
    health_->verticalHeader()->hide();
    health_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    health_->setSelectionMode(QAbstractItemView::NoSelection);
    health_->setFocusPolicy(Qt::NoFocus);
    // fitHealthTable works out the table's height from this row height.
    health_->verticalHeader()->setDefaultSectionSize(health_->fontMetrics().height() + 6);
    health_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    health_->horizontalHeader()->setStretchLastSection(true);
    auto* healthLayout = new QVBoxLayout(healthBox);
    healthLayout->addWidget(health_);

    auto* eventsBox = new QGroupBox("Events, newest first", this);
    filter_ = new QComboBox(eventsBox);
    filter_->setObjectName("Combo_EventSlot");
    filter_->addItem(kAllSlots);
    filter_->addItem(kConsole);
    // The entries after the first two are the texts slotName gives, the same as the Slot column
    // shows, so showSlot can match them exactly.
    for (int slot = 0; slot < kSlotCount; ++slot) filter_->addItem(qs(slotName(slot)));
    connect(filter_, &QComboBox::currentTextChanged, this, &EventsWindow::showSlot);
    count_ = new QLabel(eventsBox);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel("Slot:", eventsBox));
    filterRow->addWidget(filter_);
    filterRow->addStretch(1);
    filterRow->addWidget(count_);

    filtered_->setSourceModel(model_);
    // Only the Slot column is tested against the filter expression.
    filtered_->setFilterKeyColumn(EventListModel::kSlot);
    events_ = new QTableView(eventsBox);
    events_->setObjectName("Event_List");
    events_->setModel(filtered_);
    events_->verticalHeader()->hide();
    events_->verticalHeader()->setDefaultSectionSize(events_->fontMetrics().height() + 4);
    events_->setSelectionBehavior(QAbstractItemView::SelectRows);
    events_->setWordWrap(false);
    events_->horizontalHeader()->setStretchLastSection(true);
    events_->horizontalHeader()->setSectionResizeMode(EventListModel::kTime, QHeaderView::ResizeToContents);
    events_->setColumnWidth(EventListModel::kSlot, events_->fontMetrics().horizontalAdvance("No.16") + 16);
    events_->setColumnWidth(EventListModel::kStation, events_->fontMetrics().horizontalAdvance("Station") + 16);
    auto* eventsLayout = new QVBoxLayout(eventsBox);
    eventsLayout->addLayout(filterRow);
    eventsLayout->addWidget(events_);

    // The health table takes the height its rows need; the events have the rest.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(healthBox);
    split->addWidget(eventsBox);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);

    // Filled once here; the timer itself runs only between showEvent and hideEvent.
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &EventsWindow::refresh);
    refresh();
}

void EventsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Refreshed at once so a window shown again does not show old figures until the first tick.
    refresh();
    timer_.start();
}

void EventsWindow::hideEvent(QHideEvent* event) {
    // A hidden window takes in nothing; showEvent catches up through follow.
    timer_.stop();
    QWidget::hideEvent(event);
}

void EventsWindow::refresh() {
    model_->follow();
    // E.g. "12 of 300 events": rows that pass the filter, of all rows the model holds.
    count_->setText(QString("%1 of %2 events").arg(filtered_->rowCount()).arg(model_->rowCount()));
    refreshHealth();
}

// Every configured slot's row in sight, without a scroll bar, however many slots there are.
void EventsWindow::fitHealthTable() {
    // An empty table keeps the height of one row.
    const int rows = std::max(health_->rowCount(), 1);
    // Room for a horizontal scroll bar is kept so one that appears does not push the last row out
    // of sight.
    const int height = health_->horizontalHeader()->sizeHint().height() +
                       rows * health_->verticalHeader()->defaultSectionSize() + 2 * health_->frameWidth() +
                       health_->horizontalScrollBar()->sizeHint().height();
    health_->setMinimumHeight(height);
    // Equal minimum and maximum fix the height; with stretch factor 0 in the splitter the event
    // list takes all the rest.
    health_->setMaximumHeight(height);
}

void EventsWindow::showSlot(const QString& filter) {
    if (filter == kAllSlots) {
        // An empty expression lets every row through.
        filtered_->setFilterRegularExpression(QRegularExpression());
    } else if (filter == kConsole) {
        // Only an empty Slot cell matches, which is the events of no slot.
        filtered_->setFilterRegularExpression(QRegularExpression("^$"));
    } else {
        // Anchored and escaped, so "No.1" matches only No.1 and not No.16, and its dot is a plain
        // dot.
        filtered_->setFilterRegularExpression(QRegularExpression("^" + QRegularExpression::escape(filter) + "$"));
    }
    // Called from code, this brings the combo to the same text; called from the combo's own signal
    // the texts already match, so no second call follows.
    if (filter_->currentText() != filter) filter_->setCurrentText(filter);
    count_->setText(QString("%1 of %2 events").arg(filtered_->rowCount()).arg(model_->rowCount()));
}

// One row a configured slot, in slot order; rows come and go with the panel settings.
void EventsWindow::refreshHealth() {
    std::vector<int> configured;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // isPollable decides which slots get a row at all.
        if (isPollable(state_.slots[static_cast<std::size_t>(slot)])) configured.push_back(slot);
    }
    // Resized only when the number of configured slots changes, and the height is fitted to the
    // new count.
    if (health_->rowCount() != static_cast<int>(configured.size())) {
        health_->setRowCount(static_cast<int>(configured.size()));
        fitHealthTable();
    }
    const auto cell = [this](int row, int column, const QString& text) {
        QTableWidgetItem* item = health_->item(row, column);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            // The columns from Requests up to the last answer kind hold counts and are
            // right-aligned.
            if (column >= kHealthRequests && column < kHealthLastGood) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (column == kHealthRecent) item->setTextAlignment(Qt::AlignCenter);
            health_->setItem(row, column, item);
        }
        // Setting only changed texts spares a change notice for every cell every half second.
        if (item->text() != text) item->setText(text);
        return item;
    };
    for (std::size_t row = 0; row < configured.size(); ++row) {
        // Rows are numbered among the configured slots only, so row and slot differ once a slot
        // before it is not configured.
        const int slot = configured[row];
        const int r = static_cast<int>(row);
        const Slot& meter = state_.slots[static_cast<std::size_t>(slot)];
        const SlotHealth& health = healthOf_.slot(slot);
        cell(r, kHealthSlot, qs(slotName(slot)));
        cell(r, kHealthModel, qs(meter.Slot_Model));
        cell(r, kHealthId, qs(std::string(trimmed(meter.Slot_ID))));
        cell(r, kHealthRequests, QString::number(health.requests()));
        for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) {
            cell(r, kHealthFirstAnswer + static_cast<int>(kind), QString::number(health.count(static_cast<Answer>(kind))));
        }
        QTableWidgetItem* lastGood = cell(r, kHealthLastGood, lastGoodText(health.lastGoodMs()));
        // A default brush takes the colour off again once the meter answers.
        lastGood->setBackground(health.silent() ? QBrush(kSilentColour) : QBrush());
        cell(r, kHealthRecent, recentText(health));
    }
}

}  // namespace dalmora
