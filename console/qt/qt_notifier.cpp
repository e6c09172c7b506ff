/*
 * Turns core reports into event log lines and modeless message boxes. showMessage first looks for
 * an open box of the same kind. A match only raises that box's count and the overall total.
 * Otherwise a new box is made, kept in open_, and dropped from it when Qt destroys it.
 */
#include "console/qt/qt_notifier.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

namespace dalmora {

QtNotifier::QtNotifier(EventLog& events, QWidget* boxParent) : events_(events), parent_(boxParent) {}

void QtNotifier::beep() {
    QApplication::beep();
}

void QtNotifier::showMessage(const MessageKind& kind, const std::string& text, MessageIcon icon) {
    // open_ holds at most one entry per kind, since an entry is pushed only when no matching one
    // is found.
    const auto same = std::find_if(open_.begin(), open_.end(), [&](const OpenBox& open) {
        return open.kind.sameAs(kind);
    });
    if (same != open_.end()) {
        ++same->reports;
        ++counted_;
        events_.record(kind.slot, "Box \"" + kind.title + "\" already open, report " + std::to_string(same->reports) +
                                      " of its kind not shown: " + text);
        return;
    }
    events_.record(kind.slot, "Box \"" + kind.title + "\": " + text);

    QMessageBox::Icon boxIcon = QMessageBox::Warning;
    if (icon == MessageIcon::Critical) boxIcon = QMessageBox::Critical;
    if (icon == MessageIcon::Information) boxIcon = QMessageBox::Information;
    auto* box = new QMessageBox(boxIcon, QString::fromStdString(kind.title), QString::fromStdString(text),
                                QMessageBox::Ok, parent_);
    // Closing the box deletes it, which emits destroyed below and lets its kind open a box again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A message box is modal from birth; open() would make it window-modal again. show() alone
    // keeps the console in the operator's hands.
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    const QObject* shown = box;
    open_.push_back(OpenBox{kind, shown});
    connect(box, &QObject::destroyed, this, [this, shown] {
        // Only the pointer is compared here; the dying box is never dereferenced.
        std::erase_if(open_, [shown](const OpenBox& open) { return open.box == shown; });
    });
    box->show();
}

void QtNotifier::reportQuietly(int slot, const std::string& text) {
    events_.record(slot, "Not shown (this model's habit): " + text);
}

}  // namespace dalmora
