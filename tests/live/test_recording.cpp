// The data recording file: its lines byte by byte, when it is written, and
// what a write that fails does.
#include "core/Messaggio.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "live/Live.h"
#include "live/Recording.h"
#include "platform/Files.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedLive);

namespace {

// Each test starts with a recording aimed at AB12.DAT in a folder that exists, an empty buffer,
// and counters for the stop calls and the messages shown.
struct RecordingFixture : ::testing::Test {
    TestEnv env;
    QString path;
    int stops = 0;
    QStringList told;

    void SetUp() override
    {
        ResetLiveState(); // the English channel table
        MainServices().StopRecording = [this] { ++stops; };
        // Collects each message and answers it at once, so no test waits on a dialog.
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return AnswerOk;
        });
        QDir().mkpath(env.path("ARCHIVI/DIR_DATI/Fiat/Punto"));
        path = env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT");
        S.RecordingPath = path;
        // -1 marks an empty buffer; buffer() pre-increments, so the first sample lands at index 0.
        S.RecordingIndex = -1;
    }

    // Buffers a sample numbered `n` whose channel k shows "d<k>" and holds "r<k>".
    void buffer(int n)
    {
        SampleRecord r;
        r.SampleNumber = n;
        for (int k = 0; k < 16; ++k) {
            // Right-aligned to width 8; for n=123 channel 0 gives "      23", channel 2 gives "
            // 223" and channel 15 gives "    1523".
            r.DisplayText[k] = QString("%1").arg(k * 100 + n % 100, 8);
            // Channel k as four upper-case hex digits, so channel 15 holds "000F".
            r.RawText[k] = QString("%1").arg(k, 4, 16, QChar('0')).toUpper();
        }
        S.RecordingBuffer[++S.RecordingIndex] = r;
    }

    // Returns the file split on '\n' with the empty piece after the final newline dropped, so each
    // line keeps its '\r'; a missing file gives an empty list.
    QList<QByteArray> lines() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> out = f.readAll().split('\n');
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
};

} // namespace

TEST_F(RecordingFixture, HeaderAndSampleLinesByteByByte)
{
    buffer(123);
    S.RecordingBuffer[0].DisplayText[1] = "********"; // a value that could not be converted
    S.RecordingBuffer[0].RawText[1] = " 7F ";
    buffer(12345678);
    buffer(123456789); // only its last eight characters fit

    // A flush that succeeds empties the buffer but keeps the recording going on the same path.
    EXPECT_TRUE(FlushRecording());
    EXPECT_EQ(S.RecordingIndex, -1);
    EXPECT_EQ(S.RecordingPath, path);

    const QList<QByteArray> l = lines();
    ASSERT_EQ(l.size(), 5);
    // Lengths count the '\n' that split() removed, hence the +1 below. A sample line is 8 +
    // 16*(8+4) + 32 separators + "\r\n" = 234; the name header is 8 + 16*8 + 32 + 2 = 170 with
    // empty raw fields; the unit header is 8 + 16*16 + 32 + 2 = 298.
    const int lengths[5] = {170, 298, 234, 234, 234};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l[i].size() + 1, lengths[i]) << i;
        EXPECT_TRUE(l[i].endsWith('\r')) << i;
        EXPECT_EQ(l[i].count(';'), 32) << i; // 33 fields
    }
    EXPECT_TRUE(l[0].startsWith("Samples ;Engine r;;Lambda o;;T.P.S.  ;;Gas leve;;Engine S;;Working ;;"));
    EXPECT_TRUE(l[0].endsWith(";Free    ;\r"));
    EXPECT_TRUE(l[1].startsWith("N.      ;1/min   ;1/min   ;mV      ;C.U.    ;mV      ;C.U.    ;"));
    EXPECT_TRUE(l[2].startsWith("     123;      23;0000;********; 7F ;     223;0002;"));
    EXPECT_TRUE(l[2].endsWith(";    1523;000F\r"));
    EXPECT_TRUE(l[3].startsWith("12345678;"));
    EXPECT_TRUE(l[4].startsWith("23456789;"));
}

TEST_F(RecordingFixture, LaterFlushesAppendAndANewFileGetsItsHeaderAgain)
{
    buffer(1);
    FlushRecording();
    buffer(2);
    buffer(3);
    FlushRecording();
    // Two header lines once, then samples 1 to 3 appended by the two flushes.
    ASSERT_EQ(lines().size(), 2 + 3);

    // Deleted by someone else meanwhile: the next flush starts a new file.
    QFile::remove(path);
    buffer(4);
    FlushRecording();
    const QList<QByteArray> l = lines();
    // Two header lines plus sample 4.
    ASSERT_EQ(l.size(), 3);
    EXPECT_TRUE(l[0].startsWith("Samples ;"));
    EXPECT_TRUE(l[2].startsWith("       4;"));
}

// Both cases count as success, create no file and leave the recording running.
TEST_F(RecordingFixture, NothingBufferedOrNoRecordingWritesNothing)
{
    EXPECT_TRUE(FlushRecording());
    EXPECT_FALSE(QFile::exists(path));

    buffer(1);
    S.RecordingPath.clear();
    EXPECT_TRUE(FlushRecording());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(stops, 0);
}

TEST_F(RecordingFixture, AFailedWriteEndsTheRecordingAndIsTold)
{
    QDir(env.path("ARCHIVI/DIR_DATI/Fiat/Punto")).removeRecursively(); // the folder has gone
    buffer(1);
    buffer(2);

    // On failure the buffer is dropped, the path is cleared and StopRecording runs once.
    EXPECT_FALSE(FlushRecording());
    EXPECT_EQ(S.RecordingIndex, -1);
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(stops, 1); // the toolbar back to the not-recording state
    EXPECT_TRUE(told.isEmpty()); // told outside the caller
    // The message is queued rather than shown inside FlushRecording, so the test polls for up to
    // 2000 ms.
    ASSERT_TRUE(WaitFor([this] { return !told.isEmpty(); }, 2000));
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(Txt(690)));
    EXPECT_TRUE(told[0].contains("AB12.DAT"));

    // Told at once when the program is about to end.
    told.clear();
    S.RecordingPath = path;
    buffer(3);
    // FlushReport::Now shows the message before the call returns.
    EXPECT_FALSE(FlushRecording(FlushReport::Now));
    EXPECT_EQ(told.size(), 1);
}

TEST_F(RecordingFixture, AWriteFailingMidLineLeavesTheFileAtItsLastWholeLine)
{
    buffer(1);
    buffer(2);
    ASSERT_TRUE(FlushRecording());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    // 170 + 298 + 2*234 = 936 bytes, so the limit below is 1054.
    ASSERT_EQ(before.size(), 170 + 298 + 2 * 234);

    // The disk takes 118 bytes of the next sample line, then no more.
    buffer(3);
    buffer(4);
    {
        FileSizeLimit limit(before.size() + 118);
        EXPECT_FALSE(FlushRecording());
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(stops, 1);
    ASSERT_TRUE(WaitFor([this] { return !told.isEmpty(); }, 2000));
    // The cause with the file: a file the size limit stops is no full disk.
    EXPECT_EQ(told[0].toStdString(), NotWrittenFileText(690, path, files::kFileErrorOther).toStdString());
}

TEST_F(RecordingFixture, AFullDiskIsNamed)
{
    // ENOSPC only on the "write" step and 0 on all others; it is cleared at once so later tests
    // run without it.
    files::SetFaultInjector([](const char* step, const QString&) { return qstrcmp(step, "write") == 0 ? ENOSPC : 0; });
    buffer(1);
    EXPECT_FALSE(FlushRecording(FlushReport::Now));
    files::SetFaultInjector({});
    ASSERT_EQ(told.size(), 1);
    expectNamesFile(BoxRoom(), told[0], Txt(690), path, files::kDiskFull);
    EXPECT_TRUE(told[0].endsWith("\n" + Txt(480) + " : " + Txt(490)));
    EXPECT_FALSE(QFileInfo::exists(path)) << "a new file the disk could not take is not left empty";
}

TEST_F(RecordingFixture, LiveSamplesAfterAFailedFlushAreNotCollected)
{
    QDir(env.path("ARCHIVI/DIR_DATI/Fiat/Punto")).removeRecursively();
    // The frames go through the live path, which converts and buffers samples and flushes them,
    // with the folder already gone.
    InitConversionTable();
    S.InitialReadoutDue = false;
    for (int i = 0; i < 242; ++i) {
        QByteArray f = QByteArray("\x02") + "D0850128000040200100" + "00010215" + "\x03";
        OnLiveFrame(f);
    }
    // After the failed flush the recording has stopped once, and the later frames left the buffer
    // empty.
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(S.RecordingIndex, -1);
    EXPECT_EQ(stops, 1);
}

TEST(RecordingFilePath, UnderTheDataFolderAndOnlyForSafeNames)
{
    TestEnv env;
    QDir().mkpath(env.path("archivi/dir_dati/FIAT"));
    // The expected path takes the case of the folder on disk, FIAT, not the "Fiat" passed in.
    EXPECT_EQ(RecordingFilePath("Fiat", "Punto", "AB12"), env.path("archivi/dir_dati/FIAT/Punto/AB12.DAT"));
    // Any rejected make name gives an empty path rather than one outside the data folder.
    for (const char* bad : {"..", "../x", "a/b", "a\\b", " a", "a.", "", "a:b"})
        EXPECT_TRUE(RecordingFilePath(bad, "Punto", "AB12").isEmpty()) << bad;
    EXPECT_TRUE(RecordingFilePath("Fiat", "Punto", "../AB").isEmpty());
}

} // namespace TAVO_TEST_FILE
} // namespace
