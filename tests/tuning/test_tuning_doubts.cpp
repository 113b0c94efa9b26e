// The tuning window's writes whose answer is in doubt, through the window on
// the tests' clock against the in-process ECU: the stepper reset (F8), the
// apply of the running values (F1) and of the stored ones (F2), the store
// (F5) and the restore on leaving (Esc, Yes). Whatever answer a write had,
// once a later reply (or none) puts it in doubt the page shows, and the
// parameter set keeps, what the ECU is read to hold; where that read fails
// the page shows the value as unknown and never writes it back; the notice
// names the parameter as the page does; a write that will be read back has
// no box of its own, and one notice gives its verdict. A read-back is proved
// as any read: line noise in its reply's form is never taken for what the
// ECU holds. Every wait for an answer is said.
#include "core/Commands.h"
#include "core/ReadBack.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "ecu/ClockedProgram.h"
#include "memview/LeggoEEPROM.h"
#include "memview/ModDati.h"
#include "platform/System.h"
#include "support/CellEditor.h"
#include "support/Clicks.h"
#include "support/PrintTexts.h"
#include "support/Typing.h"
#include "support/WindowFit.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using namespace clocked;

namespace {

constexpr int kOthersAsWritten = 916;
// The rest counting values never sent, which hold what the page shows.
constexpr int kOthersAsShown = 990, kEveryAsShown = 991, kAllAsShown = 992, kOneAsWritten = 993;
// The advice where the value to write again may be still in its box.
const QString kWhereABox = "Where a box no longer shows the value wanted, enter it again, then press ";
constexpr int kRefused = 232, kWaitingForAnswer = 882, kChecking = 895, kLaterReplyHead = 896, kNoAnswerHead = 897,
              kReadBack = 905, kRunning = 935, kStored = 936, kAsWritten = 930, kNotAsWritten = 931,
              kUnknownValue = 939, kCouldNotBeRead = 942, kNotReadHead = 946, kAllAsWritten = 947, kUnsent = 948,
              kNotAllWritten = 980, kNotAsChosen = 983, kRestoreQuestion = 511, kOutOfStepHead = 984;

// One write of the window, as the technician makes it, and where he sees
// the value it is about.
struct Write {
    std::string name;
    int operation = 0;   // how the notice names it
    int page = 7;
    char letter = 'w';   // the letter of its doubted frame's reply
    int before = 0;      // the ECU's commands that go out before that frame
    int written = 0;     // what that frame writes
    int held = 0;        // what the ECU holds there before
    std::function<void(MessaP*)> start = {};
    std::function<QString(MessaP*)> shown = {}; // the value on the page
    std::function<int()> filed = {};            // the value in the parameter set
    QString notice = {};                        // the parameter as the notice names it
    QString again = {};                         // the notice's advice: how to write it again
    bool closesWhenDone = false;           // the window goes once the write is done
    bool single = false;                   // one frame: nothing of it can be left unsent
};

class TuningDoubts : public ZedClockedLink {
protected:
    void BeforeConnecting() override { MakeSoemEcu(ecu->eeprom()); }

    // The page opened over the main window and read.
    MessaP* openPage(int page) { return openTuningPage(page); }

    bool idle(MessaP* w, qint64 ms)
    {
        return ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }

    // The clock run on to `at` (ms on the tests' clock).
    void runTo(qint64 at) { ecu->run(std::max<qint64>(0, at - TestClock::Now())); }

    // Nothing is pending, and nothing waits to be read back.
    bool settled(qint64 ms)
    {
        return ecu->runUntil([] { return S.PendingCommand == PendIdle && !ReadBackWaiting(); }, ms);
    }

    // The notice of the read-back of a write of `operation` (a box headed
    // with the operation's name), once told: the last, should a read again
    // have replaced it.
    QString notice(int operation, qint64 ms)
    {
        const auto last = [this, operation] {
            for (qsizetype k = told.size() - 1; k >= 0; --k)
                if (told[k].startsWith(Txt(operation) + ":"))
                    return told[k];
            return QString();
        };
        ecu->runUntil([&] { return !last().isEmpty(); }, ms);
        return last();
    }

    // The write started on its page, the ECU's answer to its frame `frame`
    // (from 0) hit by `fault` (a late one `lateMs` late), or by what `armed`
    // sets up once the page is read: when that frame reached the ECU.
    qint64 start(QPointer<MessaP>& w, const Write& write, EcuSim::Fault fault, int frame, int lateMs = 0,
                 const std::function<void()>& armed = {})
    {
        w = openPage(write.page);
        told.clear();
        received.clear();
        ecu->sim.setLateDelay(lateMs);
        ecu->sim.setFault(fault, 1, frame);
        if (armed)
            armed();
        write.start(w);
        told.removeAll(Txt(kRestoreQuestion)); // the restore's question, answered Yes
        EXPECT_TRUE(ecu->runUntil([&] { return int(received.size()) > frame; }, 20000));
        return received.size() > size_t(frame) ? received[frame] : TestClock::Now();
    }

    // Line noise in an acknowledgement's form taken for the write's doubted
    // frame 0.4 s after it reached the ECU (`at`); the ECU, busy with it,
    // refuses it 4 s late and then answers as `late` has it: the
    // read-back's notice, once told.
    QString strayThenLateRefusal(const Write& write, qint64 at, RefusedLateInOrder& late)
    {
        runTo(at + 400);
        ecu->sim.sendRaw(Reply(write.letter, "ok"));
        runTo(at + 4000);
        late.Answer();
        return notice(write.operation, kCommandTimeoutMs + kLateReplyMs);
    }

    // The window (if still open) closed, and every window of the line's
    // requests ended: nothing of this case is owed or watched any more.
    void close(QPointer<MessaP> w)
    {
        ecu->clearFaults();
        if (w)
            UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
        ASSERT_TRUE(settled(30000));
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
    }

    std::vector<Write> writes()
    {
        auto stoichBox = [](MessaP* w) { return w->ValStechio[0]->text().trimmed(); };
        auto running = [] { return int(S.EcuParams.StoichVars[0].CurrentRaw); };
        const QString stoich = "NcLamSt";
        Write reset{.name = "stepper reset", .operation = 973, .page = 0, .written = 150, .held = 100};
        reset.start = [](MessaP* w) {
            TypeOver(w->ValLam[4], "150");
            PressKey(Qt::Key_F8);
        };
        // The running reset and the stored one, which is the same cell.
        reset.shown = [](MessaP* w) {
            const QString running = w->LamDef[5]->text().trimmed();
            return running == w->LamDef[4]->text().trimmed() ? running : QStringLiteral("apart");
        };
        reset.filed = [] {
            const TuneVar& v = S.EcuParams.LambdaVars[4];
            return v.CurrentRaw == v.InitialRaw ? int(v.CurrentRaw) : -2;
        };
        reset.notice = Txt(kRunning).arg("Engine reset");
        reset.again = kWhereABox + "\"Apply the reset value\".";
        reset.single = true;

        Write apply{.name = "apply", .operation = 972, .written = 77, .held = kRunningStoich};
        apply.start = [](MessaP* w) {
            TypeOver(w->ValStechio[0], "77");
            PressKey(Qt::Key_F1);
        };
        apply.shown = stoichBox;
        apply.filed = running;
        apply.notice = Txt(kRunning).arg(stoich);
        apply.again = kWhereABox + "\"Apply the modification value\".";

        Write applyStored{.name = "apply stored", .operation = 994, .written = kStoredStoich, .held = kRunningStoich};
        applyStored.start = [](MessaP* w) {
            QTest::mouseClick(w->ValStechio[1], Qt::LeftButton);
            PressKey(Qt::Key_F2);
        };
        applyStored.shown = stoichBox;
        applyStored.filed = running;
        applyStored.notice = apply.notice;
        applyStored.again = "Press \"Apply the initial value\" again.";

        Write store{.name = "store", .operation = 974, .letter = 'i', .before = 1, .written = 77, .held = kStoredStoich};
        store.start = [](MessaP* w) {
            TypeOver(w->ValStechio[0], "77");
            PressKey(Qt::Key_F5);
        };
        store.shown = [](MessaP* w) { return w->StechioDef[0]->text().trimmed(); };
        store.filed = [] { return int(S.EcuParams.StoichVars[0].InitialRaw); };
        store.notice = Txt(kStored).arg(stoich);
        store.again = kWhereABox + "\"Programme stored\".";

        Write restore = applyStored;
        restore.name = "restore";
        restore.operation = 975;
        restore.start = [](MessaP* w) {
            QTest::mouseClick(w->ValStechio[1], Qt::LeftButton);
            PressKey(Qt::Key_Escape); // asked whether to restore, answered Yes
        };
        restore.closesWhenDone = true;
        // (The restore is Quit's question, answered Yes.)
        restore.again = "Press \"Quit\" again.";
        return {reset, apply, applyStored, store, restore};
    }

    // The stoichiometry page's parameter `v` as the page names it.
    static QString captionOf(const TuneVar& v)
    {
        for (const tuning::PageRecord& r : tuning::PageRecords(S.EcuParams, 7, S.EcuVariant))
            if (r.var == &v)
                return tuning::RecordCaption(r);
        return {};
    }

    // The read-back of a write's doubted frame as the ECU receives it.
    static QByteArray readBackOf(const Write& write)
    {
        const TuneVar& v = write.page == 0 ? S.EcuParams.LambdaVars[4] : S.EcuParams.StoichVars[0];
        const bool eeprom = write.letter == 'i';
        return QByteArray(eeprom ? "L" : "R") + QByteArray::number(eeprom ? v.EeAddr : v.RamAddr).rightJustified(3, '0')
               + "001";
    }

    // The notice's line on the rest of the page's values when the write is
    // cut at its first value (at its RAM write, or a store's EEPROM write):
    // the other two values, which were not to change, held as shown, not
    // written (a store's, running and stored), and a store's running value
    // of the first, acknowledged before it.
    static QString restLine(const Write& write)
    {
        if (write.single)
            return {};
        return "\n" + Txt(kOthersAsShown).arg(write.name == "store" ? 5 : 2);
    }

    // The line of a value not as written.
    static QString notAsWritten(const Write& write)
    {
        return Txt(kNotAsWritten).arg(write.notice, QString::number(write.held), QString::number(write.written));
    }
};

} // namespace

// Line noise in the form of an acknowledgement 0.4 s after the request, the
// ECU's own refusal 4 s later: the write first passes for done; the refusal,
// which no request can take, puts it in doubt and it is read back. The page
// shows, and the parameter set keeps, the value the ECU held all along, and
// the notice says so. With the read-back unanswered too, the page shows the
// value as unknown and the set keeps what the reply showed; the notice and
// the window say how to read it; such a value is never written back, and a
// stored value unknown cannot be restored on leaving.
TEST_F(TuningDoubts, NoiseAcknowledgedThenTheEcusRefusal)
{
    for (bool readFails : {false, true}) {
        for (const Write& write : writes()) {
            SCOPED_TRACE(write.name + (readFails ? ", the read-back unanswered" : ""));
            QPointer<MessaP> w;
            const qint64 at = start(w, write, EcuSim::Fault::NoReply, write.before);
            runTo(at + 400);
            ecu->sim.sendRaw(Reply(write.letter, "ok"));
            ASSERT_TRUE(ecu->runUntil(
                [&] { return S.PendingCommand == PendIdle && (write.closesWhenDone ? w.isNull() : w->isEnabled()); },
                5000));

            runTo(at + 4400);
            if (readFails)
                ecu->sim.setFault(EcuSim::Fault::NoReply);
            ecu->sim.sendRaw(Reply(write.letter, "no"));
            if (w) {
                EXPECT_TRUE(ecu->runUntil([&w] { return w->Segnalazione->text() == Txt(kChecking); }, 1000))
                    << w->Segnalazione->text().toStdString();
            }
            const QString said = notice(write.operation, 8000);
            ASSERT_TRUE(settled(10000));
            ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
            ecu->clearFaults();
            expectNoticeWhole(said);

            const QString name = Txt(write.operation);
            // The page's other two values, written after it and answered
            // within the stray's window, are read back with it: held as
            // written, one line for both. A store's running values,
            // acknowledged beside them, are counted in one line with them
            // (held as shown).
            QString alsoDoubted;
            for (int k = 1; k < 3 && !write.single && readFails; ++k) {
                const TuneVar& v = S.EcuParams.StoichVars[k];
                const QString other = Txt(write.letter == 'i' ? kStored : kRunning).arg(captionOf(v));
                alsoDoubted += "\n" + Txt(kCouldNotBeRead).arg(other);
            }
            if (!readFails) {
                EXPECT_EQ(write.filed(), write.held);
                const QString rest = write.single            ? QString()
                                     : write.name == "store" ? "\n" + Txt(kOthersAsShown).arg(5)
                                                             : "\n" + Txt(kOthersAsWritten).arg(2);
                EXPECT_EQ(said, Txt(kLaterReplyHead).arg(name) + "\n" + notAsWritten(write) + rest + "\n" + write.again);
                if (w) {
                    EXPECT_EQ(write.shown(w), QString::number(write.held));
                    EXPECT_EQ(w->Segnalazione->text(), Txt(kReadBack));
                }
            } else {
                EXPECT_EQ(write.filed(), write.written) << "what the acknowledgement showed";
                const QString rest = write.name == "store" ? "\n" + Txt(kOthersAsShown).arg(3) : QString();
                EXPECT_EQ(said, Txt(kNotReadHead).arg(name) + "\n" + Txt(kCouldNotBeRead).arg(write.notice)
                                    + alsoDoubted + rest + "\n" + Txt(kUnknownValue));
                if (w) {
                    EXPECT_EQ(write.shown(w), "?");
                    EXPECT_EQ(w->Segnalazione->text(), Txt(kUnknownValue));
                    expectWhole(w->Segnalazione);
                }
                if (write.name == "apply") {
                    // The unknown value is not written back: F1 says so
                    // and sends nothing.
                    received.clear();
                    TypeOver(w->ValStechio[1], "5");
                    PressKey(Qt::Key_F1);
                    ecu->run(200);
                    EXPECT_TRUE(received.empty()) << ecu->sentText().join(' ').toStdString();
                    EXPECT_EQ(w->Segnalazione->text(), Txt(kUnknownValue));
                    expectWhole(w->Segnalazione);
                    EXPECT_EQ(w->ValStechio[0]->text().trimmed(), "?");
                } else if (write.name == "store") {
                    // The stored value cannot be put back: Esc leaves at
                    // once, with no question and no write.
                    told.clear();
                    received.clear();
                    QTest::mouseClick(w->ValStechio[1], Qt::LeftButton);
                    PressKey(Qt::Key_Escape);
                    ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
                    EXPECT_FALSE(told.contains(Txt(kRestoreQuestion)));
                    EXPECT_TRUE(received.empty()) << ecu->sentText().join(' ').toStdString();
                }
            }
            close(w);
        }
    }
}

// The ECU refuses the write's frame and line noise in an acknowledgement's
// form follows within a millisecond: the replies are out of step, and the
// write is read back. One notice, headed as replies out of step (never as a
// write the ECU did not answer in time); the page shows, and the parameter
// set keeps, the value the ECU held all along.
TEST_F(TuningDoubts, RepliesOutOfStepAreToldAsSuch)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w;
        std::optional<AnswerOutOfStep> outOfStep;
        start(w, write, EcuSim::Fault::None, write.before, 0, [&] { outOfStep.emplace(ecu->sim, write.before); });
        const QString said = notice(write.operation, kCommandTimeoutMs);
        EXPECT_TRUE(said.startsWith(Txt(kOutOfStepHead).arg(Txt(write.operation)) + "\n")) << said.toStdString();
        outOfStep.reset();
        ASSERT_TRUE(settled(10000));
        ecu->run(kLateReplyMs);
        EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_EQ(write.filed(), write.held);
        if (w) {
            EXPECT_EQ(write.shown(w), QString::number(write.held));
        }
        close(w);
    }
}

// The store's first stored value taken for acknowledged on noise 0.4 s
// after it; the ECU, busy with it, refuses it 4 s late and only then
// answers the store's next frame, in order, or never takes that frame. One
// verdict: the read-back's notice, and no other box beside it.
TEST_F(TuningDoubts, AStrayAcknowledgementThenTheEcusLateRefusalHasOneVerdict)
{
    for (const Write& write : writes()) {
        if (write.name != "store")
            continue;
        for (bool dropsNext : {false, true}) {
            SCOPED_TRACE(dropsNext ? "the next frame never taken" : "the next frame answered in order");
            QPointer<MessaP> w;
            std::optional<RefusedLateInOrder> late;
            const qint64 at = start(w, write, EcuSim::Fault::None, write.before, 0,
                                    [&] { late.emplace(ecu->sim, write.before, dropsNext); });
            strayThenLateRefusal(write, at, *late);
            ASSERT_TRUE(settled(kCommandTimeoutMs + kLateReplyMs));
            ecu->run(kLateReplyMs);
            EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
            EXPECT_EQ(write.filed(), write.held);
            EXPECT_EQ(write.shown(w), QString::number(write.held));
            close(w);
        }
    }
}

// A write of several frames whose first doubted frame is taken for
// acknowledged on noise 0.4 s after it; the ECU, busy with it, never takes
// the next frame, and refuses the first 4 s late: taken for the next
// frame's verdict when that is of the same letter (either verdict may be
// the other's), a stray otherwise. Both frames are read back: the page
// shows, and the set keeps, the value the ECU held all along; one notice
// says so (the frames never sent, which carried what the ECU holds, and a
// store's RAM write acknowledged before, among the rest), and the status
// line says that the values were read back.
TEST_F(TuningDoubts, ALateRefusalTakenForTheNextFrameIsReadBack)
{
    for (const Write& write : writes()) {
        if (write.single)
            continue;
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w;
        std::optional<RefusedLateInOrder> late;
        const qint64 at =
            start(w, write, EcuSim::Fault::None, write.before, 0, [&] { late.emplace(ecu->sim, write.before, true); });
        const QString said = strayThenLateRefusal(write, at, *late);
        ASSERT_TRUE(settled(kCommandTimeoutMs + kLateReplyMs));
        ecu->run(kLateReplyMs);
        // (A store's next frame is a RAM write, which gets no answer.)
        const int head = write.name == "store" ? kNoAnswerHead : kLaterReplyHead;
        EXPECT_EQ(told, QStringList{Txt(head).arg(Txt(write.operation)) + "\n" + notAsWritten(write) + restLine(write)
                                    + "\n" + write.again});
        expectNoticeWhole(said);
        EXPECT_EQ(write.filed(), write.held);
        ASSERT_TRUE(w);
        EXPECT_EQ(write.shown(w), QString::number(write.held));
        EXPECT_EQ(w->Segnalazione->text(), Txt(kReadBack));
        close(w);
    }
}

// A write the ECU took and acknowledged, then a stray acknowledgement 1 s
// later: the write is read back (the window says so meanwhile) and holds
// what was written. Nothing was wrong: no box, and the window's status line
// says again what it said.
TEST_F(TuningDoubts, ADoubtWithNothingWrongTellsNothing)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w;
        start(w, write, EcuSim::Fault::None, 0);
        ASSERT_TRUE(ecu->runUntil(
            [&] { return S.PendingCommand == PendIdle && (write.closesWhenDone ? w.isNull() : w->isEnabled()); },
            5000));
        ecu->run(1000);
        const QString before = w ? w->Segnalazione->text() : QString();
        ecu->sim.sendRaw(Reply(write.letter, "ok"));
        if (w) {
            EXPECT_TRUE(ecu->runUntil([&w] { return w->Segnalazione->text() == Txt(kChecking); }, 1000))
                << w->Segnalazione->text().toStdString();
        }
        ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 1000));
        ASSERT_TRUE(settled(10000));
        ecu->run(2500);
        if (w) {
            EXPECT_EQ(w->Segnalazione->text(), before);
            EXPECT_EQ(write.shown(w), QString::number(write.written));
        }
        EXPECT_EQ(write.filed(), write.written);
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        close(w);
    }
}

// Line noise in the form of a refusal 0.3 s after the request, the ECU's
// own acknowledgement 6 s late: the refusal is told at once (within a
// second); the acknowledgement, which no request can take, puts it in doubt,
// and the read-back shows the written value on the page and in the set. The
// refusal told was wrong: the notice says what the ECU holds, the frames
// the refusal cut off (which carried what the ECU holds) among the values
// held as shown, and the write ends as done.
TEST_F(TuningDoubts, NoiseRefusedThenTheEcusLateAcknowledgement)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w;
        const qint64 at = start(w, write, EcuSim::Fault::LateReply, write.before, 6000);
        runTo(at + 300);
        ecu->sim.sendRaw(Reply(write.letter, "12"));
        ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle && w->Segnalazione->text() == Txt(kRefused); },
                                  1000));
        EXPECT_LE(TestClock::Now() - at, 1000) << "the refusal told within a second";
        EXPECT_EQ(write.filed(), write.held) << "the refused value taken";

        const QString said = notice(write.operation, 10000);
        ASSERT_TRUE(settled(10000));
        EXPECT_GE(TestClock::Now(), at + 6000);
        EXPECT_EQ(write.shown(w), QString::number(write.written));
        EXPECT_EQ(write.filed(), write.written);
        EXPECT_EQ(w->Segnalazione->text(), QString());
        // (A store's refusal after its RAM write was accepted says at once
        // that the values may be only partly stored.)
        QStringList boxes;
        if (write.name == "store")
            boxes << Txt(852) + "\n" + Txt(856);
        // The frames never sent: the page's other two values, a store's
        // running and stored; and a store's RAM write acknowledged before.
        const int neverSent = write.single ? 0 : write.name == "store" ? 4 : 2;
        const int acknowledged = write.name == "store" ? 1 : 0;
        EXPECT_EQ(told, boxes << Txt(kLaterReplyHead).arg(Txt(write.operation)) + "\n"
                                     + (write.single ? Txt(kAsWritten).arg(write.notice, QString::number(write.written))
                                                     : Txt(kEveryAsShown).arg(1 + neverSent + acknowledged)));
        close(w);
    }
}

// No answer at all (the ECU never took the write): no box of its own; the
// window says that the ECU is read back; the value is read back (the ECU
// never had it), the page and the set show what the ECU holds, and the one
// notice says so, how to write it again, and in one line that the values
// whose frames never went out, not to change, are held as shown.
TEST_F(TuningDoubts, NoAnswerThenTheReadBack)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w;
        const qint64 at = start(w, write, EcuSim::Fault::NoReply, write.before);
        ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle; }, 6000));
        EXPECT_EQ(w->Segnalazione->text(), Txt(kChecking));
        EXPECT_GE(TestClock::Now(), at + kCommandTimeoutMs - 100) << "said at the time-out";
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        const QString said = notice(write.operation, 3000);
        ASSERT_TRUE(settled(10000));
        EXPECT_EQ(write.shown(w), QString::number(write.held));
        EXPECT_EQ(write.filed(), write.held);
        EXPECT_EQ(w->Segnalazione->text(), Txt(kReadBack));
        EXPECT_EQ(told, QStringList{Txt(kNoAnswerHead).arg(Txt(write.operation)) + "\n" + notAsWritten(write)
                                    + restLine(write) + "\n" + write.again});
        // What the advice leans on: the value typed for a store is still in
        // its box (its running value went through), to be stored by the
        // button alone; the boxes of an apply and a stepper reset show what
        // the ECU holds, and the value is entered again.
        if (write.name == "store") {
            EXPECT_EQ(w->ValStechio[0]->text().trimmed(), QString::number(write.written));
        }
        if (write.name == "stepper reset" || write.name == "apply") {
            EXPECT_EQ((write.single ? w->ValLam[4] : w->ValStechio[0])->text().trimmed(), QString::number(write.held));
        }
        expectNoticeWhole(said);
        close(w);
    }
}

// An answer 9 s late: from half a second on, the window says that it waits
// for the ECU's answer, whole in its status line; no box at the time-out:
// the window says that the ECU is read back, and the one notice after the
// read says what the ECU took. A write whose frames that never went out
// carried what the ECU holds ends as done, the window ready (a restore's
// too: a read may yet be voided); a store, whose first value never reached
// the EEPROM, names that value and says that the ECU holds the others as
// shown (some never went out).
TEST_F(TuningDoubts, AnAnswerNineSecondsLateIsWaitedForOnScreen)
{
    for (const Write& write : writes()) {
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w;
        const qint64 at = start(w, write, EcuSim::Fault::LateReply, 0, 9000);
        for (int after : {1000, 2500, 4000}) {
            SCOPED_TRACE(after);
            runTo(at + after);
            EXPECT_EQ(w->Segnalazione->text(), Txt(kWaitingForAnswer));
            expectWhole(w->Segnalazione);
        }
        ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle; }, kCommandTimeoutMs));
        EXPECT_EQ(w->Segnalazione->text(), Txt(kChecking));
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        const QString said = notice(write.operation, 8000);
        ASSERT_TRUE(settled(10000));
        const QString name = Txt(write.operation);
        // The late frame is the first: a store's is its RAM write.
        if (write.name != "store") {
            // (The one value of the reset as written; the other writes'
            // frames never sent hold what the page shows.)
            EXPECT_EQ(told, QStringList{Txt(write.single ? kOneAsWritten : kAllAsShown).arg(name)});
            EXPECT_EQ(w->Segnalazione->text(), "");
            EXPECT_TRUE(w->isEnabled());
            if (write.single) {
                EXPECT_TRUE(w->LeggoTPS->isActive()) << "the reset's refresh runs again";
            }
        } else {
            EXPECT_EQ(told, QStringList{Txt(kNoAnswerHead).arg(name) + "\n" + Txt(kStored).arg("NcLamSt")
                                        + ": not written, the write stopped before this value.\n" + Txt(kOthersAsShown).arg(5)
                                        + "\nPress \"Programme stored\" again."});
            EXPECT_EQ(w->Segnalazione->text(), Txt(kNotAllWritten));
        }
        if (write.name != "store") {
            EXPECT_EQ(write.shown(w), QString::number(write.written));
            EXPECT_EQ(write.filed(), write.written);
        }
        close(w);
    }
}

// A stray success frame 0.4 s after the click (of the first frame's
// letter), and the ECU refusing each frame it gets 4 s late: the store, the
// apply and the restore each end with one verdict, the read-back's notice,
// and no box beside it; once a write of it waits to be read back, the status
// line says only that it waits until that verdict, never a verdict of its
// own first.
TEST_F(TuningDoubts, AStraySuccessThenEveryFrameRefusedLateHasOneVerdict)
{
    for (const Write& write : writes()) {
        if (write.name != "store" && write.name != "apply" && write.name != "restore")
            continue;
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w = openPage(write.page);
        told.clear();
        StraySuccessThenLateRefusals faults(*ecu);
        write.start(w);
        told.removeAll(Txt(kRestoreQuestion));
        QStringList said = faults.Run([w] { return w ? w->Segnalazione->text() : QString(); },
                                      [this] { return !told.isEmpty() && S.PendingCommand == PendIdle && !ReadBackWaiting(); });
        ASSERT_TRUE(settled(kCommandTimeoutMs + kLateReplyMs));
        ecu->run(kLateReplyMs);
        EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        if (!told.isEmpty()) {
            EXPECT_TRUE(told.first().startsWith(Txt(write.operation) + ":")) << told.first().toStdString();
        }
        // What the status line said until the verdict.
        if (!said.isEmpty())
            said.removeLast();
        for (const QString& text : said)
            EXPECT_TRUE(SaysItWaits(text)) << text.toStdString();
        EXPECT_EQ(write.filed(), write.held);
        close(w);
    }
}

// A cell of the EEPROM viewer written and acknowledged; then the tuning
// store, which writes that same cell. A stray acknowledgement while the
// store's first frame is on the line puts the cell write in doubt (the
// viewer says that the ECU is read back), and the store's acknowledged write
// of the cell supersedes it whole: nothing is left to read, and the viewer
// no longer says that it is read back.
TEST_F(TuningDoubts, AReadBackSupersededWholeEndsItsWaitingText)
{
    const int cell = S.EcuParams.StoichVars[0].EeAddr;
    LeggoEEPROM* viewer = readViewer<LeggoEEPROM>();
    QPointer<ModDati> editor = WriteCell(viewer, cell, "66");
    ASSERT_TRUE(ecu->runUntil([&editor] { return editor.isNull(); }, 2000));
    ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 2000));
    QPointer<MessaP> w = openPage(7);
    bool strayed = false;
    const OnCommands stray(ecu->sim, [&](const QByteArray& body) {
        if (!strayed && body.startsWith('W')) {
            strayed = true;
            ecu->sim.sendRaw(Reply('i', "ok"));
        }
    });
    TypeOver(w->ValStechio[0], "77");
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(ecu->runUntil([&] { return strayed && viewer->Segnalazione->text() == Txt(kChecking); }, 3000))
        << viewer->Segnalazione->text().toStdString();
    ASSERT_TRUE(settled(10000));
    EXPECT_EQ(uint8_t(ecu->eeprom()[cell]), 77);
    EXPECT_NE(viewer->Segnalazione->text(), Txt(kChecking)) << "a read-back that will never come";
    close(w);
    UnloadWindow(viewer);
}

// A store cut at the EEPROM write of its first value or at its last frame,
// the ECU never taking that frame or answering it 9 s late: one verdict.
// No box at the time-out; the one notice says what the ECU holds where it
// is not what was written, which typed values never went out, and in one
// line that it holds the others as shown (those acknowledged before the
// fault too: every value of the page is told); the window says that not
// every value was written. A store found complete ends as one that went
// through: one line in the notice, the window ready with nothing to say.
TEST_F(TuningDoubts, AStoreCutAtAnyFrameHasOneVerdict)
{
    struct Case {
        const char* name;
        int frame; // the frame the ECU does not answer in time (1: the first value's EEPROM write, 5 the last)
        bool taken;
    };
    const Case cases[] = {
        {"the first EEPROM write never taken", 1, false},
        {"the first EEPROM write answered 9 s late", 1, true},
        {"the last frame never taken", 5, false},
        {"the last frame answered 9 s late", 5, true},
    };
    const QString store = Txt(974);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<MessaP> w = openPage(7);
        told.clear();
        const int lastHeld = uint8_t(ecu->eeprom()[S.EcuParams.StoichVars[2].EeAddr]);
        TypeOver(w->ValStechio[0], "77");
        TypeOver(w->ValStechio[2], "88");
        ecu->sim.setLateDelay(9000);
        ecu->sim.setFault(c.taken ? EcuSim::Fault::LateReply : EcuSim::Fault::NoReply, 1, c.frame);
        PressKey(Qt::Key_F5);
        ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle && !w->Segnalazione->text().isEmpty(); },
                                  2 * kCommandTimeoutMs));
        EXPECT_EQ(w->Segnalazione->text(), Txt(kChecking));
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        const QString said = notice(974, kCommandTimeoutMs + kLateReplyMs);
        ASSERT_TRUE(settled(10000));
        ecu->run(kLateReplyMs); // nothing more is told
        const QString caption2 = captionOf(S.EcuParams.StoichVars[2]);
        QString expected;
        QString status = Txt(kNotAllWritten);
        const QString enterAgain = "\n" + kWhereABox + "\"Programme stored\".";
        const QString notSent = ": not written, the write stopped before this value.";
        if (c.frame == 1) {
            // The second value, not typed, never went out: it is one of the
            // rest, with the first's running value, acknowledged before.
            expected = Txt(kNoAnswerHead).arg(store) + "\n"
                       + (c.taken ? QString() : Txt(kNotAsWritten).arg(Txt(kStored).arg("NcLamSt"), "100", "77") + "\n")
                       + Txt(kRunning).arg(caption2) + notSent + "\n" + Txt(kStored).arg(caption2) + notSent + "\n"
                       + Txt(kOthersAsShown).arg(c.taken ? 4 : 3)
                       + (c.taken ? "\nPress \"Programme stored\" again." : enterAgain);
            EXPECT_EQ(w->StechioDef[0]->text().trimmed(), c.taken ? "77" : "100");
        } else if (!c.taken) {
            // The five frames before it acknowledged: the rest.
            expected = Txt(kNoAnswerHead).arg(store) + "\n"
                       + Txt(kNotAsWritten).arg(Txt(kStored).arg(caption2), QString::number(lastHeld), "88") + "\n"
                       + Txt(kOthersAsShown).arg(5) + enterAgain;
            status = Txt(kReadBack);
            EXPECT_EQ(w->StechioDef[2]->text().trimmed(), QString::number(lastHeld));
        } else {
            expected = Txt(kAllAsWritten).arg(store);
            status = "";
            EXPECT_EQ(w->StechioDef[2]->text().trimmed(), "88");
        }
        EXPECT_EQ(told, QStringList{expected});
        expectNoticeWhole(said);
        EXPECT_EQ(w->Segnalazione->text(), status);
        EXPECT_TRUE(w->isEnabled());
        close(w);
    }
}

// A store whose RAM write of its first value the ECU never takes: line
// noise in an acknowledgement's form passes it 0.4 s later, and the ECU's
// own refusal of it, 4 s late, puts the store's RAM writes in doubt. The
// ECU refuses the store's last frame, the third value's stored value, at
// once, or takes it. The RAM writes are read back; the one notice names the
// value the ECU does not hold as written and counts every other value of
// the page in one line: the RAM writes found as written, the stored values
// acknowledged beside them and the one refused, which the page shows as the
// ECU holds it. Refused or not, the page has six values.
TEST_F(TuningDoubts, AStoreReadBackCountsEveryValueOfThePage)
{
    const TuneVar& first = S.EcuParams.StoichVars[0];
    const TuneVar& third = S.EcuParams.StoichVars[2];
    const QByteArray firstRam = "W" + QByteArray::number(first.RamAddr).rightJustified(3, '0');
    const QByteArray lastFrame = "I" + QByteArray::number(third.EeAddr).rightJustified(3, '0');
    const QString store = Txt(974);
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "the last frame refused" : "the last frame taken");
        QPointer<MessaP> w = openPage(7);
        told.clear();
        received.clear();
        const qsizetype sentBefore = ecu->sentText().size();
        const QString thirdHeld = w->StechioDef[2]->text().trimmed();
        const OnCommands faults(ecu->sim, [&](const QByteArray& body) {
            if (body.startsWith(firstRam))
                ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
            else if (refused && body.startsWith(lastFrame))
                ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        });
        TypeOver(w->ValStechio[0], "77");
        TypeOver(w->ValStechio[2], "88");
        PressKey(Qt::Key_F5);
        ASSERT_TRUE(ecu->runUntil([this] { return !received.empty(); }, 3000));
        const qint64 at = received.front();
        runTo(at + 400);
        ecu->sim.sendRaw(Reply('w', "ok"));
        ASSERT_TRUE(idle(w, 5000));
        EXPECT_EQ(ecu->sentText().mid(sentBefore).filter(QString::fromLatin1(lastFrame)).size(), 1) << "the last frame sent";
        runTo(at + 4400);
        ecu->sim.sendRaw(Reply('w', "no"));
        const QString said = notice(974, 10000);
        ASSERT_TRUE(settled(10000));
        ecu->run(kLateReplyMs); // nothing more is told
        QStringList boxes;
        if (refused)
            boxes << Txt(852) + "\n" + Txt(856);
        const QString expected = Txt(kLaterReplyHead).arg(store) + "\n"
                                 + Txt(kNotAsWritten).arg(Txt(kRunning).arg("NcLamSt"), QString::number(kRunningStoich), "77")
                                 + "\n" + Txt(kOthersAsShown).arg(5) + "\n" + kWhereABox + "\"Programme stored\".";
        EXPECT_EQ(told, boxes << expected);
        expectNoticeWhole(said);
        // The values counted as shown are: the third stored value as the
        // ECU holds it, the first as written.
        EXPECT_EQ(w->StechioDef[2]->text().trimmed(), refused ? thirdHeld : QStringLiteral("88"));
        EXPECT_EQ(w->StechioDef[0]->text().trimmed(), "77");
        EXPECT_EQ(w->ValStechio[0]->text().trimmed(), QString::number(kRunningStoich));
        close(w);
    }
}

// A store cut at the RAM write of its first typed value (the ECU never
// takes it) on the largest page without maps, the self-adaptation page:
// eleven values, each written to the RAM and then the EEPROM. The notice,
// in the box the technician reads, lists what matters: the value the ECU
// does not hold as typed, the typed values never sent; one line says that
// it holds the rest as shown (the list's two values, acknowledged before,
// among them), and one names the button that stores them again. One value
// typed, that is five lines; every value typed, each is named, and the box
// still fits a 1024 x 768 screen, no line cut, nothing to scroll.
TEST_F(TuningDoubts, AStoreCutEarlyListsWhatMattersInABoxThatFitsTheScreen)
{
    struct Case {
        const char* name;
        int typed; // ValAuto(1) .. ValAuto(typed)
    };
    for (const Case& c : {Case{"one value typed", 1}, Case{"every value typed", 10}}) {
        SCOPED_TRACE(c.name);
        // The page runs what it stores: a store changes only what is typed.
        for (const TuneVar& v : S.EcuParams.SelfAdaptVars) {
            int stored = 0;
            for (int b = 0; b < v.ByteCount; ++b)
                stored = stored * 256 + uint8_t(ecu->eeprom()[v.EeAddr + b]);
            ecu->putRam(v.RamAddr, stored, v.ByteCount);
        }
        QPointer<MessaP> w = openPage(8);
        told.clear();
        QStringList typed;
        for (int k = 1; k <= c.typed; ++k) {
            const int now = w->ValAuto[k]->text().trimmed().toInt();
            typed << QString::number(now < 200 ? now + 1 : now - 1);
            TypeOver(w->ValAuto[k], typed.last());
        }
        // The real box, as the technician sees it.
        SetMessageAnswerer({});
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 2); // frames 0 and 1: the list's RAM and EEPROM writes
        PressKey(Qt::Key_F5);
        QPointer<Messaggio> box;
        ASSERT_TRUE(ecu->runUntil(
            [&] {
                for (QWidget* t : QApplication::topLevelWidgets())
                    if (auto* m = qobject_cast<Messaggio*>(t); m && m->isVisible())
                        box = m;
                return !box.isNull();
            },
            2 * kCommandTimeoutMs + kLateReplyMs));
        ASSERT_TRUE(settled(10000));
        Settle();
        const QStringList lines = box->Segnalazione->text().split('\n');
        const QString first = tuning::RecordCaption(tuning::PageRecords(S.EcuParams, 8, S.EcuVariant)[1]);
        const QString held = w->ValAuto[1]->text().trimmed();
        EXPECT_EQ(lines.value(1), Txt(kNotAsWritten).arg(Txt(kRunning).arg(first), held, typed[0]));
        EXPECT_EQ(lines.value(2), Txt(kUnsent).arg(Txt(kStored).arg(first)));
        EXPECT_EQ(lines.last(), kWhereABox + "\"Programme stored\".");
        if (c.typed == 1) {
            EXPECT_EQ(lines, QStringList({Txt(kNoAnswerHead).arg(Txt(974)), lines.value(1), lines.value(2),
                                          Txt(kOthersAsShown).arg(20), lines.last()}));
        } else {
            EXPECT_EQ(lines.size(), 1 + 2 * c.typed + 2) << "every typed value on its line";
            EXPECT_EQ(lines.value(lines.size() - 2), Txt(kOthersAsShown).arg(2)) << "the list's two values";
        }
        // Whole on a 1024 x 768 screen with its OK, nothing to scroll.
        expectWhole(box->Segnalazione);
        const QScrollArea* scroll = box->findChild<QScrollArea*>("Scorrimento");
        EXPECT_TRUE(!scroll || !scroll->isVisible());
        EXPECT_LE(box->frameGeometry().width(), 1024);
        EXPECT_LE(box->frameGeometry().height(), 768);
        EXPECT_TRUE(box->TastoOK->isVisible());
        QTest::mouseClick(box->TastoOK, Qt::LeftButton);
        ASSERT_TRUE(ecu->runUntil([&box] { return box.isNull(); }, 1000));
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return int(AnswerYes);
        });
        close(w);
    }
}

// An apply made again while the first one, cut by no answer, is read back
// from an ECU that stays silent: the second apply waits for the read-back,
// then goes, and the page shows, and the set keeps, what it wrote, never
// the "?" of the read-back or the value before. The first apply's notices
// are told all the same.
TEST_F(TuningDoubts, AnApplyMadeWhileTheReadBackWaitsShowsWhatItWrote)
{
    QPointer<MessaP> w = openPage(7);
    told.clear();
    ecu->sim.setFault(EcuSim::Fault::NoReply, 2); // the apply's first frame, its read-back
    TypeOver(w->ValStechio[0], "77");
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle && w->Segnalazione->text() == Txt(kChecking); },
                              kCommandTimeoutMs + 500));
    ASSERT_TRUE(ReadBackWaiting());
    TypeOver(w->ValStechio[0], "55");
    PressKey(Qt::Key_F1);
    ASSERT_TRUE(notice(972, 2 * kCommandTimeoutMs).startsWith(Txt(kNotReadHead).arg(Txt(972))));
    ASSERT_TRUE(settled(10000));
    EXPECT_EQ(w->ValStechio[0]->text().trimmed(), "55");
    EXPECT_EQ(S.EcuParams.StoichVars[0].CurrentText.trimmed(), "55");
    EXPECT_EQ(S.EcuParams.StoichVars[0].CurrentRaw, 55);
    EXPECT_EQ(uint8_t(ecu->ram()[S.EcuParams.StoichVars[0].RamAddr - 64]), 55);
    EXPECT_EQ(w->Segnalazione->text(), "");
    // The first apply's frame, not read back, is read again once the ECU
    // answers again (before the second apply's frame goes).
    const QString name = Txt(972), stoich = Txt(kRunning).arg("NcLamSt");
    EXPECT_EQ(told, QStringList({Txt(kNotReadHead).arg(name) + "\n" + Txt(kCouldNotBeRead).arg(stoich)
                                     + restLine(writes()[1]) + "\n" + Txt(kUnknownValue),
                                 AsTold(Txt(kNoAnswerHead).arg(name) + "\n" + Txt(kNotAsWritten).arg(stoich, "40", "77")
                                            + restLine(writes()[1]) + "\n" + writes()[1].again,
                                        true)}));
    close(w);
}

// The stepper reset made again while the first one, answered 5.7 s late, is
// read back: the second waits for the read-back, then the ECU refuses it.
// The page shows, and the set keeps, what the read-back found (the first
// reset's value), never the value before the first reset.
TEST_F(TuningDoubts, AStepperResetRefusedAfterAReadBackShowsWhatTheReadFound)
{
    QPointer<MessaP> w = openPage(0);
    told.clear();
    const TuneVar& reset = S.EcuParams.LambdaVars[4];
    const QByteArray write = "W" + QByteArray::number(reset.RamAddr).rightJustified(3, '0');
    int resets = 0;
    const OnCommands faults(ecu->sim, [&](const QByteArray& body) {
        ecu->sim.clearFaults();
        if (!body.startsWith(write))
            return;
        if (++resets == 1) {
            ecu->sim.setLateDelay(5700);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        } else {
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        }
    });
    TypeOver(w->ValLam[4], "150");
    PressKey(Qt::Key_F8);
    ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle && w->Segnalazione->text() == Txt(kChecking); },
                              kCommandTimeoutMs + 500));
    TypeOver(w->ValLam[4], "120");
    PressKey(Qt::Key_F8);
    ASSERT_TRUE(ecu->runUntil([&] { return resets == 2 && S.PendingCommand == PendIdle; }, 2 * kCommandTimeoutMs));
    ASSERT_TRUE(settled(10000));
    EXPECT_EQ(uint8_t(ecu->ram()[reset.RamAddr - 64]), 150);
    EXPECT_EQ(w->LamDef[5]->text().trimmed(), "150");
    EXPECT_EQ(w->LamDef[4]->text().trimmed(), "150");
    EXPECT_EQ(reset.CurrentRaw, 150);
    close(w);
}

// A store made again while the first one, its stored value answered 5.7 s
// late, is read back: the second waits for the read-back, then the ECU
// refuses its running value, so its stored value never goes out. The
// stored column shows, and the set keeps, what the read-back found (the
// first store's value), never the value before the first store.
TEST_F(TuningDoubts, AStoreRefusedAfterAReadBackShowsTheStoredValueTheReadFound)
{
    QPointer<MessaP> w = openPage(7);
    told.clear();
    const TuneVar& stoich = S.EcuParams.StoichVars[0];
    const QByteArray ramWrite = "W" + QByteArray::number(stoich.RamAddr).rightJustified(3, '0');
    const QByteArray eeWrite = "I" + QByteArray::number(stoich.EeAddr).rightJustified(3, '0');
    int ramWrites = 0;
    const OnCommands faults(ecu->sim, [&](const QByteArray& body) {
        ecu->sim.clearFaults();
        if (body.startsWith(eeWrite)) {
            ecu->sim.setLateDelay(5700);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        } else if (body.startsWith(ramWrite) && ++ramWrites == 2) {
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        }
    });
    TypeOver(w->ValStechio[0], "77");
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle && w->Segnalazione->text() == Txt(kChecking); },
                              kCommandTimeoutMs + 500));
    TypeOver(w->ValStechio[0], "66");
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(ecu->runUntil([&] { return ramWrites == 2 && S.PendingCommand == PendIdle; }, 2 * kCommandTimeoutMs));
    ASSERT_TRUE(settled(10000));
    EXPECT_EQ(uint8_t(ecu->eeprom()[stoich.EeAddr]), 77);
    EXPECT_EQ(w->StechioDef[0]->text().trimmed(), "77");
    EXPECT_EQ(stoich.InitialRaw, 77);
    close(w);
}

// Line noise in the read-back's reply form, saying that the ECU holds the
// value written, while the write that got no answer (the ECU never took
// it) is read back: as the read goes out, with the ECU's own reply 0.1, 1
// or 2 s later; after the read-back has settled; or the ECU silent for the
// read-back. No value of the noise stays shown or filed, and the window's
// status line and the last notice say what the ECU holds (or that it could
// not be read, and how to read it).
TEST_F(TuningDoubts, NoiseDuringTheReadBackIsNeverTakenForWhatTheEcuHolds)
{
    for (const ReadBackNoise& c : ReadBackNoiseCases()) {
        for (const Write& write : writes()) {
            SCOPED_TRACE(write.name + ": " + c.name);
            const bool known = c.realAfter >= 0;
            const QByteArray readBack = readBackOf(write);
            const QByteArray digits = QByteArray::number(write.written, 16).toUpper().rightJustified(2, '0');
            const QByteArray noise = Reply(write.letter == 'i' ? 'l' : 'r', digits);
            QPointer<MessaP> w;
            start(w, write, EcuSim::Fault::NoReply, write.before);
            const size_t sentBefore = ecu->sent.size();
            // (The page's own read, before, reads the same cells.)
            const ReadMeetsNoise atRead(ecu->sim, readBack, noise, c);
            ASSERT_FALSE(notice(write.operation, 2 * kCommandTimeoutMs + c.realAfter + 1000).isEmpty());
            ASSERT_TRUE(settled(10000));
            EXPECT_EQ(ReadBacksOnceQuiet(*ecu, readBack, noise, c, sentBefore,
                                         [this](qint64 ms) { return settled(ms); }),
                      c.reads)
                << ecu->sentText().mid(sentBefore).join(' ').toStdString();
            const QString name = Txt(write.operation);
            ASSERT_TRUE(w) << told.join(" | ").toStdString();
            EXPECT_EQ(write.shown(w), known ? QString::number(write.held) : QStringLiteral("?"));
            EXPECT_EQ(write.filed(), write.held);
            EXPECT_EQ(w->Segnalazione->text(), !known ? Txt(kUnknownValue) : Txt(kReadBack));
            const QString lines = known ? notAsWritten(write) : Txt(kCouldNotBeRead).arg(write.notice);
            EXPECT_EQ(told.value(told.size() - 1),
                      AsTold(Txt(known ? kNoAnswerHead : kNotReadHead).arg(name) + "\n" + lines + restLine(write)
                                 + (known ? "\n" + write.again : "\n" + Txt(kUnknownValue)),
                             told.size() > 1))
                << told.join(" | ").toStdString();
            close(w);
        }
    }
}

// The texts of a doubt stand whole in the window's status line, in every
// language.
TEST(TuningDoubtTexts, StandWholeInTheStatusLine)
{
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        TestEnv env;
        S.LanguageIndex = language;
        tuningtest::TestEcu ecu;
        ecu.decode();
        S.TuningPage = 7;
        MessaP* w = ShowActive(new MessaP());
        for (int text : {kChecking, kReadBack, kUnknownValue, kNotAllWritten}) {
            SCOPED_TRACE(text);
            w->Say(text);
            ASSERT_FALSE(w->Segnalazione->text().isEmpty());
            expectWhole(w->Segnalazione);
        }
    }
}

// The notices of the tuning writes lay every value on a line of its own and
// stand whole in their box in every language: each parameter of each page,
// running and stored, with the widest values its bytes or its list can
// show, not written, not read; the working thresholds and stepper
// positions beside them; their heads; the line for the rest and the
// advice.
TEST(TuningDoubtTexts, NoticesStandWholeInTheirBox)
{
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        TestEnv env;
        S.LanguageIndex = language;
        tuningtest::TestEcu ecu;
        ecu.identify("SSSSSSSS");
        ecu.decode();
        QStringList lines;
        for (int operation : {972, 994, 973, 974, 975})
            for (int head : {kLaterReplyHead, kNoAnswerHead, kNotReadHead, kAllAsWritten, kAllAsShown, kOneAsWritten})
                lines << Txt(head).arg(Txt(operation));
        // The advice of the window's writing buttons, and the line for the
        // rest.
        for (Again how : {Again::Enter, Again::Press})
            for (int face : {133, 135, 137, 103, 141})
                lines << AgainAdvice(how, face);
        lines << Txt(kOthersAsWritten).arg(99) << Txt(917) << Txt(918).arg(99) << Txt(kOthersAsShown).arg(99)
              << Txt(kEveryAsShown).arg(99);
        // The cells beside the parameters, named by the parameters they
        // come from: the working thresholds of pages 0, 2 and 3, the
        // stepper positions of pages 1 and 2.
        const auto caption = [](int page, const TuneVar& v) {
            for (const tuning::PageRecord& r : tuning::PageRecords(S.EcuParams, page, 1))
                if (r.var == &v)
                    return tuning::RecordCaption(r);
            return QString();
        };
        ParamSet& p = S.EcuParams;
        const std::pair<int, QString> beside[] = {
            {921, caption(0, p.LambdaVars[0])}, {921, caption(0, p.LambdaVars[1])}, {921, caption(2, p.IdleVars[1])},
            {921, caption(2, p.IdleVars[2])},   {921, caption(3, p.FullLoadVars[4])}, {921, caption(3, p.FullLoadVars[5])},
            {922, caption(1, p.CutOffVars[1])}, {923, caption(2, p.IdleVars[4])},  {924, caption(2, p.IdleVars[4])}};
        for (const auto& [text, name] : beside) {
            ASSERT_FALSE(name.isEmpty());
            lines << Txt(kNotAsWritten).arg(Txt(text).arg(name), "255", "255") << Txt(kUnsent).arg(Txt(text).arg(name))
                  << Txt(kCouldNotBeRead).arg(Txt(text).arg(name));
        }
        for (int page = 0; page <= 8; ++page) {
            for (const tuning::PageRecord& r : tuning::PageRecords(S.EcuParams, page, 1)) {
                // Its widest value: a list's longest entry, else all the
                // digits its bytes can hold.
                QString widest = r.var->ByteCount > 1 ? "65535" : "255";
                if (!r.listTexts.isEmpty()) {
                    widest.clear();
                    for (int text : r.listTexts)
                        if (Txt(text).size() > widest.size())
                            widest = Txt(text);
                }
                for (int memory : {kRunning, kStored}) {
                    const QString name = Txt(memory).arg(tuning::RecordCaption(r));
                    const bool list = !r.listTexts.isEmpty();
                    lines << Txt(kAsWritten).arg(name, widest)
                          << Txt(list ? kNotAsChosen : kNotAsWritten).arg(name, widest, widest)
                          << Txt(kCouldNotBeRead).arg(name) << Txt(kUnsent).arg(name);
                }
            }
        }
        lines << Txt(kUnknownValue);
        for (const QString& line : lines) {
            SCOPED_TRACE(line.toStdString());
            expectNoticeWhole(line);
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
