// Read and write sequences: an operation's frames go out one at a time, each
// reply answered by a step of the window that owns it.
//
// A sequence registers, for one (code, reply letter), what to do with each
// reply; the helper does the rest: it moves the cursor, hands the reply's
// index to `step`, sends the next frame and, after the last reply, runs
// `done`. The next frame is the queue's (CommandQueue, as StartOperation
// left it) unless `next` makes frames on the spot.
//
//   RegisterSequence(PendIdentRead, 'l', {
//       .step = [](int i, const QByteArray& f) { show(i, ReplyPayload(f)); return SequenceStep::Next; },
//       .done = [] { EndOperation(true); enableWindow(); }});
#pragma once
#include <QByteArray>
#include <functional>

enum class SequenceStep {
    Next, // the reply was used: send the next frame, or end the sequence
    Stop, // the step has ended the operation itself (a refusal, a failure)
};

struct Sequence {
    // Index of the reply (0 for the first) and the reply frame.
    std::function<SequenceStep(int index, const QByteArray& frame)> step = {};
    // After the last reply, once the line has stayed quiet (EndOnQuietLine,
    // core/Commands.h): the operation's end (EndOperation and what the
    // window does then). It is still pending when `done` runs.
    std::function<void()> done = {};
    // Frames made on the spot: the next frame to send, or an empty array when
    // the sequence is complete. Without it the queue's next frame is sent
    // (and the data time-out switched off first, as QueueStep does).
    std::function<QByteArray()> next = {};
    // The second cursor (SequenceStep2) counts the replies instead of the
    // first, for operations whose two reply letters count apart.
    bool secondCursor = false;
};

// Install the reply case of one (code, letter) pair as a sequence; refused
// (false) for a pair the operation table does not serve.
bool RegisterSequence(int code, char letter, Sequence sequence);

// Send `frame` as the operation's next frame: it becomes CommandQueue and
// goes on the line with the command time-out (frames made on the spot).
void SendNext(const QByteArray& frame);
