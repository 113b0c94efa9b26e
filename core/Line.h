// The command engine's own state, shared by its units (core/Commands.cpp,
// core/Replies.cpp, core/Held.cpp, core/Doubts.cpp and the frame cutter):
// what the line owes (the record, core/LineRecord.h), the writes in doubt
// read back (core/ReadBack.h) and where the pending operation stands
// (LinkData.Pending, core/SharedLink.h: its code, which windows read as
// S.PendingCommand, and its stage). Windows ask the engine through
// core/Commands.h, never here.
//
// The pending operation is at one stage:
//
//   None    nothing is pending (its code is PendIdle).
//   Held    its next frame waits (`held`): an earlier request still awaits
//           a reply of that frame's letter, or a read-back of writes in
//           doubt has the line. It goes out as soon as neither holds; the
//           longest it can wait is the blocking request's window, and while
//           it waits its windows count the seconds down. Before its first
//           frame went out (`sent` 0) the technician can give it up, and
//           nothing is sent.
//   OnLine  its request (`request`) is on the line, awaiting its reply: the
//           command time-out runs, and after kAnswerWaitMs its windows say
//           that the ECU's answer is waited for.
//   Ending  every request it sent has had its reply; its end (`end`) runs
//           once the line has stayed free of replies for kQuietLineMs.
//
// A read-back of writes in doubt takes the line only while no operation is
// under way (None, or Held before its first frame): one request of the
// program is on the line at a time. A request held behind one whose reply
// is overdue has that proved lost by the answer to a later request: the
// read-back's, or the probe's, a harmless read of another letter the
// engine asks for that purpose alone.
#pragma once
#include "core/LineRecord.h"
#include "core/ReadBack.h"
#include "core/SharedLink.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
#include <string>

struct LineState {
    LineRecord record;
    ReadBack readBack;
    // The windows that say that a write of theirs is read back
    // (kCheckingText), by the write's operation: what each said before, and
    // what it said once settled (a read again says kCheckingText over that
    // again).
    struct Checking {
        QPointer<QWidget> window;
        QString before;
        QString said;
        // The window's last run when it said that it waits: an operation it
        // started since has its own result on the line.
        quint64 run = 0;
    };
    std::map<int, Checking> checking;
    // The read-back's notices on screen, by their id: a read again replaces
    // one in place.
    std::map<quint64, QPointer<QWidget>> notices;
    // The last run each window started, to tell whether an operation's
    // result is still the one its window shows.
    std::map<std::string, quint64> lastRunOf;
};
LineState& TheLine();
// The pending operation (LinkData.Pending).
PendingOperation& Pending();

// True while the pending operation has something on the line or on its way:
// a request awaiting its reply, its end awaiting the quiet line, or a next
// frame held after earlier ones went out.
bool OperationUnderWay();

// (The line's clock, LineNow, is core/Timers.h's.)
// A run number no operation or read-back has had.
quint64 NewRun();
// True when `run` is the last operation that the window owning `code`
// started.
bool LatestRunOf(int code, quint64 run);
// The last run that the window owning `code` started (0: none).
quint64 LastRunOf(int code);

// The one way a frame reaches the line: the serial control's output when the
// port is open (with the port closed nothing goes, and the request runs into
// its time-out), or the test sink.
void TransmitFrame(const QByteArray& frame);

// The pending operation ends (EndOperation and every failure): its timers
// stop, its windows stop saying what it waited for, nothing of it is held
// or ending, and its code is PendIdle.
void ClearPending();

// The pending operation is cut off before the write frames queued after
// the one on the line went out (a refusal, no answer, a reply out of step):
// the record's requests of its run carry them (LineRecord::Cut), so that a
// read-back of any of its writes names what was not written.
void NoteUnsentFrames();
// The engine looks again at what waits: a read-back of writes in doubt when
// no operation is under way, then the pending operation's held frame, then a
// probe when what is held waits for an overdue reply; the late-reply timer
// is armed for the window end that frees what still waits.
void PumpLine();
