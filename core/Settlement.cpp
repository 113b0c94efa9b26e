#include "core/Settlement.h"

#include "core/Frame.h"
#include "core/Operations.h"
#include "core/SharedProcs.h"

#include <algorithm>
#include <map>

namespace {
std::map<int, SettleCase>& settleCases()
{
    static std::map<int, SettleCase> cases;
    return cases;
}

QString operationName(int code)
{
    const Operation* row = FindOperation(code);
    return row && row->doubtName ? Txt(row->doubtName) : QString();
}

// One settlement's part of the notice: its head, naming the operation, and
// its lines; empty when nothing is to be told. Every value as written is
// news only when the write had no answer (one line says so), or when an
// answer it took said otherwise (a refusal the technician was told, which
// was noise or another's): then the case's lines say what the ECU holds,
// as they do whenever a value differs from what was written.
} // namespace

QString NoticePart(const Settlement& s, const QString& lines, bool evenAsTold)
{
    const QString name = operationName(s.code);
    if (!s.AllKnown())
        return Txt(kNotReadHeadText).arg(name) + QLatin1Char('\n') + lines;
    if (s.AllAsWritten() && (s.Unanswered() || evenAsTold))
        return Txt(kAllAsWrittenText).arg(name);
    if (s.AsTold() && !evenAsTold)
        return {};
    const int head = s.cause == DoubtCause::OutOfStep ? kOutOfStepHeadText
                     : s.cause == DoubtCause::NoAnswer ? kNoAnswerHeadText
                                                       : kDoubtHeadText;
    return Txt(head).arg(name) + QLatin1Char('\n') +
           lines;
}

bool WriteReadBack::AsAnswered() const
{
    if (!held || reply.isEmpty())
        return false;
    const bool acknowledged = reply.size() >= 4 && reply.at(2) == 'o' && reply.at(3) == 'k';
    return acknowledged == Same();
}

bool Settlement::AllAsWritten() const
{
    return unsent.empty() && std::all_of(writes.begin(), writes.end(), [](const WriteReadBack& w) { return w.Same(); });
}

bool Settlement::AsTold() const
{
    if (Unanswered() || !unsent.empty() ||
        !std::all_of(writes.begin(), writes.end(), [](const WriteReadBack& w) { return w.AsAnswered(); }))
        return false;
    // A refusal that stands leaves a value other than the one written: that
    // is told, unless the verdicts may only have been each other's, found as
    // they were taken (nothing on screen changed).
    return AllAsWritten() || cause == DoubtCause::Swapped;
}

bool Settlement::AllKnown() const
{
    return std::all_of(writes.begin(), writes.end(), [](const WriteReadBack& w) { return w.Known(); });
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

bool RegisterSettleCase(int code, SettleCase settle)
{
    settleCases()[code] = std::move(settle);
    return true;
}

qint64 HeldNumber(const QByteArray& digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 16);
    return ok ? value : -1;
}

namespace {
QString cellsOf(char memory, int address, int count)
{
    const QString cells = count > 1 ? QStringLiteral("%1-%2").arg(address).arg(address + count - 1) : QString::number(address);
    return Txt(memory == 'W' ? 899 : 898).arg(cells);
}
} // namespace

QString SettleLines(const Settlement& settlement, const std::function<QString(const WriteReadBack&)>& name)
{
    QStringList lines;
    for (const WriteReadBack& w : settlement.writes) {
        const QString what = name ? name(w) : cellsOf(w.memory, w.address, w.count);
        if (!w.Known())
            lines << Txt(904).arg(what);
        else if (w.Same())
            lines << Txt(902).arg(what, QString::fromLatin1(w.written));
        else
            lines << Txt(903).arg(what, QString::fromLatin1(*w.held), QString::fromLatin1(w.written));
    }
    if (!settlement.unsent.empty())
        lines << UnsentLines(settlement.unsent, name);
    return lines.join('\n');
}

QString UnsentLines(const std::vector<QByteArray>& unsent, const std::function<QString(const WriteReadBack&)>& name)
{
    QStringList lines;
    for (const QByteArray& frame : unsent) {
        const WriteReadBack w = WriteOfFrame(frame);
        lines << Txt(kUnsentText).arg(name ? name(w) : cellsOf(w.memory, w.address, w.count));
    }
    return lines.join('\n');
}

const SettleCase* FindSettleCase(int code)
{
    const auto at = settleCases().find(code);
    return at != settleCases().end() && at->second ? &at->second : nullptr;
}

void ClearSettleCases()
{
    settleCases().clear();
}
