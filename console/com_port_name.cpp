#include "console/com_port_name.h"

namespace dalmora {

std::optional<ComPortCells> cutComPortName(std::string_view deviceName) {
    const std::size_t at = deviceName.find("COM");
    if (at == std::string_view::npos) return std::nullopt;
    // "(COM3)" ends one character after the number; the description ends two before "COM".
    const std::size_t nameLength = at >= 2 ? at - 2 : 0;
    const std::size_t numberLength = deviceName.size() - at - 1;
    return ComPortCells{std::string(deviceName.substr(0, nameLength)),
                        std::string(deviceName.substr(at, numberLength))};
}

}  // namespace dalmora
