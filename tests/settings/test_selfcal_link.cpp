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
#include "core/Windows.h"
#include "ecu/LeggoIn.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "settings/Anomalie.h"
#include "settings/AutoTar.h"
#include "settings/CalibrationReadouts.h"
#include "settings/ManTar.h"
#include "support/SimEnv.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

SHARED_STATE(SharedLink, SharedEcu, SharedSelfCal);

using ecusim::EcuSim;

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
