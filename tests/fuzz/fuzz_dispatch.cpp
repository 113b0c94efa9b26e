// Replies dispatched while the block transfers are pending: the EEPROM and
// RAM viewers' reads, the initial readout (started by a live frame, with its
// progress window, as the program starts it), the archive save's read,
// programming and initialising. Replies arrive through the receive buffer
// and the processing tick, mixed with live frames, noise, time-outs and new
// starts.
//
// Input: one byte choosing the first transfer, then events of one byte each
// (the low three bits), some followed by a length byte and that many bytes:
//   0 the right reply to the frame on the line     4 the data time-out
//   1 a reply of the right letter: length, payload 5 a live frame
//   2 bytes from the line: length, bytes           6 a new start when idle and
//   3 the command time-out                            the ECU read: the next byte chooses
//   7 a processing tick alone; then, when an operation waits for the quiet
//     line after its last reply, the end of that wait, or else the end of
//     the window that holds a frame back
#include "app/Wiring.h"
#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/LineSink.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/HexImage.h"
#include "live/Live.h"
#include "live/ServiceKeys.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

namespace {

constexpr char STX = '\x02', ETX = '\x03';
const int kCodes[] = {PendViewerEepromRead, PendViewerRamRead, PendInitialRead,
                      PendArchiveRead,      PendProgram,       PendInitialise};

QTemporaryDir* folder;
// Frames on the line since the last start, each with the code pending when
// it went out (a link loss may start the readout on its own meanwhile).
QList<std::pair<int, QByteArray>> sent;
int started = 0;         // the code last started
int completions = 0;     // end hooks run since the last start

// A broken rule: its line on standard error, then the abort the fuzzer reports.
void check(bool ok, int line = __builtin_LINE())
{
    if (!ok) {
        std::fprintf(stderr, "rule broken at line %d\n", line);
        std::abort();
    }
}

QByteArray hex2(int v)
{
    return QByteArray::number(v & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a whole transfer leaves: a read's scratch image is a whole image
// file; a write never touched the factory zone and sent the image's own
// digits.
BlockTransferHooks checkingHooks(int code)
{
    BlockTransferHooks hooks;
    hooks.complete = [code] {
        ++completions;
        check(completions == 1);
        if (code != PendProgram && code != PendInitialise)
            check(IsImageFileText(readAll(BlockReadImagePath(code))));
        EndOperation(false);
    };
    hooks.refused = [] { ++completions; check(completions == 1); };
    return hooks;
}

void start(int code)
{
    // After a link loss the next live frame reads the ECU again; nothing
    // else is started on an ECU not read yet.
    if (code != PendInitialRead && S.InitialReadoutDue)
        return;
    sent.clear();
    completions = 0;
    started = code;
    switch (code) {
    case PendInitialRead:
        // As the program starts it: the first live frame after a link loss.
        S.InitialReadoutDue = true;
        S.RxBuffer += STX + QByteArray("D1000128000100128120010120311") + ETX;
        Timers().Elaborazione.fire();
        break;
    case PendProgram:
        S.ProgramImageText.clear();
        for (int i = 0; i < ImageBytes; ++i)
            S.ProgramImageText += hex2(i * 7 + 3);
        check(StartProgramming(checkingHooks(code)));
        break;
    case PendInitialise:
        StartInitialise(checkingHooks(code));
        break;
    default:
        StartBlockRead(code, checkingHooks(code));
        break;
    }
}

void checkWrites()
{
    if (started != PendProgram && started != PendInitialise)
        return;
    int writes = 0;
    for (const auto& [code, f] : sent) {
        // A read-back of earlier writes in doubt may go first while the
        // transfer waits: it only reads.
        if (code != started || (f.size() > 1 && (f[1] == 'L' || f[1] == 'R')))
            continue;
        check(++writes <= 28);
        check(f.size() == 41 && f[1] == 'I' && f.mid(5, 3) == "016");
        const int address = f.mid(2, 3).toInt();
        check(address % 16 == 0 && address < ImageBytes);
        check(address < FactoryZoneFirst || address > FactoryZoneLast);
        QByteArray digits = started == PendInitialise ? QByteArray(32, 'F') : S.ProgramImageText.mid(2 * address, 32);
        if (started == PendProgram && address == 224)
            digits.replace(30, 2, "00"); // byte 239 goes in as 00
        check(f.mid(8, 32) == digits);
    }
}

// The right reply to the frame on the line.
QByteArray rightReply()
{
    const QByteArray head = QueueHead(S.CommandQueue);
    if (head.size() < 9)
        return {};
    const char letter = head[1];
    if (letter == 'I' || letter == 'W')
        return STX + QByteArray(1, char(letter + 32)) + "ok" + ETX;
    const int address = head.mid(2, 3).toInt();
    const int count = head.mid(5, 3).toInt();
    QByteArray digits;
    for (int i = 0; i < count; ++i)
        digits += hex2(address + i);
    return STX + QByteArray(1, char(letter + 32)) + digits + ETX;
}

char replyLetter()
{
    const QByteArray head = QueueHead(S.CommandQueue);
    return head.size() > 1 ? char(head[1] + 32) : 'l';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
    folder = new QTemporaryDir();
    // Fonts, styles and the first window are set up once, before any input
    // is measured (the font library keeps what it loads for the process).
    const uint8_t warmUp[] = {2, 0, 0, 3};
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
    SetLineSink([](const QByteArray& f) { sent.append({S.PendingCommand, f}); });
    ResetLiveState();
    InitConversionTable();
    S.EcuVariant = 0;
    S.InitialReadoutDue = false;

    auto& timers = Timers();
    // The program's timers on the tests' clock: a window of the record ends
    // as the clock reaches it.
    TestClock::Start();
    start(kCodes[data[0] % 6]);
    size_t at = 1;
    auto bytes = [&]() {
        if (at >= size)
            return QByteArray();
        const size_t wanted = data[at++] & 63;
        const size_t length = std::min<size_t>(wanted, size - at);
        const QByteArray b(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length));
        at += length;
        return b;
    };
    auto deliver = [&](const QByteArray& b) {
        S.RxBuffer += b;
        BoundRxBuffer();
        timers.Elaborazione.fire();
    };
    while (at < size) {
        switch (data[at++] & 7) {
        case 0: deliver(rightReply()); break;
        case 1: {
            const char letter = replyLetter();
            deliver(STX + QByteArray(1, letter) + bytes() + ETX);
            break;
        }
        case 2: deliver(bytes()); break;
        case 3:
            if (timers.TimeOutComandi.enabled())
                timers.TimeOutComandi.fire();
            else if (timers.Rilettura.enabled())
                timers.Rilettura.fire(); // the read-back's read's time-out
            else if (timers.Sonda.enabled())
                timers.Sonda.fire(); // the probe's time-out
            break;
        case 4:
            if (timers.TimeOutDati.enabled())
                timers.TimeOutDati.fire();
            break;
        case 5: deliver(STX + QByteArray("D1500128000100128120010120311") + ETX); break;
        case 6:
            if (at < size && S.PendingCommand == PendIdle)
                start(kCodes[data[at++] % 6]);
            break;
        default:
            timers.Elaborazione.fire();
            if (timers.Prova.enabled() || timers.Quiete.enabled()) {
                if (timers.Prova.enabled())
                    timers.Prova.fire();
                if (timers.Quiete.enabled())
                    timers.Quiete.fire();
            } else if (timers.Assestamento.enabled())
                TestClock::Advance(kCommandTimeoutMs + kLateReplyMs); // every window of the record ends
            break;
        }
        checkWrites();
        check(completions <= 1);
    }

    S.MainClosing = true;
    ResetServiceWindows();
    ResetProgram();
    TestClock::Stop();
    return 0;
}
