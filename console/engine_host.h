#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/port_control.h"

namespace dalmora {

// The main window as the engine sees it: the poll timer, the two status panels, the beep.
class EngineHost : public IntervalTimer {
public:
    static constexpr int kSlotPanel = 1;    // "No.3 Slot ; ID = 005"
    static constexpr int kStatusPanel = 2;  // results and waits: "Read PV ,CRC Ok !"

    // panel: kSlotPanel or kStatusPanel.
    virtual void setMainStatus(int panel, const std::string& text) = 0;
    virtual void beep() = 0;

    // Fast timing: the next tick comes `delay` from now rather than when the interval is over,
    // and the interval counts again from that tick. A later call replaces an earlier one.
    virtual void tickEarly(std::chrono::microseconds delay) { (void)delay; }
    // No early tick: the next one comes when the interval is over.
    virtual void cancelEarlyTick() {}
};

// How a write committed from a parameter window ended, told to that window.
struct WriteEnd {
    int reg = -1;
    // The meter took the write and the read after it (the read-back, or the Read All after a
    // decimal point or a failed write) was answered.
    bool succeeded = false;
    // The write's result and the read's, or why the transaction ended without them:
    // "write CRC Ok !, read back CRC Ok !", "write Data Error !, Read All Parameters ,CRC Ok !",
    // "not sent: the window was closed".
    std::string how;
};

// The open parameter window of one meter. Registers are the meter's addresses (0 to 139 for
// parameters, 4096 and up for live values); a register without a control on the window is
// ignored by the setters and reads as "" or -1.
class ParameterView {
public:
    virtual ~ParameterView() = default;

    // The caption of the register's label (Label_Para), the parameter's name in status texts.
    [[nodiscard]] virtual std::string caption(int reg) const = 0;
    // Panel 2 of the window's own status bar.
    virtual void setStatus(const std::string& text) = 0;

    // The register's value box (Text_Para) or the edit text of its list (Combo_Para).
    [[nodiscard]] virtual std::string text(int reg) const = 0;
    // What the box showed before the operator edited it: the meter's value of the last answer
    // (or the window's initial text before the first one).
    [[nodiscard]] virtual std::string shownText(int reg) const { return text(reg); }
    virtual void setText(int reg, const std::string& text) = 0;
    // The chosen entry of the register's list, 0-based; -1 when none is chosen.
    [[nodiscard]] virtual int selectedIndex(int reg) const = 0;
    virtual void setSelectedIndex(int reg, int index) = 0;

    // A Read All for this window went out; its answer is judged in about `waitMs` (0: unknown).
    virtual void readAllSent(int waitMs) { (void)waitMs; }
    // The Read All was judged; `decoded`: accepted, and every parameter is in the window.
    virtual void readAllJudged(bool decoded) { (void)decoded; }
    // Whether this window's latest Read All was decoded. Until one is, the decimal point in
    // force may be a stale one (from the settings file, or from before a DP was written), and a
    // value it scales is not written.
    [[nodiscard]] virtual bool readAllDecoded() const { return false; }

    // The register's words as the meter's last answer gave them (a register pair: both, first
    // register first), kept beside the text the driver made of them.
    virtual void setWords(int reg, std::span<const std::uint16_t> words) {
        (void)reg;
        (void)words;
    }
    // None before the first answer.
    [[nodiscard]] virtual std::vector<std::uint16_t> words(int reg) const {
        (void)reg;
        return {};
    }

    // A write this window committed has ended (called inside the engine's step: a window that
    // commits the next one does it after the step, between two ticks).
    virtual void writeEnded(const WriteEnd& end) { (void)end; }
};

// Finds the parameter window of a model ("T3", "N5,N6,N8", ...). At most one is open at a time.
class ParameterViewProvider {
public:
    virtual ~ParameterViewProvider() = default;
    // The open window of `model`, or null when that model's window is not open.
    [[nodiscard]] virtual ParameterView* parameterView(std::string_view model) = 0;
};

// The scan list of the panel settings window: one row per station, one column per baud rate.
class ScanList {
public:
    virtual ~ScanList() = default;
    // row: the station probed, 1 to 255. column: 0 = 19200, 1 = 9600, 2 = 4800, 3 = 2400 baud.
    virtual void setCell(int row, int column, const std::string& text) = 0;
    virtual void selectRow(int row) = 0;
    virtual void scrollToRow(int row) = 0;
    // The Start/Stop button; the engine sets "Start" when a scan has run through.
    virtual void setStartStopCaption(const std::string& text) = 0;
};

class ScanListProvider {
public:
    virtual ~ScanListProvider() = default;
    // The scan list of the open panel settings window, or null when that window is closed.
    [[nodiscard]] virtual ScanList* scanList() = 0;
};

}  // namespace dalmora
