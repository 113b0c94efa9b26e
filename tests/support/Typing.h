// Editing a parameter page as the technician does: a value box reached with
// a click (which selects its value, so that the keys typed replace it) and
// left with Tab; a list's entry chosen with the arrow keys; a map cell
// clicked, emptied with a blank and typed into; a tab or a button clicked.
// The window must be shown and active.
#pragma once
#include "core/TabRows.h"
#include "support/Clicks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

// A click into `box` (unless Tab or Enter has just reached it), then `keys`
// over its selected value; the box keeps the focus.
inline void TypeOver(QLineEdit* box, const QString& keys)
{
    if (QApplication::focusWidget() != box)
        QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), box) << box->objectName().toStdString() << " took no click";
    QTest::keyClicks(box, keys);
}

// The same, then Tab leaves the box.
inline void TypeAndLeave(QLineEdit* box, const QString& keys)
{
    TypeOver(box, keys);
    QTest::keyClick(box, Qt::Key_Tab);
}

// Tab until `control` has the focus (from the window itself when nothing of
// it has the focus, as after an operation); whether it got it.
inline bool TabInto(QWidget* control, int limit = 120)
{
    for (int i = 0; i < limit && QApplication::focusWidget() != control; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == control->window() ? focus : control->window(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == control;
}

// A click into a list, its drop-down closed again with Esc: the list has
// the focus.
inline void ClickInto(QComboBox* list)
{
    QTest::mouseClick(list, Qt::LeftButton);
    if (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
}

// A list clicked into, the arrow keys to entry `index`, then (unless
// `tabOut` is false) Tab out.
inline void Choose(QComboBox* list, int index, bool tabOut = true)
{
    ClickInto(list);
    ASSERT_EQ(QApplication::focusWidget(), list) << list->objectName().toStdString() << " took no click";
    for (int i = list->currentIndex(); i < index; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    for (int i = list->currentIndex(); i > index; --i)
        QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex(), index) << list->objectName().toStdString();
    if (tabOut)
        QTest::keyClick(list, Qt::Key_Tab);
}

// A click on cell (row, column) of a shown grid, a blank that empties it,
// then `keys`; the grid keeps the focus.
inline void TypeIntoCell(QTableWidget* grid, int row, int column, const QString& keys)
{
    ASSERT_TRUE(grid->isVisible()) << grid->objectName().toStdString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(row, column)).center());
    ASSERT_EQ(QApplication::focusWidget(), grid);
    ASSERT_EQ(grid->currentRow(), row);
    ASSERT_EQ(grid->currentColumn(), column);
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClicks(grid, keys);
}

// A click on a button (a disabled one does nothing).
inline void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// A click on tab `index` of `tabs`.
inline void ClickTab(TabRows* tabs, int index)
{
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabRect(index).center());
    EXPECT_EQ(tabs->currentIndex(), index);
}

// The deletions the windows asked for run now (what a closed window leaves
// is gone afterwards; a window refused its close is still there).
inline void RunDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
