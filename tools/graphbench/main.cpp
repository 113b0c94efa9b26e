// Times the live display with four full graph panes: what one 100 ms tick
// costs when a live frame arrives (frame cut, sample, history buffer, LED
// replica, value labels, one segment per pane, and the screen repaint), and
// what share of one core the display takes while 10 frames a second stream
// in.
//
// Not built with the rest: cmake --build build --target tavo-graphbench
//
//   tavo-graphbench [--ticks N] [--realtime SECONDS] [--units phys|ecu] [--main] [--events]
//                   [--snapshot FILE.png]
//
// The first part runs N ticks back to back and reports the processor time of
// each (mean, median, 99th percentile, worst, and the ticks that scrolled the
// time window apart). The second part runs the program's own timing for the
// given seconds: a tick every 100 ms, each with a new frame, the LED blink
// timers running, and reports the processor time used over the wall time.
// --main shows the live-data window in the main window, as the program does
// (its status strip echoes what each tick received); without it the window
// stands alone. --events adds, for the second part, the processor time of
// the events, each charged to its receiver (the time of the events it sends
// on in turn charged to theirs), the costliest first.
// --snapshot saves a picture of the window at the end, to see what was timed.
#include "app/Tavo.h"
#include "app/Wiring.h"
#include "core/FrameCutter.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Startup.h"
#include "core/Timers.h"
#include "live/Grafici.h"
#include "live/Live.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A plausible engine: revs swing slowly between idle and 3000, the lambda
// sensor flips rich and lean about once a second, throttle and stepper
// follow the revs with some ripple.
QByteArray Frame(int n)
{
    const double t = n / 10.0;
    const int revs = int(1900 + 1100 * std::sin(t / 8.0));
    const int lambda = (n / 5) % 2 ? 200 : 30;
    const int tps = int(60 + 50 * std::sin(t / 8.0) + 5 * std::sin(t * 3));
    const int gas = 180 + (n / 100) % 3;
    const int step = int(110 + 40 * std::sin(t / 8.0 + 0.5) + 3 * std::sin(t * 2));
    const char led = "2345"[(n / 50) % 4];
    QByteArray f = "\x02"
                   "D";
    f += QByteArray::number(revs).rightJustified(4, '0');
    f += QByteArray::number(lambda).rightJustified(3, '0');
    f += "000";
    f += QByteArray::number(tps).rightJustified(3, '0');
    f += QByteArray::number(gas).rightJustified(3, '0');
    f += QByteArray::number(step).rightJustified(3, '0');
    f += "00" "0" "1" "0" "2" "1";
    f += led;
    f += '\x03';
    return f;
}

struct Streamer {
    int n = 0;
    // One tick of the program's processing timer with a frame waiting.
    void tick()
    {
        S.RxBuffer += Frame(n++);
        Timers().Elaborazione.fire();
    }
};

// The application, charging the processor time of each event to its
// receiver's class and the event's type while `counting`: the time of an
// event less that of the events sent on from within it.
class CountingApp : public QApplication {
public:
    using QApplication::QApplication;
    bool counting = false;
    struct Cost {
        double seconds = 0;
        long events = 0;
    };
    QHash<QString, Cost> costs;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!counting)
            return QApplication::notify(receiver, event);
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double outerInner = inner_;
        inner_ = 0;
        const QString key = QString("%1 %2").arg(receiver->metaObject()->className()).arg(int(event->type()));
        const bool done = QApplication::notify(receiver, event);
        const double spent = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
        Cost& c = costs[key];
        c.seconds += spent - inner_;
        ++c.events;
        inner_ = outerInner + spent;
        return done;
    }

private:
    double inner_ = 0; // spent in the events sent on from the one being run
};

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// The axis ranges of the channels in the panes, in the units in force.
std::vector<std::pair<int32_t, int32_t>> paneRanges()
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const PaneChannel& p : S.PaneChannels)
        if (p.Channel >= 0) {
            const ChannelUnits& c = S.ChannelTable[p.Channel].Units[S.UnitSystem == 0 ? 0 : 1];
            out.emplace_back(c.AxisLow, c.AxisHigh);
        }
    return out;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Repaint as soon as asked, so that the back-to-back ticks pay for their
    // repaint too (by default the window system waits a few milliseconds and
    // merges what came meanwhile).
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    CountingApp app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    int ticks = 3000;
    double realtime = 20;
    int units = 1;
    bool inMain = false, events = false;
    QString snapshot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        const QString next = i + 1 < args.size() ? args[i + 1] : QString();
        if (a == "--ticks" && !next.isEmpty()) {
            ticks = std::max(1, next.toInt());
            ++i;
        } else if (a == "--realtime" && !next.isEmpty()) {
            realtime = std::max(0.0, next.toDouble());
            ++i;
        } else if (a == "--snapshot" && !next.isEmpty()) {
            snapshot = next;
            ++i;
        } else if (a == "--units" && !next.isEmpty()) {
            units = next == "phys" ? 0 : 1;
            ++i;
        } else if (a == "--main") {
            inMain = true;
        } else if (a == "--events") {
            events = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--ticks N] [--realtime SECONDS] [--units phys|ecu] [--main] [--events] "
                         "[--snapshot FILE.png]\n",
                         qPrintable(args[0]));
            return 2;
        }
    }

    QTemporaryDir folder;
    InstallProgram(); // frame handlers and timers as the program has them
    // No serial line here: the pauses of the benchmark are no lost link.
    Timers().TimeOutDati.setHandler({});
    S.AppFolder = folder.path();
    ResetLiveState();
    InitConversionTable();
    EnsureAppIni(); // the first start's four panes: revs, T.P.S., lambda, stepper
    S.InitialReadoutDue = false;
    S.ChangeoverRevs = 1800;

    Grafici* window = nullptr;
    Tavo* main = nullptr;
    if (inMain) {
        // As the main window's load leaves it, the serial line aside.
        main = new Tavo();
        main->ApplyMainCaptions();
        main->LiveWindow = window = new Grafici();
        main->Mdi->addSubWindow(window, Qt::FramelessWindowHint)->showMaximized();
        main->resize(1280, 720);
        main->show();
    } else {
        window = new Grafici();
        window->resize(1000, 560);
        window->show();
    }
    window->Visualizzo_Click(units);
    QApplication::processEvents();

    int panes = 0;
    for (const PaneChannel& p : S.PaneChannels)
        panes += p.Channel >= 0;
    std::printf("graph panes in use: %d, plot %dx%d pixels, %s units, %s, platform %s\n", panes,
                window->GraficoC[0]->width(), window->GraficoC[0]->height(), units == 0 ? "physical" : "ECU",
                inMain ? "in the main window" : "window alone", qPrintable(QGuiApplication::platformName()));

    // Fill the time window and scroll it once, so that every pane is full.
    Streamer stream;
    for (int i = 0; i < 360; ++i) {
        stream.tick();
        QApplication::processEvents();
    }

    // ---- one tick after another
    PaintCounter plotPaints, framePaints;
    for (PlotBox* plot : window->GraficoC)
        plot->installEventFilter(&plotPaints);
    window->BoxDati->installEventFilter(&framePaints);
    std::vector<double> all, plain, rescaled, scrolled;
    all.reserve(size_t(ticks));
    for (int i = 0; i < ticks; ++i) {
        const int32_t offset = S.ScrollOffset;
        const auto ranges = paneRanges();
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        stream.tick();
        // The repaint of what the tick drew (posted, then run).
        QApplication::processEvents();
        QApplication::processEvents();
        const double ms = (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start) * 1000;
        all.push_back(ms);
        if (S.ScrollOffset != offset)
            scrolled.push_back(ms);
        else if (paneRanges() != ranges)
            rescaled.push_back(ms);
        else
            plain.push_back(ms);
    }
    std::printf("\n%d ticks back to back, processor time per tick (ms), repaint included:\n", ticks);
    std::printf("  all ticks       mean %.3f  median %.3f  p99 %.3f  worst %.3f\n", mean(all),
                percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0));
    std::printf("  plain ticks     mean %.3f  (%zu ticks: one segment per pane)\n", mean(plain), plain.size());
    std::printf("  range changes   mean %.3f  (%zu ticks: a pane cleared and redrawn from the history file)\n",
                mean(rescaled), rescaled.size());
    std::printf("  scrolling ticks mean %.3f  (%zu ticks: every pane redrawn from the history file)\n",
                mean(scrolled), scrolled.size());
    std::printf("  repaints        %.2f plots and %.2f value frames per tick\n", double(plotPaints.paints) / ticks,
                double(framePaints.paints) / ticks);
    std::printf("  => at 10 frames/s: %.2f %% of one core\n", mean(all) * 10 / 1000 * 100);

    // ---- the program's own rhythm
    if (realtime > 0) {
        // What the idle event loop costs on this machine, for comparison.
        {
            QElapsedTimer wall;
            const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
            wall.start();
            QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(0); });
            app.exec();
            const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
            std::printf("\n%.1f s idle, window shown, no frames: processor time %.3f s = %.2f %% of one core\n",
                        wall.nsecsElapsed() / 1e9, cpu, cpu / (wall.nsecsElapsed() / 1e9) * 100);
        }

        QTimer tickTimer;
        tickTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tickTimer, &QTimer::timeout, [&] { stream.tick(); });
        tickTimer.start(100);
        QElapsedTimer wall;
        const double cpuStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const int framesStart = stream.n;
        const int shownStart = S.CurrentSample[1].SampleNumber;
        wall.start();
        app.counting = events;
        // exit(), not quit(): quit() would first ask the live-data window to close.
        QTimer::singleShot(int(realtime * 1000), &app, [] { QCoreApplication::exit(0); });
        app.exec();
        app.counting = false;
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        const double seconds = wall.nsecsElapsed() / 1e9;
        std::printf("%.1f s at 10 frames/s (%d frames, %d samples shown): processor time %.3f s = %.2f %% of one core\n",
                    seconds, stream.n - framesStart, S.CurrentSample[1].SampleNumber - shownStart, cpu,
                    cpu / seconds * 100);
        if (events) {
            std::vector<std::pair<QString, CountingApp::Cost>> costs(app.costs.keyValueBegin(), app.costs.keyValueEnd());
            std::sort(costs.begin(), costs.end(),
                      [](const auto& a, const auto& b) { return a.second.seconds > b.second.seconds; });
            std::printf("  events by receiver class and event type, the costliest first (%% of the processor time):\n");
            for (size_t i = 0; i < std::min<size_t>(costs.size(), 15); ++i)
                std::printf("    %-44s %6ld events %6.2f %%\n", qPrintable(costs[i].first), costs[i].second.events,
                            costs[i].second.seconds / cpu * 100);
        }
    }

    if (!snapshot.isEmpty() && !window->grab().save(snapshot))
        std::fprintf(stderr, "cannot save %s\n", qPrintable(snapshot));
    S.MainClosing = true;
    if (main)
        delete main;
    else
        delete window;
    return 0;
}
