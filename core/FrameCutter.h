// Receive path: what the ECU sends is appended to RxBuffer by the serial
// control's receive event, and every 100 ms tick cuts the next STX...ETX frame
// out of it and hands it to the handler of its letter.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <functional>

// The serial control's receive event: with event 2 (characters received)
// everything the control holds is appended to RxBuffer.
void OnTelefonoComm(int event);

// One frame a tick, but for live frames that only prove the link alive while a
// command waits and newer frames wait behind them: those are passed over in
// the same tick. Stale live frames are dropped past kStaleLiveBacklog waiting
// characters (past 240 on a slow computer).
void CutFrames();
constexpr qsizetype kStaleLiveBacklog = 300; // about a second of live frames

// True when `frame` (STX through ETX) has a reply's form: a read reply ('l',
// 'r') with upper-case hex digits, two a byte, or a write acknowledgement
// ('i', 'w') with at most four letters or digits ("ok", or the ECU's refusal).
// Anything else, whatever its letter, is line noise: it is never taken for a
// reply, nor for evidence that the line is out of step.
bool IsReplyFrame(QByteArrayView frame);

// True when `frame` (STX through ETX) has the form of a self-calibration
// frame of its type: a progress frame ('T') of type 0 (of any length) or of
// types 1 to 5, a result frame ('V') of types 1 to 5, with its type's
// length (a type-1 progress frame that length or longer) and decimal digits
// where its numbers stand; its codes and the characters no window reads may
// be any byte. Anything else, a type without a form (6..9, a result of type
// 0) included, is line noise and never abandons an operation.
bool IsSelfCalFrame(QByteArrayView frame);

// True when `rx` holds a whole reply frame (of `letter` when given), as the
// frame cutter would cut it.
bool ReplyWaiting(const QByteArray& rx, char letter = 0);

// True when `rx` holds a whole STX...ETX frame.
bool HasCompleteFrame(const QByteArray& rx);
void UpdateRxIndicator(int event); // 0 good live frame, 1 short live frame, 2 reset

// RxBuffer grows only while frames wait. Once it passes this size, what can
// never become part of a frame is dropped: bytes before the first STX, and in
// the incomplete part after the last ETX everything before its last STX (the
// newest STX wins when the frame completes); an unfinished frame longer than
// this size is dropped as well. Complete frames are never touched.
constexpr qsizetype kRxBufferBound = 4096;
void BoundRxBuffer();

// The handlers the cutter dispatches to, by letter: the subsystems' entry
// points, installed at the wiring point; tests may replace them.
struct FrameHandlers {
    std::function<void(QByteArray&)> Live;        // 'D'
    std::function<void(QByteArray&)> SelfConfig;  // 'T'
    std::function<void(QByteArray&)> SetupValue;  // 'V'
    // A reply's handler answers whether a request took it: a stray spends
    // no tick, and the next frame is cut at once.
    std::function<bool(QByteArray&)> Eeprom;      // 'l', 'i'
    std::function<bool(QByteArray&)> Ram;         // 'r', 'w'
};
FrameHandlers& FrameDispatch();
