#include "core/Doubts.h"

#include "core/Dialog.h"
#include "core/Frame.h"
#include "core/Line.h"
#include "core/Messaggio.h"
#include "core/Operations.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/WaitStatus.h"
#include "core/Windows.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>

SHARED_STATE(SharedApp);

namespace {

// The head of a notice that replaces one the technician has closed, by what
// made that one no longer hold: "...as a later reply of the ECU had its
// values read again.", "...as the ECU's reply to its read came late.",
// "...as a later reply of the ECU put what was read in doubt."
int correctionText(ReadBack::Correction correction)
{
    switch (correction) {
    case ReadBack::Correction::LateRead: return 964;
    case ReadBack::Correction::InDoubt: return 938;
    case ReadBack::Correction::ReadAgain: break;
    }
    return 963;
}

TavoDialog* windowOf(const LineState::Checking& c)
{
    TavoDialog* w = qobject_cast<TavoDialog*>(c.window.data());
    return w && !WindowGoing(w) && w->Segnalazione ? w : nullptr;
}

// The write of operation `code` is settled: its window says again what it
// said before the read-back, unless the settle case said something else;
// what it says now is kept, for a read again.
void endChecking(int code)
{
    const auto [at, added] = TheLine().checking.try_emplace(code);
    if (added) {
        at->second.window = OwnerOf(code);
        at->second.run = LastRunOf(code);
    }
    TavoDialog* w = windowOf(at->second);
    if (!w)
        return;
    if (w->Segnalazione->text() == Txt(kCheckingText))
        w->SayText(at->second.before);
    at->second.said = w->Segnalazione->text();
}

// Settled writes are read again: their windows that still say what was
// told say that the ECU is read back again (not over the result of an
// operation the window started since, which may say the same).
void sayCheckingAgain(const std::vector<int>& codes)
{
    for (int code : codes) {
        const auto at = TheLine().checking.find(code);
        TavoDialog* w = at != TheLine().checking.end() ? windowOf(at->second) : nullptr;
        if (w && w->Segnalazione->text() == at->second.said && LatestRunOf(code, at->second.run))
            w->SayText(Txt(kCheckingText));
    }
}

// The write frames of run `run` that the ECU acknowledged (or, with
// `refusedOnes`, refused) and that are not among `s`'s writes (the record
// keeps them while their windows run).
std::vector<QByteArray> answeredBeside(const Settlement& s, quint64 run, bool refusedOnes)
{
    std::vector<QByteArray> frames;
    for (const LineRecord::Request& r : TheLine().record.Requests()) {
        const bool read = std::any_of(s.writes.begin(), s.writes.end(), [&r](const WriteReadBack& w) {
            return w.sentAt == r.sentAt && w.frame == r.frame;
        });
        if (r.run == run && r.IsWrite() && r.answered && IsGoodAck(r.reply) != refusedOnes && !read)
            frames.push_back(r.frame);
    }
    return frames;
}

// A verdict: each operation's settle case shows and files what was found,
// and the technician is told in one notice that stays until its OK. A
// verdict that replaces one told (a read again) gives the notice still on
// screen the new text.
void settle(const ReadBack::Verdict& verdict)
{
    QStringList parts;
    QStringList lines; // each settlement's
    std::vector<Settlement> settlements;
    std::vector<std::function<void()>> filed;
    for (const ReadBack::Part& part : verdict.parts) {
        Settlement s = part.settlement;
        s.latest = LatestRunOf(s.code, part.run);
        s.acknowledged = answeredBeside(s, part.run, false);
        s.refused = answeredBeside(s, part.run, true);
        const SettleCase* settleCase = FindSettleCase(s.code);
        const Settled settled = settleCase ? (*settleCase)(s) : Settled();
        if (settled.takeBack)
            filed.push_back(settled.takeBack);
        s.cutShort = s.cutShort || !settled.whole;
        s.part = settled.part;
        endChecking(s.code);
        lines << (settled.lines.isEmpty() ? SettleLines(s) : settled.lines);
        const QString text = NoticePart(s, lines.last());
        // (Two writes found alike, told alike: said once.)
        if (!text.isEmpty() && !parts.contains(text))
            parts << text;
        settlements.push_back(std::move(s));
    }
    TheLine().readBack.Filed(verdict.batch, std::move(filed));
    if (S.MainClosing)
        return;
    const std::shared_ptr<ReadBack::Notice> notice = verdict.notice;
    // A notice on screen from a read that was voided says what the new read
    // found, even when that is nothing new: every value as written, or what
    // the ECU holds where a refusal stands.
    if (parts.isEmpty() && !notice->text.isEmpty())
        for (size_t k = 0; k < settlements.size(); ++k)
            parts << NoticePart(settlements[k], lines[qsizetype(k)], true);
    if (parts.isEmpty())
        return;
    const QString text = parts.join(QStringLiteral("\n\n"));
    // Out of the reply handler or the tick that settled it; nothing waits on
    // the box, so the line is served while it shows.
    const QString head = Txt(correctionText(verdict.correction)) + QLatin1Char('\n');
    QTimer::singleShot(0, DeferredOwner(), [text, head, notice] {
        if (S.MainClosing)
            return;
        auto& notices = TheLine().notices;
        std::erase_if(notices, [](const auto& n) { return n.second.isNull(); });
        const QPointer<Messaggio> box = qobject_cast<Messaggio*>(notices[notice->id].data());
        if (box && box->isVisible() && !WindowGoing(box)) {
            ReplaceNotice(box, notice->correction ? head + text : text);
        } else if (notice->text != text) {
            // The technician has read and closed what it told: a new box
            // says that it was wrong, then what was found.
            notice->correction = !notice->text.isEmpty();
            notices[notice->id] = TellNotice(notice->correction ? head + text : text, Icon::Exclamation).data();
        }
        notice->text = text;
    });
}

} // namespace

void ActOn(const ReadBack::Steps& steps)
{
    for (const ReadBack::Reopened& reopened : steps.reopened) {
        for (const std::function<void()>& takeBack : reopened.takeBack)
            takeBack();
        if (reopened.readAgain)
            sayCheckingAgain(reopened.codes);
    }
    for (const ReadBack::Verdict& verdict : steps.verdicts)
        settle(verdict);
    for (int code : steps.superseded)
        EndChecking(code);
    if (steps.awaitQuiet) {
        AppTimer& quiet = Timers().Prova;
        quiet.setEnabled(false);
        quiet.setInterval(kQuietLineMs);
        quiet.setEnabled(true);
    }
}

void SayChecking(int code)
{
    TavoDialog* owner = OwnerOf(code);
    if (!owner || WindowGoing(owner) || !owner->Segnalazione || owner->OwnOperationPending())
        return;
    const QString now = owner->Segnalazione->text();
    if (now != Txt(kCheckingText)) {
        LineState::Checking& c = TheLine().checking[code];
        c.window = owner;
        c.before = now;
        c.run = LastRunOf(code);
    }
    owner->OperationInDoubt(code, kCheckingText);
}

void EndChecking(int code)
{
    // (Only a window that says that it is read back, as it told it.)
    if (TheLine().checking.count(code))
        endChecking(code);
}

void SayCheckingOverItsEnd(int code)
{
    TavoDialog* owner = OwnerOf(code);
    if (!owner || WindowGoing(owner) || !owner->Segnalazione || owner->OwnOperationPending())
        return;
    LineState::Checking& c = TheLine().checking[code];
    c.window = owner;
    // What its end said stands should the read find every write as its
    // answer said (a refusal among them is told so); else the settle case
    // says what was found.
    const QString said = owner->Segnalazione->text();
    if (said != Txt(kCheckingText))
        c.before = said;
    c.run = LastRunOf(code);
    owner->OperationInDoubt(code, kCheckingText);
}

bool ReadBackWhenUnanswered(const LineRecord::Request& request)
{
    const Operation* row = FindOperation(request.code);
    return row && request.IsWrite() && (row->unsureWriteText || row->partWrite == PartWrite::Values);
}
