// The settings window's writes (the T.P.S. minimum, the page's store, reset
// and default) and the fault clear, when the line puts their answer in
// doubt or gives none, through the windows on the tests' clock against the
// simulated ECU (edition ZED, an S_OEM ECU: the T.P.S. page offers the
// T.P.S. minimum). Each write in doubt is read back from the ECU: the window
// shows what the ECU holds, or "?" where the read failed, and one notice
// that stays until its OK names what was in doubt as the technician knows
// it; a write that will be read back has no box of its own. A read-back is
// proved as any read: line noise in its reply's form is never taken for
// what the ECU holds. Every wait for an answer is said, in a text that fits
// its line.
#include "core/Commands.h"
#include "core/ReadBack.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedLink.h"
#include "ecu/ClockedProgram.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/Imposta.h"
#include "settings/SettingsModel.h"
#include "support/PrintTexts.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

using namespace clocked;

namespace {

constexpr int kWaitingForAnswer = 882, kChecking = 895, kDoubtHead = 896, kNoAnswerHead = 897, kNotReadHead = 946,
              kAllAsWritten = 947, kUnsent = 948, kUnknownValue = 939, kNotAllWritten = 980, kStoreAgain = 981,
              kFaultsNotRead = 982, kNotAsChosen = 983, kOutOfStepHead = 984;
// Every value as written, told in one line: the one value of a write of
// one; values never sent among them, which hold what the page shows.
constexpr int kOneAsWritten = 993, kAllAsShown = 992, kEveryAsShown = 991, kOthersAsShown = 990, kEveryAsWritten = 918;

// What the ECU is found to hold of a write once it is read back.
enum class Held { Before, Written, Unknown };

// One write as the technician makes it, and what he sees of it.
struct Write {
    std::string name;
    int operation = 0;   // how the notice names it
    int refusedText = 0; // the window's text for a refusal
    std::function<TavoDialog*()> open;         // the window, read and ready
    std::function<void(TavoDialog*)> make;     // the write, by keys and clicks
    // What the window shows of the value written (none: its status line
    // says it).
    std::function<QString(TavoDialog*)> shown;
    QString done;                              // ... while it passes for done
    std::map<Held, QString> shows;             // ... once read back
    std::map<Held, QString> line;              // the notice's lines on it
    // The notice of the write found done after no answer, and its advice
    // where a value is not as written or was not written: the window's
    // control that writes it again.
    QString allAsWritten, advice;
    // The status line once read back: the ECU holds another value; it could
    // not be read; it holds the value as written after a refusal was told;
    // and after no answer at all.
    QString differs, unknown, refusedButWritten, stored;
    // A store of several frames cut at its first: its status line, the
    // notice's lines on the frames that never went out (whether one of them
    // was to change a value), and what the notice adds when a value could
    // not be read.
    QString cut, unsent, howToRead;
    bool unsentMatters = false;
    // Lines of its later frames, put in doubt with it by a stray reply.
    QString alsoDoubted;
    // A store's second frame that the ECU never took: the notice's line on
    // it once read back (the ECU holds there what it held before).
    QString lostLine;
    // The notice's lines on a write whose refusal turned out wrong: the
    // ECU holds it as written, and a store's frames after the refusal never
    // went out (none: its line as written).
    QString refusedButWrittenLines;
    // The read-back as the ECU receives it, and the digits the write wrote:
    // line noise in the read's form that says the ECU holds the value
    // written.
    QByteArray readBack, written;
};

const QString kTpsName = "T.P.S. minimum", kInhibition = "PC inhib. beginning at the starting-up",
              kDuration = "PC inhibition duration";

// The notice's advice names the window's control that writes again what
// the ECU does not hold: the T.P.S. minimum is taken by its button, a
// store's value entered again where its field no longer shows it, and
// stored; a reset, the defaults and the fault clear pressed again.
const QString kTpsAgain = "Press \"Store T.P.S. min.\" again.",
              kStoreAgainAdvice = "Where a box no longer shows the value wanted, enter it again, then press \"Store\".",
              kResetAgain = "Press \"Reset\" again.", kDefaultAgain = "Press \"Default\" again.",
              kClearAgain = "Press \"Clear\" again.";

QString Holds(const QString& name, const QString& held, const QString& written)
{
    return held == written ? name + ": the ECU holds " + held + ", as written."
                           : name + ": the ECU holds " + held + ", not " + written + " as written.";
}

// A value whose frame never went out.
QString NotSent(const QString& name)
{
    return name + ": not written, the write stopped before this value.";
}

class SettingsDoubts : public SoemClockedLink {
protected:
    // The ECU's cells from `address` hold what they held at the start
    // again (a case before may have written them).
    void restore(int address, int count)
    {
        ecu->eeprom().replace(address, count, EcuImage().mid(address, count));
    }

    Imposta* page(int p)
    {
        S.TuningPage = p;
        Imposta* w = open<Imposta>();
        EXPECT_TRUE(idle(w, 30000));
        return w;
    }

    // The notice of the read-back, once told (the only box these writes
    // show; the last, should a read again have replaced it).
    bool noticed(qint64 ms)
    {
        return ecu->runUntil([this] { return !told.isEmpty(); }, ms);
    }

    // Nothing is pending, and nothing waits to be read back.
    bool settled(qint64 ms)
    {
        return ecu->runUntil([] { return S.PendingCommand == PendIdle && !ReadBackWaiting(); }, ms);
    }

    // The window closed, and every window of the record ended: the next
    // case's replies are evidence against none of this one's writes.
    void closeAndWait(TavoDialog* w)
    {
        QPointer<TavoDialog> gone(w);
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
        ecu->clearFaults();
        ASSERT_TRUE(settled(30000));
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
    }

    // `body` for each write in its window, open and read, with nothing told
    // or sent yet; the window closed after it, and the record's windows
    // ended.
    void eachWrite(const std::function<void(const Write&, TavoDialog*)>& body)
    {
        for (const Write& write : writes()) {
            SCOPED_TRACE(write.name);
            TavoDialog* w = write.open();
            told.clear();
            received.clear();
            body(write, w);
            closeAndWait(w);
        }
    }

    // The write's first frame reached the ECU: when.
    qint64 sentAt()
    {
        EXPECT_TRUE(ecu->runUntil([this] { return !received.empty(); }, 3000));
        return received.empty() ? TestClock::Now() : received.front();
    }

    void until(qint64 t) { ecu->run(std::max<qint64>(0, t - TestClock::Now())); }

    // The write made, its first frame taken for acknowledged on noise 0.4 s
    // after it reached the ECU; the ECU, busy with it, refuses it 4 s late
    // and then answers as `late` has it.
    void strayThenLateRefusal(const Write& write, TavoDialog* w, RefusedLateInOrder& late)
    {
        write.make(w);
        const qint64 at = sentAt();
        until(at + 400);
        ecu->sim.sendRaw(Reply('i', "ok"));
        until(at + 4000);
        late.Answer();
    }

    // ---- the writes

    Write tpsMinimum()
    {
        Write w;
        w.name = "T.P.S. minimum";
        w.operation = 967;
        w.refusedText = 317;
        w.open = [this] {
            restore(18, 1);
            Imposta* window = page(1);
            EXPECT_TRUE(window->MemorTPS->isVisible());
            return window;
        };
        w.make = [this](TavoDialog* d) {
            auto* window = static_cast<Imposta*>(d);
            ecu->sim.setLiveValue(EcuSim::LiveField::Tps, 25);
            EXPECT_TRUE(ecu->runUntil([] { return S.CurrentSample[0].RawText[2].toInt() == 25; }, 3000));
            Tick(window->TimerTPS); // the display's own timer
            EXPECT_EQ(window->TpsVis->text().toInt(), 25);
            Click(window->MemorTPS);
        };
        // The window shows no stored minimum: its status line says it.
        w.line = {{Held::Before, Holds(kTpsName, "129", "25")},
                  {Held::Written, Holds(kTpsName, "25", "25")},
                  {Held::Unknown, kTpsName + ": what the ECU holds could not be read. " + kTpsAgain}};
        w.allAsWritten = Txt(kOneAsWritten).arg(Txt(967));
        w.advice = kTpsAgain;
        w.differs = w.line[Held::Before];
        w.unknown = w.line[Held::Unknown];
        w.refusedButWritten = w.stored = "";
        w.readBack = "L018001";
        w.written = "19";
        return w;
    }

    // Page 5, the full-load inhibition: two records, 26478 and 30076 in
    // the ECU. `kind` 0 stores 7 into the first, 1 resets after 7 was
    // stored, 2 writes the defaults (2 and 3).
    Write pageWrite(int kind)
    {
        Write w;
        w.name = kind == 0 ? "store" : kind == 1 ? "reset" : "default";
        w.operation = 976 + kind;
        w.refusedText = 317;
        w.open = [this, kind] {
            restore(124, 4);
            Imposta* window = page(5);
            EXPECT_EQ(window->ValInibiz[0]->text().trimmed(), "26478");
            EXPECT_EQ(window->ValInibiz[1]->text().trimmed(), "30076");
            if (kind == 1) {
                TypeAndLeave(window->ValInibiz[0], "7");
                Press(Qt::Key_F1);
                EXPECT_TRUE(idle(window, 3000));
                EXPECT_EQ(window->Segnalazione->text(), Txt(513));
                ecu->run(kCommandTimeoutMs + kLateReplyMs);
                told.clear();
                received.clear();
            }
            return window;
        };
        w.make = [kind](TavoDialog* d) {
            auto* window = static_cast<Imposta*>(d);
            if (kind == 0)
                TypeAndLeave(window->ValInibiz[0], "7");
            Press(kind == 0 ? Qt::Key_F1 : kind == 1 ? Qt::Key_F2 : Qt::Key_F5);
        };
        w.shown = [](TavoDialog* d) { return static_cast<Imposta*>(d)->ValInibiz[0]->text().trimmed(); };
        const QString before = kind == 1 ? "7" : "26478";
        const QString written = kind == 0 ? "7" : kind == 1 ? "26478" : "2";
        w.done = written;
        w.shows = {{Held::Before, before}, {Held::Written, written}, {Held::Unknown, "?"}};
        w.advice = kind == 0 ? kStoreAgainAdvice : kind == 1 ? kResetAgain : kDefaultAgain;
        w.line = {{Held::Before, Holds(kInhibition, before, written)},
                  {Held::Written, Holds(kInhibition, written, written)},
                  {Held::Unknown, Txt(942).arg(kInhibition)}};
        // (Its second frame never went out: it carried what the ECU holds.)
        w.allAsWritten = Txt(kAllAsShown).arg(Txt(w.operation));
        w.differs = Txt(kReadBackText);
        w.unknown = Txt(kUnknownValue);
        // The store stopped at the refusal: its second frame never went out.
        // A store and a reset carry there what the ECU holds, so the store is
        // whole; the defaults carry another value, which was not written.
        w.refusedButWritten = Txt(kind == 2 ? kNotAllWritten : 513);
        w.refusedButWrittenLines = kind == 2 ? NotSent(kDuration) + "\n" + Holds(kInhibition, "2", "2") + "\n" + kDefaultAgain
                                             : Txt(kEveryAsShown).arg(2);
        w.stored = Txt(513);
        w.cut = Txt(kNotAllWritten);
        // The second value never went out: a store and a reset carry what
        // the ECU holds there (one line says so), the defaults another value.
        w.unsentMatters = kind == 2;
        w.unsent = "\n" + (kind == 2 ? NotSent(kDuration) : "The ECU holds the other value as shown.");
        w.howToRead = "\n" + Txt(kUnknownValue);
        w.alsoDoubted = "\n" + Holds(kDuration, kind == 2 ? "3" : "30076", kind == 2 ? "3" : "30076");
        w.lostLine = "\n" + Holds(kDuration, "30076", kind == 2 ? "3" : "30076");
        w.readBack = "L124002";
        w.written = QByteArray::number(written.toInt(), 16).toUpper().rightJustified(4, '0');
        return w;
    }

    Write faultClear()
    {
        Write w;
        w.name = "fault clear";
        w.operation = 968;
        w.refusedText = 346;
        w.open = [this] {
            restore(240, 5);
            Anomalie* window = open<Anomalie>();
            EXPECT_TRUE(idle(window, 30000));
            return window;
        };
        w.make = [](TavoDialog*) { Press(Qt::Key_F2); };
        w.shown = [](TavoDialog* d) {
            QTableWidget* list = static_cast<Anomalie*>(d)->ElencoAnomalie;
            QStringList faults;
            for (int r = 1; r < list->rowCount(); ++r)
                if (!list->item(r, 0)->text().isEmpty())
                    faults << list->item(r, 0)->text();
            return faults.join(", ");
        };
        const QStringList all = {"Gas solenoid valves", "Lambda oxygen sensor signal", "EEPROM", "STEP engine", "T.P.S."};
        const QString notCleared = "Faults not cleared: the ECU still holds them.",
                      cleared = "Faults cleared: the ECU holds none.";
        w.done = "";
        w.shows = {{Held::Before, all.join(", ")}, {Held::Written, ""}, {Held::Unknown, "?"}};
        w.line = {{Held::Before, notCleared + "\n" + all.join("\n")},
                  {Held::Written, cleared},
                  {Held::Unknown, Txt(kFaultsNotRead)}};
        w.differs = notCleared;
        w.unknown = Txt(kFaultsNotRead);
        w.advice = kClearAgain;
        // Found done, the clear is said as the list says it.
        w.allAsWritten = cleared;
        w.refusedButWritten = w.stored = "Deletion: carried out!";
        w.readBack = "L240005";
        w.written = "FFFFFFFFFF";
        return w;
    }

    std::vector<Write> writes()
    {
        return {tpsMinimum(), pageWrite(0), pageWrite(1), pageWrite(2), faultClear()};
    }

    // ---- what the technician is told

    // After no answer at all: the one notice, and the status line. The
    // values that matter come first, then the rest: a value as written
    // after a value that never went out.
    static QString noAnswerNotice(const Write& write, Held held)
    {
        const QString name = Txt(write.operation);
        if (held == Held::Written && !write.unsentMatters)
            return write.allAsWritten;
        const QString head = Txt(held == Held::Unknown ? kNotReadHead : kNoAnswerHead).arg(name);
        const QString lines = held == Held::Written ? write.unsent + "\n" + write.line.at(held)
                                                    : "\n" + write.line.at(held) + write.unsent;
        const bool writeAgain = (held == Held::Before || write.unsentMatters) && !write.advice.isEmpty();
        return head + lines + (writeAgain ? "\n" + write.advice : QString())
               + (held == Held::Unknown ? write.howToRead : QString());
    }
    static QString noAnswerStatus(const Write& write, Held held)
    {
        if (held == Held::Unknown)
            return write.unknown;
        if (write.unsentMatters)
            return write.cut;
        return held == Held::Before ? write.differs : write.stored;
    }

    // The write settled: what the window shows, its status line, and the
    // one box told, the notice, whole in its box.
    void expectSettled(const Write& write, TavoDialog* w, Held held, const QString& status, const QString& said)
    {
        ASSERT_TRUE(noticed(kCommandTimeoutMs + kLateReplyMs)) << told.join(" | ").toStdString();
        ASSERT_TRUE(settled(10000));
        if (write.shown) {
            EXPECT_EQ(write.shown(w), write.shows.at(held));
        }
        EXPECT_EQ(w->Segnalazione->text(), status);
        expectWhole(w->Segnalazione);
        EXPECT_EQ(told, QStringList{said});
        expectNoticeWhole(said);
    }
};

} // namespace

// Noise in an acknowledgement's form 0.4 s after the request, which the ECU
// never took; its own refusal 4 s later comes while no request awaits it.
// The write passes for done until then; then it (and a store's later frame
// answered meanwhile) is read back: the window shows the value the ECU
// kept, and the notice says that it is not what was written.
TEST_F(SettingsDoubts, NoiseLikeAnAcknowledgementBeforeTheEcusRefusal)
{
    eachWrite([this](const Write& write, TavoDialog* w) {
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        write.make(w);
        const qint64 at = sentAt();
        until(at + 400);
        ecu->sim.sendRaw(Reply('i', "ok"));
        ASSERT_TRUE(idle(w, 3000));
        if (write.shown) {
            EXPECT_EQ(write.shown(w), write.done) << "taken for done";
        }
        until(at + 4400);
        ecu->sim.sendRaw(Reply('i', "no"));
        expectSettled(write, w, Held::Before, write.differs,
                      Txt(kDoubtHead).arg(Txt(write.operation)) + "\n" + write.line.at(Held::Before)
                          + write.alsoDoubted + (write.advice.isEmpty() ? QString() : "\n" + write.advice));
    });
}

// A write the ECU took and acknowledged, then a stray acknowledgement 1 s
// later: the write is read back (the window says so meanwhile) and holds
// what was written. Nothing was wrong: no box, and the window's own line
// (the restart instruction, the clear's result) is on its status line
// again.
TEST_F(SettingsDoubts, ADoubtWithNothingWrongTellsNothing)
{
    eachWrite([this](const Write& write, TavoDialog* w) {
        write.make(w);
        ASSERT_TRUE(idle(w, 3000));
        ecu->run(1000);
        const QString before = w->Segnalazione->text();
        EXPECT_EQ(before, write.stored);
        ecu->sim.sendRaw(Reply('i', "ok"));
        EXPECT_TRUE(says(w, kChecking, 1000)) << w->Segnalazione->text().toStdString();
        ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 1000));
        ASSERT_TRUE(settled(10000));
        ecu->run(2500);
        EXPECT_EQ(w->Segnalazione->text(), before);
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
    });
}

// Noise in a refusal's form 0.3 s after the request; the ECU took the write
// and acknowledges it 6 s late. The refusal is told at once; the late
// acknowledgement puts it in doubt, and the read-back shows the value
// written. The refusal told was wrong: the notice says what the ECU holds
// and names a store's value whose frame never went out after the refusal;
// the status line says the same: a store whose frames never sent changed
// nothing ends as stored, the defaults' as not every value written.
TEST_F(SettingsDoubts, NoiseLikeARefusalThenTheLateAcknowledgement)
{
    eachWrite([this](const Write& write, TavoDialog* w) {
        ecu->sim.setLateDelay(6000);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        write.make(w);
        const qint64 at = sentAt();
        until(at + 300);
        ecu->sim.sendRaw(Reply('i', "12"));
        EXPECT_TRUE(ecu->runUntil(
            [&] { return S.PendingCommand == PendIdle && w->Segnalazione->text() == Txt(write.refusedText); }, 700))
            << "the refusal told within a second: " << w->Segnalazione->text().toStdString();
        expectWhole(w->Segnalazione);
        expectSettled(write, w, Held::Written, write.refusedButWritten,
                      Txt(kDoubtHead).arg(Txt(write.operation)) + "\n"
                          + (write.refusedButWrittenLines.isEmpty() ? write.line.at(Held::Written)
                                                                   : write.refusedButWrittenLines));
    });
}

// A T.P.S. minimum told refused on noise, then found written by its
// read-back (the ECU's own acknowledgement came late), which leaves the
// status line empty; then taken again and acknowledged. A stray of the read-back's letter in the first
// read's window has the first write read again, which the second decides:
// that write is told unknown, and the status line keeps the second write's
// result throughout, neither a wait nor the refusal the first write's
// settling once took back.
TEST_F(SettingsDoubts, AnEarlierWriteSettledAgainLeavesTheLaterWritesResult)
{
    const Write write = tpsMinimum();
    auto* w = static_cast<Imposta*>(write.open());
    ecu->sim.setLateDelay(1000);
    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    write.make(w);
    const qint64 at = sentAt();
    until(at + 300);
    ecu->sim.sendRaw(Reply('i', "12"));
    ASSERT_TRUE(says(w, 317, 1000));
    ASSERT_TRUE(noticed(kCommandTimeoutMs));
    ASSERT_TRUE(settled(10000));
    ASSERT_EQ(w->Segnalazione->text(), "") << "found written";

    ecu->sim.setLiveValue(EcuSim::LiveField::Tps, 40);
    ASSERT_TRUE(ecu->runUntil([] { return S.CurrentSample[0].RawText[2].toInt() == 40; }, 3000));
    Tick(w->TimerTPS);
    Click(w->MemorTPS);
    ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 3000));
    ASSERT_EQ(ecu->eeprom().at(18), char(40));
    ASSERT_EQ(w->Segnalazione->text(), "") << "acknowledged";

    told.clear();
    ecu->sim.sendRaw(Reply('l', "54"));
    Seen seen;
    for (qint64 spent = 0; spent < 5000; spent += 100) {
        seen.note(w->Segnalazione->text(), QString());
        ecu->run(100);
    }
    EXPECT_FALSE(ReadBackWaiting());
    EXPECT_EQ(seen.said, QStringList{""});
    // (Nothing is read again: the later store decides the cell.)
    EXPECT_EQ(told, QStringList{Txt(kCorrectionInDoubt) + "\n" + Txt(kNotReadHead).arg(Txt(967)) + "\n"
                                + write.line.at(Held::Unknown)})
        << "the first write's verdict no longer holds";
    closeAndWait(w);
}

// In French: a stray success frame 0.4 s after the click (of the first
// frame's letter), and the ECU refusing each frame it gets 4 s late. Each
// write ends with one verdict, the read-back's notice; once a write of it
// waits to be read back, the status line says only that it waits until that
// verdict, never a refusal of its own first.
TEST_F(SettingsDoubts, AStraySuccessThenEveryFrameRefusedLateShowsNoGuessedVerdict)
{
    S.LanguageIndex = 2;
    eachWrite([&](const Write& write, TavoDialog* w) {
        StraySuccessThenLateRefusals faults(*ecu);
        write.make(w);
        QStringList said = faults.Run([w] { return w->Segnalazione->text(); },
                                      [this] { return !told.isEmpty() && S.PendingCommand == PendIdle && !ReadBackWaiting(); });
        ASSERT_TRUE(settled(kCommandTimeoutMs + kLateReplyMs));
        ecu->run(kLateReplyMs);
        EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        if (!said.isEmpty())
            said.removeLast(); // the verdict
        for (const QString& text : said)
            EXPECT_TRUE(SaysItWaits(text)) << text.toStdString() << " | " << said.join(" | ").toStdString();
    });
    S.LanguageIndex = 4;
}

// A refusal taken late for a store's second frame, while its first stands
// acknowledged: either verdict may be the other's, and both frames are read
// back. Either the first was taken for acknowledged on noise 0.4 s after it,
// the ECU, busy with it, never took the second, and its refusal of the
// first came 4 s late; or the ECU took the first and refused the second 1 s
// late. The fields show what the ECU holds, one notice says it (no box of a
// store refused after accepting beside it, even when the refusal stands:
// the notice tells what was stored), and the status line says what the
// notice says.
TEST_F(SettingsDoubts, ALateRefusalAfterAnAcceptedFrameIsReadBack)
{
    for (const bool strayFirst : {true, false}) {
        SCOPED_TRACE(strayFirst ? "the first frame's refusal taken for the second's" : "the second frame refused late");
        eachWrite([this, strayFirst](const Write& write, TavoDialog* w) {
            if (write.lostLine.isEmpty())
                return; // a store of two frames
            const QString head = Txt(kDoubtHead).arg(Txt(write.operation)) + "\n";
            if (strayFirst) {
                RefusedLateInOrder late(ecu->sim, 0, true);
                strayThenLateRefusal(write, w, late);
                expectSettled(write, w, Held::Before, write.differs,
                              head + write.line.at(Held::Before) + write.lostLine + "\n" + write.advice);
            } else {
                ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 1);
                write.make(w);
                ASSERT_TRUE(ecu->runUntil([this] { return received.size() >= 2; }, 3000));
                until(received[1] + 1000);
                ecu->sim.sendRaw(Reply('i', "no"));
                // The defaults' second value is another than the ECU holds:
                // not stored. The others' second frame changes nothing.
                expectSettled(write, w, Held::Written, write.unsentMatters ? write.differs : write.stored,
                              head + (write.unsentMatters ? write.lostLine.mid(1) + "\n" + write.line.at(Held::Written)
                                                                + "\n" + write.advice
                                                          : Txt(kEveryAsWritten).arg(2)));
            }
            ecu->run(kLateReplyMs);
            EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        });
    }
}

// No answer at all (the ECU never took the write): no box of its own; the
// window says that the ECU is read back, and the one notice after the read
// says what was written and what the ECU holds (a store's frames that never
// went out named as not written). The read answered, the window shows the
// value the ECU kept; unanswered too, what the ECU holds is unknown, the
// window shows "?", never the value written or the one before, and says how
// to read it again.
TEST_F(SettingsDoubts, NoAnswerThenTheReadBack)
{
    struct Case {
        int unanswered; // requests the ECU lets go unanswered: the write, its read-back
        Held held;
    };
    for (const Case c : {Case{1, Held::Before}, Case{2, Held::Unknown}}) {
        SCOPED_TRACE(c.unanswered == 1 ? "read back" : "read-back unanswered too");
        eachWrite([this, c](const Write& write, TavoDialog* w) {
            ecu->sim.setFault(EcuSim::Fault::NoReply, c.unanswered);
            write.make(w);
            ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle; }, kCommandTimeoutMs + 500));
            EXPECT_EQ(w->Segnalazione->text(), Txt(kChecking));
            expectWhole(w->Segnalazione);
            EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
            expectSettled(write, w, c.held, noAnswerStatus(write, c.held), noAnswerNotice(write, c.held));
        });
    }
}

// A slow ECU: the write's first frame lost, and every read of it answered
// 9 s late, past the read's time-out. The read times out and the write is
// told unknown; its late reply carries what the ECU holds, which is proved
// and replaces that verdict once, in a box headed as a correction that says
// so (nothing was read again). The ECU is read once, and nothing is told
// again after it.
TEST_F(SettingsDoubts, ASlowEcusLateReadIsReadOnceAndToldOnce)
{
    for (const Write& write : {pageWrite(0), faultClear()}) {
        SCOPED_TRACE(write.name);
        TavoDialog* w = write.open();
        told.clear();
        SlowReads slow(ecu->sim, write.readBack);
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        write.make(w);
        const QString typed = write.shown(w); // a store's, or the faults before the clear
        Seen seen;
        for (qint64 spent = 0; spent < 2 * (kCommandTimeoutMs + kLateReplyMs); spent += 100) {
            seen.note(w->Segnalazione->text(), write.shown(w));
            ecu->run(100);
        }
        EXPECT_EQ(slow.reads(), 1);
        EXPECT_EQ(told, (QStringList{noAnswerNotice(write, Held::Unknown),
                                     AsTold(noAnswerNotice(write, Held::Before), true, kCorrectionLateRead)}));
        EXPECT_EQ(seen.said, (QStringList{"", Txt(kWaitingForAnswer), Txt(kChecking), noAnswerStatus(write, Held::Unknown),
                                          Txt(kChecking), noAnswerStatus(write, Held::Before)}));
        EXPECT_EQ(seen.shown, (QStringList{typed, "?", write.shows.at(Held::Before)}));
        closeAndWait(w);
    }
}

// A field the ECU could not be read back at shows "?" and takes no key; a
// store is refused while it does, and sends nothing (it has no value to
// write there); the defaults, which it does have, write it and show it
// again, and it takes keys again.
TEST_F(SettingsDoubts, AFieldNotReadBackIsNeverStored)
{
    Imposta* w = page(5);
    ecu->sim.setFault(EcuSim::Fault::NoReply, 2);
    TypeAndLeave(w->ValInibiz[0], "7");
    Press(Qt::Key_F1);
    ASSERT_TRUE(noticed(2 * kCommandTimeoutMs + 500));
    ASSERT_EQ(w->ValInibiz[0]->text(), "?");
    ecu->run(kCommandTimeoutMs + kLateReplyMs);

    QTest::mouseClick(w->ValInibiz[0], Qt::LeftButton);
    QTest::keyClicks(QApplication::focusWidget(), "9");
    EXPECT_EQ(w->ValInibiz[0]->text(), "?");
    received.clear();
    const int beeps = BeepCount();
    Press(Qt::Key_F1);
    EXPECT_EQ(BeepCount(), beeps + 1);
    ecu->run(1000);
    EXPECT_TRUE(received.empty()) << ecu->sentText().join(' ').toStdString();
    EXPECT_EQ(w->Segnalazione->text(), Txt(kUnknownValue));

    Press(Qt::Key_F5);
    ASSERT_TRUE(says(w, 513, 3000));
    EXPECT_EQ(w->ValInibiz[0]->text().trimmed(), "2");
    EXPECT_EQ(ecu->eeprom().mid(124, 2), QByteArray("\x00\x02", 2));
    QTest::mouseClick(w->ValInibiz[1], Qt::LeftButton);
    TypeAndLeave(w->ValInibiz[0], "8");
    EXPECT_EQ(w->ValInibiz[0]->text().trimmed(), "8") << "takes keys again: " << w->ValInibiz[0]->text().toStdString();
}

// A reply 9 s late: from half a second after the request the window says
// that the ECU's answer is waited for, whole in its line; at the request's
// time-out, no box: the window says that the ECU is read back, and the one
// notice after the read says that the ECU holds the value as written (a
// store's frames that never went out named as not written). A write that
// turns out done ends as done.
TEST_F(SettingsDoubts, ALateAnswerIsSaidToBeWaitedFor)
{
    eachWrite([this](const Write& write, TavoDialog* w) {
        ecu->sim.setLateDelay(9000);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        write.make(w);
        const qint64 at = sentAt();
        for (int after : {1000, 2500, 4000}) {
            until(at + after);
            EXPECT_EQ(w->Segnalazione->text(), Txt(kWaitingForAnswer)) << after << " ms";
            expectWhole(w->Segnalazione);
        }
        ASSERT_TRUE(says(w, kChecking, kCommandTimeoutMs));
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        expectSettled(write, w, Held::Written, noAnswerStatus(write, Held::Written),
                      noAnswerNotice(write, Held::Written));
    });
}

// A store cut at either of its two frames, the ECU never taking that frame
// or answering it 9 s late: one verdict. No box at the time-out; the one
// notice names each value with what was written and what the ECU holds,
// says which must be typed again, and names the value whose frame never
// went out (a value acknowledged before the fault is counted in one line
// with the others); the window shows what the ECU holds, and says that not
// every value was written. A store found complete ends as a store that went
// through: one line in the notice, and the restart instruction.
TEST_F(SettingsDoubts, AStoreCutAtAnyFrameHasOneVerdict)
{
    struct Case {
        const char* name;
        int frame;      // the frame the ECU does not answer in time
        bool taken;     // the ECU took it (and answers 9 s late)
        QString first, second; // the fields once settled
        QString status;
        QString notice;
    };
    const QString store = Txt(976);
    const Case cases[] = {
        {"the first frame never taken", 0, false, "26478", "8", Txt(kNotAllWritten),
         Txt(kNoAnswerHead).arg(store) + "\n" + Holds(kInhibition, "26478", "7") + "\n" + NotSent(kDuration) + "\n"
             + kStoreAgainAdvice},
        {"the first frame answered 9 s late", 0, true, "7", "8", Txt(kNotAllWritten),
         Txt(kNoAnswerHead).arg(store) + "\n" + NotSent(kDuration) + "\n" + Holds(kInhibition, "7", "7")
             + "\nPress \"Store\" again."},
        {"the last frame never taken", 1, false, "7", "30076", Txt(kReadBackText),
         Txt(kNoAnswerHead).arg(store) + "\n" + Holds(kDuration, "30076", "8") + "\nThe ECU holds the other value as shown.\n"
             + kStoreAgainAdvice},
        {"the last frame answered 9 s late", 1, true, "7", "8", Txt(513), Txt(kAllAsWritten).arg(store)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore(124, 4);
        Imposta* w = page(5);
        told.clear();
        TypeAndLeave(w->ValInibiz[0], "7");
        TypeAndLeave(w->ValInibiz[1], "8");
        ecu->sim.setLateDelay(9000);
        ecu->sim.setFault(c.taken ? EcuSim::Fault::LateReply : EcuSim::Fault::NoReply, 1, c.frame);
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, kChecking, 2 * kCommandTimeoutMs));
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        ASSERT_TRUE(noticed(kCommandTimeoutMs + kLateReplyMs));
        ASSERT_TRUE(settled(10000));
        ecu->run(kLateReplyMs); // nothing more is told
        EXPECT_EQ(told, QStringList{c.notice});
        expectNoticeWhole(c.notice);
        EXPECT_EQ(w->ValInibiz[0]->text().trimmed(), c.first);
        EXPECT_EQ(w->ValInibiz[1]->text().trimmed(), c.second);
        EXPECT_EQ(w->Segnalazione->text(), c.status);
        expectWhole(w->Segnalazione);
        EXPECT_EQ(c.taken || c.frame == 1, uint8_t(ecu->eeprom()[125]) == 7) << "the ECU's first value";
        closeAndWait(w);
    }
}

// A store stored again while the first one, cut by no answer, is read back
// from an ECU that stays silent: the second store waits for the read-back,
// then goes, and its field shows, and the page files, what it wrote, never
// the "?" of the read-back or the value before. The first store's notices
// are told all the same; the window ends with the second store's result.
TEST_F(SettingsDoubts, AStoreMadeWhileTheReadBackWaitsShowsWhatItWrote)
{
    Imposta* w = page(5);
    ecu->sim.setFault(EcuSim::Fault::NoReply, 2); // the store's first frame, its read-back
    TypeAndLeave(w->ValInibiz[0], "7");
    Press(Qt::Key_F1);
    ASSERT_TRUE(says(w, kChecking, kCommandTimeoutMs + 500));
    ASSERT_TRUE(ReadBackWaiting());
    TypeAndLeave(w->ValInibiz[0], "9");
    Press(Qt::Key_F1);
    ASSERT_TRUE(says(w, 513, 2 * kCommandTimeoutMs));
    EXPECT_EQ(w->ValInibiz[0]->text().trimmed(), "9");
    EXPECT_EQ(S.EcuParams.FullLoadInhibitVars[0].CurrentText.trimmed(), "9");
    EXPECT_EQ(ecu->eeprom().mid(124, 2), QByteArray("\x00\x09", 2));
    // The first store's frame, not read back, is read again once the ECU
    // answers again (before the second store's frame goes).
    // The second value, never sent, carried what the ECU holds there: both
    // verdicts say so.
    EXPECT_EQ(told, QStringList({Txt(kNotReadHead).arg(Txt(976)) + "\n" + Txt(942).arg(kInhibition) + "\n"
                                     + "The ECU holds the other value as shown.\n" + Txt(kUnknownValue),
                                 AsTold(Txt(kNoAnswerHead).arg(Txt(976)) + "\n" + Holds(kInhibition, "26478", "7") + "\n"
                                            + "The ECU holds the other value as shown.\n" + kStoreAgainAdvice,
                                        true)}));
    closeAndWait(w);
}

// The defaults pressed again while the first press is read back: the ECU
// took its second frame but answers it only late, and stays silent for the
// read. The second press waits for the read-back, then the ECU refuses its
// first frame, so it never writes the second value. That value, which the
// read could not tell, shows "?" (the ECU holds the default there), never
// the value shown before the first press.
TEST_F(SettingsDoubts, ADefaultHeldBehindAReadBackThatFailsLeavesTheValueItNeverWroteUnknown)
{
    Imposta* w = page(5);
    const QString before = w->ValInibiz[1]->text().trimmed();
    int frames = 0;
    const OnCommands faults(ecu->sim, [&](const QByteArray& body) {
        ecu->sim.clearFaults();
        ++frames;
        if (body.startsWith("I126")) { // the first press's second frame: answered 6 s late
            ecu->sim.setLateDelay(kCommandTimeoutMs + 1000);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        } else if (body.startsWith("L126")) { // its read-back
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        } else if (body.startsWith("I124") && frames > 2) { // the second press's first frame
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        }
    });
    Press(Qt::Key_F5);
    ASSERT_TRUE(says(w, kChecking, kCommandTimeoutMs + 500));
    Press(Qt::Key_F5);
    ASSERT_TRUE(ecu->runUntil([w] { return w->Segnalazione->text() == Txt(317) && S.PendingCommand == PendIdle; },
                              4 * kCommandTimeoutMs));
    ASSERT_TRUE(settled(kCommandTimeoutMs));
    EXPECT_EQ(ecu->eeprom().mid(126, 2), QByteArray("\x00\x03", 2));
    EXPECT_NE(before, "3");
    EXPECT_EQ(w->ValInibiz[1]->text().trimmed(), "?");
    closeAndWait(w);
}

// The ECU refuses the write and line noise in an acknowledgement's form
// follows within a millisecond: the replies are out of step, and the write
// (a store cut at its first frame) is read back. One notice, headed as
// replies out of step, never as a write the ECU did not answer in time;
// the window shows the value the ECU kept.
TEST_F(SettingsDoubts, RepliesOutOfStepAreToldAsSuch)
{
    eachWrite([this](const Write& write, TavoDialog* w) {
        {
            const AnswerOutOfStep outOfStep(ecu->sim);
            write.make(w);
            ASSERT_TRUE(noticed(kCommandTimeoutMs));
        }
        ASSERT_TRUE(settled(10000));
        ecu->run(kLateReplyMs);
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told[0].startsWith(Txt(kOutOfStepHead).arg(Txt(write.operation)) + "\n")) << told[0].toStdString();
        if (write.shown) {
            EXPECT_EQ(write.shown(w), write.shows.at(Held::Before));
        }
    });
}

// A store's first frame taken for acknowledged on noise 0.4 s after it; the
// ECU, busy with it, refuses it 4 s late and only then acknowledges the
// second frame, in order: the refusal and that acknowledgement come
// together, out of step. One verdict: the read-back's notice, and no other
// box beside it.
TEST_F(SettingsDoubts, AStrayAcknowledgementThenTheEcusLateRefusalHasOneVerdict)
{
    eachWrite([this](const Write& write, TavoDialog* w) {
        if (write.unsent.isEmpty())
            return; // a store of two frames
        RefusedLateInOrder late(ecu->sim);
        strayThenLateRefusal(write, w, late);
        ASSERT_TRUE(noticed(kCommandTimeoutMs + kLateReplyMs));
        ASSERT_TRUE(settled(kCommandTimeoutMs + kLateReplyMs));
        ecu->run(kLateReplyMs);
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told[0].startsWith(Txt(write.operation) + ":")) << told[0].toStdString();
        EXPECT_EQ(write.shown(w), write.shows.at(Held::Before));
    });
}

// Line noise in the read-back's reply form, saying that the ECU holds the
// value written, while the write that got no answer (the ECU never took it)
// is read back: as the read goes out, with the ECU's own reply 0.1, 1 or
// 2 s later; after the read-back has settled; or the ECU silent for the
// read-back. No value of the noise stays shown or filed, the window's
// status line and the last notice say what the ECU holds (or that it could
// not be read), and no word of the noise is left on screen.
TEST_F(SettingsDoubts, NoiseDuringTheReadBackIsNeverTakenForWhatTheEcuHolds)
{
    for (const ReadBackNoise& c : ReadBackNoiseCases()) {
        SCOPED_TRACE(c.name);
        eachWrite([this, &c](const Write& write, TavoDialog* w) {
            const Held held = c.realAfter < 0 ? Held::Unknown : Held::Before;
            const QByteArray noise = Reply('l', write.written);
            const ReadMeetsNoise atRead(ecu->sim, write.readBack, noise, c);
            const size_t sentBefore = ecu->sent.size();
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
            write.make(w);
            ASSERT_TRUE(noticed(2 * kCommandTimeoutMs + c.realAfter + 1000)) << told.join(" | ").toStdString();
            ASSERT_TRUE(settled(10000));
            EXPECT_EQ(ReadBacksOnceQuiet(*ecu, write.readBack, noise, c, sentBefore,
                                         [this](qint64 ms) { return settled(ms); }),
                      c.reads)
                << ecu->sentText().mid(sentBefore).join(' ').toStdString();
            if (write.shown) {
                EXPECT_EQ(write.shown(w), write.shows.at(held));
            }
            EXPECT_EQ(w->Segnalazione->text(), noAnswerStatus(write, held));
            EXPECT_EQ(told.value(told.size() - 1), AsTold(noAnswerNotice(write, held), told.size() > 1))
                << told.join(" | ").toStdString();
            if (held == Held::Before && write.name == "store") {
                EXPECT_EQ(S.EcuParams.FullLoadInhibitVars[0].CurrentText.trimmed(), "26478") << "filed";
            }
        });
    }
}


// The texts a settled write leaves on the status lines stand whole there in
// every language: the T.P.S. page's lines on its minimum, the settings
// page's and the fault list's.
TEST(SettledTexts, StandWholeInTheirStatusLines)
{
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        TestEnv env("ZED");
        S.LanguageIndex = language;
        SharedEcu::EcuVariant = 1;
        S.TuningPage = 1;
        const QString name = Txt(932);
        const QString again = AgainAdvice(Again::Press, 157);
        struct Case {
            TavoDialog* window;
            QStringList texts;
        };
        const Case cases[] = {
            {new Imposta(),
             {Txt(930).arg(name, "255"), Txt(931).arg(name, "255", "255"), Txt(kStoreAgain).arg(name, again),
              Txt(905),
              Txt(kUnknownValue), Txt(kNotAllWritten), Txt(513)}},
            {new Anomalie(), {Txt(933), Txt(934), Txt(kFaultsNotRead), Txt(895), Txt(345)}},
        };
        for (const Case& c : cases) {
            ShowActive(c.window);
            for (const QString& text : c.texts) {
                ASSERT_FALSE(text.isEmpty());
                c.window->SayText(text);
                Settle(); // a window laid out by its contents takes the line's width
                expectWhole(c.window->Segnalazione);
            }
            delete c.window;
        }
    }
}

// The notices of the settings' writes lay every value on a line of its own
// and stand whole in their box in every language: each record of each page
// with the widest values, not written, not read; their heads; the line for
// the rest and the advice; the T.P.S. minimum's and the fault list's
// lines.
TEST(SettledTexts, NoticesStandWholeInTheirBox)
{
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        TestEnv env("ZED");
        S.LanguageIndex = language;
        QStringList lines;
        for (int operation : {967, 968, 976, 977, 978})
            for (int head : {kDoubtHead, kNoAnswerHead, kNotReadHead, kAllAsWritten, kAllAsShown, kOneAsWritten})
                lines << Txt(head).arg(Txt(operation));
        // The advice of the windows' buttons (Store, Reset, Default, the
        // T.P.S. minimum's, the fault list's Clear), and the line for the
        // rest.
        for (Again how : {Again::Enter, Again::Press})
            for (int face : {117, 109, 111, 157, 105})
                lines << AgainAdvice(how, face);
        lines << Txt(916).arg(99) << Txt(917) << Txt(918).arg(99) << Txt(kOthersAsShown).arg(99)
              << Txt(kEveryAsShown).arg(99);
        for (int page = 0; page < kSettingsPages; ++page) {
            for (int k = 0;; ++k) {
                const QString name = SettingsRecordName(page, k);
                if (name.isEmpty())
                    break;
                lines << Txt(930).arg(name, "65535") << Txt(931).arg(name, "65535", "65535") << Txt(942).arg(name)
                      << Txt(kUnsent).arg(name);
            }
        }
        // The lists (the T.P.S. type and self-adaptation, the relay), with
        // their longest entries.
        const std::pair<int, QString> lists[] = {{0, Txt(433).size() > Txt(434).size() ? Txt(433) : Txt(434)},
                                                 {1, std::max({Txt(435), Txt(436), Txt(509)},
                                                              [](const QString& a, const QString& b) {
                                                                  return a.size() < b.size();
                                                              })}};
        for (const auto& [k, entry] : lists) {
            const QString name = SettingsRecordName(1, k);
            lines << Txt(930).arg(name, entry) << Txt(kNotAsChosen).arg(name, entry, entry);
        }
        lines << Txt(kNotAsChosen).arg(SettingsRecordName(2, 0), "NC1/NC2", "NC1/NC2");
        lines << Txt(931).arg(Txt(932), "255", "255") << Txt(kStoreAgain).arg(Txt(932), AgainAdvice(Again::Press, 157))
              << Txt(kUnknownValue)
              << Txt(933) << Txt(934) << Txt(kFaultsNotRead);
        for (int k = 0; k < 5; ++k)
            lines << Txt(347 + k);
        for (const QString& line : lines) {
            SCOPED_TRACE(line.toStdString());
            expectNoticeWhole(line);
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
