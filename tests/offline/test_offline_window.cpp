// The offline editor window: its load by edition, its two states, keys,
// tab changes and close box; the decoded image on the controls (looks, mode
// layouts); the mode switches and combo boxes; the map grids and the axis
// boxes; focus handlers that follow only focus moves inside the window; the
// main window's menu item.
#include "app/Tavo.h"
#include "core/Messaggio.h"
#include "core/ParamTypes.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/Windows.h"
#include "core/Look.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include "core/TabRows.h"
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu);

namespace {

// Right-aligns t in eight characters, the way the window shows numbers. R8("95") is six blanks
// followed by 95, and a longer text keeps only its last eight characters.
QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

// isHidden reports only an explicit hide, so this also works in windows never shown, where
// isVisible would be false for every control.
bool shown(const QWidget* w)
{
    return !w->isHidden();
}

// Counts only the tabs whose tab is visible; hidden tabs still count in Cartelle->count().
int visibleTabs(const MessaPOff& w)
{
    int n = 0;
    for (int t = 0; t < w.Cartelle->count(); ++t)
        n += w.Cartelle->isTabVisible(t) ? 1 : 0;
    return n;
}

// The window with an image decoded and the editing state on.
void openImage(MessaPOff& w, const QString& fixture)
{
    // ImageText is set before decoding, as a selection leaves it, and then the editing state is
    // switched on.
    w.ImageText = OfflineFixture(fixture);
    w.DecodeOfflineImage(w.ImageText);
    w.ShowImageEditing();
}

// The window shown and active, so that the focus can move in it.
bool showActive(MessaPOff& w)
{
    // The focus moves only inside an active window, so the tests that click or type assert on this
    // result.
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Counts the window's keys (F1, F5, F8, Esc) a control receives.
class KeyCounter : public QObject {
public:
    int count = 0;
    // Counts the four keys the window acts on. It returns false, so every key still goes on to the
    // control.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_F1 || key == Qt::Key_F5 || key == Qt::Key_F8 || key == Qt::Key_Escape)
                ++count;
        }
        return false;
    }
};

} // namespace

TEST(OfflineWindow, LoadByEdition)
{
    struct Case {
        const char* edition;
        int tabs;
        bool salva;
    } cases[] = {{"ZED", 18, true}, {"OEM", 15, true}, {"", 13, false}, {"LUMA", 13, false}, {"NOLT", 13, false}};
    for (const Case& c : cases) {
        TestEnv env(c.edition);
        MessaPOff w;
        SCOPED_TRACE(c.edition);
        EXPECT_EQ(visibleTabs(w), c.tabs);
        // Tabs 6, 7 and 8 are enabled only in ZED, although OEM shows more tabs than the plain
        // edition.
        for (int t : {6, 7, 8})
            EXPECT_EQ(w.Cartelle->isTabEnabled(t), QString(c.edition) == "ZED") << t;
        EXPECT_EQ(w.Cartelle->isTabVisible(13), c.salva);
        EXPECT_EQ(w.Cartelle->currentIndex(), 17);
        // Without Salva, Stampa takes Salva's place.
        if (!c.salva)
            EXPECT_EQ(w.Stampa->pos(), w.Salva->pos());
        else
            EXPECT_NE(w.Stampa->pos(), w.Salva->pos());

        // Vehicle choice at first.
        EXPECT_TRUE(shown(w.Scheda));
        EXPECT_TRUE(shown(w.ElencoEsi));
        EXPECT_TRUE(shown(w.Seleziona) && w.Seleziona->isEnabled());
        EXPECT_TRUE(shown(w.Esci));
        // Every control of image editing starts hidden and disabled.
        for (QWidget* off : {static_cast<QWidget*>(w.Cartelle), static_cast<QWidget*>(w.Rinomina),
                             static_cast<QWidget*>(w.Salva), static_cast<QWidget*>(w.Stampa)})
            EXPECT_TRUE(!shown(off) && !off->isEnabled()) << off->objectName().toStdString();

        // Image editing: Salva by edition and by image.
        openImage(w, "AFTM");
        EXPECT_FALSE(shown(w.Scheda) || shown(w.Seleziona));
        EXPECT_TRUE(shown(w.Cartelle) && w.Cartelle->isEnabled());
        EXPECT_TRUE(shown(w.Rinomina) && w.Rinomina->isEnabled());
        EXPECT_TRUE(shown(w.Stampa) && w.Stampa->isEnabled());
        EXPECT_EQ(shown(w.Salva), c.salva);
        EXPECT_EQ(w.Salva->isEnabled(), c.salva);
        // The OEM fixture leaves Salva disabled in every edition tried, even where Salva is shown.
        openImage(w, "OEM");
        EXPECT_EQ(shown(w.Salva), c.salva);
        EXPECT_FALSE(w.Salva->isEnabled());
    }
}

TEST(OfflineWindow, CaptionsEntriesAndHeaders)
{
    TestEnv env("ZED");
    MessaPOff w;
    EXPECT_EQ(w.Scheda->title(), " VEHICLE CARD ");
    EXPECT_EQ(w.LabScheda[0]->text(), "Car make : ");
    EXPECT_EQ(w.LabScheda[8]->text(), "Numberplate/Identification : ");
    const char* tabs[18] = {"Lambda",        "Cut-off",          "Idle speed",           "Full load",
                            "Pumping",       "Out-of-the-revs",  "Control frequency",    "Stoichiometry",
                            "Self-adaptativity", "Changing over", "T.P.S.",              "Lambda emul.",
                            "Tank",          "After cut-off",    "Full load inhibition", "First acquisition",
                            "Manual setting", "ECU identification"};
    for (int t = 0; t < 18; ++t)
        EXPECT_EQ(w.Cartelle->tabText(t), tabs[t]) << t;
    EXPECT_EQ(w.LabMP[32]->text(), "\nEngine reset : ");
    EXPECT_EQ(w.LabMP[52]->text(), "Low fuel level : ");
    EXPECT_EQ(w.LabMP[41]->text(), "s");
    EXPECT_EQ(w.SoglieLam->text(), "&Configuration");
    EXPECT_EQ(w.Giri[0]->text(), "R.p.m. - &T.P.S.");
    EXPECT_EQ(w.BoxC->title(), "Identification code : ");
    EXPECT_EQ(w.LabTarati[8]->text(), "Reset pos.");
    EXPECT_EQ(w.LabTaratiM[5]->text(), "T.P.S. type");
    EXPECT_EQ(w.LabId[10]->text(), "Numberplate/Identification : ");
    EXPECT_EQ(w.LabRPM[0]->text(), "0");
    const QStringList adatta = {"NO", "YES", "Up to Min. T.P.S."};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(w.Adatta->itemText(k), adatta[k]);
    EXPECT_EQ(w.ConfR->itemText(1), "NC1/NC2");
    EXPECT_EQ(w.StepCut->count(), 4);
    EXPECT_EQ(w.StepCut->itemText(3), "Cut-off R. if - open");
    struct Grid {
        QTableWidget* grid;
        int rows;
        const char* left;
        const char* right;
    } grids[] = {{w.Giri_TPS, 9, "R.p.m.", "T.P.S."}, {w.Giri_STEP, 9, "R.p.m.", "STEP"}, {w.Pomp, 6, "R.p.m.", "Steps"}};
    for (const Grid& g : grids) {
        EXPECT_EQ(g.grid->rowCount(), g.rows);
        EXPECT_EQ(g.grid->item(0, 0)->text(), g.left);
        EXPECT_EQ(g.grid->item(0, 1)->text(), g.right);
    }
    // The pop-up maps, the mode buttons and the threshold labels stay hidden until an image is
    // decoded and a mode calls for them.
    for (QWidget* hiddenAtLoad : {static_cast<QWidget*>(w.B_Lam), static_cast<QWidget*>(w.Giri_TPS),
                                  static_cast<QWidget*>(w.Pomp), static_cast<QWidget*>(w.ScelgoMAP),
                                  static_cast<QWidget*>(w.SoglieLam), static_cast<QWidget*>(w.Giri[0]),
                                  static_cast<QWidget*>(w.CutVis[4]), static_cast<QWidget*>(w.PCVis[3])})
        EXPECT_FALSE(shown(hiddenAtLoad)) << hiddenAtLoad->objectName().toStdString();
    EXPECT_EQ(w.BarraMin->minimum(), 1);
    EXPECT_EQ(w.BarraMin->maximum(), 10);
    EXPECT_EQ(w.ValPC[2]->maxLength(), 8);
    EXPECT_EQ(w.DatiCentr[2]->maxLength(), 3);
}

TEST(OfflineWindow, KeysActOnlyPlainAndOnlyWhileTheirButtonIsEnabled)
{
    TestEnv env("ZED");
    // A QPointer, so the test can see the window deleted once Esc closes it.
    QPointer<MessaPOff> w = new MessaPOff();
    ASSERT_TRUE(showActive(*w));
    // The list must hold the focus for the keys below to reach it.
    QTest::mouseClick(w->ElencoEsi->viewport(), Qt::LeftButton);
    ASSERT_TRUE(w->ElencoEsi->hasFocus());
    QSignalSpy seleziona(w->Seleziona, &QPushButton::clicked);
    QSignalSpy salva(w->Salva, &QPushButton::clicked);
    QSignalSpy stampa(w->Stampa, &QPushButton::clicked);
    KeyCounter reached;
    w->ElencoEsi->installEventFilter(&reached);

    // Three modifiers times four keys give 12 key presses. None of them may click a button, yet
    // all 12 reach the list.
    for (auto mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        for (auto key : {Qt::Key_F1, Qt::Key_F5, Qt::Key_F8, Qt::Key_Escape})
            QTest::keyClick(w->ElencoEsi, key, mod);
    EXPECT_EQ(seleziona.count(), 0);
    EXPECT_EQ(reached.count, 12) << "the keys reach the control all the same";
    // Pending deletions are run, so a modified Esc that had closed the window would show up here
    // as a null pointer.
    RunDeletes();
    ASSERT_TRUE(w);

    // Vehicle choice: F1 acts (and still reaches the list), F5 and F8 not.
    QTest::keyClick(w->ElencoEsi, Qt::Key_F1);
    QTest::keyClick(w->ElencoEsi, Qt::Key_F5);
    QTest::keyClick(w->ElencoEsi, Qt::Key_F8);
    EXPECT_EQ(seleziona.count(), 1);
    EXPECT_EQ(reached.count, 15);
    // No entry was current, so Seleziona only showed its message.
    EXPECT_EQ(w->Segnalazione->text(), "Select a vehicle from the list!");
    EXPECT_EQ(salva.count() + stampa.count(), 0);

    // Image editing: F5 and F8 act, F1 not.
    openImage(*w, "AFTM");
    // Switching to image editing moves the focus into the tabs, and the keys are then sent to
    // whichever control holds it.
    ASSERT_TRUE(WaitFor([&] { return w->Cartelle->isAncestorOf(QApplication::focusWidget()); }, 2000));
    for (auto key : {Qt::Key_F1, Qt::Key_F5, Qt::Key_F8})
        QTest::keyClick(QApplication::focusWidget(), key);
    EXPECT_EQ(seleziona.count(), 1);
    EXPECT_EQ(salva.count(), 1);
    EXPECT_EQ(stampa.count(), 1);

    // The close box does nothing; Esc closes at once.
    w->close();
    RunDeletes();
    ASSERT_TRUE(w);
    EXPECT_TRUE(FindWindow<MessaPOff>());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 2000));
}

TEST(OfflineWindow, NoSaveKeyInThePlainEdition)
{
    TestEnv env("");
    MessaPOff w;
    openImage(w, "AFTM");
    QSignalSpy salva(w.Salva, &QPushButton::clicked);
    // In the plain edition F5 does not click Salva, and Rinomina carries the F5 tooltip.
    QTest::keyClick(w.Cartelle, Qt::Key_F5);
    EXPECT_EQ(salva.count(), 0);
    EXPECT_EQ(w.Rinomina->toolTip(), "F5");
}

TEST(OfflineWindow, LeavingATabClosesItsPopUp)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "SOEM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 0);
    Click(w.SoglieLam);
    EXPECT_TRUE(shown(w.B_Lam));
    // Leaving the tab closes the map it opened.
    ClickTab(w.Cartelle, 1);
    ClickTab(w.Cartelle, 0);
    EXPECT_FALSE(shown(w.B_Lam)) << "coming back does not show it again";

    ClickTab(w.Cartelle, 3);
    // Full-load configuration 1 brings up the Giri[0] button, which shows the Giri_TPS grid until
    // the tab is left.
    Choose(w.PCConf, 1, false);
    Click(w.Giri[0]);
    EXPECT_TRUE(shown(w.Giri_TPS));
    ClickTab(w.Cartelle, 4);
    EXPECT_FALSE(shown(w.Giri_TPS));
    Click(w.GiriP);
    EXPECT_TRUE(shown(w.Pomp));
    ClickTab(w.Cartelle, 5);
    EXPECT_FALSE(shown(w.Pomp));
}

TEST(OfflineWindow, DecodedLooksByEditionAndImage)
{
    struct Case {
        const char* edition;
        const char* image;
        bool editable;
    } cases[] = {{"ZED", "SOEM", true}, {"OEM", "AFTM", true}, {"", "SOEM", false},
                 {"LUMA", "AFTM", false}, {"ZED", "OEM", false}, {"OEM", "OEM", false}};
    for (const Case& c : cases) {
        TestEnv env(c.edition);
        MessaPOff w;
        openImage(w, c.image);
        SCOPED_TRACE(std::string(c.edition) + " " + c.image);
        // Editable controls are black on white and unlocked; locked ones are green on black.
        const QColor back = c.editable ? look::White : look::Black;
        const QColor fore = c.editable ? look::Black : look::Green;
        for (QWidget* ctl : {static_cast<QWidget*>(w.ValCom[2]), static_cast<QWidget*>(w.ValLam[4]),
                             static_cast<QWidget*>(w.ValInibiz[1]), static_cast<QWidget*>(w.ValSerb[6]),
                             static_cast<QWidget*>(w.StepCut), static_cast<QWidget*>(w.Adatta),
                             static_cast<QWidget*>(w.ConfR), static_cast<QWidget*>(w.TipoAA)}) {
            EXPECT_EQ(look::BackColor(ctl), back) << ctl->objectName().toStdString();
            EXPECT_EQ(look::ForeColor(ctl), fore) << ctl->objectName().toStdString();
            EXPECT_EQ(look::IsLocked(ctl), !c.editable) << ctl->objectName().toStdString();
        }
        for (QTableWidget* grid : {w.Giri_TPS, w.Giri_STEP, w.Pomp})
            EXPECT_EQ(look::BackColor(grid), back);
        EXPECT_EQ(w.BarraMin->isEnabled(), c.editable);
        EXPECT_EQ(w.GridsReadOnly(), !c.editable);
        // The range tooltip is set whatever the lock state.
        EXPECT_EQ(w.ValCom[2]->toolTip(), "0 - 20");
        if (QString(c.image) == "SOEM") {
            EXPECT_EQ(look::IsLocked(w.LabTPS[2]), !c.editable);
            EXPECT_EQ(look::IsLocked(w.LabRPM[3]), !c.editable);
            // The first and last axis boxes are always locked, whether the image is editable or
            // not.
            for (QLineEdit* end : {w.LabTPS[0], w.LabTPS[4], w.LabRPM[0], w.LabRPM[4]})
                EXPECT_TRUE(look::IsLocked(end));
            EXPECT_EQ(look::BackColor(w.LabRPM[0]), back);
            EXPECT_EQ(w.T_LamInf[0]->toolTip(), "Lean =  10 - 200");
        }
        // The pop-ups start closed.
        for (QWidget* popUp : {static_cast<QWidget*>(w.B_Lam), static_cast<QWidget*>(w.Giri_TPS),
                               static_cast<QWidget*>(w.Giri_STEP), static_cast<QWidget*>(w.Pomp)})
            EXPECT_FALSE(shown(popUp));
    }
}

TEST(OfflineWindow, DecodedValuesOnTheControls)
{
    TestEnv env("ZED");
    MessaPOff w;
    QByteArray digits = OfflineFixture("SOEM");
    PokeDigits16(digits, 40, 450); // idle control frequency: position 6.5
    PokeDigits(digits, 2, 1);      // relay NC1/NC2
    PokeDigits(digits, 25, 0x32);  // up to the minimum T.P.S.
    w.DecodeOfflineImage(digits);
    EXPECT_EQ(w.ImageClass, 1);
    // Position 6.5 shows as 6, both in the box and on BarraMin.
    EXPECT_EQ(w.ValMin[3]->text(), R8("6"));
    EXPECT_EQ(w.BarraMin->value(), 6);
    // IdleVars[3].CurrentText is expected to hold the same text as the box.
    EXPECT_EQ(S.OfflineParams.IdleVars[3].CurrentText, R8("6"));
    EXPECT_EQ(w.ValCom[2]->text(), R8("6"));
    EXPECT_EQ(w.ValLam[4]->text(), R8("95"));
    // The threshold labels mirror the texts of their boxes.
    EXPECT_EQ(w.CutVis[4]->text(), w.ValCut[4]->text());
    EXPECT_EQ(w.PCVis[3]->text(), w.ValPC[3]->text());
    EXPECT_EQ(w.Giri_TPS->item(1, 0)->text(), R8("1500"));
    EXPECT_EQ(w.Giri_STEP->item(8, 1)->text(), R8("95"));
    EXPECT_EQ(w.Pomp->item(5, 0)->text(), R8("6144"));
    EXPECT_EQ(w.TipoPomp->currentIndex(), 1);
    // Adatta index 2 comes from 0x32, that is 48 + 2.
    EXPECT_EQ(w.Adatta->currentIndex(), 2);
    EXPECT_EQ(w.ConfR->currentIndex(), 1);
    // With relay NC1/NC2, the duty-cycle box and its label are hidden.
    EXPECT_FALSE(shown(w.ValEMU[1]) || shown(w.LabMP[45]));
    // Self-adapting up to the minimum: the threshold labels stand in.
    EXPECT_FALSE(shown(w.ValCut[4]));
    EXPECT_TRUE(shown(w.CutVis[4]));
    EXPECT_TRUE(shown(w.PCVis[2]));
    EXPECT_EQ(w.InfCentra[3]->text(), "01.02.345.SS.SSS.SS.S   (S_OEM)");
    // This image shows the plate, its caption and the identification-code frame.
    EXPECT_TRUE(shown(w.InfCentra[5]) && shown(w.LabId[10]));
    EXPECT_TRUE(shown(w.BoxC));
    EXPECT_EQ(w.DatiCentr[2]->text(), "SSS");
    EXPECT_EQ(w.DatiTar[3]->text(), "NC12");
    EXPECT_EQ(w.TPSTar[2]->text(), "NORMAL");

    // An image without identification hides the plate and the code frame
    // and leaves their texts.
    w.DecodeOfflineImage(OfflineFixture("AFTM"));
    EXPECT_FALSE(shown(w.InfCentra[5]) || shown(w.LabId[10]) || shown(w.BoxC));
    EXPECT_EQ(w.InfCentra[5]->text(), "AB123CD   ");
    EXPECT_EQ(w.DatiCentr[2]->text(), "SSS");
    // Decoding over an earlier image brings back what that image hid: the duty-cycle box and
    // ValCut[4].
    EXPECT_TRUE(shown(w.ValEMU[1]) && shown(w.LabMP[45]));
    EXPECT_TRUE(shown(w.ValCut[4]));
}

TEST(OfflineWindow, LambdaLayoutByControlModeAndClass)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "SOEM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 0);
    // With this image, the control-type box is shown at index 1, and the two threshold boxes give
    // way to the SoglieLam button.
    EXPECT_TRUE(shown(w.LabMP[33]) && shown(w.ScelgoMAP) && w.ScelgoMAP->isEnabled());
    EXPECT_EQ(w.ScelgoMAP->currentIndex(), 1);
    EXPECT_FALSE(shown(w.ValLam[0]) || shown(w.ValLam[1]) || shown(w.LabMP[1]));
    EXPECT_TRUE(shown(w.SoglieLam) && w.SoglieLam->isEnabled());
    EXPECT_EQ(w.LabMP[0]->text(), "\nLambda config. : ");
    Click(w.SoglieLam);
    EXPECT_TRUE(shown(w.B_Lam));

    // "Standard" closes the map.
    Choose(w.ScelgoMAP, 0, false);
    // Index 0 brings back the threshold boxes, hides the button, closes B_Lam and changes the
    // LabMP[0] caption.
    EXPECT_TRUE(shown(w.ValLam[0]) && shown(w.ValLam[1]) && shown(w.LabMP[1]));
    EXPECT_FALSE(shown(w.SoglieLam) || shown(w.B_Lam));
    EXPECT_EQ(w.LabMP[0]->text(), "Lower threshold (normal lean Lam) : ");
    Choose(w.ScelgoMAP, 1, false);

    // An image without identification: the threshold layout, the map kept.
    openImage(w, "AFTM");
    EXPECT_FALSE(shown(w.LabMP[33]) || shown(w.ScelgoMAP) || w.ScelgoMAP->isEnabled());
    EXPECT_TRUE(shown(w.ValLam[0]) && shown(w.ValLam[1]) && shown(w.LabMP[1]));
    EXPECT_FALSE(shown(w.SoglieLam));
    EXPECT_EQ(w.LabMP[0]->text(), "Lower threshold (normal lean Lam) : ");
    // The decoded thresholds and axis values are shown in the R8 format.
    EXPECT_EQ(w.ValLam[0]->text(), R8("90"));
    EXPECT_EQ(w.T_LamInf[0]->text(), R8("60"));
    EXPECT_EQ(w.LabRPM[1]->text(), R8("1500"));
}

TEST(OfflineWindow, SelfAdaptingThresholdsByEntryMode)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    struct Case {
        // autoAA is the argument given to VisAutoAA and pcConf the PCConf index. The four flags
        // say which of ValPC, PCVis, ValCut and CutVis are shown.
        int autoAA, pcConf;
        bool valPC, pcVis, valCut, cutVis;
    } cases[] = {
        {1, 0, false, true, false, true},  {1, 1, false, false, false, true}, {2, 0, false, true, false, true},
        {2, 1, false, false, false, true}, {0, 0, true, false, true, false},  {0, 1, false, false, true, false},
        {-1, 0, true, false, true, false},
    };
    for (const Case& c : cases) {
        w.PCConf->setCurrentIndex(c.pcConf);
        w.VisAutoAA(c.autoAA);
        SCOPED_TRACE(std::to_string(c.autoAA) + " x " + std::to_string(c.pcConf));
        for (int k : {2, 3}) {
            EXPECT_EQ(shown(w.ValPC[k]), c.valPC);
            EXPECT_EQ(w.ValPC[k]->isEnabled(), c.valPC);
            EXPECT_EQ(shown(w.PCVis[k]), c.pcVis);
        }
        for (int k : {4, 5}) {
            EXPECT_EQ(shown(w.ValCut[k]), c.valCut);
            EXPECT_EQ(shown(w.CutVis[k]), c.cutVis);
        }
    }
    // The texts stay what the boxes had.
    EXPECT_EQ(w.ValCut[4]->text(), R8("30"));
    EXPECT_EQ(w.CutVis[4]->text(), R8("30"));
}

TEST(OfflineWindow, FullLoadModesAndTheirGrids)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 3);
    // Before any mode change, the full-load boxes are shown and the grid buttons are hidden.
    EXPECT_TRUE(shown(w.ValPC[2]) && shown(w.ValPC[4]));
    EXPECT_FALSE(shown(w.Giri[0]) || shown(w.Motor[0]));

    // Mode 1 in both lists replaces boxes 2 to 5 with the two grid buttons.
    Choose(w.PCConf, 1, false);
    Choose(w.PCFunz, 1, false);
    EXPECT_FALSE(shown(w.ValPC[2]) || shown(w.ValPC[3]) || shown(w.ValPC[4]) || shown(w.ValPC[5]));
    EXPECT_TRUE(shown(w.Giri[0]) && w.Giri[0]->isEnabled());
    EXPECT_TRUE(shown(w.Motor[0]) && w.Motor[0]->isEnabled());
    EXPECT_FALSE(shown(w.Giri_TPS)) << "the grid waits for its button";
    Click(w.Giri[0]);
    Click(w.Motor[0]);
    EXPECT_TRUE(shown(w.Giri_TPS) && w.Giri_TPS->isEnabled() && shown(w.Giri_STEP));
    // Each of the two columns takes half the grid's width, rounded up: a width of 201 gives 101.
    EXPECT_EQ(w.Giri_TPS->columnWidth(0), (w.Giri_TPS->width() + 1) / 2);
    EXPECT_EQ(w.Giri_TPS->columnWidth(1), w.Giri_TPS->columnWidth(0));

    // A mode list taking the focus closes both maps.
    Choose(w.PCConf, 1, false);
    // Choosing in PCConf, even the index already current, closes both maps and disables Giri_TPS.
    EXPECT_FALSE(shown(w.Giri_TPS) || shown(w.Giri_STEP));
    EXPECT_FALSE(w.Giri_TPS->isEnabled());
    // So does the exit button taking it (pressed, then released off it).
    Click(w.Giri[0]);
    Click(w.Motor[0]);
    // Releasing outside Esci gives it the focus without a click, so the window stays open while
    // the maps close.
    QTest::mousePress(w.Esci, Qt::LeftButton);
    QTest::mouseRelease(w.Esci, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_FALSE(shown(w.Giri_TPS) || shown(w.Giri_STEP));
    Click(w.Giri[0]);
    // PCConf 0 hides its button and grid and brings box 2 back; PCFunz 0 does the same for
    // Motor[0], Giri_STEP and box 5.
    Choose(w.PCConf, 0, false);
    EXPECT_FALSE(shown(w.Giri_TPS) || shown(w.Giri[0]));
    EXPECT_TRUE(shown(w.ValPC[2]));
    Click(w.Motor[0]);
    Choose(w.PCFunz, 0, false);
    EXPECT_FALSE(shown(w.Giri_STEP) || shown(w.Motor[0]));
    EXPECT_TRUE(shown(w.ValPC[5]));

    // Pump map: shown by its button, closed by the pumping-type combo.
    ClickTab(w.Cartelle, 4);
    Click(w.GiriP);
    EXPECT_TRUE(shown(w.Pomp));
    // Choosing the entry that is already current still closes the pump map.
    Choose(w.TipoPomp, w.TipoPomp->currentIndex(), false);
    EXPECT_FALSE(shown(w.Pomp));
}

TEST(OfflineWindow, RelayConfigurationShowsTheDutyCycle)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 11);
    // ConfR 1 hides the duty-cycle box and its label; ConfR 0 shows and enables them.
    Choose(w.ConfR, 1, false);
    EXPECT_FALSE(shown(w.ValEMU[1]) || w.ValEMU[1]->isEnabled() || shown(w.LabMP[45]));
    Choose(w.ConfR, 0, false);
    EXPECT_TRUE(shown(w.ValEMU[1]) && w.ValEMU[1]->isEnabled() && shown(w.LabMP[45]));

    // Locked (an OEM image): nothing changes.
    openImage(w, "OEM");
    ClickTab(w.Cartelle, 11);
    const int before = w.ConfR->currentIndex();
    // On the locked OEM image, neither a click nor an arrow key changes ConfR.
    QTest::mouseClick(w.ConfR, Qt::LeftButton);
    QTest::keyClick(w.ConfR, Qt::Key_Down);
    EXPECT_EQ(w.ConfR->currentIndex(), before);
    EXPECT_TRUE(shown(w.ValEMU[1]));
}

// A click on cell (row, column) of a shown grid.
void clickCell(QTableWidget* grid, int row, int column)
{
    // Clicks the centre of the cell's rectangle in the viewport, which receives the grid's mouse
    // events.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, column)).center());
}

TEST(OfflineWindow, GridCellsByKeys)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 4);
    Click(w.GiriP);

    // Pump RPM: a multiple of 256 once the cell is left (halves to even).
    const struct {
        const char* typed;
        const char* shown;
    } pump[] = {{"1000", "1024"}, {"1152", "1024"}, {"1408", "1536"}, {"", "0"}};
    for (const auto& p : pump) {
        TypeIntoCell(w.Pomp, 2, 0, p.typed);
        // Enter formats the cell and moves to column 1 of the same row.
        QTest::keyClick(w.Pomp, Qt::Key_Return);
        EXPECT_EQ(w.Pomp->currentRow(), 2);
        EXPECT_EQ(w.Pomp->currentColumn(), 1);
        EXPECT_EQ(w.Pomp->item(2, 0)->text(), R8(p.shown)) << p.typed;
    }
    // Nine digits keep eight; "." and "-" and letters do nothing; Backspace
    // takes the last one.
    TypeIntoCell(w.Pomp, 3, 1, "123456789.-a");
    EXPECT_EQ(w.Pomp->item(3, 1)->text(), "12345678");
    QTest::keyClick(w.Pomp, Qt::Key_Backspace);
    EXPECT_EQ(w.Pomp->item(3, 1)->text(), "1234567");
    // Enter on the last cell stays there; leaving formats the cell.
    clickCell(w.Pomp, 5, 1);
    // Enter on the bottom-right cell keeps it current. Clicking there left cell (3, 1), which then
    // took the eight-character format.
    QTest::keyClick(w.Pomp, Qt::Key_Return);
    EXPECT_EQ(w.Pomp->currentRow(), 5);
    EXPECT_EQ(w.Pomp->currentColumn(), 1);
    EXPECT_EQ(w.Pomp->item(3, 1)->text(), R8("1234567"));
    // The header row never becomes the current row.
    clickCell(w.Pomp, 0, 1);
    // A click on the header row makes row 1 current and leaves the header text alone.
    EXPECT_EQ(w.Pomp->currentRow(), 1);
    EXPECT_EQ(w.Pomp->item(0, 1)->text(), "Steps");

    // One RPM column for both full-load maps.
    ClickTab(w.Cartelle, 3);
    Choose(w.PCConf, 1, false);
    Choose(w.PCFunz, 1, false);
    Click(w.Giri[0]);
    Click(w.Motor[0]);
    // Typing into the RPM column of Giri_STEP shows at once, unformatted, in Giri_TPS; Enter
    // formats both.
    TypeIntoCell(w.Giri_STEP, 3, 0, "2750");
    EXPECT_EQ(w.Giri_TPS->item(3, 0)->text(), "2750");
    QTest::keyClick(w.Giri_STEP, Qt::Key_Return);
    EXPECT_EQ(w.Giri_STEP->item(3, 0)->text(), R8("2750"));
    EXPECT_EQ(w.Giri_TPS->item(3, 0)->text(), R8("2750"));
    TypeIntoCell(w.Giri_TPS, 4, 1, "77");
    EXPECT_EQ(w.Giri_TPS->item(4, 1)->text(), "77");
    EXPECT_EQ(w.Giri_STEP->item(4, 0)->text(), w.Giri_TPS->item(4, 0)->text());
    // Only the RPM column is shared: the 77 typed in Giri_TPS leaves the second column of
    // Giri_STEP at its own 75.
    EXPECT_EQ(w.Giri_STEP->item(4, 1)->text(), R8("75"));
}

TEST(OfflineWindow, GridsAreReadOnlyWhenTheImageMayNotBeEdited)
{
    struct Case {
        const char* edition;
        const char* image;
    } cases[] = {{"", "AFTM"}, {"LUMA", "SOEM"}, {"ZED", "OEM"}};
    for (const Case& c : cases) {
        TestEnv env(c.edition);
        MessaPOff w;
        openImage(w, c.image);
        ASSERT_TRUE(showActive(w));
        SCOPED_TRACE(std::string(c.edition) + " " + c.image);
        ClickTab(w.Cartelle, 4);
        Click(w.GiriP);
        const QString before = w.Pomp->item(1, 0)->text();
        clickCell(w.Pomp, 1, 0);
        // Space, digits and Backspace all leave the cell text as it was.
        QTest::keyClick(w.Pomp, Qt::Key_Space);
        QTest::keyClicks(w.Pomp, "99");
        QTest::keyClick(w.Pomp, Qt::Key_Backspace);
        EXPECT_EQ(w.Pomp->item(1, 0)->text(), before);
        w.Pomp->item(1, 0)->setText("1000"); // a text leaving would reformat
        // On an editable grid, leaving the cell would turn 1000 into 1024; here the text that was
        // set stays.
        clickCell(w.Pomp, 2, 0);             // leaving changes nothing either
        EXPECT_EQ(w.Pomp->item(1, 0)->text(), "1000");
    }
}

TEST(OfflineWindow, AxisBoxesOfTheThresholdMap)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "SOEM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 0);
    Click(w.SoglieLam);

    // Entering a box trims its right-aligned text and selects it, so the Space below replaces it
    // with nothing.
    QTest::mouseClick(w.LabTPS[2], Qt::LeftButton);
    EXPECT_EQ(w.LabTPS[2]->text(), "100") << "trimmed on entry";
    EXPECT_EQ(w.LabTPS[2]->selectedText(), "100") << "and selected";
    QTest::keyClick(w.LabTPS[2], Qt::Key_Space);
    EXPECT_EQ(w.LabTPS[2]->text(), "");
    // Only digits are taken, so "1x.2-0" leaves 120.
    QTest::keyClicks(w.LabTPS[2], "1x.2-0");
    EXPECT_EQ(w.LabTPS[2]->text(), "120");
    // Enter formats the box, moves the focus to the next axis box and marks a changed value red.
    QTest::keyClick(w.LabTPS[2], Qt::Key_Return);
    EXPECT_TRUE(w.LabTPS[3]->hasFocus());
    EXPECT_EQ(w.LabTPS[2]->text(), R8("120"));
    EXPECT_EQ(look::BackColor(w.LabTPS[2]), look::Red);

    // Changed back it stays red; left as loaded it keeps its colour.
    QTest::mouseClick(w.LabTPS[2], Qt::LeftButton);
    QTest::keyClick(w.LabTPS[2], Qt::Key_Space);
    QTest::keyClicks(w.LabTPS[2], "100");
    QTest::keyClick(w.LabTPS[2], Qt::Key_Return);
    EXPECT_EQ(look::BackColor(w.LabTPS[2]), look::Red);
    EXPECT_EQ(look::BackColor(w.LabTPS[3]), look::White);
    // Enter walks the axis boxes in order: from LabTPS[3] to LabRPM[1], on through LabRPM[3], then
    // to the first lean box of the map. A box left unchanged stays white.
    QTest::keyClick(w.LabTPS[3], Qt::Key_Return);
    EXPECT_TRUE(w.LabRPM[1]->hasFocus());
    EXPECT_EQ(look::BackColor(w.LabTPS[3]), look::White);
    QTest::keyClick(w.LabRPM[1], Qt::Key_Return);
    QTest::keyClick(w.LabRPM[2], Qt::Key_Return);
    QTest::keyClick(w.LabRPM[3], Qt::Key_Return);
    EXPECT_TRUE(w.T_LamInf[0]->hasFocus());

    // The end boxes take no key.
    QTest::keyClicks(w.LabTPS[4], "5");
    // The end box LabTPS[4] keeps its decoded R8 text.
    EXPECT_EQ(w.LabTPS[4]->text(), R8("200"));
}

TEST(OfflineWindow, CombosMarkAChangedChoiceAndFilterKeys)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    ASSERT_TRUE(showActive(w));

    // Pumping type: left on the stored entry keeps its colour, on another
    // turns red and stays red.
    ClickTab(w.Cartelle, 4);
    ClickInto(w.TipoPomp);
    ASSERT_TRUE(w.TipoPomp->hasFocus());
    QTest::mouseClick(w.ValPmp[0], Qt::LeftButton);
    // Leaving the combo on its stored entry keeps it white.
    EXPECT_EQ(look::BackColor(w.TipoPomp), look::White);
    ClickInto(w.TipoPomp);
    // Arrow keys change the entry; letter keys do not.
    QTest::keyClick(w.TipoPomp, Qt::Key_Up); // arrows still choose
    EXPECT_EQ(w.TipoPomp->currentIndex(), 0);
    QTest::keyClick(w.TipoPomp, Qt::Key_P); // characters do not
    EXPECT_EQ(w.TipoPomp->currentIndex(), 0);
    // Enter moves the focus to GiriP, and the leave marks the changed choice red.
    QTest::keyClick(w.TipoPomp, Qt::Key_Return);
    EXPECT_TRUE(w.GiriP->hasFocus());
    EXPECT_EQ(look::BackColor(w.TipoPomp), look::Red);
    Choose(w.TipoPomp, 1, false);
    QTest::mouseClick(w.ValPmp[0], Qt::LeftButton);
    EXPECT_EQ(look::BackColor(w.TipoPomp), look::Red);

    // Every combo marks its change, the self-adapting one against 48 + entry.
    ClickTab(w.Cartelle, 10);
    ClickInto(w.Adatta);
    QTest::keyClick(w.Adatta, Qt::Key_Down);
    EXPECT_EQ(w.Adatta->currentIndex(), 1);
    // Enter on Adatta leaves the focus on Adatta.
    QTest::keyClick(w.Adatta, Qt::Key_Return); // stays
    EXPECT_TRUE(w.Adatta->hasFocus());
    ClickInto(w.TipoTPS);
    EXPECT_EQ(look::BackColor(w.Adatta), look::Red);
    EXPECT_EQ(look::BackColor(w.TipoTPS), look::White);
    QTest::keyClick(w.TipoTPS, Qt::Key_Return);
    // Enter on TipoTPS moves to Adatta, but stays on TipoTPS once Adatta is disabled.
    EXPECT_TRUE(w.Adatta->hasFocus());
    ClickInto(w.TipoTPS);
    w.Adatta->setEnabled(false);
    QTest::keyClick(w.TipoTPS, Qt::Key_Return);
    EXPECT_TRUE(w.TipoTPS->hasFocus());

    ClickTab(w.Cartelle, 8);
    ClickInto(w.TipoAA);
    QTest::keyClick(w.TipoAA, Qt::Key_Return);
    // Enter on TipoAA moves to ValAuto[1], and Enter on StepCut to ValCut[1].
    EXPECT_TRUE(w.ValAuto[1]->hasFocus());
    ClickTab(w.Cartelle, 1);
    ClickInto(w.StepCut);
    QTest::keyClick(w.StepCut, Qt::Key_Return);
    EXPECT_TRUE(w.ValCut[1]->hasFocus());
}

TEST(OfflineWindow, FocusHandlersIgnoreOtherWindows)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 4);
    ClickInto(w.TipoPomp);
    ASSERT_TRUE(w.TipoPomp->hasFocus());
    QTest::keyClick(w.TipoPomp, Qt::Key_Up); // not the stored entry
    ASSERT_EQ(w.TipoPomp->currentIndex(), 0);

    // Another window takes the focus and gives it back: no leave handler.
    {
        QDialog other;
        auto* box = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        box->setFocus();
        // The dialog and its box are destroyed at the end of the block, before the offline window
        // is activated again.
        EXPECT_TRUE(WaitFor([&] { return box->hasFocus(); }, 2000));
    }
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(WaitFor([&] { return w.TipoPomp->hasFocus(); }, 2000));
    // The focus coming back to TipoPomp from another window runs no leave handler, so the changed
    // choice is not marked yet.
    EXPECT_EQ(look::BackColor(w.TipoPomp), look::White);

    // A move inside the window runs it.
    QTest::mouseClick(w.ValPmp[1], Qt::LeftButton);
    EXPECT_EQ(look::BackColor(w.TipoPomp), look::Red);

    // The list taking the focus goes back to the vehicle choice, tabs kept.
    w.Segnalazione->setText("x");
    // A click on the list leaves image editing: the card and Seleziona come back, the message
    // clears, and the decoded values stay on the controls.
    QTest::mouseClick(w.ElencoEsi->viewport(), Qt::LeftButton);
    EXPECT_TRUE(shown(w.Scheda) && shown(w.Seleziona));
    EXPECT_FALSE(shown(w.Cartelle) || shown(w.Stampa) || shown(w.Rinomina) || shown(w.Salva));
    EXPECT_EQ(w.Segnalazione->text(), "");
    EXPECT_EQ(w.ValCom[2]->text(), R8("6"));
}

TEST(OfflineWindow, ChangingTabsKeepsTheImageOpen)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 4);
    ClickInto(w.TipoPomp);
    QTest::keyClick(w.TipoPomp, Qt::Key_Up);
    ASSERT_EQ(w.TipoPomp->currentIndex(), 0);

    // A click on a tab takes the focus: the control left is left.
    ClickTab(w.Cartelle, 5);
    // The leave handler marks TipoPomp red, and image editing stays on.
    EXPECT_EQ(look::BackColor(w.TipoPomp), look::Red);
    EXPECT_TRUE(shown(w.Cartelle) && !shown(w.Scheda));

    // The page switched under a focused control (as a failed check brings
    // its tab forward): still the image.
    QTest::mouseClick(w.ValFG[0], Qt::LeftButton);
    // Switching the page from code while ValFG[0] holds the focus keeps image editing on and the
    // focus inside the tabs.
    w.Cartelle->setCurrentIndex(9);
    EXPECT_TRUE(shown(w.Cartelle) && !shown(w.Scheda));
    EXPECT_TRUE(w.Cartelle->isAncestorOf(QApplication::focusWidget()));
}

TEST(OfflineWindow, IdleScrollBarWritesItsBox)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    ASSERT_TRUE(showActive(w));
    ClickTab(w.Cartelle, 2);
    QTest::mouseClick(w.ValMin[2], Qt::LeftButton);
    // Enter from ValMin[2] moves the focus to BarraMin.
    QTest::keyClick(w.ValMin[2], Qt::Key_Return);
    ASSERT_TRUE(w.BarraMin->hasFocus());
    // End moves the bar to its maximum of 10 and writes R8("10") into ValMin[3]. A digit key does
    // not move it.
    QTest::keyClick(w.BarraMin, Qt::Key_End);
    EXPECT_EQ(w.BarraMin->value(), 10);
    EXPECT_EQ(w.ValMin[3]->text(), R8("10"));
    QTest::keyClick(w.BarraMin, Qt::Key_5);
    EXPECT_EQ(w.BarraMin->value(), 10);
}

TEST(OfflineWindow, OpenedFromTheOfflineMenu)
{
    TestEnv env("");
    Tavo main;
    main.ApplyMainCaptions();
    QString title;
    // The callback is queued before trigger, so it can find the window the menu item opens, record
    // its title and close it with Esci. The title is checked after trigger returns.
    Later([&] {
        if (auto* w = FindWindow<MessaPOff>()) {
            title = w->windowTitle();
            Click(w->Esci);
        }
    });
    main.MenuOff[3]->trigger();
    EXPECT_EQ(title, "EEPROM file visualisation");

    // A light ECU outside ZED: refused with the message, no window.
    S.EcuFamily = 1;
    QString told;
    SetMessageAnswerer([&](const QString& text, int, const QString&) {
        told = text;
        return AnswerOk;
    });
    bool opened = false, looked = false;
    // looked shows that the callback ran, so a false opened means no window existed when it
    // looked.
    Later([&] {
        if (auto* w = FindWindow<MessaPOff>()) {
            opened = true;
            Click(w->Esci);
        }
        looked = true;
    });
    main.MenuOff[3]->trigger();
    ASSERT_TRUE(WaitFor([&] { return looked; }, 2000));
    EXPECT_FALSE(opened);
    EXPECT_EQ(told, "TAVO LIGHT ECU: PC interface not available!");
}

// The tabs five to a row, every one on show and one click away, in every
// edition and language; the pages below the taller strip still hold their
// controls whole.
TEST(OfflineWindow, EveryTabOneClickAwayAndPagesWhole)
{
    struct Case {
        const char* edition;
        // Five tabs to a row: 18 tabs need 4 rows, while 15 and 13 need 3 (13/5 rounded up is 3).
        int rows;
    } cases[] = {{"ZED", 4}, {"OEM", 3}, {"", 3}};
    for (const Case& c : cases) {
        for (int lang = 1; lang <= 4; ++lang) {
            SCOPED_TRACE(std::string(c.edition) + " " + std::to_string(lang));
            TestEnv env(c.edition);
            // Each of the four languages is set before the window is built.
            S.LanguageIndex = lang;
            MessaPOff w;
            openImage(w, "SOEM");
            ASSERT_TRUE(showActive(w));
            EXPECT_EQ(w.Cartelle->currentIndex(), 17);
            expectEveryTabInReach(w.Cartelle, c.rows);
            for (int t = 0; t < w.Cartelle->count(); ++t) {
                if (!w.Cartelle->isTabVisible(t))
                    continue;
                QWidget* page = w.Cartelle->widget(t);
                // Only direct children are checked, and each must lie inside its page's rectangle.
                for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    EXPECT_TRUE(page->rect().contains(child->geometry()))
                        << "tab " << t << ": " << child->objectName().toStdString() << " cut";
            }
            // The control-type box shows its entries whole, clear of the
            // threshold map beside it.
            expectEntriesWhole(w.ScelgoMAP);
            expectWhole(w.LabMP[33]);
            // ScelgoMAP must end left of B_Lam, and its caption left of ScelgoMAP.
            EXPECT_LE(w.ScelgoMAP->geometry().right(), w.B_Lam->x());
            EXPECT_LE(w.LabMP[33]->geometry().right(), w.ScelgoMAP->x());
        }
    }
}

// The lambda map as the tuning window and the printed sheet lay it: RPM
// bands across, T.P.S. bands from the bottom up, the lean threshold above
// the rich one in each cell.
TEST(OfflineWindow, LambdaMapLaidOutRevsAcross)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "SOEM");
    auto at = [](const QWidget* box) { return box->geometry().center(); };
    for (int i = 0; i < 16; ++i) {
        // Cell i lies in RPM band i/4 and T.P.S. band i%4. Cell 6, for example, is in RPM band 1,
        // between LabRPM[1] and LabRPM[2], and in T.P.S. band 2.
        const int rpmBand = i / 4, tpsBand = i % 4;
        SCOPED_TRACE(i);
        EXPECT_LT(at(w.T_LamInf[i]).y(), at(w.T_LamSup[i]).y()) << "lean above rich";
        EXPECT_EQ(at(w.T_LamInf[i]).x(), at(w.T_LamSup[i]).x());
        // Across: between the RPM breakpoints of its band.
        EXPECT_GT(at(w.T_LamInf[i]).x(), at(w.LabRPM[rpmBand]).x());
        EXPECT_LT(at(w.T_LamInf[i]).x(), at(w.LabRPM[rpmBand + 1]).x());
        // Down: between the T.P.S. breakpoints of its band, higher bands above.
        EXPECT_LT(at(w.T_LamInf[i]).y(), at(w.LabTPS[tpsBand]).y());
        EXPECT_GT(at(w.T_LamSup[i]).y(), at(w.LabTPS[tpsBand + 1]).y());
    }
    for (int k = 0; k + 1 < 5; ++k) {
        // The RPM breakpoints run left to right and the T.P.S. breakpoints bottom to top.
        EXPECT_LT(at(w.LabRPM[k]).x(), at(w.LabRPM[k + 1]).x());
        EXPECT_GT(at(w.LabTPS[k]).y(), at(w.LabTPS[k + 1]).y());
    }
    // The axis captions: T.P.S. over the left axis, REVS by the bottom one.
    EXPECT_LT(w.LabLa[3]->y(), w.LabTPS[4]->y());
    EXPECT_GT(w.LabLa[2]->y(), w.LabRPM[4]->y());
    // Every direct child of B_Lam must lie inside its rectangle.
    for (QWidget* cell : w.B_Lam->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(w.B_Lam->rect().contains(cell->geometry())) << cell->objectName().toStdString();
}

} // namespace TAVO_TEST_FILE
} // namespace
