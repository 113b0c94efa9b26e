// Commands to the ECU: frame building, the one-operation-at-a-time sender
// contract, the command time-out and the link reset.
//
// Every frame reaches the line through this engine: StartOperation sends the
// first frame of an operation, SendStep (core/Sequence.h) each further one.
// What each code does at its start and at its failure is its row of the
// operation table (core/Operations.h).
#pragma once
#include "core/Timers.h"

#include <QByteArray>
#include <QString>
#include <functional>

// STX, letter, 3-digit address, 3-digit count, hex data (upper case), ETX.
// Address and count are the last three digits of the zero-filled number.
QByteArray CommandFrame(char letter, int address, int count, const QByteArray& hexData = {});

// The frame on the line: the queue up to and including its first ETX.
QByteArray QueueHead(const QByteArray& queue);

// The sender contract, the one way an operation starts: the operation's
// frames become CommandQueue (a frame sequence also resets its two cursors),
// the data time-out stops (unless the code's row keeps it), PendingCommand
// takes the code, the busy cursor shows, the unread input is discarded when
// the row says so, the first frame goes on the line and the 5-second command
// time-out starts. The caller disables its own window (or the controls that
// start operations) before calling.
// A code without a row in the operation table is refused: false, nothing
// changed, nothing sent.
// After a command time-out the line is unsure: the reply that did not come in
// time may still come, and would pass for the next request's. The operation
// starts all the same (pending, busy cursor), but its first frame waits
// (FirstFrameHeld, its window saying so) until that reply has come and the
// line has then been free of replies for kLineSettleMs, or until the line has
// been free of replies for kLateReplyMs; a line that never settles ends the
// operation as a reply that never comes, kLateReplyMs + kCommandTimeoutMs
// after its start. Until an answer has passed its request's whole command
// time-out with no other reply beside it, the line still owes a reply
// (LineOwesReply): every answer waits so (EndAtRequestTimeout).
bool StartOperation(int code, const QByteArray& frames, bool frameSequence = false);

// Assestamento tick: the line has settled; a held first frame goes out now,
// its windows saying that its answer is waited for. A wait that ends with no
// reply at all leaves the line owing nothing (a reply later than
// kLateReplyMs is no longer waited for).
void OnLineSettled();

// A whole reply came while no frame of an operation is on the line: the line
// is out of step. On an unsure line it may be the late reply waited for. It
// may also be the own reply of the operation that last ended on an answer
// (that answer line noise, or an earlier request's reply): when it comes
// within that operation's last request's command time-out and late-reply
// wait, and its letter (when given) answers that write's request, a single
// write's result is put in doubt (see SetAnswerUndo). Either way the line is
// unsure: it owes a reply, and settles kLineSettleMs after the last such
// reply.
void NoteStrayReply(char letter = 0);

// The operation that ends now ended on an answer (EndOperation,
// FailAnsweredOperation): a single write is remembered, with the time its
// last request went out, as the one a later reply may put in doubt (a read
// ending after it leaves it remembered; another write forgets it).
void NoteOperationAnswered(int code);
// What undoes what the case of that operation made of its answer (the value
// it showed or filed as written), should a later reply put the answer in
// doubt: a reply no request waits for, or one that finds the next
// operation's replies out of step, within kCommandTimeoutMs + kLateReplyMs
// of its last request. Then `undo` runs, the owner window is told
// (OperationInDoubt, with its row's outOfStepText) and a box says it too,
// as the result the technician saw has changed. Called by the case right
// after it ended its operation.
void SetAnswerUndo(std::function<void()> undo);

// The pending operation's first answer has come and its case runs: its
// windows stop saying that it is waited for.
void AnswerWaitOver();

// The engine's own state put back (the program's reset, for tests).
void ResetCommandEngine();

// The technician gives up the pending operation while its first frame is
// still held (Esc, its window closed): nothing is sent, its window is told
// that nothing was written (or read), and the line keeps waiting to settle
// for the next one. False when there is no such operation (its frame went
// out, or it is the readout, which the program runs by itself).
bool GiveUpHeldOperation();
// Texts of an operation given up before its first frame went out.
constexpr int kGivenUpWriteText = 867;
constexpr int kGivenUpReadText = 868;

// How a write of several frames that the ECU may hold in part was cut off.
enum class WriteCut {
    Refused,         // a frame refused after earlier ones were accepted
    NoAnswer,        // the command time-out
    OutOfStep,       // a reply that answers no request on the line
    Unusable,        // a read reply of another length than asked for
    SelfCalibration, // the ECU started a self-calibration procedure
    LinkLost,        // the data time-out, the device gone, the identification write
};
// What the technician is told of it: that the ECU memory (programming,
// initialising) may be only partly written, or the values (tuning and
// settings stores) only partly stored, and why; for a self-calibration that
// cut a single write, that its value may or may not be written. Empty for
// an operation that is no such write, and while no write frame has gone
// out (none accepted, none on the line).
QString CutWriteText(int code, WriteCut cause);
// Tells it: over the operation's window at once, or, when that window is
// closing (a link loss, a self-calibration), once the main window is back
// (S.CutWriteNotice). Nothing when CutWriteText is empty.
void TellCutWrite(int code, WriteCut cause);
// Causes of a cut write, the line before what it leaves.
constexpr int kCutRefusedText = 852;
constexpr int kCutNoAnswerText = 853;
constexpr int kCutOutOfStepText = 854;
constexpr int kCutUnusableText = 860;
constexpr int kCutSelfCalibrationText = 861;
// What a single write says when its reply came out of step (unless its
// row has an outOfStepText of its own).
constexpr int kOutOfStepWriteText = 859;

// TimeOutComandi tick. An answer held until its request's time-out
// (EndAtRequestTimeout) is final now: its case runs; an operation it ends
// leaves the line owing the request's own reply, so the next operation's
// first frame waits as after a time-out. Otherwise the pending
// operation fails as its row says (beep, its window told, the data time-out
// set); a write says that it may or may not have been written (its row's
// unsureWriteText), a write of several frames that the ECU may hold it in
// part (its row's partWrite). Then nothing is pending and the line is
// unsure.
void OnCommandTimeout();
// The pending operation's replies are out of step (one of them answered
// another request): it fails as at its time-out, and the line is unsure, as
// the reply to the frame on the line may still come. A single write says so
// (kOutOfStepWriteText), not that no answer came.
void FailOutOfStep();
// The same for an operation the ECU did answer (a write it refused) or that
// failed on this side (a scratch file that cannot be written): its window is
// told as at its time-out, but the line stays as sure as it was. The reply
// cases end a failed operation with it.
void FailAnsweredOperation();

// Replies carry no address: that each reply answered its own request is
// proved only by none being left over. So an operation whose last reply has
// come ends (`end`: its EndOperation and what its window does then) only
// once the line has stayed free of replies for kQuietLineMs (Quiete). A
// reply meanwhile, or one already waiting, answers none of the requests the
// operation sent: its replies were out of step, and it fails
// (FailOutOfStep) instead of reporting data that may not be the ECU's.
// Only a whole frame of a reply's form counts (IsReplyFrame): line noise
// neither fails nor delays it.
void EndOnQuietLine(std::function<void()> end);
// A refusal, a reply that cannot be used, and any answer while the line
// owes a reply may be line noise or an earlier request's reply: such an
// answer is final only once no other reply to its request can still come,
// so `end` runs only when the request's command time-out (TimeOutComandi,
// left running) comes with no other reply meanwhile; meanwhile its windows
// say that the ECU's answer is waited for. A reply meanwhile makes the
// operation out of step (FailOutOfStep), as with EndOnQuietLine.
void EndAtRequestTimeout(std::function<void()> end);
// True while the pending operation waits for the quiet line, or for its
// request's time-out, before its end.
bool AwaitingQuietLine();
// True while it waits for its request's time-out (EndAtRequestTimeout).
bool AwaitingRequestTimeout();
// Quiete tick: the line stayed quiet; the operation ends as it succeeded.
void OnQuietLine();

// TimeOutDati tick, the serial device gone, and after the identification
// write: a pending operation fails through its window as at its command
// time-out (a write cut off this way is told once the main window is back);
// everything known of the ECU is forgotten (a late reply it owed is no longer
// waited for), the side windows close and the next live frame reads the ECU
// again. The main window's menus and toolbar are given back too (a
// self-calibration procedure that fell silent leaves them locked).
void OnLinkLost();

// Texts of a write that a link loss cut off: the ECU memory may be partly
// written (programming, initialising), or the values partly stored (tuning
// and settings stores).
constexpr int kPartlyWrittenText = 780;
constexpr int kPartlyStoredText = 781;

// Tells the technician of a write cut off while its window could not show it
// (S.CutWriteNotice), once the main window is back: called by the main
// window's tick; it does nothing while a modal window is still open. The
// box stays until its OK (TellLasting, core/Messaggio.h): no procedure
// window, procedure end, readout or link reset takes it away; one that went
// unread is told again.
void ShowCutWriteNotice();

// A self-calibration frame of the ECU abandons the pending operation: its
// window closes with the other side windows, so it is not told; a write cut
// this way is told once the main window is back (TellCutWrite), and the line
// is unsure, as the reply to the frame on the line may still come. Nothing
// is sent any more; nothing happens while no operation is pending.
void AbandonForSelfCalibration();

// Discard what the serial control holds and has not yet delivered
// (InBufferCount = 0); RxBuffer itself is not touched.
void DiscardInput();

// Sending step of a running operation: command interval 5000 ms, the frame
// on the line, the command time-out started.
void SendStep(const QByteArray& frame);
