#pragma once

#include <string>
#include <string_view>

#include "console/event_log.h"
#include "link/error.h"

namespace dalmora {

enum class MessageIcon { Exclamation, Critical, Information };

// What makes two reports one of a kind: the box's title, the error number and the slot the report
// is about or, for a report about no slot, the place it comes from. The text is no part of it: a
// fault that recurs with another register number or path in its text is still the same fault.
struct MessageKind {
    std::string title;
    int errorNumber = 0;            // 0: the report tells no error number
    int slot = EventLog::kNoSlot;   // 0 to 15, or kNoSlot
    std::string place;              // e.g. "At FM_Main_Load()"; compared only for reports of no slot

    [[nodiscard]] bool sameAs(const MessageKind& other) const {
        if (title != other.title || errorNumber != other.errorNumber || slot != other.slot) return false;
        return slot != EventLog::kNoSlot || place == other.place;
    }
};

// Beep and message boxes. A box never blocks the caller nor any window: polling goes on while it
// is shown, and while a box of one kind is open another report of that kind opens none.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void beep() = 0;
    virtual void showMessage(const MessageKind& kind, const std::string& text, MessageIcon icon) = 0;
    // A failure that by its model's habit is shown to nobody; the event log still keeps it.
    virtual void reportQuietly(int slot, const std::string& text) {
        (void)slot;
        (void)text;
    }
};

// The console's standard report of a trapped error: a beep, then "Attention! Wrong" with the
// place, the number and the description on three lines. `place` is e.g. "At FM_Main_Load()".
void reportError(Notifier& notifier, std::string_view place, const Error& error);

}  // namespace dalmora
