// What a read-back found, alone: the one rule that decides both the notice
// and every window's status line (Settlement::Outcome), the notice's part
// of a settlement by that rule, its lines (what matters, one line for the
// rest), its advice, and the operations' names its heads begin with.
#include "core/Settlement.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

namespace {

// Two operations of no window: the first knows that a frame never sent
// carrying "00" leaves the ECU as it was; the second that a write a reply
// would have added was never queued.
constexpr int kHeldCode = 9901;

enum class Answer { None, Ack, Refused };
enum class Found { AsWritten, Other, Unread };

// One write: its answer, and what the read found.
struct W {
    Answer answer;
    Found found;
};

WriteReadBack writeOf(const W& w)
{
    WriteReadBack r = WriteOfFrame(QByteArray("\x02I010001") + "7F" + '\x03');
    if (w.answer != Answer::None)
        r.reply = w.answer == Answer::Ack ? QByteArray("\x02iok\x03") : QByteArray("\x02ino\x03");
    if (w.found != Found::Unread)
        r.held = w.found == Found::AsWritten ? QByteArray("7F") : QByteArray("11");
    return r;
}

// A frame never sent: one that carries what the ECU holds, or a change.
QByteArray unsentFrame(bool held)
{
    return QByteArray("\x02I011001") + (held ? "00" : "22") + '\x03';
}

// What the notice makes of a settlement.
enum class Told { Nothing, AllAsWritten, Head, NotReadHead };

struct Case {
    const char* name;
    DoubtCause cause;
    std::vector<W> writes;
    std::vector<bool> unsent = {}; // each never sent: whether it carries what the ECU holds
    bool cutShort = false;         // writes a reply would have added were never queued
    SettleOutcome outcome;
    Told told;
};

class SettlementRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSettleCase(kHeldCode, [](const Settlement&) { return Settled(); },
                           {.unsentHeld = [](const QByteArray& frame) { return WriteOfFrame(frame).written == "00"; }});
    }
    TestEnv env;
};

Settlement settlementOf(const Case& c)
{
    Settlement s;
    s.code = kHeldCode;
    s.cutShort = c.cutShort;
    s.cause = c.cause;
    for (const W& w : c.writes)
        s.writes.push_back(writeOf(w));
    for (bool held : c.unsent)
        s.unsent.push_back(unsentFrame(held));
    return s;
}

// Every value as written, in one line; with values never sent (held as
// the window shows them), "as shown".
QString allAsWritten(const Case& c)
{
    return Txt(c.unsent.empty() ? kAllAsWrittenText : kAllAsShownText).arg(QString());
}

} // namespace

// Each settlement has one outcome, and the notice tells it: nothing when
// every write holds what its answer said (unless a write refused after
// others of its operation were accepted had its refusal in doubt, and so
// its cut untold); every value as written in one
// line after no answer; a head and the lines whenever a value differs,
// was not written, or could not be read, or an answer said otherwise.
TEST_F(SettlementRule, OneOutcomeDecidesTheNotice)
{
    using A = Answer;
    using F = Found;
    using O = SettleOutcome;
    const DoubtCause later = DoubtCause::LaterReply, none = DoubtCause::NoAnswer, swapped = DoubtCause::Swapped;
    const Case cases[] = {
        {"acknowledged, as written", later, {{A::Ack, F::AsWritten}}, {}, false, O::AsTold, Told::Nothing},
        {"acknowledged, not as written", later, {{A::Ack, F::Other}}, {}, false, O::Differs, Told::Head},
        {"refused, yet as written", later, {{A::Refused, F::AsWritten}}, {}, false, O::Done, Told::Head},
        {"refused, not as written", later, {{A::Refused, F::Other}}, {}, false, O::Differs, Told::Head},
        {"verdicts maybe swapped, a refusal as answered", swapped, {{A::Refused, F::Other}}, {}, false, O::AsTold,
         Told::Nothing},
        {"verdicts maybe swapped, an acknowledgement as answered", swapped, {{A::Ack, F::AsWritten}}, {}, false,
         O::AsTold, Told::Nothing},
        // (A refusal in doubt after an accepted frame of its operation was
        // told no cut: the notice tells it.)
        {"verdicts maybe swapped, each as answered, a refusal after an acceptance", swapped,
         {{A::Ack, F::AsWritten}, {A::Refused, F::Other}}, {}, false, O::Differs, Told::Head},
        {"verdicts maybe swapped, one not as answered", swapped, {{A::Ack, F::Other}}, {}, false, O::Differs,
         Told::Head},
        {"no answer, as written", none, {{A::None, F::AsWritten}}, {}, false, O::Done, Told::AllAsWritten},
        {"no answer, not as written", none, {{A::None, F::Other}}, {}, false, O::Differs, Told::Head},
        {"no answer, the rest never sent but held", none, {{A::None, F::AsWritten}}, {true, true}, false, O::Done,
         Told::AllAsWritten},
        {"no answer, a value to change never sent", none, {{A::None, F::AsWritten}}, {true, false}, false,
         O::NotAllWritten, Told::Head},
        {"no answer, not as written and a change never sent", none, {{A::None, F::Other}}, {false}, false,
         O::NotAllWritten, Told::Head},
        {"no answer, the writes a reply would add never queued", none, {{A::None, F::AsWritten}}, {}, true,
         O::NotAllWritten, Told::Head},
        {"a value not read", later, {{A::Ack, F::Unread}}, {false}, false, O::NotRead, Told::NotReadHead},
        {"one read as written, one not read", none, {{A::None, F::AsWritten}, {A::None, F::Unread}}, {}, false,
         O::NotRead, Told::NotReadHead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settlement s = settlementOf(c);
        EXPECT_EQ(int(s.Outcome()), int(c.outcome));
        const QString part = NoticePart(s, "LINES");
        switch (c.told) {
        case Told::Nothing: EXPECT_EQ(part, QString()); break;
        case Told::AllAsWritten: EXPECT_EQ(part, allAsWritten(c)); break;
        case Told::Head:
            EXPECT_EQ(part, Txt(c.cause == none ? kNoAnswerHeadText : kDoubtHeadText).arg(QString()) + "\nLINES");
            break;
        case Told::NotReadHead: EXPECT_EQ(part, Txt(kNotReadHeadText).arg(QString()) + "\nLINES"); break;
        }
        // A notice on screen from a read that was voided says even a
        // settlement as told: every value as written, or its lines.
        if (c.outcome == O::AsTold) {
            const bool asWritten =
                std::all_of(c.writes.begin(), c.writes.end(), [](const W& w) { return w.found == F::AsWritten; });
            EXPECT_EQ(NoticePart(s, "LINES", true),
                      asWritten ? allAsWritten(c) : Txt(kDoubtHeadText).arg(QString()) + "\nLINES");
        }
    }
}

// The notice lists the values that matter, each on its line, then one line
// for the rest: a lone value of the rest with a line of its own keeps it.
// A value never sent (no line of its own) was not written: a rest that
// counts one holds its values as shown, not as written.
TEST_F(SettlementRule, TheNoticeListsWhatMattersAndOneLineForTheRest)
{
    struct LinesCase {
        const char* name;
        std::vector<NoticeLine> values;
        QString expected;
    };
    const NoticeLine a{"A differs"}, b{"B not written"}, x{"X as written", false}, y{"Y as written", false},
        quiet{QString(), false};
    const LinesCase cases[] = {
        {"nothing", {}, ""},
        {"one that matters", {a}, "A differs"},
        {"a lone rest keeps its line", {a, x}, "A differs\nX as written"},
        {"what matters first", {x, a, b}, "A differs\nB not written\nX as written"},
        {"the rest in one line", {x, a, y}, "A differs\n" + Txt(kOthersAsWrittenText).arg(2)},
        {"the rest in one line, one never sent", {x, a, y, quiet}, "A differs\n" + Txt(kOthersAsShownText).arg(3)},
        {"a lone rest with no line of its own", {a, quiet}, "A differs\n" + Txt(kOtherAsShownText)},
        {"nothing that matters", {x, y}, Txt(kEveryAsWrittenText).arg(2)},
        {"nothing that matters, one never sent", {x, y, quiet}, Txt(kEveryAsShownText).arg(3)},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NoticeLines(c.values), c.expected);
    }
}

// The advice names the window's button: after entering again what the ECU
// does not hold, or, when nothing was found other than written (only a
// value never sent), the button alone; none when nothing is to write again.
TEST_F(SettlementRule, TheAdviceNamesTheButtonThatWritesAgain)
{
    const QString enter = "Where a box no longer shows the value wanted, enter it again, then press \"Store\".",
                  press = "Press \"Store\" again.";
    struct AdviceCase {
        const char* name;
        Case settlement;
        Again how;
        QString expected;
    };
    using A = Answer;
    using F = Found;
    const DoubtCause none = DoubtCause::NoAnswer;
    const AdviceCase cases[] = {
        {"as written", {"", none, {{A::None, F::AsWritten}}, {true}, false, {}, {}}, Again::Enter, ""},
        {"not as written", {"", none, {{A::None, F::Other}}, {}, false, {}, {}}, Again::Enter, enter},
        {"a change never sent", {"", none, {{A::None, F::AsWritten}}, {false}, false, {}, {}}, Again::Enter, press},
        {"not read", {"", none, {{A::None, F::Unread}}, {}, false, {}, {}}, Again::Enter, ""},
        {"a button alone", {"", none, {{A::None, F::Other}}, {false}, false, {}, {}}, Again::Press, press},
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AdviceLine(settlementOf(c.settlement), c.how, 117), c.expected);
    }
}

// An operation that writes one value, found done, says that value; one
// that writes several says every value, even when only one of them was in
// doubt.
TEST_F(SettlementRule, ADoneWriteOfOneValueSaysThatValue)
{
    constexpr int kOneValueCode = 9902;
    RegisterSettleCase(kOneValueCode, [](const Settlement&) { return Settled(); }, {.oneValue = true});
    for (const int code : {kOneValueCode, kHeldCode}) {
        SCOPED_TRACE(code);
        Settlement s = settlementOf({"", DoubtCause::NoAnswer, {{Answer::None, Found::AsWritten}}, {}, false, {}, {}});
        s.code = code;
        EXPECT_EQ(NoticePart(s, "LINES"),
                  Txt(code == kOneValueCode ? kOneAsWrittenText : kAllAsWrittenText).arg(QString()));
    }
}

// The engine's own lines name a write's cells as the memory viewers label
// addresses (in hex, four digits and an H, a range by its first and last),
// and the values beside them alike, with their H, in every language.
TEST_F(SettlementRule, CellsAndTheirValuesAreNamedAsTheViewersLabelThem)
{
    Settlement s;
    s.code = kHeldCode;
    s.cause = DoubtCause::NoAnswer;
    s.writes = {WriteOfFrame(QByteArray("\x02I010001") + "7F" + '\x03'),
                WriteOfFrame(QByteArray("\x02I011001") + "4D" + '\x03'),
                WriteOfFrame(QByteArray("\x02W300002") + "7F7F" + '\x03')};
    s.writes[0].held = "7F";
    s.writes[1].held = "00";
    s.unsent = {QByteArray("\x02I250002") + "1234" + '\x03'};
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        S.LanguageIndex = language;
        const QStringList lines = SettleLines(s).split(u'\n');
        EXPECT_EQ(lines, QStringList({Txt(926).arg(Txt(898).arg("000BH"), "00H", "4DH"),
                                      Txt(904).arg(Txt(899).arg("012CH-012DH")),
                                      Txt(kUnsentText).arg(Txt(898).arg("00FAH-00FBH")),
                                      Txt(925).arg(Txt(898).arg("000AH"), "7FH")}));
        for (const QString& line : lines)
            EXPECT_FALSE(line.contains("hex") || line.contains("esad")) << line.toStdString();
    }
    // (The rest held as shown, in Italian: "as shown" said of the values
    // as a whole.)
    S.LanguageIndex = 1;
    const NoticeLine a{"A"}, quiet{QString(), false};
    EXPECT_EQ(NoticeLines({a, quiet, quiet}), "A\nLa centralina contiene gli altri 2 valori come mostrato.");
    EXPECT_EQ(NoticeLines({quiet, quiet}), "La centralina contiene tutti i 2 valori come mostrato.");
    S.LanguageIndex = 4;
}

// A notice's head is the operation's name and what happened, after one
// colon: no name carries a colon of its own, in any language.
TEST(SettlementTexts, OperationNamesReadBeforeTheHeadsColon)
{
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        TestEnv env;
        S.LanguageIndex = language;
        for (int name : {965, 966, 967, 968, 969, 970, 971, 972, 994, 973, 974, 975, 976, 977, 978, 979}) {
            ASSERT_FALSE(Txt(name).isEmpty()) << name;
            EXPECT_FALSE(Txt(name).contains(u':')) << Txt(name).toStdString();
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
