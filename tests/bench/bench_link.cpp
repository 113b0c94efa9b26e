// What the line costs, on the tests' clock: the whole program against the
// in-process ECU, each operation timed from the technician's key or click
// to what he sees, on a clean line, after a refusal, after one noise frame,
// after an ECU silent for a while, and on lines with noise. Printed as a
// table, each figure beside the one the line had before it kept one record
// of what it owes and its bound.
// The test command runs it after the tests; it is no ctest entry, and no
// figure of it depends on the machine: the tests' clock moves only by the
// program's own timers. A figure past its bound fails the run.
#include "core/Commands.h"
#include "core/ReadBack.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "ecu/ArchivedImage.h"
#include "ecu/ClockedProgram.h"
#include "ecu/InEEPROM.h"
#include "memview/LeggoEEPROM.h"
#include "memview/ModDati.h"
#include "memview/ViewerState.h"
#include "support/CellEditor.h"
#include "support/Clicks.h"
#include "platform/System.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace clocked;

// The clean line's figures before it kept one record of what it owes
// (measured with this bench on that program, commit 6201974).
constexpr double kReadoutBefore = 32; // a block a tick
constexpr double kIdentifiedBefore = 3495;
constexpr double kProgrammingBefore = 3100;
constexpr double kInitialisingBefore = 3100;
constexpr double kCellWriteBefore = 400;
constexpr double kRefusalBefore = 5000;
constexpr double kAfterRefusalBefore = 15400;
constexpr double kTwoWritesAfterNoiseBefore = 20400;

// One line of the table.
struct Figure {
    std::string what;
    std::string unit;
    double before = 0; // the line before its record (0: not measured then)
    double now = 0;
    double bound = 0;  // the most it may be
    bool exact = true; // the transfer's data exactly the ECU's, or the frames typed
};

std::vector<Figure>& table()
{
    static std::vector<Figure> figures;
    return figures;
}

class TablePrinter : public ::testing::Environment {
public:
    void TearDown() override
    {
        std::printf("\n%-64s %8s %8s %8s  %s\n", "line cost (tests' clock)", "before", "now", "bound", "");
        bool within = true;
        for (const Figure& f : table()) {
            const bool ok = f.now <= f.bound && f.exact;
            within = within && ok;
            const std::string before = f.before > 0 ? std::to_string(static_cast<long long>(f.before)) : "-";
            std::printf("%-64s %8s %8lld %8lld  %s%s\n", (f.what + " (" + f.unit + ")").c_str(), before.c_str(),
                        static_cast<long long>(f.now), static_cast<long long>(f.bound), ok ? "ok" : "PAST ITS BOUND",
                        f.exact ? "" : ", NOT EXACT");
        }
        std::printf("\n");
        EXPECT_TRUE(within) << "a figure is past its bound";
    }
};
const auto* const printer = ::testing::AddGlobalTestEnvironment(new TablePrinter);

void Record(const std::string& what, const std::string& unit, double before, double now, double bound, bool exact = true)
{
    table().push_back({what, unit, before, now, bound, exact});
}

class LinkBench : public ClockedLink, public ::testing::WithParamInterface<int> {
protected:
    // The noise on the line: 0 none, 1 100 bytes after every live frame with
    // 3 % marks and bursts of reply-like garbage, 2 300 bytes with 15 %.
    int noise() const { return GetParam(); }
    std::string onLine() const { return noise() == 0 ? "" : noise() == 1 ? ", noise 100 B/3 %" : ", noise 300 B/15 %"; }

    void BeforeConnecting() override { ecu->eeprom()[256] = 'A'; }
    void SetUp() override
    {
        SetBuildEditionText("ZED");
        SharedApp::EditionText = "ZED";
        SharedApp::EditionZed = true;
        ClockedLink::SetUp();
        if (noise() == 1)
            ecu->sim.setLineNoise(100, 3, true, 7);
        else if (noise() == 2)
            ecu->sim.setLineNoise(300, 15, true, 7);
    }

    bool idle(QWidget* w, qint64 ms = 60000)
    {
        return ecu->runUntil([w] { return SharedLink::PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }
};

} // namespace

// The initial readout: the ticks from its first block to its last, and the
// time to the ECU identified.
TEST_P(LinkBench, Readout)
{
    OnLinkLost();
    received.clear();
    ASSERT_TRUE(ecu->runUntil([this] { return !received.empty(); }, 5000));
    const qint64 start = received.front();
    ASSERT_TRUE(ecu->runUntil(identified, 20000));
    const bool exact = received.size() == 32 && env.readFile("FILEEE.APP") == EcuSim::toHexImage(ecu->eeprom());
    Record("readout" + onLine(), "ticks", noise() == 0 ? kReadoutBefore : 0,
           std::round(double(received.back() - start) / kTickMs) + 1, kReadoutBefore, exact);
    Record("readout to the ECU identified" + onLine(), "ms", noise() == 0 ? kIdentifiedBefore : 0,
           double(TestClock::Now() - start), noise() == 0 ? kIdentifiedBefore : 2 * kIdentifiedBefore, exact);
}

// Programming and initialising, from the key to the window's success text.
TEST_P(LinkBench, ProgrammingAndInitialising)
{
    const QByteArray archived = ArchivedBytes();
    AddCard(env, "Fiat", "Panda", "AB12", archived);
    const QByteArray before = ecu->sim.eeprom();
    Programma* p = PickForProgramming(open<Programma>());
    qint64 start = TestClock::Now();
    Press(Qt::Key_F1);
    ASSERT_TRUE(says(p, 316, 60000)) << p->Segnalazione->text().toStdString();
    const double programming = double(TestClock::Now() - start);
    const bool programmed = ecu->sim.eeprom() == Programmed(before, archived);
    UnloadWindow(p);
    settle();

    const QByteArray held = ecu->sim.eeprom();
    InEEPROM* w = open<InEEPROM>();
    Press(Qt::Key_F1);
    start = TestClock::Now();
    Press(Qt::Key_F5);
    ASSERT_TRUE(says(w, 458, 60000)) << w->Segnalazione->text().toStdString();
    const double initialising = double(TestClock::Now() - start);
    const bool initialised = ecu->sim.eeprom() == Initialised(held);
    UnloadWindow(w);

    // The bounds: 5 % over the clean line's figures before the record.
    Record("programming" + onLine(), "ms", noise() == 0 ? kProgrammingBefore : 0, programming,
           noise() == 0 ? 1.05 * kProgrammingBefore : 60000, programmed);
    Record("initialising" + onLine(), "ms", noise() == 0 ? kInitialisingBefore : 0, initialising,
           noise() == 0 ? 1.05 * kInitialisingBefore : 60000, initialised);
}

// One cell written; then one the ECU refuses, and the next clicked at once.
TEST_P(LinkBench, CellWritesAndARefusal)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    qint64 start = TestClock::Now();
    WriteCell(w, 10, "77");
    ASSERT_TRUE(idle(w));
    Record("cell write" + onLine(), "ms", noise() == 0 ? kCellWriteBefore : 0, double(TestClock::Now() - start), 1000,
           uint8_t(ecu->eeprom()[10]) == 77 && w->ValueBox(0, 10)->text().trimmed() == "77");

    ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    start = TestClock::Now();
    WriteCell(w, 20, "66");
    ASSERT_TRUE(ecu->runUntil([w] { return w->Segnalazione->text() == Txt(927); }, 30000));
    Record("refusal told" + onLine(), "ms", noise() == 0 ? kRefusalBefore : 0, double(TestClock::Now() - start), 1000);
    ASSERT_TRUE(idle(w));
    start = TestClock::Now();
    WriteCell(w, 30, "55");
    ASSERT_TRUE(ecu->runUntil([w] { return w->ValueBox(0, 30)->text().trimmed() == "55"; }, 30000));
    Record("next write after it, to its value shown" + onLine(), "ms", noise() == 0 ? kAfterRefusalBefore : 0,
           double(TestClock::Now() - start), 2000, uint8_t(ecu->eeprom()[30]) == 55);
    ASSERT_TRUE(idle(w));
}

// One noise frame in a reply's form: after an answered write (what it costs
// to settle the doubt), and while nothing waits (what it costs the next
// writes).
TEST_P(LinkBench, OneNoiseFrame)
{
    if (noise() != 0)
        GTEST_SKIP() << "measured on a clean line";
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    WriteCell(w, 10, "66");
    ASSERT_TRUE(idle(w));
    ecu->run(2000);
    size_t before = ecu->sent.size();
    ecu->sim.sendRaw(Reply('i', "12"));
    ecu->run(3000);
    ASSERT_TRUE(idle(w));
    Record("noise after a write: frames read back", "frames", 0, double(ecu->sent.size() - before), 1,
           w->ValueBox(0, 10)->text().trimmed() == "66");

    ecu->run(30000);
    ecu->sim.sendRaw(Reply('l', "12"));
    ecu->run(63000);
    before = ecu->sent.size();
    const qint64 start = TestClock::Now();
    WriteCell(w, 20, "44");
    ASSERT_TRUE(idle(w));
    WriteCell(w, 30, "33");
    ASSERT_TRUE(idle(w));
    Record("noise while idle: the next two writes", "ms", kTwoWritesAfterNoiseBefore, double(TestClock::Now() - start),
           1000, ecu->sent.size() - before == 2);
}

// A lost reply: a cell write the ECU takes no notice of, and the next one
// clicked just after its time-out, to its value shown; a viewer's read
// whose block reply is lost, read again just after, to its first block
// going out. Both from the lost request's time-out: the answer to a later
// request (the write's read-back, the read's probe) proves the lost reply
// will not come, as the ECU answers in order.
TEST_P(LinkBench, ALostReplyThenTheNextRequestOfItsLetter)
{
    if (noise() != 0)
        GTEST_SKIP() << "measured on a clean line";
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
    WriteCell(w, 10, "77");
    ASSERT_TRUE(ecu->runUntil([] { return SharedLink::PendingCommand == PendIdle; }, 6000));
    qint64 timedOut = TestClock::Now();
    ecu->run(100);
    WriteCell(w, 20, "66");
    ASSERT_TRUE(ecu->runUntil([w] { return w->ValueBox(0, 20)->text().trimmed() == "66"; }, 40000));
    Record("lost write: next write shown, from its time-out", "ms", 0,
           double(TestClock::Now() - timedOut), 4000, uint8_t(ecu->eeprom()[20]) == 66);
    ASSERT_TRUE(idle(w));
    settle();

    ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 3); // the read's fourth block
    w->MenuF[3]->trigger();
    ASSERT_TRUE(ecu->runUntil([] { return SharedLink::PendingCommand == PendIdle; }, 10000));
    timedOut = TestClock::Now();
    ecu->run(100);
    received.clear();
    w->MenuF[3]->trigger();
    ASSERT_TRUE(ecu->runUntil([this] { return received.size() >= 2; }, 40000));
    const double next = double(received[1] - timedOut);
    ASSERT_TRUE(idle(w));
    Record("lost read reply: next read out, from its time-out", "ms", 0, next, 4000,
           env.readFile(ViewerEepromImageName) == EcuSim::toHexImage(ecu->eeprom()));
}

// Read-backs: a programming put in doubt by a stray acknowledgement just
// after its last block, its blocks read back from the stray to the last
// read proved; and a cell's read-back met by noise of its form as it goes
// out, the ECU's own reply a second later: the read voided and read again,
// the cell exact.
TEST_P(LinkBench, ReadBacks)
{
    if (noise() != 0)
        GTEST_SKIP() << "measured on a clean line";
    const QByteArray archived = ArchivedBytes();
    AddCard(env, "Fiat", "Panda", "AB12", archived);
    const QByteArray before = ecu->sim.eeprom();
    Programma* p = PickForProgramming(open<Programma>());
    Press(Qt::Key_F1);
    ASSERT_TRUE(says(p, 316, 60000)) << p->Segnalazione->text().toStdString();
    size_t sent = ecu->sent.size();
    qint64 start = TestClock::Now();
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 2000));
    ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting(); }, 60000));
    const size_t blocks = size_t(std::count_if(ecu->sent.begin() + sent, ecu->sent.end(),
                                               [](const QByteArray& f) { return f.size() > 1 && f.at(1) == 'L'; }));
    Record("programming in doubt: its blocks read back", "ms", 0, double(TestClock::Now() - start), 3500,
           blocks >= 28 && ecu->sim.eeprom() == Programmed(before, archived));
    UnloadWindow(p);
    settle();
    // (The blocks' reads past their windows: a stray is evidence against
    // the cell's read alone.)
    ecu->run(kCommandTimeoutMs + kLateReplyMs);

    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    WriteCell(w, 10, "77");
    ASSERT_TRUE(idle(w));
    ecu->run(1000);
    QMetaObject::Connection atRead = QObject::connect(&ecu->sim, &EcuSim::commandReceived, [this, &atRead](const QByteArray& body) {
        if (body != "L010001")
            return;
        QObject::disconnect(atRead);
        ecu->sim.sendRaw(Reply('l', "00"));
        ecu->sim.setLateDelay(1000);
        ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    });
    sent = ecu->sent.size();
    start = TestClock::Now();
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 2000));
    ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting() && SharedLink::PendingCommand == PendIdle; }, 60000));
    ecu->run(3000);
    QObject::disconnect(atRead);
    const double reads = double(std::count(ecu->sent.begin() + sent, ecu->sent.end(), QByteArray("\x02L010001\x03")));
    Record("noise as a read-back goes out: reads", "frames", 0, reads, 3,
           w->ValueBox(0, 10)->text().trimmed() == "77" && env.readFile(ViewerEepromImageName).mid(20, 2) == "4D");
}

// The ECU silent for a while: a cell write gets no answer, nor does its
// read-back; the next write, clicked meanwhile, is held behind the
// unanswered one. The ECU answers again 5.2 s after that click, 0.2 s after
// the last request went out unheard: the held write's value shown, from
// the ECU's first answer and from the moment it would answer again (a
// probe's command time-out at most, plus the round trip, as nothing is on
// the line to meet it before).
TEST_P(LinkBench, AHeldWriteOnceTheEcuAnswersAgain)
{
    if (noise() != 0)
        GTEST_SKIP() << "measured on a clean line";
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    ecu->sim.setFault(EcuSim::Fault::NoReply); // until it answers again
    WriteCell(w, 10, "77");
    ASSERT_TRUE(ecu->runUntil([] { return SharedLink::PendingCommand == PendIdle && !ReadBackWaiting(); }, 12000));
    const qint64 click = TestClock::Now();
    WriteCell(w, 20, "66");
    ecu->run(100);
    ASSERT_TRUE(FirstFrameHeld());
    ecu->run(click + 5200 - TestClock::Now());
    ecu->sim.clearFaults();
    const qint64 back = TestClock::Now();
    const FirstAnswer firstAnswer(ecu->sim);
    ASSERT_TRUE(ecu->runUntil([w] { return w->ValueBox(0, 20)->text().trimmed() == "66"; }, 40000));
    const qint64 shown = TestClock::Now();
    ASSERT_GE(firstAnswer.At(), 0);
    // Shown, and the hold's countdown ended with it.
    const bool exact = uint8_t(ecu->eeprom()[20]) == 66 && !Timers().Conteggio.enabled() && !FirstFrameHeld();
    Record("held write after a silence, from the ECU's first answer", "ms", 0, double(shown - firstAnswer.At()),
           4000, exact);
    Record("held write after a silence, from the ECU's return", "ms", 0, double(shown - back), 4000, exact);
    ASSERT_TRUE(idle(w));
}

// The ECU takes no notice of a cell write nor of its read-back; the
// technician writes another cell a second after the read-back went out.
// From his click to its value shown: 4 s at most, or, where its wait says
// each second how long it may still last and that Esc gives it up, within
// the first figure it said (the bound printed).
TEST_P(LinkBench, AWriteBehindAnUnansweredReadBack)
{
    if (noise() != 0)
        GTEST_SKIP() << "measured on a clean line";
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    DropCommands drop(ecu->sim, "^[IL]010");
    const size_t written = ecu->sent.size();
    WriteCell(w, 10, "77");
    // (Its read-back on the line.)
    ASSERT_TRUE(ecu->runUntil(
        [&] {
            return std::find(ecu->sent.begin() + qsizetype(written), ecu->sent.end(), CommandFrame('L', 10, 1)) !=
                   ecu->sent.end();
        },
        7000));
    ecu->run(1000);
    const qint64 click = TestClock::Now();
    QPointer<ModDati> e = WriteCell(w, 20, "66");
    // What its line says while the write waits: seconds counted down
    // (never up), said again at least once a second, Esc named.
    int first = 0, last = 0;
    qint64 lastChange = click;
    bool counted = true;
    ASSERT_TRUE(ecu->runUntil(
        [&] {
            if (TestClock::Now() > click && FirstFrameHeld() && e) {
                const int n = SecondsWithEsc(e->Segnalazione->text());
                const qint64 now = TestClock::Now();
                if (n == 0 || (last && n > last) || now - lastChange > 1000 + kTickMs)
                    counted = false;
                if (n != last)
                    lastChange = now;
                first = first ? first : n;
                last = n;
            }
            return w->ValueBox(0, 20)->text().trimmed() == "66";
        },
        40000));
    const double shown = double(TestClock::Now() - click);
    const double bound = counted && first ? 1000.0 * first : 4000;
    Record("write behind an unanswered read-back, from its click", "ms", 0, shown, bound,
           uint8_t(ecu->eeprom()[20]) == 66);
    ASSERT_TRUE(idle(w));
}

INSTANTIATE_TEST_SUITE_P(Lines, LinkBench, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "Clean" : info.param == 1 ? "Noise3" : "Noise15");
                         });
