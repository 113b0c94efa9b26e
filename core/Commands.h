// Commands to the ECU: frame building, the one-operation-at-a-time sender
// contract, the command time-out and the link reset.
//
// Every frame reaches the line through this engine: StartOperation sends the
// first frame of an operation, SendStep (core/Sequence.h) each further one.
// What each code does at its start and at its failure is its row of the
// operation table (core/Operations.h).
#pragma once
#include <QByteArray>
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
// After a command time-out the line is unsure (a reply that came too late
// may still be on its way): the operation starts all the same (pending, busy
// cursor, command time-out running), but its first frame waits until unread
// input is discarded and the line has been free of replies for
// kLineSettleMs; a line that never settles ends in the command time-out.
bool StartOperation(int code, const QByteArray& frames, bool frameSequence = false);

// The command time-out of every frame.
constexpr int kCommandTimeoutMs = 5000;
// How long the line must be free of replies after a command time-out before
// the next operation's first frame goes out.
constexpr int kLineSettleMs = 2000;

// Assestamento tick: the line has been quiet for the settling time; a held
// first frame goes out now.
void OnLineSettled();

// A reply came while the line is unsure and no frame of an operation is on
// it: it belongs to no operation, and the settling time starts again.
void NoteStrayReply();

// TimeOutComandi tick: the pending operation fails as its row says (beep,
// its window told, the data time-out set); a write may have reached the ECU
// in part, and is told as after a link loss (LinkLossNotice). Then nothing
// is pending and the line is unsure.
void OnCommandTimeout();
// The same for an operation the ECU did answer (a write it refused) or that
// failed on this side (a scratch file): a write it ends is not told as cut
// off, as the link was not lost.
void FailAnsweredOperation();

// Replies carry no address: that each reply answered its own request is
// proved only by none being left over. So an operation whose last reply has
// come ends (`end`: its EndOperation and what its window does then) only
// once the line has stayed free of replies for kQuietLineMs (Quiete). A
// reply meanwhile, or one already waiting, answers none of the requests the
// operation sent: its replies were out of step, and it fails
// (FailOutOfStep) instead of reporting data that may not be the ECU's.
void EndOnQuietLine(std::function<void()> end);
constexpr int kQuietLineMs = 300;
// True while the pending operation waits for the quiet line before its end.
bool AwaitingQuietLine();
// Quiete tick: the line stayed quiet; the operation ends as it succeeded.
void OnQuietLine();

// The pending operation's replies are out of step (one of them answered
// another request): it fails as at its time-out, and the line is unsure, as
// a reply may still be on its way.
void FailOutOfStep();

// TimeOutDati tick, the serial device gone, and after the identification
// write: a pending operation fails through its window as at its command
// time-out (a write cut off this way is remembered for LinkLossNotice);
// everything known of the ECU is forgotten, the side windows close and the
// next live frame reads the ECU again. The main window's menus and toolbar are given back too (a
// self-calibration procedure that fell silent leaves them locked).
void OnLinkLost();

// Texts of a write that a link loss, its time-out or replies out of step
// cut off: the ECU memory may be partly written (programming, initialising),
// or the values partly stored (tuning and settings stores).
constexpr int kPartlyWrittenText = 780;
constexpr int kPartlyStoredText = 781;

// Tells the technician of a write cut off (S.LinkLossNotice),
// once the main window is back: called by the main window's tick; it does
// nothing while a modal window is still open.
void ShowLinkLossNotice();

// Discard what the serial control holds and has not yet delivered
// (InBufferCount = 0); RxBuffer itself is not touched.
void DiscardInput();

// Sending step of a running operation: command interval 5000 ms, the frame
// on the line, the command time-out started.
void SendStep(const QByteArray& frame);
