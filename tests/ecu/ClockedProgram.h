// The whole program against the in-process ECU on the tests' clock, and the
// archive and programming steps the link tests share.
#pragma once
#include "app/Tavo.h"
#include "core/Archives.h"
#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/Ident.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "memview/LeggoEEPROM.h"
#include "memview/ViewerState.h"
#include "platform/Dao.h"
#include "platform/System.h"
#include "tuning/MessaP.h"
#include "support/Clicks.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace clocked {

using ecusim::EcuSim;

// The EEPROM of the connected ECU: an after-market image of the base family.
inline QByteArray EcuImage()
{
    QByteArray e(512, '\0');
    for (int i = 0; i < 512; ++i)
        e[i] = i >= 256 && i <= 319 ? char(0xFF) : char((7 * i + 3) & 0xFF);
    for (int a : {46, 47, 182, 183, 184, 250, 251, 368})
        e[a] = char(0xFF);
    e[319] = 0;
    return e;
}

// A reply of the ECU's form, put on the line by a test (line noise, or a
// reply the ECU sends late by the test's hand).
inline QByteArray Reply(char letter, const QByteArray& payload)
{
    return QByteArray(1, '\x02') + letter + payload + '\x03';
}

// Line noise met by a read-back of writes in doubt: noise of the read's
// reply form as the read goes out, the ECU's own reply after it; the ECU
// silent for the read; or noise of its form once the read-back has settled.
struct ReadBackNoise {
    const char* name;
    int realAfter;   // the ECU's reply this long after the noise (< 0: none)
    bool noiseAtSend;
    bool noiseAfter; // noise of its form once it has settled
    int reads;       // read-backs sent
};
inline const std::vector<ReadBackNoise>& ReadBackNoiseCases()
{
    static const std::vector<ReadBackNoise> cases = {
        {"noise as it goes out, the reply 0.1 s later", 100, true, false, 2},
        {"noise as it goes out, the reply 1 s later", 1000, true, false, 2},
        {"noise as it goes out, the reply 2 s later", 2000, true, false, 2},
        {"the ECU silent for the read-back", -1, false, false, 1},
        {"noise after it has settled", 0, false, true, 2},
    };
    return cases;
}

// While it lives: `react` runs with every command the ECU receives (its
// text between STX and ETX). The ECU's ways below are built on it.
class OnCommands {
public:
    OnCommands(EcuSim& sim, std::function<void(const QByteArray& body)> react)
        : connection_(QObject::connect(&sim, &EcuSim::commandReceived, std::move(react)))
    {
    }
    ~OnCommands() { QObject::disconnect(connection_); }
    OnCommands(const OnCommands&) = delete;
    OnCommands& operator=(const OnCommands&) = delete;

private:
    QMetaObject::Connection connection_;
};

// While it lives: the first time the ECU receives the command `read`
// (between STX and ETX), `noise` goes on the line first when the case puts
// noise there as the read goes out, and the ECU's own reply comes the
// case's delay late (none at all when the ECU is silent for it).
class ReadMeetsNoise : OnCommands {
public:
    ReadMeetsNoise(EcuSim& sim, const QByteArray& read, const QByteArray& noise, const ReadBackNoise& c)
        : OnCommands(sim, [this, &sim, read, noise, c](const QByteArray& body) {
              if (body != read || met_)
                  return;
              met_ = true;
              if (c.noiseAtSend)
                  sim.sendRaw(noise);
              if (c.realAfter < 0) {
                  sim.setFault(EcuSim::Fault::NoReply, 1);
              } else if (c.realAfter > 0) {
                  sim.setLateDelay(c.realAfter);
                  sim.setFault(EcuSim::Fault::LateReply, 1);
              }
          })
    {
    }

private:
    bool met_ = false;
};

// While it lives: every command the ECU receives whose text (between STX
// and ETX) matches `pattern` goes unanswered, as an ECU that takes no notice
// of it; the others are answered.
class DropCommands : OnCommands {
public:
    DropCommands(EcuSim& sim, const QString& pattern)
        : OnCommands(sim, [&sim, re = QRegularExpression(pattern)](const QByteArray& body) {
              if (re.match(QString::fromLatin1(body)).hasMatch())
                  sim.setFault(EcuSim::Fault::NoReply, 1);
          })
    {
    }
};

// Once a read-back met by `c` has settled (`settled` waits until it has):
// the case's noise after it, then the time a late reply of the ECU's would
// take to come, settled again. Returns how often the read `read` went out
// since the ECU's sent frame `sentFrom`.
inline long ReadBacksOnceQuiet(LineEcu& ecu, const QByteArray& read, const QByteArray& noise, const ReadBackNoise& c,
                               size_t sentFrom, const std::function<bool(qint64 ms)>& settled)
{
    if (c.noiseAfter) {
        ecu.run(1000);
        ecu.sim.sendRaw(noise);
        ecu.run(200);
        EXPECT_TRUE(settled(10000)) << "after the noise";
    }
    ecu.run(2500);
    EXPECT_TRUE(settled(10000)) << "once a late reply would have come";
    const QByteArray frame = QByteArray(1, '\x02') + read + '\x03';
    return long(std::count(ecu.sent.begin() + long(sentFrom), ecu.sent.end(), frame));
}

// While it lives: the ECU's answer to its `nth` command from now (0: the
// next) comes out of step. The ECU refuses it (and keeps what it held), and
// line noise in an acknowledgement's form follows within a millisecond.
class AnswerOutOfStep : OnCommands {
public:
    AnswerOutOfStep(EcuSim& sim, int nth = 0)
        : OnCommands(sim, [this, &sim, nth](const QByteArray& body) {
              if (seen_++ != nth || body.isEmpty())
                  return;
              const char letter = char(body.at(0) - 'A' + 'a');
              sim.setFault(EcuSim::Fault::NoReply, 1);
              sim.sendRaw(Reply(letter, "no"));
              sim.sendRaw(Reply(letter, "ok"));
          })
    {
    }

private:
    int seen_ = 0;
};

// While it lives: the ECU, busy with its `nth` command from now, refuses
// that command late, and answers the command after it only after that
// refusal, in order, or, busy, never takes it (`dropsNext`). Answer() puts
// on the line at once what the ECU then sends: the refusal, and the answer
// to the next command (a write taken, or the cells read).
class RefusedLateInOrder : OnCommands {
public:
    RefusedLateInOrder(EcuSim& sim, int nth = 0, bool dropsNext = false)
        : OnCommands(sim,
                     [this, nth](const QByteArray& body) {
                         const int k = seen_++;
                         if (k == nth)
                             refused_ = body;
                         else if (k == nth + 1)
                             next_ = body;
                         else
                             return;
                         sim_.setFault(EcuSim::Fault::NoReply, 1);
                     }),
          sim_(sim), dropsNext_(dropsNext)
    {
    }

    void Answer()
    {
        if (refused_.isEmpty())
            return;
        sim_.sendRaw(Reply(char(refused_.at(0) - 'A' + 'a'), "no"));
        if (next_.size() < 7 || dropsNext_)
            return;
        const char command = next_.at(0);
        const int address = next_.mid(1, 3).toInt(), count = next_.mid(4, 3).toInt();
        if (command == 'I' || command == 'W') {
            QByteArray& memory = command == 'I' ? sim_.eeprom() : sim_.ram();
            const int base = command == 'I' ? 0 : EcuSim::kRamBase;
            const QByteArray bytes = QByteArray::fromHex(next_.mid(7));
            memory.replace(address - base, count, bytes.left(count));
            sim_.sendRaw(Reply(char(command - 'A' + 'a'), "ok"));
        } else {
            const int base = command == 'R' ? EcuSim::kRamBase : 0;
            const QByteArray& memory = command == 'R' ? sim_.ram() : sim_.eeprom();
            sim_.sendRaw(Reply(char(command - 'A' + 'a'), memory.mid(address - base, count).toHex().toUpper()));
        }
    }

private:
    EcuSim& sim_;
    bool dropsNext_;
    int seen_ = 0;
    QByteArray refused_, next_;
};

// While it lives: the ECU answers every read `read` (between STX and ETX)
// `lateMs` late, past the read's time-out, as a slow ECU does; reads() counts
// them.
class SlowReads : OnCommands {
public:
    SlowReads(EcuSim& sim, QByteArray read, int lateMs = 9000)
        : OnCommands(sim, [this, &sim, read, lateMs](const QByteArray& body) {
              if (body != read)
                  return;
              ++reads_;
              sim.setLateDelay(lateMs);
              sim.setFault(EcuSim::Fault::LateReply, 1);
          })
    {
    }
    int reads() const { return reads_; }

private:
    int reads_ = 0;
};

// What a window said and showed as the clock ran: each status text and each
// value shown, as they changed, in order.
struct Seen {
    QStringList said, shown;
    void note(const QString& status, const QString& value)
    {
        if (said.isEmpty() || said.last() != status)
            said << status;
        if (shown.isEmpty() || shown.last() != value)
            shown << value;
    }
};

// While it lives: the ECU refuses every write frame it gets 4 s after it
// came (answering nothing meanwhile), and Run() puts a stray success of the
// first write frame's letter on the line 0.4 s after it begins. Run() runs
// the line until `done` (30 s at most) and gives what `status` said, without
// repeats, from the moment a write waits to be read back: its answer is in
// doubt from then on.
class StraySuccessThenLateRefusals : OnCommands {
public:
    explicit StraySuccessThenLateRefusals(LineEcu& ecu)
        : OnCommands(ecu.sim,
                     [this](const QByteArray& body) {
                         if (body.isEmpty() || (body.at(0) != 'I' && body.at(0) != 'W'))
                             return;
                         const char letter = char(body.at(0) - 'A' + 'a');
                         if (!first_)
                             first_ = letter;
                         ecu_.sim.setFault(EcuSim::Fault::NoReply, 1);
                         refusals_.push_back({TestClock::Now() + 4000, Reply(letter, "no")});
                     }),
          ecu_(ecu)
    {
    }

    QStringList Run(const std::function<QString()>& status, const std::function<bool()>& done)
    {
        const qint64 begun = TestClock::Now();
        QStringList said;
        bool doubted = false, strayed = false;
        size_t sent = 0;
        while (TestClock::Now() < begun + 30000 && !done()) {
            ecu_.run(10);
            doubted = doubted || ReadBackWaiting();
            if (doubted && (said.isEmpty() || said.last() != status()))
                said << status();
            if (!strayed && first_ && TestClock::Now() >= begun + 400) {
                strayed = true;
                ecu_.sim.sendRaw(Reply(first_, "ok"));
            }
            for (; sent < refusals_.size() && refusals_[sent].first <= TestClock::Now(); ++sent)
                ecu_.sim.sendRaw(refusals_[sent].second);
        }
        return said;
    }

private:
    LineEcu& ecu_;
    std::vector<std::pair<qint64, QByteArray>> refusals_;
    char first_ = 0; // the letter of the first write frame's answer
};

// While it lives: when the ECU first answered a command (a reply of any
// command's letter), on the tests' clock; -1 while it has not.
class FirstAnswer {
public:
    explicit FirstAnswer(EcuSim& sim)
        : connection_(QObject::connect(&sim, &EcuSim::frameSent, [this](const QByteArray& f) {
              if (at_ < 0 && f.size() > 1 && QByteArray("lirw").contains(f.at(1)))
                  at_ = TestClock::Now();
          }))
    {
    }
    ~FirstAnswer() { QObject::disconnect(connection_); }
    FirstAnswer(const FirstAnswer&) = delete;
    FirstAnswer& operator=(const FirstAnswer&) = delete;
    qint64 At() const { return at_; }

private:
    qint64 at_ = -1;
    QMetaObject::Connection connection_;
};

// The seconds a wait for the line says it may still last, with Esc named
// (behind a late reply, or a read-back that has the line); 0 for any other
// text.
inline int SecondsWithEsc(const QString& text)
{
    if (text.isEmpty())
        return 0;
    for (int n = 1; n <= (kCommandTimeoutMs + kLateReplyMs) / 1000; ++n)
        for (int id : {945, 959})
            if (text == Txt(id).arg(n))
                return n;
    return 0;
}

// The heads of a correction, by what made the notice before it no longer
// hold: its values read again after a later reply; the ECU's late reply to
// the read itself; a later reply that put what was read in doubt, nothing
// read again.
constexpr int kCorrectionReadAgain = 963;
constexpr int kCorrectionLateRead = 964;
constexpr int kCorrectionInDoubt = 938;
constexpr int kCorrections[] = {kCorrectionReadAgain, kCorrectionLateRead, kCorrectionInDoubt};

// A read-back's notice as told: one that replaces a notice the technician
// has read and closed (a test's answerer reads every box at once) comes in
// a new box headed with the correction.
inline QString AsTold(const QString& notice, bool replacesOneRead, int head = kCorrectionReadAgain)
{
    return replacesOneRead ? Txt(head) + "\n" + notice : notice;
}

// True for a text that says only that the program waits: for the ECU's
// answer, for a late reply or the line (with the seconds it may last), or for
// the read-back.
inline bool SaysItWaits(const QString& text)
{
    if (text.isEmpty() || text == Txt(882) || text == Txt(895))
        return true;
    for (int n = 1; n <= (kCommandTimeoutMs + kLateReplyMs) / 1000; ++n)
        for (int id : {894, 945, 958, 959})
            if (text == Txt(id).arg(n))
                return true;
    return false;
}

// An archived vehicle: its card in ARCHIVIO.MDB and its image file.
inline void AddCard(const TestEnv& env, const QString& make, const QString& model, const QString& plate,
             const QByteArray& bytes)
{
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
    rs.AddNew();
    rs.SetValue("MARCA", make);
    rs.SetValue("MODELLO", model);
    rs.SetValue("FILE", plate);
    rs.SetValue("TIPOEE", "0");
    ASSERT_EQ(rs.Update(), dao::Error::None);
    ASSERT_TRUE(QDir().mkpath(env.path("ARCHIVI/EEPROM/" + make + "/" + model)));
    env.writeFile("ARCHIVI/EEPROM/" + make + "/" + model + "/" + plate + ".TVO", EcuSim::toHexImage(bytes));
}

inline void Press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key);
}

// The code FGHJK07H typed into the identification boxes as the technician
// types it, box after box with Return.
inline void TypeIdentificationCode(Ident* w)
{
    const char* parts[5] = {"F", "G", "HJK", "07", "H"};
    QTest::mouseClick(w->DatiCentr[0], Qt::LeftButton);
    for (const char* part : parts) {
        QWidget* box = QApplication::focusWidget();
        QTest::keyClick(box, Qt::Key_End);
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, part);
        QTest::keyClick(box, Qt::Key_Return);
    }
}

// The card of the archive save typed as the technician types it: make,
// model, Enter through the other boxes to the numberplate.
inline void TypeCard(Infile* w)
{
    w->Inf_Scheda[0]->setFocus();
    ASSERT_TRUE(WaitFor([w] { return w->Inf_Scheda[0]->hasFocus(); }, 2000));
    QTest::keyClicks(QApplication::focusWidget(), "Fiat");
    Press(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "Panda");
    for (int i = 0; i < 6; ++i) // year, engine, ECU type, reducer, mixer: on to the numberplate
        Press(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w->Inf_Scheda[8]);
    QTest::keyClicks(QApplication::focusWidget(), "AB12");
}

// Programming's list: the archived vehicle picked with the mouse.
inline Programma* PickForProgramming(Programma* w)
{
    EXPECT_EQ(w->ElencoEsi->count(), 1);
    ClickLine(w->ElencoEsi, 0);
    EXPECT_EQ(w->InfSc[6]->text(), "AB12");
    return w;
}

// The ECU's memory after `archived` was programmed over `before`.
inline QByteArray Programmed(const QByteArray& before, const QByteArray& archived)
{
    QByteArray after = archived;
    for (int i = 256; i <= 319; ++i)
        after[i] = before[i];
    after[239] = 0;
    return after;
}

// The ECU's memory after it was initialised over `before`: every byte FF
// but the identification area (256..319), which initialising leaves.
inline QByteArray Initialised(const QByteArray& before)
{
    QByteArray after(512, char(0xFF));
    for (int i = 256; i <= 319; ++i)
        after[i] = before[i];
    return after;
}

// The program on the tests' clock against the in-process ECU, which
// answers by itself and streams live data: the ECU read at its first live
// frame, the archive ready, the main window on show. Questions are answered
// Yes; every box is recorded.
class ClockedLink : public ::testing::Test {
protected:
    TestEnv env;
    std::unique_ptr<Tavo> main;
    std::unique_ptr<LineEcu> ecu;
    QStringList told;
    std::vector<qint64> received; // when each command reached the ECU
    std::vector<qint64> readout;  // the same for the initial readout

    // The line as the ECU is connected (its noise, its faults).
    virtual void BeforeConnecting() {}
    // How often the ECU sends a live frame (ms).
    virtual int LiveMs() const { return 100; }

    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(SharedApp::AppFolder, "ARCHIVIO.MDB"));
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return int(AnswerYes);
        });
        main = std::make_unique<Tavo>();
        main->ApplyMainCaptions();
        main->show();
        ecu = std::make_unique<LineEcu>(EcuImage());
        QObject::connect(&ecu->sim, &EcuSim::commandReceived, [this] { received.push_back(TestClock::Now()); });
        BeforeConnecting();
        ecu->runOnTestClock(LiveMs());
        Timers().Elaborazione.setEnabled(true);
        ASSERT_TRUE(ecu->runUntil(identified, 10000));
        ecu->run(500);
        ASSERT_TRUE(SharedLink::LiveDataSeen);
        readout = std::exchange(received, {});
    }
    void TearDown() override
    {
        for (QWidget* w : OpenWindows())
            if (w != main.get() && w->objectName() != "Grafici")
                UnloadWindow(w);
        ecu.reset();
        SharedApp::MainClosing = true;
        main.reset();
    }

    static bool identified()
    {
        return SharedEcu::EcuVariant >= 0 && SharedLink::PendingCommand == PendIdle && !FindWindow<LeggoIn>();
    }

    // A window opened from the menus: modal over the main window.
    template <typename W> W* open()
    {
        auto* w = new W();
        w->setWindowModality(Qt::ApplicationModal);
        return ShowActive(w);
    }

    // The stoichiometry values as a tuning page is opened over them: the
    // first running apart from the stored one (so that leaving asks whether
    // to restore), the others alike.
    static constexpr int kStoredStoich = 100, kRunningStoich = 40;

    // The tuning page `page` opened over the main window and read, the ECU
    // holding the stoichiometry values above and the stepper reset at 100;
    // its refresh, which runs on the real clock, held off.
    MessaP* openTuningPage(int page)
    {
        for (int k = 0; k < 3; ++k) {
            const TuneVar& v = SharedEcu::EcuParams.StoichVars[k];
            if (k == 0)
                ecu->putEe(v.EeAddr, kStoredStoich);
            ecu->putRam(v.RamAddr, k == 0 ? kRunningStoich : uint8_t(ecu->eeprom()[v.EeAddr]));
        }
        ecu->putRam(SharedEcu::EcuParams.LambdaVars[4].RamAddr, 100);
        SharedApp::TuningPage = page;
        MessaP* w = open<MessaP>();
        EXPECT_TRUE(ecu->runUntil([w] { return SharedLink::PendingCommand == PendIdle && w->isEnabled(); }, 30000))
            << w->Segnalazione->text().toStdString();
        w->LeggoTPS->setInterval(24 * 3600 * 1000);
        w->LeggoTPS->stop();
        return w;
    }

    // A memory viewer opened from the menus and read from the ECU, on show.
    template <typename Viewer> Viewer* readViewer()
    {
        Viewer* w = open<Viewer>();
        if constexpr (std::is_same_v<Viewer, LeggoEEPROM>)
            w->MenuF[3]->trigger();
        else
            w->MenuF[0]->trigger();
        EXPECT_TRUE(ecu->runUntil(
            [] { return SharedLink::PendingCommand == PendIdle && SharedViewers::ImageFromEcu; }, 10000));
        return w;
    }

    // Nothing is owed: a request left awaiting its reply by the last
    // operation is waited on until it has come, a later one was answered,
    // or its window has ended.
    void settle()
    {
        ASSERT_TRUE(ecu->runUntil([] { return !LineOwesReply(); }, kLateReplyMs + kCommandTimeoutMs));
    }

    // The operation has ended and its window says `text`.
    template <typename W> bool says(W* w, int text, qint64 ms)
    {
        return ecu->runUntil([w, text] { return SharedLink::PendingCommand == PendIdle && w->Segnalazione->text() == Txt(text); },
                             ms);
    }
};

// The program in edition ZED (the memory viewers, the identification write,
// the settings' T.P.S. box, the stoichiometry page) against an ECU that sends
// a live frame every half second: a case that waits out the record's windows
// spends many seconds of the line's time, and two frames a second keep the
// link alive at little cost.
class ZedClockedLink : public ClockedLink {
protected:
    int LiveMs() const override { return 500; }
    void SetUp() override
    {
        SetBuildEditionText("ZED");
        SharedApp::EditionText = "ZED";
        SharedApp::EditionZed = true;
        ClockedLink::SetUp();
    }
};

// An S_OEM ECU with an identification code: the tuning and settings
// windows write to it, its T.P.S. page shows the live reading, the stepper
// reset may be applied, and its code can be rewritten.
inline void MakeSoemEcu(QByteArray& eeprom)
{
    eeprom[256] = 'A';
    eeprom.replace(46, 2, "SS");
    eeprom.replace(182, 3, "SSS");
    eeprom.replace(250, 2, "SS");
    eeprom[368] = 'S';
}

// The same program against an S_OEM ECU idling at 900 revs (its idle revs
// limit 1800), whose windows write single values.
class SoemClockedLink : public ZedClockedLink {
protected:
    void BeforeConnecting() override
    {
        QByteArray& e = ecu->eeprom();
        MakeSoemEcu(e);
        e[60] = 0x07;
        e[61] = 0x08;
        ecu->sim.setLiveValue(EcuSim::LiveField::Revs, 900);
    }

    // Nothing is pending and `w` can be used again.
    bool idle(TavoDialog* w, qint64 ms)
    {
        return ecu->runUntil([w] { return SharedLink::PendingCommand == PendIdle && w->isEnabled(); }, ms);
    }
};

} // namespace clocked
