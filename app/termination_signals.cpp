/*
 * Routes SIGTERM, SIGINT and SIGHUP into the Qt event loop. The signal handler only writes the
 * signal number into one end of a socket pair, and a QSocketNotifier on the other end calls
 * received(), which runs onTerminate_ outside signal context. The first signal restores the
 * default handlers, so a second one ends the process directly. The destructor restores defaults
 * before it closes the pair, so a signal never writes to a closed descriptor. On Windows every
 * member is empty.
 */
#include "app/termination_signals.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#endif

#include <utility>

namespace dalmora {

#ifndef Q_OS_WIN

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write: the socket pair carries the signal to the event loop.
int wakeUp[2] = {-1, -1};

extern "C" void onTerminationSignal(int number) {
    const auto byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(wakeUp[1], &byte, 1);
}

void handleWith(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), onTerminate_(std::move(onTerminate)) {
    // If the pair cannot be made, no handler is installed and notifier_ stays null, which the
    // destructor checks.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0) return;
    notifier_ = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::received);
    handleWith(onTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) return;
    handleWith(SIG_DFL);
    delete notifier_;
    ::close(wakeUp[0]);
    ::close(wakeUp[1]);
    // Marks the shared pair as closed again.
    wakeUp[0] = wakeUp[1] = -1;
}

void TerminationSignals::received() {
    char number = 0;
    if (::read(wakeUp[0], &number, 1) != 1) return;
    // From here on a repeated signal takes its default action and ends the program.
    handleWith(SIG_DFL);
    notifier_->setEnabled(false);
    if (onTerminate_) onTerminate_();
}

#else

TerminationSignals::TerminationSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), onTerminate_(std::move(onTerminate)) {}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::received() {}

#endif

}  // namespace dalmora
