// Command frames, the sender contract, the command time-out table and the
// link reset.
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Serial.h"
#include "core/Shared.h"
#include "core/Tavo.h"
#include "core/Timers.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "ecusim/EcuSim.h"
#include "platform/CommControl.h"
#include "platform/System.h"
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
// Every frame sits between STX and ETX; F wraps a body so the expected bytes read as their text.
const QByteArray STX("\x02"), ETX("\x03");
QByteArray F(const QByteArray& body) { return STX + body + ETX; }

// Takes what the program puts on the line.
class Line {
public:
    // While a Line lives, each frame the program puts on the line lands in `sent` instead of a
    // port; the destructor puts an empty sink back, so the sink never calls into a Line that is
    // gone.
    Line() { SetLineSink([this](const QByteArray& f) { sent << f; }); }
    ~Line() { SetLineSink({}); }
    QList<QByteArray> sent;
};

// A stand-in for a window of another part of the program: registered under
// its name, with the controls the time-out table reaches, all disabled and
// the status label holding "old".
struct FakeWindow {
    // Each control starts in the state opposite to one that some table row sets, so a test can see
    // what the time-out changed.
    explicit FakeWindow(const char* name)
    {
        // `w` is held by a QPointer, so a test can see the window gone once the program deletes
        // it, as OnLinkLost's test checks.
        w = new QDialog();
        RegisterWindow(w, name);
        auto* label = new QLabel("old", w);
        label->setObjectName("Segnalazione");
        for (const char* b : {"Esci", "TastoSI"}) {
            auto* button = new QPushButton(w);
            button->setObjectName(b);
            // TastoSI alone starts enabled, so the one row that disables it (97) shows.
            button->setEnabled(b == QString("TastoSI"));
            button->setVisible(false);
        }
        auto* action = new QAction(w);
        action->setObjectName("MenuP(0)");
        action->setEnabled(false);
        for (const char* c : {"CartellaEE", "TipoVis", "MP1(3)", "MP1(2)"}) {
            auto* control = new QWidget(w);
            control->setObjectName(c);
            control->setEnabled(false);
        }
        // A running child timer named LeggoTPS: a row that stops the window's refresh leaves it
        // inactive.
        timer = new QTimer(w);
        timer->setObjectName("LeggoTPS");
        timer->start(3000);
        // The window itself starts disabled, so `windowEnabled` shows whether the time-out enabled
        // it.
        w->setEnabled(false);
    }
    QString text() const { return w->findChild<QLabel*>("Segnalazione")->text(); }
    // The control's own state, whatever the window's.
    bool enabled(const char* control) const
    {
        // The name must be one the constructor created. A widget is asked with isEnabledTo(w), so
        // the disabled window does not hide its own flag; a QAction is not a widget and is read
        // through its "enabled" property.
        QObject* c = w->findChild<QObject*>(control);
        if (auto* widget = qobject_cast<QWidget*>(c))
            return widget->isEnabledTo(w);
        return c->property("enabled").toBool();
    }
    QPointer<QDialog> w;
    QTimer* timer = nullptr;
};
} // namespace

TEST(CommandFrame, Layout)
{
    // A command letter, the address in three digits, the count in three digits, then any data in
    // upper case.
    EXPECT_EQ(CommandFrame('L', 240, 5), F("L240005"));
    EXPECT_EQ(CommandFrame('I', 240, 5, "ffffffffff"), F("I240005FFFFFFFFFF"));
    EXPECT_EQ(CommandFrame('R', 64, 16), F("R064016"));
    EXPECT_EQ(CommandFrame('W', 575, 1, "0a"), F("W5750010A"));
    EXPECT_EQ(CommandFrame('L', 1000, 1), F("L000001")); // the last three digits
    // QueueHead gives the first frame of a queue, up to and including its ETX.
    EXPECT_EQ(QueueHead(F("L000016") + F("R064016")), F("L000016"));
}

// For each code: the queue is stored whole, the sequence steps go to -1 only for a sequence, the
// data time-out stops only where the case says so, and the command time-out runs at 5000 ms.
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
        // Each case gets its own TestEnv and Line, so no shared state or sent frame carries over
        // to the next.
        TestEnv env;
        Line line;
        auto& t = Timers();
        t.TimeOutDati.setEnabled(true);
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
        EXPECT_EQ(line.sent, QList<QByteArray>{CommandFrame('L', 60, 2)}); // only the head
        // The timers go off before the next case starts.
        t.TimeOutComandi.setEnabled(false);
        t.TimeOutDati.setEnabled(false);
    }
}

TEST(StartOperation, WholeMemoryReadsDiscardUnreadInput)
{
    TestEnv env;
    ecusim::EcuSim sim;
    sim.setLiveRate(0);
    ASSERT_TRUE(sim.open(env.path("COM1")));
    EnsureSerialConfig();
    ASSERT_EQ(OpenSerialPort(), 0);
    S.RxBuffer = "kept";

    // Bytes waiting in the line when the read starts are thrown away...
    sim.setFault(ecusim::EcuSim::Fault::NoReply);
    sim.sendRaw(F("l00"));
    // The pause lets the stray frame reach the port before the read starts.
    QThread::msleep(50);
    StartOperation(PendViewerEepromRead, CommandFrame('L', 0, 16));
    Pump(150);
    // RxBuffer still holds only "kept": the unread port input was dropped, not the buffer.
    EXPECT_EQ(S.RxBuffer, "kept");
    sim.clearFaults();
    // ...but not for other operations.
    sim.sendRaw(F("l00"));
    QThread::msleep(50);
    StartOperation(PendFaultRead, CommandFrame('L', 240, 5));
    Pump(150);
    // For a fault read the stray "l00" stays, followed by the reply to L240005: "l" and ten hex
    // digits for its five bytes.
    EXPECT_EQ(S.RxBuffer, "kept" + F("l00") + F("lFFFFFFFFFF"));
    // Both commands reached the simulator; only the first went unanswered.
    EXPECT_EQ(sim.commandLog(), (QStringList{"L000016 (no reply)", "L240005"}));
    Timers().TimeOutComandi.setEnabled(false);
    Telefono().setPortOpen(false);
}

TEST(OnCommandTimeout, TableRows)
{
    // Restored: the data time-out comes back on only if live data was seen, which is not the case
    // in the table rows; On: it comes back on regardless.
    enum Data { Restored, On };
    struct Row {
        int code;
        const char* window;
        const char* text;            // nullptr: the label keeps its text
        QStringList enabled;         // controls enabled by the row
        bool windowEnabled;
        Data data;
        bool editorClosed = false;
        bool refreshStopped = false;
    };
    const QStringList viewer = {"MenuP(0)", "CartellaEE", "TipoVis"};
    const Row rows[] = {
        {70, "LeggoEEPROM", "EEPROM readout: not correct!", viewer, false, Restored},
        {71, "LeggoEEPROM", "Writing: interrupted!", {}, false, Restored, true},
        {75, "LeggoRAM", "Interrupted RAM reading!", viewer, false, Restored},
        {76, "LeggoRAM", "Writing: interrupted!", {}, false, Restored, true},
        {81, "MessaP", "Readout: interrupted!", {"Esci"}, true, On, false, true},
        {85, "Imposta", "Readout: interrupted!", {"Esci"}, true, Restored},
        {89, "Imposta", "Programming: not correct!", {"Esci"}, true, Restored},
        {90, "Anomalie", "Readout: interrupted!", {}, true, Restored},
        {91, "Anomalie", "Writing: interrupted!", {}, true, Restored},
        {95, "Infile", "EEPROM readout: interrupted!", {}, true, Restored},
        {96, "Programma", "EEPROM programming: interrupted!", {}, true, Restored},
        {97, "InEEPROM", "EEPROM initialising: interrupted!", {}, true, Restored},
        {99, "Programma", "EEPROM programming: interrupted!", {}, true, Restored},
        {100, "MessaP", nullptr, {"MP1(3)"}, true, On, false, true},
        {101, "MessaP", nullptr, {"MP1(3)"}, true, On, false, true},
        {103, "MessaP", nullptr, {"MP1(3)"}, true, On, false, true},
        {110, "MessaP", nullptr, {"MP1(3)"}, true, On, false, true},
        {120, "MessaP", nullptr, {"MP1(3)"}, true, On, false, true},
        {115, "Imposta", nullptr, {}, true, Restored},
        {116, "Imposta", nullptr, {}, true, Restored},
        {119, "Imposta", nullptr, {}, true, Restored},
        {121, "MessaP", "Readout: interrupted!", {}, false, Restored, false, true},
        {130, "Ident", "Readout: interrupted!", {}, true, Restored},
        {131, "Ident", nullptr, {}, true, Restored},
        {150, "AutoTarOff", "First acquisition parameters readout: interrupted!", {}, true, Restored},
        {151, "ManTarOff", "Manual setting parameters readout: interrupted!", {}, true, Restored},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        TestEnv env;
        auto& t = Timers();
        FakeWindow w(r.window);
        // A second window under ModDati: a row that closes the editor leaves one open window, the
        // rest leave two.
        FakeWindow editor("ModDati");
        S.TuningPage = 3;
        S.LiveDataSeen = false; // before any live frame
        S.PendingCommand = r.code;
        // The queue is checked afterwards to prove the time-out leaves it untouched.
        S.CommandQueue = "queue";
        SetBusyCursor(true);
        t.TimeOutComandi.setEnabled(true);

        OnCommandTimeout();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_FALSE(t.TimeOutComandi.enabled());
        EXPECT_FALSE(BusyCursorShown());
        EXPECT_EQ(S.CommandQueue, "queue");
        EXPECT_EQ(w.text(), r.text ? QString(r.text) : QString("old"));
        for (const char* c : {"Esci", "MenuP(0)", "CartellaEE", "TipoVis", "MP1(3)"})
            EXPECT_EQ(w.enabled(c), r.enabled.contains(c)) << c;
        EXPECT_FALSE(w.enabled("MP1(2)"));
        // TastoSI stays enabled for every row but 97.
        EXPECT_EQ(w.enabled("TastoSI"), r.code != 97);
        EXPECT_EQ(w.w->isEnabled(), r.windowEnabled);
        EXPECT_EQ(t.TimeOutDati.enabled(), r.data == On);
        // The window's LeggoTPS timer is stopped only by the rows that stop its refresh.
        EXPECT_EQ(w.timer->isActive(), !r.refreshStopped);
        EXPECT_EQ(OpenWindows().size(), r.editorClosed ? 1u : 2u);
        t.TimeOutDati.setEnabled(false);
    }

    // "Restored" follows the live data seen.
    TestEnv env;
    // One window and one TestEnv serve both follow-up checks.
    FakeWindow w("Anomalie");
    S.LiveDataSeen = true;
    S.PendingCommand = PendFaultRead;
    OnCommandTimeout();
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    Timers().TimeOutDati.setEnabled(false);

    // A row whose window is not open does the rest of its work.
    S.LiveDataSeen = false;
    S.PendingCommand = PendTuneLoad;
    OnCommandTimeout();
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    Timers().TimeOutDati.setEnabled(false);
}

TEST(OnCommandTimeout, InitialReadoutAndIdle)
{
    TestEnv env;
    auto& t = Timers();
    FakeWindow progress("LeggoIn");

    // During a self-calibration: no text, nothing shown, the readout is not retried.
    S.SpecialMode = 3;
    S.InitialReadoutDue = true;
    S.LiveDataSeen = true;
    S.PendingCommand = PendInitialRead;
    OnCommandTimeout();
    EXPECT_FALSE(S.InitialReadoutDue);
    EXPECT_EQ(progress.text(), "old");
    EXPECT_FALSE(progress.enabled("Esci"));
    // Even with live data seen, the data time-out stays off in this mode.
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);

    // In live data: text and OK button.
    S.SpecialMode = -1;
    S.InitialReadoutDue = true;
    S.PendingCommand = PendInitialRead;
    OnCommandTimeout();
    EXPECT_FALSE(S.InitialReadoutDue);
    EXPECT_EQ(progress.text(), "Initial readout: interrupted!");
    EXPECT_TRUE(progress.enabled("Esci"));
    EXPECT_FALSE(progress.w->findChild<QPushButton*>("Esci")->isHidden());
    EXPECT_TRUE(t.TimeOutDati.enabled());
    t.TimeOutDati.setEnabled(false);

    // Idle: only the pointer and the timer.
    progress.w->findChild<QLabel*>("Segnalazione")->setText("old");
    SetBusyCursor(true);
    t.TimeOutComandi.setEnabled(true);
    S.PendingCommand = PendIdle;
    OnCommandTimeout();
    EXPECT_FALSE(BusyCursorShown());
    EXPECT_FALSE(t.TimeOutComandi.enabled());
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(progress.text(), "old");
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

TEST(OnLinkLost, ResetsTheLinkAndLeavesTheRest)
{
    TestEnv env;
    auto& t = Timers();
    // A real main window, needed for its RxOK indicator, which starts green and must end white.
    Tavo main;
    QWidget live;
    // Grafici must survive the link loss while the MessaP window is closed.
    RegisterWindow(&live, "Grafici");
    FakeWindow side("MessaP");
    main.setEnabled(false);
    main.RxOK->setFillColor(QColor(0, 255, 0));
    // The link state starts at 0 with a count of 1; afterwards it must be -1.
    S.LinkState = 0;
    S.LinkStateCount = 1;

    t.TimeOutDati.setEnabled(true);
    t.TimeOutComandi.setEnabled(true);
    SetBusyCursor(true);
    S.PendingCommand = PendTuneLoad;
    S.LiveDataSeen = true;
    S.RxBuffer = "abc";
    S.InitialReadoutDue = false;
    S.EcuVariant = 1;
    S.EcuIdCode = "AB12";
    S.EcuFamily = 1;
    S.EcuIdPresent = false;
    S.SpecialMode = 2;
    S.CommandQueue = "q";
    S.SequenceStep = 3;

    OnLinkLost();
    // Pump runs the event loop, so the deferred deletion of the closed window has happened before
    // `side.w` is checked.
    Pump(10);
    EXPECT_FALSE(t.TimeOutDati.enabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(S.LiveDataSeen);
    EXPECT_TRUE(S.RxBuffer.isEmpty());
    // The initial readout is due again, so it runs anew once the link comes back.
    EXPECT_TRUE(S.InitialReadoutDue);
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_EQ(S.EcuIdCode, "");
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(side.w.isNull());
    EXPECT_EQ(FindWindowByName("Grafici"), &live);
    EXPECT_EQ(main.RxOK->fillColor(), QColor(255, 255, 255));
    EXPECT_EQ(S.LinkState, -1);
    // Left alone:
    EXPECT_TRUE(t.TimeOutComandi.enabled());
    EXPECT_TRUE(BusyCursorShown());
    EXPECT_EQ(S.CommandQueue, "q");
    EXPECT_EQ(S.SequenceStep, 3);
    EXPECT_EQ(S.SpecialMode, 2);
    EXPECT_EQ(S.EcuFamily, 1);
    EXPECT_FALSE(S.EcuIdPresent);
    t.TimeOutComandi.setEnabled(false);
}
