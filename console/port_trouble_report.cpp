/*
 * Keeps two remembered causes so that a repeated failure reaches the status bar and the journal
 * only once each: opened forgets both, closed only the status bar's.
 */
#include "console/port_trouble_report.h"

namespace dalmora {

void PortTroubleReport::openFailed(const std::string& summary, const std::string& why) {
    if (why != shown_) {
        shown_ = why;
        show_(summary, why);
    }
    if (why == told_) return;
    told_ = why;
    events_.record(EventLog::kNoSlot, why);
}

void PortTroubleReport::opened() {
    told_.clear();
    closed();
}

void PortTroubleReport::closed() {
    if (shown_.empty()) return;
    shown_.clear();
    show_("", "");
}

void PortTroubleReport::mended(const std::string& what) {
    events_.record(EventLog::kNoSlot, what);
}

}  // namespace dalmora
