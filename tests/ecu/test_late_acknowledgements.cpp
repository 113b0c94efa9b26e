// Single writes after a write whose acknowledgement came late: a cell of the
// EEPROM viewer written, its acknowledgement 5.5 to 15 s after the request
// (after its time-out). The next write, which the ECU refuses (a second
// write of that cell, the fault list's clear), is never taken as done on the
// late acknowledgement: the window says that it was refused, and shows
// nothing the ECU does not hold.
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "ecu/ClockedProgram.h"
#include "ecu/HexImage.h"
#include "memview/LeggoEEPROM.h"
#include "memview/ViewerState.h"
#include "memview/ModDati.h"
#include "settings/Anomalie.h"
#include "support/Typing.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedViewers);

using namespace clocked;

namespace {

class LateAcknowledgement : public ClockedLink {
protected:
    // The viewer read from the ECU, on show.
    LeggoEEPROM* readViewer()
    {
        LeggoEEPROM* w = open<LeggoEEPROM>();
        w->MenuF[3]->trigger();
        EXPECT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle && S.ImageFromEcu; }, 10000));
        return w;
    }

    // The cell editor as a double-click on cell `cell`'s box opens it
    // (without running it modal), the value typed in it and saved.
    void writeCell(LeggoEEPROM* viewer, int cell, const QString& value)
    {
        ShowActive(viewer);
        QApplication::setActiveWindow(viewer);
        auto* e = new ModDati(viewer);
        e->Prepare(viewer, cell, viewer->ValueBox(0, cell)->text());
        ShowActive(e);
        QApplication::setActiveWindow(e);
        ASSERT_EQ(QApplication::focusWidget(), e->Dato);
        QTest::keyClick(e->Dato, Qt::Key_Space);
        QTest::keyClicks(e->Dato, value);
        QTest::mouseClick(e->Salva, Qt::LeftButton);
    }

    // A write of byte 10 answered `delay` ms after its request: its
    // time-out says that the value may or may not be written; returns when
    // the acknowledgement comes on the tests' clock.
    qint64 lateCellWrite(LeggoEEPROM* viewer, int delay, const QString& value)
    {
        ecu->sim.setLateDelay(delay);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        received.clear();
        writeCell(viewer, 10, value);
        EXPECT_TRUE(says(viewer, 858, 6000)) << viewer->Segnalazione->text().toStdString();
        EXPECT_EQ(received.size(), 1u);
        return received.empty() ? 0 : received.front() + delay;
    }

    // Runs the clock past the late acknowledgement and until nothing waits.
    void runPast(qint64 lateAt)
    {
        ASSERT_TRUE(ecu->runUntil([lateAt] { return S.PendingCommand == PendIdle && TestClock::Now() > lateAt + 3000; },
                                  40000));
    }
};

} // namespace

TEST_F(LateAcknowledgement, ASecondWriteTheEcuRefusesIsNeverShownAsDone)
{
    LeggoEEPROM* w = readViewer();
    const QByteArray before = ecu->sim.eeprom().mid(10, 1);
    for (int delay = 5500; delay <= 15000; delay += 500) {
        SCOPED_TRACE(delay);
        const qint64 lateAt = lateCellWrite(w, delay, "77");
        writeCell(w, 10, "66"); // at once
        ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        runPast(lateAt);
        EXPECT_EQ(w->Segnalazione->text(), Txt(232)) << "refused";
        EXPECT_EQ(uint8_t(ecu->sim.eeprom().at(10)), 77) << "the late write took";
        EXPECT_NE(w->ValueBox(0, 10)->text().trimmed(), "66");
        EXPECT_NE(env.readFile(ViewerEepromImageName).mid(20, 2), "42") << "66 in the image";
        ecu->sim.eeprom().replace(10, 1, before);
    }
}

TEST_F(LateAcknowledgement, AFaultClearTheEcuRefusesIsNeverShownAsDone)
{
    const QByteArray faults = ecu->sim.eeprom().mid(240, 5);
    ASSERT_NE(faults, QByteArray(5, char(0xFF)));
    LeggoEEPROM* viewer = readViewer();
    for (int delay = 5500; delay <= 15000; delay += 500) {
        SCOPED_TRACE(delay);
        const qint64 lateAt = lateCellWrite(viewer, delay, "77");
        // Defects opened at once; its read, then its clear, which the ECU
        // refuses.
        ShowActive(viewer);
        Anomalie* w = open<Anomalie>();
        ASSERT_TRUE(ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, 30000));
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
    }
}
