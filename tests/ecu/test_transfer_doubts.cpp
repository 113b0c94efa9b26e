// The writes of the ECU memory transfers whose answer cannot be trusted,
// through their windows on the tests' clock: the programming (its blocks,
// and for an S_OEM ECU the numberplate after them), the initialising, the
// archive save's numberplate write and the identification write.
// - Noise in the form of an acknowledgement, the ECU's own refusal later.
// - Noise in the form of a refusal, the ECU's acknowledgement 6 s late.
// - No answer at all; and the read-back of the write failing too.
// - A reply 9 s late: the wait is said.
// - Noise as the read-back goes out, or after it; the ECU silent for it.
// - The numberplate of an earlier save read back after a later save.
// The ECU is read back wherever a later reply or a missing answer put a
// write in doubt: the window says what the read found, never success that
// the ECU does not hold, and the notice names what was in doubt the way the
// technician knows it. A healthy programming and initialising take no
// longer than they did.
#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/ReadBack.h"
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

constexpr int kWaitingForAnswer = 882, kChecking = 895, kDoubtHead = 896, kNoAnswerHead = 897, kNotReadHead = 946,
              kOutOfStepHead = 984;

// What a read-back found of the write hit. LastUnread: the read of the write
// hit got no answer (those read before it stand).
enum class Found { Written, NotWritten, Unread, LastUnread };

// EEPROM cells as the notices name them: as the memory viewers label
// addresses, in hex.
QString Eeprom(const char* cells)
{
    return Txt(898).arg(cells);
}

// A write of the transfers as the technician makes it, and what its window
// and the notice say of it.
struct Write {
    std::string name;
    int op = 0;                         // how the notice names it
    char letter = 'i';                  // the letter of its replies
    size_t frames = 1;                  // the frames it sends; the last one is hit
    QByteArray hitRead;                 // the read-back of the write hit
    std::function<TavoDialog*()> open;  // its window, opened and ready
    std::function<void()> start;        // the technician starts it
    int done = 0;                       // the window once the ECU took it whole
    int refused = 0;                    // a refusal told
    QStringList refusedBoxes;           // ... and the boxes that tell it
    std::function<int(Found)> settled;  // the window after the read-back
    std::function<QString(Found)> notice; // the notice's lines after its head
    // The whole notice under head `head`, where it is more than one part.
    std::function<QString(int head, Found)> parts;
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

    // The notice of a read-back of `w` under head `head` (896, 897, 946),
    // which names its operation.
    static QString noticeOf(const Write& w, int head, Found f)
    {
        return w.parts ? w.parts(head, f) : Txt(head).arg(Txt(w.op)) + "\n" + w.notice(f);
    }

    // A notice of a read-back of `w` (its head `head`) has been told.
    bool noticed(const Write& w, int head, qint64 ms)
    {
        const QString start = Txt(head).arg(Txt(w.op)) + "\n";
        return ecu->runUntil(
            [this, start] {
                return std::any_of(told.begin(), told.end(), [&start](const QString& t) { return t.startsWith(start); });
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
        // The question whether to overwrite the image saved before.
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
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
        const int head = readFails ? kNotReadHead : kDoubtHead;
        ASSERT_TRUE(noticed(w, head, 30000)) << told.join(" | ").toStdString();
        const Found found = readFails ? Found::Unread : Found::NotWritten;
        EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(found)));
        expectWhole(window->Segnalazione);
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        EXPECT_EQ(told, QStringList{noticeOf(w, head, found)});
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
        // When the ECU sends its late acknowledgement: the doubt.
        qint64 lateAt = -1;
        const QByteArray late = Reply(w.letter, "ok");
        QMetaObject::Connection watch = QObject::connect(&ecu->sim, &EcuSim::frameSent, [&](const QByteArray& f) {
            if (lateAt < 0 && f == late && TestClock::Now() >= at + 5000)
                lateAt = TestClock::Now();
        });
        runTo(at + 300);
        ecu->sim.sendRaw(Reply(w.letter, "12"));
        ASSERT_TRUE(ecu->runUntil([&] { return window && window->Segnalazione->text() == Txt(w.refused); }, 1000))
            << "the refusal told at once: " << (window ? window->Segnalazione->text() : "(closed)").toStdString();
        ecu->run(100);
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        EXPECT_EQ(told, w.refusedBoxes);
        const bool toldInTime = noticed(w, kDoubtHead, 30000);
        QObject::disconnect(watch);
        ASSERT_TRUE(toldInTime) << told.join(" | ").toStdString();
        EXPECT_GE(TestClock::Now(), at + 6000);
        // Read back at the pace of a readout, a programming's 28 blocks too.
        ASSERT_GE(lateAt, 0);
        EXPECT_LE(TestClock::Now() - lateAt, 3500);
        ASSERT_TRUE(window) << "the window stays to show what the ECU holds";
        EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(Found::Written)));
        expectWhole(window->Segnalazione);
        w.shows(window, Found::Written);
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        EXPECT_EQ(told.mid(w.refusedBoxes.size()), QStringList{noticeOf(w, kDoubtHead, Found::Written)});
        close(w, window);
    }

    // Line noise as the read-back goes out, or after it: a reply of its
    // letter that the ECU never sent, the ECU's own reply after it.
    struct ReadNoise {
        const char* name;
        enum Kind { None, Short, Whole, Letter } noise = None; // "l00", a reply's whole length, "l" alone
        int realAfter = 0;     // the ECU's reply this long after the read reached it (< 0: none)
        bool settled = false;  // the noise once the read-back has settled instead
    };

    // The write is refused by noise and acknowledged by the ECU 6 s late,
    // which has it read back: its window and the notice end with what the
    // ECU holds, whatever noise met the read of the write hit, and no word of
    // a read the noise voided stays. (Noise of the whole reply's form that
    // the line then leaves quiet stands for a read until the ECU's own reply
    // voids it: what was told of it is then replaced. A read voided more
    // than twice gives up: the ECU could not be read back.)
    void noiseDuringTheReadBack(const Write& w, const ReadNoise& c)
    {
        SCOPED_TRACE(w.name + ": " + c.name);
        QPointer<TavoDialog> window(w.open());
        ecu->sim.setLateDelay(6000);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1, int(w.frames) - 1);
        const char letter = w.hitRead.startsWith('R') ? 'r' : 'l';
        const int count = w.hitRead.right(3).toInt();
        int reads = 0;
        qint64 readAt = -1;
        QMetaObject::Connection atRead =
            QObject::connect(&ecu->sim, &EcuSim::commandReceived, [&](const QByteArray& body) {
                if (body != w.hitRead || ++reads > 1)
                    return;
                readAt = TestClock::Now();
                if (c.settled)
                    return;
                switch (c.noise) {
                case ReadNoise::None: break;
                case ReadNoise::Short: ecu->sim.sendRaw(Reply(letter, "00")); break;
                case ReadNoise::Whole: ecu->sim.sendRaw(Reply(letter, QByteArray(2 * count, '0'))); break;
                case ReadNoise::Letter: ecu->sim.sendRaw(QByteArray("\x02") + letter + '\x03'); break;
                }
                if (c.realAfter < 0) {
                    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                } else if (c.realAfter > 0) {
                    ecu->sim.setLateDelay(c.realAfter);
                    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
                }
            });
        const qint64 at = startUntilHit(w, window);
        runTo(at + 300);
        ecu->sim.sendRaw(Reply(w.letter, "12"));
        ASSERT_TRUE(ecu->runUntil([&] { return window && window->Segnalazione->text() == Txt(w.refused); }, 1000));
        const auto settled = [&](qint64 ms) {
            return ecu->runUntil(
                [&] {
                    return readAt >= 0 && TestClock::Now() > readAt + std::max(c.realAfter, 0) + 500
                           && S.PendingCommand == PendIdle && !ReadBackWaiting();
                },
                ms);
        };
        ASSERT_TRUE(settled(40000)) << reads;
        if (c.settled) {
            ecu->run(1000);
            ecu->sim.sendRaw(Reply(letter, "00"));
            ecu->run(200);
            ASSERT_TRUE(settled(20000));
        }
        ecu->run(2500); // a late reply of the ECU's would have come by now
        ASSERT_TRUE(settled(20000));
        QObject::disconnect(atRead);

        const bool silent = c.realAfter < 0;
        const bool voids = !silent && (c.noise == ReadNoise::Short || c.noise == ReadNoise::Whole || c.settled);
        if (voids)
            EXPECT_TRUE(reads == 2 || reads == 3) << reads << " reads: voided and read again, at most twice";
        else
            EXPECT_EQ(reads, 1);
        ASSERT_TRUE(window) << "the window stays to show what the ECU holds";
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        const QStringList notices = told.mid(w.refusedBoxes.size());
        ASSERT_FALSE(notices.isEmpty());
        const QString notRead = Txt(kNotReadHead).arg(Txt(w.op));
        // (A notice that replaces one read is headed with the correction.)
        QString last = notices.last();
        if (notices.size() > 1) {
            EXPECT_TRUE(last.startsWith(AsTold({}, true))) << last.toStdString();
            last.remove(0, AsTold({}, true).size());
        }
        if (voids && last.startsWith(notRead)) {
            // Given up: no line states a value.
            for (const QString& line : last.split('\n'))
                EXPECT_TRUE(line.isEmpty() || line == notRead || line == Txt(855) || line.endsWith(Txt(942).arg(""))
                            || line.endsWith(Txt(904).arg("")))
                    << line.toStdString();
            EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(Found::Unread)));
        } else {
            const Found found = silent ? Found::LastUnread : Found::Written;
            EXPECT_EQ(last, noticeOf(w, silent ? kNotReadHead : kDoubtHead, found));
            EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(found)));
            w.shows(window, found);
        }
        expectWhole(window->Segnalazione);
        // Only noise in the whole form of the read's reply, with the line
        // quiet after it, is ever told before the ECU's own reply replaces it.
        const bool wholeForm = c.noise == ReadNoise::Whole || (c.noise == ReadNoise::Short && count == 1);
        if (!(wholeForm && c.realAfter > kQuietLineMs)) {
            EXPECT_EQ(notices.size(), 1) << notices.join(" | ").toStdString();
        }
        close(w, window);
        // The windows of this case's writes end: the next case's late reply
        // is evidence against its own writes alone.
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
        told.clear();
    }

    static const std::vector<ReadNoise>& readNoises()
    {
        static const std::vector<ReadNoise> cases = {
            {"l00 as it goes out, the reply 0.1 s later", ReadNoise::Short, 100},
            {"l00 as it goes out, the reply 2 s later", ReadNoise::Short, 2000},
            {"a whole reply of noise as it goes out, the reply 0.1 s later", ReadNoise::Whole, 100},
            {"a whole reply of noise as it goes out, the reply 1 s later", ReadNoise::Whole, 1000},
            {"the letter alone as it goes out, the reply 0.1 s later", ReadNoise::Letter, 100},
            {"the ECU silent for the read-back", ReadNoise::None, -1},
            {"l00 once the read-back has settled", ReadNoise::Short, 0, true},
        };
        return cases;
    }

    // ---- the writes

    Write programming()
    {
        Write w;
        w.name = "programming";
        w.op = 970;
        w.frames = 28;
        w.hitRead = "L496016";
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
                return Txt(940).arg(Eeprom("0000H-00FFH, 0140H-01EFH")) + "\n" + Txt(941).arg(Eeprom("01F0H-01FFH")) + "\n" + Txt(855);
            case Found::LastUnread:
                return Txt(940).arg(Eeprom("0000H-00FFH, 0140H-01EFH")) + "\n" + Txt(942).arg(Eeprom("01F0H-01FFH")) + "\n" + Txt(855);
            case Found::Unread: break;
            }
            return Txt(942).arg(Eeprom("0000H-00FFH, 0140H-01FFH")) + "\n" + Txt(855);
        };
        return w;
    }

    Write initialising()
    {
        Write w = programming();
        w.name = "initialising";
        w.op = 971;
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
        return QStringLiteral("%1 (%2 0123H-012CH)").arg(vb::Trim(Txt(329)).chopped(1).trimmed(), memory);
    }
    static QString characters(const QByteArray& bytes) { return vb::FromCp1252(bytes); }

    Write programmingPlate()
    {
        Write w = programming();
        w.name = "programming's numberplate";
        w.frames = 29;
        w.hitRead = "L291010";
        const QString held = characters(ecu->eeprom().mid(291, 10));
        // The blocks, read back as acknowledged, are told only when they
        // could not be read: then as a part of their own.
        w.notice = [held](Found f) {
            const QString name = plateName("EEPROM");
            switch (f) {
            case Found::Written: return Txt(944).arg(name, "AB12      ");
            case Found::NotWritten: return Txt(943).arg(name, held, "AB12      ") + "\n" + Txt(855);
            case Found::Unread:
            case Found::LastUnread: break;
            }
            return Txt(904).arg(name);
        };
        w.parts = [notice = w.notice](int head, Found f) {
            const QString plate = Txt(head).arg(Txt(970)) + "\n" + notice(f);
            if (f != Found::Unread)
                return plate;
            return Txt(head).arg(Txt(970)) + "\n" + Txt(942).arg(Eeprom("0000H-00FFH, 0140H-01FFH")) + "\n" + Txt(855) + "\n\n" + plate;
        };
        return w;
    }

    Write savePlate()
    {
        Write w;
        w.name = "save's numberplate";
        w.op = 969;
        w.letter = 'w';
        w.frames = 33;
        w.hitRead = "R291010";
        w.open = [this] {
            Infile* window = open<Infile>();
            TypeCard(window);
            return window;
        };
        w.start = [] { Press(Qt::Key_F1); };
        w.done = 312;
        w.refused = 863;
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
        w.op = 979;
        w.frames = 4;
        w.hitRead = "L368001";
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
            TypeIdentificationCode(window);
            EXPECT_EQ(QApplication::focusWidget(), window->Salva);
            Press(Qt::Key_F1);
        };
        w.refused = 232;
        w.refusedBoxes = {Txt(232)};
        w.settled = [](Found f) { return f == Found::Unread || f == Found::LastUnread ? 906 : 905; };
        const auto name = [](const QString& part, const char* cells) {
            return QStringLiteral("%1, %2 (%3)").arg(CaptionOf(611), part, Eeprom(cells));
        };
        w.notice = [name](Found f) {
            const QString sensor = name(CaptionOf(614), "0170H");
            switch (f) {
            case Found::Written: return QStringLiteral("The ECU holds all 4 values as written.");
            // (The advice names the window's store button.)
            case Found::NotWritten:
                return Txt(943).arg(sensor, "S", "H")
                       + "\nWhere a box no longer shows the value wanted, enter it again, then press \"Store\".";
            // The parts as written in one line, after what matters.
            case Found::LastUnread: return Txt(904).arg(sensor) + "\nThe ECU holds the other 3 values as written.";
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
    ASSERT_TRUE(noticed(w, kDoubtHead, 30000)) << told.join(" | ").toStdString();
    told.removeAll(Txt(334) + "\nFiat Panda AB12");
    ASSERT_FALSE(told.isEmpty());
    // Its four frames read back: the first three written (one line for
    // them), the last not.
    const QStringList notWritten = w.notice(Found::NotWritten).split('\n');
    EXPECT_EQ(told.last(), QStringList({Txt(kDoubtHead).arg(Txt(w.op)), notWritten[0],
                                        "The ECU holds the other 3 values as written.", notWritten[1]})
                               .join('\n'));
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

// Noise during the read-back of a write in doubt (see noiseDuringTheReadBack):
// no value from a reply that may have been noise is shown or stated as what
// the ECU holds.
TEST_F(TransferDoubts, NoiseDuringTheReadBackIsNeverTakenForWhatTheEcuHolds)
{
    for (const Write& w : {programming(), initialising()})
        for (const ReadNoise& c : readNoises())
            noiseDuringTheReadBack(w, c);
}

TEST_F(SoemTransferDoubts, NoiseDuringTheReadBackIsNeverTakenForWhatTheEcuHolds)
{
    for (const Write& w : {programmingPlate(), savePlate(), identification()})
        for (const ReadNoise& c : readNoises())
            noiseDuringTheReadBack(w, c);
}

// A save's numberplate write taken for done on noise; the ECU's refusal of
// it 3 s later, while a second save with another numberplate runs. A read
// of the first goes after the second went out: where the ECU refused the
// second (it changed nothing), the first is read back and the notice says
// what the ECU holds; where the ECU accepted the second, that read would
// tell of the second alone, so the first is not read, nor told. Either way
// the save window keeps the second save's result.
TEST_F(SoemTransferDoubts, ASettlementLeavesTheResultOfALaterSave)
{
    for (bool secondRefused : {false, true}) {
        SCOPED_TRACE(secondRefused ? "the second numberplate refused" : "the second numberplate accepted");
        auto* w = static_cast<Infile*>(savePlate().open());
        const QByteArray before = ecu->ram().mid(291 - 64, 10);
        told.clear();
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 32); // the first numberplate: the ECU is slow to refuse it
        received.clear();
        Press(Qt::Key_F1);
        ASSERT_TRUE(ecu->runUntil([this] { return received.size() >= 33; }, 30000));
        const qint64 at = received[32];
        runTo(at + 400);
        ecu->sim.sendRaw(Reply('w', "ok"));
        ASSERT_TRUE(says(w, 312, 2000)) << w->Segnalazione->text().toStdString();

        // The second save at once: another numberplate typed over the first.
        QLineEdit* plate = w->Inf_Scheda[8];
        QTest::mouseClick(plate, Qt::LeftButton);
        ASSERT_TRUE(plate->hasFocus());
        QTest::keyClick(plate, Qt::Key_End);
        for (int k = 0; k < 5; ++k)
            QTest::keyClick(plate, Qt::Key_Backspace);
        QTest::keyClicks(plate, "XB222");
        ASSERT_EQ(plate->text(), "XB222");
        if (secondRefused)
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 32);
        Press(Qt::Key_F1);
        runTo(at + 3400);
        ASSERT_EQ(S.PendingCommand, PendArchiveRead) << "the second save runs";
        ecu->sim.sendRaw(Reply('w', "no"));
        ASSERT_TRUE(ecu->runUntil([this, w] { return idle(w, 0) && !ReadBackWaiting(); }, 30000))
            << w->Segnalazione->text().toStdString();
        ecu->run(1000);
        // (The questions whether to overwrite the image saved before.)
        told.removeIf([](const QString& box) { return box.startsWith(Txt(334) + "\n"); });
        if (secondRefused) {
            EXPECT_EQ(ecu->ram().mid(291 - 64, 10), before);
            EXPECT_EQ(w->Segnalazione->text(), Txt(863)) << "the second save's result";
            EXPECT_EQ(told, QStringList{Txt(kDoubtHead).arg(Txt(969)) + "\n"
                                        + Txt(943).arg(plateName("RAM"), characters(before), "AB12      ")});
        } else {
            // The second covers the first: only its own answer tells.
            EXPECT_EQ(ecu->ram().mid(291 - 64, 10), "XB222     ");
            EXPECT_EQ(w->Segnalazione->text(), Txt(312)) << "the second save's result";
            EXPECT_EQ(told, QStringList()) << told.join(" | ").toStdString();
        }
        expectWhole(w->Segnalazione);
        QPointer<TavoDialog> gone(w);
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
        ecu->sim.clearFaults();
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
    }
}

// The numberplate write that ends a programming gets no answer, or a
// self-calibration cuts it: it is read back, as any single write, and the
// one notice says what the ECU holds. Held as written, the programming is
// complete, and nothing says that the memory may be partly written.
TEST_F(SoemTransferDoubts, TheProgrammingsNumberplateCutIsReadBack)
{
    struct Case {
        const char* name;
        bool selfCalibration;
        bool held; // the ECU holds the numberplate (its acknowledgement lost)
    };
    const Case cases[] = {
        {"no answer, the numberplate held", false, true},
        {"no answer, the numberplate not held", false, false},
        {"a self-calibration as it is written, the numberplate held", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray plateBefore = ecu->eeprom().mid(291, 10);
        if (c.held)
            ecu->eeprom().replace(291, 10, "AB12      ");
        const Write w = programmingPlate();
        QPointer<TavoDialog> window(w.open());
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 28);
        QMetaObject::Connection cut;
        if (c.selfCalibration)
            cut = QObject::connect(&ecu->sim, &EcuSim::commandReceived, [this](const QByteArray& body) {
                if (body.startsWith("I291010")) // a live frame the line turned into 'T'
                    ecu->sim.sendRaw("\x02T104202800004415211900000214\x03");
            });
        startUntilHit(w, window);
        const QString notice = c.held ? Txt(947).arg(Txt(970))
                                      : Txt(kNoAnswerHead).arg(Txt(970)) + "\n"
                                            + Txt(943).arg(plateName("EEPROM"), characters(plateBefore), "AB12      ")
                                            + "\n" + Txt(855);
        ASSERT_TRUE(ecu->runUntil([&] { return told.contains(notice) && !ReadBackWaiting(); }, 40000))
            << told.join(" | ").toStdString();
        QObject::disconnect(cut);
        ecu->run(1000);
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        EXPECT_EQ(told, QStringList{notice}) << "one verdict, and no box of the cut";
        EXPECT_TRUE(S.CutWriteNotice.isEmpty()) << S.CutWriteNotice.toStdString();
        if (c.selfCalibration) {
            EXPECT_TRUE(window.isNull()) << "closed with the side windows";
        } else {
            ASSERT_FALSE(window.isNull());
            EXPECT_EQ(window->Segnalazione->text(), Txt(c.held ? 316 : 317));
        }
        ecu->eeprom().replace(291, 10, plateBefore);
        if (window)
            close(w, window);
        else
            settle();
        ecu->sim.clearFaults();
        told.clear();
    }
}

// The last block taken for written on noise in an acknowledgement's form;
// the ECU, which never wrote it, refuses it at once, before the numberplate
// goes out. The blocks are read back while the numberplate waits (the last
// one found not as sent), then the numberplate is written and acknowledged:
// the window says that the programming is not correct, as the notice does,
// and never that it was achieved. Where noise in a read reply's form comes
// as the numberplate goes out (its acknowledgement late), the blocks are
// read again after it: till their verdict the window says only that.
TEST_F(SoemTransferDoubts, ABlockFoundNotAsSentBeforeTheNumberplateIsNeverToldDone)
{
    for (bool readAgain : {false, true}) {
        SCOPED_TRACE(readAgain ? "the blocks read again after the numberplate" : "the blocks read back once");
        const QByteArray before = ecu->eeprom();
        QPointer<TavoDialog> window(programmingPlate().open());
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 27);
        const qint64 at = startUntilHit(programming(), window);
        // What the window says once the numberplate has reached the ECU,
        // beside the waits for its answer.
        bool plateSent = false;
        QStringList seen;
        const auto look = [&] {
            const QString now = window->Segnalazione->text();
            if (plateSent && !now.isEmpty() && now != Txt(kWaitingForAnswer) && (seen.isEmpty() || seen.last() != now))
                seen << now;
        };
        QMetaObject::Connection watch =
            QObject::connect(&ecu->sim, &EcuSim::commandReceived, [&](const QByteArray& body) {
                if (!body.startsWith("I291"))
                    return;
                plateSent = true;
                if (readAgain)
                    ecu->sim.sendRaw(Reply('l', QByteArray(32, '0')));
            });
        runTo(at + 50);
        ecu->sim.sendRaw(Reply('i', "ok"));
        runTo(at + 100);
        ecu->sim.sendRaw(Reply('i', "no"));
        if (readAgain) {
            ecu->sim.setLateDelay(2000);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1, 28); // the numberplate, after the blocks' 28 reads
        }
        const size_t reads = readAgain ? 2 * 28 : 28;
        ASSERT_TRUE(ecu->runUntil(
            [&] {
                look();
                return received.size() >= 29 + reads && idle(window, 0) && !ReadBackWaiting();
            },
            40000))
            << received.size() << " " << window->Segnalazione->text().toStdString();
        settle();
        ecu->run(1000);
        look();
        QObject::disconnect(watch);
        EXPECT_EQ(ecu->eeprom().mid(291, 10), "AB12      ") << "the numberplate written after the blocks' read-back";
        EXPECT_EQ(seen, readAgain ? QStringList({Txt(kChecking), Txt(317)}) : QStringList{Txt(317)});
        expectWhole(window->Segnalazione);
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        EXPECT_EQ(told, QStringList{Txt(kDoubtHead).arg(Txt(970)) + "\n" + programming().notice(Found::NotWritten)});
        close(programmingPlate(), window);
        // The windows of this case's writes end: the next case's noise is
        // evidence against its own writes alone.
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
        ecu->eeprom() = before;
        told.clear();
    }
}

// No answer at all to the last frame. A single write is read back (the ECU
// never wrote it), its window saying so until the read-back's notice gives
// its one verdict; when the read gets no answer either, what the ECU holds
// is unknown. A write of the memory's blocks says that the ECU memory may be
// only partly written, and never passes for done.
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
            ASSERT_TRUE(ecu->runUntil([&] { return window && window->Segnalazione->text() == Txt(kChecking); }, 6000));
            EXPECT_GE(TestClock::Now() + 10, at + kCommandTimeoutMs) << "not before its time-out";
            expectWhole(window->Segnalazione);
            const int head = readFails ? kNotReadHead : kNoAnswerHead;
            ASSERT_TRUE(noticed(w, head, 12000)) << told.join(" | ").toStdString();
            ASSERT_TRUE(window) << "the window stays to show what the ECU holds";
            const Found found = readFails ? Found::Unread : Found::NotWritten;
            EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(found)));
            expectWhole(window->Segnalazione);
            w.shows(window, found);
            told.removeAll(Txt(334) + "\nFiat Panda AB12");
            EXPECT_EQ(told, QStringList{noticeOf(w, head, found)});
            close(w, window);
        }
    }
}

// The ECU refuses the write's last frame and line noise in an
// acknowledgement's form follows within a millisecond: the replies are out
// of step, and the write is read back. One notice, headed as replies out of
// step (never as a write the ECU did not answer in time), and the window
// says what the ECU holds.
TEST_F(SoemTransferDoubts, RepliesOutOfStepAreToldAsSuch)
{
    for (const Write& w : {savePlate(), identification(), programmingPlate()}) {
        SCOPED_TRACE(w.name);
        QPointer<TavoDialog> window(w.open());
        {
            const AnswerOutOfStep outOfStep(ecu->sim, int(w.frames) - 1);
            startUntilHit(w, window);
            ASSERT_TRUE(noticed(w, kOutOfStepHead, 12000)) << told.join(" | ").toStdString();
        }
        settle();
        ecu->run(kLateReplyMs);
        ASSERT_TRUE(window) << "the window stays to show what the ECU holds";
        EXPECT_EQ(window->Segnalazione->text(), Txt(w.settled(Found::NotWritten)));
        w.shows(window, Found::NotWritten);
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        close(w, window);
    }
}

// The programming's and the initialising's last block refused by the ECU,
// line noise in an acknowledgement's form within a millisecond after it:
// the replies are out of step. One box, headed as replies out of step, says
// what the memory was found to hold; no box of the cut write beside it.
TEST_F(TransferDoubts, TheLastBlockAnsweredOutOfStepHasOneVerdict)
{
    for (const Write& w : {programming(), initialising()}) {
        SCOPED_TRACE(w.name);
        QPointer<TavoDialog> window(w.open());
        {
            const AnswerOutOfStep outOfStep(ecu->sim, int(w.frames) - 1);
            startUntilHit(w, window);
            ASSERT_TRUE(ecu->runUntil([&] { return !told.isEmpty() && idle(window, 0); }, 12000));
        }
        settle();
        ecu->run(kLateReplyMs);
        told.removeAll(Txt(334) + "\nFiat Panda AB12");
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told[0].startsWith(Txt(kOutOfStepHead).arg(Txt(w.op)) + "\n")) << told[0].toStdString();
        close(w, window);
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
        if (window && w.done) {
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
