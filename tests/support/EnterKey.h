#pragma once
// Keys as a user presses them on a window, and the push button that Enter presses there.
//
//     pressKey(dialog, Qt::Key_Return);                      // to the focused field
//     QCOMPARE(enterButton(dialog)->objectName(), "btnCancel");

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace duvo::test {

// Sends the key to the widget that has the window's focus, where a user's key goes (the window
// itself when nothing in it has the focus); a widget that does not take the key passes it up
// to the window. A window that has just come up gets the focus when it is activated: the key
// waits for that (5 s at most).
inline void pressKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (!window->isActiveWindow())
        (void)QTest::qWaitForWindowActive(window, 5000);
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
}

// The push button Enter presses in a dialog as it stands: the focused button when it takes
// Enter (Qt's auto-default), else the dialog's default button; nullptr when Enter presses none.
// A disabled default counts: Enter presses it as soon as it is enabled.
inline QPushButton *enterButton(QWidget *window)
{
    if (auto *focused = qobject_cast<QPushButton *>(window->focusWidget());
        focused && focused->window() == window && focused->autoDefault())
        return focused;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->window() == window && b->isDefault() && b->isVisible())
            return b;
    return nullptr;
}

// The object name of enterButton(window), "" for none.
inline QString enterButtonName(QWidget *window)
{
    const QPushButton *b = enterButton(window);
    return b ? b->objectName() : QString();
}

} // namespace duvo::test
