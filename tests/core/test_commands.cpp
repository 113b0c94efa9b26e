// Command frames, the sender contract, the command time-out table and the
// link reset.
#include "core/Commands.h"
#include "core/Dialog.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedSelfCal.h"
#include "ecu/Ident.h"
#include "ecu/LeggoIn.h"
#include "core/LineSink.h"
#include "core/Serial.h"
#include "app/Tavo.h"
#include "core/Timers.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "platform/System.h"
#include "support/LineCapture.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

// The S used in the tests below reads and sets the fields of these three shared parts, and each
// TestEnv gives a test its own start.
SHARED_STATE(SharedLink, SharedEcu, SharedSelfCal);

namespace {

// A window that owns operations, recording what the engine tells it.
class Owner : public TavoDialog {
public:
    // The label starts as "old", so a check on Segnalazione shows whether the engine wrote a text
    // over it.
    explicit Owner(const char* name) : TavoDialog(name) { CreateStatusLabel()->setText("old"); }
    // Records the call and then passes it on, so the base still sets the text and enables the
    // window, which the base-path checks rely on.
    void OperationInterrupted(int code, int textId) override
    {
        told.push_back({code, textId});
        TavoDialog::OperationInterrupted(code, textId);
    }
    // Each (code, textId) pair the engine sent, in call order.
    std::vector<std::pair<int, int>> told;
};
} // namespace

// A frame is the letter, the address in three digits, the count in three digits and any data in
// upper-case hex. For example, 'W', 575, 1, "0a" gives W5750010A, and 1000 keeps only its last
// three digits.
TEST(CommandFrame, Layout)
{
    EXPECT_EQ(CommandFrame('L', 240, 5), F("L240005"));
    EXPECT_EQ(CommandFrame('I', 240, 5, "ffffffffff"), F("I240005FFFFFFFFFF"));
    EXPECT_EQ(CommandFrame('R', 64, 16), F("R064016"));
    EXPECT_EQ(CommandFrame('W', 575, 1, "0a"), F("W5750010A"));
    EXPECT_EQ(CommandFrame('L', 1000, 1), F("L000001")); // the last three digits
    EXPECT_EQ(QueueHead(F("L000016") + F("R064016")), F("L000016"));
}

// Per code, whether starting resets both sequence steps to -1 and whether it stops the data
// time-out. Every code sends only the head frame, arms the 5000 ms command time-out and shows the
// busy pointer.
TEST(StartOperation, SenderContract)
{
    struct Case {
        int code;
        bool sequence;
        bool dataTimeoutStops;
    };
    const Case cases[] = {
        {PendTuneLoad, true, true},
        {PendFaultRead, false, true},
        {PendViewerRamRead, false, false},
        {PendViewerEepromWrite, false, false},
        {PendViewerRamWrite, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TestEnv env;
        Line line;
        auto& t = Timers();
        t.TimeOutDati.setEnabled(true);
        // 4 is not the reset value, so a reset to -1 is visible and its absence shows up too.
        S.SequenceStep = S.SequenceStep2 = 4;
        const QByteArray frames = CommandFrame('L', 60, 2) + CommandFrame('R', 100, 2);
        StartOperation(c.code, frames, c.sequence);
        EXPECT_EQ(S.CommandQueue, frames);
        EXPECT_EQ(S.SequenceStep, c.sequence ? -1 : 4);
        EXPECT_EQ(S.SequenceStep2, c.sequence ? -1 : 4);
        EXPECT_EQ(t.TimeOutDati.enabled(), !c.dataTimeoutStops);
        EXPECT_EQ(S.PendingCommand, c.code);
        EXPECT_TRUE(BusyCursorShown());
        EXPECT_EQ(t.TimeOutComandi.interval(), 5000);
        EXPECT_TRUE(t.TimeOutComandi.enabled());
        // The second frame stays in CommandQueue until a later step sends it.
        EXPECT_EQ(line.sent, QList<QByteArray>{CommandFrame('L', 60, 2)}); // only the head
        // Both timers are stopped so that neither fires into the next case.
        t.TimeOutComandi.setEnabled(false);
        t.TimeOutDati.setEnabled(false);
    }
}

// An EEPROM viewer read throws away bytes already waiting on the line, while a fault read keeps
// them.
TEST(StartOperation, WholeMemoryReadsDiscardUnreadInput)
{
    SimEnv s;
    ecusim::EcuSim& sim = s.sim;
    ASSERT_TRUE(s.linked);
    ASSERT_TRUE(s.openPort());
    // From here the command time-out and the late-reply window only pass when TestClock::Advance
    // moves them.
    TestClock::Start(); // the program's timers, moved by hand
    // "kept" marks input the program already holds. The discard touches only the line, never this
    // buffer.
    S.RxBuffer = "kept";

    // Bytes waiting in the line when the read starts are thrown away...
    // (the simulator writes them into the terminal at once; the program has
    // not read them, as the event loop has not run since)
    sim.setFault(ecusim::EcuSim::Fault::NoReply);
    // These bytes reach the terminal before the read starts, so they are unread input when the
    // discard happens.
    sim.sendRaw(F("l00"));
    StartOperation(PendViewerEepromRead, CommandFrame('L', 0, 16));
    // Waiting for the simulator to log the frame proves the read went out after the discard.
    ASSERT_TRUE(WaitFor([&] { return sim.commandLog().size() == 1; }, 3000));
    Settle();
    // Nothing was appended: the stray bytes were thrown away, and under NoReply the simulator sent
    // no answer.
    EXPECT_EQ(S.RxBuffer, "kept");
    // From here the simulator answers again, so the fault read below gets its five bytes.
    sim.clearFaults();
    // No reply came, nor an answer to anything asked after it: once its
    // window has ended, the next read goes out.
    TestClock::Advance(kCommandTimeoutMs + kLateReplyMs);
    // ...but not for other operations.
    sim.sendRaw(F("l00"));
    // The same stray bytes come before a fault read, but this time they must land in the buffer
    // ahead of the reply.
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    const QByteArray expected = "kept" + F("l00") + F("lFFFFFFFFFF");
    EXPECT_TRUE(WaitFor([&] { return S.RxBuffer == expected; }, 3000)) << S.RxBuffer.toStdString();
    // The first read was logged without a reply, and the fault read went out only after the clock
    // passed its window.
    EXPECT_EQ(sim.commandLog(), (QStringList{"L000016 (no reply)", "L240005"}));
    Timers().TimeOutComandi.setEnabled(false);
    // The port is closed so that the simulator link does not carry over into other tests.
    Telefono().setPortOpen(false);
    TestClock::Stop();
}

// Code 77 has no row in the time-out table, so StartOperation returns false and changes nothing.
// Nothing is sent, the data time-out keeps running and the command time-out is not armed.
TEST(StartOperation, CodeWithoutRowIsRefused)
{
    TestEnv env;
    Line line;
    Timers().TimeOutDati.setEnabled(true);
    EXPECT_FALSE(StartOperation(77, CommandFrame('L', 0, 1)));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_TRUE(line.sent.isEmpty());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_FALSE(Timers().TimeOutComandi.enabled());
    Timers().TimeOutDati.setEnabled(false);
}

TEST(OnCommandTimeout, TableRows)
{
    // With Restored, the data time-out follows LiveDataSeen when the command times out. With On,
    // it runs in either case.
    enum Data { Restored, On };
    struct Row {
        int code;
        const char* window;
        // None of the rows here uses 0.
        int text; // 0: the owner is told no text
        Data data;
    };
    const Row rows[] = {
        {70, "LeggoEEPROM", 238, Restored}, {71, "LeggoEEPROM", 232, Restored},
        {75, "LeggoRAM", 572, Restored},    {76, "LeggoRAM", 232, Restored},
        {81, "MessaP", 231, On},            {85, "Imposta", 231, Restored},
        {89, "Imposta", 317, Restored},     {90, "Anomalie", 231, Restored},
        {91, "Anomalie", 232, Restored},    {95, "Infile", 233, Restored},
        {96, "Programma", 234, Restored},   {97, "InEEPROM", 235, Restored},
        {99, "Programma", 234, Restored},   {100, "MessaP", 232, On},
        {101, "MessaP", 232, On},           {103, "MessaP", 232, On},
        {110, "MessaP", 232, On},           {120, "MessaP", 232, On},
        {115, "Imposta", 232, Restored},    {116, "Imposta", 232, Restored},
        {119, "Imposta", 232, Restored},    {121, "MessaP", 231, Restored},
        {150, "AutoTarOff", 236, Restored}, {151, "ManTarOff", 237, Restored},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        TestEnv env;
        auto& t = Timers();
        Owner* w = new Owner(r.window);
        // A second window under another name must hear nothing, so the engine picks the owner by
        // window name.
        Owner* other = new Owner("Other");
        // With no live data seen, Restored rows end with the data time-out off and On rows with it
        // on.
        S.LiveDataSeen = false; // before any live frame
        S.PendingCommand = r.code;
        S.CommandQueue = "queue";
        SetBusyCursor(true);
        t.TimeOutComandi.setEnabled(true);

        OnCommandTimeout();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_FALSE(t.TimeOutComandi.enabled());
        EXPECT_FALSE(BusyCursorShown());
        // A time-out ends the pending operation but leaves the queued frames where they are.
        EXPECT_EQ(S.CommandQueue, "queue");
        EXPECT_EQ(w->told, (std::vector<std::pair<int, int>>{{r.code, r.text}}));
        EXPECT_TRUE(other->told.empty());
        EXPECT_EQ(t.TimeOutDati.enabled(), r.data == On);
        t.TimeOutDati.setEnabled(false);
    }

    // The base's way of being told: the text and the window enabled.
    TestEnv env;
    Owner* w = new Owner("Anomalie");
    w->setEnabled(false);
    // With live data seen, this Restored row turns the data time-out back on.
    S.LiveDataSeen = true;
    S.PendingCommand = PendFaultRead;
    OnCommandTimeout();
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_TRUE(w->isEnabled());
    // "Restored" follows the live data seen.
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    Timers().TimeOutDati.setEnabled(false);

    // A row whose window is not open does the rest of its work.
    S.LiveDataSeen = false;
    // Its row is one that turns the data time-out on whatever LiveDataSeen holds, so the timer
    // runs although LiveDataSeen is false.
    S.PendingCommand = PendTuneLoad;
    OnCommandTimeout();
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    Timers().TimeOutDati.setEnabled(false);
}

TEST(OnCommandTimeout, IdentReadOnTheRealWindow)
{
    TestEnv env;
    Line line;
    // Constructing Ident already starts the identification read: the command is pending and the
    // window is disabled until the read ends.
    auto* w = new Ident();
    ASSERT_EQ(S.PendingCommand, PendIdentRead);
    ASSERT_FALSE(w->isEnabled());
    // The time-out reaches the real window through the base's handling, which writes the text and
    // enables it again.
    OnCommandTimeout();
    EXPECT_EQ(w->Segnalazione->text(), "Readout: interrupted!");
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

TEST(OnCommandTimeout, InitialReadoutAndIdle)
{
    TestEnv env;
    auto& t = Timers();
    auto* progress = new LeggoIn();
    auto esci = [progress] { return progress->Esci; };

    // During a self-calibration: no text, nothing shown, the readout is not retried.
    S.SpecialMode = 3;
    S.InitialReadoutDue = true;
    S.LiveDataSeen = true;
    S.PendingCommand = PendInitialRead;
    OnCommandTimeout();
    EXPECT_FALSE(S.InitialReadoutDue);
    EXPECT_EQ(progress->Segnalazione->text(), "");
    EXPECT_FALSE(esci()->isEnabled());
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);

    // In live data: text and OK button.
    S.SpecialMode = -1;
    S.InitialReadoutDue = true;
    S.PendingCommand = PendInitialRead;
    OnCommandTimeout();
    EXPECT_FALSE(S.InitialReadoutDue);
    EXPECT_EQ(progress->Segnalazione->text(), "Initial readout: interrupted!");
    EXPECT_TRUE(esci()->isEnabled());
    EXPECT_FALSE(esci()->isHidden());
    EXPECT_TRUE(t.TimeOutDati.enabled());
    t.TimeOutDati.setEnabled(false);

    // Idle: only the pointer and the timer.
    progress->Segnalazione->setText("old");
    SetBusyCursor(true);
    t.TimeOutComandi.setEnabled(true);
    S.PendingCommand = PendIdle;
    OnCommandTimeout();
    EXPECT_FALSE(BusyCursorShown());
    EXPECT_FALSE(t.TimeOutComandi.enabled());
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(progress->Segnalazione->text(), "old");
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

TEST(OnLinkLost, ResetsTheLinkAndLeavesTheRest)
{
    TestEnv env;
    auto& t = Timers();
    Tavo main;
    QWidget live;
    // A registered live-data window that the loss must leave open.
    RegisterWindow(&live, "Grafici");
    // The side window whose operation the loss cuts off.
    struct Recording : Owner {
        // The calls are written to a vector outside the window, because the loss destroys the
        // window and its own told list with it.
        Recording(std::vector<std::pair<int, int>>& out) : Owner("MessaP"), out(out) {}
        void OperationInterrupted(int code, int textId) override
        {
            out.push_back({code, textId});
            Owner::OperationInterrupted(code, textId);
        }
        std::vector<std::pair<int, int>>& out;
    };
    std::vector<std::pair<int, int>> told;
    // QPointer turns null when the window is deleted, which is how the check for its closing is
    // made.
    QPointer<Owner> side = new Recording(told);
    main.setEnabled(false);
    // Green marks a live link; the loss paints it white again.
    main.RxOK->setFillColor(QColor(0, 255, 0));
    // LinkState 0 with a count of 1 shows the loss sets LinkState back to -1.
    S.LinkState = 0;
    S.LinkStateCount = 1;

    t.TimeOutDati.setEnabled(true);
    t.TimeOutComandi.setEnabled(true);
    SetBusyCursor(true);
    S.PendingCommand = PendTuneLoad;
    S.LiveDataSeen = true;
    S.RxBuffer = "abc";
    S.InitialReadoutDue = false;
    // Each of these is set away from the value the loss gives it, so every reset is visible.
    S.EcuVariant = 1;
    S.EcuIdCode = "AB12";
    S.EcuFamily = 1;
    S.EcuIdPresent = false;
    S.SpecialMode = 2;
    S.CommandQueue = "q";
    S.SequenceStep = 3;

    OnLinkLost();
    // Settle runs the pending events before the checks.
    Settle();
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(S.LiveDataSeen);
    EXPECT_TRUE(S.RxBuffer.isEmpty());
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_EQ(S.EcuIdCode, "");
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(side.isNull());
    EXPECT_EQ(FindWindowByName("Grafici"), &live);
    EXPECT_EQ(main.RxOK->fillColor(), QColor(255, 255, 255));
    EXPECT_EQ(S.LinkState, -1);
    // The pending operation ended through its window, as at its time-out.
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{PendTuneLoad, 231}}));
    EXPECT_FALSE(t.TimeOutComandi.enabled());
    EXPECT_FALSE(BusyCursorShown());
    // The notice about a cut-off write stays empty because the pending operation was a load.
    EXPECT_TRUE(S.CutWriteNotice.isEmpty()); // a load, not a write
    // Left alone:
    EXPECT_EQ(S.CommandQueue, "q");
    EXPECT_EQ(S.SequenceStep, 3);
    EXPECT_EQ(S.SpecialMode, 2);
    // EcuFamily goes back to 0 with the link, while EcuIdPresent stays false.
    EXPECT_EQ(S.EcuFamily, 0); // a refused light ECU is forgotten with the link
    EXPECT_FALSE(S.EcuIdPresent);
    // Stopped by hand: the loss left it untouched in the test, but it must not run into later
    // tests.
    t.TimeOutComandi.setEnabled(false);
}

} // namespace TAVO_TEST_FILE
} // namespace
