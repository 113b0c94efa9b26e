// Whole memories between the program and the simulated ECU: what the ECU
// was asked, what the image files hold afterwards, and what the ECU's EEPROM
// holds after the block writes.
#include "core/Dialog.h"
#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/Serial.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/HexImage.h"
#include "core/Replies.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "support/SimEnv.h"
#include "support/Ticks.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu);

using ecusim::EcuSim;

namespace {

// The commands the ECU logs, one a line.
std::string expectedLog(const char* letter, const std::vector<int>& addresses, const QString& data = {})
{
    QStringList log;
    for (int a : addresses)
        log << letter + QString::number(a).rightJustified(3, '0') + "016" + data;
    return log.join('\n').toStdString();
}

std::string logOf(const EcuSim& sim)
{
    return sim.commandLog().join('\n').toStdString();
}

std::vector<int> every16(int first, int last)
{
    std::vector<int> a;
    for (int x = first; x <= last; x += 16)
        a.push_back(x);
    return a;
}

class SimulatedEcu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.linked);
        ASSERT_TRUE(s.openPort());
        auto& t = Timers();
        t.Elaborazione.setHandler([] { CutFrames(); });
        t.TimeOutComandi.setHandler([] { OnCommandTimeout(); });
        t.Elaborazione.setInterval(10); // a quicker tick than the program's, to keep the test short
        t.Elaborazione.setEnabled(true);
        for (int i = 0; i < EcuSim::kMemorySize; ++i) {
            sim.eeprom()[i] = char((i * 7 + 3) & 0xFF);
            sim.ram()[i] = char((i * 5 + 1) & 0xFF);
        }
    }
    bool finished(int ms = 8000)
    {
        return WaitFor([] { return S.PendingCommand == PendIdle; }, ms);
    }
    // A refusal or an unusable reply has come: it is final once the line
    // has stayed quiet after it.
    void refusalFinal()
    {
        ASSERT_TRUE(WaitFor([] { return S.PendingCommand == PendIdle; }, 2000));
    }

    SimEnv s;
    TestEnv& env = s.env;
    EcuSim& sim = s.sim;
};

TEST_F(SimulatedEcu, ImagesTravelBothWaysInSixteenByteBlocks)
{
    // EEPROM into the archive's scratch image.
    StartBlockRead(PendArchiveRead, {});
    ASSERT_TRUE(finished());
    EXPECT_EQ(logOf(sim), expectedLog("L", every16(0, 496)));
    EXPECT_EQ(env.readFile(ArchiveImageName), EcuSim::toHexImage(sim.eeprom()));

    // RAM 64..575 into the RAM viewer's image.
    sim.clearLog();
    StartBlockRead(PendViewerRamRead, {});
    ASSERT_TRUE(finished());
    EXPECT_EQ(logOf(sim), expectedLog("R", every16(64, 560)));
    EXPECT_EQ(env.readFile(ViewerRamImageName), EcuSim::toHexImage(sim.ram()));

    // Initialising: every byte FF but the factory zone.
    sim.clearLog();
    const QByteArray before = sim.eeprom();
    int done = 0;
    StartInitialise({.complete = [&] { ++done; EndOperation(false); }});
    ASSERT_TRUE(finished());
    EXPECT_EQ(done, 1);
    std::vector<int> written = every16(0, 240);
    for (int a : every16(320, 496))
        written.push_back(a);
    EXPECT_EQ(logOf(sim), expectedLog("I", written, QString(32, 'F')));
    EXPECT_EQ(sim.eeprom().left(256), QByteArray(256, char(0xFF)));
    EXPECT_EQ(sim.eeprom().mid(256, 64), before.mid(256, 64));
    EXPECT_EQ(sim.eeprom().mid(320), QByteArray(192, char(0xFF)));

    // Programming an image: its bytes outside the factory zone, byte 239 as 00.
    sim.clearLog();
    QByteArray image(512, 0);
    for (int i = 0; i < 512; ++i)
        image[i] = char((i * 11) & 0xFF);
    S.ProgramImageText = image.toHex().toUpper();
    ASSERT_TRUE(StartProgramming({}));
    ASSERT_TRUE(finished());
    EXPECT_EQ(sim.commandLog().size(), 28);
    QByteArray expected = image;
    expected[239] = 0;
    expected.replace(256, 64, before.mid(256, 64));
    EXPECT_EQ(sim.eeprom(), expected);
}

// A reply that lost a byte ends the read at once; one that carries other
// characters than hex digits is no reply but line noise, and the read ends
// at its time-out. Either way with its text, and nothing of it reaches the
// image.
TEST_F(SimulatedEcu, DamagedReadReplyFailsTheOperation)
{
    QPointer<TavoDialog> window = new TavoDialog("Infile");
    auto* label = window->CreateStatusLabel();

    for (EcuSim::Fault fault : {EcuSim::Fault::ShortReply, EcuSim::Fault::GarbledReply}) {
        label->clear();
        window->setEnabled(false);
        sim.clearLog();
        int completes = 0, sent = 0;
        QMetaObject::Connection watch = QObject::connect(&sim, &EcuSim::frameSent, [&] { ++sent; });
        StartBlockRead(PendArchiveRead, {.complete = [&] { ++completes; }});
        sim.setFault(fault, 1);
        if (fault == EcuSim::Fault::GarbledReply) {
            // Received and dropped: the read still waits for its reply.
            ASSERT_TRUE(WaitFor([&] { return sent == 1 && !HasCompleteFrame(S.RxBuffer); }, 2000));
            EXPECT_EQ(S.PendingCommand, PendArchiveRead);
            Timers().TimeOutComandi.fire();
        } else {
            refusalFinal();
        }
        QObject::disconnect(watch);
        ASSERT_TRUE(finished(2000));
        EXPECT_EQ(completes, 0);
        EXPECT_EQ(sim.commandLog(), QStringList{"L000016"}) << "nothing further is asked";
        EXPECT_EQ(label->text(), "EEPROM readout: interrupted!");
        EXPECT_TRUE(window->isEnabled());
        EXPECT_FALSE(Timers().TimeOutComandi.enabled());
        EXPECT_FALSE(QFile::exists(env.path(ArchiveImageName)));
        sim.clearFaults();
    }
    UnloadWindow(window);
}

TEST_F(SimulatedEcu, RefusedWriteEndsTheProgramming)
{
    S.ProgramImageText = QByteArray(1024, '5');
    int refused = 0;
    ASSERT_TRUE(StartProgramming({.refused = [&] { ++refused; }}));
    sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    refusalFinal();
    ASSERT_TRUE(finished(2000));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(sim.commandLog().size(), 1);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
}

} // namespace

} // namespace TAVO_TEST_FILE
} // namespace
