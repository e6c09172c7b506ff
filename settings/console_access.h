#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "console/engine_host.h"
#include "console/event_log.h"
#include "console/notifier.h"
#include "console/shared_state.h"
#include "link/serial_port.h"

namespace dalmora {

// What the settings windows reach of the running console: the shared values, the one port, the
// main window's status bar and poll timer, the tiles and the parameter window. The main window
// hands it over; tests hand over fakes.
struct ConsoleAccess {
    SharedState& state;
    SerialPort& port;
    EngineHost& host;  // panel 2 of the main window, the beep
    Notifier& notifier;
    EventLog& events;
    QString programFolder;
    // Starts the poll timer when it is not running (true) or stops it (false).
    std::function<void(bool run)> runPollTimer;
    // Clears every tile to the bare panel with its REC indicator.
    std::function<void()> repaintTiles;
    // A slot that now holds another meter: its record file starts anew.
    std::function<void(int slot)> slotReassigned;
    // Closes the open parameter window, if any.
    std::function<void()> closeParameterWindow;
    // The device names of the serial settings list ("USB Serial Port (COM3)"), in order.
    std::function<QStringList()> deviceNames;
};

}  // namespace dalmora
