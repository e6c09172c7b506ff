#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/engine_host.h"
#include "console/event_log.h"
#include "link/modbus.h"

namespace dalmora {

// The journal's line of one parameter write, for whoever later asks who changed a meter's
// setting: the parameter's caption, what the box showed before the edit, the text when Enter was
// pressed, the result of the write, the result of the read that followed it (the read-back, or
// the Read All after a failed or decimal-point write) and the box's text after that read:
//   Write SV: box was "150.0", "160.0" entered, write CRC Ok !, read back CRC Ok !, box now "160.0"
// A text that came from somewhere else than the keyboard names where (a parameter file):
//   Write SV: box was "150.0", "160.0" from file /sets/furnace.par, write CRC Ok !, ...
// A transaction cut short is written with what is known and why it ended.
class WriteAudit {
public:
    explicit WriteAudit(EventLog& events) : events_(events) {}

    // Told of every transaction's end: its slot and how it ended.
    void onEnd(std::function<void(int slot, const WriteEnd& end)> listener) { onEnd_ = std::move(listener); }

    // A write was committed. One still open is written first, as cut short. `source`: where the
    // entered text came from; empty when it was typed.
    void begin(int slot, int reg, std::string caption, std::string before, std::string entered,
               std::string source = {});
    // The write was judged by the meter's answer.
    void writeJudged(ResponseResult result);
    // What kept the write off the line.
    void writeJudged(std::string_view why);
    // The read after the write was judged: "read back CRC Ok !" or "Read All Parameters ,CRC Ok !";
    // `answered`: the read was accepted; `shown` is the box's text now. Ends the transaction.
    void readJudged(std::string_view read, bool answered, const std::string& shown);
    // The transaction ended without its read: the line says why.
    void cutShort(std::string_view why);

    [[nodiscard]] bool open() const { return open_; }
    [[nodiscard]] int reg() const { return reg_; }
    [[nodiscard]] bool written() const { return !writeResult_.empty(); }

private:
    void finish(const std::string& how, bool succeeded, const std::string& tail = {});

    EventLog& events_;
    std::function<void(int, const WriteEnd&)> onEnd_;
    bool open_ = false;
    int slot_ = EventLog::kNoSlot;
    int reg_ = -1;
    std::string caption_;
    std::string before_;
    std::string entered_;
    std::string source_;
    std::string writeResult_;
    bool writeTaken_ = false;
};

}  // namespace dalmora
