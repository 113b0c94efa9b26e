// The offline editor's value boxes as the technician types into them: the
// keys they take, where Enter goes, the leave rules (reformatting, red
// marking, a neighbour's limit, the cells two boxes share, the idle
// frequency on its two scales, the tank levels).
#include "core/ParamTypes.h"
#include "core/Look.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineDecode.h"
#include "offline/OfflineEdit.h"
#include "offline/OfflineFixtures.h"
#include "support/TestEnv.h"
#include "support/Typing.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include "core/TabRows.h"
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedEcu);

namespace {

QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

// The editor with a fixture image decoded, shown and active.
class Editing {
public:
    explicit Editing(const QString& fixture = "AFTM", const QString& edition = "ZED") : env(edition)
    {
        w = std::make_unique<MessaPOff>();
        w->ImageText = OfflineFixture(fixture);
        w->DecodeOfflineImage(w->ImageText);
        w->ShowImageEditing();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }

    // The tab that holds `control` clicked forward.
    void tabOf(QWidget* control)
    {
        for (int t = 0; t < w->Cartelle->count(); ++t)
            if (w->Cartelle->widget(t)->isAncestorOf(control) && w->Cartelle->currentIndex() != t)
                ClickTab(w->Cartelle, t);
    }

    // The box's tab clicked forward, then the box clicked.
    void focus(QWidget* box)
    {
        tabOf(box);
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus()) << box->objectName().toStdString();
    }

    // The tab strip clicked: the box with the focus is left.
    void leave() { ClickTab(w->Cartelle, w->Cartelle->currentIndex()); }

    // Type over the box's value and leave it.
    void enter(QLineEdit* box, const QString& text)
    {
        focus(box);
        QTest::keyClicks(box, text);
        leave();
    }

    // An entry of a list chosen with the arrow keys on its tab, the list
    // then left.
    void choose(QComboBox* list, int index)
    {
        tabOf(list);
        Choose(list, index, false);
        leave();
    }

    TestEnv env;
    std::unique_ptr<MessaPOff> w;
};

} // namespace

TEST(OfflineEdit, KeysAndReformatting)
{
    Editing e;
    QLineEdit* box = e.w->ValCom[1];
    e.focus(box);
    EXPECT_EQ(box->text(), "2000") << "trimmed on entry";
    EXPECT_EQ(box->selectedText(), "2000") << "and selected";
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(box->text(), "");
    QTest::keyClicks(box, "1a.5-0 ");
    EXPECT_EQ(box->text(), "") << "Space empties, letters, point and minus are refused";
    QTest::keyClicks(box, "2100");
    e.leave();
    EXPECT_EQ(box->text(), R8("2100"));
    EXPECT_EQ(look::BackColor(box), look::Red);

    // The old value typed back keeps the red; an empty box reads 0.
    e.enter(box, "2000");
    EXPECT_EQ(look::BackColor(box), look::Red);
    e.enter(e.w->ValCom[0], " ");
    EXPECT_EQ(e.w->ValCom[0]->text(), R8("0"));
    EXPECT_EQ(look::BackColor(e.w->ValCom[0]), look::Red);

    // Left as it was: white. The pumping boxes are reformatted and marked too.
    e.focus(e.w->ValCom[3]);
    e.leave();
    EXPECT_EQ(look::BackColor(e.w->ValCom[3]), look::White);
    e.enter(e.w->ValPmp[0], "030");
    EXPECT_EQ(e.w->ValPmp[0]->text(), R8("30"));
    EXPECT_EQ(look::BackColor(e.w->ValPmp[0]), look::Red);
}

// A box reached by Tab, by Enter or by a click shows its value selected:
// what is typed replaces it (85 typed over 90 never becomes 8590).
TEST(OfflineEdit, TypingReplacesTheValueOfABoxJustReached)
{
    Editing e;
    QLineEdit* lean = e.w->ValMin[1];
    QLineEdit* rich = e.w->ValMin[2];
    ASSERT_EQ(lean->text(), R8("85"));
    struct Reach {
        const char* how;
        std::function<void()> reach;
    };
    const Reach ways[] = {
        {"Tab", [&] { e.focus(e.w->ValMin[0]); QTest::keyClick(e.w->ValMin[0], Qt::Key_Tab); }},
        {"Enter", [&] { e.focus(e.w->ValMin[0]); QTest::keyClick(e.w->ValMin[0], Qt::Key_Return); }},
        {"a click", [&] { e.focus(lean); }},
    };
    for (const Reach& way : ways) {
        SCOPED_TRACE(way.how);
        way.reach();
        ASSERT_TRUE(lean->hasFocus());
        EXPECT_EQ(lean->selectedText(), lean->text());
        QTest::keyClicks(lean, "90");
        EXPECT_EQ(lean->text(), "90");
        QTest::keyClick(lean, Qt::Key_Tab);
        EXPECT_EQ(lean->text(), R8("90"));
        EXPECT_TRUE(rich->hasFocus());
        EXPECT_EQ(rich->selectedText(), rich->text()) << "Tab selects the next box too";
    }
    e.leave();
    EXPECT_EQ(e.w->ControlValues().ValMin[1].Text, R8("90"));
}

TEST(OfflineEdit, EnterMovesAlongTheTab)
{
    Editing e;
    struct Move {
        QLineEdit* from;
        QWidget* to; // nullptr: stays
    };
    const MessaPOff& w = *e.w;
    const std::vector<Move> moves = {
        {w.ValLam[0], w.ValLam[1]},     {w.ValAuto[9], w.ValAuto[10]}, {w.ValAuto[10], nullptr},
        {w.ValSerb[1], w.ValSerb[6]},   {w.ValSerb[3], w.ValSerb[2]},  {w.ValSerb[2], nullptr},
        {w.ValMin[2], w.BarraMin},      {w.ValPmp[2], w.TipoPomp},     {w.ValCut[5], nullptr},
        {w.ValCom[4], nullptr},         {w.ValFG[0], w.ValFG[1]},      {w.ValInibiz[0], w.ValInibiz[1]},
        {w.ValPC[3], w.ValPC[4]},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.from->objectName().toStdString());
        e.focus(m.from);
        QTest::keyClick(m.from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), m.to ? m.to : m.from);
    }
}

// The threshold map of an S_OEM image; entering a threshold box closes it.
TEST(OfflineEdit, EnterInTheThresholdMap)
{
    Editing map("SOEM");
    ClickTab(map.w->Cartelle, 0);
    Click(map.w->SoglieLam);
    map.focus(map.w->T_LamSup[3]);
    QTest::keyClick(map.w->T_LamSup[3], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), map.w->T_LamInf[3]);
    map.focus(map.w->T_LamInf[15]);
    QTest::keyClick(map.w->T_LamInf[15], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), map.w->ValLam[2]);
    EXPECT_TRUE(map.w->B_Lam->isHidden());
}

TEST(OfflineEdit, LockedBoxesTakeNothing)
{
    Editing e("OEM");
    QLineEdit* box = e.w->ValCom[1];
    e.focus(box);
    const QString before = box->text();
    QTest::keyClicks(box, " 5");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), before);
    e.leave();
    EXPECT_EQ(box->text(), before);
}

// Paste and cut, by either key, change no value box nor axis box.
TEST(OfflineEdit, PasteAndCutAreRefused)
{
    Editing map("SOEM");
    QApplication::clipboard()->setText("123");
    ClickTab(map.w->Cartelle, 0);
    Click(map.w->SoglieLam);
    for (QLineEdit* box : {map.w->ValCom[1], map.w->LabTPS[2]}) {
        SCOPED_TRACE(box->objectName().toStdString());
        map.focus(box);
        const QString before = box->text();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(box->text(), before);
        QTest::keyClick(box, Qt::Key_Home);
        QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
        ASSERT_TRUE(box->hasSelectedText());
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(box->text(), before);
        QTest::keyClick(box, Qt::Key_End);
        QTest::keyClicks(box, "7");
        EXPECT_EQ(box->text(), before + "7") << "digits still go in";
    }
}

TEST(OfflineEdit, LeavingABoxMovesItsNeighboursLimit)
{
    Editing e;
    const ParamSet& p = S.OfflineParams;
    e.enter(e.w->ValCut[2], "3000");
    EXPECT_EQ(p.CutOffVars[3].MaxValue, 2999);
    EXPECT_TRUE(e.w->ValCut[3]->toolTip().endsWith("2999"));
    e.enter(e.w->ValCut[3], "1200");
    EXPECT_EQ(p.CutOffVars[2].MinValue, 1201);
    EXPECT_TRUE(e.w->ValCut[2]->toolTip().startsWith("1201"));
    for (auto [typed, limit] : {std::pair{"6000", 5850}, std::pair{"6500", 6350}}) {
        e.enter(e.w->ValFG[0], typed);
        EXPECT_EQ(p.OverRevVars[1].MaxValue, limit);
    }
    e.enter(e.w->ValPC[5], "150");
    EXPECT_EQ(p.FullLoadVars[4].MaxValue, 150);
    e.enter(e.w->ValLam[0], "70");
    EXPECT_EQ(p.LambdaVars[1].MinValue, 70);
}

// Cells two boxes show stay one value.
TEST(OfflineEdit, SharedCellsFollowTheBoxLeft)
{
    Editing e("SOEM");
    e.enter(e.w->ValCut[4], "40");
    EXPECT_EQ(e.w->LabTPS[0]->text(), R8("40"));
    EXPECT_EQ(e.w->CutVis[4]->text(), R8("40"));
    e.enter(e.w->ValPC[2], "210");
    EXPECT_EQ(e.w->LabTPS[4]->text(), R8("210"));
    EXPECT_EQ(e.w->PCVis[2]->text(), R8("210"));
    e.enter(e.w->ValFG[0], "6200");
    EXPECT_EQ(e.w->LabRPM[4]->text(), R8("6200"));

    // The idle control frequency: position 1..10 on the idle tab, the
    // stored number on the frequency tab.
    e.enter(e.w->ValFreq[2], "400");
    EXPECT_EQ(e.w->ValMin[3]->text(), R8("7"));
    EXPECT_EQ(e.w->BarraMin->value(), 7);
    EXPECT_EQ(look::BackColor(e.w->ValMin[3]), look::Red);
    e.enter(e.w->ValMin[3], "10");
    EXPECT_EQ(e.w->ValFreq[2]->text(), R8("100"));
    // The bar moved with its keys (Enter from the box before reaches it).
    e.focus(e.w->ValMin[2]);
    QTest::keyClick(e.w->ValMin[2], Qt::Key_Return);
    ASSERT_TRUE(e.w->BarraMin->hasFocus());
    while (e.w->BarraMin->value() > 4)
        QTest::keyClick(e.w->BarraMin, e.w->BarraMin->invertedControls() ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_EQ(e.w->ValMin[3]->text(), R8("4"));
    EXPECT_EQ(e.w->ValFreq[2]->text(), R8("700"));
}

TEST(OfflineEdit, IdleFrequencyClampedToTheBar)
{
    struct Case {
        const char* typed;
        const char* shown;
        bool red;
    };
    // Stored 1000: position 1. Red compares the value typed, before the clamp.
    for (const Case& c : {Case{" ", "1", true}, Case{"25", "10", true}, Case{"1", "1", false}, Case{"6", "6", true}}) {
        SCOPED_TRACE(c.typed);
        Editing e;
        e.enter(e.w->ValMin[3], c.typed);
        EXPECT_EQ(e.w->ValMin[3]->text(), R8(c.shown));
        EXPECT_EQ(e.w->BarraMin->value(), QString(c.shown).toInt());
        EXPECT_EQ(look::BackColor(e.w->ValMin[3]) == look::Red, c.red);
    }
}

TEST(OfflineEdit, TankLevels)
{
    Editing e; // empty 20, full 200, reserve 29, levels 70 110 150, extra-full 211
    auto texts = [&e] {
        QStringList t;
        for (QLineEdit* b : e.w->ValSerb)
            t << b->text().trimmed();
        return t;
    };
    // Full left unchanged, even retyped: nothing recomputed.
    e.enter(e.w->ValSerb[1], "200");
    EXPECT_EQ(texts(), QStringList({"20", "200", "29", "70", "110", "150", "211"}));
    EXPECT_EQ(look::BackColor(e.w->ValSerb[2]), look::White);

    e.enter(e.w->ValSerb[1], "220");
    EXPECT_EQ(texts(), QStringList({"20", "220", "30", "78", "126", "174", "232"}));
    for (int k = 1; k < 7; ++k)
        EXPECT_EQ(look::BackColor(e.w->ValSerb[k]), look::Red) << k;

    // Extra-full never above 255.
    e.enter(e.w->ValSerb[1], "250");
    EXPECT_EQ(e.w->ValSerb[6]->text(), R8("255"));

    // A level out of order gets back the text it had when entered.
    const QStringList before = texts();
    e.enter(e.w->ValSerb[4], "1");
    EXPECT_EQ(texts(), before);
    EXPECT_EQ(look::BackColor(e.w->ValSerb[4]), look::Red);
}

// The manual-setting tab shows bytes that boxes and lists of the settings
// tabs edit: each accepted edit shows there as the save writes it, in the
// labels of its own bytes only. In this image the relay and T.P.S. type
// codes are no entries of their lists: their labels show the codes as read
// until their lists are edited. A refused reserve keeps the reserve the box
// takes back.
TEST(OfflineEdit, ManualSettingLabelsFollowTheEditsOfTheirBytes)
{
    struct Case {
        const char* what;
        std::function<void(Editing&)> edit;
        std::map<int, QString> changed; // DatiTar(k) and its text after the edit
    };
    const std::vector<Case> cases = {
        {"changing-over threshold", [](Editing& e) { e.enter(e.w->ValCom[1], "2500"); }, {{2, R8("2500")}}},
        {"changing-over threshold typed again",
         [](Editing& e) {
             e.enter(e.w->ValCom[1], "2500");
             e.enter(e.w->ValCom[1], "2600");
         },
         {{2, R8("2600")}}},
        {"changing-over threshold beside an activation r.p.m. too big for its bytes",
         [](Editing& e) {
             e.enter(e.w->ValCut[2], "99999");
             e.enter(e.w->ValCom[1], "2500");
         },
         {{2, R8("2500")}}},
        {"overlap time, tenths", [](Editing& e) { e.enter(e.w->ValCom[2], "3"); }, {{4, R8("3")}}},
        {"full level, the reserve recomputed", [](Editing& e) { e.enter(e.w->ValSerb[1], "220"); },
         {{1, R8("220")}, {0, R8("30")}}},
        {"reserve, then a reserve below empty refused",
         [](Editing& e) {
             e.enter(e.w->ValSerb[2], "25");
             e.enter(e.w->ValSerb[2], "1");
             EXPECT_EQ(e.w->ValSerb[2]->text().toStdString(), R8("25").toStdString());
         },
         {{0, R8("25")}}},
        {"relay", [](Editing& e) { e.choose(e.w->ConfR, 1); }, {{3, "NC12"}}},
        {"relay chosen and chosen back", [](Editing& e) {
             e.choose(e.w->ConfR, 1);
             e.choose(e.w->ConfR, 0);
         },
         {{3, "NP"}}},
        {"T.P.S. type", [](Editing& e) { e.choose(e.w->TipoTPS, 1); }, {{5, Txt(367)}}},
        {"a box of another tab", [](Editing& e) { e.enter(e.w->ValPmp[1], "6"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editing e;
        QByteArray digits = OfflineFixture("AFTM");
        PokeDigits(digits, 2, 7);  // relay code: no entry
        PokeDigits(digits, 16, 3); // T.P.S. type code: no entry
        e.w->ImageText = digits;
        e.w->DecodeOfflineImage(digits);
        std::array<QString, 7> before;
        for (int k = 0; k < 7; ++k)
            before[k] = e.w->DatiTar[k]->text();
        ASSERT_EQ(before[3], "----");
        c.edit(e);
        for (int k = 0; k < 7; ++k) {
            const auto changed = c.changed.find(k);
            EXPECT_EQ(e.w->DatiTar[k]->text().toStdString(),
                      (changed == c.changed.end() ? before[k] : changed->second).toStdString())
                << "DatiTar(" << k << ")";
        }
    }
}

// The first-acquisition tab shows bytes the stepper reset is written over
// where image byte 64 points at them (in this image, byte 4): its label and
// the printed sheet follow that edit as the save writes it; a reset too big
// for its byte leaves them as read.
TEST(OfflineEdit, FirstAcquisitionLabelsFollowTheStepperReset)
{
    for (const auto& [typed, shown] : {std::pair{"120", R8("120")}, std::pair{"300", R8("95")}}) {
        SCOPED_TRACE(typed);
        Editing e;
        const QByteArray digits = OfflineFixture("AFTM");
        e.w->ImageText = digits;
        e.w->DecodeOfflineImage(digits);
        ASSERT_EQ(e.w->MotorinoTar[0]->text(), R8("95"));
        const QString tps = e.w->TPSTar[2]->text();
        e.enter(e.w->ValLam[4], typed);
        EXPECT_EQ(e.w->MotorinoTar[0]->text().toStdString(), shown.toStdString());
        EXPECT_EQ(e.w->TPSTar[2]->text(), tps) << "a label of another byte";
    }
}

TEST(OfflineEdit, TankLevelRulesWithoutAWindow)
{
    const std::array<QString, 7> levels = {"20", "220", "", "", "", "", ""};
    const auto out = offline::RecomputedTankLevels(levels, 255);
    EXPECT_EQ(out[2], R8("30"));
    EXPECT_EQ(out[3], R8("78"));
    EXPECT_EQ(out[5], R8("174"));
    EXPECT_EQ(out[6], R8("232"));
    const std::array<QString, 7> now = {"20", "200", "29", "70", "110", "150", "211"};
    EXPECT_TRUE(offline::TankLevelInBounds(2, 20, now, 255));
    EXPECT_FALSE(offline::TankLevelInBounds(2, 19, now, 255));
    EXPECT_FALSE(offline::TankLevelInBounds(4, 151, now, 255));
    EXPECT_TRUE(offline::TankLevelInBounds(6, 255, now, 255));
    EXPECT_FALSE(offline::TankLevelInBounds(6, 199, now, 255));
}

} // namespace TAVO_TEST_FILE
} // namespace
