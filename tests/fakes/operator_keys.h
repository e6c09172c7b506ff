#pragma once

// Keys and clicks as an operator gives them, for the offscreen tests of windows. A key goes to the
// focus widget once the control has the focus (its window shown and active first), never to a
// child the keyboard would not reach: an editable list has the focus itself and hands keys to
// its edit field past every event filter, so a key sent straight to that field takes a path no
// keyboard takes. A click goes to the widget under the pointer.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace dalmora::testing {

// Whether `control` has the keyboard focus, after asking for it. A greyed control, or one that
// takes no focus, never gets it.
[[nodiscard]] inline bool focus(QWidget* control) {
    QWidget* window = control->window();
    if (!window->isVisible()) window->show();
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window)) return false;
    }
    control->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([control] { return QApplication::focusWidget() == control; });
}

// One key pressed in `control`; false, with nothing sent, when the control cannot have the focus.
inline bool press(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (!focus(control)) return false;
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    return true;
}

// Enter in a value box or list, as the operator presses it.
inline bool enterIn(QWidget* control) {
    return press(control, Qt::Key_Return);
}

// What the control holds replaced by `text`: all selected, deleted, typed.
inline bool typeInto(QWidget* control, const QString& text) {
    if (!press(control, Qt::Key_A, Qt::ControlModifier)) return false;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), text);
    return true;
}

inline void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// The list opened by a click on its arrow and `entry` clicked in it, as with the mouse; false when
// the list has no such entry or did not open.
inline bool chooseWithMouse(QComboBox* list, const QString& entry) {
    const int index = list->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 || !focus(list)) return false;
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.subControls = QStyle::SC_All;
    const QRect arrow = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
    QTest::mouseClick(list, Qt::LeftButton, Qt::NoModifier, arrow.center());
    QAbstractItemView* view = list->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 1000)) return false;
    const QModelIndex wanted = view->model()->index(index, list->modelColumn());
    view->scrollTo(wanted);  // the wheel, in a long list
    const QRect item = view->visualRect(wanted);
    QTest::mouseMove(view->viewport(), item.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    return QTest::qWaitFor([view] { return !view->isVisible(); }, 1000);
}

// A click, or two quick ones, on a cell of a list view. They go to its window, which finds the
// widget under the pointer and makes the second click a double click, as the platform's do.
inline void clickCell(QAbstractItemView* view, const QModelIndex& cell, bool twice = false) {
    view->scrollTo(cell);
    QWindow* window = view->window()->windowHandle();
    const QPoint at = view->viewport()->mapTo(view->window(), view->visualRect(cell).center());
    if (twice) {
        QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, at);
    } else {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    }
}

// The file dialog that `owner` opened, once it shows; null when none comes.
inline QFileDialog* shownFileDialog(QWidget* owner) {
    QFileDialog* shown = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QFileDialog* dialog : owner->findChildren<QFileDialog*>()) {
                if (dialog->isVisible()) shown = dialog;
            }
            return shown != nullptr;
        },
        2000);
    return shown;
}

// The dialog `owner` opened answered as the operator answers it: the path typed into its file
// name box, then Enter.
inline bool answerFileDialog(QWidget* owner, const QString& path) {
    QFileDialog* dialog = shownFileDialog(owner);
    if (dialog == nullptr) return false;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    return name != nullptr && typeInto(name, path) && enterIn(name);
}

}  // namespace dalmora::testing
