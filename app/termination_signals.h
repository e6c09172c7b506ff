#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace dalmora {

// A console told to end by the system (SIGTERM at shutdown or from a service manager, SIGINT from
// the terminal, SIGHUP when its terminal goes) ends as it does when the operator closes it: port
// closed, settings written, journal told. The signal only wakes the event loop; the ending runs
// there. A second signal ends the program at once, for an operator who insists. Nothing on
// Windows, which ends a windowed program through its main window.
class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void received();

    std::function<void()> onTerminate_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace dalmora
