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
// after its start.
bool StartOperation(int code, const QByteArray& frames, bool frameSequence = false);

// Assestamento tick: the line has settled; a held first frame goes out now.
void OnLineSettled();

// A reply came while no frame of an operation is on the line. On an unsure
// line it is the late reply waited for: the line settles kLineSettleMs after
// the last such reply.
void NoteStrayReply();

// How a write of several frames that the ECU may hold in part was cut off.
enum class WriteCut {
    Refused,   // a frame refused after earlier ones were accepted
    NoAnswer,  // the command time-out
    OutOfStep, // a reply that answers no request on the line
    LinkLost,  // the data time-out, the device gone, the identification write
};
// What the technician is told of it: that the ECU memory (programming,
// initialising) may be only partly written, or the values (tuning and
// settings stores) only partly stored, and why. Empty for an operation that
// is no such write.
QString CutWriteText(int code, WriteCut cause);
// Tells it: over the operation's window at once, or, when that window is
// closing (a link loss), once the main window is back (S.CutWriteNotice).
// Nothing for an operation that is no such write.
void TellCutWrite(int code, WriteCut cause);

// TimeOutComandi tick: the pending operation fails as its row says (beep,
// its window told, the data time-out set); a write says that it may or may
// not have been written (its row's unsureWriteText), a write of several
// frames that the ECU may hold it in part (its row's partWrite). Then nothing
// is pending and the line is unsure.
void OnCommandTimeout();
// The pending operation's replies are out of step (one of them answered
// another request): it fails as at its time-out, and the line is unsure, as
// the reply to the frame on the line may still come.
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
// True while the pending operation waits for the quiet line before its end.
bool AwaitingQuietLine();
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
// window's tick; it does nothing while a modal window is still open.
void ShowCutWriteNotice();

// Discard what the serial control holds and has not yet delivered
// (InBufferCount = 0); RxBuffer itself is not touched.
void DiscardInput();

// Sending step of a running operation: command interval 5000 ms, the frame
// on the line, the command time-out started.
void SendStep(const QByteArray& frame);
