// Transfers on a noisy line: after every live frame 100 bytes of noise, 3 %
// of them STX or ETX, and every fifth tick a burst of garbage frames that
// begin with each reply letter. The ECU's own frames stay whole. Noise is
// never a reply: the readout takes its 32 ticks, and every transfer ends as
// on a quiet line, with exactly the ECU's data or exactly the frames typed.
// Each test runs under three seeds of noise, on the tests' clock.
#include "core/FrameCutter.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "ecu/ArchivedImage.h"
#include "ecu/ClockedProgram.h"
#include "ecu/HexImage.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "settings/Anomalie.h"
#include "settings/Imposta.h"
#include "support/Typing.h"
#include "tuning/MessaP.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using namespace clocked;

namespace {

class NoisyLine : public ClockedLink, public ::testing::WithParamInterface<quint32> {
protected:
    void BeforeConnecting() override
    {
        // Pumping values that pass the page's check, in EEPROM and RAM.
        for (bool eeprom : {true, false}) {
            auto put = [&](int eeAddress, int ramAddress, int v, int n = 1) {
                eeprom ? ecu->putEe(eeAddress, v, n) : ecu->putRam(ramAddress, v, n);
            };
            put(221, 360, 10);
            put(220, 557, 51);
            put(222, 558, 1000, 2);
            put(10, 575, 1);
            for (int r = 0; r < 5; ++r) {
                put(208 + 2 * r, 502 + 2 * r, 13);
                put(209 + 2 * r, 503 + 2 * r, 20);
            }
        }
    }
    // The ECU connected on a quiet line; the noise starts then.
    void SetUp() override
    {
        ClockedLink::SetUp();
        noisy(true);
    }

    void noisy(bool on) { ecu->sim.setLineNoise(on ? 100 : 0, 3, on, GetParam()); }

    // The operation on the line has ended and its window is usable again.
    bool idle(QWidget* w, qint64 ms = 20000)
    {
        return ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }

    // What `w` shows in its boxes, in the order of its children.
    static QStringList shown(QWidget* w)
    {
        QStringList texts;
        for (const QLineEdit* box : w->findChildren<QLineEdit*>())
            texts << box->objectName() + "=" + box->text();
        return texts;
    }

    // The frames the ECU received while `act` ran and the line settled.
    template <typename Act> QStringList framesOf(QWidget* w, Act act)
    {
        ecu->sent.clear();
        act();
        EXPECT_TRUE(idle(w));
        return ecu->sentText();
    }

    template <typename W> void close(W* w)
    {
        QPointer<W> watch(w);
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&watch] { return watch.isNull(); }, 2000));
    }
};

// The noise there already as the ECU is connected and read.
class NoisyConnection : public NoisyLine {
protected:
    void BeforeConnecting() override
    {
        NoisyLine::BeforeConnecting();
        noisy(true);
    }
};

} // namespace

TEST_P(NoisyConnection, TheReadoutTakesItsTicksAndReadsTheEcuExactly)
{
    ASSERT_EQ(readout.size(), 32u);
    // One reply a tick of 100 ms, as on a quiet line.
    EXPECT_LE(readout.back() - readout.front() + 100, qint64(1.2 * 32 * 100));
    EXPECT_EQ(env.readFile(InitialImageName), EcuSim::toHexImage(ecu->sim.eeprom()));
    EXPECT_EQ(S.EcuVariant, 0);
}

TEST_P(NoisyLine, SaveProgrammingAndInitialisingAreExact)
{
    {
        Infile* w = open<Infile>();
        TypeCard(w);
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, 312, 20000)) << w->Segnalazione->text().toStdString();
        EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), EcuSim::toHexImage(ecu->sim.eeprom()));
        close(w);
    }
    {
        const QByteArray archived = ArchivedBytes();
        AddCard(env, "Lancia", "Y", "CD34", archived);
        const QByteArray before = ecu->sim.eeprom();
        Programma* w = open<Programma>();
        const QList<QListWidgetItem*> card = w->NomeEsi->findItems("CD34", Qt::MatchStartsWith);
        ASSERT_EQ(card.size(), 1);
        const int row = w->NomeEsi->row(card.front());
        ClickLine(w->ElencoEsi, row);
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, 316, 20000)) << w->Segnalazione->text().toStdString();
        EXPECT_EQ(ecu->sim.eeprom(), Programmed(before, archived));
        close(w);
    }
    {
        const QByteArray before = ecu->sim.eeprom();
        InEEPROM* w = open<InEEPROM>();
        Press(Qt::Key_F1);
        Press(Qt::Key_F5);
        ASSERT_TRUE(says(w, 458, 20000)) << w->Segnalazione->text().toStdString();
        const QByteArray after = ecu->sim.eeprom();
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(after[i], i >= 256 && i <= 319 ? before[i] : char(0xFF)) << "byte " << i;
    }
    EXPECT_TRUE(told.filter(Txt(853)).isEmpty() && told.filter(Txt(854)).isEmpty()) << told.join(" | ").toStdString();
}

TEST_P(NoisyLine, TheViewersReadTheMemoriesExactly)
{
    {
        LeggoEEPROM* w = open<LeggoEEPROM>();
        w->MenuF[3]->trigger();
        ASSERT_TRUE(idle(w));
        EXPECT_TRUE(w->Segnalazione->text().isEmpty()) << w->Segnalazione->text().toStdString();
        EXPECT_EQ(env.readFile(ViewerEepromImageName), EcuSim::toHexImage(ecu->sim.eeprom()));
        close(w);
    }
    LeggoRAM* w = open<LeggoRAM>();
    w->MenuF[0]->trigger();
    ASSERT_TRUE(idle(w));
    EXPECT_TRUE(w->Segnalazione->text().isEmpty()) << w->Segnalazione->text().toStdString();
    EXPECT_EQ(env.readFile(ViewerRamImageName), EcuSim::toHexImage(ecu->sim.ram()));
}

// The identification, a tuning page and a settings page read on the noisy
// line show what they show when read on a quiet one; their stores send the
// frames they send on a quiet line, and end as well.
TEST_P(NoisyLine, ReadsAndStoresOfTheParameterWindowsAreExact)
{
    auto readTwice = [this](auto opener) {
        noisy(false);
        QWidget* quiet = opener();
        EXPECT_TRUE(idle(quiet));
        const QStringList expected = shown(quiet);
        UnloadWindow(quiet);
        ecu->run(500);
        noisy(true);
        QWidget* w = opener();
        EXPECT_TRUE(idle(w));
        EXPECT_EQ(shown(w), expected);
        return w;
    };
    {
        QWidget* w = readTwice([this] { return open<Ident>(); });
        close(w);
    }
    {
        auto* w = static_cast<MessaP*>(readTwice([this] {
            S.TuningPage = 4;
            return open<MessaP>();
        }));
        const QStringList frames = framesOf(w, [w] { Click(w->InMemor); });
        EXPECT_EQ(frames.size(), 28) << told.join(" | ").toStdString() << w->Segnalazione->text().toStdString();
        EXPECT_NE(w->Segnalazione->text(), Txt(232));
        noisy(false);
        EXPECT_EQ(framesOf(w, [w] { Click(w->InMemor); }), frames);
        close(w);
    }
    auto* w = static_cast<Imposta*>(readTwice([this] {
        S.TuningPage = 5;
        return open<Imposta>();
    }));
    noisy(true);
    TypeAndLeave(w->ValInibiz[0], "7");
    TypeAndLeave(w->ValInibiz[1], "8");
    const QStringList frames = framesOf(w, [w] { Click(w->Applica[0]); });
    EXPECT_EQ(frames, QStringList({"I1240020007", "I1260020008"}));
    EXPECT_EQ(ecu->sim.eeprom().mid(124, 4), QByteArray("\x00\x07\x00\x08", 4));
    EXPECT_NE(w->Segnalazione->text(), Txt(232));
}

TEST_P(NoisyLine, TheFaultListIsReadAndClearedExactly)
{
    Anomalie* w = open<Anomalie>();
    ASSERT_TRUE(idle(w));
    int listed = 0;
    for (int r = 1; r < w->ElencoAnomalie->rowCount(); ++r)
        listed += w->ElencoAnomalie->item(r, 0)->text().isEmpty() ? 0 : 1;
    int faults = 0;
    for (int a = 240; a < 245; ++a)
        faults += ecu->sim.eeprom().at(a) == char(0xFF) ? 0 : 1;
    EXPECT_EQ(listed, faults);
    EXPECT_GT(faults, 0);
    Press(Qt::Key_F2);
    ASSERT_TRUE(says(w, 345, 20000)) << w->Segnalazione->text().toStdString();
    EXPECT_EQ(ecu->sim.eeprom().mid(240, 5), QByteArray(5, char(0xFF)));
    EXPECT_TRUE(w->ElencoAnomalie->item(1, 0)->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, NoisyConnection, ::testing::Values(7u, 4711u, 90210u));
INSTANTIATE_TEST_SUITE_P(Seeds, NoisyLine, ::testing::Values(7u, 4711u, 90210u));

} // namespace TAVO_TEST_FILE
} // namespace
