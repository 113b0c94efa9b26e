// Driving a window's lists and buttons as the technician does: the mouse on
// a line he sees, keys to the control that has the focus.
#pragma once
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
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

// An item of the menu `menu` of the menu bar `bar` chosen with the mouse:
// a click on the menu's title, then, once the menu is open, on the item.
inline void ChooseMenuItem(QMenuBar* bar, QMenu* menu, QAction* item)
{
    ASSERT_TRUE(bar->isVisible()) << "the menu bar is not on show";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << "the menu did not open";
    const QRect at = menu->actionGeometry(item);
    ASSERT_TRUE(at.isValid()) << item->text().toStdString() << " is not in the menu";
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at.center());
}

// Tab until `target` has the focus (at most `limit` presses); whether it got it.
inline bool TabTo(QWidget* target, int limit = 20)
{
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i)
        PressKey(Qt::Key_Tab);
    return QApplication::focusWidget() == target;
}
