#pragma once

#include <string>
#include <string_view>

#include "console/event_log.h"

namespace dalmora {

// The journal's line of one parameter write, for whoever later asks who changed a meter's
// setting: the parameter's caption, what the box showed before the edit, the text when Enter was
// pressed, the result of the write, the result of the read that followed it (the read-back, or
// the Read All after a failed or decimal-point write) and the box's text after that read:
//   Write SV: box was "150.0", "160.0" entered, write CRC Ok !, read back CRC Ok !, box now "160.0"
// A transaction cut short is written with what is known and why it ended.
class WriteAudit {
public:
    explicit WriteAudit(EventLog& events) : events_(events) {}

    // A write was committed. One still open is written first, as cut short.
    void begin(int slot, int reg, std::string caption, std::string before, std::string entered);
    // The write was judged: the result word, or what kept it off the line.
    void writeJudged(std::string_view result);
    // The read after the write was judged: "read back CRC Ok !" or "Read All Parameters ,CRC Ok !";
    // `shown` is the box's text now. Ends the transaction.
    void readJudged(std::string_view read, const std::string& shown);
    // The transaction ended without its read: the line says why.
    void cutShort(std::string_view why);

    [[nodiscard]] bool open() const { return open_; }
    [[nodiscard]] int reg() const { return reg_; }
    [[nodiscard]] bool written() const { return !writeResult_.empty(); }

private:
    void finish(const std::string& tail);

    EventLog& events_;
    bool open_ = false;
    int slot_ = EventLog::kNoSlot;
    int reg_ = -1;
    std::string caption_;
    std::string before_;
    std::string entered_;
    std::string writeResult_;
};

}  // namespace dalmora
