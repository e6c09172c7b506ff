#include "console/notifier.h"

namespace dalmora {

// Beeps, then shows place, error number and description on three CRLF-separated lines. The kind
// has no slot, so repeats with the same number from the same place count as one kind.
void reportError(Notifier& notifier, std::string_view place, const Error& error) {
    notifier.beep();
    std::string text(place);
    text += "\r\nWrong code: " + std::to_string(error.number());
    text += "\r\nWrong reasons: " + error.description();
    notifier.showMessage(MessageKind{"Attention! Wrong", error.number(), EventLog::kNoSlot, std::string(place)}, text,
                         MessageIcon::Exclamation);
}

}  // namespace dalmora
