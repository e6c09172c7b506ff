#pragma once

#include <string>
#include <string_view>

#include "console/shared_state.h"
#include "link/serial_port.h"

namespace dalmora {

// The scan probes every station at these rates, in this order; the scan list has one column each.
inline constexpr std::string_view kScanBauds[] = {"19200", "9600", "4800", "2400"};
inline constexpr int kScanBaudCount = 4;
inline constexpr int kScanStationCount = 255;
inline constexpr int kScanProbeCount = kScanBaudCount * kScanStationCount;

// Cell texts of a probe that found no model.
inline constexpr std::string_view kScanNothing = "---";
inline constexpr std::string_view kScanCrcError = "CRC Error !";
inline constexpr std::string_view kScanExceptionReply = "??? Error !";

// Whether a scan cell names a meter's model (not a failure and not the empty mark).
[[nodiscard]] bool scanCellFoundMeter(std::string_view text);

// Probes judged once the cell of (row, column) is filled: row 1 to 255, column 0 to 3.
[[nodiscard]] int scanProbesDone(int row, int column);

// Gives the line back after a scan: Baud_Rate := Saved_Baud, the port reopened at it, and
// Saved_Baud cleared, so that later closes of the panel settings never reopen the port at a stale
// rate. Returns false, touching nothing, when no scan holds a saved baud.
bool Restore_Saved_Baud(SharedState& state, SerialPort& port);

}  // namespace dalmora
