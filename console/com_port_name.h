#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dalmora {

// The two cells of a serial device in the serial settings list.
struct ComPortCells {
    std::string name;    // "USB Serial Port"
    std::string number;  // "COM3", what the port combo takes
};

// Cuts a device name of the form "description (COMn)" at its first upper-case "COM": the name
// cell is what stands before the blank and the bracket, the number cell runs from "COM" to the
// character before the last. Nothing for a name without "COM". A "COM" at the first or second
// character leaves no description: the name cell is empty.
[[nodiscard]] std::optional<ComPortCells> cutComPortName(std::string_view deviceName);

}  // namespace dalmora
