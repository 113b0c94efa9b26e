#include "core/Settlement.h"

#include "core/Frame.h"
#include "core/LabelTable.h"
#include "core/Operations.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"

#include <algorithm>
#include <map>

namespace {
struct CaseEntry {
    SettleCase settle;
    SettleKnowledge knowledge;
};
std::map<int, CaseEntry>& settleCases()
{
    static std::map<int, CaseEntry> cases;
    return cases;
}

const SettleKnowledge* knowledgeOf(int code)
{
    const auto at = settleCases().find(code);
    return at != settleCases().end() ? &at->second.knowledge : nullptr;
}

QString operationName(int code)
{
    const Operation* row = FindOperation(code);
    return row && row->doubtName ? Txt(row->doubtName) : QString();
}

bool allSame(const Settlement& s)
{
    return std::all_of(s.writes.begin(), s.writes.end(), [](const WriteReadBack& w) { return w.Same(); });
}

// A write found done, in its window's own words where it has them. Frames
// that never went out were not written: they carried what the ECU already
// held, which the window shows. An operation that writes one value says
// that value.
QString allAsWritten(const Settlement& s, const QString& name)
{
    const SettleKnowledge* k = knowledgeOf(s.code);
    if (k && k->asWrittenText)
        return Txt(k->asWrittenText);
    if (!s.unsent.empty())
        return Txt(kAllAsShownText).arg(name);
    return Txt(k && k->oneValue ? kOneAsWrittenText : kAllAsWrittenText).arg(name);
}
} // namespace

// One settlement's part of the notice, by the settlement's outcome: not
// read, its head and lines; every value as written is news only when the
// write had no answer (one line says so), or when an answer it took said
// otherwise (a refusal the technician was told, which was noise or
// another's): then its head and lines say what the ECU holds, as they do
// whenever a value differs from what was written or was not written.
QString NoticePart(const Settlement& s, const QString& lines, bool evenAsTold)
{
    const QString name = operationName(s.code);
    const SettleOutcome outcome = s.Outcome();
    if (outcome == SettleOutcome::NotRead)
        return Txt(kNotReadHeadText).arg(name) + QLatin1Char('\n') + lines;
    const bool asWritten = outcome == SettleOutcome::Done || (outcome == SettleOutcome::AsTold && allSame(s));
    if (asWritten && (s.Unanswered() || evenAsTold) && !s.part)
        return allAsWritten(s, name);
    if (outcome == SettleOutcome::AsTold && !evenAsTold)
        return {};
    const int head = s.cause == DoubtCause::OutOfStep ? kOutOfStepHeadText
                     : s.cause == DoubtCause::NoAnswer ? kNoAnswerHeadText
                                                       : kDoubtHeadText;
    return Txt(head).arg(name) + QLatin1Char('\n') +
           lines;
}

bool WriteReadBack::Same() const
{
    if (!held)
        return false;
    if (unjudged.empty() || held->size() != written.size() || written.size() != 2 * count)
        return *held == written;
    for (int cell = 0; cell < count; ++cell)
        if (Judged(cell) && held->mid(2 * cell, 2) != written.mid(2 * cell, 2))
            return false;
    return true;
}

bool WriteReadBack::AsAnswered() const
{
    if (!held || reply.isEmpty())
        return false;
    const bool acknowledged = reply.size() >= 4 && reply.at(2) == 'o' && reply.at(3) == 'k';
    return acknowledged == Same();
}

SettleOutcome Settlement::Outcome() const
{
    if (!AllKnown())
        return SettleOutcome::NotRead;
    if (LeftUnwritten())
        return SettleOutcome::NotAllWritten;
    const bool asWritten = allSame(*this);
    // Nothing to tell: every write acknowledged and holding what was
    // written, or (verdicts that may have been each other's) every write
    // found as its answer said, so nothing on screen changes. But a write
    // refused after others of its operation were accepted, its refusal in
    // doubt, was told no cut: this is the verdict that tells it.
    const bool asAnswered =
        std::all_of(writes.begin(), writes.end(), [](const WriteReadBack& w) { return w.AsAnswered(); });
    const auto answered = [this](bool good) {
        return std::any_of(writes.begin(), writes.end(),
                           [good](const WriteReadBack& w) { return !w.reply.isEmpty() && IsGoodAck(w.reply) == good; });
    };
    const bool cutUntold = cause == DoubtCause::Swapped && answered(true) && answered(false);
    if (!Unanswered() && asAnswered && (asWritten || (cause == DoubtCause::Swapped && !cutUntold)))
        return SettleOutcome::AsTold;
    return asWritten ? SettleOutcome::Done : SettleOutcome::Differs;
}

bool Settlement::Unanswered() const
{
    return cause == DoubtCause::NoAnswer || cause == DoubtCause::OutOfStep;
}

bool Settlement::AllKnown() const
{
    return std::all_of(writes.begin(), writes.end(), [](const WriteReadBack& w) { return w.Known(); });
}

bool Settlement::UnsentHeld(const QByteArray& frame) const
{
    const SettleKnowledge* k = knowledgeOf(code);
    return k && k->unsentHeld && k->unsentHeld(frame);
}

bool Settlement::LeftUnwritten() const
{
    return cutShort ||
           !std::all_of(unsent.begin(), unsent.end(), [this](const QByteArray& f) { return UnsentHeld(f); });
}

WriteReadBack WriteOfFrame(const QByteArray& frame)
{
    WriteReadBack w;
    w.frame = frame;
    w.memory = frame.size() > 1 ? frame.at(1) : 'I';
    w.address = CommandField(frame, 2);
    w.count = CommandField(frame, 5);
    w.written = frame.size() > 9 ? frame.mid(8, frame.size() - 9) : QByteArray();
    return w;
}

bool RegisterSettleCase(int code, SettleCase settle, SettleKnowledge knowledge)
{
    settleCases()[code] = {std::move(settle), std::move(knowledge)};
    return true;
}

qint64 HeldNumber(const QByteArray& digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 16);
    return ok ? value : -1;
}

QString CellsName(char memory, int address, int count)
{
    return Txt(memory == 'W' ? 899 : 898).arg(CellRangeText(address, count));
}

std::vector<NoticeLine> SettleValueLines(const Settlement& settlement,
                                         const std::function<QString(const WriteReadBack&)>& name,
                                         const ShownDigits& shown)
{
    std::vector<NoticeLine> lines;
    const auto nameOf = [&name](const WriteReadBack& w) {
        return name ? name(w) : CellsName(w.memory, w.address, w.count);
    };
    // Hex digits with their H, as the viewers label the cells beside them.
    const ShownDigits hex = [](const QByteArray& digits) { return QString::fromLatin1(digits) + QLatin1Char('H'); };
    const ShownDigits& show = shown ? shown : hex;
    // A write's cells that a later write decides are not named: each run of
    // its other cells is, with what it wrote and what the ECU holds there.
    std::vector<WriteReadBack> judged;
    for (const WriteReadBack& w : settlement.writes) {
        if (w.unjudged.empty() || w.written.size() != 2 * w.count || (w.held && w.held->size() != w.written.size())) {
            judged.push_back(w);
            continue;
        }
        for (int from = 0; from < w.count;) {
            if (!w.Judged(from)) {
                ++from;
                continue;
            }
            int to = from;
            while (to < w.count && w.Judged(to))
                ++to;
            WriteReadBack part = w;
            part.unjudged.clear();
            part.address = w.address + from;
            part.count = to - from;
            part.written = w.written.mid(2 * from, 2 * part.count);
            if (w.held)
                part.held = w.held->mid(2 * from, 2 * part.count);
            judged.push_back(std::move(part));
            from = to;
        }
    }
    for (const WriteReadBack& w : judged) {
        const QString what = nameOf(w);
        if (!w.Known())
            lines.push_back({Txt(904).arg(what)});
        else if (w.Same())
            lines.push_back({Txt(925).arg(what, show(w.written)), false});
        else
            lines.push_back({Txt(926).arg(what, show(*w.held), show(w.written))});
    }
    for (const QByteArray& frame : settlement.unsent)
        lines.push_back(UnsentNoticeLine(settlement, frame, nameOf(WriteOfFrame(frame))));
    return lines;
}

NoticeLine HeldValueLine(const WriteReadBack& write, const QString& name, const ShownDigits& shown, bool entry,
                         const QString& notRead)
{
    if (!write.Known())
        return {notRead};
    if (write.Same())
        return {Txt(kHeldAsWrittenText).arg(name, shown(*write.held)), false};
    return {Txt(entry ? kHeldOtherEntryText : kHeldOtherText).arg(name, shown(*write.held), shown(write.written))};
}

QString SettleLines(const Settlement& settlement, const std::function<QString(const WriteReadBack&)>& name)
{
    return NoticeLines(SettleValueLines(settlement, name));
}

QString UnsentLine(const QString& name)
{
    return Txt(kUnsentText).arg(name);
}

NoticeLine UnsentNoticeLine(const Settlement& settlement, const QByteArray& frame, const QString& name)
{
    if (settlement.UnsentHeld(frame))
        return {QString(), false};
    return {UnsentLine(name)};
}

QString NoticeLines(const std::vector<NoticeLine>& values)
{
    QStringList lines;
    std::vector<const NoticeLine*> rest;
    for (const NoticeLine& v : values) {
        if (!v.matters)
            rest.push_back(&v);
        else if (!v.text.isEmpty())
            lines << v.text;
    }
    // A value of the rest with no line of its own is a frame that never
    // went out (not written) or one acknowledged beside the read: either
    // holds what the window shows.
    const bool unsent = std::any_of(rest.begin(), rest.end(), [](const NoticeLine* v) { return v->text.isEmpty(); });
    if (rest.size() == 1)
        lines << (unsent ? Txt(kOtherAsShownText) : rest.front()->text);
    else if (rest.size() > 1 && lines.isEmpty())
        lines << Txt(unsent ? kEveryAsShownText : kEveryAsWrittenText).arg(rest.size());
    else if (rest.size() > 1)
        lines << Txt(unsent ? kOthersAsShownText : kOthersAsWrittenText).arg(rest.size());
    return lines.join(QLatin1Char('\n'));
}

QString AgainAdvice(Again how, int face)
{
    return Txt(how == Again::Enter ? kEnterAgainText : kPressAgainText).arg(FaceCaption(face));
}

QString AdviceLine(const Settlement& settlement, Again how, int face)
{
    const bool differs = std::any_of(settlement.writes.begin(), settlement.writes.end(),
                                     [](const WriteReadBack& w) { return w.Known() && !w.Same(); });
    if (!differs && !settlement.LeftUnwritten())
        return {};
    // Only values the ECU does not hold as written need entering again; a
    // value never sent still shows in its control.
    return AgainAdvice(differs ? how : Again::Press, face);
}

const SettleCase* FindSettleCase(int code)
{
    const auto at = settleCases().find(code);
    return at != settleCases().end() && at->second.settle ? &at->second.settle : nullptr;
}

void ClearSettleCases()
{
    settleCases().clear();
}
