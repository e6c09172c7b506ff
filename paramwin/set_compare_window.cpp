/*
 * Builds the window that shows a parameter set beside the meter and lets the operator tick the
 * registers to write. showRows fills the table from CompareRow values and keeps a copy in rows_;
 * ticked, showOnlyDifferences and countTicks look rows_ up by table row, so the table and rows_
 * must keep the same order and length. The owner calls setWriting(true, total) before a run,
 * setProgress as writes complete and setWriting(false, ...) at the end. Write, Cancel and closing
 * only emit signals, so the writing itself happens in the owner.
 */
#include "paramwin/set_compare_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace dalmora {

namespace {

const QColor kDifferent(255, 236, 179);  // amber, as the tiles mark a meter that does not answer

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Cells are enabled but neither selectable nor editable; only the tick cell gets
// ItemIsUserCheckable, and only in showRows.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

SetCompareWindow::SetCompareWindow(const QString& title, QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("Set_Compare");
    setWindowTitle(title);
    // The window deletes itself once closed, so the owner must hold it through something that
    // notices the deletion, such as the QPointer the parameter window keeps.
    setAttribute(Qt::WA_DeleteOnClose);

    heading_ = new QLabel(this);
    heading_->setObjectName("Set_Heading");
    heading_->setWordWrap(true);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    onlyDifferences_ = new QCheckBox("Only the registers that differ", this);
    onlyDifferences_->setObjectName("Set_OnlyDifferences");
    connect(onlyDifferences_, &QCheckBox::toggled, this, &SetCompareWindow::showOnlyDifferences);
    count_ = new QLabel(this);
    count_->setObjectName("Set_Count");

    table_ = new QTableWidget(0, kColumnCount, this);
    table_->setObjectName("Set_Table");
    table_->setHorizontalHeaderLabels({"Write", "Reg", "Caption", "Meter", "File", "Differs", "Note"});
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // Rows are one font line plus 6 px tall.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // Every column before Note fits its contents; Note takes whatever width is left.
    for (int c = 0; c < kNote; ++c) table_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kNote, QHeaderView::Stretch);
    // Toggling a tick box fires itemChanged, which recounts the ticks and enables or disables
    // Write.
    connect(table_, &QTableWidget::itemChanged, this, &SetCompareWindow::countTicks);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("Set_Progress");
    // A range of 0..1 at 0 shows an empty bar until setWriting gives it the run's real total.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setFormat("%v of %m written");
    progress_->setTextVisible(false);  // until something is written
    status_ = new QLabel(this);
    status_->setObjectName("Set_Status");
    status_->setWordWrap(true);
    write_ = new QPushButton("Write", this);
    write_->setObjectName("Set_Write");
    write_->setAutoDefault(false);
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("Set_Cancel");
    cancel_->setAutoDefault(false);
    cancel_->setEnabled(false);
    connect(write_, &QPushButton::clicked, this, &SetCompareWindow::writeRequested);
    connect(cancel_, &QPushButton::clicked, this, &SetCompareWindow::cancelRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress_, 1);
    buttons->addWidget(write_);
    buttons->addWidget(cancel_);
    auto* filter = new QHBoxLayout;
    filter->addWidget(onlyDifferences_);
    filter->addStretch(1);
    filter->addWidget(count_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addLayout(filter);
    layout->addWidget(table_, 1);
    layout->addWidget(status_);
    layout->addLayout(buttons);
    resize(760, 560);
}

void SetCompareWindow::setHeading(const QString& text) {
    heading_->setText(text);
}

void SetCompareWindow::showRows(const std::vector<paramsets::CompareRow>& rows) {
    rows_ = rows;
    // Signals stay blocked while every cell is replaced, so itemChanged does not recount once per
    // cell; countTicks runs once at the end instead.
    const QSignalBlocker quiet(table_);
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const paramsets::CompareRow& row = rows[static_cast<std::size_t>(r)];
        auto* tick = cell({});
        // A row that cannot be written gets an empty cell without a check box, and ticked() skips
        // it by that missing flag.
        if (row.tickable) {
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            tick->setCheckState(Qt::Checked);
        }
        table_->setItem(r, kTick, tick);
        table_->setItem(r, kRegister, cell(QString::number(row.reg)));
        table_->setItem(r, kCaption, cell(qs(row.caption)));
        table_->setItem(r, kMeter, cell(qs(row.meterText)));
        table_->setItem(r, kFile, cell(qs(row.fileText)));
        table_->setItem(r, kDiffers, cell(row.differs ? "differs" : ""));
        table_->setItem(r, kNote, cell(qs(row.note)));
        // The background is set only after all seven cells exist, because item(r, c) returns null
        // for a cell not yet set.
        for (int c = 0; c < kColumnCount; ++c) {
            table_->item(r, c)->setBackground(row.differs ? QBrush(kDifferent) : QBrush());
        }
    }
    // The filter is applied again because the rows are new, keeping whatever the check box says.
    showOnlyDifferences(onlyDifferences_->isChecked());
    countTicks();
}

std::vector<int> SetCompareWindow::ticked() const {
    std::vector<int> registers;
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QTableWidgetItem* tick = table_->item(r, kTick);
        // A row counts only when its cell is checkable and checked; rows_.at throws if rows_ and
        // the table ever disagree in length.
        if (tick != nullptr && (tick->flags() & Qt::ItemIsUserCheckable) && tick->checkState() == Qt::Checked) {
            registers.push_back(rows_.at(static_cast<std::size_t>(r)).reg);
        }
    }
    return registers;
}

void SetCompareWindow::setWriting(bool writing, int total) {
    writing_ = writing;
    write_->setEnabled(!writing);
    cancel_->setEnabled(writing);
    // Disabling the table freezes the tick boxes, so the registers being written cannot change
    // mid-run.
    table_->setEnabled(!writing);
    if (writing) {
        // A total of 0 would give a 0..0 range, which QProgressBar shows as a busy bar; clamping
        // to 1 keeps a plain bar. When writing ends, the range and text stay as the run left them.
        progress_->setRange(0, std::max(total, 1));
        progress_->setValue(0);
        progress_->setTextVisible(true);
    }
}

void SetCompareWindow::setProgress(int done) {
    progress_->setValue(done);
}

void SetCompareWindow::setStatus(const QString& text) {
    status_->setText(text);
}

void SetCompareWindow::showOnlyDifferences(bool only) {
    for (int r = 0; r < table_->rowCount(); ++r) {
        // A row is hidden only while the filter is on and the row does not differ; turning the
        // filter off shows every row again.
        table_->setRowHidden(r, only && !rows_.at(static_cast<std::size_t>(r)).differs);
    }
}

void SetCompareWindow::countTicks() {
    // While a run is on, Write must stay disabled as setWriting left it, so a tick change cannot
    // enable it.
    if (writing_) return;
    const int ticks = static_cast<int>(ticked().size());
    write_->setEnabled(ticks > 0);
    // The count text comes from differenceCount, given all rows and the number ticked.
    count_->setText(qs(paramsets::differenceCount(rows_, ticks)));
}

void SetCompareWindow::closeEvent(QCloseEvent* event) {
    // closing is emitted before the close is accepted, so the owner hears it while the window
    // still exists; the window is deleted afterwards.
    Q_EMIT closing();
    event->accept();
}

}  // namespace dalmora
