// What streaming live data costs the program: the main window as its load
// leaves it (the live-data window with the four graph panes of a first
// start, maximised in the working area), the ECU read at its first live
// frame, then live frames 10 a second from the in-process ECU. Printed as
// the process's processor time (user and system) per second of streaming,
// in two ways:
//   - on the tests' clock, a minute of streaming run back to back: the work
//     of the frames and ticks alone (cut, sample, history, lamps, values, one
//     segment a pane, the scroll every five seconds, the repaints), the same
//     from one run to the next on one machine;
//   - on the real clock for three seconds (30 frames), the program's own
//     timers, the event loop's wake-ups included, as the program runs.
// The figures depend on the machine and on what else it runs: they are
// printed beside the line-cost table for comparison with a run of the
// version before on the same machine, and never fail the run.
#include "app/Startup.h"
#include "core/SharedLive.h"
#include "core/Startup.h"
#include "ecu/ClockedProgram.h"
#include "live/Grafici.h"
#include "live/Live.h"

#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>

SHARED_STATE(SharedLive);

namespace {

using namespace clocked;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The samples the graphs have plotted since the last graph reset.
int64_t samplesShown()
{
    return S.CurrentSample[1].SampleNumber;
}

class LiveCost : public ClockedLink {
protected:
    void BeforeConnecting() override
    {
        // As the main window's load and the start leave it, the serial port
        // aside (the in-process ECU has the line).
        ResetLiveState();
        EnsureAppIni();
        InitConversionTable();
        main->LiveWindow = new Grafici();
        main->Mdi->addSubWindow(main->LiveWindow, Qt::FramelessWindowHint)->showMaximized();
        ShowMainWindow(main.get(), true);
    }
};

} // namespace

TEST_F(LiveCost, StreamingAtTenFramesASecond)
{
    int panes = 0;
    for (const PaneChannel& p : S.PaneChannels)
        panes += p.Channel >= 0;
    ASSERT_EQ(panes, 4);
    ASSERT_TRUE(S.GraphsShown);
    // The time window filled and scrolled once: every pane full, as on a
    // screen that has shown live data for a while.
    ecu->run(40000);
    ASSERT_GT(samplesShown(), 300);

    // The tests' clock: a minute of streaming.
    constexpr int kClockedSeconds = 60;
    int64_t shownFrom = samplesShown();
    double cpuFrom = processCpuSeconds();
    ecu->run(kClockedSeconds * 1000);
    const double clockedCpu = processCpuSeconds() - cpuFrom;
    const int64_t clockedSamples = samplesShown() - shownFrom;
    EXPECT_GE(clockedSamples, kClockedSeconds * 10 - 1) << "frames the display never showed";

    // The real clock: the program's timers and the ECU's on their own, the
    // event loop asleep between them, until the ECU has sent 30 more live
    // frames (three seconds).
    TestClock::Stop();
    constexpr int kRealFrames = 30;
    int sent = 0;
    QEventLoop loop;
    const QMetaObject::Connection counting =
        QObject::connect(&ecu->sim, &EcuSim::frameSent, [&sent, &loop](const QByteArray& f) {
            if (f.size() > 1 && f.at(1) == 'D' && ++sent == kRealFrames)
                loop.quit();
        });
    // (Should the frames stop, the loop ends all the same.)
    QTimer::singleShot(10 * kRealFrames * 100, &loop, &QEventLoop::quit);
    shownFrom = samplesShown();
    cpuFrom = processCpuSeconds();
    const double wallFrom = wallSeconds();
    loop.exec();
    const double realCpu = processCpuSeconds() - cpuFrom;
    const double realWall = wallSeconds() - wallFrom;
    QObject::disconnect(counting);
    const int64_t realSamples = samplesShown() - shownFrom;
    // (A busy machine may delay a tick past a frame or two: the samples
    // shown are printed, not checked.)
    EXPECT_EQ(sent, kRealFrames) << "the live frames stopped";

    std::printf("\n%-64s %8s %8s\n", "live data at 10 frames/s, 4 graph panes (this machine)", "ms CPU/s", "% core");
    std::printf("%-64s %8.2f %8.2f\n",
                QString("tests' clock, %1 s of streaming back to back").arg(kClockedSeconds).toUtf8().constData(),
                clockedCpu * 1000 / kClockedSeconds, clockedCpu * 100 / kClockedSeconds);
    std::printf("%-64s %8.2f %8.2f\n",
                QString("real clock, %1 s (%2 samples shown)").arg(realWall, 0, 'f', 1).arg(realSamples).toUtf8().constData(),
                realCpu * 1000 / realWall, realCpu * 100 / realWall);
    std::printf("\n");
}
