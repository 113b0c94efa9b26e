// Commands to the ECU: frame building, the one-operation-at-a-time sender
// contract, the command time-out and the link reset.
//
// Every frame reaches the line through this engine: StartOperation sends the
// first frame of an operation, SendStep (core/Sequence.h) each further one.
// What each code does at its start and at its failure is its row of the
// operation table (core/Operations.h).
#pragma once
#include "core/Frame.h"
#include "core/LineRecord.h"
#include "core/Timers.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// The sender contract, the one way an operation starts: the operation's
// frames become CommandQueue (a frame sequence also resets its two cursors),
// the data time-out stops (unless the code's row keeps it), PendingCommand
// takes the code, the busy cursor shows, the unread input is discarded when
// the row says so, and the first frame goes on the line with its 5-second
// command time-out. The caller disables its own window (or the controls that
// start operations) before calling.
// A code without a row in the operation table is refused: false, nothing
// changed, nothing sent.
// The first frame waits (the operation is held, its window counting down
// the seconds it may still wait and, when Esc can give it up, saying so)
// while an earlier request still awaits a reply of the same letter (its
// reply would pass for this one's), until that reply has come, a later
// request has been answered (the ECU answers in order: the engine sends a
// probe for that when the reply is overdue) or that request's window has
// ended; and while a read-back of writes in doubt has the line, or waits
// for it. An operation that takes over from one still on the line (the
// stepper reset during a refresh) leaves that one's request in the record:
// its reply is taken for it, not for the new one.
bool StartOperation(int code, const QByteArray& frames, bool frameSequence = false);

// True while the pending operation's next frame waits for the line, and
// while nothing of it went out yet (the technician may still give it up).
bool FirstFrameHeld();
// True while some request still awaits its reply (its window not ended).
bool LineOwesReply();
// True while writes in doubt wait to be read back, are read, or await the
// quiet line that proves what was read (core/ReadBack.h).
bool ReadBackWaiting();
// How much longer (ms) a write of operation `code` may still be read back,
// or what its read-back filed be taken back by a late reply (nothing: none
// can): a copy of what such a write went into may hold a value no proved
// read found till then.
std::optional<qint64> WritesInDoubtFor(int code);
// True while the status line of the window of operation `code` says what
// the read-back of that operation's writes put there: that they are read
// back, or what its verdict left there once settled.
bool ReadBackSaysOnStatusLine(int code);
// True while writes of operation `code` wait to be read back or are read:
// their verdict is still to come.
bool WritesReadBack(int code);

// Assestamento tick: the window the late-reply timer waited for has ended;
// what it held goes out now.
void OnLateReplyWait();
// Attesa tick: the pending operation's request has had no answer for
// kAnswerWaitMs: its windows say that the ECU's answer is waited for.
void OnAnswerWait();
// The held frame's countdown (Conteggio) and the probe's time-out (Sonda)
// tick in core/Held.h.
// Rilettura tick: the read-back's read on the line had no reply in time:
// what it was to read is unknown (core/ReadBack.h).
void OnReadBackTimeout();
// Prova tick: the line stayed quiet after the read-back's last reply (or
// after a void): what was read stands, or it is read again.
void OnReadBackQuiet();

// The pending operation's first answer has come and its case runs: its
// windows stop saying that it is waited for.
void AnswerWaitOver();

// The engine's own state put back (the program's reset, for tests).
void ResetCommandEngine();

// The technician gives up the pending operation while its first frame is
// held (Esc, its window closed) before anything of it went out: nothing is
// sent, and its window is told that nothing was written (or read). False
// when there is no such operation (a frame of it went out, or it is the
// readout, which the program runs by itself).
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

// TimeOutComandi tick. The pending operation's request on the line had no
// reply in time: it stays in the record, awaiting its reply until its
// window ends or a later request is answered. The operation fails as its row says (beep, its
// window told, the data time-out set); a single write, or a frame of a store
// of values, is read back, its window saying so (kCheckingText) until the
// read-back's notice gives the one verdict; a write of the memory's blocks
// says that the ECU may hold it in part (its row's partWrite). Then nothing
// is pending.
void OnCommandTimeout();
// The pending operation's replies are out of step (one of its reads may
// have taken another request's reply, or its write's answer came with
// another beside it): it fails as at its time-out. A write that is read back
// says so (kCheckingText), and the read-back's notice is headed as replies
// out of step; a single write that is not says kOutOfStepWriteText.
void FailOutOfStep();
// The same for an operation the ECU did answer (a write it refused) or that
// failed on this side (a scratch file that cannot be written): its window is
// told as at its time-out. The reply cases end a failed operation with it.
void FailAnsweredOperation();

// An operation whose last reply has come ends (`end`: its EndOperation and
// what its window does then) once the line has stayed free of replies for
// kQuietLineMs (Quiete): a read whose replies were out of step fails then
// instead of reporting data that may not be the ECU's. A write's answer is
// told as it comes, a refusal as soon as a success: a later reply that no
// request can take puts it in doubt and has it read back.
// Only a whole frame of a reply's form counts (IsReplyFrame): line noise
// neither fails nor delays it.
void EndOnQuietLine(std::function<void()> end);
// True while the pending operation, or a read-back, waits for the quiet line
// before its end (Quiete, or the read-back's Prova).
bool AwaitingQuietLine();
// Quiete tick: the line stayed quiet after the pending operation's last
// reply: it ends as it succeeded.
void OnQuietLine();

// TimeOutDati tick, the serial device gone, and after the identification
// write: a pending operation fails through its window as at its command
// time-out (a write cut off this way is told once the main window is back);
// everything known of the ECU is forgotten (a late reply it owed is no
// longer waited for, and writes waiting to be read back are told unknown;
// the writes it answered stay watched till their windows end), the side
// windows close and the next live frame reads the ECU again. The main window's menus and toolbar are given back too (a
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
// this way is read back once the procedure has ended (a block of the
// memory's is told once the main window is back, TellCutWrite). Nothing the
// ECU owed is waited for any more, as after a link loss; what waits to be
// read back is read once the procedure has ended. Nothing is sent
// meanwhile.
void AbandonForSelfCalibration();

// Discard what the serial control holds and has not yet delivered
// (InBufferCount = 0); RxBuffer itself is not touched.
void DiscardInput();

// Sending step of a running operation: the frame goes on the line with its
// command time-out (kCommandTimeoutMs), or is held while an earlier request
// awaits a reply of its letter (see StartOperation).
void SendStep(const QByteArray& frame);
