// The tuning window's writing with the line captured and the replies given
// by hand: the page checks as the technician meets them, what each
// acknowledgement marks, the stepper reset, the exit with its question and
// restore, and every way a write sequence fails.
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "platform/System.h"
#include "support/PrintTexts.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "core/Look.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <initializer_list>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

using namespace tuning;
using namespace tuningtest;

namespace {

class MessaPWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        line.listen();
        area('4');
    }
    void TearDown() override { SetLineSink({}); }

    static void area(char c) { S.CurrentSample[0].RawText[5] = QStringLiteral("   ") + QChar(c); }

    // The lambda page read in the running area, 20 and 60 typed as its
    // limits and applied: the first write is on the line.
    MessaP* applyLambdaLimits()
    {
        area('0');
        ecu.putRam(384, 40);
        ecu.putRam(383, 80);
        ecu.putRam(423, 10);
        ecu.putRam(422, 5);
        ecu.putEe(80, 40);
        ecu.putEe(81, 80);
        MessaP* w = openRead(0);
        TypeAndLeave(w->ValLam[0], "20");
        TypeAndLeave(w->ValLam[1], "60");
        Click(w->Applica[0]);
        return w;
    }
    // The page read, shown and active as the technician sees it.
    MessaP* openRead(int page)
    {
        while (MessaP* old = FindWindow<MessaP>())
            UnloadWindow(old);
        ecu.decode();
        S.TuningPage = page;
        auto* w = new MessaP();
        AnswerReads(ecu, PendTuneLoad);
        ShowActive(w);
        line.frames.clear();
        return w;
    }
    // Every question answered `answer`; what was asked is kept.
    void answerQuestions(int answer)
    {
        SetMessageAnswerer([this, answer](const QString& text, int flags, const QString& title) {
            asked.push_back({text, flags, title});
            return answer;
        });
    }

    struct Question {
        QString text;
        int flags;
        QString title;
    };
    std::vector<Question> asked;
    TestEnv env;
    TestEcu ecu;
    Line line{ecu};
};

// Values the ECU keeps, `bytes` long: each stored in its EEPROM at `ee`
// and, unless `ram` is -1, running from its RAM at `ram`.
struct Kept {
    int ee, ram, value, bytes = 1;
};
void putKept(TestEcu& ecu, std::initializer_list<Kept> values)
{
    for (const Kept& k : values) {
        ecu.putEe(k.ee, k.value, k.bytes);
        if (k.ram >= 0)
            ecu.putRam(k.ram, k.value, k.bytes);
    }
}

// A cut-off page whose values pass the check (the idle entry RPM only stored).
void goodCutOff(TestEcu& ecu)
{
    putKept(ecu, {{60, -1, 800, 2}, {226, 425, 50}, {56, 103, 3000, 2}, {62, 105, 2000, 2}, {20, 366, 30},
                  {22, 369, 40}});
}

// An idle page whose values pass the check, both memories alike, the idle
// control frequency as `frequency` (the number the ECU keeps).
void goodIdle(TestEcu& ecu, int frequency)
{
    putKept(ecu, {{60, 87, 800, 2}, {62, -1, 2000, 2}, {82, 386, 30}, {83, 385, 80}, {40, 185, frequency, 2},
                  {233, 427, 10}});
}

} // namespace

TEST_F(MessaPWriteTest, ChecksSendTheTechnicianToTheFirstBadField)
{
    goodCutOff(ecu);
    MessaP* w = openRead(1);
    TypeAndLeave(w->ValCut[1], "250");
    Click(w->Applica[0]);
    EXPECT_EQ(w->Segnalazione->text(), "Cut-off values: not correct!");
    EXPECT_EQ(QApplication::focusWidget(), w->ValCut[1]);
    EXPECT_EQ(w->ValCut[1]->selectedText(), "250"); // typing replaces the bad value
    EXPECT_TRUE(line.frames.empty());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(look::BackColor(w->LabTxt[2]), look::Red); // the headings changed all the same
    EXPECT_EQ(look::BackColor(w->LabTxt[3]), look::White);
    PressKey(Qt::Key_F5);
    EXPECT_TRUE(line.frames.empty());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    // Put right, the message goes and the page is applied.
    QTest::keyClicks(w->ValCut[1], "60");
    PressKey(Qt::Key_F1);
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(line.text().value(0), "R156001");
    EXPECT_EQ(S.PendingCommand, PendTuneApply);
    AnswerWrites(ecu, PendTuneApply);
    UnloadWindow(w);

    // The threshold table opens at its bad cell.
    ecu = TestEcu();
    ecu.identify("SSSSSSSS");
    ecu.eeprom[21] = char(200); // the T.P.S. axis may reach 200
    ecu.putRam(361, 200);
    for (int k = 1; k <= 3; ++k) {
        ecu.putRam(572 + k, 50 * k);
        ecu.putRam(216 + 2 * k, 1000 * k, 2);
    }
    ecu.putRam(96, 6000, 2);
    for (int i = 0; i < 16; ++i) {
        ecu.putRam(542 + 2 * i, 40);
        ecu.putRam(541 + 2 * i, 60);
    }
    ecu.putRam(416, 10);
    ecu.putRam(415, 5);
    ecu.putEe(255, 0); // the map
    w = openRead(0);
    ASSERT_EQ(w->ScelgoMAP->currentIndex(), 1);
    Click(w->SoglieLam);
    TypeAndLeave(w->T_LamInf[3], "19");
    Click(w->Applica[0]);
    EXPECT_EQ(w->Segnalazione->text(), "Lambda control values: not correct!");
    EXPECT_TRUE(w->B_Lam->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w->T_LamInf[3]);
    EXPECT_TRUE(line.frames.empty());
    UnloadWindow(w);

    // Full load: both maps in use hold a bad cell: both are shown.
    ecu = TestEcu();
    ecu.putRam(433, 1);
    ecu.putRam(434, 1);
    ecu.putRam(367, 100);
    ecu.putRam(368, 90);
    ecu.putRam(388, 40);
    ecu.putRam(387, 60);
    w = openRead(3);
    Click(w->Giri[0]);
    TypeIntoCell(w->Giri_TPS, 3, 1, "256");
    Click(w->Motor[0]);
    TypeIntoCell(w->Giri_STEP, 5, 1, "300");
    Click(w->InMemor);
    EXPECT_EQ(w->Segnalazione->text(), "Full load values: not correct!");
    EXPECT_TRUE(w->Giri_TPS->isVisible());
    EXPECT_TRUE(w->Giri_STEP->isVisible());
    EXPECT_EQ(w->Giri_TPS->currentRow(), 3);
    EXPECT_EQ(w->Giri_TPS->currentColumn(), 1);
    EXPECT_EQ(w->Giri_STEP->currentRow(), 5);
    EXPECT_EQ(w->Giri_STEP->currentColumn(), 1);
    EXPECT_EQ(w->Giri_TPS->item(3, 1)->text(), "     256");
    EXPECT_TRUE(line.frames.empty());
    // Side by side, both inside the window and clear of the message.
    EXPECT_FALSE(w->Giri_TPS->geometry().intersects(w->Giri_STEP->geometry()));
    for (QTableWidget* g : {w->Giri_TPS, w->Giri_STEP}) {
        EXPECT_TRUE(w->rect().contains(g->geometry()));
        EXPECT_FALSE(g->geometry().intersects(w->Segnalazione->geometry()));
    }

    UnloadWindow(w);

    // A hidden bad field: the message alone, the focus stays.
    ecu.putRam(388, 90); // lean above rich, hidden: control by the map
    w = openRead(3);
    ASSERT_FALSE(w->ValPC[4]->isVisibleTo(w));
    ASSERT_TRUE(TabInto(w->PCConf));
    PressKey(Qt::Key_F1);
    EXPECT_EQ(w->Segnalazione->text(), "Full load values: not correct!");
    EXPECT_EQ(QApplication::focusWidget(), w->PCConf);
    EXPECT_TRUE(line.frames.empty());
}

// F1 or F5 pressed with the focus still in the box just typed: the box is
// finished first (formatted, marked, its partner's limit narrowed), so the
// check sees what leaving the box gives, and what goes out is that.
TEST_F(MessaPWriteTest, AKeyPressedWhileTypingFinishesTheBoxFirst)
{
    for (const int key : {Qt::Key_F1, Qt::Key_F5}) {
        SCOPED_TRACE(key == Qt::Key_F1 ? "F1" : "F5");
        ecu = TestEcu();
        putKept(ecu, {{52, 99, 6000, 2}, {54, 101, 5500, 2}}); // petrol switch, gas re-switch
        MessaP* w = openRead(5);
        ASSERT_EQ(S.EcuParams.OverRevVars[1].MaxValue, 5850);

        QTest::mouseClick(w->ValFG[0], Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), w->ValFG[0]);
        QTest::keyClick(w->ValFG[0], Qt::Key_Space);
        QTest::keyClicks(w->ValFG[0], "5600");
        QTest::keyClick(w->ValFG[0], Qt::Key(key));
        EXPECT_EQ(w->Segnalazione->text(), "Out-of-the-revs values: not correct!");
        EXPECT_EQ(QApplication::focusWidget(), w->ValFG[1]);
        EXPECT_EQ(w->ValFG[0]->text(), "    5600");
        EXPECT_EQ(look::BackColor(w->ValFG[0]), look::Red);
        EXPECT_EQ(S.EcuParams.OverRevVars[1].MaxValue, 5450);
        EXPECT_EQ(w->ValFG[1]->toolTip(), "1500 - 5450");
        EXPECT_TRUE(line.frames.empty());
        EXPECT_EQ(S.PendingCommand, PendIdle);

        // A bad value in the box that has the focus: it stays there,
        // trimmed for typing on.
        QTest::keyClick(w->ValFG[1], Qt::Key_Space);
        QTest::keyClicks(w->ValFG[1], "9999");
        QTest::keyClick(w->ValFG[1], Qt::Key(key));
        EXPECT_EQ(QApplication::focusWidget(), w->ValFG[1]);
        EXPECT_EQ(w->ValFG[1]->text(), "9999");
        EXPECT_EQ(look::BackColor(w->ValFG[1]), look::Red);
        EXPECT_TRUE(line.frames.empty());

        // Put right and pressed again from the box: both values go as shown.
        for (int k = 0; k < 4; ++k)
            QTest::keyClick(w->ValFG[1], Qt::Key_Backspace);
        QTest::keyClicks(w->ValFG[1], "5400");
        QTest::keyClick(w->ValFG[1], Qt::Key(key));
        EXPECT_EQ(w->Segnalazione->text(), "");
        const int code = key == Qt::Key_F1 ? PendTuneApply : PendTuneStore;
        ASSERT_EQ(S.PendingCommand, code);
        EXPECT_EQ(line.text().value(0), "W099002" "15E0");
        AnswerWrites(ecu, code);
        EXPECT_EQ(S.PendingCommand, PendIdle);
        auto word = [](const QByteArray& m, int at) { return uint8_t(m[at]) * 256 + uint8_t(m[at + 1]); };
        EXPECT_EQ(word(ecu.ram, 99 - 64), 5600);
        EXPECT_EQ(word(ecu.ram, 101 - 64), 5400);
        EXPECT_EQ(word(ecu.eeprom, 52), key == Qt::Key_F5 ? 5600 : 6000);
        EXPECT_EQ(word(ecu.eeprom, 54), key == Qt::Key_F5 ? 5400 : 5500);
        EXPECT_EQ(S.EcuParams.OverRevVars[1].CurrentText, "    5400"); // as the box shows it once left
        UnloadWindow(w);
    }
}

// Full-load control by the step map: its revs are checked like the T.P.S.
// map's, since the revs typed there are the revs written.
TEST_F(MessaPWriteTest, TheStepMapRevsAreChecked)
{
    ecu.putRam(434, 1); // control by the step map; entry by thresholds
    ecu.putRam(367, 100);
    ecu.putRam(368, 90);
    ecu.putRam(388, 40);
    ecu.putRam(387, 60);
    MessaP* w = openRead(3);
    ASSERT_TRUE(w->Motor[0]->isVisible());
    QTableWidget* step = w->Giri_STEP;
    auto typeIntoCell = [&](int row, int column, const char* text) {
        QTest::mouseClick(w->Motor[0], Qt::LeftButton);
        ASSERT_TRUE(step->isVisible());
        QTest::mouseClick(step->viewport(), Qt::LeftButton, {}, step->visualRect(step->model()->index(row, column)).center());
        ASSERT_EQ(QApplication::focusWidget(), step);
        ASSERT_EQ(step->currentRow(), row);
        ASSERT_EQ(step->currentColumn(), column);
        QTest::keyClick(step, Qt::Key_Space);
        QTest::keyClicks(step, text);
    };

    typeIntoCell(1, 0, "20000");
    QTest::keyClick(step, Qt::Key_F5);
    EXPECT_EQ(w->Segnalazione->text(), "Full load values: not correct!");
    EXPECT_TRUE(step->isVisible());
    EXPECT_EQ(step->currentRow(), 1);
    EXPECT_EQ(step->currentColumn(), 0);
    EXPECT_EQ(step->item(1, 0)->text(), "   20000");
    EXPECT_EQ(w->Giri_TPS->item(1, 0)->text(), "   20000"); // the shared column
    EXPECT_TRUE(line.frames.empty());
    // The whole message in sight.
    EXPECT_FALSE(step->geometry().intersects(w->Segnalazione->geometry()));
    EXPECT_LE(w->Segnalazione->fontMetrics().horizontalAdvance(w->Segnalazione->text()), w->Segnalazione->width());

    typeIntoCell(1, 0, "9000");
    QTest::keyClick(step, Qt::Key_F5);
    EXPECT_EQ(w->Segnalazione->text(), "");
    ASSERT_EQ(S.PendingCommand, PendTuneStore);
    AnswerWrites(ecu, PendTuneStore);
    EXPECT_EQ(uint8_t(ecu.eeprom[128]) * 256 + uint8_t(ecu.eeprom[129]), 9000);
}

TEST_F(MessaPWriteTest, ApplyMarksTheRunningColumnAndTheLambdaLimits)
{
    MessaP* w = applyLambdaLimits();
    EXPECT_EQ(line.text(), QStringList{"W38400114"});
    EXPECT_FALSE(w->isEnabled());
    EXPECT_FALSE(w->LeggoTPS->isActive());
    AnswerWrites(ecu, PendTuneApply);
    EXPECT_EQ(line.text(), QStringList({"W38400114", "W3830013C", "W4230010A", "W42200105", "W38100114", "W3820013C"}));
    const auto& l = S.EcuParams.LambdaVars;
    EXPECT_EQ(l[0].CurrentText, "      20");
    EXPECT_EQ(l[1].CurrentText, "      60");
    EXPECT_EQ(l[0].CurrentRaw, 20);
    EXPECT_EQ(l[0].InitialText, "      40"); // the EEPROM is not written
    EXPECT_EQ(w->LamDef[0]->text(), "      40");
    EXPECT_EQ(l[1].MinValue, 20);
    EXPECT_EQ(l[0].MaxValue, 60);
    EXPECT_EQ(w->ValLam[1]->toolTip(), "20 - 130");
    EXPECT_EQ(w->ValLam[0]->toolTip(), "20 - 60"); // narrowed when the rich value was left
    EXPECT_EQ(look::BackColor(w->ValLam[0]), look::White);
    EXPECT_EQ(look::BackColor(w->ValLam[1]), look::White);
    EXPECT_EQ(look::BackColor(w->LabTxt[0]), look::Red);
    EXPECT_EQ(look::BackColor(w->LabTxt[1]), look::White);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->LeggoTPS->isActive());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(ecu.ram[384 - 64], 20);
}

// An apply whose write gets no answer may or may not have reached the
// ECU's RAM: it has no verdict of its own; the window says that the ECU is
// read back, and the read-back gives the one verdict.
TEST_F(MessaPWriteTest, AnUnansweredApplyIsReadBackWithNoVerdictOfItsOwn)
{
    MessaP* w = applyLambdaLimits();
    ASSERT_EQ(line.text(), QStringList{"W38400114"});
    Timers().TimeOutComandi.fire();
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_EQ(line.text(), QStringList({"W38400114", "R384001"}));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(MessaPWriteTest, StoreMarksBothColumnsAndLaysOutTheStoredModes)
{
    ecu.putRam(433, 1); // entry by the map, stored by the thresholds
    ecu.putRam(367, 100);
    ecu.putRam(368, 90);
    ecu.putRam(388, 40);
    ecu.putRam(387, 60);
    MessaP* w = openRead(3);
    ASSERT_TRUE(w->PCDef[2]->isVisibleTo(w));
    ASSERT_FALSE(w->GiriDef[0]->isVisibleTo(w));
    Choose(w->PCConf, 0); // changed and left: red, and it stays red when chosen back
    Choose(w->PCConf, 1);
    ASSERT_EQ(look::BackColor(w->PCConf), look::Red);
    Click(w->InMemor);
    EXPECT_EQ(S.PendingCommand, PendTuneStore);
    AnswerWrites(ecu, PendTuneStore, -1, 2); // W and I of the entry mode
    EXPECT_EQ(look::BackColor(w->PCConf), look::White);
    EXPECT_EQ(w->PCDef[0]->text(), "T.P.S. configuration");
    EXPECT_FALSE(w->PCDef[2]->isVisibleTo(w));
    EXPECT_TRUE(w->GiriDef[0]->isVisibleTo(w));
    EXPECT_TRUE(w->GiriDef[0]->isEnabledTo(w)); // the window itself waits for the end
    AnswerWrites(ecu, PendTuneStore);
    EXPECT_EQ(line.frames.size(), 60u);
    const auto& f = S.EcuParams.FullLoadVars;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f[i].InitialText, f[i].CurrentText) << i;
        EXPECT_EQ(f[i].InitialRaw, f[i].CurrentRaw) << i;
    }
    EXPECT_EQ(w->PCDef[4]->text(), w->ValPC[4]->text());
    EXPECT_EQ(w->Giri_TPSDef->item(1, 0)->text(), S.EcuParams.FullLoadMapVars[0][0].CurrentText);
    EXPECT_EQ(ecu.eeprom[228], 1);
    EXPECT_EQ(ecu.eeprom[85], 60);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->LeggoTPS->isActive()); // no learnt thresholds to follow

    // Nothing differs any more: Esc leaves without a question.
    answerQuestions(AnswerNo);
    QPointer<MessaP> alive = w;
    Click(w->Esci);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }, 2000));
}

TEST_F(MessaPWriteTest, TheLambdaPageOfAnSOemEcuAlignsPairAndMapFirst)
{
    ecu.identify("SSSSSSSS");
    ecu.eeprom[21] = char(200);
    ecu.putRam(360, 20);
    ecu.putRam(361, 200);
    for (int k = 1; k <= 3; ++k) {
        ecu.putRam(572 + k, 50 * k);
        ecu.putRam(216 + 2 * k, 1000 * k, 2);
    }
    ecu.putRam(96, 6000, 2);
    for (int i = 0; i < 16; ++i) {
        ecu.putRam(542 + 2 * i, 30 + i);
        ecu.putRam(541 + 2 * i, 70 + i);
    }
    ecu.putRam(416, 10);
    ecu.putRam(415, 5);
    ecu.putEe(255, 0xFF); // standard
    MessaP* w = openRead(0);
    ASSERT_EQ(w->ScelgoMAP->currentIndex(), 0);
    TypeAndLeave(w->ValLam[0], "45");
    Click(w->InMemor);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(w->T_LamInf[i]->text(), "      45");
        EXPECT_EQ(w->T_LamSup[i]->text(), w->ValLam[1]->text());
    }
    AnswerWrites(ecu, PendTuneStore);
    const QStringList sent = line.text();
    ASSERT_EQ(sent.size(), 85);
    EXPECT_EQ(sent[8], "I255001FF");
    EXPECT_TRUE(sent[7].startsWith("I232001"));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ecu.eeprom[330 + 2 * i], 45) << i;
    EXPECT_EQ(w->LamDef[6]->text(), "Standard");
    EXPECT_FALSE(w->LamDef[6]->isVisibleTo(w));
    EXPECT_TRUE(w->LamDef[0]->isVisibleTo(w));
    EXPECT_FALSE(w->SoglieLamDef->isVisibleTo(w));
    EXPECT_EQ(w->T_LamInfDef[9]->text(), "      45");

    // The map: the pair takes cell 0, and the mode goes out as 00.
    Choose(w->ScelgoMAP, 1);
    Click(w->SoglieLam);
    TypeAndLeave(w->T_LamInf[0], "33");
    TypeAndLeave(w->T_LamSup[0], "77");
    line.frames.clear();
    Click(w->InMemor);
    EXPECT_EQ(w->ValLam[0]->text(), "      33");
    EXPECT_EQ(w->ValLam[1]->text(), "      77");
    AnswerWrites(ecu, PendTuneStore);
    EXPECT_EQ(line.text().value(8), "I25500100");
    EXPECT_EQ(line.text().value(0), "W54200121");
    EXPECT_TRUE(w->LamDef[6]->isVisibleTo(w));
    EXPECT_FALSE(w->LamDef[0]->isVisibleTo(w));
    EXPECT_TRUE(w->SoglieLamDef->isVisibleTo(w));
    EXPECT_EQ(S.EcuParams.LambdaVars[5].InitialText, "       1");
}

TEST_F(MessaPWriteTest, StepperReset)
{
    ecu.identifyWithoutCode();
    ecu.putRam(156, 100);
    MessaP* w = openRead(0);
    ASSERT_TRUE(w->ApplicaR->isEnabled());
    const int beeps = BeepCount();

    // Beyond the limits 40..190: the message and the focus only.
    TypeOver(w->ValLam[4], "191");
    Click(w->ApplicaR);
    EXPECT_EQ(w->Segnalazione->text(), "Lambda control values: not correct!");
    EXPECT_EQ(QApplication::focusWidget(), w->ValLam[4]);
    EXPECT_TRUE(line.frames.empty());
    EXPECT_EQ(look::BackColor(w->LabTxt[0]), look::White);

    // At a limit it goes; the acknowledgement makes it both values.
    QTest::keyClicks(w->ValLam[4], "190"); // over the bad value, selected
    Click(w->ApplicaR);
    EXPECT_EQ(look::BackColor(w->ValLam[4]), look::Red);
    EXPECT_EQ(line.text(), QStringList{"W156001BE"});
    EXPECT_EQ(S.PendingCommand, PendTuneStepperReset);
    EXPECT_FALSE(w->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(look::BackColor(w->LabTxt[0]), look::Red);
    AnswerWrites(ecu, PendTuneStepperReset);
    EXPECT_EQ(w->LamDef[4]->text(), "     190");
    EXPECT_EQ(w->LamDef[5]->text(), "     190");
    EXPECT_EQ(S.EcuParams.LambdaVars[4].InitialRaw, 190);
    EXPECT_EQ(look::BackColor(w->ValLam[4]), look::White);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->LeggoTPS->isActive());
    EXPECT_EQ(uint8_t(ecu.ram[156 - 64]), 190);

    // Pressed during a refresh it takes over; the refresh's reply is dropped.
    Tick(w->LeggoTPS);
    ASSERT_EQ(S.PendingCommand, PendTuneRefresh);
    TypeOver(w->ValLam[4], "60");
    line.frames.clear();
    Click(w->ApplicaR);
    EXPECT_EQ(line.text(), QStringList{"W1560013C"});
    QByteArray late = F("rBE");
    OnRamReply(late);
    EXPECT_EQ(S.PendingCommand, PendTuneStepperReset);
    EXPECT_EQ(w->LamDef[5]->text(), "     190");

    // Refused: said so, nothing updated, the refresh stays off.
    QByteArray refused = F("wno");
    OnRamReply(refused);
    LineStaysQuiet();
    EXPECT_EQ(w->Segnalazione->text(), "Writing: interrupted!");
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(w->LamDef[5]->text(), "     190");
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->LeggoTPS->isActive());

    // Line noise in a refusal's form, then the ECU's own acknowledgement
    // before the quiet line: the acknowledgement that no request takes puts
    // the refusal in doubt (the window says that the ECU is read back), and
    // the answers of the resets written in its window in doubt (this
    // one's and the two before). A read of their cell goes after this write
    // went out over the two before: it tells of this one alone, which alone
    // is read back. The ECU (which never had this write) holds 190, and the
    // window shows it and says so; the notice tells of this reset.
    TypeOver(w->ValLam[4], "140");
    line.frames.clear();
    Click(w->ApplicaR);
    QByteArray noise = F("w12");
    OnRamReply(noise);
    EXPECT_EQ(S.PendingCommand, PendTuneStepperReset) << "a refusal waits for the quiet line";
    QByteArray ack = F("wok");
    OnRamReply(ack);
    QStringList told;
    SetMessageAnswerer([&told](const QString& text, int, const QString&) {
        told << text;
        return int(AnswerOk);
    });
    LineStaysQuiet();
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    for (int read = 0; read < 3 && line.frames.back() == CommandFrame('R', 156, 1); ++read)
        ecu.answerOne();
    Settle();
    EXPECT_EQ(line.text(), QStringList({"W1560018C", "R156001"}));
    EXPECT_EQ(w->Segnalazione->text(), Txt(905));
    EXPECT_EQ(w->LamDef[4]->text(), "     190");
    EXPECT_EQ(w->LamDef[5]->text(), "     190");
    EXPECT_EQ(S.EcuParams.LambdaVars[4].CurrentRaw, 190);
    const QString reset = Txt(935).arg("Engine reset");
    ASSERT_EQ(told.size(), 1);
    const QString head = Txt(896).arg(Txt(973));
    const QString again =
        "\nWhere a box no longer shows the value wanted, enter it again, then press \"Apply the reset value\".";
    EXPECT_EQ(told[0], head + "\n" + Txt(931).arg(reset, "190", "140") + again);
    FailUnexpectedBoxes();
}

TEST_F(MessaPWriteTest, ApplyingTheStoredValuesMarksTheRecordsOnly)
{
    goodCutOff(ecu);
    ecu.putEe(227, 7); // a step position outside the list
    ecu.putRam(428, 2);
    ecu.putRam(156, 200);
    MessaP* w = openRead(1);
    TypeAndLeave(w->ValCut[2], "3500");
    EXPECT_FALSE(w->LeggoTPS->isActive()); // not a learning T.P.S.: nothing to refresh
    Click(w->Applica[1]);
    EXPECT_EQ(look::BackColor(w->LabTxt[3]), look::Red);
    EXPECT_EQ(look::BackColor(w->LabTxt[2]), look::White);
    AnswerWrites(ecu, PendTuneApplyInitial);
    EXPECT_EQ(line.text(), QStringList({"R156001", "W42800107", "W42500132", "W1030020BB8", "W10500207D0",
                                        "W3660011E", "W36900128", "W42400164"}));
    const auto& c = S.EcuParams.CutOffVars;
    EXPECT_EQ(c[2].CurrentText, c[2].InitialText);
    EXPECT_EQ(c[0].CurrentRaw, 7);
    EXPECT_EQ(w->ValCut[2]->text(), "    3500"); // the box keeps what it shows
    EXPECT_EQ(look::BackColor(w->ValCut[2]), look::White);
    EXPECT_EQ(look::BackColor(w->StepCut), look::White);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->LeggoTPS->isActive());

    // The box now differs from what runs: F1 converts it, the rest go as read.
    line.frames.clear();
    Choose(w->StepCut, 0);
    Click(w->Applica[0]);
    AnswerWrites(ecu, PendTuneApply);
    EXPECT_EQ(line.text().value(1), "W42800100");
    EXPECT_EQ(line.text().value(3), "W1030020DAC");

    // While a code is pending the keys only close the pop-ups.
    w->LeggoTPS->start();
    S.PendingCommand = PendTuneRefresh;
    line.frames.clear();
    ASSERT_TRUE(TabInto(w->ValCut[1]));
    w->Giri_TPS->show();
    for (Qt::Key key : {Qt::Key_F2, Qt::Key_F1, Qt::Key_F5})
        PressKey(key);
    EXPECT_TRUE(w->Giri_TPS->isHidden());
    EXPECT_TRUE(line.frames.empty());
    EXPECT_EQ(S.PendingCommand, PendTuneRefresh);
}

TEST_F(MessaPWriteTest, ExitAsksAndRestores)
{
    goodIdle(ecu, 550); // 5.5: shown 6
    ecu.putRam(156, 120);
    answerQuestions(AnswerNo);

    // Equal: closed without a question and without a frame.
    QPointer<MessaP> w = openRead(2);
    Click(w->Esci);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(line.frames.empty());
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));

    // A difference: a beep and the question; No keeps the window.
    w = openRead(2);
    TypeAndLeave(w->ValMin[1], "35");
    w->Giri_TPS->show();
    const int beeps = BeepCount();
    PressKey(Qt::Key_Escape);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, Txt(511));
    EXPECT_EQ(asked[0].flags, 36);
    EXPECT_EQ(asked[0].title, "WARNING!");
    EXPECT_EQ(BeepCount(), beeps + 1);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->LeggoTPS->isActive());
    EXPECT_TRUE(w->Giri_TPS->isHidden());
    EXPECT_TRUE(line.frames.empty());

    // While a refresh waits for its reply Esc does nothing.
    S.PendingCommand = PendTuneRefresh;
    Click(w->Esci);
    EXPECT_EQ(asked.size(), 1u);
    S.PendingCommand = PendIdle;

    // Yes: the stored values go back, a refused write stops it with the
    // window open; asked again, the whole restore goes again and closes.
    answerQuestions(AnswerYes);
    Click(w->Esci);
    EXPECT_EQ(S.PendingCommand, PendTuneRestore);
    EXPECT_FALSE(w->isEnabled());
    AnswerWrites(ecu, PendTuneRestore, 2);
    EXPECT_EQ(line.frames.size(), 3u);
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->Segnalazione->text(), "Writing: interrupted!");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(look::BackColor(w->ValMin[1]), look::White); // acknowledged
    line.frames.clear();
    area('4');
    Click(w->Esci);
    EXPECT_EQ(asked.size(), 3u);
    AnswerWrites(ecu, PendTuneRestore);
    EXPECT_EQ(line.text(), QStringList({"W0870020320", "W3860011E", "W38500150", "W1850020226", "W4270010A",
                                        "W3810011E", "W38200150", "R156001", "W1570016E", "W15800182"}));
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));
    EXPECT_EQ(S.PendingCommand, PendIdle);

    // Read-only: closed at once whatever it shows.
    ecu.identify("ABCDE12R");
    asked.clear();
    w = openRead(2);
    const QString before = w->ValMin[1]->text();
    TypeAndLeave(w->ValMin[1], "99"); // locked: nothing taken
    EXPECT_EQ(w->ValMin[1]->text(), before);
    Click(w->Esci);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));
}

TEST_F(MessaPWriteTest, AnExitAfterAFailedReadWritesNothing)
{
    answerQuestions(AnswerYes);
    ecu.putEe(226, 50);
    ecu.decode();
    S.TuningPage = 1;
    QPointer<MessaP> w = new MessaP();
    AnswerReads(ecu, PendTuneLoad, 3); // the stored reset % came, its running value not
    Timers().TimeOutComandi.fire();
    ASSERT_TRUE(w->Esci->isEnabled());
    ShowActive(w.data());
    line.frames.clear();
    Click(w->Esci);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(line.frames.empty());
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));
}

TEST_F(MessaPWriteTest, AFailedStoreSaysSoAndKeepsWhatWasWritten)
{
    ecu.putRam(181, 1000, 2);
    ecu.putRam(183, 2000, 2);
    ecu.putRam(185, 3000, 2);
    MessaP* w = openRead(6);
    TypeAndLeave(w->ValFreq[1], "2100");
    TypeAndLeave(w->ValFreq[2], "3100");
    const int beeps = BeepCount();

    // The RAM write of ValFreq(1) refused: its EEPROM write never goes.
    Click(w->InMemor);
    AnswerWrites(ecu, PendTuneStore, 2);
    EXPECT_EQ(line.frames.size(), 3u);
    EXPECT_EQ(w->Segnalazione->text(), "Writing: interrupted!");
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(look::BackColor(w->ValFreq[1]), look::Red);
    EXPECT_EQ(S.EcuParams.FrequencyVars[1].CurrentRaw, 2000);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->MP1[6]->isEnabled());
    EXPECT_FALSE(w->LeggoTPS->isActive());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());

    // No reply in the middle: no verdict at the time-out; the window says
    // that the ECU is read back.
    line.frames.clear();
    Click(w->InMemor);
    AnswerWrites(ecu, PendTuneStore, -1, 3);
    ASSERT_EQ(S.PendingCommand, PendTuneStore);
    Timers().TimeOutComandi.fire();
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(look::BackColor(w->ValFreq[1]), look::White); // its RAM write was acknowledged
    EXPECT_EQ(look::BackColor(w->ValFreq[2]), look::Red);
    EXPECT_EQ(w->FreqDef[1]->text(), "       0"); // its EEPROM write never came back

    // A good store afterwards clears the message.
    line.frames.clear();
    Click(w->InMemor);
    AnswerWrites(ecu, PendTuneStore);
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(w->FreqDef[2]->text(), "    3100");
    EXPECT_EQ(S.EcuParams.FrequencyVars[2].InitialRaw, 3100);

    // Keys: F5 with a modifier, or while a refresh waits, sends nothing.
    line.frames.clear();
    QTest::keyClick(w->ValFreq[0], Qt::Key_F5, Qt::ShiftModifier);
    S.PendingCommand = PendTuneRefresh;
    QTest::keyClick(w->ValFreq[0], Qt::Key_F5);
    EXPECT_TRUE(line.frames.empty());
    S.PendingCommand = PendIdle;
}

// The pumping page with its two memories apart, the RAM holding numbers
// that its shown values would not give back (51 shows 8, 1000 shows 8): an
// untouched record goes out as the number read from the RAM after any
// sequence of keys, and only what was typed is converted.
TEST_F(MessaPWriteTest, UntouchedRecordsGoOutAsReadAfterAnyKeys)
{
    auto memories = [this] {
        ecu = TestEcu();
        ecu.putEe(221, 10);
        ecu.putEe(220, 50);
        ecu.putEe(222, 200, 2);
        ecu.putEe(10, 1);
        ecu.putRam(360, 12);
        ecu.putRam(557, 51);
        ecu.putRam(558, 1000, 2);
        ecu.putRam(575, 0);
        for (int r = 0; r < 5; ++r) {
            ecu.putEe(208 + 2 * r, 13);
            ecu.putEe(209 + 2 * r, 20);
            ecu.putRam(502 + 2 * r, 14);
            ecu.putRam(503 + 2 * r, 21);
        }
    };
    // A key pressed as the technician does, the focus in the page.
    const auto press = [](MessaP* w, Qt::Key key) {
        ASSERT_TRUE(TabInto(w->ValPmp[0]));
        PressKey(key);
    };
    // The store as the read leaves the page: every number as the RAM holds it.
    memories();
    QPointer<MessaP> w = openRead(4);
    press(w, Qt::Key_F5);
    AnswerWrites(ecu, PendTuneStore);
    const QStringList asRead = line.text();
    ASSERT_EQ(asRead.size(), 28);
    EXPECT_EQ(asRead.mid(4, 2), QStringList({"W558002" "03E8", "I222002" "03E8"}));
    UnloadWindow(w);

    struct Case {
        const char* keys;
        std::function<void(MessaP*)> before; // what the technician did first
        Qt::Key last;
    };
    const auto applyStored = [&](MessaP* w) {
        press(w, Qt::Key_F2);
        AnswerWrites(ecu, PendTuneApplyInitial);
    };
    const Case cases[] = {
        {"F2 then F5", applyStored, Qt::Key_F5},
        {"F2 then F1", applyStored, Qt::Key_F1},
        {"F2, F2 then F5", [&](MessaP* w) { applyStored(w); applyStored(w); }, Qt::Key_F5},
        {"a restore stopped half-way, then F5",
         [&](MessaP* w) {
             answerQuestions(AnswerYes);
             press(w, Qt::Key_Escape);
             AnswerWrites(ecu, PendTuneRestore, 5); // the sixth write refused: the window stays
         },
         Qt::Key_F5},
        {"F1, F2 then F5",
         [&](MessaP* w) {
             press(w, Qt::Key_F1);
             AnswerWrites(ecu, PendTuneApply);
             applyStored(w);
         },
         Qt::Key_F5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        memories();
        w = openRead(4);
        c.before(w);
        ASSERT_EQ(S.PendingCommand, PendIdle);
        ASSERT_FALSE(w.isNull());
        line.frames.clear();
        press(w, c.last);
        AnswerWrites(ecu, S.PendingCommand);
        const QStringList sent = line.text();
        if (c.last == Qt::Key_F5) {
            EXPECT_EQ(sent, asRead);
        } else {
            QStringList ram;
            for (const QString& f : asRead)
                if (f.startsWith('W'))
                    ram << f;
            EXPECT_EQ(sent, ram);
        }
        UnloadWindow(w);
    }

    // Typed values are converted; the others still go as read.
    memories();
    w = openRead(4);
    applyStored(w);
    TypeAndLeave(w->ValPmp[2], "9");
    line.frames.clear();
    PressKey(Qt::Key_F5);
    AnswerWrites(ecu, PendTuneStore);
    QStringList expected = asRead;
    expected[4] = "W558002" "043C";
    expected[5] = "I222002" "043C";
    EXPECT_EQ(line.text(), expected);
}

// The idle frequency read from a number between two positions (105 shows
// 10, the top of the bar): a value typed past the top is put back to 10 by
// the box's rule, which changes nothing, so the number read goes back; a
// value typed within the bar is converted.
TEST_F(MessaPWriteTest, AnIdleFrequencyClampedBackToItsValueGoesOutAsRead)
{
    goodIdle(ecu, 105);
    struct Case {
        const char* typed;
        const char* shown;
        const char* sent;
    } cases[] = {{"12", "10", "W1850020069"}, {"9", "9", "W18500200C8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QPointer<MessaP> w = openRead(2);
        ASSERT_EQ(w->ValMin[3]->text().trimmed(), "10");
        TypeAndLeave(w->ValMin[3], c.typed);
        EXPECT_EQ(w->ValMin[3]->text().trimmed(), c.shown);
        PressKey(Qt::Key_F1);
        AnswerWrites(ecu, PendTuneApply);
        EXPECT_TRUE(line.text().contains(c.sent)) << line.text().join(' ').toStdString();
        UnloadWindow(w);
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
