// The live path: bytes from the line go into the receive buffer as the
// serial control's receive event puts them there, each processing tick cuts
// a frame and refreshes the display, and live frames become samples that the
// live-data window shows and plots (offscreen). The ECU's replies to what the
// program sends are not simulated: the bytes are all there is.
//
// Input: one byte of options (computer class, unit system, readout due, a
// command waiting, light-family ECU), then chunks: a byte whose low six bits
// are a length and whose top two bits say what follows the chunk's bytes
// (0 a tick, 1 a late tick: no tick, 2 a tick and then the data time-out,
// 3 a tick and then the LED timers), then that many bytes from the line.
#include "app/Wiring.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "live/Grafici.h"
#include "live/Live.h"
#include "live/ServiceKeys.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

namespace {

QTemporaryDir* folder;
QLabel* echo;

// A broken rule: its line on standard error, then the abort the fuzzer reports.
void check(bool ok, int line = __builtin_LINE())
{
    if (!ok) {
        std::fprintf(stderr, "rule broken at line %d\n", line);
        std::abort();
    }
}

// What the cutter and the display may never leave behind.
void checkState()
{
    const QByteArray& rx = S.RxBuffer;
    // Only complete frames wait beyond the bound; an incomplete tail stays within it.
    check(rx.size() - (rx.lastIndexOf('\x03') + 1) <= kRxBufferBound);
    check(S.LogIndex >= -1 && S.LogIndex < static_cast<int>(S.LogBuffer.size()));
    check(S.RecordingIndex >= -1 && S.RecordingIndex < static_cast<int>(S.RecordingBuffer.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    folder = new QTemporaryDir();
    echo = new QLabel();
    // Fonts, styles and the first window are set up once, before any input
    // is measured (the font library keeps what it loads for the process).
    const uint8_t warmUp[] = {2, 32, 2, 'D', '1', '0', '0', '0', '1', '2', '8', '0', '0', '0', '1', '0', '0',
                              '1', '2', '8', '1', '2', '0', '0', '1', '0', '1', '2', '0', '3', '1', '1', 3};
    LLVMFuzzerTestOneInput(warmUp, sizeof warmUp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ResetProgram();
    InstallProgram();
    QDir(folder->path()).removeRecursively();
    QDir().mkpath(folder->path());
    S.AppFolder = folder->path();
    SetLineSink([](const QByteArray&) {});
    MainServices().Echo = [](const QString& text) { echo->setText(text); };

    const uint8_t options = data[0];
    S.ComputerClass = options & 1;
    ResetLiveState();
    InitConversionTable();
    S.InitialReadoutDue = (options & 4) != 0;
    S.EcuVariant = 0;
    if (options & 8)
        S.PendingCommand = PendIdentRead; // a command waits: live frames only prove the link alive
    if (options & 16)
        S.EcuFamily = 1;

    auto window = std::make_unique<Grafici>();
    window->Visualizzo_Click((options & 2) ? 1 : 0);
    auto& timers = Timers();
    size_t at = 1;
    while (at < size) {
        const uint8_t head = data[at++];
        const size_t length = std::min<size_t>(head & 63, size - at);
        S.RxBuffer.append(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length));
        BoundRxBuffer();
        at += length;
        checkState();
        const int after = head >> 6;
        if (after != 1)
            timers.Elaborazione.fire();
        if (after == 2 && timers.TimeOutDati.enabled())
            timers.TimeOutDati.fire();
        if (after == 3) {
            timers.Lampeggio.fire();
            timers.LampeggioC.fire();
        }
        checkState();
    }

    S.MainClosing = true;
    window.reset();
    ResetServiceWindows();
    ResetProgram();
    return 0;
}
