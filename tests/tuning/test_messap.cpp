// The tuning window with the line captured and the replies given by hand:
// its read queues, what the read shows in both columns and how it lays the
// page out, read-only mode, keys, failures, the refresh, the field, list,
// table and grid editing rules, and the tuning menu's gates.
#include "app/Tavo.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Vb.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "core/Look.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

// Checks the MessaP tuning window against a TestEcu whose replies are given by hand through a
// captured Line. Each test seeds EEPROM and RAM values in the ECU, then opens a page with open,
// openRead or openShown. It answers the queued read frames or fires the timers, then checks the
// widgets, the shared S parameters, the timers and the frames sent. The fixture holds one TestEnv
// for the current edition, one ECU and one Line bound to it; edition() replaces the environment.
// open() always unloads any earlier tuning window and clears the captured frames first, so
// line.text() shows only the new window's traffic.
SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using namespace tuning;
using namespace tuningtest;

namespace {

// Factory identifications passed to ecu.identify: in the cases below kOem gives the read-only
// pages, and kSOem leaves the control-mode row and tables editable.
constexpr char kOem[] = "ABCDE12R";
constexpr char kSOem[] = "SSSSSSSS";

// Every test works on one ECU value object; tests that loop reassign it with TestEcu() so that
// identification and self-adapting settings do not leak from one case into the next.
class MessaPTest : public ::testing::Test {
protected:
    // Listening before any window is built makes every frame the window sends land in line.frames.
    void SetUp() override { line.listen(); }
    // The sink is reset to an empty function so nothing keeps writing to this fixture's Line once
    // the test is over.
    void TearDown() override { SetLineSink({}); }

    // A fresh program of `edition` (the line listened to again).
    void edition(const QString& e)
    {
        env.reset(); // its reset must come before the new program's start
        env = std::make_unique<TestEnv>(e);
        line.listen();
    }
    // Opens a page without answering anything: the constructor queues the page's reads and sends
    // the first frame itself, so the returned window is still disabled with PendTuneLoad pending.
    MessaP* open(int page)
    {
        // FindWindow is asked again after each unload, so every leftover MessaP is removed before
        // the new one exists.
        while (MessaP* old = FindWindow<MessaP>()) // one tuning window at a time, as the modal program has
            UnloadWindow(old);
        ecu.decode();
        S.TuningPage = page;
        // Cleared after the decode and before construction, so the first captured frame is the
        // window's first read, e.g. "L080001" for an unidentified page 0.
        line.frames.clear();
        return new MessaP();
    }
    // Answers each queued read from the ECU's current contents until PendTuneLoad ends, leaving
    // the page filled, enabled and idle.
    MessaP* openRead(int page)
    {
        MessaP* w = open(page);
        AnswerReads(ecu, PendTuneLoad);
        return w;
    }
    // Also shows and activates the window; tests that click, type, tab or read the focus need
    // this, while openRead windows are only checked through isVisibleTo.
    MessaP* openShown(int page)
    {
        return ShowActive(openRead(page));
    }
    // isVisibleTo is measured against the window rather than the screen, so this works on windows
    // that were never shown; a widget counts only when it is both in the layout and enabled.
    static bool shown(QWidget* w, QWidget* window) { return w->isVisibleTo(window) && w->isEnabled(); }

    // Starts with the default edition; edition() swaps it for another.
    std::unique_ptr<TestEnv> env = std::make_unique<TestEnv>();
    TestEcu ecu;
    // Declared after ecu, so ecu is already built when the Line is constructed with it.
    Line line{ecu};
};

} // namespace

// For each page, identification, self-adapting setting and edition, checks the whole read queue.
// Frames are a letter, a three-digit address and a three-digit length: L080001 reads one EEPROM
// byte at 80, R156001 one RAM byte at 156, and L056002 two bytes at 56.
TEST_F(MessaPTest, ReadQueueByPageVariantAndEdition)
{
    struct Case {
        int page;
        const char* id; // factory identification, nullptr: none (AFTM)
        bool selfAdapting;
        const char* edition;
        int count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {0, nullptr, false, "", 9, "L080001", "R156001"},
        {0, kSOem, false, "", 92, "L330001", "R571001"},
        {0, kOem, true, "ZED", 92, "L330001", "R571001"},
        {1, nullptr, false, "", 12, "L227001", "R369001"},
        {1, nullptr, true, "ZED", 12, "L227001", "R369001"},
        {1, kOem, false, "", 12, "L227001", "R363001"},
        {2, nullptr, false, "LUMA", 10, "L060002", "R427001"},
        {3, nullptr, true, "", 60, "L228001", "R501001"},
        {3, kOem, false, "LUMA", 60, "L228001", "R469001"},
        {4, nullptr, false, "", 28, "L221001", "R511001"},
        {5, nullptr, false, "ZED", 4, "L052002", "R101002"},
        {6, nullptr, false, "ZED", 6, "L036002", "R185002"},
        {7, nullptr, false, "ZED", 6, "L087001", "R216001"},
        {8, nullptr, false, "ZED", 22, "L192001", "R526001"},
    };
    // Each case needs its own program, because the edition decides which pages and variants apply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        edition(c.edition);
        ecu = TestEcu();
        if (c.id)
            ecu.identify(c.id);
        ecu.selfAdapting(c.selfAdapting);
        MessaP* w = open(c.page);
        // The queue still holds the frame in flight as its head, so the count includes the one
        // already sent.
        const QStringList frames = QueueFrames(S.CommandQueue);
        EXPECT_EQ(frames.size(), c.count);
        EXPECT_EQ(frames.value(0), c.first);
        EXPECT_EQ(frames.value(frames.size() - 1), c.last);
        // Reads go out one at a time: the next frame waits for the reply to the previous one.
        EXPECT_EQ(line.text(), QStringList{c.first}); // only the first frame went out
        EXPECT_EQ(S.PendingCommand, PendTuneLoad);
        EXPECT_FALSE(w->isEnabled());
        // The page's frame is laid out but disabled during the read; the whole window is disabled
        // too.
        EXPECT_FALSE(w->MP1[c.page]->isEnabled());
        EXPECT_TRUE(w->MP1[c.page]->isVisibleTo(w));
        // TimeOutDati stays off while the page is being read; the end of a read turns it back on,
        // as the next test checks.
        EXPECT_FALSE(Timers().TimeOutDati.enabled());
        UnloadWindow(w);
    }
}

TEST_F(MessaPTest, LambdaPageOfAnAftmEcu)
{
    // Stored lean and rich thresholds go in EEPROM 80 and 81; the running ones go in RAM 384 and
    // 383, which are read right after each of them.
    ecu.putEe(80, 40);
    ecu.putEe(81, 90);
    ecu.putRam(384, 45);
    ecu.putRam(383, 95);
    ecu.putRam(156, 120);
    MessaP* w = openRead(0);
    // The stored and running reads alternate pair by pair. The reset appears only as R156001, so
    // one RAM byte feeds the stored column, the running column and the edit box alike, as the
    // three 120s below show.
    EXPECT_EQ(line.text(), QStringList({"L080001", "R384001", "L081001", "R383001", "L224001", "R423001", "L232001",
                                        "R422001", "R156001"}));
    // No control mode, no map, no new reset without a factory identification.
    for (QWidget* hidden : std::initializer_list<QWidget*>{w->ScelgoMAP, w->LabMP[34], w->LamDef[6], w->SoglieLam,
                                                           w->SoglieLamDef, w->ValLam[4], w->LabMP[33], w->ApplicaR})
        EXPECT_FALSE(hidden->isVisibleTo(w)) << hidden->objectName().toStdString();
    EXPECT_FALSE(w->ApplicaR->isEnabled());
    EXPECT_TRUE(w->BoxR->isVisibleTo(w));
    // Both columns; the running reset is the stored one too.
    EXPECT_EQ(w->LamDef[0]->text(), "      40");
    EXPECT_EQ(w->ValLam[0]->text(), "      45");
    EXPECT_EQ(w->ValLam[1]->text(), "      95");
    EXPECT_EQ(w->LamDef[4]->text(), "     120");
    EXPECT_EQ(w->LamDef[5]->text(), "     120");
    EXPECT_EQ(w->ValLam[4]->text(), "     120");
    // With no separate stored byte, the record's initial and current text are equal after the
    // read.
    EXPECT_EQ(S.EcuParams.LambdaVars[4].InitialText, S.EcuParams.LambdaVars[4].CurrentText);
    EXPECT_EQ(S.EcuParams.LambdaVars[4].InitialRaw, 120);
    // Step 1 couples the thresholds: lean up to the running rich, rich from the running lean.
    EXPECT_EQ(w->ValLam[0]->toolTip(), "20 - 95");
    EXPECT_EQ(w->ValLam[1]->toolTip(), "45 - 130");
    // The end of the read.
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->MP1[0]->isEnabled());
    for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor, w->Esci})
        EXPECT_TRUE(b->isEnabled());
    // LeggoTPS is the refresh timer; on this page it starts at the end of the read even without a
    // self-adapting T.P.S.
    EXPECT_TRUE(w->LeggoTPS->isActive());
    EXPECT_EQ(w->Segnalazione->text(), "");

    // With a factory identification the new reset can be applied.
    ecu.identifyWithoutCode();
    MessaP* id = openRead(0);
    EXPECT_TRUE(shown(id->ValLam[4], id));
    EXPECT_TRUE(shown(id->ApplicaR, id));
    EXPECT_TRUE(id->LabMP[33]->isVisibleTo(id));
}

// EEPROM byte 255 holds the control mode: 0 lays the page out as a map (Configuration, with
// threshold tables); 1 and 0x5A both show Standard, with the single lean/rich pair.
TEST_F(MessaPTest, ControlModeLaysOutTheLambdaPage)
{
    struct Case {
        int storedMode;
        const char* shownMode;
        bool map;
    };
    // 0x5A is an arbitrary non-zero byte; it falls back to Standard just as 1 does.
    for (const Case& c : {Case{0, "Configuration", true}, Case{1, "Standard", false}, Case{0x5A, "Standard", false}}) {
        SCOPED_TRACE(c.storedMode);
        ecu.identify(kSOem);
        ecu.putEe(255, c.storedMode);
        MessaP* w = openRead(0);
        EXPECT_TRUE(shown(w->ScelgoMAP, w));
        EXPECT_TRUE(w->LabMP[34]->isVisibleTo(w));
        EXPECT_EQ(w->ScelgoMAP->currentIndex(), c.map ? 1 : 0);
        EXPECT_EQ(w->LamDef[6]->text(), c.shownMode);
        // The control mode's record starts unchanged after the read, so no change mark is shown.
        EXPECT_EQ(S.EcuParams.LambdaVars[5].CurrentText, S.EcuParams.LambdaVars[5].InitialText);
        for (QWidget* pair : std::initializer_list<QWidget*>{w->ValLam[0], w->ValLam[1], w->LabMP[1], w->LamDef[0],
                                                             w->LamDef[1]})
            EXPECT_EQ(pair->isVisibleTo(w), !c.map) << pair->objectName().toStdString();
        EXPECT_EQ(shown(w->SoglieLam, w), c.map);
        EXPECT_EQ(shown(w->SoglieLamDef, w), c.map);
        // The first label's text changes with the mode, as well as what is shown.
        EXPECT_EQ(w->LabMP[0]->text(), c.map ? "\nLambda config. : " : "Lower threshold (normal lean Lam) : ");
        UnloadWindow(w);
    }
}

TEST_F(MessaPTest, PageReadFillsBothColumnsWithItsLimits)
{
    // Cut-off: stored and running values told apart.
    ecu.putEe(227, 7);
    ecu.putEe(226, 50);
    ecu.putEe(56, 4000, 2);
    ecu.putEe(62, 1800, 2);
    ecu.putEe(20, 60);
    ecu.putEe(22, 70);
    ecu.putEe(60, 1100, 2); // stored idle entry RPM
    ecu.putRam(428, 2);
    ecu.putRam(425, 55);
    ecu.putRam(103, 3900, 2);
    ecu.putRam(105, 1700, 2);
    ecu.putRam(366, 65);
    ecu.putRam(369, 75);
    MessaP* w = openRead(1);
    // A stored byte that matches no list entry shows nothing, while its record keeps the raw byte
    // and the text -1.
    EXPECT_EQ(w->CutDef[0]->text(), ""); // 7 is no entry of the list
    EXPECT_EQ(S.EcuParams.CutOffVars[0].InitialText, "      -1");
    EXPECT_EQ(S.EcuParams.CutOffVars[0].InitialRaw, 7);
    EXPECT_EQ(w->StepCut->currentIndex(), 2);
    const char* stored[6] = {"", "      50", "    4000", "    1800", "      60", "      70"};
    const char* running[6] = {"", "      55", "    3900", "    1700", "      65", "      75"};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(w->CutDef[n]->text(), stored[n]);
        EXPECT_EQ(w->ValCut[n]->text(), running[n]);
    }
    // CutVis labels show the running values of thresholds 4 and 5 too, beside the editable fields.
    EXPECT_EQ(w->CutVis[4]->text(), "      65");
    EXPECT_EQ(w->CutVis[5]->text(), "      75");
    // Worked limits: the activation's minimum is the running exit (1700) + 1. The exit runs
    // between the stored idle entry (1100) + 1 and the running activation (3900) - 1. Threshold
    // 5's minimum is the running threshold 4 (65) + 1.
    EXPECT_EQ(w->ValCut[2]->toolTip(), "1701 - 10000");
    EXPECT_EQ(w->ValCut[3]->toolTip(), "1101 - 3899");
    EXPECT_EQ(w->ValCut[5]->toolTip(), "66 - 228");
    EXPECT_FALSE(w->LeggoTPS->isActive()); // no self-adapting T.P.S.

    // Idle: the frequency in both columns and on the bar.
    ecu.putEe(40, 550, 2);
    ecu.putRam(185, 100, 2);
    MessaP* idle = openRead(2);
    EXPECT_EQ(idle->MinDef[3]->text(), "       6");
    EXPECT_EQ(idle->ValMin[3]->text(), "      10");
    EXPECT_EQ(idle->BarraMin->value(), 10);
    EXPECT_EQ(S.EcuParams.IdleVars[3].CurrentRaw, 100);
    EXPECT_EQ(S.EcuParams.IdleVars[3].InitialRaw, 550);
    EXPECT_FALSE(idle->LeggoTPS->isActive());

    // Over-rev: the gas re-switch stays 150 below the running petrol switch.
    ecu.putRam(99, 4000, 2);
    MessaP* rev = openRead(5);
    EXPECT_EQ(S.EcuParams.OverRevVars[1].MaxValue, 3850);
    EXPECT_EQ(rev->ValFG[1]->toolTip(), "1500 - 3850");
}

// RAM 433 and 434 select the running entry and control modes of the full-load page, and EEPROM 228
// and 229 the stored ones. Each case checks which field pairs, T.P.S. labels and map buttons
// appear in the running and stored columns, and whether the refresh runs.
TEST_F(MessaPTest, FullLoadModesLayOutThePage)
{
    struct Case {
        int storedConf, storedFunz, conf, funz;
        bool adapting;
        // expected
        int confIndex;
        bool fields23, labels23, giri, fields45, motor, def23, giriDef, def45, motorDef;
    };
    const Case cases[] = {
        {1, 1, 0, 0, false, 0, true, false, false, true, false, false, true, false, true},
        {0, 0, 1, 1, false, 1, false, false, true, false, true, true, false, true, false},
        {0, 0, 0, 0, true, 0, false, true, false, true, false, true, false, true, false},
        // a mode byte that is no entry: no selection, the layout of the load
        {5, 0, 2, 0, true, -1, false, true, false, true, false, true, false, true, false},
        {5, 0, 2, 0, false, -1, true, false, false, true, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        // The case's index in the array serves as the trace label.
        SCOPED_TRACE(&c - cases);
        ecu.putEe(228, c.storedConf);
        ecu.putEe(229, c.storedFunz);
        ecu.putRam(433, c.conf);
        ecu.putRam(434, c.funz);
        ecu.selfAdapting(c.adapting);
        MessaP* w = openRead(3);
        EXPECT_EQ(w->PCConf->currentIndex(), c.confIndex);
        // Fields 2 and 3 belong to the entry settings, and 4 and 5 to the control settings; each
        // pair is checked as a pair.
        for (int n : {2, 3}) {
            EXPECT_EQ(shown(w->ValPC[n], w), c.fields23);
            EXPECT_EQ(shown(w->PCVis[n], w), c.labels23);
            EXPECT_EQ(w->PCDef[n]->isVisibleTo(w), c.def23);
        }
        for (int n : {4, 5}) {
            EXPECT_EQ(shown(w->ValPC[n], w), c.fields45);
            EXPECT_EQ(w->PCDef[n]->isVisibleTo(w), c.def45);
        }
        EXPECT_EQ(shown(w->Giri[0], w), c.giri);
        EXPECT_EQ(shown(w->Motor[0], w), c.motor);
        EXPECT_EQ(shown(w->GiriDef[0], w), c.giriDef);
        EXPECT_EQ(shown(w->MotorDef[0], w), c.motorDef);
        // Here the refresh runs only with a self-adapting T.P.S.
        EXPECT_EQ(w->LeggoTPS->isActive(), c.adapting);
        UnloadWindow(w);
    }

    // Choosing the map and back, with a self-adapting T.P.S.: the labels come
    // back, not the fields.
    ecu.putEe(228, 0);
    ecu.putRam(433, 0);
    ecu.selfAdapting(true);
    MessaP* w = openShown(3);
    Choose(w->PCConf, 1);
    EXPECT_FALSE(w->ValPC[2]->isVisibleTo(w));
    EXPECT_FALSE(w->PCVis[2]->isVisibleTo(w));
    EXPECT_TRUE(shown(w->Giri[0], w));
    Choose(w->PCConf, 0);
    EXPECT_TRUE(shown(w->PCVis[2], w));
    EXPECT_FALSE(w->ValPC[2]->isVisibleTo(w));
    EXPECT_FALSE(w->Giri[0]->isVisibleTo(w));
}

// Pages become read-only either through the LUMA edition or through the kOem identification. Each
// case lists the page's value widgets and lists, which must be locked and shown green on black;
// the apply and store buttons must be off, while Esci and the page itself stay usable.
TEST_F(MessaPTest, ReadOnlyPages)
{
    struct Case {
        const char* edition;
        const char* id;
        int page;
        bool refresh;
    };
    const Case cases[] = {
        {"LUMA", nullptr, 0, true}, {"", kOem, 0, true},   {"", kOem, 1, false}, {"LUMA", nullptr, 2, false},
        {"", kOem, 3, true},        {"LUMA", nullptr, 3, true}, {"ZED", kOem, 4, false}, {"ZED", kOem, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " " + std::to_string(c.page));
        edition(c.edition);
        ecu = TestEcu();
        if (c.id)
            ecu.identify(c.id);
        MessaP* w = openRead(c.page);
        std::vector<QWidget*> locked;
        switch (c.page) {
        case 0:
            locked.assign(w->ValLam.begin(), w->ValLam.end());
            if (c.id)
                locked.push_back(w->ScelgoMAP);
            else
                EXPECT_FALSE(look::IsLocked(w->ScelgoMAP)); // no control-mode row with an AFTM ECU
            break;
        case 1:
            // ValCut[0] and ValAuto[0] are left out of the lock check; the list beside them
            // (StepCut, TipoAA) is checked instead.
            locked.assign(w->ValCut.begin() + 1, w->ValCut.end());
            locked.push_back(w->StepCut);
            break;
        case 2:
            locked.assign(w->ValMin.begin(), w->ValMin.end());
            EXPECT_FALSE(w->BarraMin->isEnabled());
            break;
        case 3:
            locked = {w->ValPC[2], w->ValPC[3], w->ValPC[4], w->ValPC[5], w->PCConf, w->PCFunz};
            break;
        case 4:
            locked = {w->ValPmp[0], w->ValPmp[1], w->ValPmp[2], w->TipoPomp};
            break;
        case 8:
            locked.assign(w->ValAuto.begin() + 1, w->ValAuto.end());
            locked.push_back(w->TipoAA);
            break;
        }
        for (QWidget* l : locked) {
            EXPECT_TRUE(look::IsLocked(l)) << l->objectName().toStdString();
            EXPECT_EQ(look::BackColor(l), look::Black) << l->objectName().toStdString();
            EXPECT_EQ(look::ForeColor(l), look::Green) << l->objectName().toStdString();
        }
        for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor, w->ApplicaR})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(w->Esci->isEnabled());
        EXPECT_TRUE(w->MP1[c.page]->isEnabled());
        // Read-only mode does not stop the refresh: it follows the page and the ECU, as in normal
        // mode.
        EXPECT_EQ(w->LeggoTPS->isActive(), c.refresh);
        UnloadWindow(w);
    }
}

// F1, F2, F5 and F8 click Applica[0], Applica[1], InMemor and ApplicaR only when pressed alone and
// only on an enabled button; with Ctrl, Shift or Alt nothing is clicked.
TEST_F(MessaPTest, KeysPressOnlyEnabledButtonsWithoutModifiers)
{
    ecu.identifyWithoutCode();
    MessaP* w = openShown(0);
    QSignalSpy f1(w->Applica[0], &QPushButton::clicked), f2(w->Applica[1], &QPushButton::clicked),
        f5(w->InMemor, &QPushButton::clicked), f8(w->ApplicaR, &QPushButton::clicked);
    // The keys are sent to a field, so the window catches them whichever control has the focus.
    QTest::keyClick(w->ValLam[2], Qt::Key_F1, Qt::ControlModifier);
    QTest::keyClick(w->ValLam[2], Qt::Key_F2, Qt::ShiftModifier);
    QTest::keyClick(w->ValLam[2], Qt::Key_F5, Qt::AltModifier);
    EXPECT_EQ(f1.count() + f2.count() + f5.count(), 0);
    S.PendingCommand = PendTuneRefresh; // the buttons are pressed but start nothing
    QTest::keyClick(w->ValLam[2], Qt::Key_F1);
    QTest::keyClick(w->ValLam[2], Qt::Key_F2);
    QTest::keyClick(w->ValLam[2], Qt::Key_F5);
    S.PendingCommand = PendIdle;
    QTest::keyClick(w->ValLam[2], Qt::Key_F8); // a new reset of 0 is refused: nothing starts
    EXPECT_EQ(f1.count(), 1);
    EXPECT_EQ(f2.count(), 1);
    EXPECT_EQ(f5.count(), 1);
    EXPECT_EQ(f8.count(), 1);
    // A disabled button takes no key press, so the F8 count stays at one.
    w->ApplicaR->setEnabled(false);
    QTest::keyClick(w->ValLam[2], Qt::Key_F8);
    EXPECT_EQ(f8.count(), 1);

    // The close box never closes; Esc (Esci) closes while nothing is pending
    // (the page shows the stored values: no question).
    w->close();
    EXPECT_TRUE(w->isVisible());
    // Closing deletes the window later, so a QPointer is used to see it go without touching a
    // dangling pointer.
    QPointer<MessaP> alive = w;
    // Shift+Esc is ignored, and Esc is ignored too while a code is pending; only the plain Esc
    // with PendIdle closes.
    QTest::keyClick(w->ValLam[2], Qt::Key_Escape, Qt::ShiftModifier);
    S.PendingCommand = PendTuneRefresh;
    QTest::keyClick(w->ValLam[2], Qt::Key_Escape);
    EXPECT_TRUE(alive && alive->isVisible());
    S.PendingCommand = PendIdle;
    QTest::keyClick(w->ValLam[2], Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }, 2000));
}

// Breaks the cut-off read at its fifth frame in five ways. With no reply or an unrecognised one,
// only the command time-out ends the read; with a reply of the wrong length the read ends at once.
// Either way the page stays as far as it got and only the way out is left.
TEST_F(MessaPTest, AReadThatFailsLeavesOnlyTheWayOut)
{
    struct Case {
        const char* how;
        QByteArray reply; // empty: no reply, the command time-out
        bool noise = false; // no reply's form: dropped, and the time-out ends the read
    };
    const Case cases[] = {{"timeout", {}}, {"garbled", F("l0FZ0"), true}, {"short", F("l0F")}, {"long", F("l0FA000")},
                          {"lower case", F("l0fa0"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        edition("");
        ecu.putEe(226, 50);
        ecu.putEe(56, 4000, 2);
        MessaP* w = open(1);
        AnswerReads(ecu, PendTuneLoad, 4); // L R L R: the fifth frame asks for CutOffVars[2]
        ASSERT_EQ(QueueHead(S.CommandQueue), F("L056002"));
        if (!c.reply.isEmpty())
            ecu.answerWith(c.reply);
        // EXPECT_EQ inside this branch proves the dropped reply left the read pending until the
        // timer fired.
        if (c.reply.isEmpty() || c.noise) {
            EXPECT_EQ(S.PendingCommand, PendTuneLoad);
            Timers().TimeOutComandi.fire();
        }
        EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_TRUE(w->isEnabled());
        EXPECT_TRUE(w->Esci->isEnabled());
        // The page frame stays disabled after a failed read, so no half-read value can be edited.
        EXPECT_FALSE(w->MP1[1]->isEnabled());
        for (QPushButton* b : {w->Applica[0], w->Applica[1], w->InMemor})
            EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(w->LeggoTPS->isActive());
        EXPECT_TRUE(Timers().TimeOutDati.enabled());
        // What came stays; nothing is taken from the failed reply.
        EXPECT_EQ(w->CutDef[1]->text(), "      50");
        // CutOffVars[2] keeps its unread state: eight blanks of text and raw -1.
        EXPECT_EQ(w->CutDef[2]->text(), "");
        EXPECT_EQ(S.EcuParams.CutOffVars[2].InitialText, "        ");
        EXPECT_EQ(S.EcuParams.CutOffVars[2].InitialRaw, -1);
        // Five frames: the four answered and the failed one; nothing is retried and the rest of
        // the queue is never sent.
        EXPECT_EQ(line.frames.size(), 5u);
        UnloadWindow(w);
    }
}

// Identified page 0 refreshes only RAM 156, the reset. The refresh updates both display columns
// and the record, but never the edit box the technician typed into.
TEST_F(MessaPTest, RefreshFollowsTheEcuWithoutTouchingEditBoxes)
{
    ecu.identifyWithoutCode();
    ecu.putRam(156, 100);
    MessaP* w = openShown(0);
    // Typed before the ECU value changes, so the refresh has something it must not overwrite.
    TypeOver(w->ValLam[4], "123");
    ecu.putRam(156, 77);
    line.frames.clear();
    Tick(w->LeggoTPS);
    EXPECT_EQ(line.text(), QStringList{"R156001"});
    // The refresh uses its own pending code, so it does not disable the window as a load does.
    EXPECT_EQ(S.PendingCommand, PendTuneRefresh);
    EXPECT_TRUE(w->isEnabled()); // the refresh leaves the window as it is
    EXPECT_TRUE(w->Applica[0]->isEnabled());
    Tick(w->LeggoTPS); // a tick while a code is pending sends nothing
    EXPECT_EQ(line.frames.size(), 1u);
    AnswerReads(ecu, PendTuneRefresh);
    EXPECT_EQ(w->LamDef[4]->text(), "      77");
    EXPECT_EQ(w->LamDef[5]->text(), "      77");
    // The edit box keeps "123", while the record's current value takes the new 77.
    EXPECT_EQ(w->ValLam[4]->text(), "123");
    const TuneVar& reset = S.EcuParams.LambdaVars[4];
    EXPECT_EQ(reset.InitialText, "      77");
    EXPECT_EQ(reset.CurrentText, "      77");
    EXPECT_EQ(reset.InitialRaw, 77);
    EXPECT_EQ(reset.CurrentRaw, 77);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_TRUE(w->LeggoTPS->isActive());

    // While the page is read the refresh does not run: nothing but the read is sent.
    MessaP* loading = open(0);
    EXPECT_FALSE(loading->LeggoTPS->isActive());
    EXPECT_EQ(line.text(), QStringList{"L080001"});
}

// The cut-off page refreshes only with a self-adapting T.P.S., and then only RAM 366 and 369. The
// full-load page, read-only and in RPM-STEP control, refreshes two RAM bytes and then the eight
// stored STEP positions.
TEST_F(MessaPTest, RefreshOfTheThresholdPages)
{
    // Cut-off without a self-adapting T.P.S.: the refresh never runs.
    MessaP* w = openRead(1);
    EXPECT_FALSE(w->LeggoTPS->isActive());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    UnloadWindow(w);

    // With one (byte 25 = 00 is self-adapting too): the two thresholds.
    ecu.eeprom[25] = 0;
    ecu.putRam(366, 61);
    w = openRead(1);
    EXPECT_TRUE(w->LeggoTPS->isActive());
    // With self-adapting, threshold 4's edit field gives way to its CutVis label.
    EXPECT_FALSE(w->ValCut[4]->isVisibleTo(w));
    EXPECT_TRUE(w->CutVis[4]->isVisibleTo(w));
    ecu.putRam(366, 66);
    ecu.putRam(369, 88);
    line.frames.clear();
    Tick(w->LeggoTPS);
    AnswerReads(ecu, PendTuneRefresh);
    EXPECT_EQ(line.text(), QStringList({"R366001", "R369001"}));
    EXPECT_EQ(w->CutVis[4]->text(), "      66");
    EXPECT_EQ(w->CutDef[4]->text(), "      66");
    EXPECT_EQ(w->CutVis[5]->text(), "      88");
    EXPECT_EQ(w->CutDef[5]->text(), "      88");
    // The hidden field keeps the value read when the page opened, 61, not the refreshed one.
    EXPECT_EQ(w->ValCut[4]->text(), "      61");
    UnloadWindow(w);

    // Full load, read-only, RPM-STEP control, self-adapting: R R then eight L.
    ecu.identify(kOem);
    ecu.putRam(427, 1); // PCFunz of a variant other than 0
    w = openRead(3);
    EXPECT_EQ(w->PCFunz->currentIndex(), 1);
    // The eight STEP positions are two bytes apart inside records of four: EEPROM 131, 135 and so
    // on up to 159, valued 10 to 17.
    for (int r = 0; r < 8; ++r)
        ecu.putEe(131 + 4 * r, 10 + r);
    line.frames.clear();
    Tick(w->LeggoTPS);
    AnswerReads(ecu, PendTuneRefresh);
    QStringList expected = {"R361001", "R362001"};
    for (int r = 0; r < 8; ++r)
        expected << "L" + QString::number(131 + 4 * r) + "001";
    EXPECT_EQ(line.text(), expected);
    for (int r = 0; r < 8; ++r) {
        // Rows 1 to 8 of column 1 hold the positions; row 0 is the heading row.
        EXPECT_EQ(w->Giri_STEP->item(r + 1, 1)->text(), ValueText(10 + r));
        EXPECT_EQ(w->Giri_STEPDef->item(r + 1, 1)->text(), ValueText(10 + r));
        EXPECT_EQ(S.EcuParams.FullLoadMapVars[r][2].CurrentRaw, 10 + r);
    }
}

// A refresh with no reply ends like a failed read, but with LiveDataSeen false TimeOutDati is left
// off.
TEST_F(MessaPTest, ARefreshWithoutReplyStopsTheRefresh)
{
    S.LiveDataSeen = false;
    MessaP* w = openRead(0);
    Tick(w->LeggoTPS);
    // ASSERT because firing the time-out means nothing unless a refresh is pending.
    ASSERT_EQ(S.PendingCommand, PendTuneRefresh);
    Timers().TimeOutComandi.fire();
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_FALSE(w->LeggoTPS->isActive());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(w->Applica[0]->isEnabled());
    EXPECT_FALSE(Timers().TimeOutDati.enabled()); // as the live data left it
}

// A value field trims and selects its text on a click. Only digits are accepted; Space empties the
// field, and leaving it right-aligns the text in eight characters. The red mark appears when the
// value first differs from the running one, and it stays.
TEST_F(MessaPTest, FieldsTrimFilterNormaliseAndMark)
{
    ecu.putRam(425, 12); // ValCut(1) runs 12
    MessaP* w = openShown(1);
    QLineEdit* box = w->ValCut[1];
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(box->text(), "12");         // trimmed on entry
    EXPECT_EQ(box->selectedText(), "12"); // and selected: what is typed replaces it
    // '.', '-' and 'a' are dropped, so only the 3 replaces the selected text.
    QTest::keyClicks(box, "3.-a");
    EXPECT_EQ(box->text(), "3");
    QTest::keyClicks(box, "4");
    EXPECT_EQ(box->text(), "34");
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(box->text(), "");
    QTest::keyClicks(box, "12");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(box->text(), "      12");
    EXPECT_EQ(look::BackColor(box), look::White); // the running value again: no mark

    // A field left blank becomes 0, which differs from the running 12 and marks the field red.
    TypeAndLeave(box, " ");
    EXPECT_EQ(box->text(), "       0");
    EXPECT_EQ(look::BackColor(box), look::Red);
    TypeAndLeave(box, "12"); // back to the running value: the mark stays
    EXPECT_EQ(look::BackColor(box), look::Red);
    // Input stops at eight characters: the ninth digit is refused.
    TypeOver(box, "123456789");
    EXPECT_EQ(box->text(), "12345678");
}

// Leaving one field can narrow its partner's range: a new activation of 4000 caps the exit at
// 3999, and a petrol switch of 5000 caps the gas re-switch at 4850. Leaving the exit threshold
// does not work the other way.
TEST_F(MessaPTest, LeavingAFieldSetsItsPartnersLimit)
{
    MessaP* w = openShown(1);
    // The exit minimum is read before the edit, to show that only its maximum moves.
    const double exitMin = S.EcuParams.CutOffVars[3].MinValue;
    TypeAndLeave(w->ValCut[2], "4000");
    EXPECT_EQ(S.EcuParams.CutOffVars[3].MaxValue, 3999);
    EXPECT_EQ(w->ValCut[3]->toolTip(), vb::FormatInt(exitMin) + " - 3999");
    // Leaving the exit threshold does not narrow the activation's maximum.
    TypeAndLeave(w->ValCut[3], "1000");
    EXPECT_EQ(S.EcuParams.CutOffVars[2].MaxValue, 10000);
    UnloadWindow(w);

    w = openShown(5);
    TypeAndLeave(w->ValFG[0], "5000");
    EXPECT_EQ(S.EcuParams.OverRevVars[1].MaxValue, 4850);
    EXPECT_EQ(w->ValFG[1]->toolTip(), "1500 - 4850");
}

// The idle frequency box and its bar keep values from 1 to 10: 0 becomes 1 and 25 or 15 become 10.
// The red mark compares the typed value with the running 10, so 25 is marked even though 10 is
// shown.
TEST_F(MessaPTest, IdleFrequencyBoxAndBar)
{
    ecu.putRam(185, 100, 2); // running 10
    struct Case {
        const char* typed;
        const char* shown;
        int bar;
        bool red;
    };
    // The mark compares the value typed, before it is kept within the bar.
    for (const Case& c : {Case{"0", "       1", 1, true}, Case{"25", "      10", 10, true}, Case{"15", "      10", 10, true},
                          Case{"7", "       7", 7, true}, Case{"10", "      10", 10, false}}) {
        SCOPED_TRACE(c.typed);
        MessaP* w = openShown(2);
        TypeAndLeave(w->ValMin[3], c.typed);
        EXPECT_EQ(w->ValMin[3]->text(), c.shown);
        EXPECT_EQ(w->BarraMin->value(), c.bar);
        EXPECT_EQ(look::BackColor(w->ValMin[3]), c.red ? look::Red : look::White);
    }
    MessaP* w = openShown(2);
    TypeAndLeave(w->ValMin[3], "7");
    // Typing 7 moves the bar, but the record's current text stays at the running 10.
    EXPECT_EQ(S.EcuParams.IdleVars[3].CurrentText, "      10"); // the bar never writes the record
    // The bar: typed characters do nothing, the arrows move it and the box
    // follows, Enter goes to the box.
    ASSERT_TRUE(TabInto(w->BarraMin));
    // The digit key is not taken as a bar position: the value stays 7.
    QTest::keyClick(w->BarraMin, Qt::Key_3);
    EXPECT_EQ(w->BarraMin->value(), 7);
    QTest::keyClick(w->BarraMin, Qt::Key_Home);
    EXPECT_EQ(w->BarraMin->value(), 1);
    EXPECT_EQ(w->ValMin[3]->text(), "       1");
    QTest::keyClick(w->BarraMin, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->ValMin[3]);
}

// Enter moves the focus to the next usable control of the page, skipping hidden ones. Which one
// that is depends on the running full-load modes, on self-adapting and on whether the new reset
// exists. The last field goes to Applica(0), and a locked field keeps the focus.
TEST_F(MessaPTest, EnterMovesAlongThePage)
{
    struct Case {
        int page;
        const char* id;
        bool adapting;
        int conf, funz; // full-load modes running
        const char* from;
        const char* to; // where the focus ends
    };
    const Case cases[] = {
        {0, nullptr, false, 0, 0, "ValLam(0)", "ValLam(1)"},
        {0, nullptr, false, 0, 0, "ValLam(3)", "Applica(0)"}, // no new reset
        {1, nullptr, false, 0, 0, "StepCut", "ValCut(1)"},
        {1, nullptr, false, 0, 0, "ValCut(3)", "ValCut(4)"},
        {1, nullptr, true, 0, 0, "ValCut(3)", "Applica(0)"},
        {1, nullptr, false, 0, 0, "ValCut(5)", "Applica(0)"},
        {2, nullptr, false, 0, 0, "ValMin(2)", "BarraMin"},
        {2, nullptr, false, 0, 0, "ValMin(4)", "Applica(0)"},
        {3, nullptr, false, 0, 0, "PCConf", "PCFunz"},
        {3, nullptr, false, 0, 0, "PCFunz", "ValPC(2)"},
        {3, nullptr, false, 1, 0, "PCFunz", "Giri(0)"},
        {3, nullptr, true, 0, 1, "PCFunz", "Motor(0)"},
        {3, nullptr, false, 0, 1, "ValPC(3)", "Motor(0)"},
        {3, nullptr, false, 0, 0, "ValPC(3)", "ValPC(4)"},
        {3, nullptr, false, 0, 0, "ValPC(5)", "Applica(0)"},
        {3, nullptr, false, 2, 0, "PCFunz", "ValPC(2)"}, // no entry chosen: on to the first field shown
        {4, nullptr, false, 0, 0, "ValPmp(2)", "TipoPomp"},
        {4, nullptr, false, 0, 0, "TipoPomp", "GiriPa"},
        {5, nullptr, false, 0, 0, "ValFG(1)", "Applica(0)"},
        {6, nullptr, false, 0, 0, "ValFreq(2)", "Applica(0)"},
        {7, nullptr, false, 0, 0, "ValStechio(1)", "ValStechio(2)"},
        {8, nullptr, false, 0, 0, "TipoAA", "ValAuto(1)"},
        {8, nullptr, false, 0, 0, "ValAuto(9)", "ValAuto(10)"},
        {8, nullptr, false, 0, 0, "ValAuto(10)", "Applica(0)"},
        {8, kOem, false, 0, 0, "TipoAA", "ValAuto(1)"},         // a locked list still moves on
        {8, kOem, false, 0, 0, "ValAuto(2)", "ValAuto(2)"},     // a locked field does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " on page " + std::to_string(c.page));
        ecu = TestEcu();
        if (c.id)
            ecu.identify(c.id);
        ecu.selfAdapting(c.adapting);
        ecu.putRam(433, c.conf);
        ecu.putRam(434, c.funz);
        MessaP* w = openShown(c.page);
        // Controls().Control finds a control by its name as written in the cases, e.g.
        // "ValLam(0)".
        QWidget* from = w->Controls().Control(c.from);
        // Up to 100 tabs are allowed to reach the control, since the starting point varies by
        // page.
        ASSERT_TRUE(TabInto(from, 100));
        QTest::keyClick(from, Qt::Key_Return);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.to);
        UnloadWindow(w);
    }
}

// Covers the lambda threshold panels of map mode: where they open, how one replaces the other, how
// a double-click closes them, the Enter chain through the table, trimming on click, the effect of
// the control-mode list, and read-only tables.
TEST_F(MessaPTest, ThresholdTables)
{
    ecu.identify(kSOem);
    ecu.putEe(255, 0); // map mode
    MessaP* w = openShown(0);
    Click(w->SoglieLam);
    EXPECT_TRUE(w->B_Lam->isVisible());
    // The panel opens at the page frame's left edge, level with the button that opened it.
    EXPECT_EQ(w->B_Lam->pos(), QPoint(w->MP1[0]->x(), w->SoglieLam->mapTo(w, QPoint(0, 0)).y()));
    EXPECT_EQ(w->B_Lam->size(), QSize(Tw(6615), Tw(4335)));
    Click(w->SoglieLamDef);
    EXPECT_FALSE(w->B_Lam->isVisible());
    EXPECT_TRUE(w->B_LamDef->isVisible());
    EXPECT_EQ(w->B_LamDef->y(), w->SoglieLamDef->mapTo(w, QPoint(0, 0)).y());

    // A double-click on a label inside the panel is not one on the panel.
    QTest::mouseDClick(w->T_LamInfDef[5], Qt::LeftButton);
    EXPECT_TRUE(w->B_LamDef->isVisible());
    // A double-click on the panel itself, at a point clear of its labels, closes it.
    QTest::mouseDClick(w->B_LamDef, Qt::LeftButton, {}, QPoint(Tw(3000), Tw(240)));
    EXPECT_FALSE(w->B_LamDef->isVisible());

    // The Enter chain of the table.
    Click(w->SoglieLam);
    // Enter crosses the table in pairs: a lean box goes to the rich box of the next row, a rich
    // box to the lean box of its own row, and the last lean box leaves the table for ValLam(2).
    const std::pair<QLineEdit*, QLineEdit*> chain[] = {
        {w->LabTPS[3], w->LabRPM[1]}, {w->LabRPM[3], w->T_LamInf[0]}, {w->T_LamInf[0], w->T_LamSup[1]},
        {w->T_LamSup[1], w->T_LamInf[1]}, {w->T_LamInf[15], w->ValLam[2]}};
    for (const auto& [from, to] : chain) {
        QTest::mouseClick(from, Qt::LeftButton);
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), to) << from->objectName().toStdString();
    }
    EXPECT_FALSE(w->B_Lam->isVisible()); // reaching ValLam(2) closed it

    // The rich box trims when clicked, not when reached by the keyboard;
    // either way its text is selected for typing over.
    Click(w->SoglieLam);
    QTest::mouseClick(w->T_LamInf[3], Qt::LeftButton);
    QTest::keyClick(w->T_LamInf[3], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w->T_LamSup[3]);
    EXPECT_EQ(w->T_LamSup[3]->text(), "       0");
    EXPECT_EQ(w->T_LamSup[3]->selectedText(), "       0");
    QTest::keyClick(w->T_LamSup[3], Qt::Key_Tab);
    QTest::mouseClick(w->T_LamSup[3], Qt::LeftButton);
    EXPECT_EQ(w->T_LamSup[3]->text(), "0");
    EXPECT_EQ(w->T_LamSup[3]->selectedText(), "0");

    // "Standard" closes the editable table; "Configuration" does not open it.
    Choose(w->ScelgoMAP, 0);
    EXPECT_FALSE(w->B_Lam->isVisible());
    EXPECT_TRUE(shown(w->ValLam[0], w));
    Choose(w->ScelgoMAP, 1);
    EXPECT_FALSE(w->B_Lam->isVisible());
    EXPECT_FALSE(w->ValLam[0]->isVisibleTo(w));
    EXPECT_TRUE(shown(w->SoglieLam, w));
    UnloadWindow(w);

    // Read-only: the opened table is black and green and takes no key.
    ecu.identify(kOem);
    w = openShown(0);
    Click(w->SoglieLam);
    for (QLineEdit* box : {w->LabTPS[2], w->LabRPM[2], w->T_LamInf[7], w->T_LamSup[9]}) {
        EXPECT_TRUE(look::IsLocked(box));
        EXPECT_EQ(look::BackColor(box), look::Black);
    }
    const QString before = w->T_LamInf[7]->text();
    QTest::mouseClick(w->T_LamInf[7], Qt::LeftButton);
    // The Space and the 9 are refused, and Enter does not move the focus out of a locked box.
    QTest::keyClicks(w->T_LamInf[7], " 9");
    QTest::keyClick(w->T_LamInf[7], Qt::Key_Return);
    EXPECT_EQ(w->T_LamInf[7]->text(), before);
    EXPECT_EQ(QApplication::focusWidget(), w->T_LamInf[7]);
}

// The running entry grid (Giri_TPS) and control grid (Giri_STEP) share their RPM column. A digit
// typed into one grid's RPM cell is copied into the other, while Backspace edits only the cell
// typed in. Enter reformats a cell and moves on within the grid; the focus reaching a list closes
// the grids.
TEST_F(MessaPTest, FullLoadGridsEditAndMirrorTheRpm)
{
    ecu.putRam(433, 1); // entry by map: Giri(0) shown
    ecu.putRam(434, 1); // control by map: Motor(0) shown
    // A two-byte RPM of 1500 in RAM 470 appears in row 1 of both grids.
    ecu.putRam(470, 1500, 2);
    ecu.putEe(229, 1); // the stored control by map too: its grid's button shown
    MessaP* w = openShown(3);
    QTableWidget* tps = w->Giri_TPS;
    QTableWidget* step = w->Giri_STEP;
    EXPECT_EQ(tps->item(1, 0)->text(), "    1500");
    EXPECT_EQ(step->item(1, 0)->text(), "    1500");
    QTest::mouseClick(w->Giri[0], Qt::LeftButton);
    EXPECT_TRUE(shown(tps, w));
    EXPECT_EQ(tps->item(0, 0)->text(), "R.p.m.");
    EXPECT_EQ(tps->item(0, 1)->text(), "T.P.S.");
    // The grid opens with its corner at the centre of its button.
    EXPECT_EQ(tps->pos(), w->Giri[0]->pos() + QPoint(w->Giri[0]->width() / 2, w->Giri[0]->height() / 2));
    EXPECT_EQ(tps->columnWidth(0), Tw(1020));
    EXPECT_EQ(tps->height(), Tw(2200));
    EXPECT_EQ(tps->rowCount(), 9);

    auto clickCell = [](QTableWidget* g, int row, int column) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, column)).center());
    };
    clickCell(tps, 1, 0);
    ASSERT_EQ(QApplication::focusWidget(), tps);
    // "    1500" is already eight characters, so the digit is refused.
    QTest::keyClick(tps, Qt::Key_9); // eight characters already: ignored
    EXPECT_EQ(tps->item(1, 0)->text(), "    1500");
    QTest::keyClick(tps, Qt::Key_Backspace); // no mirror
    EXPECT_EQ(tps->item(1, 0)->text(), "    150");
    EXPECT_EQ(step->item(1, 0)->text(), "    1500");
    QTest::keyClick(tps, Qt::Key_7); // a digit mirrors the RPM
    EXPECT_EQ(step->item(1, 0)->text(), "    1507");
    QTest::keyClicks(tps, "x.-");
    EXPECT_EQ(tps->item(1, 0)->text(), "    1507");
    QTest::keyClick(tps, Qt::Key_Space);
    // Space empties the cell, and the emptied value is copied too.
    EXPECT_EQ(step->item(1, 0)->text(), "");
    QTest::keyClick(tps, Qt::Key_Backspace); // nothing to remove
    QTest::keyClicks(tps, "65535");
    // Enter right-aligns the RPM in eight characters and steps to the T.P.S. column of the same
    // row; the next Enter goes to the next row's RPM cell.
    QTest::keyClick(tps, Qt::Key_Return); // to the T.P.S. cell; the RPM cell reformatted
    EXPECT_EQ(tps->currentColumn(), 1);
    EXPECT_EQ(tps->item(1, 0)->text(), "   65535");
    EXPECT_EQ(step->item(1, 0)->text(), "   65535");
    QTest::keyClick(tps, Qt::Key_Return);
    EXPECT_EQ(tps->currentRow(), 2);
    EXPECT_EQ(tps->currentColumn(), 0);
    clickCell(tps, 8, 1);
    QTest::keyClick(tps, Qt::Key_Return); // the last cell: nowhere to go
    EXPECT_EQ(tps->currentRow(), 8);
    EXPECT_EQ(tps->currentColumn(), 1);

    // The focus on a list closes the grids.
    ASSERT_TRUE(TabInto(w->PCConf, 100));
    EXPECT_FALSE(tps->isVisible());
    EXPECT_FALSE(tps->isEnabled());
    Click(w->MotorDef[0]);
    // The stored control grid has different headings from the running entry grid.
    EXPECT_EQ(w->Giri_STEPDef->item(0, 0)->text(), "Giri");
    EXPECT_EQ(w->Giri_STEPDef->item(0, 1)->text(), "Pos. STEP");
}

// Each map grid as its button opens it: every row (the heading row too) and
// both columns in sight inside the grid's own rectangle, no scroll bar, and
// the status line and the buttons under the page left uncovered.
TEST_F(MessaPTest, MapGridsShowEveryRowClearOfTheStatusLine)
{
    ecu.putRam(433, 1); // both maps in use, running and stored
    ecu.putRam(434, 1);
    ecu.putEe(228, 1);
    ecu.putEe(229, 1);
    // heightTw is the grid's height in Tw units; each row is Tw(240), so 9 rows take 2160 of 2200
    // and 6 rows take 1440 of 1450.
    struct Case {
        int page;
        const char* button;
        const char* grid;
        int rows;
        int heightTw;
    };
    const Case cases[] = {
        {3, "Giri(0)", "Giri_TPS", 9, 2200},   {3, "GiriDef(0)", "Giri_TPSDef", 9, 2200},
        {3, "Motor(0)", "Giri_STEP", 9, 2200}, {3, "MotorDef(0)", "Giri_STEPDef", 9, 2200},
        {4, "GiriPa", "Giri_TPS", 6, 1450},    {4, "GiriPDef", "Giri_TPSDef", 6, 1450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        MessaP* w = openShown(c.page);
        auto* button = qobject_cast<QPushButton*>(w->Controls().Control(c.button));
        ASSERT_TRUE(button && shown(button, w));
        QTest::mouseClick(button, Qt::LeftButton);
        // Grids are looked up by name, since the same grid serves pages 3 and 4.
        QTableWidget* g = w->Controls().Grid(c.grid);
        ASSERT_TRUE(g->isVisible());
        EXPECT_EQ(g->size(), QSize(Tw(2040), Tw(c.heightTw)));
        ASSERT_EQ(g->rowCount(), c.rows);
        EXPECT_FALSE(g->verticalScrollBar()->isVisible());
        EXPECT_FALSE(g->horizontalScrollBar()->isVisible());
        int rowsHeight = 0;
        for (int r = 0; r < c.rows; ++r) {
            EXPECT_EQ(g->rowHeight(r), Tw(240));
            rowsHeight += g->rowHeight(r);
        }
        EXPECT_LE(rowsHeight, g->viewport()->height());
        EXPECT_LE(g->columnWidth(0) + g->columnWidth(1), g->viewport()->width());
        EXPECT_LE(g->fontMetrics().height(), Tw(240));
        // Every cell where the technician sees it, nothing over it; the
        // headings fit their cells.
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < 2; ++col) {
                const QRect cell = g->visualRect(g->model()->index(r, col));
                // The cell's centre is mapped into window coordinates; if childAt finds the grid's
                // viewport there, nothing covers that cell.
                EXPECT_EQ(w->childAt(g->viewport()->mapTo(w, cell.center())), g->viewport()) << r << "," << col;
                if (r == 0) {
                    EXPECT_LE(g->fontMetrics().horizontalAdvance(g->item(0, col)->text()), cell.width());
                }
            }
        // The grid lies wholly inside the window and off the status line and the bottom buttons.
        EXPECT_TRUE(w->rect().contains(g->geometry()));
        for (QWidget* under : std::initializer_list<QWidget*>{w->Segnalazione, w->Applica[0], w->Applica[1], w->InMemor, w->Esci})
            EXPECT_FALSE(g->geometry().intersects(under->geometry())) << under->objectName().toStdString();
    }
}

// The pump map's RPM column keeps only what the ECU can hold: each result shown is the nearest
// multiple of 512 (640 gives 512, 896 and 1000 give 1024), and an empty cell becomes 0.
TEST_F(MessaPTest, PumpMapRpmRoundsToWhatTheEcuHolds)
{
    MessaP* w = openShown(4);
    QTableWidget* tps = w->Giri_TPS;
    Click(w->GiriPa);
    EXPECT_EQ(tps->rowCount(), 6);
    EXPECT_EQ(tps->height(), Tw(1450));
    EXPECT_EQ(tps->item(0, 1)->text(), "Steps");
    struct Case {
        const char* typed;
        const char* shown;
    };
    int row = 1;
    // Each case uses the next row, so the results do not depend on each other.
    for (const Case& c : {Case{"640", "     512"}, Case{"896", "    1024"}, Case{"1000", "    1024"}, Case{"", "       0"}}) {
        TypeIntoCell(tps, row, 0, c.typed);
        QTest::keyClick(tps, Qt::Key_Return);
        EXPECT_EQ(tps->item(row, 0)->text(), c.shown) << c.typed;
        ++row;
    }
    TypeIntoCell(tps, 1, 1, "33");
    // A click outside the grid both reformats the pending cell and hides the grid.
    QTest::mouseClick(w->ValPmp[0], Qt::LeftButton); // leaving the grid reformats its cell, and closes it
    EXPECT_EQ(tps->item(1, 1)->text(), "      33");
    EXPECT_FALSE(tps->isVisible());
}

// A read-only running map grid is green on black and ignores typing and Backspace; moving to
// another cell changes nothing. The stored grid is black whatever the mode.
TEST_F(MessaPTest, ReadOnlyGrids)
{
    ecu.identify(kOem);
    // RAM 427 set to 1 selects the RPM-STEP control map of this variant; RAM 441 holds the first
    // row's position, 40.
    ecu.putRam(427, 1); // the RPM-STEP control map
    ecu.putRam(441, 40);
    ecu.putEe(229, 1); // stored by map too
    MessaP* w = openShown(3);
    QTest::mouseClick(w->Motor[0], Qt::LeftButton);
    QTableWidget* step = w->Giri_STEP;
    EXPECT_TRUE(step->isVisible());
    EXPECT_EQ(look::BackColor(step), look::Black);
    EXPECT_EQ(look::ForeColor(step), look::Green);
    auto clickCell = [step](int row) {
        QTest::mouseClick(step->viewport(), Qt::LeftButton, {}, step->visualRect(step->model()->index(row, 1)).center());
    };
    clickCell(1);
    QTest::keyClicks(step, " 5");
    QTest::keyClick(step, Qt::Key_Backspace);
    EXPECT_EQ(step->item(1, 1)->text(), "      40");
    clickCell(2);
    EXPECT_EQ(step->item(1, 1)->text(), "      40");
    Click(w->MotorDef[0]);
    EXPECT_EQ(look::BackColor(w->Giri_STEPDef), look::Black); // as in normal mode
}

// A list ignores typed letters: only the arrows and a choice change it. Returning to the running
// entry clears the mark, and any other entry sets it.
TEST_F(MessaPTest, ListsMarkAChangeAndDiscardCharacters)
{
    ecu.putRam(428, 1); // StepCut runs entry 1
    MessaP* w = openShown(1);
    ASSERT_TRUE(TabInto(w->StepCut));
    QTest::keyClicks(w->StepCut, "C");
    EXPECT_EQ(w->StepCut->currentIndex(), 1);
    QTest::keyClick(w->StepCut, Qt::Key_Down);
    QTest::keyClick(w->StepCut, Qt::Key_Up);
    QTest::keyClick(w->StepCut, Qt::Key_Tab);
    EXPECT_EQ(look::BackColor(w->StepCut), look::White); // the running entry again
    Choose(w->StepCut, 3);
    EXPECT_EQ(look::BackColor(w->StepCut), look::Red);
}

// Each case triggers one tuning menu item under an edition and an ECU family. It checks whether
// the window opens and on which page, that its title is the item's text without '&', and which
// messages appear. Family -1 stands for menus locked while the ECU calibrates.
TEST_F(MessaPTest, TuningMenuGates)
{
    struct Case {
        const char* edition;
        int family;
        int item;
        bool opens;
        int page;
    };
    const Case cases[] = {
        {"", 0, 0, true, 0},     {"", 0, 5, true, 5},       {"ZED", 0, 7, true, 6},  {"ZED", 0, 9, true, 8},
        {"", 0, 7, false, -1},   {"OEM", 0, 9, false, -1},  {"NOLT", 0, 0, false, -1}, {"", 1, 2, false, -1},
        {"ZED", 1, 2, true, 2},  {"", 0, 6, false, -1},     {"ZED", -1, 1, false, -1}, // -1: the menus locked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " item " + std::to_string(c.item));
        edition(c.edition);
        ecu.decode();
        // A negative family has no ECU meaning; the lock is applied separately through
        // EnableTavoControls.
        S.EcuFamily = c.family < 0 ? 0 : c.family;
        // -1 shows the page was set by the menu item and not left over.
        S.TuningPage = -1;
        QStringList told;
        // Every message is recorded and answered OK, so no dialog blocks the test.
        SetMessageAnswerer([&told](const QString& text, int, const QString&) {
            told << text;
            return int(AnswerOk);
        });
        Tavo t;
        t.ApplyMainCaptions();
        if (c.family < 0) // as while the ECU runs a self-calibration
            EnableTavoControls(&t, false);
        bool opened = false, ran = false;
        QString caption;
        // Whatever opens is looked at and closed from inside its modal loop.
        Later([&] {
            if (MessaP* w = FindWindow<MessaP>()) {
                opened = true;
                caption = w->windowTitle();
                EXPECT_EQ(S.PendingCommand, PendTuneLoad);
                S.PendingCommand = PendIdle;
                UnloadWindow(w);
            }
            ran = true;
        });
        // The window is modal, so trigger() returns only after the Later callback has unloaded it.
        t.MenuPunto[c.item]->trigger();
        ASSERT_TRUE(WaitFor([&] { return ran; }, 3000));
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            EXPECT_EQ(S.TuningPage, c.page);
            EXPECT_EQ(caption, StripAmpersand(t.MenuPunto[c.item]->text()));
            EXPECT_FALSE(caption.contains('&'));
        }
        // A family-1 item that does not open shows text 354 once; any other refusal is silent.
        EXPECT_EQ(told, c.family == 1 && !c.opens ? QStringList{Txt(354)} : QStringList{});
        SetMessageAnswerer({});
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
