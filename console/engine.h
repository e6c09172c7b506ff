#pragma once

#include <cstdint>
#include <string_view>

#include "console/communication_health.h"
#include "console/driver_table.h"
#include "console/engine_host.h"
#include "console/event_log.h"
#include "console/live_sample.h"
#include "console/local_time.h"
#include "console/notifier.h"
#include "console/poll_timing.h"
#include "console/shared_state.h"
#include "console/write_audit.h"
#include "link/serial_port.h"

namespace dalmora {

class TileCanvas;

// Engine_State codes. A window obtains work by storing one of kReadAll, kWrite, kScanStart or
// kStartPolling; the others are the engine's own steps.
namespace engine_state {
inline constexpr std::uint8_t kReadBack = 3;        // interval: probe row
inline constexpr std::uint8_t kReadOneSend = 4;
inline constexpr std::uint8_t kReadOneCheck = 5;
inline constexpr std::uint8_t kReadAll = 6;         // interval: poll row
inline constexpr std::uint8_t kReadAllSend = 7;     // interval: read-all row, then send
inline constexpr std::uint8_t kReadAllCheck = 8;
inline constexpr std::uint8_t kStartPolling = 9;    // interval: poll row
inline constexpr std::uint8_t kValuesSend = 10;
inline constexpr std::uint8_t kValuesCheck = 11;
inline constexpr std::uint8_t kWrite = 12;          // interval: write row
inline constexpr std::uint8_t kWriteSend = 13;
inline constexpr std::uint8_t kWriteCheck = 14;
// Writes Write_Value as it stands, whatever set it last: no window stores it.
inline constexpr std::uint8_t kWriteFromFile = 15;  // interval: parameter-file row
inline constexpr std::uint8_t kScanStart = 18;      // interval: probe row
inline constexpr std::uint8_t kScanSend = 19;
inline constexpr std::uint8_t kScanCheck = 20;
}  // namespace engine_state

inline constexpr std::int16_t kModelCodeRegister = 7936;  // the scan probe: high byte = model code

// The one state machine behind all traffic on the line. Each tick of the main window's poll
// timer is one step: send a request, or judge the answer to the previous tick's request (often
// both). There is never more than one request on the line and nothing waits inside a tick: the
// timer interval is the meter's time to answer. What the line does to each meter goes into the
// communication health; parameter writes, refused or sent, into the event log.
class PollEngine {
public:
    PollEngine(SharedState& state, SerialPort& port, EngineHost& host, DriverTable& drivers,
               TileCanvas& tiles, Notifier& notifier, ParameterViewProvider& views,
               ScanListProvider& scanLists, EventLog& events, CommunicationHealth& health);
    ~PollEngine();
    PollEngine(const PollEngine&) = delete;
    PollEngine& operator=(const PollEngine&) = delete;

    // One step, chosen by Engine_State. Never throws: a failure is reported in the main
    // window's status bar and polling starts again (state 9).
    void tick();

    // The parameter window's commit of one value (Enter in its box for `reg`): Current_Register
    // = reg, the window slot's model driver sets Write_Value from the window, and only then
    // state 12 is stored. An error of Write_Parameter goes to the window, with no state stored.
    // Returns false, and stores nothing, when Window_Slot holds no known model, and when the
    // write is refused: a value scaled by a decimal point this window has not read yet, or a
    // value no 16-bit register takes (a list entry that matches nothing, a number too large).
    // A refusal beeps and is told in the window's panel 2. `source`: where the text came from
    // when it was not typed into the box (a parameter file), for the journal's line.
    bool commitParameter(int reg, ParameterView& view, std::string_view source = {});

    // Whether the line's port is open: a window offers what needs the line only then.
    [[nodiscard]] bool portIsOpen() const { return port_.isOpen(); }

    // Every good live answer of a driven meter, as numbers, to `listener`, stamped by `clock`;
    // and every meter that stops answering or answers again. Both must outlive the engine.
    void attachSamples(SampleListener& listener, EventClock& clock);

    // How the engine waits for answers; the default is the design's. Fast timing takes effect
    // from the next request on, the design's at once.
    void setPollTiming(PollTiming timing);
    [[nodiscard]] PollTiming pollTiming() const { return timing_; }

private:
    void step();
    // Sends and notes what answer the request calls for.
    void sendRead(std::uint8_t station, std::int16_t reg, std::int32_t count);
    void sendWrite(std::uint8_t station, std::int16_t reg, std::int32_t value);
    // Fast timing: when the next tick comes, after a tick that began in `stateBefore`.
    void planNextTick(std::uint8_t stateBefore);
    // Fast timing: bytes came in.
    void bytesArrived();
    void handleFailure(int number, const std::string& description);

    void Values_Send();
    void Values_Check();
    void Read_All_Send();
    void Read_All_Check();
    void Read_One_Send();
    void Read_One_Check();
    void Write_Send();
    void Write_Check();
    void Scan_Send();
    void Scan_Check();

    struct WindowTarget;
    [[nodiscard]] bool findWindowTarget(WindowTarget& target);
    void tellWindow(int slot, const WriteEnd& end);
    // The request just sent for `slot`, when it went out on an open port.
    void noteSent(int slot);
    struct Judged {
        ResponseResult result;
        int asked;  // the slot the judged request went to; kNoSlot when none went out
    };
    // Check_Response for the request in flight; a port failure counts against its slot.
    [[nodiscard]] Judged judge(bool livePoll);
    void noteAnswer(int slot, Answer answer, bool livePoll) { health_.answered(slot, answer, livePoll); }
    void endScan(std::string_view why);
    void setInterval(const TimingRow& row);
    void advancePollSlot();
    [[nodiscard]] bool showsLiveValues(int slot) const;
    void countMissedPoll(int slot);
    void countGoodAnswer(int slot);
    void handOnSample(ModelDriver& driver, DriverContext& context);

    SharedState& state_;
    SerialPort& port_;
    EngineHost& host_;
    DriverTable& drivers_;
    TileCanvas& tiles_;
    Notifier& notifier_;
    ParameterViewProvider& views_;
    ScanListProvider& scanLists_;
    EventLog& events_;
    CommunicationHealth& health_;
    WriteAudit audit_;
    int inFlight_ = EventLog::kNoSlot;
    SampleListener* samples_ = nullptr;
    EventClock* sampleClock_ = nullptr;

    // What the next tick waits for with fast timing: the interval alone, the answer to the
    // request on the line, or the line's silence before a step that sends.
    enum class Wait : std::uint8_t { Interval, Answer, Silence };
    PollTiming timing_ = PollTiming::AsDesigned;
    Wait wait_ = Wait::Interval;
    ExpectedAnswer expected_;
    std::chrono::microseconds silence_{0};
    bool ticking_ = false;
    bool sentThisTick_ = false;
    std::string liveText_;  // the status texts of a live poll, made in one kept buffer
};

}  // namespace dalmora
