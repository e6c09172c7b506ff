/*
 * Edits the model, ID and description of each meter slot and runs the Auto Scan list that the
 * engine fills through the ScanList methods. The constructor builds one frame per slot in a
 * four-column grid plus the scan list, then load() fills the frames from the shared slots and
 * builds an empty scan list. Start saves the line's baud in Saved_Baud and sets the engine to
 * scan; Stop, or closing the window during a scan, restores that baud and restarts polling. A
 * double click copies a found model and station into the first free frame. The frames' texts reach
 * the shared slots only when the window closes.
 */
#include "settings/fm_table_setting.h"

#include <QBrush>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

#include "console/engine.h"
#include "console/panel_settings.h"
#include "console/scan_rules.h"
#include "link/text.h"
#include "settings/twip_layout.h"

namespace dalmora {

namespace {

constexpr std::string_view kLoadPlace = "At FM_TableSetting_Load()";
const QColor kCaptionColour(0x21, 0x84, 0xA9);   // &H00A98421& is blue-green-red
const QColor kOtherBaudColour(0xFF, 0xD8, 0xA0);  // a find the line cannot poll at its rate
constexpr const char* kScanHeaders[] = {"ID", "19.2K", "9.6K", "4.8K", "2.4K"};
constexpr int kScanColumnWidths[] = {500, 800, 800, 800, 800};

// "---" and then the stations "001" to "255", 256 entries; each number is padded to three digits,
// so 7 gives "007".
QStringList idEntries() {
    QStringList entries{"---"};
    for (int id = 1; id <= 255; ++id) entries << QString("%1").arg(id, 3, 10, QChar('0'));
    return entries;
}

// The view need not end in a terminating zero, so its length is passed explicitly.
QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

FM_TableSetting::FM_TableSetting(ConsoleAccess console, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      console_(std::move(console)) {
    setObjectName("FM_TableSetting");
    setWindowTitle("Panel Settings");
    setAttribute(Qt::WA_DeleteOnClose);
    const TwipLayout twips(logicalDpiX());
    setFixedSize(twips.size(15345, 6015));

    QStringList models;
    for (const std::string_view model : kPanelModelChoices) models << qtText(model);
    const QStringList ids = idEntries();
    constexpr int kFrameLefts[] = {105, 2835, 5565, 8295};
    constexpr int kFrameTops[] = {105, 1575, 3045, 4515};
    constexpr int kRowTops[] = {315, 630, 945};
    const char* kLabels[] = {"Modle Number", "ID", "Describe"};
    const char* kLabelNames[] = {"Label3", "Label1", "Label2"};
    for (int i = 0; i < kSlotCount; ++i) {
        auto* frame = new QGroupBox(QString("Meter %1").arg(i + 1), this);
        frame->setObjectName(QString("Frame1(%1)").arg(i));
        // Four frames to a row: slot 5 gets left 2835 (5 % 4 = 1) and top 1575 (5 / 4 = 1).
        frame->setGeometry(twips.rect(kFrameLefts[i % 4], kFrameTops[i / 4], 2640, 1380));
        for (int r = 0; r < 3; ++r) {
            auto* label = new QLabel(kLabels[r], frame);
            label->setObjectName(QString("%1(%2)").arg(kLabelNames[r]).arg(i));
            label->setAlignment(Qt::AlignCenter);
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, kCaptionColour);
            label->setPalette(palette);
            label->setGeometry(twips.rect(105, kRowTops[r], 1170, 300));
            fitCaption(*label, label->text(), label->width());
        }
        auto* model = new QComboBox(frame);
        model->setObjectName(QString("Combo_ModleNumber(%1)").arg(i));
        model->setEditable(true);
        model->setInsertPolicy(QComboBox::NoInsert);
        model->addItems(models);
        model->setGeometry(twips.rect(1365, kRowTops[0], 1170, 300));
        auto* id = new QComboBox(frame);
        id->setObjectName(QString("Combo_ID(%1)").arg(i));
        id->setEditable(true);
        id->setInsertPolicy(QComboBox::NoInsert);
        id->addItems(ids);
        id->setGeometry(twips.rect(1365, kRowTops[1], 1170, 300));
        auto* describe = new QLineEdit("---", frame);
        describe->setObjectName(QString("Text_Describe(%1)").arg(i));
        describe->setGeometry(twips.rect(1365, kRowTops[2], 1170, 300));
        models_[static_cast<std::size_t>(i)] = model;
        ids_[static_cast<std::size_t>(i)] = id;
        describes_[static_cast<std::size_t>(i)] = describe;
    }

    auto* scan = new QGroupBox("Auto Scan", this);
    scan->setObjectName("Frame4");
    scan->setGeometry(twips.rect(11025, 105, 4215, 5790));
    list_ = new QTreeWidget(scan);
    list_->setObjectName("ListView1");
    list_->setGeometry(twips.rect(105, 315, 4005, 4845));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setToolTip("Double click a meter found to give it to the first free \"Meter n\"");
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        // The tree's row index is zero-based and stations start at 1; column 0 is the ID column,
        // so a double click there passes -1, which assignFromScan treats as no clicked cell.
        assignFromScan(list_->indexOfTopLevelItem(item) + 1, column - 1);
    });
    startStop_ = new QPushButton("Start", scan);
    startStop_->setObjectName("Command1");
    startStop_->setGeometry(twips.rect(105, 5250, 1275, 435));
    connect(startStop_, &QPushButton::clicked, this, [this] { startOrStop(); });
    // A full scan runs close to a minute: the operator sees how far it is.
    progress_ = new QProgressBar(scan);
    progress_->setObjectName("Scan_Progress");
    // The bar runs from 0 to the total number of probes of a full scan; setCell sets it from the
    // row and column just probed.
    progress_->setRange(0, kScanProbeCount);
    progress_->setValue(0);
    progress_->setTextVisible(true);
    progress_->setGeometry(twips.rect(1485, 5250, 2625, 210));
    progressText_ = new QLabel(scan);
    progressText_->setObjectName("Scan_Progress_Text");
    progressText_->setGeometry(twips.rect(1485, 5475, 2625, 210));

    load();
}

void FM_TableSetting::load() {
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        // Each slot is filled inside its own try, so a failure is reported for that slot and the
        // remaining slots are still shown.
        try {
            const Slot& slot = console_.state.slots[i];
            models_[i]->setEditText(QString::fromStdString(slot.Slot_Model));
            ids_[i]->setEditText(QString::fromStdString(slot.Slot_ID));
            describes_[i]->setText(QString::fromStdString(slot.Slot_Description));
            // A long text shows its beginning, not its end.
            models_[i]->lineEdit()->setCursorPosition(0);
            describes_[i]->setCursorPosition(0);
        } catch (const std::exception& error) {
            reportError(console_.notifier, kLoadPlace, Error(51, error.what()));
        }
    }
    buildScanList();
}

// Used at load and at each Start: every station row is recreated empty, and the progress bar, its
// text and the found count start again from zero.
void FM_TableSetting::buildScanList() {
    list_->clear();
    const TwipLayout twips(logicalDpiX());
    list_->setColumnCount(5);
    QStringList headers;
    for (const char* header : kScanHeaders) headers << header;
    list_->setHeaderLabels(headers);
    for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, twips.length(kScanColumnWidths[c]));
    QList<QTreeWidgetItem*> rows;
    for (int station = 1; station <= kScanStationCount; ++station) {
        // Row n holds station n in the ID column, which is why the other methods look a station up
        // at row - 1.
        rows << new QTreeWidgetItem(QStringList{QString::number(station)});
    }
    list_->addTopLevelItems(rows);
    progress_->setValue(0);
    progressText_->clear();
    found_ = 0;
}

// Row is the 1-based station and column the 0-based baud index; a row that does not exist or a
// column outside the baud range is ignored without touching progress or the count.
void FM_TableSetting::setCell(int row, int column, const std::string& text) {
    QTreeWidgetItem* item = list_->topLevelItem(row - 1);
    if (item == nullptr || column < 0 || column >= kScanBaudCount) return;
    const QString cell = QString::fromStdString(text);
    item->setText(column + 1, cell);
    item->setToolTip(column + 1, cell);  // a long model name does not fit the column
    // Every call whose text names a meter adds one to found_, which the progress text shows.
    if (scanCellFoundMeter(text)) ++found_;
    const std::string_view baud = kScanBauds[column];
    // Saved_Baud holds the line's own rate while the scan runs.
    if (scanCellFoundMeter(text) && !console_.state.Saved_Baud.empty() && console_.state.Saved_Baud != baud) {
        item->setBackground(column + 1, QBrush(kOtherBaudColour));
        item->setToolTip(column + 1, QString("%1 answers at %2 baud, the line runs at %3 baud: it cannot be "
                                             "polled until the line's or the meter's baud is changed")
                                         .arg(cell, qtText(baud), QString::fromStdString(console_.state.Saved_Baud)));
    }
    // Clamped so a value outside 0 to the probe count never reaches the bar.
    progress_->setValue(std::clamp(scanProbesDone(row, column), 0, kScanProbeCount));
    progressText_->setText(QString("ID %1 at %2; %3 found").arg(row).arg(qtText(baud)).arg(found_));
}

// Row is 1-based like setCell; a station with no row is ignored.
void FM_TableSetting::selectRow(int row) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row - 1)) list_->setCurrentItem(item);
}

void FM_TableSetting::scrollToRow(int row) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row - 1)) list_->scrollToItem(item);
}

void FM_TableSetting::setStartStopCaption(const std::string& text) {
    startStop_->setText(QString::fromStdString(text));
}

int FM_TableSetting::scanProgress() const {
    return progress_->value();
}

void FM_TableSetting::startOrStop() {
    SharedState& state = console_.state;
    // With the port closed the button does nothing, since a scan needs the line.
    if (!console_.port.isOpen()) return;
    if (startStop_->text() == "Start") {
        startStop_->setText("Stop");
        // The operator's rate is kept before the engine starts changing the line's baud, so Stop
        // or a close can put it back.
        state.Saved_Baud = state.serial.Baud_Rate;
        buildScanList();
        state.Engine_State = engine_state::kScanStart;
        return;
    }
    startStop_->setText("Start");
    // The log entry is written only when Restore_Saved_Baud reports that it put a rate back.
    if (Restore_Saved_Baud(state, console_.port)) {
        console_.events.record(EventLog::kNoSlot,
                               "Scan stopped; the line is back at " + state.serial.Baud_Rate + " baud");
    }
    state.Engine_State = engine_state::kStartPolling;
}

void FM_TableSetting::assignFromScan(int station, int column) {
    QTreeWidgetItem* item = list_->topLevelItem(station - 1);
    if (item == nullptr) return;
    // The clicked cell when it holds a find, else the find at the line's rate, else the first.
    std::vector<int> order;
    if (column >= 0 && column < kScanBaudCount) order.push_back(column);
    // During a scan Saved_Baud holds the line's own rate; otherwise the settings in force give it.
    const std::string lineBaud = console_.state.Saved_Baud.empty() ? console_.state.serial.Baud_Rate
                                                                   : console_.state.Saved_Baud;
    for (int c = 0; c < kScanBaudCount; ++c) {
        if (kScanBauds[c] == lineBaud) order.push_back(c);
    }
    for (int c = 0; c < kScanBaudCount; ++c) order.push_back(c);
    QString model;
    for (const int c : order) {
        const QString text = item->text(c + 1);
        // The first entry of kPanelModelChoices is skipped, so that entry never counts as a found
        // model.
        const bool offered = std::any_of(kPanelModelChoices.begin() + 1, kPanelModelChoices.end(),
                                         [&text](std::string_view m) { return qtText(m) == text; });
        if (offered) {
            model = text;
            break;
        }
    }
    // A row with no cell naming an offered model changes nothing.
    if (model.isEmpty()) return;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        // A frame is free when its model text, trimmed, equals kNone; frames are tried from slot 0
        // upward and only the first free one is filled.
        if (trimmed(models_[i]->currentText().toStdString()) != kNone) continue;
        models_[i]->setEditText(model);
        models_[i]->lineEdit()->setCursorPosition(0);
        // The station is padded to three digits so it matches an entry of the ID list.
        ids_[i]->setEditText(QString("%1").arg(station, 3, 10, QChar('0')));
        return;
    }
    console_.notifier.beep();  // every frame holds a meter already
}

void FM_TableSetting::closeEvent(QCloseEvent* event) {
    // Guarded so that the assignments are taken over once even if a close event arrives more than
    // once.
    if (!closed_) {
        closed_ = true;
        takeOverAssignments();
    }
    event->accept();
    QWidget::closeEvent(event);
}

void FM_TableSetting::takeOverAssignments() {
    SharedState& state = console_.state;
    // Each frame's model, ID and description are read as the combos and fields show them, typed
    // text included.
    std::array<SlotAssignment, kSlotCount> frames;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        frames[i] = {models_[i]->currentText().toStdString(), ids_[i]->currentText().toStdString(),
                     describes_[i]->text().toStdString()};
    }
    const std::vector<int> reassigned = Take_Slot_Assignments(state, frames);
    for (const int slot : reassigned) {
        // Each callback is called only when set, so a caller that leaves one empty is not
        // affected.
        if (console_.slotReassigned) console_.slotReassigned(slot);
        // Its next write would be encoded for the old model and sent to the new station.
        if (slot == state.Window_Slot && console_.closeParameterWindow) console_.closeParameterWindow();
    }
    // Tiles are repainted once after all reassigned slots are handled, then the slot records are
    // saved with their result discarded.
    if (console_.repaintTiles) console_.repaintTiles();
    (void)Save_Slot_Records(state, console_.programFolder.toStdString(), console_.notifier);
    // Only a scan still running holds a saved baud: the line goes back to the operator's rate.
    if (Restore_Saved_Baud(state, console_.port)) {
        console_.events.record(EventLog::kNoSlot, "Scan stopped with the panel settings; the line is back at " +
                                                      state.serial.Baud_Rate + " baud");
        // Polling restarts only when a scan's baud was restored; otherwise the engine state is
        // left as it is.
        state.Engine_State = engine_state::kStartPolling;
    }
}

}  // namespace dalmora
