// Single writes whose answer cannot be trusted at once, through the memory
// viewers and the fault list on the tests' clock:
// - an earlier write answered 5.5 to 30 s after its request (after its
//   time-out, before, during or past the next write's wait for the line),
//   then a write the ECU refuses;
// - line noise in the form of a refusal before a slow ECU's real
//   acknowledgement, then a write the ECU refuses.
// Nothing the ECU refused is ever shown or stored as written: each write
// ends written, refused, or with a text saying that it may or may not be
// written, and why.
#include "core/Commands.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "ecu/ClockedProgram.h"
#include "ecu/HexImage.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ViewerState.h"
#include "memview/ModDati.h"
#include "settings/Anomalie.h"
#include "support/CellEditor.h"
#include "support/Typing.h"
#include "support/WindowFit.h"
#include "platform/System.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <type_traits>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedViewers);

using namespace clocked;

namespace {

constexpr int kRefused = 232, kNoAnswer = 858, kOutOfStep = 859, kWaiting = 857, kNotWritten = 867;

// What a write answered after the wait says: the next write's first frame
// goes out once the late reply has come and the line has settled (2 s), or
// 20 s after the earlier request. A late reply before then leaves the next
// write's refusal its own; one after it but within the next request's
// time-out makes two replies to one request (out of step); one later still
// leaves the next write unanswered.
int expectedText(int delay)
{
    if (delay < kLateReplyMs + kCommandTimeoutMs)
        return kRefused;
    if (delay < kLateReplyMs + 2 * kCommandTimeoutMs)
        return kOutOfStep;
    return kNoAnswer;
}

// The delays: the earlier sweep (5.5 to 15 s) and the later one, past the
// wait, none on a boundary of expectedText.
std::vector<int> lateDelays()
{
    std::vector<int> delays;
    for (int d = 5500; d <= 15000; d += 500)
        delays.push_back(d);
    for (int d : {16000, 17500, 19000, 19900, 20300, 21000, 22000, 23000, 24500, 25500, 27000, 30000})
        delays.push_back(d);
    return delays;
}

class LateAcknowledgement : public ClockedLink {
protected:
    // Live frames keep the link alive, and a test here spends minutes of
    // the line's time waiting: two a second are enough.
    int LiveMs() const override { return 500; }

    // A write of cell 10 answered `delay` ms after its request: its
    // time-out says that the value may or may not be written; returns when
    // the acknowledgement comes on the tests' clock.
    qint64 lateCellWrite(MemoryViewer* viewer, int delay, const QString& value)
    {
        ecu->sim.setLateDelay(delay);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        received.clear();
        WriteCell(viewer, 10, value);
        EXPECT_TRUE(says(viewer, kNoAnswer, 6000)) << viewer->Segnalazione->text().toStdString();
        EXPECT_EQ(received.size(), 1u);
        return received.empty() ? 0 : received.front() + delay;
    }

    // Runs the clock past the late acknowledgement and until nothing waits.
    void runPast(qint64 lateAt)
    {
        ASSERT_TRUE(ecu->runUntil([lateAt] { return S.PendingCommand == PendIdle && TestClock::Now() > lateAt + 3000; },
                                  60000));
    }

    // The ECU's byte of cell 10 of the viewer's memory.
    static char& ecuCell(LineEcu& e, char memory) { return memory == 'R' ? e.ram()[10] : e.eeprom()[10]; }

    // The viewer shows cell 10 as `value` (decimal), or files it so in its
    // image (two hex digits).
    bool shownAndFiled(MemoryViewer* w, int value)
    {
        const QString image = w->Memory() == 'R' ? ViewerRamImageName : ViewerEepromImageName;
        return w->ValueBox(0, 10)->text().trimmed() == QString::number(value)
               || env.readFile(image).mid(20, 2) == QByteArray::number(value, 16).toUpper();
    }

    // Cell 10 written with 77 answered late, then 66, which the ECU
    // refuses, written at once: what each delay leaves.
    template <typename Viewer> void lateThenRefused(char memory)
    {
        Viewer* w = readViewer<Viewer>();
        for (int delay : lateDelays()) {
            SCOPED_TRACE(delay);
            const char before = ecuCell(*ecu, memory);
            const qint64 lateAt = lateCellWrite(w, delay, "77");
            WriteCell(w, 10, "66"); // at once
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
            runPast(lateAt);
            EXPECT_EQ(w->Segnalazione->text(), Txt(expectedText(delay)));
            EXPECT_EQ(uint8_t(ecuCell(*ecu, memory)), 77) << "the late write took";
            EXPECT_FALSE(shownAndFiled(w, 66)) << "the refused value shown or filed";
            ecuCell(*ecu, memory) = before;
            settle(); // nothing more comes
        }
    }
};

} // namespace

TEST_F(LateAcknowledgement, AWriteTheEcuRefusesAfterALateReplyIsNeverShownAsDone_Eeprom)
{
    lateThenRefused<LeggoEEPROM>('F');
}

TEST_F(LateAcknowledgement, AWriteTheEcuRefusesAfterALateReplyIsNeverShownAsDone_Ram)
{
    lateThenRefused<LeggoRAM>('R');
}

TEST_F(LateAcknowledgement, AFaultClearTheEcuRefusesIsNeverShownAsDone)
{
    const QByteArray faults = ecu->sim.eeprom().mid(240, 5);
    ASSERT_NE(faults, QByteArray(5, char(0xFF)));
    LeggoEEPROM* viewer = readViewer<LeggoEEPROM>();
    for (int delay : lateDelays()) {
        SCOPED_TRACE(delay);
        const qint64 lateAt = lateCellWrite(viewer, delay, "77");
        // Defects opened at once; its read, then its clear, which the ECU
        // refuses.
        ShowActive(viewer);
        Anomalie* w = open<Anomalie>();
        ASSERT_TRUE(ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, 60000));
        if (delay >= kLateReplyMs + kCommandTimeoutMs) {
            // Its read met the late reply: it failed, and is read again.
            EXPECT_NE(w->Segnalazione->text(), QString());
            QPointer<Anomalie> gone(w);
            UnloadWindow(w);
            ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
            settle();
            w = open<Anomalie>();
            ASSERT_TRUE(ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, 60000));
        }
        ASSERT_FALSE(w->ElencoAnomalie->item(1, 0)->text().isEmpty());
        ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        Press(Qt::Key_F2);
        runPast(lateAt);
        EXPECT_EQ(w->Segnalazione->text(), Txt(346)) << "refused";
        EXPECT_FALSE(w->ElencoAnomalie->item(1, 0)->text().isEmpty()) << "the list stays";
        EXPECT_EQ(ecu->sim.eeprom().mid(240, 5), faults);
        QPointer<Anomalie> gone(w);
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
        settle();
    }
}

// A slow ECU's acknowledgement 1 to 4.5 s after the request, line noise
// 0.3 s after the request. Noise without a reply's form (an empty
// acknowledgement) changes nothing: the write is done. Noise in the form of
// a refusal followed by the real acknowledgement is two replies to one
// request: the write may or may not be done, and says so; the next write,
// which the ECU refuses, waits for the line and is refused, never done on
// the first write's acknowledgement.
TEST_F(LateAcknowledgement, NoiseLikeARefusalNeverLetsARefusedWritePass)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    for (const QByteArray& noise : {QByteArray("\x02i12\x03"), QByteArray("\x02i\x03")}) {
        const bool refusalForm = noise.size() > 3;
        for (int delay : {1000, 2000, 3000, 4500}) {
            SCOPED_TRACE(std::to_string(delay) + (refusalForm ? " refusal form" : " empty"));
            const char before = ecu->eeprom()[10];
            ecu->sim.setLateDelay(delay);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
            WriteCell(w, 10, "77");
            ecu->run(300);
            ecu->sim.sendRaw(noise);
            ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 6000));
            ecu->run(500);
            EXPECT_EQ(uint8_t(ecu->eeprom()[10]), 77);
            if (refusalForm) {
                EXPECT_EQ(w->Segnalazione->text(), Txt(kOutOfStep));
                expectWhole(w->Segnalazione);
                EXPECT_FALSE(shownAndFiled(w, 77)) << "not shown as written";
            } else {
                EXPECT_EQ(w->Segnalazione->text(), QString());
                EXPECT_TRUE(shownAndFiled(w, 77));
            }

            ModDati* e = WriteCell(w, 10, "66");
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
            if (refusalForm) {
                // The line is unsure: the write waits, saying so where the
                // technician looks.
                ecu->run(200);
                EXPECT_EQ(e->Segnalazione->text(), Txt(kWaiting));
                EXPECT_EQ(w->Segnalazione->text(), Txt(kWaiting)) << "never the earlier failure";
                expectWhole(e->Segnalazione);
            }
            ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 30000));
            EXPECT_EQ(w->Segnalazione->text(), Txt(kRefused));
            EXPECT_FALSE(shownAndFiled(w, 66));
            EXPECT_EQ(uint8_t(ecu->eeprom()[10]), 77);
            ecu->eeprom()[10] = before;
            settle();
        }
    }
}

// While a write waits for the line, the technician may give it up: Esc in
// the cell editor, or the viewer closed. Nothing is sent, ever; the window
// says that nothing was written.
TEST_F(LateAcknowledgement, AWriteGivenUpWhileItWaitsIsNeverSent)
{
    for (bool closeViewer : {false, true}) {
        SCOPED_TRACE(closeViewer ? "viewer closed" : "Esc");
        LeggoEEPROM* w = readViewer<LeggoEEPROM>();
        lateCellWrite(w, 40000, "77"); // its reply never comes in time
        const char before = ecu->eeprom()[10];
        ModDati* e = WriteCell(w, 10, "66");
        ecu->run(200);
        ASSERT_TRUE(FirstFrameHeld());
        EXPECT_EQ(e->Segnalazione->text(), Txt(kWaiting));
        received.clear();
        QPointer<ModDati> editor(e);
        QPointer<LeggoEEPROM> viewer(w);
        if (closeViewer) {
            ShowActive(w);
            QApplication::setActiveWindow(w);
            w->close();
        } else {
            QTest::keyClick(e->Dato, Qt::Key_Escape);
        }
        ecu->run(100);
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_TRUE(editor.isNull());
        if (!closeViewer) {
            EXPECT_EQ(w->Segnalazione->text(), Txt(kNotWritten));
            EXPECT_TRUE(w->isEnabled());
            EXPECT_FALSE(BusyCursorShown());
        } else {
            EXPECT_TRUE(viewer.isNull() || WindowGoing(viewer));
        }
        ecu->run(45000); // the late reply, and long past the wait
        EXPECT_TRUE(received.empty()) << "sent: " << ecu->sentText().join(' ').toStdString();
        EXPECT_EQ(ecu->eeprom()[10], before);
        if (viewer)
            UnloadWindow(viewer);
        settle();
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
