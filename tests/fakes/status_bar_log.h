#pragma once

// What the operator read in the main window's status bar after every tick of the poll timer:
// panel 1 (the slot polled) and panel 2 (its result), with the time of the tick on the clock of
// the simulator's log.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtDebug>

#include <limits>
#include <set>
#include <vector>

#include "console/qt/main_window.h"
#include "fakes/sim_process.h"

namespace dalmora::testing {

struct StatusSample {
    long long ms = 0;
    long long us = 0;  // the same time in microseconds
    QString slot;    // panel 1
    QString status;  // panel 2
};

class StatusBarLog {
public:
    // Taken when the tick's step is done, whether at the interval or early.
    explicit StatusBarLog(MainWindow& window) {
        QObject::connect(&window, &MainWindow::ticked, &window, [this, &window] {
            const long long us = monotonicUs();
            samples_.push_back({us / 1000, us, window.statusText(1), window.statusText(2)});
        });
    }
    StatusBarLog(const StatusBarLog&) = delete;
    StatusBarLog& operator=(const StatusBarLog&) = delete;

    // The samples of one slot's turns (panel 1 names it) between the two times.
    [[nodiscard]] std::vector<StatusSample> turnsOf(const QString& slot, long long from = 0,
                                                    long long to = std::numeric_limits<long long>::max()) const {
        std::vector<StatusSample> some;
        for (const StatusSample& s : samples_) {
            if (s.slot == slot && s.ms >= from && s.ms <= to) some.push_back(s);
        }
        return some;
    }

    // The time of the last tick at or before `ms` (the lowest time there is when none was).
    [[nodiscard]] long long tickAtOrBefore(long long ms) const {
        long long at = std::numeric_limits<long long>::min();
        for (const StatusSample& s : samples_) {
            if (s.ms > ms) break;
            at = s.ms;
        }
        return at;
    }

    // The time of the first tick after `ms` (the highest time there is when none came).
    [[nodiscard]] long long tickAfter(long long ms) const {
        for (const StatusSample& s : samples_) {
            if (s.ms > ms) return s.ms;
        }
        return std::numeric_limits<long long>::max();
    }

    // Every panel-2 text shown between the two times.
    [[nodiscard]] std::set<QString> statusTexts(long long from,
                                                long long to = std::numeric_limits<long long>::max()) const {
        std::set<QString> texts;
        for (const StatusSample& s : samples_) {
            if (s.ms >= from && s.ms <= to) texts.insert(s.status);
        }
        return texts;
    }

    [[nodiscard]] const std::vector<StatusSample>& samples() const { return samples_; }

    // The last ticks, to see what went wrong.
    void printLast(std::size_t count) const {
        for (std::size_t i = samples_.size() > count ? samples_.size() - count : 0; i < samples_.size(); ++i) {
            qInfo().noquote() << "tick:" << samples_[i].ms << samples_[i].slot << "|" << samples_[i].status;
        }
    }

private:
    std::vector<StatusSample> samples_;
};

}  // namespace dalmora::testing
