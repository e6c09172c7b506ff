#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/driver_table.h"
#include "console/engine.h"
#include "console/shared_state.h"
#include "fakes/fake_engine_host.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_model_driver.h"
#include "fakes/fake_serial_port.h"
#include "fakes/fake_tile_canvas.h"
#include "fakes/frames.h"
#include "fakes/recording_event_log.h"

namespace dalmora::testing {

// The engine with fakes around it: the port open at 19200 baud, all slots empty, every model
// served by a recording driver, no parameter window and no scan list open.
struct EngineWorld {
    SharedState state;
    FakeSerialPort port;
    FakeEngineHost host;
    DriverTable drivers;
    FakeTileCanvas tiles;
    FakeNotifier notifier;
    FakeParameterViewProvider views;
    FakeScanListProvider scanLists;
    RecordingDriver t3, n5, q71, hm15, rwn5d8, zc37;
    RecordingEventLog events;
    FakeEventClock clock;
    CommunicationHealth health{clock, events};
    PollEngine engine{state, port, host, drivers, tiles, notifier, views, scanLists, events, health};

    EngineWorld() {
        state.serial = SerialSettings{"COM1", "19200", "2", "8", "None"};
        port.setOpen(true);
        drivers.registerDriver("T3", t3);
        drivers.registerDriver("N5,N6,N8", n5);
        drivers.registerDriver("Q71", q71);
        drivers.registerDriver("HM15", hm15);
        drivers.registerDriver("RWN5D8", rwn5d8);
        drivers.registerDriver("ZC37", zc37);
    }

    // As the settings file leaves a slot: the station is the ID without leading zeros.
    void setSlot(int index, const std::string& model, const std::string& id) {
        Slot& slot = state.slots.at(static_cast<std::size_t>(index));
        slot.Slot_Model = model;
        slot.Slot_ID = id;
        const auto first = id.find_first_not_of('0');
        slot.Slot_Station = id == "---" ? "0" : (first == std::string::npos ? "0" : id.substr(first));
    }

    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) engine.tick();
    }

    [[nodiscard]] Bytes lastWritten() const { return port.written.empty() ? Bytes{} : port.written.back(); }

    // For a test that starts at a check step: the request its answer must match, as the step
    // before would have left it in Send_Buffer.
    void asked(const Bytes& frame) {
        std::copy_n(frame.begin(), std::min(frame.size(), state.Send_Buffer.size()), state.Send_Buffer.begin());
    }
};

}  // namespace dalmora::testing
