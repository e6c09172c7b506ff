/*
 * Helpers for the baud scan: judging a cell's text, counting the probes done, and giving the line
 * back its saved baud.
 */
#include "console/scan_rules.h"

#include "console/port_control.h"

namespace dalmora {

bool scanCellFoundMeter(std::string_view text) {
    return !text.empty() && text != kScanNothing && text != kScanCrcError && text != kScanExceptionReply;
}

int scanProbesDone(int row, int column) {
    // Counts column by column, so row 3 of column 1 gives 1*255+3 = 258.
    return column * kScanStationCount + row;
}

bool Restore_Saved_Baud(SharedState& state, SerialPort& port) {
    if (state.Saved_Baud.empty()) return false;
    state.serial.Baud_Rate = state.Saved_Baud;
    state.Saved_Baud.clear();
    Open_Port(port, state.serial);
    return true;
}

}  // namespace dalmora
