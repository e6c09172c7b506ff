#pragma once

#include <functional>
#include <string>
#include <utility>

#include "console/event_log.h"
#include "link/serial_port.h"

namespace dalmora {

// Tells the operator why the port does not open: on the main window's status bar for as long as
// it fails, and in the journal once for each new cause. The engine tries a failing port again
// every few ticks; the same cause is not told again until the port has opened in between. A port
// closed on purpose takes the text off the status bar.
class PortTroubleReport final : public PortOpenReport {
public:
    // `show(summary, details)`: puts the text on the status bar; empty texts take it off.
    using Show = std::function<void(const std::string& summary, const std::string& details)>;

    PortTroubleReport(EventLog& events, Show show) : events_(events), show_(std::move(show)) {}

    void openFailed(const std::string& summary, const std::string& why) override;
    void opened() override;
    void closed() override;
    void mended(const std::string& what) override;

private:
    EventLog& events_;
    Show show_;
    std::string told_;   // the cause last told, until the port opens
    std::string shown_;  // the cause on the status bar
};

}  // namespace dalmora
