#pragma once

// The offscreen platform warns about what it cannot do (size hints, raising a window) at every
// change of a status bar; a test's log keeps every other message.

#include <QString>
#include <QtGlobal>

namespace dalmora::testing {

namespace quiet_offscreen_detail {
inline QtMessageHandler previous = nullptr;

inline void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("does not support propagateSizeHints") || message.contains("does not support raise()")) {
        return;
    }
    if (previous != nullptr) previous(type, context, message);
}
}  // namespace quiet_offscreen_detail

inline void quietOffscreenWarnings() {
    quiet_offscreen_detail::previous = qInstallMessageHandler(quiet_offscreen_detail::handler);
}

inline void allOffscreenWarnings() { qInstallMessageHandler(quiet_offscreen_detail::previous); }

}  // namespace dalmora::testing
