#include "core/Replies.h"

#include "core/Commands.h"
#include "core/Doubts.h"
#include "core/FrameCutter.h"
#include "core/Line.h"
#include "core/PendingCodes.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Operations.h"
#include "core/Sequence.h"
#include "platform/System.h"

#include <QDebug>
#include <algorithm>
#include <map>
#include <utility>

SHARED_STATE(SharedLink);

namespace {

constexpr char ETX = '\x03';

struct CaseEntry {
    ReplyCase handler;
    bool final = false; // its reply ends the operation: run once the line is quiet
};

std::map<std::pair<int, char>, CaseEntry>& caseTable()
{
    static std::map<std::pair<int, char>, CaseEntry> table;
    return table;
}

void FailUnusableReply();

// The case runs: a good acknowledgement is counted for the write it belongs
// to; a refusal after good ones leaves a write of several frames partly done,
// and the technician is told so, unless the refusal itself is in doubt: the
// read-back's notice is then the one verdict on what the ECU holds. An
// operation of `run` that ends while a write of it waits to be read back
// says so over what its case said (a guess till then).
void runCase(const ReplyCase& handler, const QByteArray& frame, bool refusalInDoubt, quint64 run)
{
    const int code = S.PendingCommand;
    const char letter = frame.at(1);
    if (letter == 'i' || letter == 'w') {
        if (IsGoodAck(frame))
            ++Pending().accepted;
        else if (Pending().accepted > 0 && !refusalInDoubt)
            TellCutWrite(S.PendingCommand, WriteCut::Refused);
    }
    handler(frame);
    if (Pending().run != run && TheLine().readBack.Reads(run))
        SayCheckingOverItsEnd(code);
}

// A whole reply that no request can take (core/LineRecord.h): evidence
// against every answered write of its letter whose window it falls in; they
// are read back (core/ReadBack.h), and a read-back that read that letter is
// no longer proved. When the pending operation had a read answered with
// that letter, its data may be another request's: it fails out of step.
// Anything else goes on.
void noteStrayReply(const QByteArray& frame)
{
    const char letter = frame.at(1);
    LineState& line = TheLine();
    const PendingOperation& p = Pending();
    const qint64 now = LineNow();
    const std::vector<LineRecord::Request> doubted = line.record.Doubt(letter, now);
    ActOn(line.readBack.Stray(letter, line.record, now));
    const bool underWay = p.code != PendIdle && (p.stage == Stage::OnLine || p.stage == Stage::Ending);
    const bool readsOfLetter = (letter == 'l' || letter == 'r') && line.record.Answered(p.run, letter);
    if (!doubted.empty()) {
        // Each window whose write is in doubt says so until the read-back
        // has settled it (the one still under way says it at its end).
        std::vector<int> told;
        for (const LineRecord::Request& r : doubted) {
            if (std::find(told.begin(), told.end(), r.code) != told.end() || (r.run == p.run && underWay))
                continue;
            told.push_back(r.code);
            SayChecking(r.code);
        }
        ActOn(line.readBack.Doubted(doubted, DoubtCause::LaterReply));
    }
    if (underWay && readsOfLetter) {
        FailOutOfStep();
        return;
    }
    PumpLine();
}

// Requests that a reply to a later one proved unanswered (the ECU answers
// in order): a write among them is read back as one that got no answer,
// unless it waits for that already; one whose read-back failed is read
// again, as the ECU answers again.
void notePassedRequests(const std::vector<LineRecord::Request>& passed)
{
    std::vector<LineRecord::Request> unanswered;
    for (const LineRecord::Request& r : passed)
        if (ReadBackWhenUnanswered(r) && (!r.doubted || r.unsettled))
            unanswered.push_back(r);
    if (!unanswered.empty())
        ActOn(TheLine().readBack.Doubted(unanswered, DoubtCause::NoAnswer));
}

// The one way a reply goes: the record takes it once. A stray is evidence
// (noteStrayReply) and spends no tick; a reply taken goes to the request
// that took it: the read-back's, the probe's, the late reply of an
// operation that ended, or the pending operation's case.
bool dispatch(QByteArray& frame, char firstLetter, char secondLetter)
{
    if (frame.size() < 2)
        return false;
    const char letter = frame.at(1);
    if (letter != firstLetter && letter != secondLetter)
        return false;
    // Line noise that happens to begin with a reply letter is no reply.
    if (!IsReplyFrame(frame))
        return false;
    LineState& line = TheLine();
    const LineRecord::Taken taken = line.record.Take(frame, LineNow());
    if (!taken.taker) {
        // No request awaits a reply of its letter: evidence against the
        // answered writes it may have been the answer of.
        noteStrayReply(frame);
        return false;
    }
    const LineRecord::Request& request = *taken.taker;
    // A reply of another length than its read asked is no answer of it
    // (which fails, below): as a stray, it is evidence against the reads of
    // its letter a read-back made, one of which may have taken noise for
    // the answer this is.
    const bool carriesItsBytes = request.CarriesItsBytes(frame);
    if (!carriesItsBytes)
        ActOn(line.readBack.Stray(letter, line.record, LineNow()));
    // (A read-back's reply first: what it carries is the read of a write
    // it passed, which is not read once more for that.)
    if (request.code != PendReadBack)
        notePassedRequests(taken.passed);
    // A write acknowledged: the writes in doubt before it over its cells
    // hold its value there now, which its own answer (or doubt) tells.
    if (request.IsWrite() && IsGoodAck(frame))
        ActOn(line.readBack.Superseded(request, line.record, LineNow()));
    if (request.code == PendReadBack) {
        // (In time, its time-out stops; a late one carries the value all the
        // same.)
        if (!request.overdue)
            Timers().Rilettura.setEnabled(false);
        ActOn(line.readBack.Reply(request, frame, line.record, LineNow()));
        notePassedRequests(taken.passed);
        PumpLine();
        return true;
    }
    const PendingOperation& p = Pending();
    // The probe's answer (a reply of its own form: any other of its letter
    // was a stray above), or the reply of a request whose operation has
    // ended (its time-out, its window closed, an operation that took over):
    // it is accounted for, and the next request of its letter may go. A
    // write the ECU could not be read back at after it got no answer has
    // now been heard of: it is read back again.
    if (p.code == PendIdle || p.stage != Stage::OnLine || request.id != p.request) {
        if (request.unsettled && line.record.DoubtOne(request.id, LineNow()))
            ActOn(line.readBack.Doubted({request}, DoubtCause::NoAnswer));
        PumpLine();
        return true;
    }
    const auto it = caseTable().find({p.code, letter});
    if (it == caseTable().end() || !it->second.handler)
        return true; // a served pair without a case: its time-out ends it

    // Another reply of its letter already waits behind this one, and no
    // request awaits it: one of the two answers another request.
    if (ReplyWaiting(S.RxBuffer, letter) && !TheLine().record.Awaits(letter, LineNow())) {
        FailOutOfStep();
        return true;
    }

    // A refusal ends the operation: the frames after it never go out, which
    // a read-back of its writes names.
    if (request.IsWrite() && !IsGoodAck(frame))
        NoteUnsentFrames();
    // An answer that another write of its letter may have had instead (a
    // refusal beside an answer still in its window): both are read back once
    // this operation has ended; the case runs all the same. The other may
    // be a frame of the same store of values (a block of the memory's is
    // told as part of a whole: its read would change nothing).
    const std::vector<LineRecord::Request> swapped =
        line.record.DoubtSwapped(request.id, LineNow(), ReadBackWhenUnanswered(request));
    if (!swapped.empty())
        ActOn(line.readBack.Doubted(swapped, DoubtCause::Swapped));
    // A refusal of a write whose operation has a write in doubt already is
    // read back with it: one verdict on what the operation left.
    const bool refusal = request.IsWrite() && !IsGoodAck(frame);
    if (refusal && ReadBackWhenUnanswered(request) && line.readBack.Reads(p.run) && line.record.DoubtOne(request.id, LineNow()))
        ActOn(line.readBack.Doubted({*line.record.Find(request.id)}, DoubtCause::LaterReply));
    const LineRecord::Request* taker = line.record.Find(request.id);
    const bool inDoubt = taker && taker->doubted;

    // First step of every case.
    Timers().TimeOutComandi.setEnabled(false);
    Timers().Attesa.setEnabled(false);
    const CaseEntry entry = it->second; // the case may register others
    // A read reply is usable only when it carries two hex digits for every
    // byte its request asked for (its form is checked before).
    if (!carriesItsBytes) {
        FailUnusableReply();
        return true;
    }
    const quint64 run = p.run;
    if (entry.final) {
        EndOnQuietLine([handler = entry.handler, frame, inDoubt, run] { runCase(handler, frame, inDoubt, run); });
        return true;
    }
    AnswerWaitOver();
    runCase(entry.handler, frame, inDoubt, run);
    return true;
}

} // namespace

bool OnEepromReply(QByteArray& frame)
{
    return dispatch(frame, 'l', 'i');
}

bool OnRamReply(QByteArray& frame)
{
    return dispatch(frame, 'r', 'w');
}

bool RegisterReplyCase(int code, char letter, ReplyCase handler)
{
    if (!OperationServes(code, letter)) {
        qWarning("RegisterReplyCase: code %d has no '%c' replies", code, letter);
        return false;
    }
    caseTable()[{code, letter}] = {std::move(handler), false};
    return true;
}

bool RegisterFinalReply(int code, char letter, ReplyCase handler)
{
    if (!RegisterReplyCase(code, letter, std::move(handler)))
        return false;
    caseTable()[{code, letter}].final = true;
    return true;
}

void ClearReplyCases()
{
    caseTable().clear();
    ClearSettleCases();
}

int CursorStep(int& cursor)
{
    return ++cursor;
}

bool QueueStep()
{
    const int answered = S.CommandQueue.indexOf(ETX);
    if (answered >= 0)
        S.CommandQueue.remove(0, answered + 1);
    const int next = S.CommandQueue.indexOf(ETX);
    if (next < 0)
        return false;
    Timers().TimeOutDati.setEnabled(false);
    SendStep(S.CommandQueue.left(next + 1));
    return true;
}

void AddToQueue(const QByteArray& frames)
{
    S.CommandQueue += frames;
}

void EndOperation(bool dataTimeoutOn)
{
    ClearPending();
    SetBusyCursor(false);
    if (dataTimeoutOn)
        Timers().TimeOutDati.setEnabled(true);
    // A read-back of writes in doubt, or an operation it held, may go now.
    PumpLine();
}

namespace {
// A read reply of a reply's form that does not fit the request on the line
// (a byte short, say): nothing of it can be used. The operation fails with
// its text, and a write of several frames it cuts off is told.
void FailUnusableReply()
{
    TellCutWrite(S.PendingCommand, WriteCut::Unusable);
    FailAnsweredOperation();
}
} // namespace

// ---------------------------------------------------------------- sequences

void SendNext(const QByteArray& frame)
{
    S.CommandQueue = frame;
    SendStep(frame);
}

bool RegisterSequence(int code, char letter, Sequence sequence)
{
    return RegisterReplyCase(code, letter, [sequence = std::move(sequence)](const QByteArray& frame) {
        const int index = CursorStep(sequence.secondCursor ? S.SequenceStep2 : S.SequenceStep);
        if (sequence.step && sequence.step(index, frame) == SequenceStep::Stop)
            return;
        if (sequence.next) {
            const QByteArray following = sequence.next();
            if (!following.isEmpty()) {
                SendNext(following);
                return;
            }
        } else if (QueueStep()) {
            return;
        }
        // Every request has had its reply: the end waits for the quiet line.
        EndOnQuietLine(sequence.done);
    });
}
