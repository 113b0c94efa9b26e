// The command engine's own state, shared by its units (core/Commands.cpp,
// core/Replies.cpp, core/ReadBack.cpp and the frame cutter): what the line
// owes (the record, core/LineRecord.h) and where the pending operation
// stands. Windows ask the engine through core/Commands.h, never here.
//
// The pending operation (its code is S.PendingCommand) is at one stage:
//
//   None    nothing is pending.
//   Held    its next frame waits (`held`): an earlier request still awaits
//           a reply of that frame's letter, or a read-back of writes in
//           doubt has the line. It goes out as soon as neither holds; the
//           longest it can wait is the blocking request's window. Before
//           its first frame went out (`sent` 0) the technician can give it
//           up, and nothing is sent.
//   OnLine  its request (`request`) is on the line, awaiting its reply: the
//           command time-out runs, and after kAnswerWaitMs its windows say
//           that the ECU's answer is waited for.
//   Ending  every request it sent has had its reply; its end (`end`) runs
//           once the line has stayed free of replies for kQuietLineMs.
//
// A read-back of writes in doubt (core/ReadBack.h) takes the line only
// while no operation is under way (None, or Held before its first frame):
// one request of the program is on the line at a time.
#pragma once
#include "core/LineRecord.h"

#include <QByteArray>
#include <functional>

enum class Stage { None, Held, OnLine, Ending };

struct LineState {
    LineRecord record;
    Stage stage = Stage::None;
    quint64 run = 0;            // the pending operation's run: a new one at each start
    quint64 request = 0;        // OnLine: its request on the line
    int sent = 0;               // frames its run has put on the line
    int accepted = 0;           // its writes the ECU accepted ("ok")
    QByteArray held;            // Held: the frame that waits
    std::function<void()> end;  // Ending: what runs once the line stayed quiet
    qint64 armedFor = -1;       // the window end the late-reply timer waits for
    quint64 lastRun = 0;
};
LineState& TheLine();

// The line's clock: the tests' clock while it runs, else time since start.
qint64 LineNow();
// A run number no operation or read-back has had.
quint64 NewRun();

// The one way a frame reaches the line: the serial control's output when the
// port is open (with the port closed nothing goes, and the request runs into
// its time-out), or the test sink.
void TransmitFrame(const QByteArray& frame);

// The pending operation ends (EndOperation): its timers stop, its windows
// stop saying what it waited for, nothing of it is held or ending.
void EndStage();

// The engine looks again at what waits: a read-back of writes in doubt when
// no operation is under way, then the pending operation's held frame; the
// late-reply timer is armed for the window end that frees what still waits.
void PumpLine();
