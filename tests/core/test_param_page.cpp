// The parameter pages' shared layer: layout tables, the binder's lookups
// and its loud failure on a misspelt name, the value-box rules and the lock.
#include "core/Look.h"
#include "core/ParamPage.h"
#include "core/SharedProcs.h"
#include "support/Clicks.h"
#include "support/TestEnv.h"

#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// A page with two value boxes and a list whose key filter is the one a
// page installs: the shared rules, '.' allowed in the first box only.
class Page : public QWidget {
public:
    // Each control gets an object name, and the binder and layout tests below find controls only
    // by that name: "Val(0)", "Val(1)", "List", "Caption" and "Grid".
    Page()
    {
        for (int i = 0; i < 2; ++i) {
            Val[i] = new QLineEdit(this);
            Val[i]->setObjectName(QStringLiteral("Val(%1)").arg(i));
            // This page filters every event of both boxes, so each key reaches eventFilter before
            // the box itself sees it.
            Val[i]->installEventFilter(this);
        }
        List = new QComboBox(this);
        List->setObjectName("List");
        List->addItems({"a", "b", "c"});
        Caption = new QLabel(this);
        Caption->setObjectName("Caption");
        Grid = new QTableWidget(3, 2, this);
        Grid->setObjectName("Grid");
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the two value boxes install this filter, so the watched object is always one of
        // them.
        auto* box = static_cast<QLineEdit*>(watched);
        // The first box's signs come from its format. The test below shows '.' and '-' accepted
        // there. The second box gets no signs, so only digits pass.
        const QString signs = box == Val[0] ? ValueField::SignsOf("#0.0;-#0.0", u".-") : QString();
        // The result of the shared rule is the filter's answer. The test below expects a pasted
        // "999" to leave the first box empty.
        if (event->type() == QEvent::ShortcutOverride)
            return ValueField::TakeShortcut(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::KeyPress) {
            // Pass hands the key on to the box. Refuse swallows it. Enter swallows it and is
            // counted, so the test can see Return handled without inserting text.
            switch (ValueField::OnKey(box, static_cast<QKeyEvent*>(event), signs)) {
            case ValueField::Key::Pass: return false;
            case ValueField::Key::Refuse: return true;
            case ValueField::Key::Enter: ++enters; return true;
            }
        }
        // Any other event goes on to the box unchanged.
        return false;
    }
    QLineEdit* Val[2];
    QComboBox* List;
    QLabel* Caption;
    QTableWidget* Grid;
    // Counts the keys the shared rule turned into Enter. It starts at zero for each page.
    int enters = 0;
};

TEST(ParamPage, LayoutRowsPlaceAndCaptionTheirControls)
{
    TestEnv env;
    Page page;
    // Each row gives a name, an index (-1 for a control named without one), four sizes and a text
    // number. Each size is 15 times the pixel value expected: 150, 300, 1500 and 285 become (10,
    // 20, 100, 19). The text number 170 becomes the caption's Txt(170).
    const LayoutRow rows[] = {
        {"Val", 1, 150, 300, 1500, 285, 0},
        {"Caption", -1, 0, 15, 3000, 255, 170},
    };
    ApplyLayout(&page, rows);
    EXPECT_EQ(page.Val[1]->geometry(), QRect(10, 20, 100, 19));
    EXPECT_EQ(page.Caption->text(), Txt(170));
    EXPECT_EQ(page.Caption->geometry(), QRect(0, 1, 200, 17));

    // Index 2 names "Val(2)", which the page does not have, so the whole layout fails rather than
    // skipping the row.
    const LayoutRow misspelt[] = {{"Val", 2, 0, 0, 10, 10, 0}};
    EXPECT_THROW(ApplyLayout(&page, misspelt), UnknownControl);
}

TEST(ParamPage, BinderReadsAndWritesByNameAndFailsLoudlyOnAnUnknownName)
{
    TestEnv env;
    Page page;
    // A reference is a name alone, or a grid name with a row and a column.
    const ControlBinder controls(&page);
    // The leading blanks are ignored when read back as a value: "  12" gives 12.
    controls.SetText({"Val(0)"}, "  12");
    controls.SetText({"Grid", 2, 1}, "7");
    page.List->setCurrentIndex(2);
    EXPECT_EQ(controls.Value({"Val(0)"}), 12);
    EXPECT_EQ(controls.Text({"Grid", 2, 1}), "7");
    // For a combo box the value is the current index.
    EXPECT_EQ(controls.Value({"List"}), 2);
    // The grid has rows 0 to 2, so row 3 gives null rather than an exception.
    EXPECT_EQ(controls.Cell({"Grid", 3, 0}), nullptr); // past the last row

    // These are three kinds of miss: an index past the boxes, an unknown base name and a misspelt
    // grid. Reading and writing must both throw.
    for (const ControlRef& bad : {ControlRef{"Val(3)"}, ControlRef{"ValX(0)"}, ControlRef{"Grd", 1, 1}}) {
        EXPECT_THROW(controls.Value(bad), UnknownControl) << bad.name.toStdString();
        EXPECT_THROW(controls.SetText(bad, "1"), UnknownControl) << bad.name.toStdString();
    }
    const ControlRef good[] = {{"Val(1)"}, {"Grid", 1, 0}};
    EXPECT_NO_THROW(controls.Check(good));
    const ControlRef notAGrid[] = {{"List", 1, 0}};
    // A row and column on a control that is not a table count as unknown.
    EXPECT_THROW(controls.Check(notAGrid), UnknownControl);
    try {
        // The exception text must carry the name that was looked up.
        controls.Control("Val(9)");
    } catch (const UnknownControl& e) {
        EXPECT_NE(std::string(e.what()).find("Val(9)"), std::string::npos);
    }
}

TEST(ParamPage, ValueBoxesTakeDigitsAndOnlyTheirSigns)
{
    TestEnv env;
    Page page;
    ShowActive(&page);
    // Each case gives the box, the keys typed and the text expected after them.
    struct Case {
        int box;
        const char* typed;
        const char* shows;
    } cases[] = {
        {0, "12.5", "12.5"},  // '.' where the format shows it
        {1, "12.5", "125"},   // refused elsewhere
        {0, "-3x", "-3"},     // letters refused
        {1, "-3", "3"},
        {0, "45 6", "6"},     // a blank clears the box
    };
    for (const Case& c : cases) {
        QLineEdit* box = page.Val[c.box];
        // Each case starts from an empty box.
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text(), c.shows) << c.box << " " << c.typed;
    }
    QApplication::clipboard()->setText("999");
    page.Val[0]->clear();
    QTest::keySequence(page.Val[0], QKeySequence::Paste);
    EXPECT_EQ(page.Val[0]->text(), "");
    // Return goes through the filter's Enter branch and is counted once.
    QTest::keyClick(page.Val[0], Qt::Key_Return);
    EXPECT_EQ(page.enters, 1);

    // In a locked box typed keys are refused and leave "   8" as it was.
    look::SetLocked(page.Val[1], true);
    page.Val[1]->setText("   8");
    page.Val[1]->setFocus();
    QTest::keyClicks(page.Val[1], "1 ");
    EXPECT_EQ(page.Val[1]->text(), "   8");
    ValueField::Enter(page.Val[1]);
    EXPECT_EQ(page.Val[1]->text(), "   8"); // a locked box is not trimmed
}

TEST(ParamPage, LeavingABoxFormatsItAndMarksAChange)
{
    TestEnv env;
    Page page;
    // Enter strips the leading blanks: "     5" becomes "5".
    page.Val[0]->setText("     5");
    ValueField::Enter(page.Val[0]);
    EXPECT_EQ(page.Val[0]->text(), "5");
    look::PaintEditable(page.Val[0], true);
    // The shown and saved texts are equal, so there is no change and the white background stays.
    EXPECT_FALSE(ValueField::Leave(page.Val[0], "       5", "       5"));
    EXPECT_EQ(look::BackColor(page.Val[0]), look::White);
    page.Val[0]->setText("6");
    // The texts differ ("6" against "5"), so Leave reports a change, shows the formatted text and
    // paints the box red.
    EXPECT_TRUE(ValueField::Leave(page.Val[0], "       6", "       5"));
    EXPECT_EQ(page.Val[0]->text(), "       6");
    EXPECT_EQ(look::BackColor(page.Val[0]), look::Red);
}

TEST(ParamPage, MapCellsTakeTheBoxesRulesWithoutAnEditor)
{
    TestEnv env;
    Page page;
    QTableWidget* grid = page.Grid;
    grid->setCurrentCell(1, 0);
    GridItem(grid, 1, 0)->setText("12345678");
    using K = ValueField::CellKey;
    // Builds a synthetic key press and calls OnCellKey directly, so no cell editor is ever opened.
    const auto key = [&](Qt::Key k, const QString& text, QStringView signs = u"") {
        QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier, text);
        return ValueField::OnCellKey(grid, &event, signs);
    };
    // The cell already holds eight digits, so the key counts as Typed but the text stays the same.
    EXPECT_EQ(key(Qt::Key_9, "9"), K::Typed); // a ninth digit is not added
    EXPECT_EQ(grid->item(1, 0)->text(), "12345678");
    EXPECT_EQ(key(Qt::Key_Backspace, "\b"), K::Erased);
    EXPECT_EQ(grid->item(1, 0)->text(), "1234567");
    // '.' is refused with no signs and accepted when "." is given, which makes "1234567.". A
    // letter is refused even with signs.
    EXPECT_EQ(key(Qt::Key_Period, "."), K::Refused);
    EXPECT_EQ(key(Qt::Key_Period, ".", u"."), K::Typed);
    EXPECT_EQ(key(Qt::Key_A, "a", u".-"), K::Refused);
    EXPECT_EQ(grid->item(1, 0)->text(), "1234567.");
    // A blank empties the cell and sets its alignment to the right.
    EXPECT_EQ(key(Qt::Key_Space, " "), K::Typed);
    EXPECT_EQ(grid->item(1, 0)->text(), "");
    EXPECT_EQ(grid->item(1, 0)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    // Enter goes along the row, then down; past the last cell it stays.
    EXPECT_EQ(key(Qt::Key_Return, "\r"), K::Moved);
    // Enter moves from (1,0) to (1,1), then wraps to (2,0). At (2,1), the last cell, it is
    // refused.
    EXPECT_EQ(QPoint(grid->currentRow(), grid->currentColumn()), QPoint(1, 1));
    EXPECT_EQ(key(Qt::Key_Return, "\r"), K::Moved);
    EXPECT_EQ(QPoint(grid->currentRow(), grid->currentColumn()), QPoint(2, 0));
    grid->setCurrentCell(2, 1);
    EXPECT_EQ(key(Qt::Key_Return, "\r"), K::Refused);
    // The headings take nothing.
    grid->setCurrentCell(0, 0);
    EXPECT_EQ(key(Qt::Key_1, "1"), K::Refused);
    EXPECT_EQ(grid->item(0, 0), nullptr);
}

TEST(ParamPage, ALockedListKeepsItsChoice)
{
    TestEnv env;
    Page page;
    ShowActive(&page);
    page.List->setCurrentIndex(0);
    // Painting the list as not editable locks it, in black with green text.
    look::PaintEditable(page.List, false);
    EXPECT_TRUE(look::IsLocked(page.List));
    EXPECT_EQ(look::BackColor(page.List), look::Black);
    EXPECT_EQ(look::ForeColor(page.List), look::Green);
    page.List->setFocus();
    // While the list is locked, neither Down nor a click changes its choice.
    QTest::keyClick(page.List, Qt::Key_Down);
    QTest::mouseClick(page.List, Qt::LeftButton);
    EXPECT_EQ(page.List->currentIndex(), 0);
    // Once the list is editable again, Down moves it to index 1.
    look::PaintEditable(page.List, true);
    QTest::keyClick(page.List, Qt::Key_Down);
    EXPECT_EQ(page.List->currentIndex(), 1);
}

} // namespace

} // namespace TAVO_TEST_FILE
} // namespace
