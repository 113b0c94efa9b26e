#include "core/Held.h"

#include "core/Frame.h"
#include "core/Line.h"
#include "core/Operations.h"
#include "core/PendingCodes.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/WaitStatus.h"
#include "core/Windows.h"

#include <QTimer>

#include <algorithm>
#include <optional>

SHARED_STATE(SharedSelfCal);

ReadBack::Stage ReadBackStage()
{
    return TheLine().readBack.Now(TheLine().record, LineNow());
}

namespace {
// The letter the waiting read-back's next read is held for (0: it is not
// held, or none waits).
char readBackHeldLetter(ReadBack::Stage stage, qint64 now)
{
    const char letter = ReadBack::HasLine(stage) ? 0 : TheLine().readBack.NextLetter();
    return letter && TheLine().record.Awaits(letter, now) ? letter : 0;
}
} // namespace

bool ReadBackFirst(ReadBack::Stage stage, qint64 now)
{
    return ReadBack::HasLine(stage) ||
           (stage != ReadBack::Stage::Idle && Pending().sent == 0 && !readBackHeldLetter(stage, now));
}

namespace {
// A held frame's wait, with the seconds it may still take: for a late reply
// of its letter, or for a read-back of writes in doubt that has the line;
// the readout's, which the technician cannot give up, and every other's,
// which Esc gives up.
constexpr int kWaitingForLineText = 894;
constexpr int kWaitingGiveUpText = 945;
constexpr int kReadBackWaitText = 958;
constexpr int kReadBackGiveUpText = 959;

// The technician may still give the pending operation up: nothing of it went
// out, and it is not one the program runs by itself.
bool mayGiveUp()
{
    const PendingOperation& p = Pending();
    const Operation* row = FindOperation(p.code);
    return p.code != PendIdle && p.stage == Stage::Held && p.sent == 0 && row && !row->runsByItself;
}

// What the held frame's windows say: what it waits for (a late reply of its
// letter, or the read-back that has the line) and the seconds it may still
// wait (`left`, in ms), counted down; and that Esc gives it up, when it does.
QString heldText(qint64& left)
{
    const PendingOperation& p = Pending();
    const qint64 now = LineNow();
    const bool readBack = ReadBackFirst(ReadBackStage(), now);
    qint64 until = TheLine().record.HeldUntil(LineRecord::ReplyLetter(p.held), now).value_or(now);
    if (readBack)
        until = std::max(until, TheLine().readBack.KeepsLineUntil(TheLine().record, now));
    left = until - now;
    const qint64 seconds = std::max<qint64>(1, (left + 999) / 1000);
    const bool giveUp = mayGiveUp();
    if (readBack)
        return Txt(giveUp ? kReadBackGiveUpText : kReadBackWaitText).arg(seconds);
    return Txt(giveUp ? kWaitingGiveUpText : kWaitingForLineText).arg(seconds);
}

// True while a probe awaits its answer within its own time-out.
bool probeOnTime(qint64 now)
{
    const auto& requests = TheLine().record.Requests();
    return std::any_of(requests.begin(), requests.end(), [now](const LineRecord::Request& r) {
        return r.IsProbe() && !r.answered && !r.overdue && r.WindowEnd() > now;
    });
}

} // namespace

// The held frame's windows say what it waits for; the seconds are said
// again as the seconds left change, so that a count that takes over from
// another shows its own at once and never stands past them.
void SayHeld()
{
    qint64 left = 0;
    SayWait(Pending().code, heldText(left));
    AppTimer& countdown = Timers().Conteggio;
    countdown.setInterval(left > 0 ? int((left - 1) % 1000) + 1 : 1000);
    countdown.setEnabled(true);
}

// Said once the starter's own texts are shown (they follow StartOperation),
// and only while the frame is still held.
void SayHeldLater()
{
    QTimer::singleShot(0, DeferredOwner(), [code = Pending().code, run = Pending().run] {
        const PendingOperation& p = Pending();
        if (p.stage != Stage::Held || p.run != run || p.code != code)
            return;
        SayHeld();
    });
}

// The letter of what waits for the line: the pending operation's held
// frame, or the read-back's next read; 0 when nothing waits for a letter.
char HeldLetter(ReadBack::Stage stage, qint64 now)
{
    const PendingOperation& p = Pending();
    if (ReadBack::HasLine(stage))
        return 0;
    if (p.code != PendIdle && p.stage == Stage::Held) {
        const char letter = LineRecord::ReplyLetter(p.held);
        if (TheLine().record.Awaits(letter, now))
            return letter;
    }
    return readBackHeldLetter(stage, now);
}

// What is held waits for a reply that is overdue: the ECU answers in order,
// so the answer to a later request proves that reply lost. With nothing of
// the program's within its command time-out on the line, a harmless read
// goes out for that purpose (none while the ECU runs a procedure of its
// own), of a letter that no request awaits but earlier probes past their
// time-out, and never of the held letter: its reply could not free it. One
// that goes unanswered is overdue at its own time-out (kProbeTimeoutMs), and
// the next goes then: an ECU silent for a while meets one at most that long
// after it answers again.
void ProbeForOverdue(ReadBack::Stage stage, qint64 now)
{
    LineState& line = TheLine();
    AppTimer& timeout = Timers().Sonda;
    if (!probeOnTime(now))
        timeout.setEnabled(false);
    const char held = HeldLetter(stage, now);
    // (A request within its time-out, the probe's among them: its answer,
    // or its time-out, will tell.)
    if (!held || !line.record.Overdue(held, now) || line.record.OnTime(now) || S.SpecialMode != -1)
        return;
    for (char letter : {'r', 'l'}) {
        if (letter == held || !line.record.FreeForProbe(letter, now))
            continue;
        const QByteArray frame = letter == 'r' ? CommandFrame('R', kProbeRamAddress, 1) : CommandFrame('L', 0, 1);
        line.record.Sent(frame, PendProbe, NewRun(), now);
        TransmitFrame(frame);
        timeout.setEnabled(false);
        timeout.setInterval(kProbeTimeoutMs);
        timeout.setEnabled(true);
        return;
    }
}

// What may still be held waits for the next window end that frees it: the
// late-reply timer is armed for it. While the line owes a reply and nothing
// waits, it is armed for the last such window, after which nothing is owed.
void ArmLateReplyWait(ReadBack::Stage stage, qint64 now)
{
    LineState& line = TheLine();
    std::optional<qint64> due;
    if (const char held = HeldLetter(stage, now))
        due = line.record.HeldUntil(held, now);
    if (!due)
        for (const LineRecord::Request& r : line.record.Requests())
            if (!r.answered && r.WindowEnd() > now)
                due = std::max(due.value_or(r.WindowEnd()), r.WindowEnd());
    AppTimer& wait = Timers().Assestamento;
    wait.setEnabled(false);
    if (!due)
        return;
    wait.setInterval(static_cast<int>(std::max<qint64>(1, *due - now)));
    wait.setEnabled(true);
}

void OnHoldCountdown()
{
    const PendingOperation& p = Pending();
    if (p.code == PendIdle || p.stage != Stage::Held || !WaitShown()) {
        Timers().Conteggio.setEnabled(false);
        return;
    }
    SayHeld();
}

void OnProbeTimeout()
{
    Timers().Sonda.setEnabled(false);
    // The tick is the probe's time-out, as the command time-out's tick is a
    // request's: the one probe still within it is overdue now.
    LineRecord& record = TheLine().record;
    std::vector<quint64> late;
    for (const LineRecord::Request& r : record.Requests())
        if (r.IsProbe() && !r.answered && !r.overdue)
            late.push_back(r.id);
    for (quint64 id : late)
        record.TimedOut(id);
    PumpLine();
}

