// Receive path: what the ECU sends is appended to RxBuffer by the serial
// control's receive event, and every 100 ms tick cuts the next STX...ETX frame
// out of it and hands it to the handler of its letter.
#pragma once
#include <QByteArray>
#include <functional>

// The serial control's receive event: with event 2 (characters received)
// everything the control holds is appended to RxBuffer.
void OnTelefonoComm(int event);

void CutFrames();                  // one frame at most per tick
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
    std::function<void(QByteArray&)> Eeprom;      // 'l', 'i'
    std::function<void(QByteArray&)> Ram;         // 'r', 'w'
};
FrameHandlers& FrameDispatch();
