// The frames of the line, as bytes: a command frame built and read, and a
// reply's parts. Every unit of the command engine and every window reads
// them through these alone.
//
// A command frame: STX, its letter, a 3-digit address, a 3-digit count, the
// hex data (upper case), ETX. A reply: STX, its letter (the command's in
// lower case), its payload, ETX.
#pragma once
#include <QByteArray>

// A command frame. Address and count are the last three digits of the
// zero-filled number.
QByteArray CommandFrame(char letter, int address, int count, const QByteArray& hexData = {});

// The three-digit field of a command frame starting at `at` (2: the
// address, 5: the count); -1 when it is not three decimal digits.
int CommandField(const QByteArray& frame, int at);

// The frame on the line: the queue up to and including its first ETX.
QByteArray QueueHead(const QByteArray& queue);

// A reply's payload: the frame without STX, the letter and the final ETX.
QByteArray ReplyPayload(const QByteArray& frame);

// Acknowledgement test of a write: the two characters after the letter are
// exactly "ok" (lower case).
bool IsGoodAck(const QByteArray& frame);
