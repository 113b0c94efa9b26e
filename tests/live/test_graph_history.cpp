// The graph history files: record layout, the batched writer and the replay
// into the panes.
#include "core/SharedApp.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Vb.h"
#include "live/Grafici.h"
#include "live/History.h"
#include "live/Live.h"
#include "live/Panes.h"
#include "live/PlotBox.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedLive);

namespace {

QByteArray Frame(const char* revs = "0850", const char* lambda = "128")
{
    QByteArray f = "\x02"
                   "D";
    f += revs;
    f += lambda;
    f += "000"
         "040"
         "200"
         "100"
         "00010215"
         "\x03";
    return f;
}

QByteArray Blanks(int n)
{
    return QByteArray(n, ' ');
}

// A record whose sample number field and field k hold the given texts.
QByteArray Record(const QString& number, int k, const QString& value)
{
    SampleRecord s;
    QByteArray r = GraphLogRecord(s, false);
    r.replace(0, 8, vb::RightAlign(number, 8).toLatin1());
    r.replace(8 + 8 * k, 8, vb::RightAlign(value, 8).toLatin1());
    return r;
}

struct HistoryFixture : ::testing::Test {
    TestEnv env;
    std::array<std::unique_ptr<PlotBox>, 4> plots;

    void SetUp() override
    {
        ResetLiveState();
        InitConversionTable();
        S.InitialReadoutDue = false;
        for (auto& p : plots) {
            p = std::make_unique<PlotBox>(nullptr, Qt::black);
            p->resize(300, 100);
            p->SetScale(0, 1000, 300, -1000);
            p->RecordLines = true;
        }
    }
    // Frames taken as the running program takes them: the live path, then the
    // display refresh (which fills display texts 8..10).
    void stream(int count, const char* revs = "0850")
    {
        S.GraphsShown = true;
        for (int i = 0; i < count; ++i) {
            QByteArray f = Frame(revs);
            OnLiveFrame(f);
            UpdateLiveDisplay();
        }
    }
    void replay() { ReplayLogFile({plots[0].get(), plots[1].get(), plots[2].get(), plots[3].get()}); }
    // Samples first..last of channel 0 with value = sample number x 5.
    QByteArray samples(int first, int last) const
    {
        QByteArray out;
        for (int n = first; n <= last; ++n)
            out += Record(QString::number(n), 0, QString::number(n * 5));
        return out;
    }
};

} // namespace

// ---------------------------------------------------------------- layout and writer

TEST_F(HistoryFixture, RecordsOf138BytesInBothFilesAfter242Samples)
{
    stream(241);
    EXPECT_EQ(S.LogIndex, 240);
    EXPECT_FALSE(QFile::exists(env.path("DATI_GRAF.GRF"))); // nothing written before the buffer is full
    stream(1);
    EXPECT_EQ(S.LogIndex, 0);
    EXPECT_EQ(S.LogBuffer[0].SampleNumber, 242);

    const QByteArray display = env.readFile("DATI_GRAF.GRF");
    const QByteArray raw = env.readFile("DATI_GRAFU.GRF");
    ASSERT_EQ(display.size(), 241 * 138);
    ASSERT_EQ(raw.size(), 241 * 138);
    for (int r = 0; r < 241; ++r) {
        ASSERT_EQ(display.mid(r * 138, 8), vb::RightAlign(QString::number(r + 1), 8).toLatin1());
        ASSERT_EQ(display.mid(r * 138 + 136, 2), "\r\n");
        ASSERT_EQ(raw.mid(r * 138, 8), display.mid(r * 138, 8));
    }
    // Sample 2 as both files hold it. Its state fields (feeding, switch and
    // fuel-state code, LED state) are those the refresh of sample 1 left.
    const QByteArray expectedRaw = "       2"
                                   "     850"
                                   "     128"
                                   "     040"
                                   "     200"
                                   "     100"
                                   "       0"
                                   "       0"
                                   "       1"
                                   "    2   "
                                   "    1   "
                                   "       5" +
                                   Blanks(40) + "\r\n";
    const QByteArray expectedDisplay = "       2"
                                       "     850"
                                       "    2510"
                                       "     784"
                                       "    3922"
                                       "     100"
                                       "NORMAL  "
                                       "        "
                                       "   1    "
                                       "2       "
                                       "1  1    "
                                       "   5    " +
                                       Blanks(40) + "\r\n";
    EXPECT_EQ(raw.mid(138, 138), expectedRaw);
    EXPECT_EQ(display.mid(138, 138), expectedDisplay);
    // The first sample after the reset carries blank state fields.
    EXPECT_EQ(display.mid(8 + 8 * 8, 24), Blanks(24));

    // The next flush appends.
    FlushLogBuffer();
    EXPECT_EQ(env.readFile("DATI_GRAF.GRF").size(), 242 * 138);
    EXPECT_EQ(env.readFile("DATI_GRAFU.GRF").size(), 242 * 138);
    EXPECT_EQ(S.LogIndex, -1);
}

TEST_F(HistoryFixture, AnEmptyBufferCreatesNoFile)
{
    FlushLogBuffer();
    EXPECT_FALSE(QFile::exists(env.path("DATI_GRAF.GRF")));
    EXPECT_FALSE(QFile::exists(env.path("DATI_GRAFU.GRF")));
}

TEST_F(HistoryFixture, FieldsKeepTheirWidthWhateverTheyHold)
{
    SampleRecord s;
    s.SampleNumber = 123456789;      // only its last 8 digits fit
    s.DisplayText[5] = "CO RET.";    // a shorter text is right-aligned
    s.DisplayText[6] = QString::fromUtf8("\xC3\xA9" "\xF0\x9F\x99\x82" "AB"); // é, a character beyond the code page
    s.RawText[0] = "12345";
    const QByteArray d = GraphLogRecord(s, false);
    const QByteArray r = GraphLogRecord(s, true);
    ASSERT_EQ(d.size(), 138);
    ASSERT_EQ(r.size(), 138);
    EXPECT_EQ(d.left(8), "23456789");
    EXPECT_EQ(d.mid(8 + 5 * 8, 8), " CO RET.");
    EXPECT_EQ(d.mid(8 + 6 * 8, 8), "    \xE9?AB");
    EXPECT_EQ(r.mid(8, 8), "    1234");
}

TEST_F(HistoryFixture, AFailedWriteLeavesBothFilesWithTheSameRecords)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "needs /dev/full";
    stream(3);
    FlushLogBuffer();
    ASSERT_EQ(env.readFile("DATI_GRAF.GRF").size(), 3 * 138);
    // The raw file's disk is full: the display file takes nothing either.
    QFile::remove(env.path("DATI_GRAFU.GRF"));
    ASSERT_TRUE(QFile::link("/dev/full", env.path("DATI_GRAFU.GRF")));
    stream(2);
    FlushLogBuffer();
    EXPECT_EQ(S.LogIndex, -1);
    EXPECT_EQ(env.readFile("DATI_GRAF.GRF").size(), 3 * 138);

    // A file that cannot be opened at all, and no display file yet.
    QFile::remove(env.path("DATI_GRAFU.GRF"));
    QFile::remove(env.path("DATI_GRAF.GRF"));
    QDir(env.folder()).mkdir("DATI_GRAFU.GRF");
    stream(2);
    FlushLogBuffer();
    EXPECT_FALSE(QFile::exists(env.path("DATI_GRAF.GRF")));
    // The live display goes on.
    stream(1);
    EXPECT_FALSE(S.SampleReady);
}

// ---------------------------------------------------------------- replay

TEST_F(HistoryFixture, NothingToReplay)
{
    S.PaneChannels[0].Channel = 0;
    replay();
    env.writeFile("DATI_GRAF.GRF", "");
    replay();
    EXPECT_EQ(plots[0]->DrawCount(), 0);

    // A trailing partial record is never read.
    S.UnitSystem = 0;
    env.writeFile("DATI_GRAF.GRF", samples(1, 5) + QByteArray(20, '9'));
    replay();
    EXPECT_EQ(plots[0]->DrawCount(), 5);
    ASSERT_EQ(plots[0]->Lines().size(), 4u);
    EXPECT_DOUBLE_EQ(plots[0]->Lines()[0].X1, 5);
    EXPECT_DOUBLE_EQ(plots[0]->Lines()[0].Y1, 25);
    EXPECT_DOUBLE_EQ(plots[0]->Lines()[3].X2, 1);
    // Panes without a channel draw nothing.
    EXPECT_EQ(plots[1]->DrawCount(), 0);
}

TEST_F(HistoryFixture, ReplayRunsNewestFirstToTheLeftEdgeOfTheWindow)
{
    S.UnitSystem = 0;
    S.PaneChannels[2].Channel = 0;
    S.ScrollOffset = 100;
    env.writeFile("DATI_GRAF.GRF", samples(1, 110));
    replay();
    // Samples 110 down to 100 lie inside the window: a point and ten lines;
    // sample 99 is joined to sample 100 and ends the replay.
    const PlotBox& p = *plots[2];
    EXPECT_EQ(p.DrawCount(), 12);
    ASSERT_EQ(p.Lines().size(), 11u);
    EXPECT_DOUBLE_EQ(p.Lines()[0].X1, 10);
    EXPECT_DOUBLE_EQ(p.Lines()[0].Y1, 550);
    EXPECT_DOUBLE_EQ(p.Lines()[0].X2, 9);
    EXPECT_DOUBLE_EQ(p.Lines().back().X1, 0);
    EXPECT_DOUBLE_EQ(p.Lines().back().X2, -1);
    EXPECT_DOUBLE_EQ(p.Lines().back().Y2, 495);
    // The newest sample is the point, in the pane's colour.
    const QPointF at = p.ToPixels(10, 550);
    EXPECT_EQ(p.Image().pixel(int(at.x()), int(at.y())), p.ForeColor.rgb());
}

TEST_F(HistoryFixture, GapsBreakTheLine)
{
    S.UnitSystem = 0;
    S.PaneChannels[0].Channel = 0;
    QByteArray file = samples(1, 3);
    file += Record("4", 0, "********"); // a bad value
    file += samples(5, 6);
    file += Record("x", 0, "35");       // no sample number: skipped, the replay goes on
    file += samples(8, 9);
    env.writeFile("DATI_GRAF.GRF", file);
    replay();
    const PlotBox& p = *plots[0];
    // 9 point, 9-8 line; 7 skipped; 6 point (its newer record has no number),
    // 6-5 line; 4 nothing; 3 point, 3-2 and 2-1 lines.
    EXPECT_EQ(p.DrawCount(), 7);
    ASSERT_EQ(p.Lines().size(), 4u);
    EXPECT_DOUBLE_EQ(p.Lines()[0].X1, 9);
    EXPECT_DOUBLE_EQ(p.Lines()[1].X1, 6);
    EXPECT_DOUBLE_EQ(p.Lines()[2].X1, 3);
    EXPECT_DOUBLE_EQ(p.Lines()[3].X2, 1);
}

TEST_F(HistoryFixture, EachUnitSystemReplaysItsOwnFile)
{
    stream(5, "1000");
    FlushLogBuffer();
    S.PaneChannels[0].Channel = 1; // lambda: raw 128, shown as 2510 mV
    S.UnitSystem = 1;
    replay();
    ASSERT_EQ(plots[0]->Lines().size(), 4u);
    EXPECT_DOUBLE_EQ(plots[0]->Lines()[0].Y1, 128);
    plots[0]->Cls();
    S.UnitSystem = 0;
    replay();
    ASSERT_EQ(plots[0]->Lines().size(), 4u);
    EXPECT_DOUBLE_EQ(plots[0]->Lines()[0].Y1, 2510);
}

// ---------------------------------------------------------------- the panes

TEST_F(HistoryFixture, APaneFilledLaterShowsTheHistory)
{
    env.writeFile("TAVO.INI", "[GRAFICI]\r\nGrafico_1=0\r\n");
    auto g = std::make_unique<Grafici>();
    stream(20); // still in the buffer
    ToggleGraphChannel(2);
    // The buffer reached the files and the new pane drew all 20 samples:
    // TPS stays at 40, a flat line.
    EXPECT_EQ(S.LogIndex, -1);
    EXPECT_EQ(env.readFile("DATI_GRAFU.GRF").size(), 20 * 138);
    EXPECT_EQ(g->GraficoC[1]->DrawCount(), 20);
    const QImage shown = g->GraficoC[1]->Image();
    const QPointF a = g->GraficoC[1]->ToPixels(2, 40), b = g->GraficoC[1]->ToPixels(19, 40);
    EXPECT_EQ(shown.pixel(int(a.x()), int(a.y())), Grafici::PaneColour(1).rgb());
    EXPECT_EQ(shown.pixel(int(b.x()), int(b.y())), Grafici::PaneColour(1).rgb());
    S.MainClosing = true;
}

} // namespace TAVO_TEST_FILE
} // namespace
