// The tuning window's writes whose answer is in doubt, through the window on
// the tests' clock against the in-process ECU: the stepper reset (F8), the
// apply of the running values (F1) and of the stored ones (F2), the store
// (F5) and the restore on leaving (Esc, Yes). Whatever answer a write had,
// once a later reply (or none) puts it in doubt the page shows, and the
// parameter set keeps, what the ECU is read to hold; where that read fails
// the page shows the value as unknown and never writes it back; the notice
// names the parameter as the page does. Every wait for an answer is said.
#include "core/Commands.h"
#include "core/ReadBack.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "ecu/ClockedProgram.h"
#include "platform/System.h"
#include "support/Clicks.h"
#include "support/Typing.h"
#include "support/WindowFit.h"
#include "tuning/MessaP.h"
#include "tuning/TuningFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using namespace clocked;

namespace {

constexpr int kRefused = 232, kMayOrMayNot = 858, kWaitingForAnswer = 882, kChecking = 895, kLaterReplyHead = 896,
              kNoAnswerHead = 897, kNotRead = 904, kReadBack = 905, kNotReadBack = 906, kRunning = 935,
              kStored = 936, kAsWritten = 937, kNotAsWritten = 938, kUnknownValue = 939, kRestoreQuestion = 511;

// One write of the window, as the technician makes it, and where he sees
// the value it is about.
struct Write {
    std::string name;
    int page = 7;
    char letter = 'w';   // the letter of its doubted frame's reply
    int before = 0;      // the ECU's commands that go out before that frame
    int written = 0;     // what that frame writes
    int held = 0;        // what the ECU holds there before
    std::function<void(MessaP*)> start = {};
    std::function<QString(MessaP*)> shown = {}; // the value on the page
    std::function<int()> filed = {};            // the value in the parameter set
    QString notice = {};                        // the parameter as the notice names it
    bool closesWhenDone = false;           // the window goes once the write is done
};

class TuningDoubts : public ZedClockedLink {
protected:
    void BeforeConnecting() override { MakeSoemEcu(ecu->eeprom()); }

    static constexpr int kStoredStoich = 100;
    static constexpr int kRunningStoich = 40;

    // The page opened over the main window and read; its refresh, which
    // runs on the real clock, held off.
    MessaP* openPage(int page)
    {
        // What the ECU holds: the first stoichiometry value running apart
        // from the stored one, the others alike; the stepper reset at 100.
        for (int k = 0; k < 3; ++k) {
            const TuneVar& v = S.EcuParams.StoichVars[k];
            if (k == 0)
                ecu->putEe(v.EeAddr, kStoredStoich);
            ecu->putRam(v.RamAddr, k == 0 ? kRunningStoich : uint8_t(ecu->eeprom()[v.EeAddr]));
        }
        ecu->putRam(S.EcuParams.LambdaVars[4].RamAddr, 100);
        S.TuningPage = page;
        MessaP* w = open<MessaP>();
        EXPECT_TRUE(idle(w, 30000)) << w->Segnalazione->text().toStdString();
        w->LeggoTPS->setInterval(24 * 3600 * 1000);
        w->LeggoTPS->stop();
        return w;
    }

    bool idle(MessaP* w, qint64 ms)
    {
        return ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }

    // The clock run on to `at` (ms on the tests' clock).
    void runTo(qint64 at) { ecu->run(std::max<qint64>(0, at - TestClock::Now())); }

    // The notice of a settled doubt headed `head`, once told.
    QString notice(int head, qint64 ms)
    {
        QString found;
        ecu->runUntil(
            [&] {
                for (const QString& t : told)
                    if (t.startsWith(Txt(head)))
                        found = t;
                return !found.isEmpty();
            },
            ms);
        return found;
    }

    // The write started on its page, the ECU's answer to its frame `frame`
    // (from 0) hit by `fault` (a late one `lateMs` late): when that frame
    // reached the ECU.
    qint64 start(QPointer<MessaP>& w, const Write& write, EcuSim::Fault fault, int frame, int lateMs = 0)
    {
        w = openPage(write.page);
        told.clear();
        received.clear();
        ecu->sim.setLateDelay(lateMs);
        ecu->sim.setFault(fault, 1, frame);
        write.start(w);
        EXPECT_TRUE(ecu->runUntil([&] { return int(received.size()) > frame; }, 20000));
        return received.size() > size_t(frame) ? received[frame] : TestClock::Now();
    }

    // The window (if still open) closed, and every window of the line's
    // requests ended: nothing of this case is owed or watched any more.
    void close(QPointer<MessaP> w)
    {
        ecu->clearFaults();
        if (w)
            UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
        ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting() && S.PendingCommand == PendIdle; }, 30000));
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
    }

    std::vector<Write> writes()
    {
        auto stoichBox = [](MessaP* w) { return w->ValStechio[0]->text().trimmed(); };
        auto running = [] { return int(S.EcuParams.StoichVars[0].CurrentRaw); };
        const QString stoich = "NcLamSt";
        Write reset{.name = "stepper reset", .page = 0, .written = 150, .held = 100};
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

        Write apply{.name = "apply", .written = 77, .held = kRunningStoich};
        apply.start = [](MessaP* w) {
            TypeOver(w->ValStechio[0], "77");
            PressKey(Qt::Key_F1);
        };
        apply.shown = stoichBox;
        apply.filed = running;
        apply.notice = Txt(kRunning).arg(stoich);

        Write applyStored{.name = "apply stored", .written = kStoredStoich, .held = kRunningStoich};
        applyStored.start = [](MessaP* w) {
            QTest::mouseClick(w->ValStechio[1], Qt::LeftButton);
            PressKey(Qt::Key_F2);
        };
        applyStored.shown = stoichBox;
        applyStored.filed = running;
        applyStored.notice = apply.notice;

        Write store{.name = "store", .letter = 'i', .before = 1, .written = 77, .held = kStoredStoich};
        store.start = [](MessaP* w) {
            TypeOver(w->ValStechio[0], "77");
            PressKey(Qt::Key_F5);
        };
        store.shown = [](MessaP* w) { return w->StechioDef[0]->text().trimmed(); };
        store.filed = [] { return int(S.EcuParams.StoichVars[0].InitialRaw); };
        store.notice = Txt(kStored).arg(stoich);

        Write restore = applyStored;
        restore.name = "restore";
        restore.start = [](MessaP* w) {
            QTest::mouseClick(w->ValStechio[1], Qt::LeftButton);
            PressKey(Qt::Key_Escape); // asked whether to restore, answered Yes
        };
        restore.closesWhenDone = true;
        return {reset, apply, applyStored, store, restore};
    }
};

} // namespace

// Line noise in the form of an acknowledgement 0.4 s after the request, the
// ECU's own refusal 4 s later: the write first passes for done; the refusal,
// which no request can take, puts it in doubt and it is read back. The page
// shows, and the parameter set keeps, the value the ECU held all along, and
// the notice says so. With the read-back unanswered too, the page shows the
// value as unknown and the set keeps what the reply showed; such a value is
// never written back, and a stored value unknown cannot be restored on
// leaving.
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
            const QString said = notice(kLaterReplyHead, 8000);
            ASSERT_FALSE(said.isEmpty()) << told.join(" | ").toStdString();
            ecu->clearFaults();

            if (!readFails) {
                EXPECT_EQ(write.filed(), write.held);
                EXPECT_TRUE(said.contains(Txt(kNotAsWritten)
                                              .arg(write.notice, QString::number(write.held),
                                                   QString::number(write.written))))
                    << said.toStdString();
                if (w) {
                    EXPECT_EQ(write.shown(w), QString::number(write.held));
                    EXPECT_EQ(w->Segnalazione->text(), Txt(kReadBack));
                }
            } else {
                EXPECT_EQ(write.filed(), write.written) << "what the acknowledgement showed";
                EXPECT_TRUE(said.contains(Txt(kNotRead).arg(write.notice))) << said.toStdString();
                if (w) {
                    EXPECT_EQ(write.shown(w), "?");
                    EXPECT_EQ(w->Segnalazione->text(), Txt(kNotReadBack));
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

// Line noise in the form of a refusal 0.3 s after the request, the ECU's
// own acknowledgement 6 s late: the refusal is told at once (within a
// second); the acknowledgement, which no request can take, puts it in doubt,
// and the read-back shows the written value on the page and in the set.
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

        const QString said = notice(kLaterReplyHead, 10000);
        ASSERT_FALSE(said.isEmpty()) << told.join(" | ").toStdString();
        EXPECT_GE(TestClock::Now(), at + 6000);
        EXPECT_EQ(write.shown(w), QString::number(write.written));
        EXPECT_EQ(write.filed(), write.written);
        EXPECT_EQ(w->Segnalazione->text(), Txt(kReadBack));
        EXPECT_TRUE(said.contains(Txt(kAsWritten).arg(write.notice, QString::number(write.written))))
            << said.toStdString();
        close(w);
    }
}

// No answer at all: the window says that the value may or may not have been
// written; the value is read back (the ECU never had it) and the page and
// the set show what the ECU holds. (A store cut off this way is told as
// possibly partly stored, and is not read back.)
TEST_F(TuningDoubts, NoAnswerThenTheReadBack)
{
    for (const Write& write : writes()) {
        if (write.name == "store")
            continue;
        SCOPED_TRACE(write.name);
        QPointer<MessaP> w;
        const qint64 at = start(w, write, EcuSim::Fault::NoReply, write.before);
        ASSERT_TRUE(ecu->runUntil([&] { return w->Segnalazione->text() == Txt(kMayOrMayNot); }, 6000));
        EXPECT_GE(TestClock::Now(), at + kCommandTimeoutMs - 100) << "said at the time-out";
        const QString said = notice(kNoAnswerHead, 3000);
        ASSERT_FALSE(said.isEmpty()) << told.join(" | ").toStdString();
        EXPECT_EQ(write.shown(w), QString::number(write.held));
        EXPECT_EQ(write.filed(), write.held);
        EXPECT_EQ(w->Segnalazione->text(), Txt(kReadBack));
        EXPECT_TRUE(said.contains(
            Txt(kNotAsWritten).arg(write.notice, QString::number(write.held), QString::number(write.written))))
            << said.toStdString();
        close(w);
    }
}

// An answer 9 s late: from half a second on, the window says that it waits
// for the ECU's answer, whole in its status line; a single write is then
// read back at its time-out and shows what the ECU took.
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
        // The late frame is the one the value is in; a store cut off is not
        // read back.
        if (write.name != "store") {
            ASSERT_FALSE(notice(kNoAnswerHead, 8000).isEmpty()) << told.join(" | ").toStdString();
            EXPECT_EQ(write.shown(w), QString::number(write.written));
            EXPECT_EQ(write.filed(), write.written);
            EXPECT_EQ(w->Segnalazione->text(), Txt(kReadBack));
        }
        close(w);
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
        for (int text : {kChecking, kReadBack, kNotReadBack, kUnknownValue}) {
            SCOPED_TRACE(text);
            w->Say(text);
            ASSERT_FALSE(w->Segnalazione->text().isEmpty());
            expectWhole(w->Segnalazione);
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
