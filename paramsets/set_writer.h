#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/engine.h"
#include "drivers/register_map.h"

namespace dalmora::paramsets {

// One register of a set to write: the set's text for it.
struct SetEntry {
    int reg = 0;
    std::string text;
};

// Writes registers of a set into the meter of the open parameter window, one after the other,
// each exactly as if the operator had typed the set's text into its box and pressed Enter: the
// engine's commit of one value (the driver's conversion, the refusal of a list text that names
// no entry or a number no register takes, the write, the read after it, the journal's line,
// which names `source`). The decimal point goes first: the engine reads everything again after
// it, so that the values it scales are converted at the new one. The first write that is refused,
// fails or whose read fails stops the run and leaves the rest unsent.
//
// The window calls writeNext() to start, tells ended() what the engine told it of each write,
// and calls writeNext() again after the engine's step (never from within it).
class SetWriter {
public:
    enum class State { Writing, Done, Stopped, Cancelled };

    SetWriter(PollEngine& engine, ParameterView& window, const ModelMap& map, std::vector<SetEntry> entries,
              std::string source);
    ~SetWriter();
    SetWriter(const SetWriter&) = delete;
    SetWriter& operator=(const SetWriter&) = delete;

    // Commits the next register; false, with the run over, when none is left, the run was
    // stopped or cancelled, or the commit was refused.
    bool writeNext();
    // How the write in progress ended, as the engine tells the window.
    void ended(const WriteEnd& end);
    // Ends the run after the write in progress.
    void cancel();

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] bool waiting() const { return inProgress_.has_value(); }
    [[nodiscard]] int written() const { return written_; }
    [[nodiscard]] int total() const { return static_cast<int>(entries_.size()); }
    // The register the run stopped at and why: "SV: write Data Error !".
    [[nodiscard]] const std::string& stoppedBecause() const { return stoppedBecause_; }
    // How the run ended, for the operator: "5 of 5 written.", "Cancelled: 2 of 5 written.",
    // "Stopped at SV: write Data Error !; 1 of 5 written; the rest not sent."; empty while it runs.
    [[nodiscard]] std::string outcome() const;

private:
    class TypedText;

    void stop(int reg, const std::string& why);

    PollEngine& engine_;
    ParameterView& window_;
    const ModelMap& map_;
    std::vector<SetEntry> entries_;
    std::string source_;
    std::size_t next_ = 0;
    std::optional<int> inProgress_;
    int written_ = 0;
    bool cancelled_ = false;
    State state_ = State::Writing;
    std::string stoppedBecause_;
};

}  // namespace dalmora::paramsets
