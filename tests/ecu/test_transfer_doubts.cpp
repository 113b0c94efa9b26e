// The writes of the ECU memory transfers whose answer cannot be trusted,
// through their windows on the tests' clock: the programming (its blocks,
// and for an S_OEM ECU the numberplate after them), the initialising, the
// archive save's numberplate write and the identification write.
// - Noise in the form of an acknowledgement, the ECU's own refusal later.
// - Noise in the form of a refusal, the ECU's acknowledgement 6 s late.
// - No answer at all; and the read-back of the write failing too.
// - A reply 9 s late: the wait is said.
// The ECU is read back wherever a later reply or a missing answer put a
// write in doubt: the window says what the read found, never success that
// the ECU does not hold, and the notice names what was in doubt the way the
// technician knows it. A healthy programming and initialising take no
// longer than they did.
#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/Vb.h"
#include "ecu/ArchivedImage.h"
#include "ecu/ClockedProgram.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/Programma.h"
#include "platform/System.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using namespace clocked;

namespace {

constexpr int kWaitingForAnswer = 882, kDoubtHead = 896, kNoAnswerHead = 897;

// What a read-back found of the write hit.
enum class Found { Written, NotWritten, Unread };

QString Eeprom(const char* cells)
{
    return Txt(898).arg(cells);
}

// A write of the transfers as the technician makes it, and what its window
// and the notice say of it.
struct Write {
    std::string name;
    char letter = 'i';                  // the letter of its replies
    size_t frames = 1;                  // the frames it sends; the last one is hit
    std::function<TavoDialog*()> open;  // its window, opened and ready
    std::function<void()> start;        // the technician starts it
    int done = 0;                       // the window once the ECU took it whole
    int refused = 0;                    // a refusal told
    QStringList refusedBoxes;           // ... and the boxes that tell it
    int unanswered = 0;                 // a single write without an answer
    std::function<int(Found)> settled;  // the window after the read-back
    std::function<QString(Found)> notice; // the notice's lines after its head
    std::function<void(TavoDialog*, Found)> shows = [](TavoDialog*, Found) {};
    bool resetsLink = false;            // leaving its window resets the link
    std::function<void()> after = [] {}; // the ECU as the next case wants it
};

class TransferDoubts : public ZedClockedLink {
protected:
    void SetUp() override
    {
        ZedClockedLink::SetUp();
        AddCard(env, "Fiat", "Panda", "AB12", ArchivedBytes());
    }

    void runTo(qint64 at)
    {
        if (at > TestClock::Now())
            ecu->run(at - TestClock::Now());
    }

    bool idle(TavoDialog* w, qint64 ms)
    {
        return ecu->runUntil([w] { return S.PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }

    // The notice of a read-back (its head `head`) has been told.
    bool noticed(int head, qint64 ms)
    {
        return ecu->runUntil(
            [this, head] {
                return std::any_of(told.begin(), told.end(), [head](const QString& t) { return t.startsWith(Txt(head) + "\n"); });
            },
            ms);
    }

    // `w` started with its window; returns when its last frame reached the
    // ECU (the ECU's faults set before).
    qint64 startUntilHit(const Write& w, TavoDialog* window)
    {
        ShowActive(window);
        received.clear();
        told.clear();
        w.start();
        EXPECT_TRUE(ecu->runUntil([&] { return received.size() >= w.frames; }, 30000))
            << received.size() << " " << window->Segnalazione->text().toStdString() << " " << S.PendingCommand << " "
            << told.join('|').toStdString();
        return received.size() >= w.frames ? received[w.frames - 1] : TestClock::Now();
    }

    void close(const Write& w, TavoDialog* window)
    {
        w.after();
        QPointer<TavoDialog> gone(window);
        if (window)
            UnloadWindow(window);
        ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
        settle();
        if (w.resetsLink) {
            ASSERT_TRUE(ecu->runUntil(identified, 30000));
        }
        ecu->run(500);
        ecu->sim.clearFaults();
        told.removeAll(Txt(334)); // the question whether to overwrite the image saved before
    }

    void noiseLikeAnAcknowledgementThenTheEcusRefusal(const Write& w, bool readFails)
    {
        SCOPED_TRACE(w.name + (readFails ? ", the read-back unanswered" : ""));
        QPointer<TavoDialog> window(w.open());
        const QByteArray eeprom = ecu->eeprom();
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1, int(w.frames) - 1);
        const qint64 at = startUntilHit(w, window);
        runTo(at + 400);
        ecu->sim.sendRaw(Reply(w.letter, "ok"));
        ASSERT_TRUE(idle(window, 2000));
        EXPECT_EQ(window->Segnalazione->text(), Txt(w.done)) << "taken for done";
        if (readFails)
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1); // the read-back's first read
        runTo(at + 4000);
        ecu->sim.sendRaw(Reply(w.letter, "no"));
        ASSERT_TRUE(noticed(kDoubtHead, 30000)) << told.join(" | ").toStdString();
        const Found found = readFails ? Found::Unread : Found::NotWritten;
        EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(found)));
        expectWhole(window->Segnalazione);
        told.removeAll(Txt(334));
        EXPECT_EQ(told, QStringList{Txt(kDoubtHead) + "\n" + w.notice(found)});
        if (w.letter == 'w') { // the save filed what it read
            EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), EcuSim::toHexImage(eeprom));
        }
        close(w, window);
    }

    void noiseLikeARefusalThenTheLateAcknowledgement(const Write& w)
    {
        SCOPED_TRACE(w.name);
        QPointer<TavoDialog> window(w.open());
        ecu->sim.setLateDelay(6000);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1, int(w.frames) - 1);
        const qint64 at = startUntilHit(w, window);
        runTo(at + 300);
        ecu->sim.sendRaw(Reply(w.letter, "12"));
        ASSERT_TRUE(ecu->runUntil([&] { return window && window->Segnalazione->text() == Txt(w.refused); }, 1000))
            << "the refusal told at once: " << (window ? window->Segnalazione->text() : "(closed)").toStdString();
        ecu->run(100);
        told.removeAll(Txt(334));
        EXPECT_EQ(told, w.refusedBoxes);
        ASSERT_TRUE(noticed(kDoubtHead, 30000)) << told.join(" | ").toStdString();
        EXPECT_GE(TestClock::Now(), at + 6000);
        ASSERT_TRUE(window) << "the window stays to show what the ECU holds";
        EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(Found::Written)));
        expectWhole(window->Segnalazione);
        w.shows(window, Found::Written);
        told.removeAll(Txt(334));
        EXPECT_EQ(told.mid(w.refusedBoxes.size()), QStringList{Txt(kDoubtHead) + "\n" + w.notice(Found::Written)});
        close(w, window);
    }

    // ---- the writes

    Write programming()
    {
        Write w;
        w.name = "programming";
        w.frames = 28;
        w.open = [this] { return PickForProgramming(open<Programma>()); };
        w.start = [] { Press(Qt::Key_F1); };
        w.done = 316;
        w.refused = 317;
        w.refusedBoxes = {Txt(852) + "\n" + Txt(855)};
        w.settled = [](Found f) { return f == Found::Written ? 316 : 317; };
        w.notice = [](Found f) {
            switch (f) {
            case Found::Written: return Txt(900);
            case Found::NotWritten:
                return Txt(940).arg(Eeprom("0-255, 320-495")) + "\n" + Txt(941).arg(Eeprom("496-511")) + "\n" + Txt(855);
            case Found::Unread: break;
            }
            return Txt(942).arg(Eeprom("0-255, 320-511")) + "\n" + Txt(855);
        };
        return w;
    }

    Write initialising()
    {
        Write w = programming();
        w.name = "initialising";
        w.open = [this] {
            InEEPROM* window = open<InEEPROM>();
            return window;
        };
        w.start = [] {
            Press(Qt::Key_F1);
            Press(Qt::Key_F5);
        };
        w.done = 458;
        w.refused = 459;
        w.settled = [](Found f) { return f == Found::Written ? 458 : 459; };
        const auto blocks = w.notice;
        w.notice = [blocks](Found f) { return f == Found::Written ? Txt(901) : blocks(f); };
        return w;
    }
};

// An S_OEM ECU: the programming ends with its numberplate, the save writes
// the numberplate into its RAM, and its identification code can be
// rewritten.
class SoemTransferDoubts : public TransferDoubts {
protected:
    void BeforeConnecting() override { MakeSoemEcu(ecu->eeprom()); }

    static QString plateName(const char* memory)
    {
        return QStringLiteral("%1 (%2 291-300)").arg(vb::Trim(Txt(329)).chopped(1).trimmed(), memory);
    }
    static QString characters(const QByteArray& bytes) { return vb::FromCp1252(bytes); }

    Write programmingPlate()
    {
        Write w = programming();
        w.name = "programming's numberplate";
        w.frames = 29;
        const QString held = characters(ecu->eeprom().mid(291, 10));
        w.notice = [held](Found f) {
            const QString name = plateName("EEPROM");
            if (f == Found::Unread)
                return Txt(942).arg(Eeprom("0-255, 320-511")) + "\n" + Txt(855) + "\n" + Txt(904).arg(name);
            const QString blocks = Txt(940).arg(Eeprom("0-255, 320-511")) + "\n";
            if (f == Found::Written)
                return blocks + Txt(944).arg(name, "AB12      ");
            return blocks + Txt(943).arg(name, held, "AB12      ") + "\n" + Txt(855);
        };
        return w;
    }

    Write savePlate()
    {
        Write w;
        w.name = "save's numberplate";
        w.letter = 'w';
        w.frames = 33;
        w.open = [this] {
            Infile* window = open<Infile>();
            TypeCard(window);
            return window;
        };
        w.start = [] { Press(Qt::Key_F1); };
        w.done = 312;
        w.refused = 863;
        w.unanswered = 864;
        w.settled = [](Found f) { return f == Found::Written ? 312 : f == Found::NotWritten ? 863 : 866; };
        const QString held = characters(ecu->ram().mid(291 - 64, 10));
        w.notice = [held](Found f) {
            const QString name = plateName("RAM");
            return f == Found::Written      ? Txt(944).arg(name, "AB12      ")
                   : f == Found::NotWritten ? Txt(943).arg(name, held, "AB12      ")
                                            : Txt(904).arg(name);
        };
        return w;
    }

    // The code FGHJK07H typed into the identification boxes, saved with F1.
    Write identification()
    {
        Write w;
        w.name = "identification";
        w.frames = 4;
        w.resetsLink = true;
        // The S_OEM code back, read again at the link reset.
        w.after = [this, before = ecu->eeprom()] { ecu->eeprom() = before; };
        w.open = [this] {
            Ident* window = open<Ident>();
            EXPECT_TRUE(idle(window, 10000));
            return window;
        };
        w.start = [] {
            auto* window = FindWindow<Ident>();
            const char* parts[5] = {"F", "G", "HJK", "07", "H"};
            QTest::mouseClick(window->DatiCentr[0], Qt::LeftButton);
            for (const char* part : parts) {
                QWidget* box = QApplication::focusWidget();
                QTest::keyClick(box, Qt::Key_End);
                for (int k = 0; k < 3; ++k)
                    QTest::keyClick(box, Qt::Key_Backspace);
                QTest::keyClicks(box, part);
                QTest::keyClick(box, Qt::Key_Return);
            }
            EXPECT_EQ(QApplication::focusWidget(), window->Salva);
            Press(Qt::Key_F1);
        };
        w.refused = 232;
        w.refusedBoxes = {Txt(232)};
        w.unanswered = 858;
        w.settled = [](Found f) { return f == Found::Unread ? 906 : 905; };
        const auto name = [](const QString& part, const char* cells) {
            return QStringLiteral("%1, %2 (%3)").arg(CaptionOf(611), part, Eeprom(cells));
        };
        w.notice = [name](Found f) {
            const QString sensor = name(CaptionOf(614), "368");
            switch (f) {
            case Found::Written:
                return QStringList{Txt(944).arg(name(CaptionOf(302) + " / " + CaptionOf(303), "46-47"), "FG"),
                                   Txt(944).arg(name(CaptionOf(612), "182-184"), "HJK"),
                                   Txt(944).arg(name(CaptionOf(613), "250-251"), "07"), Txt(944).arg(sensor, "H")}
                    .join("\n");
            case Found::NotWritten: return Txt(943).arg(sensor, "S", "H");
            case Found::Unread: break;
            }
            return Txt(904).arg(sensor);
        };
        w.shows = [](TavoDialog* window, Found f) {
            auto* ident = static_cast<Ident*>(window);
            QStringList boxes;
            for (QLineEdit* box : ident->DatiCentr) {
                boxes << box->text().trimmed();
                expectWhole(box);
            }
            const QString sensor = f == Found::Written ? "H" : f == Found::NotWritten ? "S" : "?";
            EXPECT_EQ(boxes.join('|'), "F|G|HJK|07|" + sensor);
        };
        return w;
    }

    static QString CaptionOf(int text) { return vb::Trim(Txt(text)).chopped(1).trimmed(); }
};

} // namespace

// Noise in the form of an acknowledgement 0.4 s after the last frame; the
// ECU, which never wrote it, refuses it 4 s after the request. The write
// first passes for done; the refusal, which no request awaits, puts it in
// doubt: the ECU is read back, and the window and the notice say what it
// holds, or that it could not be read when the read-back gets no answer
// either. (The identification write resets the link at its end: see the
// test after this one.)
TEST_F(TransferDoubts, NoiseLikeAnAcknowledgementThenTheEcusRefusal)
{
    for (bool readFails : {false, true})
        for (const Write& w : {programming(), initialising()})
            noiseLikeAnAcknowledgementThenTheEcusRefusal(w, readFails);
}

TEST_F(SoemTransferDoubts, NoiseLikeAnAcknowledgementThenTheEcusRefusal)
{
    for (bool readFails : {false, true})
        for (const Write& w : {programmingPlate(), savePlate()})
            noiseLikeAnAcknowledgementThenTheEcusRefusal(w, readFails);
}

// The identification write taken for done on noise resets the link at its
// end, as every identification write does; the ECU's refusal of its last
// frame comes 4 s after the request, after the reset. The write is still
// watched: it is read back, and the notice says what the ECU holds.
TEST_F(SoemTransferDoubts, AnIdentificationTakenForDoneIsStillWatchedAfterItsLinkReset)
{
    const Write w = identification();
    QPointer<TavoDialog> window(w.open());
    ecu->sim.setFault(EcuSim::Fault::NoReply, 1, int(w.frames) - 1);
    const qint64 at = startUntilHit(w, window);
    runTo(at + 400);
    ecu->sim.sendRaw(Reply(w.letter, "ok"));
    ASSERT_TRUE(ecu->runUntil([&] { return window.isNull(); }, 5000)) << "the link reset closes the window";
    runTo(at + 4000);
    ecu->sim.sendRaw(Reply(w.letter, "no"));
    ASSERT_TRUE(noticed(kDoubtHead, 30000)) << told.join(" | ").toStdString();
    told.removeAll(Txt(334));
    ASSERT_FALSE(told.isEmpty());
    // Its four frames read back: the first three written, the last not.
    const QStringList written = w.notice(Found::Written).split('\n');
    EXPECT_EQ(told.last(), QStringList({Txt(kDoubtHead), written[0], written[1], written[2], w.notice(Found::NotWritten)}).join('\n'));
    w.after();
}

// Noise in the form of a refusal 0.3 s after the last frame; the ECU's own
// acknowledgement 6 s late. The refusal is told at once; the late
// acknowledgement, which no request awaits, puts it in doubt, and the
// read-back finds the write done: the window says so, and the
// identification's boxes show the code the ECU holds.
TEST_F(TransferDoubts, NoiseLikeARefusalThenTheLateAcknowledgement)
{
    for (const Write& w : {programming(), initialising()})
        noiseLikeARefusalThenTheLateAcknowledgement(w);
}

TEST_F(SoemTransferDoubts, NoiseLikeARefusalThenTheLateAcknowledgement)
{
    for (const Write& w : {programmingPlate(), savePlate(), identification()})
        noiseLikeARefusalThenTheLateAcknowledgement(w);
}

// No answer at all to the last frame. A single write says that it may or
// may not be written and is read back (the ECU never wrote it); when the
// read gets no answer either, what the ECU holds is unknown. A write of
// several frames says that the ECU memory may be only partly written, and
// never passes for done.
TEST_F(TransferDoubts, NoAnswerLeavesTheMemoryPartlyWritten)
{
    for (const Write& w : {programming(), initialising()}) {
        SCOPED_TRACE(w.name);
        QPointer<TavoDialog> window(w.open());
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1, int(w.frames) - 1);
        const qint64 at = startUntilHit(w, window);
        bool done = false;
        ASSERT_TRUE(ecu->runUntil(
            [&] {
                done = done || window->Segnalazione->text() == Txt(w.done);
                return idle(window, 0) && !told.isEmpty();
            },
            6000));
        EXPECT_GE(TestClock::Now() + 10, at + kCommandTimeoutMs) << "not before its time-out";
        EXPECT_EQ(told, QStringList{Txt(853) + "\n" + Txt(855)});
        settle();
        EXPECT_FALSE(done);
        EXPECT_NE(window->Segnalazione->text(), Txt(w.done));
        EXPECT_EQ(told.size(), 1);
        close(w, window);
    }
}

TEST_F(SoemTransferDoubts, NoAnswerIsReadBack)
{
    for (bool readFails : {false, true}) {
        for (const Write& w : {savePlate(), identification()}) {
            SCOPED_TRACE(w.name + (readFails ? ", the read-back unanswered" : ""));
            QPointer<TavoDialog> window(w.open());
            ecu->sim.setFault(EcuSim::Fault::NoReply, readFails ? 2 : 1, int(w.frames) - 1);
            const qint64 at = startUntilHit(w, window);
            ASSERT_TRUE(ecu->runUntil([&] { return window && window->Segnalazione->text() == Txt(w.unanswered); }, 6000));
            EXPECT_GE(TestClock::Now() + 10, at + kCommandTimeoutMs) << "not before its time-out";
            expectWhole(window->Segnalazione);
            ASSERT_TRUE(noticed(kNoAnswerHead, 12000)) << told.join(" | ").toStdString();
            ASSERT_TRUE(window) << "the window stays to show what the ECU holds";
            const Found found = readFails ? Found::Unread : Found::NotWritten;
            EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(found)));
            expectWhole(window->Segnalazione);
            w.shows(window, found);
            told.removeAll(Txt(334));
            EXPECT_EQ(told, QStringList{Txt(kNoAnswerHead) + "\n" + w.notice(found)});
            close(w, window);
        }
    }
}

// A reply 9 s late: from half a second after the request the window says
// that the ECU's answer is waited for, in a text that fits its line.
TEST_F(SoemTransferDoubts, ALateReplyIsWaitedForOnScreen)
{
    for (const Write& w : {programming(), programmingPlate(), initialising(), savePlate(), identification()}) {
        SCOPED_TRACE(w.name);
        QPointer<TavoDialog> window(w.open());
        ecu->sim.setLateDelay(9000);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1, int(w.frames) - 1);
        const qint64 at = startUntilHit(w, window);
        for (int after : {1000, 2500, 4000}) {
            SCOPED_TRACE(after);
            runTo(at + after);
            EXPECT_EQ(window->Segnalazione->text(), Txt(kWaitingForAnswer));
            expectWhole(window->Segnalazione);
        }
        ASSERT_TRUE(ecu->runUntil([&] { return !window || idle(window, 0); }, 20000));
        if (window) {
            EXPECT_NE(window->Segnalazione->text(), Txt(w.done));
        }
        settle();
        close(w, window);
    }
}

// A healthy line: the programming and the initialising take the test
// clock's time they took before writes could be put in doubt.
TEST_F(TransferDoubts, AHealthyProgrammingAndInitialisingTakeNoLonger)
{
    struct Case {
        Write w;
        qint64 before; // ms on the tests' clock
    };
    for (const Case& c : {Case{programming(), 3100}, Case{initialising(), 3090}}) {
        SCOPED_TRACE(c.w.name);
        QPointer<TavoDialog> window(c.w.open());
        const qint64 at = TestClock::Now();
        c.w.start();
        ASSERT_TRUE(ecu->runUntil([&] { return idle(window, 0) && window->Segnalazione->text() == Txt(c.w.done); }, 30000));
        const qint64 spent = TestClock::Now() - at;
        RecordProperty(c.w.name, int(spent));
        std::printf("%s: %lld ms\n", c.w.name.c_str(), static_cast<long long>(spent));
        if (c.before) {
            EXPECT_LE(spent, c.before * 105 / 100);
        }
        close(c.w, window);
    }
}

// What the windows say of a write put in doubt, and of the waits before
// it, stands whole in their status lines in every language: the wait for
// an answer and for a late reply, the read-back under way, and what it
// found.
TEST(TransferDoubtTexts, StandWholeInTheStatusLines)
{
    struct Case {
        const char* window;
        std::function<TavoDialog*()> open;
        std::vector<int> texts;
    };
    const std::vector<int> waits = {882, 894, 895};
    const Case cases[] = {
        {"Programma", [] { return new Programma(); }, {316, 317}},
        {"InEEPROM", [] { return new InEEPROM(); }, {458, 459}},
        {"Infile", [] { return new Infile(); }, {312, 863, 866}},
        {"Ident", [] { return new Ident(); }, {232, 858, 905, 906}},
    };
    for (int language = 1; language <= 4; ++language) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.window) + " " + std::to_string(language));
            TestEnv env("ZED");
            S.LanguageIndex = language;
            S.EcuVariant = 1;
            TavoDialog* w = ShowActive(c.open());
            std::vector<int> texts = waits;
            texts.insert(texts.end(), c.texts.begin(), c.texts.end());
            for (int text : texts) {
                w->SayText(text == 894 ? Txt(894).arg(30) : Txt(text));
                ASSERT_FALSE(w->Segnalazione->text().isEmpty()) << text;
                expectWhole(w->Segnalazione);
            }
            delete w;
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
