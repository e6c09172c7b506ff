/*
 * Keeps at most one write transaction open and turns its end into one journal line plus an onEnd
 * notice. begin opens a transaction, writeJudged records how the write went, and readJudged or
 * cutShort closes it through finish. A begin that arrives while a transaction is open closes the
 * old one as cut short first.
 */
#include "console/write_audit.h"

#include <utility>

namespace dalmora {

void WriteAudit::begin(int slot, int reg, std::string caption, std::string before, std::string entered,
                       std::string source) {
    if (open_) cutShort("another write came first");
    open_ = true;
    slot_ = slot;
    reg_ = reg;
    caption_ = std::move(caption);
    before_ = std::move(before);
    entered_ = std::move(entered);
    source_ = std::move(source);
    writeResult_.clear();
    writeTaken_ = false;
}

void WriteAudit::writeJudged(ResponseResult result) {
    writeJudged(resultWord(result));
    // Set after the text overload, which clears it. Only an accepted write in an open transaction
    // counts as taken, and readJudged reports success only if the read also answered.
    writeTaken_ = open_ && result == ResponseResult::Accepted;
}

void WriteAudit::writeJudged(std::string_view why) {
    if (!open_) return;
    writeResult_ = "write " + std::string(why);
    writeTaken_ = false;
}

void WriteAudit::readJudged(std::string_view read, bool answered, const std::string& shown) {
    if (!open_) return;
    const std::string how = (written() ? writeResult_ : "write not judged") + ", " + std::string(read);
    finish(how, writeTaken_ && answered, ", box now \"" + shown + "\"");
}

void WriteAudit::cutShort(std::string_view why) {
    if (!open_) return;
    // With no write result yet, the line says "not sent". Otherwise it keeps the write result and
    // notes that no read followed.
    finish(written() ? writeResult_ + ", not read after it: " + std::string(why) : "not sent: " + std::string(why),
           false);
}

void WriteAudit::finish(const std::string& how, bool succeeded, const std::string& tail) {
    // Closed before logging and the listener run, so a listener that begins a new write does not
    // find this one still open.
    open_ = false;
    std::string line = "Write " + caption_ + ": box was \"" + before_ + "\", \"" + entered_ + "\" ";
    line += source_.empty() ? "entered" : "from " + source_;
    events_.record(slot_, line + ", " + how + tail);
    if (onEnd_) onEnd_(slot_, WriteEnd{reg_, succeeded, how});
}

}  // namespace dalmora
