// Single writes whose answer comes late or is in doubt, through the memory
// viewers and the fault list on the tests' clock:
// - an earlier write answered 5.5 to 30 s after its request (after its
//   time-out, before or after the next write's request), then a write the
//   ECU refuses;
// - line noise in the form of a refusal before a slow ECU's real
//   acknowledgement, then a write the ECU refuses.
// Nothing the ECU refused is ever shown or stored as written once the line
// has had its say: a write that got no answer, or whose answer a later reply
// contradicts, is read back from the ECU, and the cell shows what the ECU
// holds, or "?" where it could not be read.
#include "core/Commands.h"
#include "core/ReadBack.h"
#include "core/Settlement.h"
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

// (kRefused: a viewer's write the ECU refused.)
constexpr int kRefused = 927, kNoAnswer = 858, kChecking = 895, kReadingBack = 959, kNotWritten = 867;

// The delays: the earlier sweep (5.5 to 15 s), the later one up to the end
// of the request's window (30 s), and one past it.
std::vector<int> lateDelays()
{
    std::vector<int> delays;
    for (int d = 5500; d <= 15000; d += 500)
        delays.push_back(d);
    for (int d : {16000, 17500, 19000, 19900, 20300, 21000, 22000, 23000, 24500, 25500, 27000, 29500, 31000})
        delays.push_back(d);
    return delays;
}

constexpr int kWindow = kCommandTimeoutMs + kLateReplyMs;

class LateAcknowledgement : public ClockedLink {
protected:
    // Live frames keep the link alive, and a test here spends minutes of
    // the line's time waiting: two a second are enough.
    int LiveMs() const override { return 500; }

    // A write of cell 10 answered `delay` ms after its request: at its
    // time-out the window says that the ECU is read back (no verdict of its
    // own), and the read-back goes out; returns when the acknowledgement
    // comes on the tests' clock.
    qint64 lateCellWrite(MemoryViewer* viewer, int delay, const QString& value)
    {
        ecu->sim.setLateDelay(delay);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        received.clear();
        WriteCell(viewer, 10, value);
        EXPECT_TRUE(ecu->runUntil([this] { return S.PendingCommand == PendIdle && received.size() >= 2; }, 6000));
        EXPECT_EQ(viewer->Segnalazione->text(), Txt(kChecking));
        EXPECT_EQ(received.size(), 2u) << ecu->sentText().join(' ').toStdString();
        return received.empty() ? 0 : received.front() + delay;
    }

    // Runs the clock past the late acknowledgement and until nothing waits
    // or is left to read back.
    void runPast(qint64 lateAt)
    {
        ASSERT_TRUE(ecu->runUntil(
            [lateAt] { return S.PendingCommand == PendIdle && !ReadBackWaiting() && TestClock::Now() > lateAt + 3000; },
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

    // Cell 10 shows and files what the ECU holds, or "?" where it could not
    // be read back (then a notice said so).
    bool truthful(MemoryViewer* w, char memory)
    {
        const QString box = w->ValueBox(0, 10)->text().trimmed();
        if (box == "?")
            return told.join('\n').contains(Txt(904).arg("EEPROM 10").mid(9)) || told.join('\n').contains(Txt(904).arg("RAM 74").mid(6));
        const uint8_t held = uint8_t(ecuCell(*ecu, memory));
        const QString image = memory == 'R' ? ViewerRamImageName : ViewerEepromImageName;
        return box == QString::number(held)
               && env.readFile(image).mid(20, 2) == QByteArray::number(held, 16).toUpper().rightJustified(2, '0');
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
            EXPECT_EQ(uint8_t(ecuCell(*ecu, memory)), 77) << "the late write took";
            EXPECT_FALSE(shownAndFiled(w, 66)) << "the refused value shown or filed";
            EXPECT_TRUE(truthful(w, memory)) << w->ValueBox(0, 10)->text().toStdString();
            // What the window says in the end, and what was told. The write
            // without an answer (77) is read back: the ECU answers in order,
            // so its read-back's reply comes after the late acknowledgement;
            // it stands when that comes within the read-back's time-out, and
            // replaces what was told when it comes later.
            // Past the write's window the acknowledgement is taken for the
            // next write (66), whose refusal then puts that in doubt.
            const QString name = Txt(memory == 'R' ? 966 : 965);
            if (delay < kWindow) {
                EXPECT_EQ(w->Segnalazione->text(), Txt(kRefused)) << "the last write's verdict";
                ASSERT_FALSE(told.isEmpty());
                // (Told unknown first, then the value: found by the read
                // made again once the late acknowledgement came, or, where
                // that write was told again without a read of its own (a box
                // between), given by the first read's own late reply, with
                // nothing read again. The correction says which.)
                const int head = told.size() > 2 ? kCorrectionLateRead : kCorrectionReadAgain;
                EXPECT_EQ(told.last(), AsTold(Txt(kOneAsWrittenText).arg(name), told.size() > 1, head))
                    << told.join(" | ").toStdString(); // a cell: the one value
                if (delay >= 2 * kCommandTimeoutMs)
                    EXPECT_TRUE(told.first().startsWith(Txt(946).arg(name))) << told.join(" | ").toStdString();
                else
                    EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
            } else {
                // The notice names 66, not stored.
                EXPECT_EQ(w->Segnalazione->text(), Txt(905));
                ASSERT_FALSE(told.isEmpty());
                const QString cell = CellsName(memory == 'R' ? 'W' : 'I', memory == 'R' ? 74 : 10);
                EXPECT_EQ(told.last(), Txt(896).arg(name) + "\n" + Txt(926).arg(cell, "77", "66"))
                    << told.join(" | ").toStdString();
            }
            expectWhole(w->Segnalazione);
            told.clear();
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
// a refusal is taken for the answer and told at once; the real
// acknowledgement, whichever request it is then taken for, puts it in doubt
// and it is read back. The next write, which the ECU refuses, is never shown
// as done.
TEST_F(LateAcknowledgement, NoiseLikeARefusalNeverLetsARefusedWritePass)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    int value = 70; // each case writes a value of its own
    for (const QByteArray& noise : {QByteArray("\x02i12\x03"), QByteArray("\x02i\x03")}) {
        const bool refusalForm = noise.size() > 3;
        for (int delay : {1000, 2000, 3000, 4500}) {
            SCOPED_TRACE(std::to_string(delay) + (refusalForm ? " refusal form" : " empty"));
            const char before = ecu->eeprom()[10];
            const int first = ++value;
            told.clear();
            ecu->sim.setLateDelay(delay);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
            WriteCell(w, 10, QString::number(first));
            const qint64 at = TestClock::Now();
            ecu->run(300);
            ecu->sim.sendRaw(noise);
            ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 6000));
            if (refusalForm) {
                EXPECT_LE(TestClock::Now() - at, 1000) << "a refusal is told as it comes";
                EXPECT_EQ(w->Segnalazione->text(), Txt(kRefused));
                EXPECT_FALSE(shownAndFiled(w, first)) << "not shown as written";
            }
            ecu->run(500);

            WriteCell(w, 10, "66");
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
            runPast(at + delay);
            EXPECT_FALSE(shownAndFiled(w, 66)) << "the refused value shown or filed";
            EXPECT_EQ(uint8_t(ecu->eeprom()[10]), first);
            EXPECT_TRUE(truthful(w, 'F')) << w->ValueBox(0, 10)->text().toStdString();
            if (refusalForm) {
                EXPECT_FALSE(told.isEmpty()) << "the refusal taken was never put right";
            } else {
                EXPECT_EQ(w->Segnalazione->text(), Txt(kRefused));
                EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
            }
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
        // The cell of the write without an answer is being read back: the
        // held write counts down the most it may wait (that write's window)
        // and says that Esc gives it up.
        EXPECT_EQ(e->Segnalazione->text(), Txt(kReadingBack).arg(kLateReplyMs / 1000));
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
