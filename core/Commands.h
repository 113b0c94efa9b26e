// Commands to the ECU: frame building, the one-operation-at-a-time sender
// contract, the command time-out and the link reset.
#pragma once
#include <QByteArray>

// STX, letter, 3-digit address, 3-digit count, hex data (upper case), ETX.
QByteArray CommandFrame(char letter, int address, int count, const QByteArray& hexData = {});

// The sender contract: queue the operation's frames, record its code and put
// the first frame on the line with its 5-second time-out. The caller disables
// its own window (or the controls that start operations) before calling.
void StartOperation(int code, const QByteArray& frames, bool frameSequence = false);

void OnCommandTimeout();  // TimeOutComandi tick
void OnLinkLost();        // TimeOutDati tick, and after the identification write

// The serial control's output: the frame goes on the line when the port is
// open; with the port closed nothing is sent and the operation simply runs
// into its time-out.
void PutOnLine(const QByteArray& frame);

// Discard what the serial control holds and has not yet delivered
// (InBufferCount = 0); RxBuffer itself is not touched.
void DiscardInput();
