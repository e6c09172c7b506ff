#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "app/disk_event_file.h"
#include "console/communication_health.h"
#include "console/driver_table.h"
#include "console/event_journal.h"
#include "console/live_sample.h"
#include "console/port_trouble_report.h"
#include "console/shared_state.h"
#include "console/system_clock.h"
#include "console/qt/qt_notifier.h"
#include "link/qt/qt_serial_port.h"
#include "shell/program_folders.h"

namespace dalmora {

class MainWindow;
class ModelDrivers;
class OptionsWindow;
class PlantLink;
class PlantLinkPassword;
class PollEngine;

// The running console: every object of the program made once and wired together, the way the
// operator runs it: the port, the clock, the event journal and its daily file, the communication
// health, the message boxes, the drivers, the engine and the main window. main() makes one; so do the tests that run the console as a whole, so they
// test the same wiring. The state lives outside, for whoever made it to look at.
class Console {
public:
    // `folders.program` holds "User Setting.ini", the record and event files; `folders.pictures`
    // the splash animation and the hand cursor.
    Console(SharedState& state, const ProgramFolders& folders);
    // A console on one folder that holds its Picture/ as well.
    Console(SharedState& state, const QString& programFolder);
    ~Console();

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    [[nodiscard]] MainWindow& window() { return *window_; }
    [[nodiscard]] PollEngine& engine() { return *engine_; }
    [[nodiscard]] QtNotifier& notifier() { return notifier_; }
    [[nodiscard]] EventJournal& journal() { return journal_; }
    [[nodiscard]] CommunicationHealth& health() { return health_; }
    [[nodiscard]] ModelDrivers& drivers() { return *modelDrivers_; }
    // Every good live answer as numbers, and meters that stop and start answering: consumers
    // register here.
    [[nodiscard]] SampleListeners& samples() { return samples_; }
    // Live values, health and events to an MQTT broker, when Options -> Plant link says so.
    [[nodiscard]] PlantLink& plantLink() { return *plantLink_; }

    // Setting -> "Options...": the one Options window, its tabs filled from Dalmora.ini.
    void openOptions();
    [[nodiscard]] OptionsWindow* optionsWindow() const;
    [[nodiscard]] QString dalmoraIni() const;

private:
    // Dalmora.ini read again and handed to whatever it sets (at start-up and after OK in Options).
    void applyOptions();

    SharedState& state_;
    QString programFolder_;
    QtSerialPort port_;
    SystemEventClock clock_;
    DiskEventFile eventFile_;
    EventJournal journal_;
    CommunicationHealth health_;
    QtNotifier notifier_;
    PortTroubleReport portTrouble_;
    DriverTable drivers_;
    // The window first: the engine's host and the record writer's indicator is the window.
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ModelDrivers> modelDrivers_;
    std::unique_ptr<PollEngine> engine_;
    SampleListeners samples_;
    std::unique_ptr<PlantLink> plantLink_;
    PlantLinkPassword* plantLinkPassword_ = nullptr;  // a child of the main window
    QPointer<OptionsWindow> options_;
};

}  // namespace dalmora
