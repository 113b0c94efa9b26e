#include "core/Replies.h"

#include "core/Commands.h"
#include "core/FrameCutter.h"
#include "core/SharedLink.h"
#include "core/Timers.h"
#include "core/Operations.h"
#include "core/Sequence.h"
#include "platform/System.h"

#include <QDebug>
#include <map>
#include <utility>

SHARED_STATE(SharedLink);

namespace {

constexpr char STX = '\x02';
constexpr char ETX = '\x03';

std::map<std::pair<int, char>, ReplyCase>& caseTable()
{
    static std::map<std::pair<int, char>, ReplyCase> table;
    return table;
}

bool isUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// A read reply is usable only when it carries two hex digits for every byte
// the frame on the line asked for.
bool readPayloadFits(const QByteArray& frame, char letter)
{
    const int count = RequestedReadCount(letter == 'l' ? 'L' : 'R');
    if (count < 0)
        return false;
    const QByteArray payload = ReplyPayload(frame);
    if (payload.size() != 2 * count)
        return false;
    for (char c : payload)
        if (!isUpperHexDigit(c))
            return false;
    return true;
}

void FailUnusableReply();

void dispatch(QByteArray& frame, char firstLetter, char secondLetter)
{
    if (frame.size() < 2)
        return;
    const char letter = frame.at(1);
    if (letter != firstLetter && letter != secondLetter)
        return;
    if (S.FirstFrameHeld || S.PendingCommand == PendIdle) {
        // No frame of an operation is on the line: the reply belongs to
        // none, and on an unsure line the settling time starts again.
        NoteStrayReply();
        return;
    }
    if (AwaitingQuietLine()) {
        // The operation has had a reply for every request it sent: this
        // one is left over, so one of those it took answered another.
        FailOutOfStep();
        return;
    }
    const auto it = caseTable().find({S.PendingCommand, letter});
    if (it == caseTable().end() || !it->second) {
        // A reply of a letter the pending operation never gets cannot be its
        // answer: the line is out of step, and the operation fails with its
        // text rather than wait for a reply that may have been this one.
        if (OperationServes(TakenOverOperation(), letter)) {
            TakenOverOperation() = PendIdle; // the reply of the operation taken over
            return;
        }
        if (FindOperation(S.PendingCommand) && !OperationServes(S.PendingCommand, letter)) {
            Timers().TimeOutComandi.setEnabled(false);
            FailUnusableReply();
        }
        return; // no case for this code and letter
    }

    // First step of every case.
    Timers().TimeOutComandi.setEnabled(false);
    TakenOverOperation() = PendIdle;

    // A second reply already waits behind this one, though only one
    // request is on the line: one of the two answers an earlier request.
    if (ReplyWaiting(S.RxBuffer)) {
        FailOutOfStep();
        return;
    }

    if ((letter == 'l' || letter == 'r') && !readPayloadFits(frame, letter)) {
        FailUnusableReply();
        return;
    }
    const ReplyCase handler = it->second; // the case may register others
    handler(frame);
}

} // namespace

void OnEepromReply(QByteArray& frame)
{
    dispatch(frame, 'l', 'i');
}

void OnRamReply(QByteArray& frame)
{
    dispatch(frame, 'r', 'w');
}

bool RegisterReplyCase(int code, char letter, ReplyCase handler)
{
    if (!OperationServes(code, letter)) {
        qWarning("RegisterReplyCase: code %d has no '%c' replies", code, letter);
        return false;
    }
    caseTable()[{code, letter}] = std::move(handler);
    return true;
}

void ClearReplyCases()
{
    caseTable().clear();
}

QByteArray ReplyPayload(const QByteArray& frame)
{
    if (frame.size() < 3)
        return {};
    return frame.mid(2, frame.size() - 3);
}

bool IsGoodAck(const QByteArray& frame)
{
    return frame.size() >= 4 && frame.at(2) == 'o' && frame.at(3) == 'k';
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

void EndOperation(bool dataTimeoutOn)
{
    S.PendingCommand = PendIdle;
    SetBusyCursor(false);
    if (dataTimeoutOn)
        Timers().TimeOutDati.setEnabled(true);
}

namespace {
// The command time-out's table holds, per operation, how it ends when it
// cannot go on: one procedure for every way of failing. A failure the line
// is not to blame for leaves the line as sure as it was.
void failKeepingTheLine(void (*fail)())
{
    const bool unsure = S.LineUnsure, settled = S.LineSettled;
    const bool settling = Timers().Assestamento.enabled();
    fail();
    S.LineUnsure = unsure;
    S.LineSettled = settled;
    if (!settling)
        Timers().Assestamento.setEnabled(false);
}

// A reply that cannot belong to the step on the line (a letter the
// operation never gets, a payload that does not fit the request): the
// operation fails with its text at once, and a write it cuts off is told.
void FailUnusableReply()
{
    failKeepingTheLine(OnCommandTimeout);
}
} // namespace

void FailPendingOperation()
{
    // A refusal, a scratch file: the ECU answered, the link was not lost.
    failKeepingTheLine(FailAnsweredOperation);
}

int RequestedReadCount(char commandLetter)
{
    const QByteArray head = QueueHead(S.CommandQueue);
    if (head.size() < 9 || head.at(0) != STX || head.at(1) != commandLetter || !head.endsWith(ETX))
        return -1;
    int count = 0;
    for (int i = 5; i < 8; ++i) {
        const char c = head.at(i);
        if (c < '0' || c > '9')
            return -1;
        count = count * 10 + (c - '0');
    }
    return count;
}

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
