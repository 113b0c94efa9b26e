// Frames the ECU sends on its own while it runs a self-calibration
// procedure: progress frames 'T' (the readings of the running step and the
// instruction for the technician) and result frames 'V' (the values the step
// has acquired). Types 1..4 are the steps of the first acquisition (T.P.S.,
// revs, lambda oxygen sensor, engine), 5 the manual setting, 0 the end.
//
// A frame is a text from STX to ETX; positions below count from 1 (STX) and
// lengths include STX and ETX.
#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

// ---- entry points of the frame cutter
void OnSelfConfigFrame(QByteArray& frame); // 'T'; a step-1 frame is brought to 15 characters in place
void OnSetupValueFrame(QByteArray& frame); // 'V'

// The procedure moves to `type` (the frame's type digit): entering one from
// live data cancels the command in flight, closes the side windows and locks
// the main window's controls; a new type opens its window; 0 ends it.
void SwitchSpecialMode(int type);

// ---- the frames' layouts (no state touched)

// What a progress frame carries. `complete` is false for a frame without a
// digit type or without its type's length; then nothing is taken from it.
struct ProgressFrame {
    int type = -1;
    bool complete = false;
    std::array<QString, 6> cells;  // readings right-aligned in 8; 8 blanks when unused
    int instruction = 0;           // text id for the technician; 0: no instruction
};
// A step-1 frame of 14 characters or more becomes exactly 15: its first 14
// characters (padded with blanks) and its last one.
void NormaliseTpsFrame(QByteArray& frame);
// Type 1 must have been normalised first.
ProgressFrame ReadProgressFrame(const QByteArray& frame);

// The texts of a result frame for its labels, in this order: type 1
// TPSTar(0..2); 2 GiriTar(0); 3 LambdaTar(0..3); 4 MotorinoTar(0);
// 5 DatiTar(0..6). Empty for a frame without its type's exact length.
std::vector<QString> ReadSetupValueFrame(const QByteArray& frame);

// The reply cases of the fault list and the calibration read-outs.
void RegisterSelfCalCases();
