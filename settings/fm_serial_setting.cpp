/*
 * Shows the computer's serial devices and five editable line settings (port, baud, stop, data,
 * parity), and applies them to the running console. The constructor builds the widgets and calls
 * load(), which reads record 1 into the shared state, copies it into the combos and into copy_,
 * then lists the devices. Clicks and combo choices refresh the buttons, which are enabled only
 * while some combo text differs from the shared settings. Apply writes the combos into both the
 * shared state and copy_, reopens or closes the port, saves record 1 and starts or stops polling.
 * Cancel puts copy_ back into the shared state and the combos.
 */
#include "settings/fm_serial_setting.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "console/com_port_name.h"
#include "console/engine.h"
#include "console/port_control.h"
#include "console/scan_rules.h"
#include "console/settings_file.h"
#include "settings/twip_layout.h"

namespace dalmora {

namespace {

constexpr std::string_view kLoadPlace = "At FM_SerialSetting_Load()";
constexpr std::string_view kSearchPlace = "At Read_ComPort_Control()";
constexpr std::string_view kApplyPlace = "At Control_RS232_Setting_Ok()";
constexpr int kRecordSerial = 1;

// "COM1" to "COM32" and then "CLOSE", 33 entries; "CLOSE" is the choice that keeps the line shut
// when settings are applied.
QStringList portEntries() {
    QStringList entries;
    for (int n = 1; n <= 32; ++n) entries << QStringLiteral("COM%1").arg(n);
    entries << "CLOSE";
    return entries;
}

// Maps a Field index to its member, so the five combos can be walked by index; 2 gives Stop_Bits,
// and 4 or any index not listed gives Parity_Name.
std::string& fieldOf(SerialSettings& settings, int field) {
    switch (field) {
        case 0: return settings.Port_Name;
        case 1: return settings.Baud_Rate;
        case 2: return settings.Stop_Bits;
        case 3: return settings.Data_Bits;
        default: return settings.Parity_Name;
    }
}

// Runs one step so that a failure is reported under `place` and does not leave the window; an
// Error is caught first and keeps its own report, while any other std::exception is wrapped with
// its what() text.
template <typename Step>
void guarded(Notifier& notifier, std::string_view place, Step&& step) {
    try {
        step();
    } catch (const Error& error) {
        reportError(notifier, place, error);
    } catch (const std::exception& error) {
        reportError(notifier, place, Error(51, error.what()));
    }
}

}  // namespace

FM_SerialSetting::FM_SerialSetting(ConsoleAccess console, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      console_(std::move(console)) {
    setObjectName("FM_SerialSetting");
    setWindowTitle("Serial Setting");
    // The window is modeless and frees itself when closed, so nothing else may keep a pointer to
    // it past its close.
    setAttribute(Qt::WA_DeleteOnClose);
    const TwipLayout twips(logicalDpiX());
    setFixedSize(twips.size(4530, 5895));

    auto* frame = new QGroupBox("Available ComPort / Communication settings", this);
    frame->setObjectName("Frame1");
    frame->setGeometry(twips.rect(105, 105, 4320, 5685));
    fitCaption(*frame, frame->title(), frame->width() - twips.length(240));

    list_ = new QTreeWidget(frame);
    list_->setObjectName("ListView1");
    list_->setGeometry(twips.rect(105, 315, 4110, 2955));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setColumnCount(2);
    list_->setHeaderLabels({"Name", "Number"});
    list_->setColumnWidth(0, twips.length(3000));
    list_->setColumnWidth(1, twips.length(1000));
    connect(list_, &QTreeWidget::itemClicked, this, [this] { onListClicked(); });

    search_ = new QPushButton("Search", frame);
    search_->setObjectName("Command1(0)");
    search_->setGeometry(twips.rect(2415, 3360, 1800, 435));
    connect(search_, &QPushButton::clicked, this, [this] { Read_ComPort_Control(); });

    auto* line = new QFrame(frame);
    line->setObjectName("Line1");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(twips.rect(105, 3885 - 15, 4095, 30));

    const char* labels[kFieldCount] = {"ComPort", "Baud rate", "Stop bit", "Data bit", "Party bit"};
    const char* names[kFieldCount] = {"Combo_Control_Port", "Combo_Control_Baud", "Combo_Control_Stop",
                                      "Combo_Control_Data", "Combo_Control_Party"};
    const QStringList entries[kFieldCount] = {portEntries(),
                                              {"2400", "4800", "9600", "19200", "38400", "57600"},
                                              {"1", "2"},
                                              {"7", "8"},
                                              {"Even", "Mark", "None", "Odd", "Space"}};
    for (int i = 0; i < kFieldCount; ++i) {
        const int top = 3990 + 315 * i;
        auto* label = new QLabel(labels[i], frame);
        label->setObjectName(QString("Label1(%1)").arg(i));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(twips.rect(105, top, 960, 300));
        auto* combo = new QComboBox(frame);
        combo->setObjectName(names[i]);
        // Editable with NoInsert: the operator may type a value that is not in the list, and it is
        // used as typed without being added to the list.
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(entries[i]);
        // Only a placeholder; load() overwrites it with the stored settings unless that step
        // fails.
        combo->setEditText("Combo_Set");
        combo->setGeometry(twips.rect(1155, top, 1170, 300));
        connect(combo, &QComboBox::activated, this, [this, i] { onComboChosen(static_cast<Field>(i)); });
        combos_[static_cast<std::size_t>(i)] = combo;
    }

    apply_ = new QPushButton("Close", frame);
    apply_->setObjectName("Command1(1)");
    apply_->setGeometry(twips.rect(2415, 4620, 1800, 435));
    // Both buttons start disabled and are enabled by updateButtons() once a combo differs from the
    // settings in force.
    apply_->setEnabled(false);
    connect(apply_, &QPushButton::clicked, this, [this] { Control_RS232_Setting_Ok(); });

    cancel_ = new QPushButton("Cancel", frame);
    cancel_->setObjectName("Command1(2)");
    cancel_->setGeometry(twips.rect(2415, 5145, 1800, 435));
    cancel_->setEnabled(false);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });

    load();
}

void FM_SerialSetting::load() {
    // The result of Read_Record is discarded; a failure is reported by the call itself or by
    // guarded(), and the combos are then filled from whatever the shared state holds.
    guarded(console_.notifier, kLoadPlace, [this] {
        (void)Read_Record(console_.state, console_.programFolder.toStdString(), kRecordSerial, console_.notifier,
                          kLoadPlace);
    });
    // A separate guarded step, so the combos and copy_ are still filled when reading the record
    // failed.
    guarded(console_.notifier, kLoadPlace, [this] {
        setCombos(console_.state.serial);
        copy_ = console_.state.serial;
    });
    Read_ComPort_Control();
}

void FM_SerialSetting::Read_ComPort_Control() {
    // Each search starts from an empty list, so pressing Search again never doubles the rows.
    list_->clear();
    list_->setHeaderLabels({"Name", "Number"});
    guarded(console_.notifier, kSearchPlace, [this] {
        // An unset deviceNames callback gives an empty list rather than a call through an empty
        // std::function.
        const QStringList devices = console_.deviceNames ? console_.deviceNames() : QStringList{};
        for (const QString& device : devices) {
            const std::optional<ComPortCells> cells = cutComPortName(device.toStdString());
            // A device name that cutComPortName cannot split is left out of the list.
            if (!cells) continue;
            auto* row = new QTreeWidgetItem(list_);
            row->setText(0, QString::fromStdString(cells->name));
            row->setText(1, QString::fromStdString(cells->number));
            // The full device name stays reachable as the tooltip of the Name cell.
            row->setToolTip(0, device);
        }
    });
}

void FM_SerialSetting::onListClicked() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    // The "Number" cell of the clicked row becomes the port combo's text; nothing is applied until
    // Close is pressed.
    combos_[kPort]->setEditText(selected.front()->text(1));
    updateButtons();
}

void FM_SerialSetting::onComboChosen(Field field) {
    fieldOf(copy_, field) = fieldOf(console_.state.serial, field);
    updateButtons();
}

// Exact string comparison of each of the five combo texts with the same field of the settings in
// force; one differing field is enough to enable both Close and Cancel.
void FM_SerialSetting::updateButtons() {
    const auto texts = comboTexts();
    bool differs = false;
    for (int i = 0; i < kFieldCount; ++i) differs = differs || texts[static_cast<std::size_t>(i)] != fieldOf(console_.state.serial, i);
    apply_->setEnabled(differs);
    cancel_->setEnabled(differs);
}

std::array<std::string, FM_SerialSetting::kFieldCount> FM_SerialSetting::comboTexts() const {
    std::array<std::string, kFieldCount> texts;
    // For an editable combo currentText() is the edit text, so a typed value is read even when it
    // matches no list entry.
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = combos_[i]->currentText().toStdString();
    return texts;
}

void FM_SerialSetting::setCombos(const SerialSettings& settings) {
    // A local copy because fieldOf() needs a non-const reference; the caller's settings are not
    // changed.
    SerialSettings shown = settings;
    for (int i = 0; i < kFieldCount; ++i) {
        combos_[static_cast<std::size_t>(i)]->setEditText(QString::fromStdString(fieldOf(shown, i)));
    }
}

// The settings in force and the window's copy, from the combos.
void FM_SerialSetting::takeCombos() {
    // Read once, then written into both structures, so the shared settings and copy_ hold the same
    // five values afterwards.
    const auto texts = comboTexts();
    for (int i = 0; i < kFieldCount; ++i) {
        fieldOf(console_.state.serial, i) = texts[static_cast<std::size_t>(i)];
        fieldOf(copy_, i) = texts[static_cast<std::size_t>(i)];
    }
}

void FM_SerialSetting::Control_RS232_Setting_Ok() {
    SharedState& state = console_.state;
    // Disabled first: the combos are about to equal the settings in force, which is the state
    // updateButtons() would also report.
    apply_->setEnabled(false);
    cancel_->setEnabled(false);
    takeCombos();
    // A scan running now gives the line back at the rate just chosen, not at the old one.
    if (!state.Saved_Baud.empty()) state.Saved_Baud = state.serial.Baud_Rate;
    try {
        // Closed even when it is not open: the cause of an earlier failed open is forgotten.
        console_.port.close();
        // "CLOSE" means the port stays closed after the close above; any other name is turned into
        // a port number and opened with the line settings as text.
        if (state.serial.Port_Name != "CLOSE") {
            console_.port.open(portNumberOf(state.serial.Port_Name), portSettingsText(state.serial));
        }
    } catch (const Error& error) {
        // The port is out of reach: the line is kept closed, and so it is saved, until the
        // operator applies a port that works.
        combos_[kPort]->setEditText("CLOSE");
        // Copies the "CLOSE" just put in the port combo into the shared state and copy_, so the
        // save below records a closed line.
        takeCombos();
        console_.host.setMainStatus(EngineHost::kStatusPanel, "Serial port is not open !");
        reportError(console_.notifier, kApplyPlace, error);
    }
    // After a failed open this saves "CLOSE". A file that cannot be written is reported by
    // itself; the line works all the same.
    (void)Save_Record(state, console_.programFolder.toStdString(), kRecordSerial, console_.notifier, kApplyPlace);

    // The line is judged by the port itself, not by the name, since opening may have failed.
    if (!console_.port.isOpen()) {
        if (state.serial.Port_Name == "CLOSE") {
            console_.host.setMainStatus(EngineHost::kStatusPanel, "Serial port is close !");
            // With "CLOSE" chosen polling stops and the engine state is left unchanged.
            if (console_.runPollTimer) console_.runPollTimer(false);
            return;
        }
        // Reached when the port is not open although its name is not "CLOSE"; polling is still
        // restarted below.
        console_.host.setMainStatus(EngineHost::kStatusPanel, "Serial port is not open !");
    }
    // The engine is set to start polling afresh, and the poll timer is started if it was stopped.
    state.Engine_State = engine_state::kStartPolling;
    if (console_.runPollTimer) console_.runPollTimer(true);
}

// Only the shared settings and the combos return to copy_; the port is left as it is.
void FM_SerialSetting::cancel() {
    apply_->setEnabled(false);
    cancel_->setEnabled(false);
    console_.state.serial = copy_;
    setCombos(copy_);
}

}  // namespace dalmora
