#pragma once

#include <string>

#include "link/bytes.h"

namespace dalmora {

// Where a port tells, in plain words, why it did not open: a port that fails is tried again and
// again, so the listener decides what is worth telling once.
class PortOpenReport {
public:
    virtual ~PortOpenReport() = default;
    // An open failed. `summary`: the port and the cause in a few words, for a status bar;
    // `why`: the same with how to mend it where that is known.
    virtual void openFailed(const std::string& summary, const std::string& why) = 0;
    virtual void opened() = 0;
    // The port was closed on purpose: whatever kept it from opening no longer matters.
    virtual void closed() = 0;
    // Something the port mended by itself on the way (a stale lock file removed).
    virtual void mended(const std::string& what) = 0;
};

// The one serial port of the console. Every failing operation throws Error with one of the
// port error numbers (8002, 8012, 8018, 8020, 8021) or another number with a description.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // number: the n of COMn; settings: "19200,N,8,2" (baud, parity letter, data bits, stop bits).
    virtual void open(int number, const std::string& settings) = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool isOpen() const = 0;
    virtual void write(const Bytes& bytes) = 0;
    // Everything received since the last read, and forget it; empty when nothing arrived.
    [[nodiscard]] virtual Bytes readAll() = 0;
};

}  // namespace dalmora
