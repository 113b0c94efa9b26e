// The whole program against the simulated ECU: the first live frame starts
// the initial readout, which times out (the ECU is not identified), and then
// every tick shows the engine's values in the live-data window, in ECU units
// and in physical units; when the ECU falls silent, the data time-out blanks
// them. The time-outs are fired once what they wait for has happened.
#include "core/Serial.h"
#include "app/Tavo.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/LeggoIn.h"
#include "ecusim/EcuSim.h"
#include "live/Grafici.h"
#include "platform/CommControl.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedLive);

using ecusim::EcuSim;

namespace {

QString Right(const QString& text, int n)
{
    return (QString(n, ' ') + text).right(n);
}

// What the value labels must show for a frame, worked out here from the
// frame's layout: positions 3-6 revs, 7-9 lambda, 13-15 T.P.S., 16-18 gas
// level, 19-21 stepper, 22 working area, 23 pumping, 25 rich/lean.
struct Expected {
    QStringList ecu, physical;
};
Expected LabelsFor(const QByteArray& frame)
{
    auto field = [&frame](int pos, int width) { return QString::fromLatin1(frame.mid(pos - 1, width)); };
    auto mv = [](const QString& raw) { return Right(QString::number(std::lround(5000.0 * raw.toInt() / 255.0)), 8); };
    const QString revs = QString::number(field(3, 4).toInt());
    const QString lambda = field(7, 3), tps = field(13, 3), gas = field(16, 3), step = field(19, 3);
    const QString richLean = field(25, 1);
    const QStringList areas = {"NORMAL", "CUT-OFF", "F.LOAD", "OUT-OF-R", "IDLING", "CO RET."};
    const QString area = (areas.value(field(22, 1).toInt()) + "        ").left(8);
    const QString pumping = field(23, 1) == "1" ? "PUMPING " : "        ";
    Expected e;
    e.ecu = {Right(revs, 4), " " + lambda + " " + richLean, " " + tps, " " + gas, " " + step, area, pumping};
    e.physical = {Right(revs, 8), mv(lambda) + " " + richLean, mv(tps), mv(gas), Right(QString::number(step.toInt()), 8),
                  area, pumping};
    return e;
}

QStringList Shown(const Grafici* g)
{
    QStringList out;
    for (int k = 0; k <= 6; ++k)
        out << g->DatiMot[k]->text();
    return out;
}

} // namespace

TEST(LiveLink, ValuesFromTheSimulatedEcuAfterAFailedReadout)
{
    SimEnv s({}, 100);
    EcuSim& sim = s.sim;
    sim.setFault(EcuSim::Fault::NoReply); // the readout gets no answer
    ASSERT_TRUE(s.linked);
    QList<QByteArray> sent;
    QObject::connect(&sim, &EcuSim::frameSent, [&sent](const QByteArray& f) {
        if (f.size() > 1 && f[1] == 'D')
            sent << f;
    });

    Tavo& main = s.startProgram(100); // the program's own tick
    ASSERT_TRUE(Telefono().PortOpen());
    Grafici* g = LiveDataWindow();
    ASSERT_NE(g, nullptr);

    // The first live frame starts the readout and its progress window.
    ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendInitialRead; }, 2000));
    LeggoIn* progress = FindWindow<LeggoIn>();
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(main.isEnabled());
    EXPECT_EQ(S.CurrentSample[0].SampleNumber, 0);
    ASSERT_TRUE(WaitFor([&sim] { return sim.commandLog().join("\n").contains("L000016"); }, 1000));

    // Its 5-second time-out ends it; its OK button gives the main window back.
    EXPECT_EQ(Timers().TimeOutComandi.interval(), 5000);
    Timers().TimeOutComandi.fire();
    ASSERT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(S.InitialReadoutDue);
    EXPECT_EQ(progress->Segnalazione->text(), "Initial readout: interrupted!");
    ASSERT_TRUE(progress->Esci->isVisible());
    progress->Esci->click();
    EXPECT_TRUE(main.isEnabled());
    sim.clearFaults();

    // From now on the frames are samples, shown every tick.
    ASSERT_TRUE(WaitFor([] { return S.CurrentSample[0].SampleNumber >= 3; }, 2000));
    EXPECT_TRUE(S.LiveDataSeen);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(S.EcuVariant, -1); // still unidentified
    EXPECT_EQ(S.UnitSystem, 1);

    auto checkShown = [&](bool physical, int samples) {
        int matched = 0;
        int last = S.CurrentSample[1].SampleNumber;
        QElapsedTimer t;
        t.start();
        while (matched < samples && t.elapsed() < 4000) {
            Pump(5);
            const int n = S.CurrentSample[1].SampleNumber; // the sample last shown
            if (n == last)
                continue;
            last = n;
            const QStringList shown = Shown(g);
            bool known = false;
            for (const QByteArray& f : sent) {
                const Expected e = LabelsFor(f);
                if ((physical ? e.physical : e.ecu) == shown) {
                    known = true;
                    break;
                }
            }
            EXPECT_TRUE(known) << shown.join('|').toStdString();
            ++matched;
        }
        EXPECT_EQ(matched, samples);
    };
    checkShown(false, 15);

    g->Visualizzo[0]->click(); // to physical units
    EXPECT_EQ(S.UnitSystem, 0);
    EXPECT_EQ(g->LabMot[1]->text(), "Lambda ox. sensor (mV)");
    checkShown(true, 15);

    // The graphs follow: revs stand in pane 0 and have been plotted.
    EXPECT_EQ(S.PaneChannels[0].Channel, 0);
    EXPECT_GT(g->GraficoC[0]->DrawCount(), 0);

    // The ECU falls silent: at the data time-out nothing it showed last is
    // left to look live.
    ASSERT_TRUE(s.fallSilent()); // a frame on its way is shown first
    EXPECT_NE(Shown(g).join(""), "");
    ASSERT_TRUE(Timers().TimeOutDati.enabled());
    Timers().TimeOutDati.fire();
    Settle(); // what the reset posted has run
    EXPECT_EQ(Shown(g), QStringList(7, QString()));
    EXPECT_EQ(S.CurrentSample[1].SampleNumber, -1);
}

} // namespace TAVO_TEST_FILE
} // namespace
