// Writes in doubt, settled by reading the ECU: the read-back alone. It holds
// no timer and no window: the command engine feeds it the events with the
// time and the record of what the line owes (core/LineRecord.h), sends the
// frames it answers, and settles the verdicts it hands out (core/Doubts.h).
//
// A write's answer is in doubt when a reply that no request can take comes
// within its window, when a single write (or a store's frame) got no answer
// at all (its command time-out, a later request answered before it, a
// self-calibration that cut it) or its replies came out of step. It is never
// settled by a guess: what the written frame covered is read back (an 'I'
// frame's cells with 'L', a 'W' frame's with 'R', same address and count)
// and handed to the settle case of the write's operation, which shows and
// files it.
//
// The writes put in doubt together make a batch, read one after the other
// and told in one notice; a write of an operation run whose batch has not
// been settled yet joins that batch. A read is proved as any read: what was
// read stands only once the line has stayed quiet after the batch's last
// reply with no other reply of a read-back's letter. A batch is in one of
// these states, and no other:
//
//   waiting   queued: its next read goes out once it is at the front, no
//             operation is under way, no self-calibration runs and no
//             earlier request awaits a reply of that read's letter.
//   reading   at the front, its read on the line: a request of its run
//             (the runs of the record) awaiting its reply within the
//             command time-out. The reply that is taken for it holds the
//             value, two hex digits a byte; the next read goes at once.
//   proving   at the front, every read answered: it settles once the line
//             has stayed quiet.
//   voided    at the front, a stray of a letter it read came while it read
//             or proved, or its reply was of the wrong length: it is read
//             again from its first write (with a new run) once a read still
//             on the line has had its answer and the line has stayed quiet,
//             so that the voided read's own reply, still on its way, is not
//             taken for the new one; voided more than kMostVoids times, it
//             is given up: every write unknown.
//   settled   its verdict handed out; kept while a window of its last reads
//             still runs in the record. A stray of a letter it read in such
//             a window voids it, and so does a late reply taken by a later
//             read of that letter past its time-out that the read could have
//             taken and that says something else (it may be the read's own
//             reply, which took noise or a stray for it; once a batch at
//             most: a slow ECU's replies never keep it cycling): what
//             its settle cases filed is taken back first, then it is read
//             again (waiting), or given up and settled as unknown at once.
//             The late reply of a read that timed out carries the value
//             all the same: the batch takes it and waits again, to read
//             what it had not read yet and be proved, and its verdict
//             replaces the one told.
//
// A stray of a write's letter in the window of a write read back that had
// no answer may be that write's late answer, which the ECU gives before
// that of any read sent after it: a read of that write already answered
// took noise or a stray for its answer. Its batch is voided as after a
// stray of the read's letter (a batch once at most, as for a late reply of
// a read), unless later writes have gone out over all of that write since:
// a read now would tell of them alone.
//
// A write the ECU could not be read back at is unsettled in the record:
// the next evidence against it, or its own late reply, has it read again,
// and the verdict replaces the notice that told it unknown.
//
// One decision settles a later write over an earlier one, wherever it is
// asked. A write that went out after a write in doubt, over some of its
// cells, and whose answer is not a refusal that stands (received, and not
// in doubt: the ECU changed nothing for it), decides those cells where the
// earlier write's read went out after it (or has not gone: a read made
// after the later write went out tells of that write alone), and, once the
// later write is known done (acknowledged, or found written by its own
// read), wherever it was read: a read made before is stale then (the ECU
// holds the later value there, which is all a filing of those cells keeps).
// No read judges the earlier write in the cells decided: the later write's
// own answer, or its own read-back, tells of them. An
// earlier write decided whole is read no more and told nothing, but where
// its batch told a verdict of it already (it is read again since): that
// verdict no longer holds, and it is told unknown; so is one its settled
// batch told while the later write was on the line already, from a read
// made before, once that write is acknowledged. One decided in part is
// judged, and named, by its other cells alone (WriteReadBack::unjudged). A
// refusal received of the earlier write changes none of this. It is asked
// before a write's read goes (no read in vain), when a later write is
// acknowledged or its own read finds it written (the earlier one's window
// stops saying that it waits), and when a batch settles (a later write's
// refusal that stood when a read went out may have been put in doubt since).
//
// Only the events change it; the questions (Now, NextLetter,
// KeepsLineUntil) leave it as it is.
#pragma once
#include "core/LineRecord.h"
#include "core/Settlement.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ReadBack {
public:
    // Reads again after a void, at most.
    static constexpr int kMostVoids = 2;

    // Where the read-back as a whole stands: Reading while a read of its is
    // on the line (that of a batch voided or given up since too), else the
    // state of the batch at the front (Idle: nothing waits).
    enum class Stage { Idle, Waiting, Reading, Proving, Voided };

    // The notice a batch is told in: the engine shows it and says here what
    // it said; a verdict that replaces it says so in place.
    struct Notice {
        quint64 id = 0;
        QString text; // empty: nothing told yet
        // Its box was told as a correction of one the technician had
        // closed: what is told into that box again keeps the head.
        bool correction = false;
    };
    // One operation run's writes of a batch, and what was found.
    struct Part {
        quint64 run = 0;
        Settlement settlement; // `latest` is the engine's to say
    };
    // A batch read to its end (or given up): the engine settles its parts
    // and tells the notice, then says what its settle cases filed (Filed).
    // What made a notice told before no longer hold, which a correction's
    // head says: its values read again after a later reply; the ECU's late
    // reply to the read itself (nothing read again); or a later reply that
    // put what was read in doubt, with nothing read again.
    enum class Correction { ReadAgain, LateRead, InDoubt };
    struct Verdict {
        quint64 batch = 0;
        std::shared_ptr<Notice> notice;
        std::vector<Part> parts;
        Correction correction = Correction::ReadAgain;
    };
    // A settled batch read again: what its settle cases filed is taken back
    // (the latest first), and its windows say that the ECU is read back
    // again (unless it was given up at once). Batches reopened together come
    // the latest filed first, so that each take-back finds what its own
    // filing left.
    struct Reopened {
        std::vector<int> codes;
        std::vector<std::function<void()>> takeBack;
        bool readAgain = true;
        quint64 filed = 0; // when its batch last filed (Filed's order; 0: never)
    };
    // What an event leaves the engine to do, in this order.
    struct Steps {
        std::vector<Reopened> reopened;
        std::vector<Verdict> verdicts;
        // Operations whose writes waiting to be read a later write proved
        // written has superseded whole: nothing of them is read any more.
        std::vector<int> superseded;
        bool awaitQuiet = false; // the quiet line (re)starts for the front
    };

    // ---- events

    // Writes put in doubt (answered or not). The frames of their operation
    // that never went out (LineRecord::Request::unsent, as the record holds
    // them when the batch settles) are named in the verdict.
    Steps Doubted(const std::vector<LineRecord::Request>& writes, DoubtCause cause);
    // The line is free for the read-back (no operation under way, no
    // self-calibration): the front's next read, put in `record`, when one
    // may go now. Writes a later write overtook are read no more (`steps`).
    std::optional<QByteArray> Start(LineRecord& record, qint64 now, Steps& steps);
    // A reply was taken for the read-back's request `r` (in time or late).
    Steps Reply(const LineRecord::Request& r, const QByteArray& frame, LineRecord& record, qint64 now);
    // The read on the line got no reply in time: what was not read yet is
    // unknown. Nothing, when no read of the read-back is on the line.
    Steps TimedOut(LineRecord& record, qint64 now);
    // The line stayed quiet for kQuietLineMs.
    Steps Quiet(LineRecord& record, qint64 now);
    // A stray reply of `letter` at `now` (the record asked first).
    Steps Stray(char letter, LineRecord& record, qint64 now);
    // The write `later` was acknowledged: the writes in doubt that went out
    // before it over its cells are superseded there (Steps::superseded: the
    // operations it superseded whole; a front left with every write read
    // awaits the quiet line).
    Steps Superseded(const LineRecord::Request& later, const LineRecord& record, qint64 now);
    // The link was lost: whatever waits is settled as unknown, and nothing
    // told is read again.
    Steps Abort(LineRecord& record, qint64 now);
    // A self-calibration took the ECU: the read on the line is forgotten;
    // the front is read from its first write once the procedure has ended
    // (one voided too often already is settled as unknown at once).
    Steps Pause(LineRecord& record, qint64 now);
    // How to take back what the settle cases of `batch` filed, should it be
    // voided.
    void Filed(quint64 batch, std::vector<std::function<void()>> takeBack);

    // ---- questions

    Stage Now(const LineRecord& record, qint64 now) const;
    // True at a stage that has the line: a read on it, or the quiet line
    // awaited after its reads (or after a void).
    static bool HasLine(Stage stage) { return stage == Stage::Reading || AwaitsQuiet(stage); }
    // True at a stage that awaits the quiet line (the engine's Prova tick).
    static bool AwaitsQuiet(Stage stage) { return stage == Stage::Proving || stage == Stage::Voided; }
    // True while writes of run `run` wait to be read back or are read.
    bool Reads(quint64 run) const;
    // True while writes of operation `code` wait to be read back or are read.
    bool ReadsCode(int code) const;
    // The letter of the front's next read while it waits (0: none waits).
    char NextLetter() const;
    // Until when the writes of operation `code` may still be read back, or
    // what their read-back filed be taken back by a stray in the window of a
    // read of theirs: nothing when none can. For writes still to be read,
    // the window of a read going now.
    std::optional<qint64> OpenUntil(int code, const LineRecord& record, qint64 now) const;
    // The most the read-back may still keep the line from `now`, having it
    // or going first: its read's command time-out and the quiet line after
    // its reply; all of that from now for a read still to go.
    qint64 KeepsLineUntil(const LineRecord& record, qint64 now) const;

private:
    struct Write {
        LineRecord::Request request; // the write's own
        WriteReadBack found; // its `readAt`: when its read went out; its cells later writes decide
    };
    struct Batch {
        quint64 id = 0;
        DoubtCause cause = DoubtCause::LaterReply;
        std::vector<Write> writes;
        size_t next = 0;   // the write to read next
        quint64 run = 0;   // its reads' run (0: none read since it was voided or queued)
        int voids = 0;     // reads voided so far
        int lateVoids = 0; // ...of them by a late reply that an earlier read may have taken noise for
        bool voided = false;
        std::shared_ptr<Notice> notice;
        std::vector<std::function<void()>> takeBack;
        quint64 filed = 0; // Filed's order, the last time it filed
        qint64 toldAt = -1; // when its verdict was last handed out (-1: never)
        bool lateRead = false; // since then, a read's own late reply took a value
    };

    Steps replyTaken(const LineRecord::Request& r, const QByteArray& frame, LineRecord& record, qint64 now);
    void voidWhere(const std::function<bool(const Batch&)>& evidence, LineRecord& record, qint64 now, Steps& steps,
                   bool lateReply = false);
    Batch* batchOfRun(quint64 run);
    void prune(const LineRecord& record, qint64 now);
    // (A settled batch that told a verdict of a write `later` decides whole,
    // with `later` on the line already, is told again: its verdict in
    // `steps`.)
    void supersede(const LineRecord::Request& later, Steps& steps);
    void overtake(const LineRecord& record, Steps& steps);
    // The one decision (above) for `w` now: the cells later writes decide,
    // marked; true when they decide all of it.
    bool decide(Write& w, const LineRecord& record) const;
    void noteNothingToRead(const std::vector<int>& codes, Steps& steps) const;
    static bool keepDecided(Batch& b, size_t k);
    void voidForLateAnswer(const std::function<bool(const Batch&)>& evidence, LineRecord& record, qint64 now,
                           Steps& steps);
    void settleFront(LineRecord& record, qint64 now, Steps& steps);
    static Verdict verdictOf(const Batch& batch);
    void voidFront(Steps& steps);
    void readAgainOrGiveUp(Batch& batch);
    static std::vector<int> codesOf(const Batch& batch);
    static Reopened reopen(Batch& batch, bool readAgain);
    static bool reads(const Batch& batch, const LineRecord& record, char letter, qint64 now);
    static const LineRecord::Request* readOnLine(const LineRecord& record, qint64 now);

    std::deque<Batch> queue_;   // waiting or being read (the front)
    std::deque<Batch> settled_; // settled, while a window of its reads runs (pruned at each event)
    // The notice that told each unsettled write unknown, by its request,
    // which reading it again replaces (the record says which writes are
    // unsettled: an entry stands only while its write is).
    std::map<quint64, std::shared_ptr<Notice>> toldUnknown_;
    quint64 nextId_ = 1;
    quint64 filings_ = 0;
};
