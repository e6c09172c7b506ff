#include "console/qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include <algorithm>
#include <chrono>

#include "console/model_codes.h"
#include "console/notifier.h"
#include "console/port_control.h"
#include "console/qt/events_window.h"
#include "console/qt/status_panel.h"
#include "console/settings_file.h"
#include "console/slot_rules.h"
#include "link/qt/qt_serial_port.h"
#include "panel/qt/cursor_file.h"
#include "panel/qt/svg_tile_canvas.h"
#include "panel/qt/tile_widget.h"
#include "paramwin/layouts.h"
#include "paramwin/parameter_window.h"
#include "settings/console_access.h"
#include "settings/fm_serial_setting.h"
#include "settings/fm_table_setting.h"
#include "shell/about.h"
#include "shell/twips.h"

namespace dalmora {

namespace {

constexpr std::string_view kLoadPlace = "At FM_Main_Load()";
constexpr std::string_view kUnloadPlace = "At FM_Main_Unload()";
constexpr int kDesignInterval = 100;  // ms, until the engine chooses one for the baud rate

// Tile grid in the 1000 x 1000 space of the tile area.
constexpr int kTileOrigin = 20;
constexpr int kTilePitch = 245;
constexpr int kTileSize = 225;
constexpr int kUnits = 1000;

// Tile units.
constexpr TileRect kWholeTile{0, 0, 1000, 1000};
constexpr TileRect kRecIndicator{779, 914, 118, 46};
constexpr int kRecLeft = 822, kRecRight = 949, kRecTop = 883, kRecBottom = 975;

// Parameter window object names by model, in the order a double click tests the models.
std::string parameterWindowName(std::string_view model) {
    if (model == "N5,N6,N8") return "FM_N5_Parameter";
    return "FM_" + std::string(model) + "_Parameter";
}

// Runs one statement of the load or unload; a failure is reported and the next statement runs.
template <typename Step>
void guarded(Notifier& notifier, std::string_view place, Step&& step) {
    try {
        step();
    } catch (const Error& error) {
        reportError(notifier, place, error);
    } catch (const std::exception& error) {
        reportError(notifier, place, Error(51, error.what()));  // internal error
    }
}

}  // namespace

MainWindow::MainWindow(SharedState& state, const ProgramFolders& folders, const MainWindowParts& parts,
                       QWidget* parent)
    : QMainWindow(parent),
      state_(state),
      folders_(folders),
      programFolder_(folders.program),
      port_(parts.port),
      notifier_(parts.notifier),
      events_(parts.events),
      health_(parts.health),
      journal_(parts.journal),
      canvas_(new SvgTileCanvas(this)) {
    setObjectName("FM_Main");
    setWindowTitle("Dalmora");
    const double dpi = logicalDpiX();
    resize(twipsToPixels(10620, dpi), twipsToPixels(9030, dpi));

    timer_.setObjectName("Timer_Read");
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kDesignInterval);
    connect(&timer_, &QTimer::timeout, this, &MainWindow::Timer_Read_Timer);
    early_.setSingleShot(true);
    early_.setTimerType(Qt::PreciseTimer);
    connect(&early_, &QTimer::timeout, this, [this] {
        // Stopped meanwhile (settings applied, the port set to CLOSE): no tick.
        if (!timer_.isActive()) return;
        if (std::chrono::steady_clock::now() < earlyAt_) {
            early_.start(1);  // the whole milliseconds were not quite all of it
            return;
        }
        Timer_Read_Timer();
        // The interval, now the time-out of the request this tick sent, counts from its sending.
        if (timer_.isActive()) timer_.start();
    });

    handCursor_ = loadCursorFile(folders_.pictures + "/HAND-M.cur");

    buildMenus();
    buildTiles();

    auto* bar = new QStatusBar(this);
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(true);
    panel1_ = new StatusPanel(bar);
    panel1_->setObjectName("StatusBar1_Panel1");
    panel1_->setFixedWidth(200);
    panel2_ = new StatusPanel(bar);
    panel2_->setObjectName("StatusBar1_Panel2");
    // A long error text is cut at the window's edge; it must never widen the window, which
    // would lay the tiles out anew and wipe every meter's digits.
    panel2_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Why the port does not open, where panel 1 stands: no meter is polled meanwhile, so the
    // slot there has nothing to say. As wide as its few words, never wider than the window lets it.
    portPanel_ = new QLabel(bar);
    portPanel_->setObjectName("StatusBar1_Port");
    portPanel_->setMinimumWidth(1);
    portPanel_->setStyleSheet("color: #b3261e;");
    portPanel_->hide();
    bar->addWidget(panel1_);
    bar->addWidget(portPanel_);
    bar->addWidget(panel2_, 1);
    setStatusBar(bar);
}

MainWindow::~MainWindow() {
    timer_.stop();
    early_.stop();
}

void MainWindow::attach(PollEngine& engine, RecordWriter& records) {
    engine_ = &engine;
    records_ = &records;
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("File");
    file->setObjectName("Menu_File");
    // The file commands are there for what a later version may offer; none can be reached.
    const auto disabledSubmenu = [file](const QString& title, const QStringList& items) {
        QMenu* sub = file->addMenu(title);
        for (const QString& item : items) sub->addAction(item);
        sub->menuAction()->setEnabled(false);
    };
    disabledSubmenu("New", {"Setting", "Parameter", "Record"});
    disabledSubmenu("Open", {"Setting", "Parameter", "Record"});
    disabledSubmenu("Close", {"Record"});
    file->addSeparator();
    disabledSubmenu("Save As", {"Setting", "Parameter", "Record"});
    file->addSeparator();
    QAction* exitAction = file->addAction("Exit");
    exitAction->setObjectName("Menu_Exit");
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* setting = settingMenu_ = menuBar()->addMenu("Setting");
    setting->setObjectName("Menu_Setting");
    QAction* communication = setting->addAction("Communication");
    communication->setObjectName("Menu_Communication");
    connect(communication, &QAction::triggered, this, &MainWindow::openSerialSetting);
    QAction* panel = setting->addAction("Panel");
    panel->setObjectName("Menu_Panel");
    connect(panel, &QAction::triggered, this, &MainWindow::openTableSetting);

    QMenu* view = viewMenu_ = menuBar()->addMenu("View");
    view->setObjectName("Menu_View");
    QAction* events = view->addAction("Events");
    events->setObjectName("Menu_Events");
    connect(events, &QAction::triggered, this, &MainWindow::openEventsWindow);

    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("Menu_Help");
    help->addAction("Help")->setObjectName("Menu_HelpHelp");
    QAction* aboutAction = help->addAction("About");
    aboutAction->setObjectName("Menu_About");
    connect(aboutAction, &QAction::triggered, this,
            [this] { showAbout(about_, QCoreApplication::applicationVersion(), this, folderLines(folders_)); });
}

void MainWindow::buildTiles() {
    picAll_ = new QWidget(this);
    picAll_->setObjectName("Pic_All");
    picAll_->setAutoFillBackground(true);
    setCentralWidget(picAll_);
    canvas_->setBackground(palette().color(QPalette::Window));
    for (int i = 0; i < kSlotCount; ++i) {
        auto* tile = new TileWidget(*canvas_, i, picAll_);
        tile->setObjectName(QString("Pic_Control(%1)").arg(i));
        tile->setMouseTracking(true);
        connect(tile, &TileWidget::tileMouseMoved, this, &MainWindow::onTileMouseMoved);
        connect(tile, &TileWidget::tileMousePressed, this, &MainWindow::onTileMousePressed);
        connect(tile, &TileWidget::tileDoubleClicked, this,
                [this](int slot, QPoint) { onTileDoubleClicked(slot); });
        connect(tile, &TileWidget::tileMenuRequested, this, &MainWindow::onTileMenuRequested);
        tiles_[static_cast<std::size_t>(i)] = tile;
    }
}

void MainWindow::load() {
    guarded(notifier_, kLoadPlace, [this] { Build_Model_Code_Table(state_); });
    guarded(notifier_, kLoadPlace, [this] { notifier_.beep(); });
    // Reads the eight records, fills in the defaults, writes them back and derives the slot
    // table; its own failures are reported under the same place.
    guarded(notifier_, kLoadPlace,
            [this] { Load_Settings(state_, programFolder_.toStdString(), notifier_); });
    state_.Window_Slot = kNoWindowSlot;
    state_.Poll_Slot = 0;
    guarded(notifier_, kLoadPlace, [this] { Open_Port(port_, state_.serial); });
    guarded(notifier_, kLoadPlace, [this] { events_.record(EventLog::kNoSlot, startText()); });
    guarded(notifier_, kLoadPlace, [this] {
        if (port_.isOpen()) {
            setMainStatus(kStatusPanel, "");
            state_.Engine_State = engine_state::kStartPolling;
            timer_.start();
        } else if (state_.serial.Port_Name == "CLOSE") {
            setMainStatus(kStatusPanel, "Serial port is close !");
        } else {
            // The engine's first check fails with a port error and opens the port again, so
            // a port plugged in later is found without a restart.
            setMainStatus(kStatusPanel, "Serial port is not open !");
            state_.Engine_State = engine_state::kStartPolling;
            timer_.start();
        }
    });
    layoutTiles();
}

// The journal's first line of a run: the program and the line it watches.
std::string MainWindow::startText() const {
    std::string text = "Dalmora";
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty()) text += " " + version.toStdString();
    text += " started on " + state_.serial.Port_Name;
    if (state_.serial.Port_Name != "CLOSE") {
        text += " " + portSettingsText(state_.serial) + (port_.isOpen() ? ", port open" : ", port not open");
    }
    return text;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (const QScreen* screen = this->screen(); screen != nullptr && !event->spontaneous()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    layoutTiles();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    layoutTiles();
}

// Tiles stretch with the window (they need not stay square). A layout leaves every tile with
// the bare front panel and, for a slot with a station, its REC indicator; digits and lamps come
// back with the slot's next good poll.
void MainWindow::layoutTiles() {
    if (picAll_ == nullptr) return;
    const double width = picAll_->width();
    const double height = picAll_->height();
    for (int i = 0; i < kSlotCount; ++i) {
        const int column = i % 4;
        const int row = i / 4;
        const auto scaled = [](double units, double pixels) {
            return static_cast<int>(units * pixels / kUnits + 0.5);
        };
        const int left = scaled(kTileOrigin + kTilePitch * column, width);
        const int top = scaled(kTileOrigin + kTilePitch * row, height);
        const int right = scaled(kTileOrigin + kTilePitch * column + kTileSize, width);
        const int bottom = scaled(kTileOrigin + kTilePitch * row + kTileSize, height);
        TileWidget* tile = tiles_[static_cast<std::size_t>(i)];
        tile->setGeometry(left, top, right - left, bottom - top);
        try {
            canvas_->setTileSize(i, tile->size(), tile->devicePixelRatioF());
        } catch (const Error&) {
            // Kept at its former size; the next layout tries again.
        }
        paintBareTile(i);
    }
}

void MainWindow::paintBareTile(int slot) {
    try {
        canvas_->clear(slot);
        canvas_->draw(slot, DrawCommand{PictureSet::Base, 1, kWholeTile});
        if (state_.slots[static_cast<std::size_t>(slot)].Slot_Station != "0") drawRecIndicator(slot);
    } catch (const Error&) {
        // A tile that cannot be drawn stays as it is; the next layout tries again.
    }
}

void MainWindow::drawRecIndicator(int slot) {
    const bool on = state_.slots.at(static_cast<std::size_t>(slot)).Record_On;
    canvas_->draw(slot, DrawCommand{PictureSet::Option, on ? 2 : 1, kRecIndicator});
}

bool MainWindow::inRecArea(QPoint tileUnits) {
    return tileUnits.x() >= kRecLeft && tileUnits.x() <= kRecRight && tileUnits.y() >= kRecTop &&
           tileUnits.y() <= kRecBottom;
}

void MainWindow::Timer_Read_Timer() {
    early_.stop();
    if (engine_ != nullptr) engine_->tick();
    Q_EMIT ticked();
}

void MainWindow::setInterval(int milliseconds) {
    timer_.setInterval(milliseconds);
}

// Timers count whole milliseconds and never fire early. The whole ones are waited for, then the
// rest, if the wake-up did not already take it: 2.0 ms of silence at 19200 baud cost about 2 ms,
// not 3.
void MainWindow::tickEarly(std::chrono::microseconds delay) {
    delay = std::max(delay, std::chrono::microseconds{0});
    earlyAt_ = std::chrono::steady_clock::now() + delay;
    early_.start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
}

void MainWindow::cancelEarlyTick() {
    early_.stop();
}

void MainWindow::setMainStatus(int panel, const std::string& text) {
    const bool slotPanel = panel == kSlotPanel;
    std::string& shown = panelTexts_[slotPanel ? 0 : 1];
    if (shown == text) return;
    shown = text;
    (slotPanel ? panel1_ : panel2_)->setText(QString::fromStdString(text));
}

void MainWindow::showPortTrouble(const QString& summary, const QString& details) {
    portPanel_->setText(summary);
    portPanel_->setToolTip(details);
    portPanel_->setVisible(!summary.isEmpty());
    panel1_->setVisible(summary.isEmpty());
}

void MainWindow::beep() {
    notifier_.beep();
}

ParameterView* MainWindow::parameterView(std::string_view model) {
    auto* window = qobject_cast<ParameterWindow*>(parameterWindow_.data());
    return window != nullptr && window->layout().model == model ? window : nullptr;
}

ScanList* MainWindow::scanList() {
    return tableSetting_.data();
}

ConsoleAccess MainWindow::consoleAccess() {
    return ConsoleAccess{
        state_, port_, *this, notifier_, events_, programFolder_,
        [this](bool run) {
            if (!run) {
                timer_.stop();
            } else if (!timer_.isActive()) {
                timer_.start();
            }
        },
        [this] {
            for (int i = 0; i < kSlotCount; ++i) paintBareTile(i);
        },
        [this](int slot) {
            if (records_ != nullptr) records_->resetSlot(slot);
            health_.reset(slot);
        },
        [this] {
            // The slot is given up now, not when the window is gone at the next event round.
            state_.Window_Slot = kNoWindowSlot;
            if (parameterWindow_) parameterWindow_->close();
        },
        [this] { return comDeviceNames(programFolder_); }};
}

FM_SerialSetting* MainWindow::serialSetting() const {
    return serialSetting_.data();
}

FM_TableSetting* MainWindow::tableSetting() const {
    return tableSetting_.data();
}

void MainWindow::openSerialSetting() {
    if (!serialSetting_) serialSetting_ = new FM_SerialSetting(consoleAccess(), this);
    serialSetting_->show();
    serialSetting_->raise();
    serialSetting_->activateWindow();
}

void MainWindow::openTableSetting() {
    if (!tableSetting_) tableSetting_ = new FM_TableSetting(consoleAccess(), this);
    tableSetting_->show();
    tableSetting_->raise();
    tableSetting_->activateWindow();
}

EventsWindow* MainWindow::eventsWindow() const {
    return eventsWindow_.data();
}

void MainWindow::openEventsWindow() {
    if (!eventsWindow_) eventsWindow_ = new EventsWindow(journal_, health_, state_, this);
    eventsWindow_->show();
    eventsWindow_->raise();
    eventsWindow_->activateWindow();
}

void MainWindow::showRecording(int slot, bool) {
    if (slot < 0 || slot >= kSlotCount) return;
    try {
        drawRecIndicator(slot);
    } catch (const Error&) {
    }
}

void MainWindow::showRecordFailure(int, const std::string& text) {
    setMainStatus(kStatusPanel, text);
}

TileWidget* MainWindow::tile(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    return tiles_[static_cast<std::size_t>(slot)];
}

QString MainWindow::statusText(int panel) const {
    return panel == kSlotPanel ? panel1_->text() : panel2_->text();
}

void MainWindow::onTileMouseMoved(int slot, QPoint tileUnits) {
    TileWidget* widget = tile(slot);
    if (widget == nullptr) return;
    if (inRecArea(tileUnits)) {
        widget->setCursor(handCursor_ ? *handCursor_ : QCursor(Qt::PointingHandCursor));
    } else {
        widget->unsetCursor();
    }
}

void MainWindow::onTileMousePressed(int slot, Qt::MouseButton button, QPoint tileUnits) {
    if (button != Qt::LeftButton || slot < 0 || slot >= kSlotCount || !inRecArea(tileUnits)) return;
    Slot& target = state_.slots[static_cast<std::size_t>(slot)];
    if (target.Slot_Station == "0") return;
    target.Record_On = !target.Record_On;
    try {
        drawRecIndicator(slot);
    } catch (const Error&) {
    }
}

QAction* MainWindow::addTileMenuAction(const QString& text, std::function<void(int slot)> chosen) {
    auto* action = new QAction(text, this);
    tileMenuEntries_.push_back({action, std::move(chosen)});
    return action;
}

// The menu is made for the tile clicked, so each entry knows its slot; it goes when it closes.
void MainWindow::onTileMenuRequested(int slot, QPoint globalPos) {
    if (tileMenuEntries_.empty() || slot < 0 || slot >= kSlotCount) return;
    if (tileMenu_) tileMenu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName("Menu_Tile");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const TileMenuEntry& entry : tileMenuEntries_) {
        QAction* item = menu->addAction(entry.action->text());
        item->setObjectName(entry.action->objectName());
        item->setEnabled(entry.action->isEnabled());
        connect(item, &QAction::triggered, this, [chosen = entry.chosen, slot] { chosen(slot); });
    }
    tileMenu_ = menu;
    menu->popup(globalPos);
}

void MainWindow::onTileDoubleClicked(int slot) {
    if (state_.Window_Slot != kNoWindowSlot || slot < 0 || slot >= kSlotCount) return;
    const Slot& target = state_.slots[static_cast<std::size_t>(slot)];
    for (const ModelInfo& model : kModels) {
        if (model.name == target.Slot_Model && isPollable(target)) {
            state_.Window_Slot = static_cast<std::int16_t>(slot);
            openParameterWindow(slot, model.name);
            return;
        }
    }
    state_.Window_Slot = kNoWindowSlot;
}

// The model's parameter window, modeless; polling goes on. A model without a layout yet gets a
// bare window that holds the slot while it is open and gives it back when it closes.
void MainWindow::openParameterWindow(int slot, std::string_view model) {
    const paramwin::ParameterLayout* layout = paramwin::findLayout(model);
    if (layout != nullptr && engine_ != nullptr) {
        auto* window = new ParameterWindow(*layout, state_, *engine_, notifier_);
        // The window gives the slot back when it closes; this only covers a window that went
        // without closing, and never touches the slot of a newer window.
        connect(window, &QObject::destroyed, this, [this, window] {
            if (parameterWindow_ == nullptr || parameterWindow_ == window) state_.Window_Slot = kNoWindowSlot;
        });
        // "Copy to..." in it opens another slot's window as a double click on that tile does.
        window->setOpenOther([this](int other) -> ParameterWindow* {
            onTileDoubleClicked(other);
            return state_.Window_Slot == other ? qobject_cast<ParameterWindow*>(parameterWindow_.data()) : nullptr;
        });
        parameterWindow_ = window;
        window->load();
        window->show();
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QString::fromStdString(parameterWindowName(model)));
    window->setWindowTitle(QString("%1 Parameter - No.%2 Slot")
                               .arg(QString::fromUtf8(model.data(), static_cast<int>(model.size())))
                               .arg(slot + 1));
    window->resize(400, 300);
    connect(window, &QObject::destroyed, this, [this] { state_.Window_Slot = kNoWindowSlot; });
    parameterWindow_ = window;
    window->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    shutDown();
    event->accept();
}

// Port closed, the decimal points saved, every other window of the program closed.
void MainWindow::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    timer_.stop();
    guarded(notifier_, kUnloadPlace, [this] {
        if (port_.isOpen()) port_.close();
    });
    guarded(notifier_, kUnloadPlace, [this] {
        (void)Save_Record(state_, programFolder_.toStdString(), 7, notifier_, kUnloadPlace);
    });
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && widget->isVisible()) widget->close();
    }
    events_.record(EventLog::kNoSlot, "Dalmora ended");
    QCoreApplication::quit();
}

}  // namespace dalmora
