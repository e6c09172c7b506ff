#include "console/write_audit.h"

#include <utility>

namespace dalmora {

void WriteAudit::begin(int slot, int reg, std::string caption, std::string before, std::string entered) {
    if (open_) cutShort("another write came first");
    open_ = true;
    slot_ = slot;
    reg_ = reg;
    caption_ = std::move(caption);
    before_ = std::move(before);
    entered_ = std::move(entered);
    writeResult_.clear();
}

void WriteAudit::writeJudged(std::string_view result) {
    if (open_) writeResult_ = "write " + std::string(result);
}

void WriteAudit::readJudged(std::string_view read, const std::string& shown) {
    if (!open_) return;
    finish(std::string(written() ? "" : ", write not judged") + ", " + std::string(read) + ", box now \"" + shown +
           "\"");
}

void WriteAudit::cutShort(std::string_view why) {
    if (!open_) return;
    finish(written() ? ", not read after it: " + std::string(why) : std::string(", not sent: ") + std::string(why));
}

void WriteAudit::finish(const std::string& tail) {
    open_ = false;
    std::string line = "Write " + caption_ + ": box was \"" + before_ + "\", \"" + entered_ + "\" entered";
    if (written()) line += ", " + writeResult_;
    events_.record(slot_, line + tail);
}

}  // namespace dalmora
