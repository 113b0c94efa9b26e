// Whole-memory transfers: the frames of the block reads and block writes,
// byte for byte, and what the scratch images hold afterwards.
#include "app/Wiring.h"
#include "core/LineSink.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "ecu/BlockTransfer.h"
#include "ecu/HexImage.h"
#include "core/Replies.h"
#include "core/FileSteps.h"
#include "support/Frames.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

#include <vector>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu);

namespace {

// The 16 bytes of block b of a test image, as the ECU would send them.
QByteArray blockDigits(int address)
{
    QByteArray d;
    for (int i = 0; i < 16; ++i)
        d += QByteArray::number((address + i) & 0xFF, 16).rightJustified(2, '0').toUpper();
    return d;
}

// A memory holding at every address the low byte of the address, from `base`.
QByteArray addressMemory(int base)
{
    QByteArray m(512, '\0');
    for (int i = 0; i < 512; ++i)
        m[i] = char((base + i) & 0xFF);
    return m;
}

class BlockTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallProgram();
        ecu.listen();
    }

    // Answer every frame on the line: reads with the bytes of their addresses.
    void answerReads(int maxReplies = 100) { ecu.answer(maxReplies); }

    TestEnv env;
    LineEcu ecu{addressMemory(0), addressMemory(64)};
    std::vector<QByteArray>& sent = ecu.sent;
};

std::vector<QByteArray> readFrames(char letter, int first)
{
    std::vector<QByteArray> frames;
    for (int a = first; a <= first + 496; a += 16)
        frames.push_back(F(QByteArray(1, letter) + QByteArray::number(a).rightJustified(3, '0') + "016"));
    return frames;
}

TEST_F(BlockTransfer, EepromReadAsks32BlocksAndWritesTheImage)
{
    std::vector<int> progress;
    int completes = 0;
    StartBlockRead(PendArchiveRead, {.progress = [&](int a) { progress.push_back(a); },
                                     .complete = [&] { ++completes; EndOperation(false); }});
    ASSERT_EQ(S.PendingCommand, PendArchiveRead);
    answerReads();

    EXPECT_EQ(sent, readFrames('L', 0));
    EXPECT_EQ(completes, 1);
    ASSERT_EQ(progress.size(), 31u);
    EXPECT_EQ(progress.front(), 16);
    EXPECT_EQ(progress.back(), 496);

    const QByteArray image = env.readFile(ArchiveImageName);
    ASSERT_EQ(image.size(), ImageFileLength);
    EXPECT_EQ(image.left(34), blockDigits(0) + "\r\n");
    EXPECT_EQ(image.mid(31 * 34), blockDigits(496) + "\r\n");
}

TEST_F(BlockTransfer, RamReadStartsAt64AndEndsAt560)
{
    StartBlockRead(PendViewerRamRead, {});
    answerReads();
    EXPECT_EQ(sent, readFrames('R', 64));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(env.readFile(ViewerRamImageName).size(), ImageFileLength);
}

TEST_F(BlockTransfer, NewReadReplacesAnOldImage)
{
    env.writeFile(InitialImageName, QByteArray(2000, 'X'));
    StartBlockRead(PendInitialRead, {});
    answerReads();
    const QByteArray image = env.readFile(InitialImageName);
    EXPECT_EQ(image.size(), ImageFileLength);
    EXPECT_FALSE(image.contains('X'));
}

// ImageFile may still name another image (one the user opened, the archive
// being programmed, the card being archived); the viewer's read goes into its
// own scratch image and leaves that file alone.
TEST_F(BlockTransfer, ViewerReadNeverTouchesTheImageItShowedBefore)
{
    for (const QString& other : {env.path("ARCHIVED.TVO"), QString("AB123CD")}) {
        env.writeFile("ARCHIVED.TVO", "keep");
        S.ImageFile = other;
        StartBlockRead(PendViewerEepromRead, {});
        answerReads();
        EXPECT_EQ(S.ImageFile, env.path(ViewerEepromImageName)) << other.toStdString();
        EXPECT_EQ(env.readFile("ARCHIVED.TVO"), "keep");
        EXPECT_FALSE(QFile::exists("AB123CD"));
        EXPECT_EQ(env.readFile(ViewerEepromImageName).size(), ImageFileLength);
    }
}

// The EEPROM viewer's read and the initial readout keep the data time-out
// off between blocks.
TEST_F(BlockTransfer, ReadStepsSwitchDataTimeoutOffForViewerAndInitialReadout)
{
    TestClock::Start();
    for (int code : {PendViewerEepromRead, PendInitialRead}) {
        StartBlockRead(code, {});
        Timers().TimeOutDati.setEnabled(true);
        answerReads(1);
        EXPECT_FALSE(Timers().TimeOutDati.enabled()) << code;
        S.PendingCommand = PendIdle;
        TestClock::Advance(kCommandTimeoutMs + kLateReplyMs); // the read left behind: its window ends
    }
    StartBlockRead(PendArchiveRead, {});
    Timers().TimeOutDati.setEnabled(true);
    answerReads(1);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    TestClock::Stop();
}

TEST_F(BlockTransfer, ShortReplyFailsTheReadAndStoresNothing)
{
    const QByteArray earlier = ImageFileText(QByteArray(1024, '7'));
    env.writeFile(ArchiveImageName, earlier);
    StartBlockRead(PendArchiveRead, {});
    answerReads(3);
    sent.clear();
    ecu.setFault("short", 1); // the reply loses its last byte
    ecu.answerOne();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(env.readFile(ArchiveImageName), earlier) << "the earlier image, whole";
}

std::vector<int> writeAddresses()
{
    std::vector<int> a;
    for (int x = 0; x <= 240; x += 16)
        a.push_back(x);
    for (int x = 320; x <= 496; x += 16)
        a.push_back(x);
    return a;
}

TEST_F(BlockTransfer, InitialisingWrites28BlocksOfFfAroundTheFactoryZone)
{
    std::vector<int> progress;
    int completes = 0;
    StartInitialise({.progress = [&](int a) { progress.push_back(a); },
                     .complete = [&] { ++completes; EndOperation(false); }});
    answerReads(40);

    std::vector<QByteArray> expected;
    for (int a : writeAddresses())
        expected.push_back(F("I" + QByteArray::number(a).rightJustified(3, '0') + "016" + QByteArray(32, 'F')));
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(completes, 1);
    const std::vector<int> addresses = writeAddresses();
    EXPECT_EQ(progress, std::vector<int>(addresses.begin() + 1, addresses.end()));
}

TEST_F(BlockTransfer, ProgrammingWritesTheImageBlocksWithByte239Cleared)
{
    QByteArray image;
    for (int a = 0; a < 512; a += 16)
        image += blockDigits(a);
    S.ProgramImageText = image;
    ASSERT_TRUE(StartProgramming({}));
    answerReads(40);

    ASSERT_EQ(sent.size(), 28u);
    const std::vector<int> addresses = writeAddresses();
    for (size_t k = 0; k < sent.size(); ++k) {
        const int a = addresses[k];
        QByteArray data = blockDigits(a);
        if (a == 224)
            data.replace(30, 2, "00"); // byte 239
        EXPECT_EQ(sent[k], F("I" + QByteArray::number(a).rightJustified(3, '0') + "016" + data)) << a;
    }
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

TEST_F(BlockTransfer, ProgrammingRefusesAnImageThatIsNotWholeHex)
{
    S.ProgramImageText = QByteArray(1022, 'A');
    EXPECT_FALSE(StartProgramming({}));
    S.ProgramImageText = QByteArray(1023, 'A') + 'g';
    EXPECT_FALSE(StartProgramming({}));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

// A refusal ends the write once its request's time-out has passed with no
// other reply (the ECU sends nothing more here).
TEST_F(BlockTransfer, RefusedAcknowledgementEndsTheWrite)
{
    for (const QByteArray& ack : {QByteArray("OK"), QByteArray("ko"), QByteArray("o")}) {
        sent.clear();
        int refused = 0;
        StartInitialise({.refused = [&] { ++refused; }});
        ecu.answerOne();
        ecu.answerWith(F("i" + ack));
        EXPECT_EQ(refused, 1) << ack.toStdString();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_TRUE(Timers().TimeOutDati.enabled());
        EXPECT_FALSE(Timers().TimeOutComandi.enabled());
        EXPECT_EQ(sent.size(), 2u);
        Timers().TimeOutDati.setEnabled(false);
    }
}

// A block read stopped at each file step of writing its scratch image, as a
// kill or a power cut stops the program: the image is the earlier one or
// the new one, whole, never a part of either.
TEST_F(BlockTransfer, AReadKilledAtAnyFileStepLeavesTheEarlierImageOrTheNewOneWhole)
{
    struct Case {
        int code;
        const char* image;
        bool ram;
    };
    for (const Case c : {Case{PendInitialRead, InitialImageName, false}, Case{PendArchiveRead, ArchiveImageName, false},
                         Case{PendViewerEepromRead, ViewerEepromImageName, false},
                         Case{PendViewerRamRead, ViewerRamImageName, true}}) {
        SCOPED_TRACE(c.image);
        const QByteArray earlier = ImageFileText(QByteArray(1024, '7'));
        const QByteArray fresh = ecusim::EcuSim::toHexImage(c.ram ? ecu.ram() : ecu.eeprom());
        for (int step = 1;; ++step) {
            SCOPED_TRACE(step);
            ASSERT_LT(step, 12) << "the image is written in a few steps";
            env.writeFile(c.image, earlier);
            const StepRun run = RunStoppedAtFileStep(step, [this, c] {
                StartBlockRead(c.code, {});
                answerReads();
            });
            ASSERT_NE(run, StepRun::Failed);
            const QByteArray now = env.readFile(c.image);
            EXPECT_TRUE(now == earlier || now == fresh) << now.size() << " bytes";
            if (run == StepRun::Finished) {
                EXPECT_EQ(now, fresh);
                break;
            }
        }
    }
}

} // namespace

} // namespace TAVO_TEST_FILE
} // namespace
