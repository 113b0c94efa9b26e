// Single writes whose answer was line noise in a reply's form, through the
// windows on the tests' clock: the EEPROM and RAM cell editors over their
// viewers (edition ZED), the T.P.S. minimum of the settings window and the
// stepper reset of the tuning window.
// - Noise in a refusal's form 0.3 s after the request, the ECU's own
//   acknowledgement 1.5 to 8 s late, and a second write clicked at once,
//   which the ECU refuses 2 s late or accepts.
// - Noise in the form of an acknowledgement before the ECU's own refusal,
//   3 s later.
// No value the ECU refused is ever shown or filed as written; a write whose
// answer a later reply put in doubt says that it may or may not be written;
// every wait says what it waits for, in a text that fits its line.
#include "core/Commands.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedLink.h"
#include "ecu/ClockedProgram.h"
#include "ecu/HexImage.h"
#include "ecu/Infile.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ModDati.h"
#include "memview/ViewerState.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/Imposta.h"
#include "support/CellEditor.h"
#include "support/Contrast.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "support/WindowFit.h"
#include "tuning/MessaP.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <QImage>

#include <algorithm>
#include <functional>
#include <string>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedViewers);

using namespace clocked;

namespace {

constexpr int kOutOfStep = 859, kWaitingForLine = 894, kWaitingForAnswer = 882, kNotWritten = 867;

QByteArray Reply(char letter, const QByteArray& payload)
{
    return QByteArray(1, '\x02') + letter + payload + '\x03';
}

// A window the technician writes one value with, and where he sees it.
struct Target {
    std::string name;
    char letter = 'i';                    // the letter of its write's reply
    int refusedText = 232;                // what a refused write says
    TavoDialog* window = nullptr;         // its status line
    std::function<void(int value, bool second)> write;
    std::function<bool(int value, bool second)> shown; // shown or filed as written
    std::function<char&(bool second)> ecuByte;
    std::function<void()> afterCase = [] {};
};

class AnswerInDoubt : public ClockedLink {
protected:
    // Live frames keep the link alive; a case here spends many seconds of
    // the line's time waiting: two a second are enough.
    int LiveMs() const override { return 500; }

    void SetUp() override
    {
        // Edition ZED: the memory viewers, and the settings window's T.P.S.
        // box.
        SetBuildEditionText("ZED");
        SharedApp::EditionText = "ZED";
        SharedApp::EditionZed = true;
        ClockedLink::SetUp();
    }

    void BeforeConnecting() override
    {
        QByteArray& e = ecu->eeprom();
        e[256] = 'A'; // an identification code: the stepper reset may be applied
        // An S_OEM ECU: the settings window shows the live T.P.S. reading,
        // and the tuning window writes.
        e.replace(46, 2, "SS");
        e.replace(182, 3, "SSS");
        e.replace(250, 2, "SS");
        e[368] = 'S';
        e[60] = 0x07; // idle revs limit 1800
        e[61] = 0x08;
        ecu->sim.setLiveValue(EcuSim::LiveField::Revs, 900);
    }

    bool idle(TavoDialog* w, qint64 ms)
    {
        return ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }

    // ---- the windows

    ModDati* writeCell(MemoryViewer* viewer, int cell, int value)
    {
        return WriteCell(viewer, cell, QString::number(value));
    }

    template <typename Viewer> Target cellTarget(char memory)
    {
        Viewer* w = readViewer<Viewer>();
        Target t;
        t.name = memory == 'R' ? "RAM cell" : "EEPROM cell";
        t.letter = memory == 'R' ? 'w' : 'i';
        t.window = w;
        t.write = [this, w](int value, bool second) { writeCell(w, second ? 20 : 10, value); };
        t.shown = [this, w](int value, bool second) {
            const int cell = second ? 20 : 10;
            const QString image = w->Memory() == 'R' ? ViewerRamImageName : ViewerEepromImageName;
            return w->ValueBox(0, cell)->text().trimmed() == QString::number(value)
                   || env.readFile(image).mid(2 * cell, 2) == QByteArray::number(value, 16).toUpper();
        };
        t.ecuByte = [this, memory](bool second) -> char& {
            const int cell = second ? 20 : 10;
            return memory == 'R' ? ecu->ram()[cell] : ecu->eeprom()[cell];
        };
        return t;
    }

    Target tpsTarget()
    {
        S.TuningPage = 1;
        Imposta* w = open<Imposta>();
        EXPECT_TRUE(idle(w, 30000));
        EXPECT_TRUE(w->TpsVis->isVisible());
        Target t;
        t.name = "T.P.S. minimum";
        t.refusedText = 317;
        t.window = w;
        t.write = [this, w](int value, bool) {
            ecu->sim.setLiveValue(EcuSim::LiveField::Tps, value);
            EXPECT_TRUE(ecu->runUntil([value] { return S.CurrentSample[0].RawText[2].trimmed().toInt() == value; }, 3000));
            Tick(w->TimerTPS); // the display's own timer
            EXPECT_EQ(w->TpsVis->text().trimmed().toInt(), value);
            Click(w->MemorTPS);
        };
        t.shown = [](int, bool) { return false; }; // the window shows no stored value
        t.ecuByte = [this](bool) -> char& { return ecu->eeprom()[18]; };
        return t;
    }

    Target stepperTarget()
    {
        S.TuningPage = 0;
        MessaP* w = open<MessaP>();
        EXPECT_TRUE(idle(w, 30000)) << w->Segnalazione->text().toStdString();
        EXPECT_TRUE(w->ApplicaR->isEnabled());
        w->LeggoTPS->stop(); // its refresh runs on the real clock
        Target t;
        t.name = "stepper reset";
        t.letter = 'w';
        t.window = w;
        t.write = [w](int value, bool) {
            TypeOver(w->ValLam[4], QString::number(value));
            Click(w->ApplicaR);
        };
        t.shown = [w](int value, bool) {
            return w->LamDef[4]->text().trimmed() == QString::number(value)
                   || w->LamDef[5]->text().trimmed() == QString::number(value);
        };
        t.ecuByte = [this](bool) -> char& { return ecu->ram()[S.EcuParams.LambdaVars[4].RamAddr - 64]; };
        t.afterCase = [w] { w->LeggoTPS->stop(); };
        return t;
    }

    Target target(int k)
    {
        switch (k) {
        case 0: return cellTarget<LeggoEEPROM>('F');
        case 1: return cellTarget<LeggoRAM>('R');
        case 2: return tpsTarget();
        default: return stepperTarget();
        }
    }

    void closeTarget(const Target& t)
    {
        QPointer<TavoDialog> gone(t.window);
        UnloadWindow(t.window);
        ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
        settle();
    }
};

} // namespace

// Noise in a refusal's form 0.3 s after the request; the ECU's own
// acknowledgement `delay` after it: before the request's time-out it makes
// two replies to one request (out of step), after it, it comes while no
// request waits and puts the refusal taken in doubt. Either way the write
// may or may not be done, and says so; nothing of it is shown as written.
// A second write clicked at once waits for the line, and ends as the ECU
// answers it: refused (2 s late) or written.
TEST_F(AnswerInDoubt, NoiseLikeARefusalThenTheLateAcknowledgementThenASecondWrite)
{
    for (int k = 0; k < 4; ++k) {
        Target t = target(k);
        const bool sameValue = k >= 2; // the second write sets the same value
        const std::vector<QByteArray> noises =
            k < 2 ? std::vector<QByteArray>{"12", "o"} : std::vector<QByteArray>{"12"};
        int n = 0; // each case writes values of its own
        for (const QByteArray& noise : noises) {
            for (int delay : {1500, 6000, 8000}) {
                for (bool secondRefused : {true, false}) {
                    SCOPED_TRACE(t.name + " noise " + noise.toStdString() + " delay " + std::to_string(delay)
                                 + (secondRefused ? " refused" : " accepted"));
                    const int first = 100 + n, second = 60 + n;
                    ++n;
                    const uint8_t beforeSecond = t.ecuByte(true);
                    told.clear();
                    received.clear();
                    ecu->sim.setLateDelay(delay);
                    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
                    t.write(first, false);
                    ecu->run(300);
                    ecu->sim.sendRaw(Reply(t.letter, noise));
                    ASSERT_TRUE(idle(t.window, 6000));
                    EXPECT_FALSE(t.shown(first, false)) << "not shown as written";
                    if (delay < kCommandTimeoutMs) {
                        EXPECT_EQ(t.window->Segnalazione->text(), Txt(kOutOfStep));
                    }
                    else
                        EXPECT_EQ(t.window->Segnalazione->text(), Txt(t.refusedText));

                    // The second write, at once; the ECU refuses it 2 s late,
                    // or writes it.
                    if (secondRefused)
                        ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                    t.write(second, true);
                    ASSERT_TRUE(ecu->runUntil([this] { return received.size() == 2; }, 30000));
                    const qint64 secondAt = received.back();
                    if (secondRefused) {
                        ecu->run(2000);
                        ecu->sim.sendRaw(Reply(t.letter, "no"));
                    }
                    ASSERT_TRUE(ecu->runUntil(
                        [&] { return S.PendingCommand == PendIdle && TestClock::Now() > secondAt + 3000; }, 30000));
                    EXPECT_GE(TestClock::Now(), received.front() + delay) << "the late acknowledgement came";

                    // The first value reached the ECU; it was never shown as
                    // written, and the technician was told that it may be.
                    EXPECT_FALSE(t.shown(first, false)) << "the first value shown as written";
                    if (delay > kCommandTimeoutMs) {
                        EXPECT_TRUE(told.contains(Txt(kOutOfStep))) << told.join(" | ").toStdString();
                    }
                    if (secondRefused) {
                        EXPECT_EQ(t.window->Segnalazione->text(), Txt(t.refusedText));
                        EXPECT_FALSE(t.shown(second, true)) << "the refused value shown or filed";
                        EXPECT_EQ(uint8_t(t.ecuByte(false)), first);
                        if (!sameValue) {
                            EXPECT_EQ(uint8_t(t.ecuByte(true)), beforeSecond);
                        }
                    } else {
                        EXPECT_EQ(t.window->Segnalazione->text(), QString());
                        EXPECT_EQ(uint8_t(t.ecuByte(true)), second);
                        if (!sameValue) {
                            EXPECT_EQ(uint8_t(t.ecuByte(false)), first);
                        }
                        if (k != 2) {
                            EXPECT_TRUE(t.shown(second, true)) << "the written value shown";
                        }
                    }
                    t.afterCase();
                    settle();
                }
            }
        }
        closeTarget(t);
    }
}

// Noise in the form of an acknowledgement, the ECU's own refusal 3 s later:
// the write first passes for done, then the refusal comes while no request
// waits for it. The write is put in doubt: its value is no longer shown or
// filed as written, and the technician is told so; the line is unsure, so
// the next write waits for it to settle.
TEST_F(AnswerInDoubt, NoiseLikeAnAcknowledgementBeforeTheEcusRefusal)
{
    for (int k = 0; k < 4; ++k) {
        Target t = target(k);
        SCOPED_TRACE(t.name);
        const char before = t.ecuByte(false);
        told.clear();
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        t.write(77, false);
        ecu->run(200);
        ecu->sim.sendRaw(Reply(t.letter, "ok"));
        ASSERT_TRUE(idle(t.window, 2000));
        EXPECT_EQ(t.window->Segnalazione->text(), QString()) << "taken for done";
        if (k != 2) {
            EXPECT_TRUE(t.shown(77, false));
        }
        ecu->run(2800);
        ecu->sim.sendRaw(Reply(t.letter, "no"));
        ecu->run(300);
        EXPECT_EQ(uint8_t(t.ecuByte(false)), uint8_t(before));
        EXPECT_FALSE(t.shown(77, false)) << "the refused value still shown or filed";
        EXPECT_EQ(t.window->Segnalazione->text(), Txt(kOutOfStep));
        expectWhole(t.window->Segnalazione);
        EXPECT_EQ(told, QStringList{Txt(kOutOfStep)});
        t.afterCase();
        closeTarget(t);
    }
}

// The fault clear: the same noise before the ECU's refusal shows the faults
// read again, and says that they may or may not have been cleared.
TEST_F(AnswerInDoubt, AFaultClearPutInDoubtShowsTheFaultsAgain)
{
    Anomalie* w = open<Anomalie>();
    ASSERT_TRUE(idle(w, 10000));
    const QString first = w->ElencoAnomalie->item(1, 0)->text();
    ASSERT_FALSE(first.isEmpty());
    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
    Press(Qt::Key_F2);
    ecu->run(200);
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(idle(w, 2000));
    EXPECT_EQ(w->Segnalazione->text(), Txt(345));
    EXPECT_TRUE(w->ElencoAnomalie->item(1, 0)->text().isEmpty());
    ecu->run(2800);
    ecu->sim.sendRaw(Reply('i', "no"));
    ecu->run(300);
    EXPECT_EQ(w->ElencoAnomalie->item(1, 0)->text(), first);
    EXPECT_EQ(w->Segnalazione->text(), Txt(884));
    expectWhole(w->Segnalazione);
    EXPECT_EQ(told, QStringList{Txt(884)});
}

// The save's numberplate write (edition ZED, an S_OEM ECU): the image is
// filed; the same noise before the ECU's refusal leaves the numberplate
// told as may or may not be written.
TEST_F(AnswerInDoubt, ANumberplateWritePutInDoubtIsTold)
{
    Infile* w = open<Infile>();
    TypeCard(w);
    ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 32); // the blocks answered, then the numberplate not
    received.clear();
    Press(Qt::Key_F1);
    ASSERT_TRUE(ecu->runUntil([this] { return received.size() == 33; }, 20000));
    ASSERT_TRUE(ecu->sentText().last().startsWith('W'));
    ecu->run(200);
    ecu->sim.sendRaw(Reply('w', "ok"));
    ASSERT_TRUE(idle(w, 2000));
    EXPECT_EQ(w->Segnalazione->text(), Txt(312)) << "taken for done";
    ecu->run(2800);
    ecu->sim.sendRaw(Reply('w', "no"));
    ecu->run(300);
    EXPECT_EQ(w->Segnalazione->text(), Txt(865));
    expectWhole(w->Segnalazione);
    EXPECT_TRUE(told.contains(Txt(865))) << told.join(" | ").toStdString();
}

// Every wait is said where the technician looks, in a text that fits its
// line: an answer that has not come half a second after its request (viewer
// and cell editor), and a write held while an earlier request of its letter
// still awaits its reply, with how long it may still wait.
TEST_F(AnswerInDoubt, EveryWaitIsSaidOnScreen)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    ecu->sim.setLateDelay(2000);
    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    ModDati* e = writeCell(w, 10, 77);
    ecu->run(700);
    ASSERT_EQ(S.PendingCommand, PendViewerEepromWrite);
    for (QLabel* line : {w->Segnalazione, e->Segnalazione}) {
        EXPECT_EQ(line->text(), Txt(kWaitingForAnswer));
        expectWhole(line);
    }
    ASSERT_TRUE(idle(w, 6000));
    EXPECT_EQ(w->Segnalazione->text(), QString());
    EXPECT_EQ(uint8_t(ecu->eeprom()[10]), 77);

    // No answer at all: the write's request awaits its reply till its window
    // ends, and the next write of its letter waits for it, saying how long.
    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
    writeCell(w, 20, 66);
    ASSERT_TRUE(idle(w, 8000));
    e = writeCell(w, 30, 55);
    ecu->run(200);
    ASSERT_TRUE(FirstFrameHeld());
    const QString held = e->Segnalazione->text();
    EXPECT_TRUE(held == Txt(kWaitingForLine).arg(15) || held == Txt(kWaitingForLine).arg(14)) << held.toStdString();
    for (QLabel* line : {w->Segnalazione, e->Segnalazione}) {
        EXPECT_EQ(line->text(), held);
        expectWhole(line);
    }
    ASSERT_TRUE(ecu->runUntil([] { return !FirstFrameHeld(); }, 16000));
    ASSERT_TRUE(idle(w, 2000));
    EXPECT_EQ(uint8_t(ecu->eeprom()[30]), 55);
}

// While a write waits for the ECU its window is greyed, and what the
// technician reads there still stands out: the cell editor's value, the
// fault list's header and faults.
TEST_F(AnswerInDoubt, WhatAGreyedWindowShowsWhileItWaitsStillReads)
{
    LeggoEEPROM* viewer = readViewer<LeggoEEPROM>();
    ecu->sim.setLateDelay(2000);
    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    ModDati* e = writeCell(viewer, 10, 77);
    ecu->run(700);
    ASSERT_EQ(S.PendingCommand, PendViewerEepromWrite);
    ASSERT_FALSE(e->Dato->isEnabled());
    EXPECT_GE(contrast::Measure(e->Dato, 3).ratio, 4.5) << "the value";
    ASSERT_TRUE(idle(viewer, 6000));
    UnloadWindow(viewer);
    settle();

    Anomalie* w = open<Anomalie>();
    ASSERT_TRUE(idle(w, 30000));
    ASSERT_FALSE(w->ElencoAnomalie->item(1, 0)->text().isEmpty());
    ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    Press(Qt::Key_F2);
    ecu->run(700);
    ASSERT_EQ(S.PendingCommand, PendFaultClear);
    ASSERT_FALSE(w->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), Txt(kWaitingForAnswer));
    QTableWidget* list = w->ElencoAnomalie;
    const QImage shot = contrast::Shot(w);
    for (auto [row, column] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        const QRect cell = list->visualItemRect(list->item(row, column)).adjusted(2, 2, -2, -2);
        EXPECT_GE(contrast::MeasureIn(shot, list->viewport(), cell).ratio, 4.5);
    }
    ASSERT_TRUE(idle(w, 6000));
}

// The settings store says that the values act after a restart only once
// the ECU has taken them: not while it waits, not after a refusal; and
// after a wait for the line, still at its end.
TEST_F(AnswerInDoubt, TheRestartTextOnlyOnceTheStoreIsConfirmed)
{
    S.TuningPage = 5;
    Imposta* w = open<Imposta>();
    ASSERT_TRUE(idle(w, 10000));
    const QString restart = Txt(513);
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "stored");
        TypeAndLeave(w->ValInibiz[0], refused ? "7" : "6");
        if (refused)
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        Click(w->Applica[0]);
        bool early = false;
        ASSERT_TRUE(ecu->runUntil(
            [&] {
                early = early || (S.PendingCommand != PendIdle && w->Segnalazione->text() == restart);
                return idle(w, 0);
            },
            40000));
        EXPECT_FALSE(early) << "said while the store was still open";
        EXPECT_EQ(w->Segnalazione->text() == restart, !refused) << w->Segnalazione->text().toStdString();
        // The refusal leaves the line owing: the store after it is held
        // first, and still says the text at its end.
    }
}

// The T.P.S. page's close box gives up a write that waits for the line, as
// Esc does: nothing is ever sent, and the window says so.
TEST_F(AnswerInDoubt, TheTpsPagesCloseBoxGivesUpAHeldWrite)
{
    Target t = tpsTarget();
    auto* w = static_cast<Imposta*>(t.window);
    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
    t.write(50, false);
    ASSERT_TRUE(idle(w, 6000)); // no answer: the line is unsure
    const char before = t.ecuByte(false);
    t.write(60, false);
    ecu->run(200);
    ASSERT_TRUE(FirstFrameHeld());
    received.clear();
    ShowActive(w);
    w->close();
    ecu->run(100);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(w->Segnalazione->text(), Txt(kNotWritten));
    ecu->run(kLateReplyMs + kCommandTimeoutMs);
    EXPECT_TRUE(received.empty()) << ecu->sentText().join(' ').toStdString();
    EXPECT_EQ(t.ecuByte(false), before);
}

} // namespace TAVO_TEST_FILE
} // namespace
