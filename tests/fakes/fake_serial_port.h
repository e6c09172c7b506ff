#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/crc.h"
#include "link/serial_port.h"

namespace dalmora::testing {

// A serial port that records what was written and hands out prepared bytes.
class FakeSerialPort : public SerialPort {
public:
    void open(int number, const std::string& settings) override {
        // The throw comes before the call is recorded, so opened lists only the opens that
        // succeeded.
        if (openError) throw Error(*openError, "open failed");
        opened.push_back({number, settings});
        open_ = true;
    }
    void close() override {
        if (closeError) throw Error(*closeError, "close failed");
        ++closeCount;
        open_ = false;
    }
    [[nodiscard]] bool isOpen() const override { return open_; }
    void write(const Bytes& bytes) override {
        if (!open_) throw Error(error_number::kPortNotOpen, "Operation valid only when the port is open");
        written.push_back(bytes);
    }
    [[nodiscard]] Bytes readAll() override {
        // readError is checked before the open state, so it is thrown even on a closed port.
        if (readError) throw Error(*readError, "read failed");
        if (!open_) throw Error(error_number::kPortNotOpen, "Operation valid only when the port is open");
        Bytes bytes;
        if (!incoming.empty()) {
            bytes = std::move(incoming.front());
            incoming.pop_front();
        }
        return bytes;
    }

    void setArrivalHandler(std::function<void()> handler) override { arrival = std::move(handler); }
    // What the next readAll returns.
    [[nodiscard]] std::size_t peek(std::span<std::uint8_t> head) override {
        if (incoming.empty()) return 0;
        const Bytes& next = incoming.front();
        std::copy_n(next.begin(), std::min(head.size(), next.size()), head.begin());
        // Returns the whole size of the next entry, which can be larger than what fit into head.
        return next.size();
    }

    // What the next readAll calls return, one entry per call.
    void queue(Bytes bytes) { incoming.push_back(std::move(bytes)); }
    // Bytes coming in while the engine waits: added to what the next readAll returns, and told.
    void arrive(const Bytes& bytes) {
        // With nothing queued, an empty entry is created first; otherwise the bytes join the entry
        // already at the front rather than starting a new one.
        if (incoming.empty()) incoming.emplace_back();
        incoming.front().insert(incoming.front().end(), bytes.begin(), bytes.end());
        if (arrival) arrival();
    }
    // Changes the state without recording a call or throwing.
    void setOpen(bool open) { open_ = open; }

    struct OpenCall {
        int number;
        std::string settings;
    };
    std::vector<OpenCall> opened;
    std::vector<Bytes> written;
    std::deque<Bytes> incoming;
    std::optional<int> openError;
    std::optional<int> closeError;
    std::optional<int> readError;
    int closeCount = 0;
    std::function<void()> arrival;

private:
    bool open_ = false;
};

// "01 03 00 00" -> bytes
inline Bytes hexBytes(const std::string& text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') digits += c;
    }
    // A trailing odd digit is dropped: "01 0" gives the single byte 0x01.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Appends the CRC, low byte first, as a meter does.
inline Bytes withCrc(Bytes bytes) {
    // A CRC of 0x1234 appends 0x34, then 0x12.
    const std::uint16_t crc = crc16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

}  // namespace dalmora::testing
