// The settings window's writes (the T.P.S. minimum, the page's store, reset
// and default) and the fault clear, when the line puts their answer in
// doubt or gives none, through the windows on the tests' clock against the
// simulated ECU (edition ZED, an S_OEM ECU: the T.P.S. page offers the
// T.P.S. minimum). Each write in doubt is read back from the ECU: the window
// shows what the ECU holds, or "?" where the read failed, and a notice that
// stays until its OK names what was in doubt as the technician knows it.
// Every wait for an answer is said, in a text that fits its line.
#include "core/Commands.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedLink.h"
#include "ecu/ClockedProgram.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/Imposta.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive);

using namespace clocked;

namespace {

constexpr int kWaitingForAnswer = 882, kDoubtHead = 896, kNoAnswerHead = 897;

// What the ECU is found to hold of a write once it is read back.
enum class Held { Before, Written, Unknown };

// One write as the technician makes it, and what he sees of it.
struct Write {
    std::string name;
    int refusedText = 0;  // the window's text for a refusal
    int noAnswerText = 0; // and for no answer
    std::function<TavoDialog*()> open;         // the window, read and ready
    std::function<void(TavoDialog*)> make;     // the write, by keys and clicks
    std::function<QString(TavoDialog*)> shown; // what the window shows of the value written
    QString done;                              // ... while it passes for done
    std::map<Held, QString> shows;             // ... once read back
    std::map<Held, QString> line;              // the notice's lines on it
    std::map<Held, QString> status;            // the window's status line once read back
    // Lines of its later frames, put in doubt with it by a stray reply.
    QString alsoDoubted;
    // The box a write of several frames cut by no answer shows first.
    QStringList cutBox;
};

const QString kTpsName = "T.P.S. minimum", kInhibition = "PC inhib. beginning at the starting-up",
              kDuration = "PC inhibition duration";
const QString kReadBack = "The values shown were read back from the ECU.",
              kNotReadBack = "The ECU could not be read back: read it again.";

QString Holds(const QString& name, const QString& held, const QString& written)
{
    return held == written ? name + ": the ECU holds " + held + ", as written."
                           : name + ": the ECU holds " + held + ", not " + written + " as written.";
}

QString NotRead(const QString& name)
{
    return name + ": it could not be read; read it again.";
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

    // The notice of the read-back, once told (its head 896 or 897).
    bool noticed(qint64 ms)
    {
        return ecu->runUntil([this] { return !notice().isEmpty(); }, ms);
    }
    QString notice() const
    {
        for (const QString& t : told)
            if (t.startsWith(Txt(kDoubtHead)) || t.startsWith(Txt(kNoAnswerHead)))
                return t;
        return {};
    }

    // The window closed, and every window of the record ended: the next
    // case's replies are evidence against none of this one's writes.
    void closeAndWait(TavoDialog* w)
    {
        QPointer<TavoDialog> gone(w);
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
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

    // ---- the writes

    Write tpsMinimum()
    {
        Write w;
        w.name = "T.P.S. minimum";
        w.refusedText = 317;
        w.noAnswerText = 858;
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
        w.shown = [](TavoDialog* d) { return d->Segnalazione->text(); };
        w.done = "";
        w.shows = {{Held::Before, Holds(kTpsName, "129", "25")},
                   {Held::Written, Holds(kTpsName, "25", "25")},
                   {Held::Unknown, NotRead(kTpsName)}};
        w.line = w.status = w.shows;
        return w;
    }

    // Page 5, the full-load inhibition: two records, 26478 and 30076 in
    // the ECU. `kind` 0 stores 7 into the first, 1 resets after 7 was
    // stored, 2 writes the defaults (2 and 3).
    Write pageWrite(int kind)
    {
        Write w;
        w.name = kind == 0 ? "store" : kind == 1 ? "reset" : "default";
        w.refusedText = 317;
        w.noAnswerText = 232;
        w.cutBox = {Txt(853) + "\n" + Txt(856)};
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
        w.line = {{Held::Before, Holds(kInhibition, before, written)},
                  {Held::Written, Holds(kInhibition, written, written)},
                  {Held::Unknown, NotRead(kInhibition)}};
        w.status = {{Held::Before, kReadBack}, {Held::Written, kReadBack}, {Held::Unknown, kNotReadBack}};
        w.alsoDoubted = "\n" + Holds(kDuration, kind == 2 ? "3" : "30076", kind == 2 ? "3" : "30076");
        return w;
    }

    Write faultClear()
    {
        Write w;
        w.name = "fault clear";
        w.refusedText = 346;
        w.noAnswerText = 883;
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
                  {Held::Unknown, "The faults may or may not have been cleared: read them again."}};
        w.status = {{Held::Before, notCleared}, {Held::Written, cleared}, {Held::Unknown, kNotReadBack}};
        return w;
    }

    std::vector<Write> writes()
    {
        return {tpsMinimum(), pageWrite(0), pageWrite(1), pageWrite(2), faultClear()};
    }

    // What the window shows once the read-back has settled the write, and
    // what the notice says.
    void expectSettled(const Write& write, TavoDialog* w, Held held, int head, const QStringList& boxesBefore = {})
    {
        ASSERT_TRUE(noticed(kCommandTimeoutMs + kLateReplyMs)) << told.join(" | ").toStdString();
        EXPECT_EQ(write.shown(w), write.shows.at(held)) << write.shown(w).toStdString();
        EXPECT_EQ(w->Segnalazione->text(), write.status.at(held)) << w->Segnalazione->text().toStdString();
        expectWhole(w->Segnalazione);
        QString lines = write.line.at(held);
        if (head == kDoubtHead && held == Held::Before)
            lines += write.alsoDoubted;
        EXPECT_EQ(told, QStringList(boxesBefore) << Txt(head) + "\n" + lines) << told.join(" | ").toStdString();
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
        EXPECT_EQ(write.shown(w), write.done) << "taken for done: " << write.shown(w).toStdString();
        until(at + 4400);
        ecu->sim.sendRaw(Reply('i', "no"));
        expectSettled(write, w, Held::Before, kDoubtHead);
    });
}

// Noise in a refusal's form 0.3 s after the request; the ECU took the write
// and acknowledges it 6 s late. The refusal is told at once; the late
// acknowledgement puts it in doubt, and the read-back shows the value
// written.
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
        expectSettled(write, w, Held::Written, kDoubtHead);
    });
}

// No answer at all (the ECU never took the write): the window says that it
// may or may not be done (a store's box, that the values may be partly
// stored), and the write is read back. The read answered, the window shows
// the value the ECU kept; unanswered too, what the ECU holds is unknown,
// and the window shows "?", never the value written or the one before.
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
            ASSERT_TRUE(says(w, write.noAnswerText, kCommandTimeoutMs + 500));
            expectWhole(w->Segnalazione);
            expectSettled(write, w, c.held, kNoAnswerHead, write.cutBox);
        });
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
    EXPECT_EQ(w->Segnalazione->text(), kNotReadBack);

    Press(Qt::Key_F5);
    ASSERT_TRUE(says(w, 513, 3000));
    EXPECT_EQ(w->ValInibiz[0]->text().trimmed(), "2");
    EXPECT_EQ(ecu->eeprom().mid(124, 2), QByteArray("\x00\x02", 2));
    QTest::mouseClick(w->ValInibiz[1], Qt::LeftButton);
    TypeAndLeave(w->ValInibiz[0], "8");
    EXPECT_EQ(w->ValInibiz[0]->text().trimmed(), "8") << "takes keys again: " << w->ValInibiz[0]->text().toStdString();
}

// A reply 9 s late: from half a second after the request the window says
// that the ECU's answer is waited for, whole in its line; the request's
// time-out then has the write read back, and the late reply and the read
// show it done.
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
        ASSERT_TRUE(says(w, write.noAnswerText, kCommandTimeoutMs));
        expectSettled(write, w, Held::Written, kNoAnswerHead, write.cutBox);
    });
}

// The texts a settled write leaves on the status lines stand whole there in
// every language: the T.P.S. page's lines on its minimum, the fault list's.
TEST(SettledTexts, StandWholeInTheirStatusLines)
{
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        TestEnv env("ZED");
        S.LanguageIndex = language;
        SharedEcu::EcuVariant = 1;
        S.TuningPage = 1;
        const QString name = Txt(932);
        struct Case {
            TavoDialog* window;
            QStringList texts;
        };
        const Case cases[] = {
            {new Imposta(),
             {Txt(930).arg(name, "255"), Txt(931).arg(name, "255", "255"), Txt(904).arg(name), Txt(905), Txt(906)}},
            {new Anomalie(), {Txt(933), Txt(934), Txt(906), Txt(895)}},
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

} // namespace TAVO_TEST_FILE
} // namespace
