// The parameter pages' editing engine on a page of its own: how a box is
// entered (its value selected), which keys it takes, where Enter goes, how
// leaving formats and marks it, what counts as an edit, how a failed check
// is shown, and the lists, cells and bar beside the boxes.
#include "core/Dialog.h"
#include "core/Look.h"
#include "core/PageEditor.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "support/TestEnv.h"
#include "support/Typing.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// A page of three boxes, a list, a grid, a bar and a button, each bound to
// a record of its own ("#0;-#0", "#0" and "#0.0" formats).
constexpr EditRow kRows[] = {
    {"Val", 0, "Val(1)", ".-"},
    {"Val", 1, "Hidden|Val(2)", ""},
    {"Val", 2, "Ok", ".", TrimOnClick},
    {"Choice", -1, "Val(0)"},
    {"Map", -1, nullptr},
    {"Bar", -1, "Val(2)"},
    {"Hidden", -1, nullptr},
};

class Page : public TavoDialog {
public:
    Page() : TavoDialog("EditPage")
    {
        for (int i = 0; i < 3; ++i)
            Val[i] = NewValueBox(this, ControlName("Val", i));
        Choice = NewValueList(this, "Choice");
        Choice->addItems({"a", "b", "c"});
        Map = new QTableWidget(4, 2, this);
        Map->setObjectName("Map");
        Map->horizontalHeader()->hide();
        Map->verticalHeader()->hide();
        Map->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Map->setTabKeyNavigation(false);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
                GridItem(Map, r, c)->setText(r == 0 ? QStringLiteral("head") : QString::number(10 * r + c));
        Bar = new QScrollBar(Qt::Horizontal, this);
        Bar->setObjectName("Bar");
        Bar->setRange(1, 10);
        Bar->setFocusPolicy(Qt::StrongFocus);
        Hidden = NewValueBox(this, "Hidden");
        Hidden->hide();
        Ok = new QPushButton("ok", this);
        Ok->setObjectName("Ok");
        CreateStatusLabel();
        int y = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{Val[0], Val[1], Val[2], Choice, Map, Bar, Ok, Segnalazione}) {
            w->setGeometry(0, y, 200, w == Map ? 160 : 24);
            y += w == Map ? 164 : 28;
        }
        resize(220, y);
        for (int i = 0; i < 3; ++i) {
            Val[i]->setText(vb::RightAlign(QString::number(5 * (i + 1)), 8)); // 5, 10, 15
            current[i] = Val[i]->text();
        }
        Choice->setCurrentIndex(1);
        current[3] = "       1";
        EditHooks hooks;
        hooks.record = [this](const ControlRef& c) -> EditRecord {
            if (c.name == u"Choice")
                return {&format, &current[3]};
            for (int i = 0; i < 3; ++i)
                if (c.name == Val[i]->objectName())
                    return {i == 0 ? &signed_ : i == 2 ? &decimals : &format, &current[i]};
            return {&format, nullptr};
        };
        hooks.entered = [this](const ControlRef& c) { entered << c.name; };
        hooks.left = [this](const ControlRef& c) {
            left << c.name;
            if (rule)
                rule(c);
        };
        hooks.edited = [this](const ControlRef& c) { edited.push_back(c); };
        hooks.typedInCell = [this](const ControlRef& c) { typed.push_back(c); };
        editor = new PageEditor(this, kRows, hooks);
    }

    QLineEdit* Val[3];
    QComboBox* Choice;
    QTableWidget* Map;
    QScrollBar* Bar;
    QLineEdit* Hidden;
    QPushButton* Ok;
    PageEditor* editor;
    QString format = "#0", signed_ = "#0;-#0", decimals = "#0.0";
    QString current[4];
    QStringList entered, left;
    std::vector<ControlRef> edited, typed;
    std::function<void(const ControlRef&)> rule; // the window's rule run on leaving

};

QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

class PageEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShowActive(&page);
        QTest::mouseClick(page.Ok, Qt::LeftButton); // the first box left as the window came up
        page.entered.clear();
        page.left.clear();
    }
    TestEnv env;
    Page page;
};

} // namespace

TEST_F(PageEditorTest, ABoxReachedByTabEnterOrAClickIsTypedOver)
{
    QLineEdit* box = page.Val[1];
    struct Reach {
        const char* how;
        std::function<void()> reach;
    };
    const Reach ways[] = {
        {"Tab", [&] { QTest::mouseClick(page.Val[0], Qt::LeftButton); QTest::keyClick(page.Val[0], Qt::Key_Tab); }},
        {"Enter", [&] { QTest::mouseClick(page.Val[0], Qt::LeftButton); QTest::keyClick(page.Val[0], Qt::Key_Return); }},
        {"a click", [&] { QTest::mouseClick(box, Qt::LeftButton); }},
    };
    for (const Reach& way : ways) {
        SCOPED_TRACE(way.how);
        QTest::mouseClick(page.Ok, Qt::LeftButton);
        way.reach();
        ASSERT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->text(), "10"); // trimmed for typing
        EXPECT_EQ(box->selectedText(), "10");
        QTest::keyClicks(box, "7");
        EXPECT_EQ(box->text(), "7");
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_EQ(box->text(), R8("7"));
        TypeAndLeave(box, "10");
    }
    // A second click in a box being typed in places the cursor as usual.
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(box->hasSelectedText());
    // A box trimmed only by a click keeps its blanks when Tab reaches it,
    // its text selected all the same.
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page.Val[2]);
    EXPECT_EQ(page.Val[2]->text(), R8("15"));
    EXPECT_EQ(page.Val[2]->selectedText(), R8("15"));
    QTest::mouseClick(page.Ok, Qt::LeftButton);
    QTest::mouseClick(page.Val[2], Qt::LeftButton);
    EXPECT_EQ(page.Val[2]->text(), "15");
    EXPECT_EQ(page.Val[2]->selectedText(), "15");
    // A locked box is neither trimmed nor selected.
    look::SetLocked(page.Val[0], true);
    QTest::mouseClick(page.Val[0], Qt::LeftButton);
    EXPECT_EQ(page.Val[0]->text(), R8("5"));
    EXPECT_FALSE(page.Val[0]->hasSelectedText());
}

TEST_F(PageEditorTest, KeysAndWhereEnterGoes)
{
    struct Case {
        int box;
        const char* typed;
        const char* shows;
    } cases[] = {
        {0, "1-2a.5", "1-25"}, // '.' and '-' allowed by the row, '-' only by "#0;-#0"
        {2, "1-2a.5", "12.5"}, // '.' by the row and "#0.0", '-' by neither
        {1, "12 34", "34"},   // a blank clears the box
    };
    for (const Case& c : cases) {
        TypeOver(page.Val[c.box], c.typed);
        EXPECT_EQ(page.Val[c.box]->text(), c.shows) << c.box << " " << c.typed;
    }
    // Enter: on to the next box; past one that cannot take the focus to the
    // next name; from a locked box nowhere; a list moves on even locked.
    QTest::keyClick(page.Val[1], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), page.Val[2]);
    QTest::keyClick(page.Val[2], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), page.Ok);
    look::SetLocked(page.Val[0], true);
    const QString before = page.Val[0]->text();
    QTest::mouseClick(page.Val[0], Qt::LeftButton);
    QTest::keyClicks(page.Val[0], "9");
    QTest::keyClick(page.Val[0], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), page.Val[0]);
    EXPECT_EQ(page.Val[0]->text(), before);
    ClickInto(page.Choice);
    look::PaintEditable(page.Choice, false);
    QTest::keyClick(page.Choice, Qt::Key_Down);
    EXPECT_EQ(page.Choice->currentIndex(), 1);
    QTest::keyClick(page.Choice, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), page.Val[0]);
    // A list takes no character, its arrows choose; the bar's Enter moves on.
    look::PaintEditable(page.Choice, true);
    ClickInto(page.Choice);
    QTest::keyClicks(page.Choice, "c");
    EXPECT_EQ(page.Choice->currentIndex(), 1);
    QTest::keyClick(page.Choice, Qt::Key_Down);
    EXPECT_EQ(page.Choice->currentIndex(), 2);
    ASSERT_TRUE(TabInto(page.Bar));
    QTest::keyClick(page.Bar, Qt::Key_5);
    EXPECT_EQ(page.Bar->value(), 1);
    QTest::keyClick(page.Bar, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), page.Val[2]);
}

TEST_F(PageEditorTest, LeavingFormatsMarksAndRunsTheWindowsRules)
{
    TypeAndLeave(page.Val[0], "05");
    EXPECT_EQ(page.Val[0]->text(), R8("5"));
    EXPECT_EQ(look::BackColor(page.Val[0]), look::White); // the record's value again
    EXPECT_EQ(page.left, QStringList{"Val(0)"});
    TypeAndLeave(page.Val[0], " ");
    EXPECT_EQ(page.Val[0]->text(), R8("0"));
    EXPECT_EQ(look::BackColor(page.Val[0]), look::Red);
    TypeAndLeave(page.Val[0], "5"); // back to it: the mark stays
    EXPECT_EQ(look::BackColor(page.Val[0]), look::Red);
    EXPECT_EQ(page.entered.count("Val(0)"), 3);

    // A list left at another entry than its record's is marked.
    Choose(page.Choice, 0);
    EXPECT_EQ(look::BackColor(page.Choice), look::Red);

    // A cell left is formatted (no colour), the headings never stay current.
    TypeIntoCell(page.Map, 2, 1, "7");
    EXPECT_EQ(page.typed.size(), 2u); // the blank that emptied it, the digit
    QTest::keyClick(page.Map, Qt::Key_Return);
    EXPECT_EQ(page.Map->item(2, 1)->text(), R8("7"));
    EXPECT_EQ(QPoint(page.Map->currentRow(), page.Map->currentColumn()), QPoint(3, 0));
    page.Map->setCurrentCell(0, 1);
    EXPECT_EQ(page.Map->currentRow(), 1);
    // Locked cells take no key and are left as they are.
    page.editor->SetCellsLocked(true);
    TypeIntoCell(page.Map, 2, 0, "99");
    EXPECT_EQ(page.Map->item(2, 0)->text(), "20");
}

TEST_F(PageEditorTest, EditsAreWhatTheTechnicianChanged)
{
    const auto edited = [this](const ControlRef& c) { return page.editor->Edited(c); };
    const ControlRef val0{"Val(0)"}, val1{"Val(1)"}, choice{"Choice"}, cell{"Map", 1, 0}, bar{"Bar"};
    // Left as found, or typed over with the same value: no edit.
    QTest::mouseClick(page.Val[0], Qt::LeftButton);
    QTest::keyClick(page.Val[0], Qt::Key_Tab);
    TypeAndLeave(page.Val[1], "10");
    EXPECT_FALSE(edited(val0) || edited(val1));
    // Being typed in counts at once; left with another value it stays.
    TypeOver(page.Val[0], "6");
    EXPECT_TRUE(edited(val0));
    QTest::keyClick(page.Val[0], Qt::Key_Tab);
    TypeAndLeave(page.Val[0], "5");
    EXPECT_TRUE(edited(val0));
    // A list, a cell, the bar.
    Choose(page.Choice, 2);
    TypeIntoCell(page.Map, 1, 0, "11");
    QTest::keyClick(page.Map, Qt::Key_Tab);
    EXPECT_TRUE(edited(choice));
    EXPECT_TRUE(edited(cell));
    page.Bar->setValue(3); // the program's value: no edit
    EXPECT_FALSE(edited(bar));
    ASSERT_TRUE(TabInto(page.Bar));
    QTest::keyClick(page.Bar, Qt::Key_End);
    EXPECT_TRUE(edited(bar));
    ASSERT_EQ(page.edited.size(), 4u); // each told once
    EXPECT_EQ(page.edited[0], val0);

    // A rule of the window marks; a value known again is untouched.
    page.editor->MarkEdited(val1);
    EXPECT_TRUE(edited(val1));
    page.editor->Untouched(val1);
    EXPECT_FALSE(edited(val1));
    page.editor->ClearEdits();
    EXPECT_FALSE(edited(val0) || edited(choice) || edited(cell) || edited(bar));
}

// A rule of the window that puts back the value found (a clamp at the top
// of the range the box already showed) leaves the control untouched: the
// write sends the number behind it, not one made again from its text.
TEST_F(PageEditorTest, AValueTheWindowsRulePutsBackIsNoEdit)
{
    page.rule = [this](const ControlRef& c) {
        if (c.name == u"Val(1)" && vb::Val(page.Val[1]->text()) > 10)
            page.Val[1]->setText(R8("10"));
        if (c.isCell() && vb::Val(page.Map->item(c.row, c.column)->text()) > 21)
            page.Map->item(c.row, c.column)->setText(R8("21"));
    };
    TypeAndLeave(page.Val[1], "12");
    EXPECT_EQ(page.Val[1]->text(), R8("10"));
    EXPECT_FALSE(page.editor->Edited({"Val(1)"}));
    TypeIntoCell(page.Map, 2, 1, "30");
    QTest::keyClick(page.Map, Qt::Key_Tab);
    EXPECT_EQ(page.Map->item(2, 1)->text(), R8("21"));
    EXPECT_FALSE(page.editor->Edited({"Map", 2, 1}));
    EXPECT_TRUE(page.edited.empty());
    // A value the rule moves elsewhere than the one found is an edit.
    TypeAndLeave(page.Val[1], "7");
    EXPECT_TRUE(page.editor->Edited({"Val(1)"}));
}

// A failed check that names only a cell leaves the focus in the grid, on
// the bad cell: the value typed there to mend it is an edit (and the cell
// left for it is finished as leaving it finishes it).
TEST_F(PageEditorTest, ACellMendedWhereAFailedCheckPutItIsAnEdit)
{
    TypeIntoCell(page.Map, 1, 0, "11");
    page.editor->Commit(); // the window's key finishes the cell first
    const ControlRef bad[] = {{"Map", 2, 1}};
    EXPECT_TRUE(page.editor->ShowFault(170, bad, {}));
    ASSERT_EQ(QApplication::focusWidget(), page.Map);
    EXPECT_EQ(page.Map->item(1, 0)->text(), R8("11"));
    page.left.clear();
    QTest::keyClick(page.Map, Qt::Key_Space);
    QTest::keyClicks(page.Map, "25");
    EXPECT_TRUE(page.editor->Edited({"Map", 2, 1}));
    page.editor->Commit();
    EXPECT_EQ(page.Map->item(2, 1)->text(), R8("25"));
    EXPECT_TRUE(page.editor->Edited({"Map", 2, 1}));
    EXPECT_EQ(page.left, QStringList{"Map"});
}

TEST_F(PageEditorTest, CommitFinishesTheBoxAndKeepsItForTyping)
{
    TypeOver(page.Val[0], "12");
    page.editor->Commit();
    EXPECT_EQ(QApplication::focusWidget(), page.Val[0]);
    EXPECT_EQ(page.Val[0]->text(), "12"); // formatted, marked, entered again
    EXPECT_EQ(look::BackColor(page.Val[0]), look::Red);
    EXPECT_EQ(page.left, QStringList{"Val(0)"});
    EXPECT_TRUE(page.editor->Edited({"Val(0)"}));
}

TEST_F(PageEditorTest, AFailedCheckShowsItsMessageCellsAndField)
{
    QStringList revealed;
    TypeIntoCell(page.Map, 3, 0, "31");
    const ControlRef faults[] = {{"Map", 1, 1}, {"Val(1)"}, {"Val(0)"}};
    EXPECT_TRUE(page.editor->ShowFault(170, faults, [&](const ControlRef& c) { revealed << c.name; }));
    EXPECT_EQ(page.Segnalazione->text(), Txt(170));
    EXPECT_EQ(revealed, QStringList({"Map", "Val(1)", "Val(0)"}));
    EXPECT_EQ(QPoint(page.Map->currentRow(), page.Map->currentColumn()), QPoint(1, 1));
    EXPECT_EQ(page.Map->selectedItems(), QList<QTableWidgetItem*>{page.Map->item(1, 1)});
    EXPECT_EQ(QApplication::focusWidget(), page.Val[1]); // the first field
    EXPECT_EQ(page.Val[1]->selectedText(), page.Val[1]->text());
    // The box being typed in: its bad value selected.
    TypeOver(page.Val[1], "99");
    const ControlRef same[] = {{"Val(1)"}};
    page.editor->ShowFault(170, same, {});
    EXPECT_EQ(page.Val[1]->selectedText(), "99");
    // A field that cannot take the focus: told to the window.
    const ControlRef hidden[] = {{"Hidden"}};
    EXPECT_FALSE(page.editor->ShowFault(170, hidden, {}));
}

TEST_F(PageEditorTest, TheWindowsOwnFocusMovesAreNoLeaving)
{
    // A window that gives the focus back after its operation: disabling it
    // does not leave the box, and the focus comes back quietly.
    page.editor->KeepsFocus(true);
    TypeOver(page.Val[0], "8");
    page.setEnabled(false);
    EXPECT_TRUE(page.left.isEmpty());
    page.setEnabled(true);
    page.editor->Quietly([&] { page.Val[0]->setFocus(Qt::OtherFocusReason); });
    EXPECT_EQ(page.Val[0]->text(), "8");
    EXPECT_EQ(page.entered.count("Val(0)"), 1);
    EXPECT_TRUE(page.editor->Edited({"Val(0)"}));
    // Otherwise the disabling leaves it.
    page.editor->KeepsFocus(false);
    page.setEnabled(false);
    EXPECT_EQ(page.left, QStringList{"Val(0)"});
    page.setEnabled(true);
}

TEST(PageEditor, EveryNameARowUsesIsAControl)
{
    TestEnv env;
    Page page;
    const EditRow misspelt[] = {{"Val", 0, "Val(9)"}};
    EXPECT_THROW(PageEditor(&page, misspelt, {}), UnknownControl);
    const EditRow noControl[] = {{"Vall", 0, nullptr}};
    EXPECT_THROW(PageEditor(&page, noControl, {}), UnknownControl);
}

} // namespace TAVO_TEST_FILE
} // namespace
