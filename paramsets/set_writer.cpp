/*
 * Writes a set's registers one at a time through the engine's commit of a single value, each
 * commit seeing the window through a TypedText in which only the register being committed holds
 * the set's text. writeNext() commits the next entry and marks it in progress; ended() clears that
 * mark and either counts the write or stops the run; cancel() ends the run once the pending write
 * has ended. The state starts at Writing and, once it becomes Done, Stopped or Cancelled, nothing
 * sets it back.
 */
#include "paramsets/set_writer.h"

#include <algorithm>
#include <exception>

namespace dalmora::paramsets {

// The window as the driver and the engine see it while one register of a set is committed: the
// box of that register holds the set's text, and a list's chosen entry is the one that text
// names. Everything else is the window's.
class SetWriter::TypedText final : public ParameterView {
public:
    // Holds references only: writeNext builds it on the stack for the span of one commit, so
    // `window`, `entry` and `typed` must outlive that call.
    TypedText(ParameterView& window, const RegisterSpec* entry, const SetEntry& typed)
        : window_(window), entry_(entry), typed_(typed) {}

    [[nodiscard]] std::string caption(int reg) const override { return window_.caption(reg); }
    // Kept as well as passed on, so that writeNext can quote the commit's refusal after it
    // returns.
    void setStatus(const std::string& text) override {
        status = text;
        window_.setStatus(text);
    }
    // The engine reads the committed register's text from here, so it converts the set's text and
    // not whatever the box holds.
    [[nodiscard]] std::string text(int reg) const override {
        return reg == typed_.reg ? typed_.text : window_.text(reg);
    }
    [[nodiscard]] std::string shownText(int reg) const override { return window_.shownText(reg); }
    void setText(int reg, const std::string& text) override { window_.setText(reg, text); }
    // The set's text looked up among the register's choices: with choices OFF, ON and text ON, 1;
    // -1 when the text names no entry or the map has no such register.
    [[nodiscard]] int selectedIndex(int reg) const override {
        if (reg != typed_.reg) return window_.selectedIndex(reg);
        if (entry_ == nullptr) return -1;
        const auto found = std::find(entry_->choices.begin(), entry_->choices.end(), typed_.text);
        return found == entry_->choices.end() ? -1 : static_cast<int>(found - entry_->choices.begin());
    }
    void setSelectedIndex(int reg, int index) override { window_.setSelectedIndex(reg, index); }
    [[nodiscard]] bool readAllDecoded() const override { return window_.readAllDecoded(); }

    std::string status;  // what the commit told the operator, when it refused

private:
    ParameterView& window_;
    const RegisterSpec* entry_;
    const SetEntry& typed_;
};

// stable_sort: the decimal-point register first, the rest ascending, repeated registers in their
// given order; entries 12, 3 (the decimal point), 7 become 3, 7, 12.
SetWriter::SetWriter(PollEngine& engine, ParameterView& window, const ModelMap& map, std::vector<SetEntry> entries,
                     std::string source)
    : engine_(engine), window_(window), map_(map), entries_(std::move(entries)), source_(std::move(source)) {
    // The decimal point first; the rest in address order.
    std::stable_sort(entries_.begin(), entries_.end(), [this](const SetEntry& a, const SetEntry& b) {
        const bool aFirst = a.reg == map_.dpRegister;
        const bool bFirst = b.reg == map_.dpRegister;
        return aFirst != bFirst ? aFirst : a.reg < b.reg;
    });
}

SetWriter::~SetWriter() = default;

bool SetWriter::writeNext() {
    // One write at a time: nothing more is committed until ended() has cleared the pending
    // register.
    if (state_ != State::Writing || inProgress_) return false;
    if (cancelled_) {
        state_ = State::Cancelled;
        return false;
    }
    if (next_ >= entries_.size()) {
        state_ = State::Done;
        return false;
    }
    const SetEntry& entry = entries_[next_];
    // findRegister may give null for a register the parameter table lacks; the list index is then
    // -1.
    TypedText typed(window_, findRegister(map_.parameters, entry.reg), entry);
    bool committed = false;
    // A thrown error counts as a refusal, its message taking the place of the status text.
    try {
        committed = engine_.commitParameter(entry.reg, typed, source_);
    } catch (const Error& error) {
        typed.status = error.description();
    } catch (const std::exception& error) {
        typed.status = error.what();
    }
    if (!committed) {
        // "Write SV ,Value not valid for this parameter !": the reason after the caption.
        const std::size_t reason = typed.status.find(" ,");
        stop(entry.reg, reason == std::string::npos ? (typed.status.empty() ? "not written" : typed.status)
                                                    : typed.status.substr(reason + 2));
        return false;
    }
    // next_ advances only on a commit; written_ grows only when ended() reports success.
    inProgress_ = entry.reg;
    ++next_;
    return true;
}

void SetWriter::ended(const WriteEnd& end) {
    // An end for another register, or with nothing pending, changes nothing.
    if (!inProgress_ || end.reg != *inProgress_) return;
    inProgress_.reset();
    if (end.succeeded) {
        ++written_;
        return;
    }
    stop(end.reg, end.how);
}

void SetWriter::cancel() {
    cancelled_ = true;
    // With a write pending the state stays Writing; the next writeNext after its end turns it
    // Cancelled.
    if (!inProgress_ && state_ == State::Writing) state_ = State::Cancelled;
}

std::string SetWriter::outcome() const {
    const std::string counted = std::to_string(written_) + " of " + std::to_string(total()) + " written";
    switch (state_) {
        case State::Done: return counted + ".";
        case State::Cancelled: return "Cancelled: " + counted + ".";
        case State::Stopped: return "Stopped at " + stoppedBecause_ + "; " + counted + "; the rest not sent.";
        case State::Writing: break;
    }
    // Reached only while Writing: the empty text of a run still going.
    return {};
}

void SetWriter::stop(int reg, const std::string& why) {
    state_ = State::Stopped;
    // The window's caption names the register: "SV: write Data Error !".
    stoppedBecause_ = window_.caption(reg) + ": " + why;
}

}  // namespace dalmora::paramsets
