// Commands to the ECU: frame building, the one-operation-at-a-time sender
// contract, the command time-out and the link reset.
#pragma once
#include <QByteArray>

// STX, letter, 3-digit address, 3-digit count, hex data (upper case), ETX.
// Address and count are the last three digits of the zero-filled number.
QByteArray CommandFrame(char letter, int address, int count, const QByteArray& hexData = {});

// The frame on the line: the queue up to and including its first ETX.
QByteArray QueueHead(const QByteArray& queue);

// The sender contract, the one way an operation starts: the operation's
// frames become CommandQueue (a frame sequence also resets its two cursors),
// the data time-out stops (not for the one-cell editor's writes, 71 and 76,
// nor the RAM viewer's read, 75), PendingCommand takes the code, the busy
// cursor shows, the unread input is discarded for the whole-memory reads
// (70, 75, 80), the first frame goes on the line and the 5-second command
// time-out starts. The caller disables its own window (or the controls that
// start operations) before calling.
void StartOperation(int code, const QByteArray& frames, bool frameSequence = false);

// The command time-out of every frame.
constexpr int kCommandTimeoutMs = 5000;

void OnCommandTimeout();  // TimeOutComandi tick
void OnLinkLost();        // TimeOutDati tick, and after the identification write

// The serial control's output: the frame goes on the line when the port is
// open; with the port closed nothing is sent and the operation simply runs
// into its time-out.
void PutOnLine(const QByteArray& frame);

// Discard what the serial control holds and has not yet delivered
// (InBufferCount = 0); RxBuffer itself is not touched.
void DiscardInput();
