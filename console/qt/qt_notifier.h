#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "console/event_log.h"
#include "console/notifier.h"

class QWidget;

namespace dalmora {

// Beep and message boxes for the core. A box is shown modeless: the engine's next tick runs while
// it is open, and every window, the main window's close box included, stays usable. While a box of
// one kind is open (same title, error number and slot or place), a report of that kind opens no
// other box: it is counted, so that a fault repeated every tick cannot bury the console. Every
// report, shown or counted, is one line of the event log.
class QtNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    // Boxes are shown over `boxParent` (none: as windows of their own).
    explicit QtNotifier(EventLog& events, QWidget* boxParent = nullptr);

    void setBoxParent(QWidget* boxParent) { parent_ = boxParent; }

    void beep() override;
    void showMessage(const MessageKind& kind, const std::string& text, MessageIcon icon) override;
    void reportQuietly(int slot, const std::string& text) override;

    [[nodiscard]] int openBoxCount() const { return static_cast<int>(open_.size()); }
    // Reports that opened no box because one of their kind was open, since the start.
    [[nodiscard]] long long countedReports() const { return counted_; }

private:
    struct OpenBox {
        MessageKind kind;
        // As a QObject: when it tells of its end it is no message box any more.
        const QObject* box;
        long long reports = 1;  // this box's own report and those counted while it is open
    };

    EventLog& events_;
    QWidget* parent_;
    std::vector<OpenBox> open_;
    long long counted_ = 0;
};

}  // namespace dalmora
