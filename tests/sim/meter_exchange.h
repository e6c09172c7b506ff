#pragma once

// One exchange with a simulated meter, without a line: the request as the console frames it and
// what the console's link layer makes of the reply.

#include <algorithm>

#include "fakes/fake_serial_port.h"
#include "link/modbus.h"
#include "sim/meter.h"

namespace dalmora::sim {

inline Bytes request(int station, int function, int address, int word) {
    return withCrc({static_cast<std::uint8_t>(station), static_cast<std::uint8_t>(function),
                    static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF),
                    static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word & 0xFF)});
}

// The result of `reply` judged as the answer to the request `asked`.
inline ResponseResult judged(const Bytes& asked, const Bytes& reply) {
    testing::FakeSerialPort port;
    port.setOpen(true);
    port.queue(reply);
    LinkBuffers buffers;
    std::copy_n(asked.begin(), std::min(asked.size(), buffers.Send_Buffer.size()), buffers.Send_Buffer.begin());
    return Check_Response(port, buffers);
}

}  // namespace dalmora::sim
