#pragma once

#include <QLabel>
#include <QMenu>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <array>
#include <chrono>
#include <functional>
#include <vector>
#include <optional>

#include "console/communication_health.h"
#include "console/engine.h"
#include "console/event_journal.h"
#include "console/engine_host.h"
#include "console/event_log.h"
#include "console/notifier.h"
#include "console/shared_state.h"
#include "drivers/record_files.h"
#include "link/serial_port.h"
#include "shell/program_folders.h"

namespace dalmora {

class About;
class EventsWindow;
class FM_SerialSetting;
class FM_TableSetting;
struct ConsoleAccess;
class StatusPanel;
class SvgTileCanvas;
class TileWidget;

// The core's objects the main window works with. The program's composition root makes them and
// hands them over; the window builds none of them.
struct MainWindowParts {
    SerialPort& port;
    Notifier& notifier;
    EventLog& events;
    CommunicationHealth& health;
    const EventJournal& journal;  // what the Events window lists
};

// `FM_Main`: the sixteen tiles, the status bar the engine writes into, the menus, and the mouse
// on the tiles (REC toggle, double click for a parameter window). It owns the poll timer; its load
// starts the console and closing it ends the program.
class MainWindow final : public QMainWindow,
                         public EngineHost,
                         public ParameterViewProvider,
                         public ScanListProvider,
                         public RecordIndicator {
    Q_OBJECT

public:
    // `folders.program` holds "User Setting.ini" and the record files; `folders.pictures` the
    // hand cursor. About names both.
    MainWindow(SharedState& state, const ProgramFolders& folders, const MainWindowParts& parts,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The engine, whose host is this window, and the record writer, whose indicator it is: both
    // are made after the window and handed over before its load.
    void attach(PollEngine& engine, RecordWriter& records);

    // The start-up sequence: model codes, beep, settings, slot table, port, engine. The splash
    // runs it when it shows the window.
    void load();

    // REC area of a tile, in tile units.
    [[nodiscard]] static bool inRecArea(QPoint tileUnits);

    // EngineHost
    void setInterval(int milliseconds) override;
    void setMainStatus(int panel, const std::string& text) override;
    void beep() override;
    void tickEarly(std::chrono::microseconds delay) override;
    void cancelEarlyTick() override;
    // ParameterViewProvider: the open parameter window, when it is the model's.
    [[nodiscard]] ParameterView* parameterView(std::string_view model) override;
    // ScanListProvider: the panel settings window comes with its own work.
    [[nodiscard]] ScanList* scanList() override;
    // RecordIndicator
    void showRecording(int slot, bool on) override;
    void showRecordFailure(int slot, const std::string& text) override;

    [[nodiscard]] SharedState& state() { return state_; }
    [[nodiscard]] SvgTileCanvas& canvas() { return *canvas_; }
    [[nodiscard]] QTimer& pollTimer() { return timer_; }
    [[nodiscard]] TileWidget* tile(int slot) const;
    [[nodiscard]] QString statusText(int panel) const;
    // Why the port does not open, beside the status panels: a few words, and in full as the
    // panel's tool tip; empty texts take it away.
    void showPortTrouble(const QString& summary, const QString& details);
    [[nodiscard]] QLabel* portTroublePanel() const { return portPanel_; }
    [[nodiscard]] QWidget* parameterWindow() const { return parameterWindow_; }
    [[nodiscard]] const QString& programFolder() const { return programFolder_; }
    [[nodiscard]] FM_SerialSetting* serialSetting() const;
    [[nodiscard]] FM_TableSetting* tableSetting() const;
    [[nodiscard]] EventsWindow* eventsWindow() const;

    // Setting -> Communication and Setting -> Panel: the one window of each kind, shown and raised.
    void openSerialSetting();
    void openTableSetting();
    // View -> Events: the one Events window, shown and raised.
    void openEventsWindow();

    // The menus that the console's other windows join ("Options..." under Setting, "Trend"
    // under View): the composition root adds its actions there.
    [[nodiscard]] QMenu* settingMenu() const { return settingMenu_; }
    [[nodiscard]] QMenu* viewMenu() const { return viewMenu_; }
    // An entry of the menu a right click on a tile opens; `chosen` gets the tile's slot. Tiles
    // open no menu while no entry is added.
    QAction* addTileMenuAction(const QString& text, std::function<void(int slot)> chosen);
    // The menu of the last right click on a tile, while it is open.
    [[nodiscard]] QMenu* tileMenu() const { return tileMenu_; }

Q_SIGNALS:
    // The engine has done one step (at the interval or, with fast timing, early).
    void ticked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildTiles();
    void layoutTiles();
    void drawRecIndicator(int slot);
    void paintBareTile(int slot);
    [[nodiscard]] ConsoleAccess consoleAccess();
    void Timer_Read_Timer();
    void onTileMouseMoved(int slot, QPoint tileUnits);
    void onTileMousePressed(int slot, Qt::MouseButton button, QPoint tileUnits);
    void onTileDoubleClicked(int slot);
    void onTileMenuRequested(int slot, QPoint globalPos);
    void openParameterWindow(int slot, std::string_view model);
    void shutDown();
    [[nodiscard]] std::string startText() const;

    SharedState& state_;
    ProgramFolders folders_;
    QString programFolder_;
    SerialPort& port_;
    Notifier& notifier_;
    EventLog& events_;
    CommunicationHealth& health_;
    const EventJournal& journal_;
    SvgTileCanvas* canvas_;
    PollEngine* engine_ = nullptr;
    RecordWriter* records_ = nullptr;
    QTimer timer_;
    QTimer early_;  // fast timing: a tick before the interval is over
    std::chrono::steady_clock::time_point earlyAt_;  // and when it is due
    QWidget* picAll_ = nullptr;
    std::array<TileWidget*, kSlotCount> tiles_{};
    StatusPanel* panel1_ = nullptr;
    StatusPanel* panel2_ = nullptr;
    std::array<std::string, 2> panelTexts_;  // as last set, so that an unchanged text costs nothing
    QLabel* portPanel_ = nullptr;
    std::optional<QCursor> handCursor_;
    QPointer<About> about_;
    QPointer<QWidget> parameterWindow_;
    QPointer<FM_SerialSetting> serialSetting_;
    QPointer<FM_TableSetting> tableSetting_;
    QPointer<EventsWindow> eventsWindow_;
    QMenu* settingMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    struct TileMenuEntry {
        QAction* action;
        std::function<void(int)> chosen;
    };
    std::vector<TileMenuEntry> tileMenuEntries_;
    QPointer<QMenu> tileMenu_;
    bool shutDown_ = false;
};

}  // namespace dalmora
