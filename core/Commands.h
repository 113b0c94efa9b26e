// Commands to the ECU: frame building, the one-operation-at-a-time sender
// contract, the command time-out and the link reset.
//
// Every frame reaches the line through this engine: StartOperation sends the
// first frame of an operation, SendStep (core/Sequence.h) each further one.
// What each code does at its start and at its failure is its row of the
// operation table (core/Operations.h).
#pragma once
#include <QByteArray>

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
bool StartOperation(int code, const QByteArray& frames, bool frameSequence = false);

// The command time-out of every frame.
constexpr int kCommandTimeoutMs = 5000;

// TimeOutComandi tick: the pending operation fails as its row says (beep,
// its window told, the data time-out set); then nothing is pending.
void OnCommandTimeout();

// TimeOutDati tick, and after the identification write: everything known of
// the ECU is forgotten, the side windows close and the next live frame reads
// the ECU again. The main window's menus and toolbar are given back too (a
// self-calibration procedure that fell silent leaves them locked).
void OnLinkLost();

// Discard what the serial control holds and has not yet delivered
// (InBufferCount = 0); RxBuffer itself is not touched.
void DiscardInput();

// Sending step of a running operation: command interval 5000 ms, the frame
// on the line, the command time-out started.
void SendStep(const QByteArray& frame);
