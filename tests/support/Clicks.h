// Driving a window's lists and buttons as the technician does: the mouse on
// a line he sees, keys to the control that has the focus.
#pragma once
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

// A click on line `row` of `list`, scrolled into view first as he would.
inline void ClickLine(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

// Shows `window` and waits until it is the active window, as it is when the
// technician opens it; returns it.
template <typename W> W* ShowActive(W* window)
{
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return window;
}

// A key to whatever control has the focus.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus)
        QTest::keyClick(focus, key, modifiers);
}

// A click on the button `action` has on the shown toolbar `bar`.
inline void ClickToolButton(QToolBar* bar, QAction* action)
{
    QWidget* face = bar->widgetForAction(action);
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->isVisible()) << "the toolbar is not on show";
    QTest::mouseClick(face, Qt::LeftButton);
}

// Tab until `target` has the focus (at most `limit` presses); whether it got it.
inline bool TabTo(QWidget* target, int limit = 20)
{
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i)
        PressKey(Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}
