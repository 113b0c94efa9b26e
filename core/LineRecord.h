// What the line owes: every request the program put on the line, with the
// reply it awaits, until its window has ended. Replies carry no address and
// no checksum, so this record is the only proof of which request a reply
// answers. It holds no timer and no window: the command engine feeds it the
// frames sent and the replies cut, with the time, and asks it.
//
// The ECU answers in the order it is asked, one request after the other. A
// request (a single write, each block of a write of several frames, each
// read, each read-back) is in one of these states, and no other:
//
//   awaiting  sent; no reply taken for it yet. It takes the first reply of
//             its letter (the frame's letter in lower case) that no older
//             request awaits: a reply is taken for the oldest request that
//             awaits one of its letter.
//   answered  a reply was taken for it. A write among them may be put in
//             doubt (below); it is then handed out once for reading back.
//   gone      its window has ended (its command time-out plus the late-reply
//             wait after it went out), or a reply was taken for a request
//             sent after it: as the ECU answers in order, its own reply will
//             not come. Nothing is expected of it any more, and it leaves
//             the record.
//
// Past its command time-out an awaiting request is overdue (TimedOut): its
// reply is late, and only an answer to a later request can prove it lost
// before its window ends. The engine's probe (a one-byte read it sends for
// that alone) is a request like any other, with its own time-out, but it
// takes only a reply of its own form, two hex digits: any other reply of
// its letter is no answer of it. Probes are all one and the same read, so
// a probe may go beside earlier ones past their time-out (a reply of its
// form is then taken for the oldest), never beside a request that could
// take its reply for its own.
//
// And the line as a whole:
//
//   quiet     the record is empty: nothing is owed, and a reply is evidence
//             against nothing.
//   owing     a request awaits its reply: a new request of the same letter
//             is held until that reply has come, a later request has been
//             answered, or that window has ended, so that the reply is
//             never taken for the wrong request. A request of another
//             letter goes at once.
//   watched   requests are answered and their windows still run: a reply no
//             request can take (a stray) is evidence against every answered
//             write of its letter whose window it falls in.
//
// Line noise that has no reply's form never reaches the record. Only the
// calls that say so change the record (Sent, Take, the doubts, Expire, Cut,
// ForgetAwaiting); the questions answer at the time they are given and
// leave it as it is.
#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <deque>
#include <optional>
#include <utility>
#include <vector>

class LineRecord {
public:
    struct Request {
        quint64 id = 0;
        quint64 run = 0; // the run of the operation (or read-back) that sent it
        int code = -1;   // that operation's code
        QByteArray frame;
        char letter = 0; // the letter of the reply it awaits
        qint64 sentAt = 0;
        bool answered = false;
        QByteArray reply; // the reply taken for it
        bool doubted = false;
        bool unsettled = false; // in doubt, and the ECU could not be read back
        bool overdue = false;   // its command time-out has passed: its reply is late
        // Its operation ended before these write frames went out (a
        // refusal, no answer, a reply out of step cut it): what they carry
        // was not written. The same on every request of the run.
        std::vector<QByteArray> unsent;
        // ...and before a read of it was answered: the writes its reply
        // would have added (a tuning write's stepper positions) were never
        // written either.
        bool readCut = false;
        // The older requests its reply proved unanswered (Take): for each
        // of their letters, the oldest one's id.
        std::vector<std::pair<char, quint64>> passed;

        bool IsWrite() const;
        // The engine's probe (its code PendProbe).
        bool IsProbe() const;
        // True when `reply` (of its letter) may be its answer: any reply of
        // its letter, but a probe's, which is two hex digits, and a
        // read-back's, which is two characters a byte it asked.
        bool Fits(const QByteArray& reply) const;
        // True when `reply` carries as many bytes as it asked for (a write,
        // which asks none: any reply).
        bool CarriesItsBytes(const QByteArray& reply) const;
        qint64 WindowEnd() const;
    };

    // A reply taken: the request it answers, and the older requests that
    // still awaited theirs and now never will be answered (oldest first).
    struct Taken {
        std::optional<Request> taker;
        std::vector<Request> passed;
    };

    // The letter of the reply `frame` (a command frame) awaits: its letter
    // in lower case; 0 for a frame without a command letter.
    static char ReplyLetter(const QByteArray& frame);

    // A run number no operation or read-back has had: the requests one of
    // them sends carry it.
    quint64 NewRun() { return ++lastRun_; }

    // `frame` went on the line at `now` for run `run` of operation `code`.
    quint64 Sent(const QByteArray& frame, int code, quint64 run, qint64 now);

    // `reply` (STX, its letter, payload, ETX) taken at `now`: it answers the
    // oldest request awaiting its letter that it fits (a probe only its own
    // form), and every older request still awaiting its reply leaves the
    // record (the ECU answers in order). No taker when no request can take
    // it (then nothing changes: see Doubt).
    Taken Take(const QByteArray& reply, qint64 now);

    // A stray reply of `letter` at `now`: every answered write of that
    // letter whose window holds `now` and that is not yet in doubt is put in
    // doubt; those returned, oldest first, as they stood before (one that was
    // unsettled says so). A request of that letter answered within its window
    // may have taken noise for its reply, so the older requests its reply
    // proved unanswered may have been answered since: the answered writes of
    // their letters sent after them, whose replies may have been theirs, are
    // put in doubt too.
    std::vector<Request> Doubt(char letter, qint64 now);
    // The write `id` has just taken its reply, late (kAnswerWaitMs or more
    // after it went out): replies carry no address, so when another write of
    // the same letter stands answered within its window and either verdict
    // is a refusal, either reply may have been the other's (one of them line
    // noise, the other's own reply lost on the line): both are put in doubt.
    // The other write is another operation's, or, with `ownRun`, one of its
    // own operation too (the frames of a store of values, each of which a
    // read tells; a memory's blocks are not: their write is told whole).
    // Those put in doubt returned, oldest first, as they stood before (none
    // when the verdicts cannot have been swapped). A reply that comes at once is its own
    // request's.
    std::vector<Request> DoubtSwapped(quint64 id, qint64 now, bool ownRun);
    // One request put in doubt by the engine (a write whose answer never
    // came); false when it is gone or already in doubt.
    bool DoubtOne(quint64 id, qint64 now);
    // A write in doubt that could not be read back: unsettled; the next
    // evidence against it, or its own late reply, puts it in doubt again.
    void Unsettled(quint64 id);
    // The command time-out of request `id` has passed without its reply.
    void TimedOut(quint64 id);

    // ---- questions (they change nothing)

    // True while a request awaits a reply of `letter` at `now`: a reply of
    // that letter would be taken for it.
    bool Awaits(char letter, qint64 now) const;
    // Until when a new request of `letter` must be held at `now`: the window
    // end of the latest request still awaiting that letter; nothing when it
    // may go at once.
    std::optional<qint64> HeldUntil(char letter, qint64 now) const;
    // True when a request awaiting `letter` at `now` is past its command
    // time-out: only an answer to a later request can free that letter
    // before its window ends.
    bool Overdue(char letter, qint64 now) const;
    // True when a probe may go with `letter` at `now`: no request awaits a
    // reply of it but probes past their time-out.
    bool FreeForProbe(char letter, qint64 now) const;
    // True when a request awaits its reply within its command time-out: its
    // answer, or its time-out, is still to come.
    bool OnTime(qint64 now) const;
    // True while some request awaits its reply.
    bool Owes(qint64 now) const;
    // Requests of run `run` answered with a reply of `letter`.
    bool Answered(quint64 run, char letter) const;

    // (A pointer the record gives stays good only until it next changes.)
    const Request* Find(quint64 id) const;
    const std::deque<Request>& Requests() const { return requests_; }

    // ---- changes

    // Every window that ends by `t` has ended: those requests leave.
    void Expire(qint64 t);
    // Run `run` ended before the write frames `unsent` went out, and, with
    // `readCut`, before a read of it was answered: each of its requests
    // carries that, so that a read-back of any of its writes names what was
    // not written.
    void Cut(quint64 run, const std::vector<QByteArray>& unsent, bool readCut = false);
    // Nothing is owed any more (the ECU is read afresh, or it runs a
    // procedure of its own): the requests still awaiting their reply leave;
    // the answered ones stay watched till their windows end.
    void ForgetAwaiting();

private:
    std::deque<Request> requests_;
    quint64 nextId_ = 1;
    quint64 lastRun_ = 0;
};
