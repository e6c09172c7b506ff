#pragma once

// Keys and clicks as an operator gives them, for the offscreen tests of windows: a key goes to
// the focus widget once the control has the focus, a click to the middle of a button.

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace dalmora::testing {

inline bool focus(QWidget* control) {
    control->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([control] { return QApplication::focusWidget() == control; });
}

// What the control holds replaced by `text`: all selected, deleted, typed.
inline bool typeInto(QWidget* control, const QString& text) {
    if (!focus(control)) return false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), text);
    return true;
}

inline void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

}  // namespace dalmora::testing
