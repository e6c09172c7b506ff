/*
 * A test bench that runs the real poll engine against fake hardware and six table drivers, all
 * sharing one SharedState, and opens a real parameter window on it. A test fills slots with
 * setSlot, then calls open, which points Window_Slot at the slot and builds and loads that model's
 * window. tick steps the engine, and answerReadAll queues the meter's reply to the Read All so a
 * later tick can judge it. textBox, list and lastWritten read back what the window shows and what
 * the port sent.
 */
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <memory>
#include <string>

#include "console/driver_table.h"
#include "console/engine.h"
#include "console/shared_state.h"
#include "drivers/record_files.h"
#include "drivers/register_maps.h"
#include "drivers/table_driver.h"
#include "engine/engine_world.h"
#include "fakes/fake_engine_host.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_record_fs.h"
#include "fakes/fake_serial_port.h"
#include "fakes/fake_tile_canvas.h"
#include "fakes/operator_keys.h"
#include "paramwin/layouts.h"
#include "paramwin/parameter_window.h"
#include "shell/twips.h"

namespace dalmora::testing {

// The engine with the six table drivers, a recording port open at 9600 baud, and the real
// parameter window when one is opened.
struct WindowBench {
    SharedState state;
    FakeSerialPort port;
    FakeEngineHost host;
    DriverTable drivers;
    FakeTileCanvas tiles;
    FakeNotifier notifier;
    FakeParameterViewProvider views;
    FakeScanListProvider scanLists;
    NullEventLog events;
    FakeRecordFileSystem files;
    FakeLocalClock clock;
    FakeRecordIndicator indicator;
    // Members are built in declaration order, and each one handed by reference to a later member
    // is declared above it; reordering them would pass a reference to an object not yet
    // constructed.
    RecordWriter writer{state, files, clock, notifier, indicator, "/meters"};
    TableDriver t3{register_maps::kT3, writer};
    TableDriver n5{register_maps::kN5, writer};
    TableDriver q71{register_maps::kQ71, writer};
    TableDriver hm15{register_maps::kHM15, writer};
    TableDriver rwn5d8{register_maps::kRWN5D8, writer};
    TableDriver zc37{register_maps::kZC37, writer};
    FakeEventClock eventClock;
    CommunicationHealth health{eventClock, events};
    PollEngine engine{state, port, host, drivers, tiles, notifier, views, scanLists, events, health};
    QPointer<ParameterWindow> window;

    WindowBench() {
        // The serial settings are given as strings, with the baud at 9600.
        state.serial = SerialSettings{"COM1", "9600", "2", "8", "None"};
        port.setOpen(true);
        // Each driver is registered under its model's name, so a slot's model string is the key
        // that selects its driver.
        for (TableDriver* driver : {&t3, &n5, &q71, &hm15, &rwn5d8, &zc37}) {
            drivers.registerDriver(driver->model().name, *driver);
        }
    }
    // QPointer reads null once the window has been destroyed, and deleting null does nothing, so
    // this is harmless after close.
    ~WindowBench() { delete window.data(); }

    void setSlot(int index, const std::string& model, const std::string& station, std::int32_t dp = 0) {
        // at() throws std::out_of_range for an index outside the slots.
        Slot& slot = state.slots.at(static_cast<std::size_t>(index));
        slot.Slot_Model = model;
        // Zero-pads the station to three characters: "7" becomes "007" and "12" becomes "012"; a
        // station of three or more characters gets no padding.
        slot.Slot_ID = std::string(3 - std::min<std::size_t>(3, station.size()), '0') + station;
        slot.Slot_Station = station;
        slot.Decimal_Point_Code = dp;
    }

    // As a double click does: Window_Slot, the window of the slot's model, its load.
    ParameterWindow& open(int slot) {
        const std::string& model = state.slots.at(static_cast<std::size_t>(slot)).Slot_Model;
        state.Window_Slot = static_cast<std::int16_t>(slot);
        window = new ParameterWindow(*paramwin::findLayout(model), state, engine, notifier);
        views.open(model, *window);
        window->load();
        return *window;
    }

    void close() {
        window->close();
        views.close();
        // Runs any deleteLater posted by the close now, instead of on a later event-loop turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) engine.tick();
    }

    // Ticks until the Read All request is on the line, answers it with `words` (register k at
    // index k), and judges it.
    void answerReadAll(std::uint8_t station, const std::vector<std::uint16_t>& words) {
        tick(2);
        // Reply frame: station, function 3, byte count, then the words. For example, station 1
        // with {1500, 1} gives 1, 3, 4, 0x05, 0xDC, 0x00, 0x01 before the CRC. The count is cast
        // to one byte, so more than 127 words would wrap.
        std::vector<std::uint8_t> bytes{station, 3, static_cast<std::uint8_t>(2 * words.size())};
        for (const std::uint16_t word : words) {
            // High byte first, then low byte.
            bytes.push_back(static_cast<std::uint8_t>(word >> 8));
            bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
        }
        port.queue(withCrc(bytes));
        tick();
    }

    // qobject_cast gives nullptr when the control at that register is not a QLineEdit; list below
    // works the same way for QComboBox.
    [[nodiscard]] QLineEdit* textBox(int reg) const { return qobject_cast<QLineEdit*>(window->valueControl(reg)); }
    [[nodiscard]] QComboBox* list(int reg) const { return qobject_cast<QComboBox*>(window->valueControl(reg)); }
    // Gives empty Bytes when the port has written nothing yet.
    [[nodiscard]] Bytes lastWritten() const { return port.written.empty() ? Bytes{} : port.written.back(); }
};

}  // namespace dalmora::testing
