#include "console/engine.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "console/scan_rules.h"
#include "console/slot_rules.h"
#include "link/modbus.h"
#include "link/text.h"
#include "panel/stale_mark.h"

namespace dalmora {

namespace es = engine_state;

namespace {

constexpr int kLastScanBaudIndex = kScanBaudCount - 1;
constexpr std::uint8_t kLastScanStationIndex = 254;
// A failure that is no Error of ours (a library's exception) is told with this number.
constexpr int kInternalError = 51;
// Write_Value before the driver sets it: no 16-bit value.
constexpr std::int32_t kNoWriteValue = -1;
constexpr std::string_view kReadAllFirst = "Read All Parameters first !";
constexpr std::string_view kNotValid = "Value not valid for this parameter !";

std::string slotText(int slot, std::string_view id) {
    return "No." + std::to_string(slot + 1) + " Slot ; ID = " + std::string(id);
}

// The same into a text kept from tick to tick: a live poll makes no new one.
const std::string& slotText(std::string& into, int slot, std::string_view id) {
    into.assign("No.");
    const int number = slot + 1;
    if (number >= 10) into += static_cast<char>('0' + number / 10 % 10);
    into += static_cast<char>('0' + number % 10);
    into.append(" Slot ; ID = ").append(id);
    return into;
}

bool isScanState(std::uint8_t engineState) {
    return engineState == es::kScanStart || engineState == es::kScanSend || engineState == es::kScanCheck;
}

// A Read All stored for the next ticks but not on the line yet.
bool readAllAhead(std::uint8_t engineState) {
    return engineState == es::kReadAll || engineState == es::kReadAllSend;
}

bool isPortFailure(int number) {
    return number == error_number::kInvalidPortNumber || number == error_number::kPortNotOpen ||
           number == error_number::kReadError || number == error_number::kDeviceControlBlock;
}

}  // namespace

// The meter a parameter step talks to: the slot of the open parameter window, its model and
// that model's window.
struct PollEngine::WindowTarget {
    const DriverTable::Entry* entry = nullptr;
    ParameterView* view = nullptr;
    std::uint8_t station = 0;
};

PollEngine::PollEngine(SharedState& state, SerialPort& port, EngineHost& host, DriverTable& drivers,
                       TileCanvas& tiles, Notifier& notifier, ParameterViewProvider& views,
                       ScanListProvider& scanLists, EventLog& events, CommunicationHealth& health)
    : state_(state),
      port_(port),
      host_(host),
      drivers_(drivers),
      tiles_(tiles),
      notifier_(notifier),
      views_(views),
      scanLists_(scanLists),
      events_(events),
      health_(health),
      audit_(events) {
    audit_.onEnd([this](int slot, const WriteEnd& end) { tellWindow(slot, end); });
    port_.setArrivalHandler([this] { bytesArrived(); });
}

PollEngine::~PollEngine() {
    port_.setArrivalHandler({});
}

void PollEngine::tick() {
    const std::uint8_t stateBefore = state_.Engine_State;
    ticking_ = true;
    sentThisTick_ = false;
    try {
        step();
    } catch (const Error& error) {
        handleFailure(error.number(), error.description());
    } catch (const std::exception& error) {
        handleFailure(kInternalError, error.what());
    } catch (...) {
        handleFailure(kInternalError, "Internal error");
    }
    ticking_ = false;
    planNextTick(stateBefore);
}

void PollEngine::setPollTiming(PollTiming timing) {
    timing_ = timing;
    if (timing_ == PollTiming::AsDesigned) {
        wait_ = Wait::Interval;
        host_.cancelEarlyTick();
    }
}

void PollEngine::sendRead(std::uint8_t station, std::int16_t reg, std::int32_t count) {
    Send_Read_Request(port_, state_, station, reg, count);
    expected_ = answerToRead(state_.Send_Buffer[1], count);
    sentThisTick_ = true;
}

void PollEngine::sendWrite(std::uint8_t station, std::int16_t reg, std::int32_t value) {
    Send_Write_Request(port_, state_, station, reg, value);
    expected_ = answerToWrite();
    sentThisTick_ = true;
}

// With fast timing the ticks keep their order and their work; only the waits between them
// shrink. A request on the line is judged once its answer is whole and the line has been silent
// (bytesArrived), or when the interval is over as designed. A step that only moved on (the
// interval settings, a judged answer with nothing to send after it) is followed by the next one
// after the line's silence. A step that changed nothing (no meter to poll) waits the interval,
// so that an idle engine does not spin.
void PollEngine::planNextTick(std::uint8_t stateBefore) {
    if (timing_ != PollTiming::Fast) return;
    silence_ = frameSilence(state_.serial);
    if (silence_.count() == 0) {
        wait_ = Wait::Interval;  // a rate the line's timing cannot be told from: as designed
    } else if (sentThisTick_) {
        wait_ = Wait::Answer;
    } else if (state_.Engine_State != stateBefore) {
        wait_ = Wait::Silence;
    } else {
        wait_ = Wait::Interval;
    }
    if (wait_ == Wait::Silence) {
        host_.tickEarly(silence_);
    } else {
        host_.cancelEarlyTick();
    }
}

// Every byte that comes in restarts the silence: an answer longer than asked, or a late one
// still arriving, is read whole with the next check, as the design's wait would read it.
void PollEngine::bytesArrived() {
    if (timing_ != PollTiming::Fast || ticking_) return;
    if (wait_ == Wait::Answer) {
        std::array<std::uint8_t, 2> head{};
        const std::size_t waiting = port_.peek(head);
        if (!answerComplete(expected_, waiting, std::span(head).first(std::min(waiting, head.size())))) return;
    } else if (wait_ != Wait::Silence) {
        return;
    }
    host_.tickEarly(silence_);
}

bool PollEngine::commitParameter(int reg, ParameterView& view, std::string_view source) {
    if (state_.Window_Slot < 0 || state_.Window_Slot >= kSlotCount) return false;
    const DriverTable::Entry* entry =
        drivers_.find(state_.slots[static_cast<std::size_t>(state_.Window_Slot)].Slot_Model);
    if (entry == nullptr) return false;
    const int slot = state_.Window_Slot;
    const auto refuse = [&](std::string_view reason) {
        host_.beep();
        view.setStatus("Write " + view.caption(reg) + " ," + std::string(reason));
        events_.record(slot, "Write " + view.caption(reg) + ": box was \"" + view.shownText(reg) + "\", \"" +
                                 view.text(reg) + "\" " + (source.empty() ? "" : "from " + std::string(source) + " ") +
                                 "refused, " + std::string(reason));
        return false;
    };
    // The DP the slot holds may still be the one from the settings file: a set value typed as
    // 300 on a meter now at one decimal would go out as 3000. A Read All not yet sent (the one
    // that follows a DP write, above all) is about to bring another.
    if (entry->driver->scaledByDecimalPoint(reg) && (!view.readAllDecoded() || readAllAhead(state_.Engine_State))) {
        return refuse(kReadAllFirst);
    }
    state_.Current_Register = static_cast<std::int16_t>(reg);
    // A driver that makes no value leaves the mark; the line must not get a write that cannot be
    // sent and then blame the meter with "No Response !".
    state_.Write_Value = kNoWriteValue;
    DriverContext context{state_, tiles_, &view, notifier_, events_};
    entry->driver->Write_Parameter(context);
    if (state_.Write_Value < 0 || state_.Write_Value > 0xFFFF) return refuse(kNotValid);
    audit_.begin(slot, reg, view.caption(reg), view.shownText(reg), view.text(reg), std::string(source));
    state_.Engine_State = es::kWrite;
    return true;
}

// Each state does one row; the next state is stored before the row's procedure runs, so a
// procedure that decides otherwise (a closed port, the end of a scan) has the last word.
void PollEngine::step() {
    // A scan cut short by a window's request or by a failure leaves the port at the probed rate:
    // the operator's baud comes back before anything else goes out.
    if (!isScanState(state_.Engine_State) && !state_.Saved_Baud.empty()) endScan("Scan interrupted");
    switch (state_.Engine_State) {
        case es::kStartPolling:
            // Every write ends here; one whose read never came is written as it stands.
            audit_.cutShort("the transaction was cut short");
            state_.Engine_State = es::kValuesSend;
            setInterval(kPollRow);
            break;
        case es::kValuesSend:
            Values_Send();
            break;
        case es::kValuesCheck:
            state_.Engine_State = es::kValuesCheck;
            Values_Check();
            break;
        case es::kReadAll:
            state_.Engine_State = es::kReadAllSend;
            setInterval(kPollRow);
            break;
        case es::kReadAllSend:
            state_.Engine_State = es::kReadAllCheck;
            setInterval(kReadAllRow);
            Read_All_Send();
            break;
        case es::kReadAllCheck:
            state_.Engine_State = es::kStartPolling;
            Read_All_Check();
            break;
        case es::kWrite:
            state_.Engine_State = es::kWriteSend;
            setInterval(kWriteRow);
            break;
        case es::kWriteFromFile:
            state_.Engine_State = es::kWriteSend;
            setInterval(kParameterFileRow);
            break;
        case es::kWriteSend:
            state_.Engine_State = es::kWriteCheck;
            Write_Send();
            break;
        case es::kWriteCheck:
            Write_Check();
            break;
        case es::kReadBack:
            state_.Engine_State = es::kReadOneSend;
            setInterval(kProbeRow);
            break;
        case es::kReadOneSend:
            state_.Engine_State = es::kReadOneCheck;
            Read_One_Send();
            break;
        case es::kReadOneCheck:
            state_.Engine_State = es::kStartPolling;
            Read_One_Check();
            break;
        case es::kScanStart:
            state_.Engine_State = es::kScanSend;
            state_.Scan_Baud_Index = 0;
            state_.Scan_Station_Index = 0;
            setInterval(kProbeRow);
            events_.record(EventLog::kNoSlot, "Scan started at " + state_.serial.Baud_Rate + " baud");
            break;
        case es::kScanSend:
            state_.Engine_State = es::kScanCheck;
            Scan_Send();
            break;
        case es::kScanCheck:
            state_.Engine_State = es::kScanCheck;
            Scan_Check();
            break;
        default:
            break;
    }
}

// One handler for every failure of a tick: back to polling with an empty answer, then the
// port's own recovery. The rest of the failed step is dropped.
void PollEngine::handleFailure(int number, const std::string& description) {
    state_.Engine_State = es::kStartPolling;
    state_.Receive_Buffer.clear();
    try {
        if (isPortFailure(number) || number == error_number::kPortNotOpenDevice) {
            const std::string status = "Serial port error ! ;error number = " + std::to_string(number);
            health_.portFailed(status);
            host_.setMainStatus(EngineHost::kStatusPanel, status);
            // No meter can be served while the port fails: a line gone for good must not leave
            // all but the slot it failed on looking live.
            for (int slot = 0; slot < kSlotCount; ++slot) countMissedPoll(slot);
            if (number == error_number::kPortNotOpenDevice) {
                if (port_.isOpen()) port_.close();
            } else {
                Open_Port(port_, state_.serial);
            }
        } else {
            host_.setMainStatus(EngineHost::kStatusPanel,
                                "at Timer_Read_Timer() ;Wrong code: " + std::to_string(number) +
                                    " ;Wrong reasons: " + description);
        }
    } catch (...) {
        // The recovery itself failed (a port that will not even close): the next tick tries again.
    }
}

// The line back at the operator's baud, the window's button at "Start" and the journal told.
void PollEngine::endScan(std::string_view why) {
    if (ScanList* list = scanLists_.scanList()) list->setStartStopCaption("Start");
    if (!Restore_Saved_Baud(state_, port_)) return;
    events_.record(EventLog::kNoSlot, std::string(why) + "; the line is back at " + state_.serial.Baud_Rate + " baud");
}

void PollEngine::setInterval(const TimingRow& row) {
    Set_Poll_Interval(host_, state_.serial.Baud_Rate, row);
}

void PollEngine::noteSent(int slot) {
    inFlight_ = EventLog::kNoSlot;
    if (!port_.isOpen()) return;  // nothing went out; the check will tell
    inFlight_ = slot;
    health_.requestSent(slot);
}

PollEngine::Judged PollEngine::judge(bool livePoll) {
    const int asked = std::exchange(inFlight_, EventLog::kNoSlot);
    try {
        const ResponseResult result = Check_Response(port_, state_);
        health_.portWorks();
        return {result, asked};
    } catch (...) {
        noteAnswer(asked, Answer::PortFailure, livePoll);
        throw;
    }
}

void PollEngine::advancePollSlot() {
    state_.Poll_Slot = static_cast<std::int16_t>((state_.Poll_Slot + 1) % kSlotCount);
}

void PollEngine::Values_Send() {
    // A request still unjudged is abandoned: its answer counts for nobody.
    inFlight_ = EventLog::kNoSlot;
    if (state_.Poll_Slot < 0 || state_.Poll_Slot >= kSlotCount) state_.Poll_Slot = 0;
    for (int looked = 0; looked < kSlotCount; ++looked) {
        const int index = (state_.Poll_Slot + looked) % kSlotCount;
        const Slot& slot = state_.slots[static_cast<std::size_t>(index)];
        if (!isPollable(slot)) continue;
        state_.Poll_Slot = static_cast<std::int16_t>(index);
        state_.Engine_State = es::kValuesCheck;
        const DriverTable::Entry* entry = drivers_.find(slot.Slot_Model);
        sendRead(*stationOf(slot), static_cast<std::int16_t>(kFirstLiveRegister), entry->model->liveCount);
        noteSent(index);
        return;
    }
}

void PollEngine::Values_Check() {
    const int slotIndex = state_.Poll_Slot;
    // A failing port throws here; its recovery counts the miss of every meter.
    const Judged judged = judge(true);
    const Slot& slot = state_.slots.at(static_cast<std::size_t>(slotIndex));
    host_.setMainStatus(EngineHost::kSlotPanel, slotText(liveText_, slotIndex, trimmed(slot.Slot_ID)));
    const ResponseResult result = judged.result;
    host_.setMainStatus(EngineHost::kStatusPanel, liveText_.assign("Read PV ,").append(resultWord(result)));

    if (result == ResponseResult::Accepted) {
        const DriverTable::Entry* entry = drivers_.find(slot.Slot_Model);
        if (entry != nullptr && entry->model->hasLiveValues) {
            ParameterView* view =
                state_.Window_Slot == slotIndex ? views_.parameterView(entry->model->name) : nullptr;
            DriverContext context{state_, tiles_, view, notifier_, events_};
            try {
                entry->driver->Decode_Values_Block(context);
                entry->driver->Paint_Panel(context);
            } catch (...) {
                // A meter whose answers its driver cannot read must not hold up the others:
                // after the recovery polling goes on with the next slot.
                noteAnswer(judged.asked, Answer::Unreadable, true);
                countMissedPoll(slotIndex);
                advancePollSlot();
                throw;
            }
            countGoodAnswer(slotIndex);
            handOnSample(*entry->driver, context);
        }
        noteAnswer(judged.asked, Answer::Good, true);
    } else {
        noteAnswer(judged.asked, answerOf(result), true);
        countMissedPoll(slotIndex);
    }
    advancePollSlot();
    Values_Send();
}

// Only a tile that shows live values can show them stale: slots without a station are never
// polled, and a Q71 tile never has digits.
bool PollEngine::showsLiveValues(int slot) const {
    if (slot < 0 || slot >= kSlotCount) return false;
    const Slot& polled = state_.slots[static_cast<std::size_t>(slot)];
    const DriverTable::Entry* entry = drivers_.find(polled.Slot_Model);
    return entry != nullptr && entry->model->hasLiveValues && isPollable(polled);
}

// The mark is drawn again at every miss from the third on: a tile laid out anew meanwhile
// (the window resized) gets it back at its next poll.
void PollEngine::countMissedPoll(int slot) {
    if (!showsLiveValues(slot)) return;
    int& missed = state_.missedPolls[static_cast<std::size_t>(slot)];
    if (missed < std::numeric_limits<int>::max()) ++missed;
    if (missed >= kMissedPollsForStaleMark) drawStaleMark(tiles_, slot);
    if (missed == kMissedPollsForStaleMark && samples_ != nullptr) {
        samples_->answeringChanged(slot, false, sampleClock_->nowMs());
    }
}

void PollEngine::countGoodAnswer(int slot) {
    int& missed = state_.missedPolls.at(static_cast<std::size_t>(slot));
    if (missed >= kMissedPollsForStaleMark) {
        eraseStaleMark(tiles_, slot);
        if (samples_ != nullptr) samples_->answeringChanged(slot, true, sampleClock_->nowMs());
    }
    missed = 0;
}

void PollEngine::attachSamples(SampleListener& listener, EventClock& clock) {
    samples_ = &listener;
    sampleClock_ = &clock;
}

// After the tile has been painted, so that a sample is exactly what the operator saw.
void PollEngine::handOnSample(ModelDriver& driver, DriverContext& context) {
    if (samples_ == nullptr) return;
    // What listeners do with a sample is theirs: the meter's poll has been served either way.
    try {
        LiveSample sample;
        if (!driver.takeSample(context, sample)) return;
        sample.timeMs = sampleClock_->nowMs();
        samples_->sampleTaken(sample);
    } catch (...) {
    }
}

// The slot of the open parameter window, when a window is open for a meter that can be asked.
// A window closed after its request (Window_Slot 16), or a slot that lost its model or station
// meanwhile, leaves nothing to talk to: the step is dropped and polling resumes.
bool PollEngine::findWindowTarget(WindowTarget& target) {
    if (state_.Window_Slot < 0 || state_.Window_Slot >= kSlotCount) return false;
    const Slot& slot = state_.slots[static_cast<std::size_t>(state_.Window_Slot)];
    target.entry = drivers_.find(slot.Slot_Model);
    const auto station = stationOf(slot);
    if (target.entry == nullptr || !station) return false;
    target.view = views_.parameterView(target.entry->model->name);
    if (target.view == nullptr) return false;
    target.station = *station;
    return true;
}

// The window that committed a write hears how it ended, when it is still open.
void PollEngine::tellWindow(int slot, const WriteEnd& end) {
    if (slot != state_.Window_Slot) return;
    WindowTarget target;
    if (findWindowTarget(target)) target.view->writeEnded(end);
}

void PollEngine::Read_All_Send() {
    inFlight_ = EventLog::kNoSlot;
    WindowTarget target;
    if (!findWindowTarget(target)) {
        state_.Engine_State = es::kStartPolling;
        audit_.cutShort("the window was closed");
        return;
    }
    target.view->setStatus("Read All Parameters ,Please Wait ... ");
    sendRead(target.station, 0, target.entry->model->allParamCount);
    noteSent(state_.Window_Slot);
    target.view->readAllSent(intervalFor(state_.serial.Baud_Rate, kReadAllRow));
}

void PollEngine::Read_All_Check() {
    const auto [result, asked] = judge(false);
    WindowTarget target;
    if (!findWindowTarget(target)) {
        state_.Engine_State = es::kStartPolling;
        audit_.cutShort("the window was closed");
        return;
    }
    const int pollSlot = state_.Poll_Slot;
    host_.setMainStatus(EngineHost::kSlotPanel,
                        slotText(pollSlot, state_.slots.at(static_cast<std::size_t>(pollSlot)).Slot_Station));
    if (result == ResponseResult::Accepted) {
        DriverContext context{state_, tiles_, target.view, notifier_, events_};
        try {
            target.entry->driver->Decode_Read_All(context);
        } catch (...) {
            noteAnswer(asked, Answer::Unreadable, false);
            target.view->readAllJudged(false);
            throw;
        }
    }
    noteAnswer(asked, answerOf(result), false);
    const std::string status = "Read All Parameters ," + std::string(resultWord(result));
    target.view->setStatus(status);
    target.view->readAllJudged(result == ResponseResult::Accepted);
    if (audit_.open()) {
        audit_.readJudged(status, result == ResponseResult::Accepted, target.view->text(audit_.reg()));
    }
}

void PollEngine::Read_One_Send() {
    inFlight_ = EventLog::kNoSlot;
    WindowTarget target;
    if (!findWindowTarget(target)) {
        state_.Engine_State = es::kStartPolling;
        audit_.cutShort("the window was closed");
        return;
    }
    target.view->setStatus("Read " + target.view->caption(state_.Current_Register) + " ,Please Wait ... ");
    sendRead(target.station, state_.Current_Register, 1);
    noteSent(state_.Window_Slot);
}

void PollEngine::Read_One_Check() {
    const auto [result, asked] = judge(false);
    WindowTarget target;
    if (!findWindowTarget(target)) {
        state_.Engine_State = es::kStartPolling;
        audit_.cutShort("the window was closed");
        return;
    }
    if (result == ResponseResult::Accepted) {
        DriverContext context{state_, tiles_, target.view, notifier_, events_};
        try {
            target.entry->driver->Decode_Read_One(context);
        } catch (...) {
            noteAnswer(asked, Answer::Unreadable, false);
            throw;
        }
    }
    noteAnswer(asked, answerOf(result), false);
    target.view->setStatus("Read " + target.view->caption(state_.Current_Register) + " ," +
                           std::string(resultWord(result)));
    if (audit_.open() && audit_.reg() == state_.Current_Register) {
        audit_.readJudged("read back " + std::string(resultWord(result)), result == ResponseResult::Accepted,
                          target.view->text(audit_.reg()));
    }
}

void PollEngine::Write_Send() {
    inFlight_ = EventLog::kNoSlot;
    WindowTarget target;
    if (!findWindowTarget(target)) {
        state_.Engine_State = es::kStartPolling;
        audit_.cutShort("the window was closed");
        return;
    }
    if (!port_.isOpen()) {
        // The operator's value cannot go out: show the meter's values as they stand.
        state_.Engine_State = es::kReadAll;
        host_.beep();
        host_.setMainStatus(EngineHost::kStatusPanel, "Serial port is not open !");
        audit_.writeJudged("Serial port is not open !");
        return;
    }
    target.view->setStatus("Write " + target.view->caption(state_.Current_Register) + " ,Please Wait ... ");
    sendWrite(target.station, state_.Current_Register, state_.Write_Value);
    noteSent(state_.Window_Slot);
}

void PollEngine::Write_Check() {
    const auto [result, asked] = judge(false);
    noteAnswer(asked, answerOf(result), false);
    audit_.writeJudged(result);
    WindowTarget target;
    if (!findWindowTarget(target)) {
        state_.Engine_State = es::kStartPolling;
        audit_.cutShort("the window was closed");
        return;
    }
    // A write the meter took is read back; after any other answer all parameters are read
    // again, so the window shows what the meter really holds. A new decimal point is read with
    // everything else: every value it scales, and the tile, must follow it before the next entry.
    const bool decimalPoint = state_.Current_Register == target.entry->driver->decimalPointRegister();
    state_.Engine_State = result == ResponseResult::Accepted && !decimalPoint ? es::kReadBack : es::kReadAll;
    target.view->setStatus("Write " + target.view->caption(state_.Current_Register) + " ," +
                           std::string(resultWord(result)));
}

void PollEngine::Scan_Send() {
    inFlight_ = EventLog::kNoSlot;
    if (state_.Scan_Baud_Index < 0 || state_.Scan_Baud_Index > kLastScanBaudIndex) {
        state_.Engine_State = es::kStartPolling;
        return;
    }
    state_.serial.Baud_Rate = std::string(kScanBauds[state_.Scan_Baud_Index]);
    Open_Port(port_, state_.serial);
    // Each pass waits as long as its own rate needs: at 2400 baud request and reply alone take
    // 69 ms, so a wait chosen for 19200 would miss every meter and judge late replies as the
    // next station's.
    setInterval(kProbeRow);
    sendRead(static_cast<std::uint8_t>(state_.Scan_Station_Index + 1), kModelCodeRegister, 1);
}

void PollEngine::Scan_Check() {
    const ResponseResult result = judge(false).result;
    if (state_.Scan_Baud_Index < 0 || state_.Scan_Baud_Index > kLastScanBaudIndex) {
        state_.Engine_State = es::kStartPolling;  // no column to fill: the scan is over
        return;
    }
    const int row = state_.Scan_Station_Index + 1;
    std::string text;
    int beeps = 0;
    switch (result) {
        case ResponseResult::Accepted:
            text = state_.Model_Code_Table[byteAt(state_.Receive_Buffer, 3)];
            beeps = 1;
            break;
        case ResponseResult::CrcError:
            text = kScanCrcError;
            beeps = 2;
            break;
        case ResponseResult::IllegalFunction:
        case ResponseResult::IllegalAddress:
        case ResponseResult::IllegalValue:
            // Something at this station answered: marked, so that its ID is not given to
            // another meter.
            text = kScanExceptionReply;
            beeps = 2;
            break;
        default:
            text = kScanNothing;
            break;
    }
    if (result == ResponseResult::Accepted) {
        events_.record(EventLog::kNoSlot, "Scan found " + text + " at station " + std::to_string(row) + ", " +
                                              std::string(kScanBauds[state_.Scan_Baud_Index]) + " baud");
    }
    ScanList* list = scanLists_.scanList();
    if (list != nullptr) list->setCell(row, state_.Scan_Baud_Index, text);
    for (int i = 0; i < beeps; ++i) host_.beep();
    if (list != nullptr) {
        list->selectRow(row);
        list->scrollToRow(row);
    }

    if (state_.Scan_Station_Index < kLastScanStationIndex) {
        ++state_.Scan_Station_Index;
        sendRead(static_cast<std::uint8_t>(state_.Scan_Station_Index + 1), kModelCodeRegister, 1);
    } else if (state_.Scan_Baud_Index >= kLastScanBaudIndex) {
        endScan("Scan finished");
        state_.Engine_State = es::kStartPolling;
    } else {
        ++state_.Scan_Baud_Index;
        state_.Scan_Station_Index = 0;
        state_.Engine_State = es::kScanSend;
    }
}

}  // namespace dalmora
