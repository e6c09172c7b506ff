#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/meter.h"

namespace dalmora::sim {

// The line as the configuration file describes it.
struct SimConfig {
    std::vector<MeterSetup> meters;
    int turnaroundMs = 3;  // from the end of a request to the first byte of the reply
    int stepMs = 100;      // process time step of the meters
    // Replies paced byte by byte at the line's speed after the request has arrived at it; off,
    // each reply is written whole `turnaroundMs` after the request was read, as an adapter with
    // a FIFO hands over a whole answer at once.
    bool wireTiming = true;
    std::optional<std::uint64_t> seed;  // of everything the line draws at random; none: a new one each run
};

// Both throw std::runtime_error with a message that names the meter and the key at fault.
[[nodiscard]] SimConfig parseConfig(const QByteArray& json);
[[nodiscard]] SimConfig loadConfig(const QString& path);

// The fault keys of a meter or a control command: "fault", "exception_code", "delay_ms",
// "short_registers", "seed", "hostile_case", "hostile_max_bytes". `base` is the fault the keys change. Setting a fault
// or a seed starts the count of hostile replies anew; a fault set without "seed" has none, and
// the simulator draws one.
[[nodiscard]] Fault parseFault(const QJsonObject& object, Fault base);

}  // namespace dalmora::sim
