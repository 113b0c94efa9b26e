// Saving and programming against a simulated ECU that answers late, falls
// silent or goes away: a save or a programming reports success only for the
// ECU's image exactly (save) or for every block sent and acknowledged in
// step (programming); a write the ECU left unanswered is told once the main
// window is back; a refused light-family ECU is read once while it speaks;
// an ECU unplugged while it is written is told, and the port comes back on
// the same link. The long waits (time-outs, late replies, silences) run on
// the tests' clock or are fired, never waited for.
#include "app/Tavo.h"
#include "core/Archives.h"
#include "core/Commands.h"
#include "core/Line.h"
#include "core/FrameCutter.h"
#include "core/Messaggio.h"
#include "core/Serial.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/ArchivedImage.h"
#include "ecu/ClockedProgram.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "platform/CommControl.h"
#include "platform/Dao.h"
#include "platform/System.h"
#include "settings/AutoTar.h"
#include "settings/Imposta.h"
#include "support/Clicks.h"
#include "support/LineEcu.h"
#include "support/PrintTexts.h"
#include "support/SimEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedSelfCal);

using ecusim::EcuSim;
using namespace clocked;

namespace {

class LinkFaults : public ::testing::Test {
protected:
    std::unique_ptr<SimEnv> s;
    QStringList told;

    // The whole program, shown, with the ECU read and identified.
    void SetUp() override
    {
        s = std::make_unique<SimEnv>(QString(), 100);
        ASSERT_TRUE(s->linked);
        s->sim.eeprom() = EcuImage();
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return int(AnswerOk);
        });
        Tavo& main = s->startProgram(10);
        main.show();
        ASSERT_TRUE(WaitFor([] { return S.EcuVariant == 0 && S.PendingCommand == PendIdle && !QApplication::activeModalWidget(); },
                            10000));
        s->sim.clearLog();
    }
    void TearDown() override
    {
        for (TavoDialog* w : {static_cast<TavoDialog*>(FindWindow<Infile>()), static_cast<TavoDialog*>(FindWindow<Programma>())})
            if (w)
                UnloadWindow(w);
        Pump(5);
        SetMessageAnswerer({});
        s.reset();
    }

    template <typename W> W* open() { return ShowActive(new W()); }

    // The window says `textId` once its operation has ended. An answer that
    // waits for a quiet line is given it at once: the simulated ECU sends
    // nothing unasked here, so nothing else can come.
    template <typename W> bool says(W* w, int textId, int ms)
    {
        return WaitFor(
            [w, textId] {
                if (!ReplyWaiting(S.RxBuffer))
                    LineStaysQuiet();
                return w->Segnalazione->text() == Txt(textId) && S.PendingCommand == PendIdle;
            },
            ms);
    }

    // The command the simulator keeps back comes in, the command time-out
    // is fired, and the operation is started again at once: it holds its
    // first frame and a probe goes out (one byte of RAM). The ECU answers in
    // order: the late reply (letter `reply`) comes first and is taken for
    // its own request, the one that timed out; the probe's answer comes
    // after it, and the held frame goes out.
    // `again` sets the line for the operation started again.
    template <typename W> void timeOutWithALateReply(W* w, int failText, char reply, const std::function<void()>& again = {})
    {
        ASSERT_TRUE(WaitFor([this] { return s->sim.commandLog().join('|').contains("(late)"); }, 5000));
        QString late;
        for (const QString& entry : s->sim.commandLog())
            if (entry.endsWith(" (late)"))
                late = entry.chopped(7);
        const QByteArray lostFrame = '\x02' + late.toLatin1() + '\x03';
        Timers().TimeOutComandi.fire();
        ASSERT_TRUE(says(w, failText, 0));
        EXPECT_EQ(Timers().TimeOutComandi.interval(), kCommandTimeoutMs);
        s->sim.clearLog();
        if (again)
            again();
        Press(Qt::Key_F1);
        ASSERT_TRUE(FirstFrameHeld());
        ASSERT_TRUE(WaitFor([this] { return !FirstFrameHeld() && s->sim.commandLog().size() >= 2; }, 5000));
        const QStringList log = s->sim.commandLog();
        EXPECT_EQ(log[0], "R064001") << "the probe, then the held frame";
        // The late reply was taken for the request that timed out.
        const auto& requests = TheLine().record.Requests();
        const auto lost = std::find_if(requests.begin(), requests.end(),
                                       [&lostFrame](const LineRecord::Request& r) { return r.frame == lostFrame; });
        ASSERT_NE(lost, requests.end()) << late.toStdString();
        EXPECT_TRUE(lost->answered);
        EXPECT_EQ(lost->reply.at(1), reply) << lost->reply.toStdString();
    }
};

} // namespace

TEST_F(LinkFaults, ASaveAfterALateBlockReplyArchivesTheEcuImageExactly)
{
    Infile* w = open<Infile>();
    TypeCard(w);

    // The 13th block's reply comes after its time-out, while a save started
    // at once waits for the line to settle.
    Timers().Elaborazione.setInterval(30);
    s->sim.setLateDelay(400);
    s->sim.setFault(EcuSim::Fault::LateReply, 1, 12);
    Press(Qt::Key_F1);
    timeOutWithALateReply(w, 233, 'l');

    // Saved again at once: the late reply is not taken for a block.
    ASSERT_TRUE(says(w, 312, 15000)) << w->Segnalazione->text().toStdString();
    EXPECT_EQ(s->sim.commandLog().size(), 1 + 32) << "the probe and the blocks";
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), EcuSim::toHexImage(s->sim.eeprom()));
    // Nothing is told but the question whether to overwrite the image saved
    // before.
    told.removeAll(Txt(334) + "\nFiat Panda AB12");
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
}

TEST_F(LinkFaults, ProgrammingAfterALateAcknowledgementWritesEveryBlockOnce)
{
    const QByteArray archived = ArchivedBytes();
    AddCard(s->env, "Fiat", "Panda", "AB12", archived);
    const QByteArray before = s->sim.eeprom();
    Programma* w = PickForProgramming(open<Programma>());

    Timers().Elaborazione.setInterval(30);
    s->sim.setLateDelay(400);
    s->sim.setFault(EcuSim::Fault::LateReply, 1, 9);
    Press(Qt::Key_F1);
    // Programmed again at once, and the ECU refuses the last block (after
    // the probe and 27 blocks): the refusal is heard, not lost behind a late
    // acknowledgement, and told as leaving the ECU partly written.
    timeOutWithALateReply(w, 234, 'i', [this] { s->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 28); });

    // The programming that timed out at its 10th block was told at once:
    // the ECU may be partly written.
    const QString partlyWritten = Txt(853) + "\n" + Txt(855);
    ASSERT_TRUE(WaitFor([this] { return !told.isEmpty(); }, 5000));
    EXPECT_EQ(told.first(), partlyWritten);
    told.removeFirst();

    ASSERT_TRUE(says(w, 317, 15000)) << w->Segnalazione->text().toStdString();
    EXPECT_EQ(s->sim.commandLog().size(), 1 + 28) << "the probe and the blocks";
    ASSERT_TRUE(WaitFor([this] { return !told.isEmpty(); }, 5000));
    EXPECT_EQ(told, QStringList{Txt(852) + "\n" + Txt(855)});
    told.clear();

    s->sim.clearLog();
    Press(Qt::Key_F1);
    ASSERT_TRUE(says(w, 316, 15000)) << w->Segnalazione->text().toStdString();
    const QStringList log = s->sim.commandLog();
    ASSERT_EQ(log.size(), 28) << "each block sent once, each acknowledged";
    EXPECT_TRUE(log.first().startsWith("I000016"));
    EXPECT_TRUE(log.last().startsWith("I496016"));
    EXPECT_EQ(s->sim.eeprom(), Programmed(before, archived));
    EXPECT_TRUE(told.isEmpty());
    EXPECT_TRUE(S.CutWriteNotice.isEmpty());
}

TEST_F(LinkFaults, AnEcuUnpluggedWhileProgrammedIsToldAndReadAgainOnItsLink)
{
    AddCard(s->env, "Fiat", "Panda", "AB12", ArchivedBytes());
    Programma* w = PickForProgramming(open<Programma>());
    const QString link = s->env.path("COM1");
    ASSERT_EQ(Telefono().portName(), link);

    // The adapter is pulled after the 10th block.
    QMetaObject::Connection pull = QObject::connect(&s->sim, &EcuSim::commandReceived, &s->sim, [this, &pull] {
        if (s->sim.commandLog().size() == 10) {
            QObject::disconnect(pull);
            QTimer::singleShot(0, &s->sim, [this] { s->sim.close(); });
        }
    });
    Press(Qt::Key_F1);
    ASSERT_TRUE(WaitFor([] { return !Telefono().PortOpen(); }, 5000));
    ASSERT_TRUE(WaitFor([this] { return told.contains(Txt(780)); }, 5000)) << told.join(" | ").toStdString();
    EXPECT_EQ(FindWindow<Programma>(), nullptr);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_TRUE(Timers().Riapertura.enabled());
    Q_UNUSED(w);

    // While the link points nowhere the port stays closed and is tried on
    // that link alone.
    for (int tick = 0; tick < 2; ++tick)
        Timers().Riapertura.fire();
    EXPECT_FALSE(Telefono().PortOpen());
    EXPECT_EQ(Telefono().portName(), link);
    EXPECT_TRUE(Timers().Riapertura.enabled());

    // Plugged back under the same link: the port opens and the ECU is read.
    s->sim.clearLog();
    ASSERT_TRUE(s->sim.open(link));
    ASSERT_TRUE(WaitFor([] { return Telefono().PortOpen(); }, 5000));
    EXPECT_EQ(Telefono().portName(), link);
    EXPECT_TRUE(WaitFor([] { return S.EcuVariant == 0; }, 10000));
    EXPECT_TRUE(s->sim.commandLog().contains("L000016"));
    EXPECT_EQ(told.count(Txt(780)), 1);
}

// ---------------------------------------------------------------- on the tests' clock

// The probes sent since the ECU's frame `from`.
size_t ProbesSince(const LineEcu& ecu, qsizetype from)
{
    const QStringList sent = ecu.sentText().mid(from);
    return size_t(sent.count("R064001") + sent.count("L000001"));
}

// The probes received from `first` on, while a reply `delay` late was
// waited for: one, and another after each one's time-out, never two
// within it.
void ExpectOneProbeAtATime(const std::vector<qint64>& received, size_t first, size_t probes, int delay)
{
    EXPECT_GE(probes, 1u);
    EXPECT_LE(probes, size_t(1 + delay / kProbeTimeoutMs));
    for (size_t k = first + 1; k < first + probes; ++k)
        EXPECT_GE(received[k] - received[k - 1], kProbeTimeoutMs);
}

// A first save's block reply comes 5.5 to 15 s after its request and Save is
// pressed again at once: the second save holds its first frame, counting
// down the seconds it may still wait and saying that Esc gives it up, and a
// probe goes out (another after each one's time-out); the ECU answers in
// order, so the late reply comes first and the probes' answers after it,
// and the save then archives the ECU's image exactly.
TEST_F(ClockedLink, ALateBlockReplyNeverPassesAsAnotherBlockOfASave)
{
    Infile* w = open<Infile>();
    TypeCard(w);
    const QString archived = "ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO";
    const QByteArray image = EcuSim::toHexImage(ecu->sim.eeprom());
    for (int delay = 5500; delay <= 15000; delay += 500) {
        SCOPED_TRACE(delay);
        QFile::remove(env.path(archived));
        ecu->sim.setLateDelay(delay);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1); // block L000016
        received.clear();
        const qsizetype from = ecu->sentText().size();
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, 233, 6000));
        ASSERT_EQ(received.size(), 1u);
        const qint64 lateAt = received.front() + delay;

        Press(Qt::Key_F1); // saved again at once
        ecu->run(50);
        const QString waits = w->Segnalazione->text();
        EXPECT_TRUE(waits == Txt(945).arg(kLateReplyMs / 1000) || waits == Txt(945).arg(kLateReplyMs / 1000 - 1))
            << "the window says that it waits, and how long: " << waits.toStdString();
        expectWhole(w->Segnalazione);
        if (delay >= 7500) {
            // Two seconds on, the window says two seconds less.
            ecu->run(2000);
            EXPECT_EQ(w->Segnalazione->text(), Txt(945).arg(kLateReplyMs / 1000 - 2));
        }
        ASSERT_TRUE(says(w, 312, 30000)) << w->Segnalazione->text().toStdString();
        EXPECT_EQ(env.readFile(archived), image);
        // A probe, and another after each one's time-out till the late reply.
        const size_t probes = ProbesSince(*ecu, from);
        ASSERT_EQ(received.size(), 1u + probes + 32u);
        ExpectOneProbeAtATime(received, 1, probes, delay);
        EXPECT_EQ(ecu->sentText()[from + 1], "R064001") << "the probe";
        EXPECT_GT(received[1 + probes], lateAt) << "nothing of the save asked before the late reply came";
    }
    // Nothing is told but the question whether to overwrite the image saved
    // before.
    told.removeAll(Txt(334) + "\nFiat Panda AB12");
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
}

// The same sweep for programming: the first programming, cut at its 10th
// block, is told at once as leaving the ECU partly written; the second
// waits for the late acknowledgement (5.5 to 27 s after its request: the
// probes' answers come after it, as the ECU answers in order) and programs
// every block once. No programming ever reports success on a reply that
// was not its own.
TEST_F(ClockedLink, ALateAcknowledgementNeverPassesAsAnotherBlockOfAProgramming)
{
    const QByteArray archived = ArchivedBytes();
    AddCard(env, "Fiat", "Panda", "AB12", archived);
    Programma* w = PickForProgramming(open<Programma>());
    const QString memory = Txt(855);
    const QString partlyWritten = Txt(853) + "\n" + memory;
    std::vector<int> delays;
    for (int delay = 5500; delay <= 15000; delay += 500)
        delays.push_back(delay);
    for (int delay : {17000, 21000, 24000, 27000})
        delays.push_back(delay);
    for (int delay : delays) {
        SCOPED_TRACE(delay);
        const QByteArray before = ecu->sim.eeprom();
        ecu->sim.setLateDelay(delay);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1, 9); // the 10th block
        received.clear();
        told.clear();
        const qsizetype from = ecu->sentText().size();
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, 234, 8000));
        ASSERT_EQ(received.size(), 10u);
        const qint64 lateAt = received.back() + delay;
        ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty(); }, 1000));
        EXPECT_EQ(told, QStringList{partlyWritten});

        Press(Qt::Key_F1); // programmed again at once
        ASSERT_TRUE(says(w, 316, 30000)) << w->Segnalazione->text().toStdString();
        const size_t probes = ProbesSince(*ecu, from);
        ASSERT_EQ(received.size(), 10u + probes + 28u);
        ExpectOneProbeAtATime(received, 10, probes, delay);
        EXPECT_EQ(ecu->sentText()[from + 10], "R064001") << "the probe";
        EXPECT_GT(received[10 + probes], lateAt) << "nothing written before the late acknowledgement came";
        EXPECT_EQ(told, QStringList{partlyWritten});
        EXPECT_EQ(ecu->sim.eeprom(), Programmed(before, archived));
        EXPECT_TRUE(S.CutWriteNotice.isEmpty());
        settle();
    }
}

// A programming that waits for the line after a time-out, the ECU
// answering nothing (neither the block nor the probe), is given up by Esc in
// its window (disabled while it runs), as its status line says, or ended by
// a link loss: nothing of it is ever sent, and the window says that nothing
// was written.
TEST_F(ClockedLink, AProgrammingGivenUpWhileItWaitsIsNeverSent)
{
    AddCard(env, "Fiat", "Panda", "AB12", ArchivedBytes());
    for (bool linkLost : {false, true}) {
        SCOPED_TRACE(linkLost ? "link lost" : "Esc");
        Programma* w = PickForProgramming(open<Programma>());
        ecu->sim.setFault(EcuSim::Fault::NoReply, 2);
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, 234, 8000));
        told.clear();
        const QByteArray before = ecu->sim.eeprom();
        Press(Qt::Key_F1);
        ecu->run(200);
        ASSERT_TRUE(FirstFrameHeld());
        EXPECT_FALSE(w->isEnabled());
        EXPECT_EQ(ecu->sentText().last(), "R064001") << "the probe, unanswered";
        received.clear();
        const QString waits = w->Segnalazione->text();
        EXPECT_TRUE(waits == Txt(945).arg(kLateReplyMs / 1000) || waits == Txt(945).arg(kLateReplyMs / 1000 - 1)) << waits.toStdString();
        QPointer<Programma> window(w);
        if (linkLost) {
            // The link is lost (the device gone, the live data stopped):
            // the link reset closes the window.
            Timers().TimeOutDati.fire();
            ASSERT_TRUE(ecu->runUntil([&window] { return window.isNull(); }, 2000));
            ASSERT_TRUE(ecu->runUntil(identified, 30000));
            received.clear(); // the readout's
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
            EXPECT_EQ(S.PendingCommand, PendIdle);
            EXPECT_EQ(w->Segnalazione->text(), Txt(867));
            expectWhole(w->Segnalazione);
            EXPECT_TRUE(w->isEnabled());
        }
        ecu->run(kLateReplyMs + kCommandTimeoutMs);
        EXPECT_TRUE(received.empty()) << ecu->sentText().join(' ').toStdString();
        EXPECT_EQ(ecu->sim.eeprom(), before);
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        if (window)
            UnloadWindow(window);
        ecu->run(500);
    }
}

// The ignition is switched off while the ECU is programmed (the adapter
// stays): after 10 blocks nothing answers and no live frame comes. The
// command time-out ends the programming and tells over its window, at once,
// that the ECU did not answer and is partly written; the data time-out then
// closes the window. A store of the settings window cut the same way has
// its value without an answer read back, in vain: one notice says so.
TEST_F(ClockedLink, AWriteTheEcuLeftUnansweredIsTold)
{
    AddCard(env, "Fiat", "Panda", "AB12", ArchivedBytes());
    {
        Programma* w = PickForProgramming(open<Programma>());
        ecu->sim.setFault(EcuSim::Fault::NoReply, -1, 10);
        ecu->sim.setFault(EcuSim::Fault::LiveStopped);
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, 234, 8000));
        EXPECT_EQ(received.size(), 11u);
        // Told over the window at once, and not again once the data
        // time-out has closed it.
        ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty(); }, 1000));
        EXPECT_EQ(told, QStringList{Txt(853) + "\n" + Txt(855)});
        ASSERT_TRUE(ecu->runUntil([] { return !FindWindow<Programma>(); }, 6000));
        ecu->run(1000);
        EXPECT_EQ(told.size(), 1);
    }

    // The ECU speaks again and is read; a store of the switchover settings
    // defaults is cut the same way after its second value.
    ecu->sim.clearFaults();
    ASSERT_TRUE(ecu->runUntil(identified, 10000));
    ecu->run(500); // live data shown again
    told.clear();
    received.clear();
    S.TuningPage = 0;
    Imposta* w = open<Imposta>();
    ASSERT_TRUE(ecu->runUntil([w] { return w->isEnabled() && S.PendingCommand == PendIdle; }, 5000));
    ecu->sim.setFault(EcuSim::Fault::NoReply, -1, 2);
    ecu->sim.setFault(EcuSim::Fault::LiveStopped);
    Press(Qt::Key_F5); // the default values stored
    EXPECT_EQ(S.PendingCommand, PendSetDefault);
    // No verdict of its own: the value without an answer is read back.
    ASSERT_TRUE(says(w, 895, 8000));
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
    ASSERT_TRUE(ecu->runUntil([] { return !FindWindow<Imposta>(); }, 6000));
    ecu->run(1000);
    // Read back in vain: the ECU fell silent. The one notice says that what
    // the ECU holds could not be read back.
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].startsWith(Txt(946).arg(Txt(978)))) << told[0].toStdString();
}

// A write the ECU accepted in part is told with what cut it: programming
// refused at its 7th block, a settings store refused at its second value:
// the window says that the write failed; the box over it that the ECU is
// partly written, and why. Initialising cut by a reply out of step has the
// blocks answered read back: the window says so, and the one notice, headed
// as replies out of step, says what the memory holds and that it is partly
// written.
TEST_F(ClockedLink, AWriteAcceptedInPartIsToldWithItsCause)
{
    const QString memory = Txt(855), values = Txt(856);
    {
        AddCard(env, "Fiat", "Panda", "AB12", ArchivedBytes());
        const QByteArray before = ecu->sim.eeprom();
        Programma* w = PickForProgramming(open<Programma>());
        ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 6);
        Press(Qt::Key_F1);
        ASSERT_TRUE(says(w, 317, 8000)) << w->Segnalazione->text().toStdString();
        ecu->run(100);
        EXPECT_EQ(told, QStringList{Txt(852) + "\n" + memory});
        EXPECT_EQ(ecu->sentText().last().left(7), "I096016");
        EXPECT_NE(ecu->sim.eeprom().left(96), before.left(96));
        EXPECT_EQ(ecu->sim.eeprom().mid(96), before.mid(96));
        UnloadWindow(w);
        // Final only at its request's time-out, the refusal leaves the line
        // owing that request's reply: the next write waits for it.
        settle();
    }
    {
        told.clear();
        InEEPROM* w = open<InEEPROM>();
        // A reply of the ECU's form, to no request, comes with the 6th block.
        QMetaObject::Connection extra = QObject::connect(&ecu->sim, &EcuSim::commandReceived, [this] {
            if (received.size() == 6)
                ecu->sim.sendRaw("\x02iok\x03");
        });
        received.clear();
        const qsizetype sentBefore = ecu->sentText().size();
        Press(Qt::Key_F1);
        Press(Qt::Key_F5);
        ASSERT_TRUE(says(w, 895, 8000)) << w->Segnalazione->text().toStdString();
        QObject::disconnect(extra);
        ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty() && !ReadBackWaiting(); }, 10000));
        ecu->run(100);
        // (The stray falls in the programming's windows too: its blocks are
        // read back with the initialising's, a part each.)
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told[0].contains(Txt(984).arg(Txt(971)) + "\n")) << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith("\n" + memory)) << told[0].toStdString();
        const QStringList sent = ecu->sentText().mid(sentBefore);
        EXPECT_LE(std::count_if(sent.begin(), sent.end(), [](const QString& f) { return f.startsWith('I'); }), 7);
        UnloadWindow(w);
    }
    {
        ecu->run(kLateReplyMs); // no late reply came: its window has ended
        told.clear();
        S.TuningPage = 5;
        Imposta* w = open<Imposta>();
        ASSERT_TRUE(ecu->runUntil([w] { return w->isEnabled() && S.PendingCommand == PendIdle; }, 8000));
        TypeAndLeave(w->ValInibiz[0], "7");
        TypeAndLeave(w->ValInibiz[1], "8");
        ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 1);
        Click(w->Applica[0]);
        // The refusal is final at its request's time-out.
        ASSERT_TRUE(ecu->runUntil([w] { return w->isEnabled() && S.PendingCommand == PendIdle; }, 8000));
        ecu->run(100);
        EXPECT_EQ(told, QStringList{Txt(852) + "\n" + values});
        EXPECT_EQ(ecu->sim.eeprom().mid(124, 2), QByteArray("\x00\x07", 2));
    }
}

// A light-family ECU outside the ZED edition streams its frames for 40 s:
// it is read once and refused once; the main window is given back by OK
// and stays usable. When its frames stop, it is forgotten, and the next ECU
// is read.
TEST(ClockedLightEcu, IsRefusedOncePerConnection)
{
    TestEnv env;
    QByteArray light = EcuImage();
    light[319] = 11;
    Tavo main;
    main.ApplyMainCaptions();
    main.show();
    LineEcu ecu(light);
    ecu.runOnTestClock(100);
    Timers().Elaborazione.setEnabled(true);
    const int beeps = BeepCount();

    ASSERT_TRUE(ecu.runUntil([] { return S.EcuFamily == 1 && S.PendingCommand == PendIdle; }, 10000));
    QPointer<LeggoIn> refusal = FindWindow<LeggoIn>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Segnalazione->text(), Txt(354));
    ecu.run(40000);
    EXPECT_EQ(ecu.sentText().filter("L000016").size(), 1) << "read once";
    EXPECT_EQ(ecu.sentText().size(), 32);
    EXPECT_EQ(BeepCount(), beeps + 1) << "refused once";
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Segnalazione->text(), Txt(354));
    QTest::mouseClick(refusal->Esci, Qt::LeftButton);
    EXPECT_TRUE(main.isEnabled());
    ecu.run(10000);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(ecu.sent.size(), 32u);

    // Its frames stop: the link is reset and the family forgotten; the next
    // ECU, of the base family, is read and served.
    ecu.sim.setFault(EcuSim::Fault::LiveStopped);
    ecu.run(5000);
    EXPECT_EQ(S.EcuFamily, 0);
    ecu.sim.eeprom() = EcuImage();
    ecu.sim.clearFaults();
    ASSERT_TRUE(ecu.runUntil([] { return S.EcuVariant == 0 && S.PendingCommand == PendIdle && !FindWindow<LeggoIn>(); },
                             10000));
    EXPECT_EQ(ecu.sentText().filter("L000016").size(), 2);
    EXPECT_EQ(BeepCount(), beeps + 1);
    S.MainClosing = true;
}

// Frames that begin with a self-calibration letter during programming and
// initialising, 1.5 s into the write. Only one of its type's form is the
// ECU's: junk that begins "V3" or "T6" (a type without a form), and a
// result frame without its form, is line noise, and the write ends exact.
// An end of a procedure (type 0, of any length) and a live frame whose
// letter the line turned into 'T' (a type-1 progress frame's form) cut the
// write as a self-calibration would, and the technician is told that the
// ECU may be partly written, and why.
TEST_F(ClockedLink, OnlyASelfCalibrationFrameCutsAWriteAndTheCutIsTold)
{
    const QByteArray archived = ArchivedBytes();
    AddCard(env, "Fiat", "Panda", "AB12", archived);
    const QString cutBySelfCalibration = Txt(861) + "\n" + Txt(855);
    struct Case {
        const char* what;
        QByteArray frame;
        bool cuts;
    };
    const Case cases[] = {
        {"an end longer than T0", "\x02T07\x03", true},
        {"junk V3", "\x02V3A10240\x03", false},
        {"junk T6", "\x02T6123\x03", false},
        {"result without its form", "\x02V4080 \x03", false},
        {"live frame turned into T", "\x02T104202800004415211900000214\x03", true},
    };
    for (bool programming : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(programming ? "programming, " : "initialising, ") + c.what);
            told.clear();
            received.clear();
            const QByteArray before = ecu->sim.eeprom();
            TavoDialog* w = nullptr;
            if (programming) {
                w = PickForProgramming(open<Programma>());
                Press(Qt::Key_F1);
            } else {
                w = open<InEEPROM>();
                Press(Qt::Key_F1);
                Press(Qt::Key_F5);
            }
            QPointer<TavoDialog> window(w);
            ecu->run(1500);
            ASSERT_NE(S.PendingCommand, PendIdle);
            ecu->sim.sendRaw(c.frame);
            ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 10000));
            const size_t written = received.size();
            if (c.cuts) {
                EXPECT_TRUE(window.isNull() || WindowGoing(window)) << "closed by the procedure";
                // The live frames that follow end the procedure; the ECU is
                // read again, and then the cut is told.
                // (The write's reply was dropped with the receive buffer; nothing
                // the ECU owed is waited for after the procedure.)
                ASSERT_TRUE(ecu->runUntil([this] { return identified() && !told.isEmpty(); }, 40000))
                    << told.join(" | ").toStdString();
                EXPECT_EQ(told, QStringList{cutBySelfCalibration});
                EXPECT_NE(ecu->sim.eeprom(), before);
                EXPECT_NE(ecu->sim.eeprom(), programming ? Programmed(before, archived) : Initialised(before));
                EXPECT_LT(written, 28u);
                settle();
            } else {
                ASSERT_FALSE(window.isNull());
                EXPECT_EQ(window->Segnalazione->text(), Txt(programming ? 316 : 458));
                EXPECT_EQ(ecu->sim.eeprom(), programming ? Programmed(before, archived) : Initialised(before));
                EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
                UnloadWindow(window);
            }
            ecu->sim.eeprom() = before;
            ecu->run(200);
        }
    }
}

namespace {
// Real time goes on while a box of the program stands: should the program
// hold the test's step in a modal loop of its own, the tests' clock moves on
// from inside that loop, as the world's would.
class ClockUnderModalLoops {
public:
    explicit ClockUnderModalLoops(LineEcu& ecu)
    {
        const int base = QThread::currentThread()->loopLevel();
        QObject::connect(&timer_, &QTimer::timeout, [&ecu, base] {
            if (QThread::currentThread()->loopLevel() > base)
                ecu.run(10);
        });
        timer_.start(5);
    }

private:
    QTimer timer_;
};
} // namespace

// A self-calibration that cuts programming or initialising 1.5 s in: the
// ECU's own first acquisition, ended by its type-0 frame, or a live frame
// whose letter the line turned into 'T', ended by the next live frame. The
// cut is told in a box on screen: neither the procedure's windows closing,
// its end, the readout that follows nor a link reset take it away; it is
// there when the ECU has been read again, and goes by its OK.
TEST_F(ClockedLink, ASelfCalibrationCutIsToldInABoxThatStaysUntilItsOk)
{
    const QByteArray archived = ArchivedBytes();
    AddCard(env, "Fiat", "Panda", "AB12", archived);
    SetMessageAnswerer({}); // the real box
    ClockUnderModalLoops clock(*ecu);
    for (bool programming : {true, false}) {
        for (bool real : {true, false}) {
            SCOPED_TRACE(std::string(programming ? "programming, " : "initialising, ")
                         + (real ? "the ECU's first acquisition" : "a live frame turned into T"));
            const QByteArray before = ecu->sim.eeprom();
            if (programming) {
                PickForProgramming(open<Programma>());
                Press(Qt::Key_F1);
            } else {
                open<InEEPROM>();
                Press(Qt::Key_F1);
                Press(Qt::Key_F5);
            }
            ecu->run(1500);
            ASSERT_NE(S.PendingCommand, PendIdle);
            const qsizetype sentBefore = qsizetype(ecu->sent.size());
            if (real)
                ecu->sim.runFirstAcquisition(2);
            else
                ecu->sim.sendRaw("\x02T104202800004415211900000214\x03");
            // Told at once, while the procedure runs.
            ASSERT_TRUE(ecu->runUntil([] { return FindWindow<Messaggio>() && FindWindow<Messaggio>()->isVisible(); }, 2000));
            EXPECT_NE(FindWindow<AutoTar>(), nullptr);
            // The procedure comes and ends; the ECU is read again.
            auto readAgain = [&] {
                return !ecu->sim.scriptRunning() && S.SpecialMode == -1 && identified()
                       && ecu->sentText().mid(sentBefore).contains("L496016");
            };
            ASSERT_TRUE(ecu->runUntil(readAgain, 60000));
            ecu->run(1000);
            const QString notice = Txt(861) + "\n" + Txt(855);
            QPointer<Messaggio> box = FindWindow<Messaggio>();
            ASSERT_FALSE(box.isNull()) << "the cut is told";
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->Segnalazione->text(), notice);
            EXPECT_EQ(QApplication::activeModalWidget(), box.data());
            EXPECT_NE(ecu->sim.eeprom(), programming ? Programmed(before, archived) : Initialised(before));

            // The ECU falls silent: the link reset leaves the box; the ECU
            // streams again and is read again.
            ecu->sim.setFault(EcuSim::Fault::LiveStopped);
            ASSERT_TRUE(ecu->runUntil([] { return S.EcuVariant == -1; }, 6000));
            ecu->sim.clearFaults();
            ASSERT_TRUE(ecu->runUntil([] { return identified(); }, 20000));
            ASSERT_FALSE(box.isNull());
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->Segnalazione->text(), notice);

            QTest::mouseClick(box->TastoOK, Qt::LeftButton);
            ecu->run(300);
            EXPECT_TRUE(box.isNull() || !box->isVisible());
            EXPECT_EQ(FindWindow<Messaggio>(), nullptr);
            EXPECT_TRUE(S.CutWriteNotice.isEmpty());
            settle();
            ecu->sim.eeprom() = before;
            ecu->run(200);
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
