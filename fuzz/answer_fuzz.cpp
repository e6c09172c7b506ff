// Bytes from the line as the poll engine meets them: judged against the request on the line and,
// when accepted, read by every model's driver the way the engine hands an answer on. Only the
// console's own errors may come out of a driver (a byte that is not there is error 9); anything
// else is a finding, and so are a record row whose columns differ from its file's heading, a
// picture that is not in its set and an answer accepted from the wrong station or function.
// Every model of the driver table is covered, whatever models are added to it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/driver_table.h"
#include "console/engine.h"
#include "drivers/model_drivers.h"
#include "fakes/fake_engine_host.h"
#include "fakes/fake_record_fs.h"
#include "fakes/fake_serial_port.h"
#include "fakes/fake_tile_canvas.h"
#include "fuzz/answer_input.h"
#include "fuzz/finding.h"
#include "link/modbus.h"

namespace dalmora::fuzz {
namespace {

using testing::FakeLocalClock;
using testing::FakeNotifier;
using testing::FakeParameterView;
using testing::FakeRecordFileSystem;
using testing::FakeRecordIndicator;
using testing::FakeSerialPort;
using testing::FakeTileCanvas;

constexpr int kSlot = 0;
constexpr std::int16_t kWriteCheckValue = 100;

// Pictures per set, in the order of PictureSet. A set added later is not checked until it is
// given its count here.
constexpr std::array<int, 8> kPicturesPerSet{1, 13, 13, 2, 8, 4, 2, 2};
constexpr int kTileSpace = 1000;

struct World {
    SharedState state;
    FakeSerialPort port;
    FakeTileCanvas tiles;
    FakeNotifier notifier;
    NullEventLog events;
    FakeRecordFileSystem files;
    FakeLocalClock clock;
    FakeRecordIndicator indicator;
    FakeParameterView view;
    ModelDrivers drivers{state, notifier, indicator, files, clock, "/meters"};
    DriverTable table;

    World() {
        drivers.registerInto(table);
        port.setOpen(true);
    }
};

void send(World& w, const AnswerHeader& header) {
    const ModelInfo& sizes = kModels[header.model % kModels.size()];
    switch (header.asked) {
        case Asked::LiveBlock:
            Send_Read_Request(w.port, w.state, header.station, static_cast<std::int16_t>(kFirstLiveRegister),
                              sizes.liveCount);
            break;
        case Asked::ReadAll:
            Send_Read_Request(w.port, w.state, header.station, 0, sizes.allParamCount);
            break;
        case Asked::ReadOne:
            Send_Read_Request(w.port, w.state, header.station, header.reg, 1);
            break;
        case Asked::Write:
            Send_Write_Request(w.port, w.state, header.station, header.reg, kWriteCheckValue);
            break;
        case Asked::ScanProbe:
            Send_Read_Request(w.port, w.state, header.station, kModelCodeRegister, 1);
            break;
    }
}

template <typename Operation>
void run(Operation operation) {
    try {
        operation();
    } catch (const Error&) {
        // The engine reports these and polls on.
    }
}

void checkPictures(const FakeTileCanvas& tiles) {
    for (const auto& drawn : tiles.drawn) {
        const auto set = static_cast<std::size_t>(drawn.command.set);
        if (set < kPicturesPerSet.size()) {
            require(drawn.command.picture >= 1 && drawn.command.picture <= kPicturesPerSet[set],
                    "a picture outside its set");
        }
        const TileRect& r = drawn.command.rect;
        require(r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 && r.left + r.width <= kTileSpace &&
                    r.top + r.height <= kTileSpace,
                "a picture outside the tile");
    }
}

std::size_t commasIn(std::string_view line) {
    std::size_t commas = 0;
    for (const char c : line) commas += c == ',' ? 1 : 0;
    return commas;
}

// Every line whole and ended by CR LF, every row with the columns of the file's heading.
void checkRecordFiles(const FakeRecordFileSystem& files) {
    for (const auto& [path, text] : files.files) {
        std::size_t start = 0;
        std::size_t headingCommas = 0;
        bool heading = true;
        while (start < text.size()) {
            const std::size_t end = text.find("\r\n", start);
            require(end != std::string::npos, "a record line without its end");
            const std::string_view line(text.data() + start, end - start);
            require(line.find_first_of("\r\n") == std::string_view::npos, "a line break inside a record line");
            if (heading) {
                require(line.starts_with("Time,"), "a record file that does not start with its heading");
                headingCommas = commasIn(line);
                heading = false;
            } else {
                require(commasIn(line) == headingCommas, "a record row with other columns than its heading");
            }
            start = end + 2;
        }
    }
}

void exercise(std::span<const std::uint8_t> input) {
    const AnswerHeader header = headerOf(input);
    const std::span<const std::uint8_t> answer = answerOf(input);
    World w;
    send(w, header);
    w.port.queue(Bytes(answer.begin(), answer.end()));
    if (Check_Response(w.port, w.state) != ResponseResult::Accepted) return;

    const Bytes& accepted = w.state.Receive_Buffer;
    require(accepted.size() >= 7, "a short answer accepted");
    require(accepted[0] == w.state.Send_Buffer[0], "an answer of another station accepted");
    // A long frame with the exception mark of the function asked passes like any other long one.
    const std::uint8_t function = w.state.Send_Buffer[1];
    require(accepted[1] == function || accepted[1] == (function | 0x80), "an answer to another function accepted");

    const std::string station = std::to_string(header.station);
    for (const ModelInfo& model : kModels) {
        const DriverTable::Entry* entry = w.table.find(model.name);
        require(entry != nullptr, "a model without its driver table entry");
        // The slot holds another meter now: as the panel settings do, its next row begins a file
        // of its own model.
        w.drivers.records().resetSlot(kSlot);
        Slot& slot = w.state.slots[kSlot];
        slot.Slot_Model = std::string(model.name);
        slot.Slot_ID = std::string(3 - std::min<std::size_t>(3, station.size()), '0') + station;
        slot.Slot_Station = station;
        slot.Decimal_Point_Code = header.decimalPoint;
        slot.Record_On = (header.flags & kRecording) != 0;
        const bool window = (header.flags & kWindowOpen) != 0;
        w.state.Poll_Slot = kSlot;
        w.state.Window_Slot = window ? kSlot : kNoWindowSlot;
        w.state.Current_Register = header.reg;
        DriverContext context{w.state, w.tiles, window ? &w.view : nullptr, w.notifier, w.events};
        ModelDriver& driver = *entry->driver;
        if (model.hasLiveValues) {
            run([&] { driver.Decode_Values_Block(context); });
            run([&] { driver.Paint_Panel(context); });
        }
        run([&] { driver.Decode_Read_All(context); });
        run([&] { driver.Decode_Read_One(context); });
    }
    checkPictures(w.tiles);
    checkRecordFiles(w.files);
}

}  // namespace
}  // namespace dalmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dalmora::fuzz::exercise(std::span<const std::uint8_t>(data, size));
    return 0;
}
