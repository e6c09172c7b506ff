#pragma once

#include <QSize>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "console/driver_table.h"
#include "console/engine.h"
#include "console/shared_state.h"
#include "drivers/model_drivers.h"
#include "engine/engine_world.h"
#include "fakes/fake_engine_host.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_record_fs.h"
#include "fakes/fake_serial_port.h"
#include "panel/qt/svg_tile_canvas.h"

namespace dalmora::testing {

inline constexpr int kTileSlot = 6;
inline constexpr TileRect kWholeTile{0, 0, 1000, 1000};

inline TileRect pvCell(int n) { return {std::vector<int>{98, 305, 513, 720}[static_cast<std::size_t>(n)], 101, 173, 229}; }
inline TileRect svCell(int n) { return {std::vector<int>{98, 305, 513, 720}[static_cast<std::size_t>(n)], 406, 173, 229}; }
inline TileRect lamp(int n) { return {std::vector<int>{125, 342, 559, 776}[static_cast<std::size_t>(n)], 779, 95, 66}; }

// A meter's answer to a read of its live block, holding `words`.
inline Bytes liveAnswer(std::uint8_t station, const std::vector<std::uint16_t>& words) {
    Bytes bytes{station, 4, static_cast<std::uint8_t>(2 * words.size())};
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return withCrc(bytes);
}

// A meter of `model` at station 7 in slot 6, polled through the engine, the console's own drivers
// and the tile canvas the main window shows; the tile laid out as the main window does it.
struct TileBench {
    QTemporaryDir folder;
    SharedState state;
    FakeSerialPort port;
    FakeEngineHost host;
    DriverTable table;
    SvgTileCanvas canvas;
    FakeNotifier notifier;
    FakeParameterViewProvider views;
    FakeScanListProvider scans;
    FakeRecordIndicator indicator;
    ModelDrivers drivers{state, notifier, indicator, folder.path().toStdString()};
    NullEventLog events;
    FakeEventClock eventClock;
    CommunicationHealth health{eventClock, events};
    PollEngine engine{state, port, host, table, canvas, notifier, views, scans, events, health};
    Bytes answer;

    // `dp`: the slot's Decimal_Point_Code; `block`: what the meter answers.
    TileBench(QSize tile, const std::string& model, std::int32_t dp, const std::vector<std::uint16_t>& block)
        : answer(liveAnswer(7, block)) {
        state.serial = SerialSettings{"COM1", "19200", "2", "8", "None"};
        state.slots[kTileSlot].Slot_Model = model;
        state.slots[kTileSlot].Slot_ID = "007";
        state.slots[kTileSlot].Slot_Station = "7";
        state.slots[kTileSlot].Decimal_Point_Code = dp;
        port.setOpen(true);
        drivers.registerInto(table);
        canvas.setTileSize(kTileSlot, tile);
        canvas.clear(kTileSlot);
        canvas.draw(kTileSlot, {PictureSet::Base, 1, kWholeTile});
        state.Engine_State = engine_state::kStartPolling;
        engine.tick();
        engine.tick();  // asks the meter
    }

    // One tick: judges the last request (answered or not), paints, asks again.
    void poll(bool answered) {
        if (answered) port.queue(answer);
        engine.tick();
    }
};

}  // namespace dalmora::testing
