// Self-calibration and faults against the simulated ECU, with the whole
// program: procedures entered, switched and ended by the ECU's frames, the
// scripted first acquisition and manual setting followed live and read back
// from the EEPROM, a procedure that falls silent, and the fault list cleared.
#include "app/Tavo.h"
#include "core/FrameCutter.h"
#include "core/Messaggio.h"
#include "core/Serial.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "ecu/ClockedProgram.h"
#include "ecu/LeggoIn.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "settings/Anomalie.h"
#include "settings/AutoTar.h"
#include "settings/CalibrationReadouts.h"
#include "settings/ManTar.h"
#include "settings/CalibrationTexts.h"
#include "support/Frames.h"
#include "support/SimEnv.h"
#include "support/Ticks.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedSelfCal);

using ecusim::EcuSim;
using clocked::ClockedLink;

namespace {

bool controlsEnabled(Tavo& main)
{
    return main.MainMenu[0]->isEnabled() && main.Button("Anomalie")->Action->isEnabled();
}

// The ECU has been read and nothing waits.
bool identified()
{
    return S.PendingCommand == PendIdle && !S.InitialReadoutDue && S.EcuVariant >= 0
           && FindWindow<LeggoIn>() == nullptr;
}

QStringList texts(const auto& labels)
{
    QStringList out;
    for (QLabel* l : labels)
        out << l->text();
    return out;
}

} // namespace

TEST(SelfCalLink, ProceduresEnteredSwitchedAndEnded)
{
    SimEnv s("", 0); // no live frames until the test sends one
    ASSERT_TRUE(s.linked);
    Tavo& main = s.startProgram();
    ASSERT_TRUE(controlsEnabled(main));

    s.sim.sendSelfConfig(1);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 1 && FindWindow<AutoTar>(); }, 3000));
    AutoTar* first = FindWindow<AutoTar>();
    EXPECT_FALSE(controlsEnabled(main));

    s.sim.sendSelfConfig(2);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 2; }, 3000));
    EXPECT_EQ(FindWindow<AutoTar>(), first);

    s.sim.sendSelfConfig(5);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 5 && FindWindow<ManTar>(); }, 3000));
    EXPECT_EQ(FindWindow<AutoTar>(), nullptr);

    s.sim.sendSelfConfig(1);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 1 && FindWindow<AutoTar>(); }, 3000));
    EXPECT_EQ(FindWindow<ManTar>(), nullptr);
    EXPECT_FALSE(controlsEnabled(main));

    s.sim.sendSelfConfig(0);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == -1 && !FindWindow<AutoTar>(); }, 3000));
    EXPECT_TRUE(controlsEnabled(main));
    EXPECT_TRUE(S.InitialReadoutDue);

    // A procedure frame while an operation waits: its window closes without
    // a word, nothing more is sent, and the reply that comes late is dropped.
    int boxes = 0;
    SetMessageAnswerer([&boxes](const QString&, int, const QString&) { ++boxes; return AnswerOk; });
    s.sim.setLateDelay(300);
    s.sim.setFault(EcuSim::Fault::LateReply, 1);
    auto* faults = new Anomalie();
    faults->show();
    ASSERT_TRUE(WaitFor([&s] { return s.sim.commandLog().contains("L240005 (late)"); }, 3000));
    s.sim.sendSelfConfig(4);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 4 && !FindWindow<Anomalie>(); }, 3000));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    const qsizetype logged = s.sim.commandLog().size();
    const QByteArray lateReply = "\x02lFFFFFFFFFF\x03";
    bool received = false;
    QMetaObject::Connection watch = QObject::connect(&Telefono(), &CommControl::OnComm, [&] {
        received = received || S.RxBuffer.contains(lateReply);
    });
    ASSERT_TRUE(WaitFor([&] { return received && !ReplyWaiting(S.RxBuffer); }, 3000));
    QObject::disconnect(watch);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(FindWindow<Anomalie>(), nullptr);
    EXPECT_EQ(s.sim.commandLog().size(), logged);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(S.SpecialMode, 4);
    s.sim.sendSelfConfig(0);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == -1; }, 3000));

    // Live data again: the ECU is read anew.
    s.sim.sendRaw(s.sim.nextLiveFrame());
    ASSERT_TRUE(WaitFor([&s] { return s.sim.commandLog().contains("L000016"); }, 3000));
    EXPECT_TRUE(s.sim.commandLog().filter("L").size() >= 1);
}

TEST(SelfCalLink, ScriptedProceduresFollowedLiveAndReadBack)
{
    SimEnv s("", 40);
    ASSERT_TRUE(s.linked);
    Tavo& main = s.startProgram();
    ASSERT_TRUE(WaitFor(identified, 10000));

    // What the windows show after each result frame, and the chart drawn.
    QStringList afterResults;
    int plotted = 0;
    auto original = FrameDispatch().SetupValue;
    FrameDispatch().SetupValue = [&](QByteArray& frame) {
        original(frame);
        if (AutoTar* w = FindWindow<AutoTar>()) {
            afterResults << texts(w->TPSTar).join('|') + "/" + texts(w->GiriTar).join('|') + "/"
                                + texts(w->LambdaTar).join('|') + "/" + texts(w->MotorinoTar).join('|');
            plotted += w->GraficoA->DrawCount();
        }
        if (ManTar* w = FindWindow<ManTar>())
            afterResults << texts(w->DatiTar).join('|');
    };

    s.sim.runFirstAcquisition(6);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 1; }, 3000));
    EXPECT_FALSE(controlsEnabled(main));
    ASSERT_TRUE(WaitFor([&s] { return !s.sim.scriptRunning(); }, 10000));
    // The end of the procedure gives live data back, and the ECU is read again.
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == -1 && !FindWindow<AutoTar>(); }, 3000));
    ASSERT_TRUE(WaitFor(identified, 10000));
    EXPECT_TRUE(controlsEnabled(main));
    EXPECT_EQ(afterResults.join('\n').toStdString(), QStringList({" 020| 230|NORMAL//|||/",
                                         " 020| 230|NORMAL/0850/|||/",
                                         " 020| 230|NORMAL/0850/ 010| 240|0-1V|NORMAL/",
                                         " 020| 230|NORMAL/0850/ 010| 240|0-1V|NORMAL/ 080"}).join('\n').toStdString());
    EXPECT_GT(plotted, 0);

    // The stored results, read back.
    auto* stored = new AutoTarOff();
    stored->show();
    ASSERT_TRUE(WaitFor([stored] { return stored->isEnabled(); }, 5000));
    EXPECT_EQ(texts(stored->TPSTar), QStringList({"      20", "     230", "NORMAL"}));
    EXPECT_EQ(texts(stored->GiriTar), QStringList{"     850"});
    EXPECT_EQ(texts(stored->LambdaTar), QStringList({"      10", "     240", "0-1V", "NORMAL"}));
    EXPECT_EQ(texts(stored->MotorinoTar), QStringList{"      80"});
    stored->Esci->click();

    afterResults.clear();
    s.sim.runManualSetting(2);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 5; }, 3000));
    ASSERT_TRUE(WaitFor([&s] { return !s.sim.scriptRunning(); }, 10000));
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == -1 && !FindWindow<ManTar>(); }, 3000));
    ASSERT_TRUE(WaitFor(identified, 10000));
    EXPECT_EQ(afterResults.join('\n').toStdString(), " 030| 220|2000|NC12|   3|ANALOG.|NORMAL");

    auto* manual = new ManTarOff();
    manual->show();
    ASSERT_TRUE(WaitFor([manual] { return manual->isEnabled(); }, 5000));
    EXPECT_EQ(texts(manual->DatiTar),
              QStringList({"      30", "     220", "    2000", "NC12", "       3", "ANALOG.", "NORMAL"}));
    manual->Esci->click();
}

TEST(SelfCalLink, SilentProcedureEndsInTheLinkReset)
{
    SimEnv s("", 40);
    ASSERT_TRUE(s.linked);
    Tavo& main = s.startProgram();
    ASSERT_TRUE(WaitFor(identified, 10000));

    s.sim.runFirstAcquisition(200);
    ASSERT_TRUE(WaitFor([] { return S.SpecialMode == 1 && FindWindow<AutoTar>(); }, 3000));
    EXPECT_FALSE(controlsEnabled(main));
    ASSERT_TRUE(s.fallSilent()); // the ECU falls silent; a frame on its way is taken first
    const double count = S.SelfConfigCount;

    // The data time-out (four seconds without a frame) resets the link:
    // window closed, controls back.
    ASSERT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(Timers().TimeOutDati.interval(), 4000);
    Timers().TimeOutDati.fire();
    ASSERT_TRUE(WaitFor([] { return !FindWindow<AutoTar>(); }, 2000));
    EXPECT_TRUE(controlsEnabled(main));
    EXPECT_EQ(S.SpecialMode, -1);
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_LE(S.SelfConfigCount, count + 2); // no progress frame came meanwhile
}

TEST(SelfCalLink, FaultsReadAndCleared)
{
    SimEnv s("", 100);
    ASSERT_TRUE(s.linked);
    s.sim.eeprom().replace(240, 5, QByteArray::fromHex("FF00FF05FF"));
    s.startProgram();
    ASSERT_TRUE(WaitFor(identified, 10000));

    auto* w = new Anomalie();
    w->show();
    ASSERT_TRUE(WaitFor([w] { return w->isEnabled(); }, 5000));
    EXPECT_EQ(w->ElencoAnomalie->item(1, 0)->text(), "Lambda oxygen sensor signal");
    EXPECT_EQ(w->ElencoAnomalie->item(2, 0)->text(), "STEP engine");
    EXPECT_EQ(w->ElencoAnomalie->item(3, 0)->text(), "");

    w->Cancella->click();
    ASSERT_TRUE(WaitFor([w] { return w->isEnabled(); }, 5000));
    EXPECT_EQ(w->Segnalazione->text(), "Deletion: carried out!");
    EXPECT_EQ(s.sim.eeprom().mid(240, 5), QByteArray(5, char(0xFF)));
    EXPECT_EQ(w->ElencoAnomalie->item(1, 0)->text(), "");

    // A refused clear keeps the list.
    s.sim.eeprom()[241] = 0x01;
    w->Esci->click();
    auto* again = new Anomalie();
    again->show();
    ASSERT_TRUE(WaitFor([again] { return again->isEnabled(); }, 5000));
    s.sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    again->Cancella->click();
    ASSERT_TRUE(WaitFor([again] { return again->isEnabled(); }, 5000));
    EXPECT_EQ(again->Segnalazione->text(), "Deletion: not carried out!");
    EXPECT_EQ(again->ElencoAnomalie->item(1, 0)->text(), "Lambda oxygen sensor signal");
}

namespace {
QString R8(const QString& text)
{
    return (QString(8, ' ') + text).right(8);
}

// A frame with bytes of any value, NUL included.
QByteArray Raw(const char* body, int size)
{
    return F(QByteArray(body, size));
}

// What the first-acquisition window shows once its display has ticked.
AutoTar* shownAutoTar()
{
    AutoTar* w = FindWindow<AutoTar>();
    if (w)
        Tick(w->Vis_Dati);
    return w;
}
} // namespace

// Frames of the forms the ECU's table gives, whose codes or ignored
// characters are blanks, letters, control bytes or bytes of 0x80 and more,
// as the table lets them be: the running program takes each from the line
// and shows what the table says (an unknown code: no instruction, no
// direction). The ECU streams no live frame meanwhile, so that only the
// test's frames come; then it ends the procedure and streams again, and is
// read again.
TEST_F(ClockedLink, SelfCalibrationFramesActWhateverTheirCodesAre)
{
    const QByteArray tps = F("T1" "045" "020" "230" "0" "0");
    struct Case {
        const char* what;
        QList<QByteArray> frames;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"an end longer than T0", {tps, Raw("T0\x7f\x80 ", 5)},
         [] {
             EXPECT_EQ(FindWindow<AutoTar>(), nullptr);
             EXPECT_EQ(S.SpecialMode, -1);
             EXPECT_TRUE(S.InitialReadoutDue);
         }},
        {"type 1, a blank direction", {F("T1" "045" "020" "230" " " "1")},
         [] {
             AutoTar* w = shownAutoTar();
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w->DatiAuto[0]->text(), R8("045"));
             EXPECT_EQ(w->DatiAuto[2]->text(), R8("230"));
             EXPECT_EQ(w->DatiAuto[3]->text(), TextNormalInverted(" "));
             EXPECT_EQ(w->Segnalazione->text(), Txt(276));
         }},
        {"type 1, a letter for the direction", {F("T1" "045" "020" "230" "A" "0")},
         [] {
             AutoTar* w = shownAutoTar();
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w->DatiAuto[0]->text(), R8("045")); // not inverted
             EXPECT_EQ(w->Segnalazione->text(), Txt(275));
         }},
        {"type 1, an instruction code that is no character", {tps, Raw("T1045020230" "0" "\x01", 13)},
         [] {
             AutoTar* w = shownAutoTar();
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(S.SelfConfigCount, 2);
             EXPECT_EQ(w->Segnalazione->text(), ""); // no instruction
         }},
        {"type 1, bytes of 0x7F and more in the ignored tail",
         {Raw("T1" "090" "020" "230" "0" "1" "\x7f\x80\xff", 16)},
         [] {
             AutoTar* w = shownAutoTar();
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w->DatiAuto[0]->text(), R8("090"));
             EXPECT_EQ(w->Segnalazione->text(), Txt(276));
         }},
        {"type 2, other bytes in its two unshown characters", {Raw("T2" "0850" "\x00\xff", 8)},
         [] {
             AutoTar* w = shownAutoTar();
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w->windowTitle(), Txt(261));
             EXPECT_EQ(w->DatiAuto[0]->text(), R8("0850"));
             EXPECT_EQ(w->Segnalazione->text(), Txt(328));
         }},
        {"type 5, codes that are no characters", {Raw("T5" "\x01" "0850" "128" "\xff" "0240" " " "\x01", 17)},
         [] {
             ManTar* w = FindWindow<ManTar>();
             ASSERT_NE(w, nullptr);
             Tick(w->Vis_Dati);
             EXPECT_EQ(w->windowTitle(), Txt(285));
             EXPECT_EQ(w->DatiAuto[0]->text(), R8("0850"));
             EXPECT_EQ(w->DatiAuto[2]->text(), TextRelay(QString()));
         }},
        {"V1, a blank direction", {tps, F("V1" "020" "230" " ")},
         [] {
             AutoTar* w = FindWindow<AutoTar>();
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w->TPSTar[0]->text(), " 020");
             EXPECT_EQ(w->TPSTar[1]->text(), " 230");
             EXPECT_EQ(w->TPSTar[2]->text(), TextNormalInverted(" "));
         }},
        {"V5, raw bytes for its flags", {Raw("V5" "030" "220" "2000" "1" "0360" "0" "\x8f\xf0" "0", 21)},
         [] {
             ManTar* w = FindWindow<ManTar>();
             ASSERT_NE(w, nullptr);
             EXPECT_EQ(w->DatiTar[0]->text(), " 030");
             EXPECT_EQ(w->DatiTar[2]->text(), "2000");
             EXPECT_EQ(w->DatiTar[4]->text(), "   3");
             EXPECT_EQ(w->DatiTar[6]->text(), TextNormalInverted("0"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ecu->sim.setFault(EcuSim::Fault::LiveStopped);
        ecu->run(300); // the last live frame is taken
        for (const QByteArray& frame : c.frames) {
            ecu->sim.sendRaw(frame);
            ecu->run(300);
        }
        c.check();
        // The ECU ends the procedure and streams again: it is read again.
        ecu->sim.sendRaw(F("T0"));
        ecu->sim.clearFaults();
        ASSERT_TRUE(ecu->runUntil([] { return S.SpecialMode == -1 && !S.InitialReadoutDue && identified(); }, 20000));
    }
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
}

} // namespace TAVO_TEST_FILE
} // namespace
