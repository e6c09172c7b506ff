#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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

    // For a caller that wants to know as soon as an answer is whole: `handler` runs on the
    // caller's thread whenever bytes have come in (possibly also from inside readAll); an empty
    // one stops it. A port that cannot tell never calls it.
    virtual void setArrivalHandler(std::function<void()> handler) { (void)handler; }
    // How many received bytes wait to be read, with the first of them copied into `head` (as
    // many as fit). Nothing is taken. A port that cannot tell says 0.
    [[nodiscard]] virtual std::size_t peek(std::span<std::uint8_t> head) {
        (void)head;
        return 0;
    }
};

}  // namespace dalmora
