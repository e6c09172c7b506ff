/*
 * Turns the text fields of the serial settings into what the port and the engine timer take: a
 * port number and a settings text to open the port with, and an interval picked from a timing row
 * by the baud text.
 */
#include "console/port_control.h"

#include <charconv>

#include "link/text.h"

namespace dalmora {

namespace {

// The leading number of a text, 0 when there is none ("12" -> 12, "x" -> 0).
int leadingNumber(std::string_view text) {
    text = trimmed(text);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} ? value : 0;
}

}  // namespace

std::string portSettingsText(const SerialSettings& serial) {
    const std::string_view parity = trimmed(serial.Parity_Name);
    std::string text = serial.Baud_Rate + ",";
    if (!parity.empty()) text += parity.front();
    text += "," + serial.Data_Bits + "," + serial.Stop_Bits;
    // Spaces in any field are dropped: baud " 9600", parity "Even", data "7", stop "1" give
    // "9600,E,7,1".
    std::erase(text, ' ');
    return text;
}

int portNumberOf(const std::string& portName) {
    const std::string_view name = trimmed(portName);
    // Names of three characters or fewer, and names like "COMx" with no number after the third
    // character, give 0.
    return name.size() > 3 ? leadingNumber(name.substr(3)) : 0;
}

void Open_Port(SerialPort& port, const SerialSettings& serial) {
    if (serial.Port_Name == "CLOSE") {
        return;
    }
    // Closing an open port first lets changed settings take effect when it is opened again.
    try {
        if (port.isOpen()) port.close();
    } catch (const Error&) {
    }
    try {
        port.open(portNumberOf(serial.Port_Name), portSettingsText(serial));
    } catch (const Error&) {
    }
}

int intervalFor(const std::string& baudRate, const TimingRow& row) {
    if (baudRate == "2400") return row.at2400;
    if (baudRate == "4800") return row.at4800;
    if (baudRate == "9600") return row.at9600;
    if (baudRate == "19200") return row.at19200;
    return 0;
}

void Set_Poll_Interval(IntervalTimer& timer, const std::string& baudRate, const TimingRow& row) {
    if (const int milliseconds = intervalFor(baudRate, row); milliseconds > 0) timer.setInterval(milliseconds);
}

}  // namespace dalmora
