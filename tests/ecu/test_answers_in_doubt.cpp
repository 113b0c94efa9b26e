// Single writes whose answer is in doubt, through the windows on the tests'
// clock: the EEPROM and RAM cell editors over their viewers (edition ZED).
// An answer is told as it comes (a refusal at once); a later reply that no
// request can take, or a verdict that may have been another write's, puts
// the writes it may have answered in doubt, and those are read back from
// the ECU: in the end every cell shows and files what the ECU holds, or "?"
// where it could not be read, and a notice says so. Every wait says what it
// waits for, in a text that fits its line.
#include "core/Commands.h"
#include "core/Line.h"
#include "core/Timers.h"
#include "core/Messaggio.h"
#include "core/Settlement.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedLink.h"
#include "core/SharedSelfCal.h"
#include "ecu/ClockedProgram.h"
#include "ecu/HexImage.h"
#include "ecu/Infile.h"
#include "memview/ImageFileDialog.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ModDati.h"
#include "memview/ViewerState.h"
#include "platform/System.h"
#include "settings/Anomalie.h"
#include "settings/Imposta.h"
#include "support/CellEditor.h"
#include "support/Clicks.h"
#include "support/Contrast.h"
#include "support/ImageFiles.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "support/WindowFit.h"
#include "tuning/MessaP.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <QImage>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedViewers, SharedSelfCal);

using namespace clocked;

namespace {

constexpr int kWaitingForLine = 945, kReadingBackGiveUp = 959, kWaitingForAnswer = 882, kNotWritten = 867, kOutOfStepHead = 984;
// A cell write found done: the one value it writes, as written.
constexpr int kOneAsWritten = 993;

// A window the technician writes values with, and where he sees them:
// writes 0, 1 and 2 of a case go to three places of it.
struct Target {
    std::string name;
    int operation = 965;                  // how a notice names its write
    char letter = 'i';                    // the letter of its write's reply
    int refusedText = 927;                // what a refused write says: the ECU refused it
    TavoDialog* window = nullptr;         // its status line
    std::function<void(int value, int which)> write;
    // Shown or filed as `value` (written).
    std::function<bool(int value, int which)> shown;
    // Shows and files what the ECU holds, or "?" where the ECU could not be
    // read back.
    std::function<bool(int which)> truthful;
    std::function<char&(int which)> ecuByte;
    std::function<QByteArray(int which)> readBack; // the read that settles a write
    std::function<void()> readAgain = [] {};
    std::function<void()> afterCase = [] {};
};

class AnswerInDoubt : public SoemClockedLink {
protected:
    // Nothing is pending, nothing waits to be read back, and every notice
    // has been told.
    bool settled(qint64 ms)
    {
        return ecu->runUntil([] { return S.PendingCommand == PendIdle && !ReadBackWaiting(); }, ms);
    }

    // ---- the windows

    ModDati* writeCell(MemoryViewer* viewer, int cell, int value)
    {
        return WriteCell(viewer, cell, QString::number(value));
    }

    static int cellOf(int which) { return 10 + 10 * which; }

    // 77 written into EEPROM cell 10, the write lost on its way and noise in
    // an acknowledgement's form taken for its answer: the editor closes and
    // the image takes the value. A second later nothing has put it in doubt.
    void writeTakenOnNoise(MemoryViewer* w)
    {
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        QPointer<ModDati> editor = writeCell(w, 10, 77);
        ecu->run(50);
        ecu->sim.sendRaw(Reply('i', "ok"));
        ASSERT_TRUE(ecu->runUntil([&editor] { return editor.isNull(); }, 2000));
        ASSERT_TRUE(idle(w, 2000));
        ASSERT_EQ(filed(ViewerEepromImageName, 10), "4D");
        ecu->run(1000);
    }

    // Two hex digits of `cell` in an image file (32 digits and CR LF a line).
    QByteArray filed(const QString& image, int cell)
    {
        return env.readFile(image).mid(34 * (cell / 16) + 2 * (cell % 16), 2);
    }

    template <typename Viewer> Target cellTarget(char memory)
    {
        Viewer* w = readViewer<Viewer>();
        Target t;
        t.name = memory == 'R' ? "RAM cell" : "EEPROM cell";
        t.operation = memory == 'R' ? 966 : 965;
        t.letter = memory == 'R' ? 'w' : 'i';
        t.window = w;
        const QString image = memory == 'R' ? ViewerRamImageName : ViewerEepromImageName;
        t.write = [this, w](int value, int which) { writeCell(w, cellOf(which), value); };
        t.shown = [this, w, image](int value, int which) {
            const int cell = cellOf(which);
            return w->ValueBox(0, cell)->text().trimmed() == QString::number(value)
                   || filed(image, cell) == QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
        };
        t.ecuByte = [this, memory](int which) -> char& {
            const int cell = cellOf(which);
            return memory == 'R' ? ecu->ram()[cell] : ecu->eeprom()[cell];
        };
        t.truthful = [this, w, image, ecuByte = t.ecuByte](int which) {
            const int cell = cellOf(which);
            const QString box = w->ValueBox(0, cell)->text().trimmed();
            if (box == "?")
                return true;
            const uint8_t held = uint8_t(ecuByte(which));
            return box == QString::number(held) && filed(image, cell) == QByteArray::number(held, 16).toUpper().rightJustified(2, '0');
        };
        t.readBack = [memory](int which) {
            const int cell = cellOf(which);
            return memory == 'R' ? QByteArray("R") + QByteArray::number(64 + cell).rightJustified(3, '0') + "001"
                                 : QByteArray("L") + QByteArray::number(cell).rightJustified(3, '0') + "001";
        };
        t.readAgain = [this, w, memory] {
            w->MenuF[memory == 'R' ? 0 : 3]->trigger();
            EXPECT_TRUE(idle(w, 10000));
        };
        return t;
    }

    Target target(int k)
    {
        return k == 0 ? cellTarget<LeggoEEPROM>('F') : cellTarget<LeggoRAM>('R');
    }

    void closeTarget(const Target& t)
    {
        QPointer<TavoDialog> gone(t.window);
        UnloadWindow(t.window);
        ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
        settle();
    }

    // The line quiet past every time-out: nothing is pending, under way or
    // read back, no busy cursor, and `w` can be used again.
    void expectEveryWaitEnded(QWidget* w)
    {
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_FALSE(OperationUnderWay());
        EXPECT_FALSE(ReadBackWaiting());
        EXPECT_FALSE(BusyCursorShown());
        EXPECT_TRUE(w->isEnabled());
    }

    // While it lives: noise of a read reply's form, `noise`, meets the EEPROM
    // read-back of cell 10 as it reaches the ECU (the first time, or every
    // time), and the ECU's own reply comes 3 s late; `reads` counts them.
    std::unique_ptr<OnCommands> noiseAtTheReadBack(const QByteArray& noise, bool everyRead, int& reads)
    {
        return std::make_unique<OnCommands>(ecu->sim, [this, noise, everyRead, &reads](const QByteArray& body) {
            if (body != "L010001" || (reads++ > 0 && !everyRead))
                return;
            ecu->sim.sendRaw(Reply('l', noise));
            ecu->sim.setLateDelay(3000);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        });
    }

    // Save as chosen from the viewer's menu with the mouse; where the file
    // dialog comes, `name` is typed into it and Enter pressed. Whether the
    // dialog came.
    bool saveAsFromTheMenu(LeggoEEPROM* w, const QString& name)
    {
        const ExpectDialogs fileDialog;
        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            poll.stop();
            shown = true;
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit) {
                ADD_FAILURE() << "the file dialog has no name box";
                d->reject();
                return;
            }
            edit->selectAll();
            QTest::keyClicks(edit, name);
            // The names it completes stand aside: Enter is for the dialog.
            if (QCompleter* completer = edit->completer())
                completer->popup()->hide();
            QTest::keyClick(edit, Qt::Key_Return);
        });
        poll.start(5);
        ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[1]);
        return shown;
    }

    // The commands the ECU received since `from`, as their texts.
    QStringList sentSince(size_t from) const
    {
        const QStringList all = ecu->sentText();
        return all.mid(static_cast<qsizetype>(std::min<size_t>(from, all.size())));
    }
};

} // namespace


// A slow ECU: the write's frame lost, and every read of it answered 9 s
// late, past the read's time-out. The read times out and the cell is told
// unknown; its late reply carries the value, which is proved and replaces
// that verdict once, in a box headed as a correction that says so (nothing
// was read again). The cell is read once: the late reply is the read's own
// answer, which voids nothing, and nothing is told again after it.
TEST_F(AnswerInDoubt, ASlowEcusLateReadIsReadOnceAndToldOnce)
{
    for (int k : {0, 1}) {
        Target t = target(k);
        SCOPED_TRACE(t.name);
        auto* viewer = static_cast<MemoryViewer*>(t.window);
        const QString held = QString::number(uint8_t(t.ecuByte(0)));
        SlowReads slow(ecu->sim, t.readBack(0));
        told.clear();
        ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        t.write(77, 0);
        Seen seen;
        for (qint64 spent = 0; spent < 2 * (kCommandTimeoutMs + kLateReplyMs); spent += 100) {
            seen.note(t.window->Segnalazione->text(), viewer->ValueBox(0, cellOf(0))->text().trimmed());
            ecu->run(100);
        }
        EXPECT_EQ(slow.reads(), 1);
        const QString cells = CellsName(k == 0 ? 'I' : 'W', k == 0 ? cellOf(0) : 64 + cellOf(0));
        const QString name = Txt(t.operation);
        EXPECT_EQ(told, (QStringList{Txt(946).arg(name) + "\n" + Txt(904).arg(cells),
                                     AsTold(Txt(897).arg(name) + "\n" + Txt(926).arg(cells, held, "77"), true,
                                            kCorrectionLateRead)}));
        EXPECT_EQ(seen.said, (QStringList{"", Txt(kWaitingForAnswer), Txt(895), Txt(906), Txt(895), Txt(905)}));
        EXPECT_EQ(seen.shown, (QStringList{held, "?", held}));
        EXPECT_TRUE(t.truthful(0));
        closeTarget(t);
    }
}


// Two quick edits: 77 into cell 10, acknowledged, then a second later 66
// into cell 20 (or cell 10 again), which the ECU refuses 1.5 s after its
// frame. The late refusal may have been the first write's answer, so both
// are read back; the read finds each as its answer said, and the refusal
// is the verdict the window ends with: nothing passes for written.
TEST_F(AnswerInDoubt, TwoQuickEditsTheSecondRefusedLateEndWithTheRefusalSaid)
{
    for (int k : {0, 1}) {
        for (const bool sameCell : {false, true}) {
            Target t = target(k);
            SCOPED_TRACE(t.name + (sameCell ? ", the same cell" : ", another cell"));
            const int second = sameCell ? 0 : 1;
            const uint8_t before = uint8_t(t.ecuByte(second));
            told.clear();
            t.write(77, 0);
            ecu->run(1000);
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
            t.write(66, second);
            ecu->run(1500);
            ecu->sim.sendRaw(Reply(t.letter, "no"));
            ASSERT_TRUE(settled(kCommandTimeoutMs + kLateReplyMs));
            ecu->run(kCommandTimeoutMs + kLateReplyMs);
            EXPECT_EQ(t.window->Segnalazione->text(), Txt(t.refusedText));
            expectWhole(t.window->Segnalazione);
            EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
            EXPECT_EQ(uint8_t(t.ecuByte(second)), sameCell ? 77 : before);
            EXPECT_FALSE(t.shown(66, second)) << "the refused value shown or filed";
            EXPECT_TRUE(t.truthful(0) && t.truthful(second));
            closeTarget(t);
        }
    }
}

// A read-back that took line noise for its answer, its verdict told; the
// ECU's own reply comes 26 s late, and the ECU answers nothing before it.
// The technician reads the memory again from the File menu, again each time
// a readout fails, and a readout's read takes that reply: one byte where it
// asked sixteen. That reply is no answer of the readout: as a stray, it
// voids the read-back (whose window runs a few seconds more), whose cell is
// read again and its verdict corrected. No notice is left saying that 77 was
// not stored.
TEST_F(AnswerInDoubt, ANoiseReadBacksOwnReplyTakenByAReadoutVoidsIt)
{
    for (int k : {0, 1}) {
        Target t = target(k);
        SCOPED_TRACE(t.name);
        auto* viewer = static_cast<MemoryViewer*>(t.window);
        told.clear();
        t.write(77, 0);
        ASSERT_TRUE(idle(t.window, 2000));
        ecu->run(1000);
        int reads = 0;
        OnCommands noisy(ecu->sim, [&](const QByteArray& body) {
            if (body != t.readBack(0) || reads++ > 0)
                return;
            ecu->sim.sendRaw(Reply(k == 0 ? 'l' : 'r', "11"));
            ecu->sim.setLateDelay(26000);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        });
        ecu->sim.sendRaw(Reply(t.letter, "ok")); // a stray: the write is read back
        ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty(); }, 3000));
        const QString cells = CellsName(k == 0 ? 'I' : 'W', k == 0 ? cellOf(0) : 64 + cellOf(0));
        ASSERT_EQ(told, QStringList{Txt(896).arg(Txt(t.operation)) + "\n" + Txt(926).arg(cells, "17", "77")});
        // The readout, made again as soon as one fails (the ECU answers
        // nothing before the late reply), till the cell shows a value.
        QAction* read = k == 0 ? static_cast<LeggoEEPROM*>(viewer)->MenuF[3] : static_cast<LeggoRAM*>(viewer)->MenuF[0];
        for (int attempt = 0; attempt < 8; ++attempt) {
            ChooseMenuItem(viewer->Menu, viewer->MenuP[0], read);
            ASSERT_TRUE(ecu->runUntil([viewer] { return viewer->MenuP[0]->isEnabled(); }, 2 * (kCommandTimeoutMs + kLateReplyMs)));
            if (!viewer->ValueBox(0, cellOf(0))->text().trimmed().isEmpty())
                break;
        }
        ASSERT_TRUE(settled(2 * (kCommandTimeoutMs + kLateReplyMs)));
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
        EXPECT_GE(reads, 2) << "read again";
        EXPECT_EQ(told.last(), AsTold(Txt(kOneAsWritten).arg(Txt(t.operation)), true)) << told.join(" | ").toStdString();
        EXPECT_TRUE(t.truthful(0));
        closeTarget(t);
    }
}

// A write the ECU acknowledged at once, then one noise frame in a reply's
// form, 2 s later or 12 s later after the viewer has read the ECU again: the
// write is read back, never put back by a guess. The cell and its image keep
// the value the ECU holds, one read costs the noise, and as the read finds
// what the write's answer said, nothing is told: the window says again what
// it said before.
TEST_F(AnswerInDoubt, ANoiseFrameAfterAnAnsweredWriteHasItReadBack)
{
    for (int k = 0; k < 2; ++k) {
        Target t = target(k);
        for (bool readAgain : {false, true}) {
            SCOPED_TRACE(t.name + (readAgain ? " 12 s later, read again" : " 2 s later"));
            told.clear();
            const qint64 at = TestClock::Now();
            t.write(0x42, 0);
            ASSERT_TRUE(idle(t.window, 2000));
            ASSERT_TRUE(t.shown(0x42, 0));
            ASSERT_EQ(uint8_t(t.ecuByte(0)), 0x42);
            if (readAgain) {
                t.readAgain();
                ecu->run(at + 12000 - TestClock::Now());
            } else {
                ecu->run(2000);
            }
            const size_t before = ecu->sent.size();
            const QString said = t.window->Segnalazione->text();
            ecu->sim.sendRaw(Reply(t.letter, "12"));
            ASSERT_TRUE(ecu->runUntil([this, before] { return ecu->sent.size() > before; }, 3000));
            EXPECT_EQ(t.window->Segnalazione->text(), Txt(895)) << "the read-back said while it runs";
            ASSERT_TRUE(settled(3000));
            ecu->run(500);
            EXPECT_EQ(sentSince(before), QStringList{QString::fromLatin1(t.readBack(0))}) << "one read-back";
            EXPECT_TRUE(t.shown(0x42, 0)) << "put back by a guess";
            EXPECT_TRUE(t.truthful(0));
            EXPECT_EQ(t.window->Segnalazione->text(), said);
            EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        }
        closeTarget(t);
    }
}

// A cell write acknowledged, then a stray acknowledgement 1 s later has it
// read back. Noise of the read's reply form, saying the cell holds 11 hex (a
// value the ECU never held), meets the read as it goes out, and the ECU's
// own reply comes 1.5 s late; or noise meets each of the three reads, and
// the read-back is given up. Meanwhile the technician reads the viewer
// again 0.6 s after the editor closed, or after the read-back was first
// told; or closes the viewer then, or writes another cell; or does nothing.
// The image file takes only a proved value: in the end it holds what the
// ECU holds, or, where the read-back was given up, what it held before it,
// and the viewer shows the same (or "?"); never the noise's value.
TEST_F(AnswerInDoubt, AVoidedReadBackTakesBackWhatItFiled)
{
    enum class Meanwhile { Nothing, ReadAfterTheEditor, ReadAfterTheNotice, CloseAfterTheNotice, WriteAfterTheNotice };
    struct Case {
        const char* name;
        bool everyRead; // noise meets every read: given up
        Meanwhile meanwhile;
    };
    const Case cases[] = {
        {"noise once", false, Meanwhile::Nothing},
        {"noise once, the viewer read again after the editor closed", false, Meanwhile::ReadAfterTheEditor},
        {"noise once, the viewer read again after the first notice", false, Meanwhile::ReadAfterTheNotice},
        {"noise once, the viewer closed after the first notice", false, Meanwhile::CloseAfterTheNotice},
        {"noise once, another cell written after the first notice", false, Meanwhile::WriteAfterTheNotice},
        {"noise at every read", true, Meanwhile::Nothing},
        {"noise at every read, the viewer read again after the editor closed", true, Meanwhile::ReadAfterTheEditor},
        {"noise at every read, the viewer closed after the first notice", true, Meanwhile::CloseAfterTheNotice},
    };
    for (int k = 0; k < 2; ++k) {
        const char memory = k == 0 ? 'F' : 'R';
        const QString image = memory == 'R' ? ViewerRamImageName : ViewerEepromImageName;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(memory == 'R' ? "RAM: " : "EEPROM: ") + c.name);
            QPointer<MemoryViewer> w = memory == 'R' ? static_cast<MemoryViewer*>(readViewer<LeggoRAM>())
                                                     : static_cast<MemoryViewer*>(readViewer<LeggoEEPROM>());
            QAction* read = memory == 'R' ? static_cast<LeggoRAM*>(w.data())->MenuF[0]
                                          : static_cast<LeggoEEPROM*>(w.data())->MenuF[3];
            told.clear();
            QPointer<ModDati> editor = writeCell(w, 10, 77);
            ASSERT_TRUE(ecu->runUntil([&editor] { return editor.isNull(); }, 2000));
            ASSERT_TRUE(idle(w, 2000));
            const qint64 closed = TestClock::Now();
            ASSERT_EQ(filed(image, 10), "4D");
            const QByteArray readBack = memory == 'R' ? "R074001" : "L010001";
            const char readLetter = memory == 'R' ? 'r' : 'l';
            const QByteArray noise = Reply(readLetter, memory == 'R' ? "00" : "11");
            int reads = 0;
            std::optional<OnCommands> meets;
            meets.emplace(ecu->sim, [&](const QByteArray& body) {
                if (body != readBack || (reads++ > 0 && !c.everyRead))
                    return;
                ecu->sim.sendRaw(noise);
                ecu->sim.setLateDelay(1500);
                ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
            });
            const qint64 at = closed - 300; // the write's answer
            if (c.meanwhile == Meanwhile::ReadAfterTheEditor) {
                ecu->run(600);
                read->trigger();
            }
            ecu->run(std::max<qint64>(0, at + 1000 - TestClock::Now()));
            ecu->sim.sendRaw(Reply(memory == 'R' ? 'w' : 'i', "ok"));
            if (c.meanwhile >= Meanwhile::ReadAfterTheNotice) {
                ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty(); }, 5000));
                if (c.meanwhile == Meanwhile::ReadAfterTheNotice)
                    read->trigger();
                else if (c.meanwhile == Meanwhile::CloseAfterTheNotice)
                    UnloadWindow(w);
                else
                    writeCell(w, 20, 66);
            }
            ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle && !ReadBackWaiting() && reads > 0; }, 30000));
            ecu->run(5000);
            ASSERT_TRUE(settled(30000));
            meets.reset();
            EXPECT_EQ(uint8_t(memory == 'R' ? ecu->ram()[10] : ecu->eeprom()[10]), 77);
            EXPECT_EQ(filed(image, 10), "4D") << "the file holds a value no reply proved";
            if (c.meanwhile == Meanwhile::WriteAfterTheNotice) {
                EXPECT_EQ(uint8_t(memory == 'R' ? ecu->ram()[20] : ecu->eeprom()[20]), 66);
                EXPECT_EQ(filed(image, 20), "42") << "the later write's value kept";
                EXPECT_EQ(w->ValueBox(0, 20)->text().trimmed(), "66");
            }
            // (The viewer's own read, which the ECU's reply put out of
            // step, shows what its failure shows.) A read-back given up
            // leaves "?", but where the viewer read the memory after the
            // write went out: that read tells what the ECU holds.
            if (w && c.meanwhile != Meanwhile::ReadAfterTheNotice) {
                const bool unknown = c.everyRead && c.meanwhile != Meanwhile::ReadAfterTheEditor;
                EXPECT_EQ(w->ValueBox(0, 10)->text().trimmed(), unknown ? "?" : "77");
            }
            // (Given up after its value was told, nothing read since: a new
            // box says that a later reply put what was read in doubt.)
            if (c.everyRead) {
                ASSERT_FALSE(told.isEmpty());
                EXPECT_TRUE(
                    told.last().startsWith(Txt(kCorrectionInDoubt) + "\n" + Txt(946).arg(Txt(k == 0 ? 965 : 966))))
                    << told.last().toStdString();
            }
            ecu->sim.clearFaults();
            if (w)
                UnloadWindow(w);
            ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
            settle();
        }
    }
}

// A write acknowledged at once, then a stray acknowledgement 1 s later puts
// it in doubt, and the read-back goes out: noise of the read's form comes
// at once and the ECU's own reply 0.1, 1 or 2 s later; or the ECU does not
// answer the read-back; or noise of its form comes after the read-back has
// settled. A read-back is proved as any read: no value of the noise stays
// shown, filed or told, the cell ends with what the ECU holds ("?" where it
// could not be read), and the last notice says what the read found.
TEST_F(AnswerInDoubt, NoiseDuringTheReadBackIsNeverTakenForWhatTheEcuHolds)
{
    for (int k = 0; k < 2; ++k) {
        Target t = target(k);
        const char readLetter = k == 0 ? 'l' : 'r';
        int n = 0;
        for (const ReadBackNoise& c : ReadBackNoiseCases()) {
            SCOPED_TRACE(t.name + ": " + c.name);
            const int value = 0x40 + n++;
            told.clear();
            t.write(value, 0);
            ASSERT_TRUE(idle(t.window, 2000));
            ASSERT_EQ(uint8_t(t.ecuByte(0)), value);
            // The read-back as it reaches the ECU: noise first, the ECU's
            // reply after it.
            const QByteArray readBack = t.readBack(0);
            const ReadMeetsNoise atRead(ecu->sim, readBack, Reply(readLetter, "00"), c);
            const size_t before = ecu->sent.size();
            ecu->run(1000);
            ecu->sim.sendRaw(Reply(t.letter, "ok"));
            ASSERT_TRUE(ecu->runUntil([&] { return ecu->sent.size() > before; }, 2000));
            ASSERT_TRUE(settled(c.realAfter + 8000));
            EXPECT_EQ(ReadBacksOnceQuiet(*ecu, readBack, Reply(readLetter, "00"), c, before,
                                         [this](qint64 ms) { return settled(ms); }),
                      c.reads)
                << sentSince(before).join(' ').toStdString();
            EXPECT_TRUE(t.truthful(0));
            if (c.realAfter < 0) {
                EXPECT_EQ(t.window->Segnalazione->text(), Txt(906));
                ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
                EXPECT_TRUE(told[0].startsWith(Txt(946).arg(Txt(k == 0 ? 965 : 966)))) << told[0].toStdString();
            } else {
                EXPECT_TRUE(t.shown(value, 0)) << "the ECU holds what was written";
                EXPECT_EQ(t.window->Segnalazione->text(), QString()) << "as after the write";
                // Either nothing was told, or what was told of the noise has
                // been replaced by what the read found, in a new box (the
                // first was read at once).
                if (!told.isEmpty()) {
                    EXPECT_EQ(told.last(), AsTold(Txt(kOneAsWritten).arg(Txt(k == 0 ? 965 : 966)), true))
                        << told.join(" | ").toStdString();
                }
                if (c.realAfter < 300) {
                    EXPECT_TRUE(told.isEmpty()) << "voided before it was told: " << told.join(" | ").toStdString();
                }
            }
            ecu->sim.clearFaults();
            settle();
        }
        closeTarget(t);
    }
}

// Noise in an acknowledgement's form 0.4 s after a write that the ECU
// refuses 4 s later; further writes clicked at once: one accepted at once,
// one lost on the line (whose request then takes the ECU's late refusal), or
// two accepted. Every write the late verdict may have answered is read
// back: each cell shows and files what the ECU holds.
TEST_F(AnswerInDoubt, ALateRefusalPutsEveryWriteItMayHaveAnsweredInDoubt)
{
    struct Case {
        const char* name;
        bool secondLost;
        bool third;
    };
    const Case cases[] = {{"second accepted", false, false}, {"second lost", true, false}, {"a third write", false, true}};
    for (int k = 0; k < 2; ++k) {
        Target t = target(k);
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(t.name + " " + c.name);
            const uint8_t before[3] = {uint8_t(t.ecuByte(0)), uint8_t(t.ecuByte(1)), uint8_t(t.ecuByte(2))};
            const int first = 100 + n, second = 60 + n, third = 30 + n;
            ++n;
            told.clear();
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1); // the ECU refuses it: keeps its value, answers late
            t.write(first, 0);
            const qint64 at = TestClock::Now();
            ecu->run(400);
            ecu->sim.sendRaw(Reply(t.letter, "ok"));
            ASSERT_TRUE(idle(t.window, 2000));
            EXPECT_TRUE(t.shown(first, 0)) << "taken for written";
            if (c.secondLost)
                ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
            t.write(second, 1);
            if (c.third) {
                ASSERT_TRUE(idle(t.window, 2000));
                t.write(third, 2);
            }
            ecu->run(at + 4400 - TestClock::Now());
            ecu->sim.sendRaw(Reply(t.letter, "no"));
            ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty(); }, 10000));
            ASSERT_TRUE(settled(10000));
            EXPECT_EQ(uint8_t(t.ecuByte(0)), before[0]);
            EXPECT_EQ(uint8_t(t.ecuByte(1)), c.secondLost ? before[1] : second);
            EXPECT_FALSE(t.shown(first, 0)) << "the refused value still shown or filed";
            for (int which = 0; which < (c.third ? 3 : 2); ++which)
                EXPECT_TRUE(t.truthful(which)) << which;
            EXPECT_EQ(told.size(), 1) << told.join(" | ").toStdString();
            EXPECT_TRUE(told.value(0).startsWith(Txt(896).arg(Txt(t.operation)))) << told.join(" | ").toStdString();
            settle();
        }
        closeTarget(t);
    }
}

// Noise in a refusal's form 0.3 s after the request: the refusal is told
// within a second. The ECU's own acknowledgement comes 1.5 to 25 s late; a
// second write clicked at once is answered by the ECU after it (accepted, or
// refused 2 s after its request). Whatever request each late reply is taken
// for, the writes are read back: in the end every cell shows and files what
// the ECU holds, or "?" where it could not be read, and the technician was
// told.
TEST_F(AnswerInDoubt, ANoiseRefusalThenTheLateAcknowledgementThenASecondWrite)
{
    for (int k = 0; k < 2; ++k) {
        Target t = target(k);
        const std::vector<QByteArray> noises = {"12", "o"};
        int n = 0;
        for (const QByteArray& noise : noises) {
            for (int delay : {1500, 6000, 8000, 25000}) {
                for (bool secondRefused : {true, false}) {
                    SCOPED_TRACE(t.name + " noise " + noise.toStdString() + " delay " + std::to_string(delay)
                                 + (secondRefused ? " refused" : " accepted"));
                    const int first = 100 + n, second = 60 + n;
                    ++n;
                    const uint8_t beforeSecond = t.ecuByte(1);
                    told.clear();
                    ecu->sim.setLateDelay(delay);
                    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
                    t.write(first, 0);
                    const qint64 at = TestClock::Now();
                    ecu->run(300);
                    ecu->sim.sendRaw(Reply(t.letter, noise));
                    ASSERT_TRUE(ecu->runUntil([&t] { return t.window->Segnalazione->text() == Txt(t.refusedText); },
                                              at + 1000 - TestClock::Now()))
                        << "the refusal told within a second: " << t.window->Segnalazione->text().toStdString();
                    ASSERT_TRUE(idle(t.window, 1000));
                    EXPECT_FALSE(t.shown(first, 0)) << "shown as written before any proof";

                    // The second write, at once.
                    if (secondRefused)
                        ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                    t.write(second, 1);
                    const qint64 secondAt = TestClock::Now();
                    if (secondRefused) {
                        ecu->run(2000);
                        ecu->sim.sendRaw(Reply(t.letter, "no"));
                    }
                    ASSERT_TRUE(ecu->runUntil(
                        [&] { return TestClock::Now() > std::max(at + delay, secondAt) + 3000 && S.PendingCommand == PendIdle
                                     && !ReadBackWaiting(); },
                        60000))
                        << S.PendingCommand << " " << ReadBackWaiting() << " " << ecu->sentText().join(' ').toStdString();
                    EXPECT_EQ(uint8_t(t.ecuByte(0)), first);
                    EXPECT_EQ(uint8_t(t.ecuByte(1)), secondRefused ? beforeSecond : second);
                    EXPECT_TRUE(t.truthful(0));
                    EXPECT_TRUE(t.truthful(1));
                    EXPECT_FALSE(told.isEmpty()) << "the first write's value was never told";
                    settle();
                }
            }
        }
        closeTarget(t);
    }
}

// The ECU takes no notice of a request: a cell write, or a viewer's read.
// At its time-out the ECU is asked something of another letter (the
// write's read-back, or a probe for the read), and that answer proves the
// lost reply will not come, as the ECU answers in order. The next request
// of its letter, clicked just after the time-out, goes at once: the cell's
// value is shown, or the read is done, within 4 s of the lost one's
// time-out.
TEST_F(AnswerInDoubt, ALostReplyCostsTheNextRequestOfItsLetterSecondsNotHalfAMinute)
{
    for (int k = 0; k < 2; ++k) {
        {
            Target t = target(k);
            SCOPED_TRACE(t.name + " write");
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
            const qint64 at = TestClock::Now();
            t.write(0x31, 0);
            ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 6000));
            const qint64 timedOut = TestClock::Now();
            EXPECT_GE(timedOut - at, kCommandTimeoutMs);
            ecu->run(100);
            t.write(0x32, 1);
            ASSERT_TRUE(ecu->runUntil([&t] { return t.shown(0x32, 1); }, 30000));
            EXPECT_LE(TestClock::Now() - timedOut, 4000) << "shown after the lost one's time-out";
            ASSERT_TRUE(settled(5000));
            EXPECT_TRUE(t.truthful(0));
            closeTarget(t);
        }
        {
            SCOPED_TRACE(k == 0 ? "EEPROM read" : "RAM read");
            MemoryViewer* w = k == 0 ? static_cast<MemoryViewer*>(readViewer<LeggoEEPROM>())
                                     : static_cast<MemoryViewer*>(readViewer<LeggoRAM>());
            QAction* read = k == 0 ? static_cast<LeggoEEPROM*>(w)->MenuF[3] : static_cast<LeggoRAM*>(w)->MenuF[0];
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 3); // its fourth block
            read->trigger();
            ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 10000));
            const qint64 timedOut = TestClock::Now();
            EXPECT_EQ(w->Segnalazione->text(), Txt(k == 0 ? 238 : 572));
            ecu->run(100);
            const size_t before = ecu->sent.size();
            received.clear();
            read->trigger();
            ASSERT_TRUE(ecu->runUntil([this] { return received.size() >= 2; }, 30000));
            EXPECT_EQ(sentSince(before).value(0), k == 0 ? "R064001" : "L000001") << "the probe first";
            EXPECT_LE(received[1] - timedOut, 4000) << "the read goes within 4 s of the lost one's time-out";
            ASSERT_TRUE(idle(w, 10000));
            EXPECT_EQ(w->Segnalazione->text(), QString()) << "read whole";
            QPointer<MemoryViewer> gone(w);
            UnloadWindow(w);
            ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
            settle();
        }
    }
}

// The ECU starts a self-calibration of its own while the line owes it a
// reply: a read-back awaiting its reply (the ECU silent to it), a viewer's
// read awaiting a block, or a cell write on the line (its acknowledgement
// late). Nothing it owed is waited for any more: once the procedure has
// ended, the readout goes within a second; a cell write it cut, or one
// whose read-back it cut, is read back then, and its image files what the
// ECU holds.
TEST_F(AnswerInDoubt, ASelfCalibrationLeavesNothingOwed)
{
    enum class Owed { ReadBack, ViewerRead, CellWrite };
    const std::pair<Owed, const char*> cases[] = {
        {Owed::ReadBack, "a read-back awaiting its reply"},
        {Owed::ViewerRead, "a viewer's read awaiting a block"},
        {Owed::CellWrite, "a cell write on the line"},
    };
    int value = 0x51;
    for (const auto& [owed, name] : cases) {
        SCOPED_TRACE(name);
        LeggoEEPROM* w = readViewer<LeggoEEPROM>();
        told.clear();
        ++value;
        switch (owed) {
        case Owed::ReadBack:
            writeCell(w, 10, value);
            ASSERT_TRUE(idle(w, 2000));
            ecu->run(500);
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1); // the read-back
            ecu->sim.sendRaw(Reply('i', "ok"));
            ASSERT_TRUE(ecu->runUntil([] { return TheLine().readBack.Now(TheLine().record, LineNow()) == ReadBack::Stage::Reading; }, 2000));
            break;
        case Owed::ViewerRead:
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1, 2);
            w->MenuF[3]->trigger();
            ASSERT_TRUE(ecu->runUntil([this] { return ecu->sim.commandLog().join('|').contains("(no reply)"); }, 2000));
            break;
        case Owed::CellWrite:
            ecu->sim.setLateDelay(3000);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
            writeCell(w, 10, value);
            ecu->run(500);
            ASSERT_EQ(S.PendingCommand, PendViewerEepromWrite);
            break;
        }
        ASSERT_TRUE(LineOwesReply());
        const size_t before = ecu->sent.size();
        ecu->sim.runFirstAcquisition(2);
        ASSERT_TRUE(ecu->runUntil([] { return S.SpecialMode != -1; }, 2000));
        EXPECT_FALSE(LineOwesReply()) << "nothing owed during the procedure";
        qint64 ended = -1;
        ASSERT_TRUE(ecu->runUntil(
            [this, &ended, before] {
                if (ended < 0 && S.SpecialMode == -1 && !ecu->sim.scriptRunning())
                    ended = TestClock::Now();
                return ended >= 0 && ecu->sentText().mid(qsizetype(before)).contains("L000016");
            },
            60000));
        EXPECT_LE(TestClock::Now() - ended, 1000) << "the readout after the procedure";
        ASSERT_TRUE(ecu->runUntil(identified, 10000));
        ASSERT_TRUE(settled(5000));
        if (owed != Owed::ViewerRead) {
            // Read back once the procedure had ended: its image files what
            // the ECU holds. The write cut on the line had no answer: one
            // notice gives its verdict. The one acknowledged before its
            // doubt holds what its answer said: nothing to tell.
            const QStringList after = sentSince(before);
            EXPECT_TRUE(after.contains("L010001")) << after.join(' ').toStdString();
            EXPECT_EQ(uint8_t(ecu->eeprom()[10]), value);
            EXPECT_EQ(filed(ViewerEepromImageName, 10), QByteArray::number(value, 16).toUpper());
            EXPECT_EQ(told, owed == Owed::CellWrite ? QStringList{Txt(kOneAsWritten).arg(Txt(965))} : QStringList())
                << told.join(" | ").toStdString();
            EXPECT_TRUE(S.CutWriteNotice.isEmpty()) << S.CutWriteNotice.toStdString();
        }
        ecu->sim.clearFaults();
        settle();
    }
}

// One noise frame in a reply's form while nothing waits, answering no
// write: it costs nothing later. The writes after it go at once and are
// done in well under a second, and nothing is read back.
TEST_F(AnswerInDoubt, OneNoiseFrameWhileIdleSlowsNothingAfterIt)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    ecu->sim.sendRaw(Reply('l', "12"));
    ecu->run(63000);
    const size_t before = ecu->sent.size();
    for (int cell : {10, 20, 30}) {
        SCOPED_TRACE(cell);
        const qint64 at = TestClock::Now();
        writeCell(w, cell, 50 + cell);
        ASSERT_TRUE(idle(w, 5000));
        EXPECT_LT(TestClock::Now() - at, 600);
        EXPECT_EQ(w->ValueBox(0, cell)->text().trimmed(), QString::number(50 + cell));
    }
    EXPECT_EQ(ecu->sent.size(), before + 3) << "nothing read back";
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
}

// A refusal is told as it comes (within a second), and the next write
// clicked at once goes at once: its value is on screen within 2 s of its
// click.
TEST_F(AnswerInDoubt, ARefusalIsToldAtOnceAndTheNextWriteIsNotHeld)
{
    for (int k = 0; k < 2; ++k) {
        Target t = target(k);
        SCOPED_TRACE(t.name);
        ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        const uint8_t before = t.ecuByte(0);
        const qint64 at = TestClock::Now();
        t.write(77, 0);
        ASSERT_TRUE(ecu->runUntil([&t] { return t.window->Segnalazione->text() == Txt(t.refusedText); }, 1000));
        EXPECT_LE(TestClock::Now() - at, 1000);
        ASSERT_TRUE(idle(t.window, 500));
        EXPECT_EQ(uint8_t(t.ecuByte(0)), before);
        EXPECT_FALSE(t.shown(77, 0));
        const qint64 click = TestClock::Now();
        t.write(66, 1);
        ASSERT_TRUE(ecu->runUntil([&t] { return t.shown(66, 1); }, 2000));
        EXPECT_LE(TestClock::Now() - click, 2000);
        EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
        closeTarget(t);
    }
}

// The ECU refuses a cell write and line noise in an acknowledgement's form
// follows within a millisecond: the replies are out of step, and the write
// is read back. One notice, headed as replies out of step (not as a write
// the ECU did not answer in time), and the cell shows and files what the
// ECU holds.
TEST_F(AnswerInDoubt, RepliesOutOfStepAreToldAsSuch)
{
    for (int k = 0; k < 2; ++k) {
        Target t = target(k);
        SCOPED_TRACE(t.name);
        told.clear();
        const uint8_t before = t.ecuByte(0);
        {
            const AnswerOutOfStep outOfStep(ecu->sim);
            t.write(77, 0);
            ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty(); }, 3000));
        }
        ASSERT_TRUE(settled(5000));
        ecu->run(kLateReplyMs);
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told[0].startsWith(Txt(kOutOfStepHead).arg(Txt(t.operation)) + "\n")) << told[0].toStdString();
        EXPECT_EQ(uint8_t(t.ecuByte(0)), before);
        EXPECT_FALSE(t.shown(77, 0));
        EXPECT_TRUE(t.truthful(0));
        closeTarget(t);
    }
}

// A cell write acknowledged, then a stray acknowledgement has it read back;
// the ECU leaves that read unanswered past its time-out, and the technician
// writes a second cell. The ECU then sends the read's late reply and the
// second write's acknowledgement, back to back or 0.2 s apart. Both waits
// end: the editor closes, nothing stays greyed or busy, and the viewer and
// its image show what the ECU holds.
TEST_F(AnswerInDoubt, AReadBacksLateReplyBesideTheNextWritesAnswerEndsBoth)
{
    for (int k = 0; k < 2; ++k) {
        for (int apart : {0, 200}) {
            Target t = target(k);
            SCOPED_TRACE(t.name + " acknowledgement " + std::to_string(apart) + " ms after the late reply");
            MemoryViewer* w = static_cast<MemoryViewer*>(t.window);
            const QByteArray read = t.readBack(0);
            told.clear();
            t.write(0x21 + apart / 100, 0);
            ASSERT_TRUE(idle(t.window, 2000));
            // The read-back goes unanswered, and the second write's
            // acknowledgement is held back by the ECU: both come later.
            QByteArray second;
            const OnCommands ecuAnswersLate(ecu->sim, [&](const QByteArray& body) {
                if (body == read || (body.startsWith(t.letter == 'i' ? "I" : "W") && second.isEmpty() && body != read)) {
                    if (body != read)
                        second = body;
                    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                }
            });
            ecu->run(1000);
            ecu->sim.sendRaw(Reply(t.letter, "ok"));
            ASSERT_TRUE(ecu->runUntil([&] { return ecu->sentText().contains(QString::fromLatin1(read)); }, 3000));
            // Past the read's time-out: it is told unknown.
            ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting(); }, kCommandTimeoutMs + 1000));
            QPointer<ModDati> editor = writeCell(w, cellOf(1), 0x44 + apart / 100);
            ASSERT_TRUE(ecu->runUntil([&] { return !second.isEmpty(); }, 2000));
            ecu->run(100);
            // What the ECU holds now, then what it sends.
            const int address = second.mid(1, 3).toInt();
            t.ecuByte(1) = char(QByteArray::fromHex(second.mid(7, 2)).at(0));
            ASSERT_EQ(address, (t.letter == 'i' ? 0 : 64) + cellOf(1));
            ecu->sim.sendRaw(Reply(char(t.letter == 'i' ? 'l' : 'r'), QByteArray(1, t.ecuByte(0)).toHex().toUpper()));
            if (apart)
                ecu->run(apart);
            ecu->sim.sendRaw(Reply(t.letter, "ok"));
            ASSERT_TRUE(ecu->runUntil([&] { return editor.isNull(); }, 3000)) << "the editor never closed";
            EXPECT_FALSE(Timers().TimeOutComandi.enabled()) << "a command time-out left running with nothing on the line";
            expectEveryWaitEnded(w);
            EXPECT_TRUE(t.truthful(0));
            EXPECT_TRUE(t.shown(0x44 + apart / 100, 1));
            EXPECT_TRUE(t.truthful(1));
            closeTarget(t);
        }
    }
}

// Two cell writes acknowledged, then a stray acknowledgement has both read
// back in one batch; the ECU answers its first read past its time-out, so
// the batch is told unknown. The technician writes a third cell, which the
// ECU leaves unanswered for a while; meanwhile the late reply has the batch
// wait to read its second write, and a stray of its read's letter voids it.
// Then the third write's acknowledgement comes. Every wait ends: the editor
// closes, nothing stays greyed or busy, and the cells show what the ECU
// holds.
TEST_F(AnswerInDoubt, AStrayThatVoidsAWaitingReadBackWhileAWriteRunsEndsBoth)
{
    Target t = target(0);
    auto* w = static_cast<MemoryViewer*>(t.window);
    for (int which : {0, 1}) {
        QPointer<ModDati> editor = writeCell(w, cellOf(which), 0x31 + which);
        ASSERT_TRUE(ecu->runUntil([&editor] { return editor.isNull(); }, 2000));
        ASSERT_TRUE(idle(w, 2000));
    }
    bool thirdSent = false;
    const OnCommands ecuAnswersLate(ecu->sim, [&](const QByteArray& body) {
        if (body == "L010001") {
            ecu->sim.setLateDelay(6000);
            ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
        } else if (body.startsWith("I030")) {
            thirdSent = true;
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        }
    });
    ecu->run(1000);
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 2000));
    ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting(); }, kCommandTimeoutMs + 1000)) << "told unknown";
    QPointer<ModDati> editor = writeCell(w, cellOf(2), 0x33);
    ASSERT_TRUE(ecu->runUntil([&] { return thirdSent; }, 2000));
    // The late reply: the batch waits to read its second write.
    ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 3000));
    ASSERT_TRUE(OperationUnderWay());
    ecu->sim.sendRaw(Reply('l', "00"));
    ecu->run(200);
    t.ecuByte(2) = 0x33;
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(ecu->runUntil([&] { return editor.isNull(); }, 3000)) << "the editor never closed";
    expectEveryWaitEnded(w);
    for (int which : {0, 1, 2})
        EXPECT_TRUE(t.truthful(which)) << which;
    EXPECT_TRUE(t.shown(0x33, 2));
    closeTarget(t);
}

// A cell write of 77 acknowledged, then a stray acknowledgement has it read
// back: noise in the read's reply form says the cell holds 11 hex, and the
// ECU's own reply comes 3 s late, which voids that read. While the false
// verdict stands the technician saves the image as COPY.TVO; the noise meets
// every read again (the read-back gives up), or the viewer opens another
// file after the save. No copy keeps a value no proved read found: the copy
// is refused while what the image holds may still be voided, with a text
// that says why, and is made once nothing can void it any more; where the
// read-back was given up, the cell shows "?" and the copy waits till the
// EEPROM has been read again.
TEST_F(AnswerInDoubt, ACopySavedWhileAReadBackMayBeVoidedNeverKeepsItsValue)
{
    for (bool everyRead : {true, false}) {
        SCOPED_TRACE(everyRead ? "noise at every read" : "noise once, another file opened after the save");
        QPointer<LeggoEEPROM> w = readViewer<LeggoEEPROM>();
        const QString copy = env.path("COPY.TVO");
        QFile::remove(copy);
        env.writeFile("OTHER.TVO", EcuSim::toHexImage(QByteArray(512, '\x05')));
        told.clear();
        QPointer<ModDati> editor = writeCell(w, 10, 77);
        ASSERT_TRUE(ecu->runUntil([&editor] { return editor.isNull(); }, 2000));
        ASSERT_TRUE(idle(w, 2000));
        ASSERT_EQ(filed(ViewerEepromImageName, 10), "4D");
        int reads = 0;
        const auto meets = noiseAtTheReadBack("11", everyRead, reads);
        ecu->run(1000);
        ecu->sim.sendRaw(Reply('i', "ok"));
        // The false verdict told, the file holding the noise's value.
        ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty(); }, 3000));
        ASSERT_EQ(filed(ViewerEepromImageName, 10), "11");
        AnswerImageFiles({copy});
        ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[1]);
        EXPECT_FALSE(QFile::exists(copy)) << "copied while a late reply could still void what it holds";
        EXPECT_TRUE(w->Segnalazione->text().startsWith(Txt(962).section(QLatin1Char('%'), 0, 0)))
            << w->Segnalazione->text().toStdString();
        expectWhole(w->Segnalazione);
        if (!everyRead) {
            AnswerImageFiles({env.path("OTHER.TVO")});
            ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[0]);
            ASSERT_EQ(S.ImageFile, env.path("OTHER.TVO"));
        }
        ASSERT_TRUE(ecu->runUntil([&] { return S.PendingCommand == PendIdle && !ReadBackWaiting() && reads > 1; }, 30000));
        ecu->run(kCommandTimeoutMs + kLateReplyMs);
        ASSERT_TRUE(settled(5000));
        EXPECT_NE(filed("COPY.TVO", 10), "11") << "the copy keeps a value the ECU never held";
        // Nothing can void it any more, but the cell is not known: no copy
        // till the EEPROM is read again, then one of what the ECU holds.
        if (everyRead) {
            ASSERT_EQ(w->ValueBox(0, 10)->text().trimmed(), "?");
            ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[1]);
            EXPECT_FALSE(QFile::exists(copy)) << "copied with a value that is not known";
            EXPECT_TRUE(w->Segnalazione->text().startsWith(Txt(907).section(QLatin1Char('%'), 0, 0)))
                << w->Segnalazione->text().toStdString();
            ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[3]);
            ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle && S.ImageFromEcu; }, 30000));
            ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[1]);
            ASSERT_TRUE(QFile::exists(copy)) << w->Segnalazione->text().toStdString();
            EXPECT_EQ(filed("COPY.TVO", 10), "4D");
        }
        SetImageFileChooser({});
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
        ecu->sim.clearFaults();
        settle();
    }
}

// A cell write acknowledged, then a stray acknowledgement 1 s later has it
// read back, and the read finds the value as written: nothing is told, and
// nothing the image holds can change any more. Save as, chosen from the
// menu at once, makes the copy through the file dialog.
TEST_F(AnswerInDoubt, ACopyAfterAReadBackThatFoundEveryValueAsWrittenIsMadeAtOnce)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    const QString copy = env.path("COPY.TVO");
    QFile::remove(copy);
    told.clear();
    QPointer<ModDati> editor = writeCell(w, 10, 77);
    ASSERT_TRUE(ecu->runUntil([&editor] { return editor.isNull(); }, 2000));
    ASSERT_TRUE(idle(w, 2000));
    ecu->run(1000);
    const size_t before = ecu->sent.size();
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(ecu->runUntil([&] { return ecu->sent.size() > before; }, 3000));
    ASSERT_TRUE(settled(3000));
    ASSERT_EQ(sentSince(before), QStringList{"L010001"});
    EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
    ASSERT_TRUE(saveAsFromTheMenu(w, "COPY.TVO")) << "refused: " << w->Segnalazione->text().toStdString();
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(filed("COPY.TVO", 10), "4D");
    EXPECT_EQ(w->Segnalazione->text(), QString());
    UnloadWindow(w);
    settle();
}

// A cell write of 77 lost on its way, taken for acknowledged by noise, then
// a stray acknowledgement has it read back: the read finds what the ECU
// holds, the image takes it, and a late reply could still void that read
// and take it back. Save as chosen while the read is on the line, or once
// its verdict is told, is refused: from then on the status line says why
// and how many seconds are left, each second as it passes (the read-back's
// own text gives way to it within a second), until nothing can take the
// value back; then the text goes at once, and Save as makes the copy,
// which holds what the ECU holds.
TEST_F(AnswerInDoubt, SaveAsHeldBackCountsItsWaitDownToItsEnd)
{
    for (bool whileReading : {true, false}) {
        SCOPED_TRACE(whileReading ? "chosen while the read is on the line" : "chosen once the verdict is told");
        QPointer<LeggoEEPROM> w = readViewer<LeggoEEPROM>();
        const QString copy = env.path("COPY.TVO");
        QFile::remove(copy);
        const uint8_t held = uint8_t(ecu->eeprom()[10]);
        ASSERT_NE(held, 77);
        told.clear();
        ASSERT_NO_FATAL_FAILURE(writeTakenOnNoise(w));
        bool readOut = false;
        const OnCommands atRead(ecu->sim, [&readOut](const QByteArray& body) { readOut = readOut || body == "L010001"; });
        ecu->sim.sendRaw(Reply('i', "ok"));
        if (whileReading)
            ASSERT_TRUE(ecu->runUntil([&readOut] { return readOut; }, 3000));
        else
            ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty() && !ReadBackWaiting(); }, 5000));
        EXPECT_FALSE(saveAsFromTheMenu(w, "COPY.TVO")) << "copied while a late reply could still take a value back";
        const qint64 refused = TestClock::Now();
        qint64 otherSince = -1; // since when the line has said something else
        for (;;) {
            const std::optional<qint64> left = WritesInDoubtFor(PendViewerEepromWrite);
            const QString line = w->Segnalazione->text();
            if (!left) {
                EXPECT_EQ(line, QString()) << "left on the status line once the wait is over";
                break;
            }
            const QString counted = Txt(962).arg((*left + 999) / 1000);
            if (line == counted) {
                otherSince = -1;
                expectWhole(w->Segnalazione);
            } else if (otherSince < 0) {
                otherSince = TestClock::Now();
            }
            ASSERT_TRUE(otherSince < 0 || TestClock::Now() - otherSince < 1000)
                << "at " << TestClock::Now() - refused << " ms: \"" << line.toStdString() << "\" where \""
                << counted.toStdString() << "\"";
            ASSERT_LT(TestClock::Now() - refused, kCommandTimeoutMs + kLateReplyMs + 1000) << "the wait never ends";
            ecu->run(100);
        }
        EXPECT_GT(TestClock::Now() - refused, 20000) << "the wait ended before the read's window";
        EXPECT_FALSE(QFile::exists(copy));
        ASSERT_TRUE(saveAsFromTheMenu(w, "COPY.TVO")) << "refused: " << w->Segnalazione->text().toStdString();
        EXPECT_EQ(filed("COPY.TVO", 10), QByteArray::number(held, 16).toUpper().rightJustified(2, '0'));
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
        ecu->sim.clearFaults();
        settle();
    }
}

// Cell 000AH := 77: the ECU takes it, but its acknowledgement is lost, and
// the read-back's one read goes unanswered, or its reply comes only after
// its time-out: the cell shows "?" and the image keeps 00, which the ECU no
// longer holds. While the cell shows "?" (after another tab was on show
// too, and while the late reply is still owed), Save as chosen from the menu
// with the mouse copies nothing: it beeps, and the status line names the
// cell and says how to read it. Once the EEPROM is read again from the File
// menu, Save as copies what the ECU holds.
TEST_F(AnswerInDoubt, SaveAsCopiesNoValueThatIsNotKnown)
{
    ASSERT_EQ(Txt(536), "&File");
    ASSERT_EQ(Txt(540), "&EEPROM reading");
    for (bool lateReply : {false, true}) {
        SCOPED_TRACE(lateReply ? "the read's reply comes after its time-out" : "the read unanswered");
        ecu->eeprom()[10] = 0;
        QPointer<LeggoEEPROM> w = readViewer<LeggoEEPROM>();
        const QString copy = env.path("COPY.TVO");
        QFile::remove(copy);
        ASSERT_EQ(filed(ViewerEepromImageName, 10), "00");
        told.clear();
        int reads = 0;
        const OnCommands ecuWays(ecu->sim, [&](const QByteArray& body) {
            if (body.startsWith("I010001")) {
                ecu->eeprom()[10] = char(QByteArray::fromHex(body.mid(7)).at(0)); // taken, its answer lost
                ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
            } else if (body == "L010001" && reads++ == 0) {
                if (lateReply) {
                    ecu->sim.setLateDelay(kCommandTimeoutMs + 3000);
                    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
                } else {
                    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                }
            }
        });
        writeCell(w, 10, 77);
        ASSERT_TRUE(ecu->runUntil([&reads] { return reads == 1; }, kCommandTimeoutMs + 2000));
        ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting(); }, kCommandTimeoutMs + 1000)) << "told unknown";
        ASSERT_EQ(uint8_t(ecu->eeprom()[10]), 77);
        ASSERT_EQ(w->ValueBox(0, 10)->text().trimmed(), "?");
        ASSERT_EQ(filed(ViewerEepromImageName, 10), "00");
        // The boxes filled from the image again: the cell still shows "?".
        ClickTab(w->CartellaEE, 1);
        ClickTab(w->CartellaEE, 0);
        ASSERT_EQ(w->ValueBox(0, 10)->text().trimmed(), "?");
        if (lateReply) {
            ASSERT_TRUE(ecu->sim.repliesOwed());
        }

        const int beeps = BeepCount();
        EXPECT_FALSE(saveAsFromTheMenu(w, "COPY.TVO")) << "the file dialog came";
        EXPECT_FALSE(QFile::exists(copy)) << "copied with a value that is not known";
        EXPECT_EQ(BeepCount(), beeps + 1);
        EXPECT_EQ(w->Segnalazione->text(),
                  "Image not copied: the values at 000AH (shown as ?) are not known. Read the EEPROM again: File > "
                  "EEPROM reading.");
        expectWhole(w->Segnalazione);

        // Read again: Save as copies what the ECU holds (once nothing can
        // take a value of the image back any more).
        ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[3]);
        ASSERT_TRUE(ecu->runUntil([&w] { return S.PendingCommand == PendIdle && w->MenuP[0]->isEnabled(); }, 30000));
        ASSERT_EQ(w->ValueBox(0, 10)->text().trimmed(), "77");
        ASSERT_TRUE(ecu->runUntil([] { return !WritesInDoubtFor(PendViewerEepromWrite) && !ReadBackWaiting(); },
                                  kLateReplyMs + 2 * kCommandTimeoutMs));
        ASSERT_EQ(w->ValueBox(0, 10)->text().trimmed(), "77");
        ASSERT_TRUE(saveAsFromTheMenu(w, "COPY.TVO")) << "refused: " << w->Segnalazione->text().toStdString();
        EXPECT_EQ(filed("COPY.TVO", 10), "4D");
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
        ecu->sim.clearFaults();
        settle();
    }
}

// Cell 000AH := 77: the ECU takes it, its acknowledgement is lost and the
// read-back's read goes unanswered. The technician opens an image file
// once the cell shows "?", or while that read is still on the line: the
// file's values are known, so no cell shows "?" over them, and Save as
// copies the file.
TEST_F(AnswerInDoubt, AFileOpenedShowsNoUnknownCellOfTheEcu)
{
    for (bool whileReading : {false, true}) {
        SCOPED_TRACE(whileReading ? "opened while the read is on the line" : "opened once the cell shows \"?\"");
        QPointer<LeggoEEPROM> w = readViewer<LeggoEEPROM>();
        const QString other = env.path("OTHER.TVO"), copy = env.path("COPY.TVO");
        QFile::remove(copy);
        env.writeFile("OTHER.TVO", EcuSim::toHexImage(QByteArray(512, '\x05')));
        int reads = 0;
        const OnCommands ecuWays(ecu->sim, [&](const QByteArray& body) {
            if (body.startsWith("I010001"))
                ecu->eeprom()[10] = char(QByteArray::fromHex(body.mid(7)).at(0)); // taken, its answer lost
            else if (body != "L010001" || reads++ > 0)
                return;
            ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
        });
        writeCell(w, 10, 77);
        ASSERT_TRUE(ecu->runUntil([&reads] { return reads == 1; }, kCommandTimeoutMs + 2000));
        const auto open = [&] {
            AnswerImageFiles({other});
            ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[0]);
            SetImageFileChooser({});
            ASSERT_EQ(S.ImageFile, other);
        };
        if (whileReading) {
            ASSERT_NO_FATAL_FAILURE(open());
        }
        ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting(); }, kCommandTimeoutMs + 1000)) << "told unknown";
        if (!whileReading) {
            ASSERT_EQ(w->ValueBox(0, 10)->text().trimmed(), "?");
            ASSERT_NO_FATAL_FAILURE(open());
        }
        EXPECT_EQ(w->ValueBox(0, 10)->text().trimmed(), "5");
        ASSERT_TRUE(saveAsFromTheMenu(w, "COPY.TVO")) << "refused: " << w->Segnalazione->text().toStdString();
        EXPECT_EQ(env.readFile("COPY.TVO"), env.readFile("OTHER.TVO"));
        UnloadWindow(w);
        ASSERT_TRUE(ecu->runUntil([&w] { return w.isNull(); }, 2000));
        ecu->sim.clearFaults();
        settle();
    }
}

// A cell write of 77 taken for acknowledged by noise (the ECU never got it),
// then a stray acknowledgement has it read back: the read finds what the
// ECU holds, and the image takes it. The technician reads the viewer again,
// which proves that same value. Then a stray read reply voids the read-back,
// and noise meets every read after it, so it is given up. The proved read
// stands: the take-back of the voided settlement never undoes it, even
// though it equals the value that settlement filed, and the cell never turns
// "?" over it.
TEST_F(AnswerInDoubt, ATakeBackNeverUndoesALaterProvedRead)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    const uint8_t held = uint8_t(ecu->eeprom()[10]);
    const QByteArray heldDigits = QByteArray::number(held, 16).toUpper().rightJustified(2, '0');
    ASSERT_NE(held, 77);
    told.clear();
    ASSERT_NO_FATAL_FAILURE(writeTakenOnNoise(w));
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(ecu->runUntil([this] { return !told.isEmpty() && !ReadBackWaiting(); }, 5000));
    ASSERT_EQ(filed(ViewerEepromImageName, 10), heldDigits) << "the read-back's value filed";
    // The viewer read again: a proved read of the same value.
    w->MenuF[3]->trigger();
    ASSERT_TRUE(idle(w, 10000));
    ASSERT_EQ(filed(ViewerEepromImageName, 10), heldDigits);
    // Noise meets every read from now on; a stray read reply voids the
    // settled read-back.
    const OnCommands noise(ecu->sim, [this](const QByteArray& body) {
        if (body == "L010001")
            ecu->sim.sendRaw(Reply('l', "11"));
    });
    ecu->sim.sendRaw(Reply('l', "22"));
    ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 2000)) << "voided: read again";
    ASSERT_TRUE(settled(30000));
    ecu->run(kCommandTimeoutMs + kLateReplyMs);
    ASSERT_TRUE(settled(5000));
    EXPECT_EQ(uint8_t(ecu->eeprom()[10]), held);
    EXPECT_EQ(filed(ViewerEepromImageName, 10), heldDigits) << "the proved read undone";
    EXPECT_EQ(w->ValueBox(0, 10)->text().trimmed(), QString::number(held));
    UnloadWindow(w);
    settle();
}

// A cell write of 77 acknowledged, then a stray acknowledgement has it read
// back: noise in the read's reply form says the cell holds 0, and the ECU's
// own reply comes 3 s late. The notice says that 77 was not stored; the
// technician reads it and presses OK. The late reply voids that read, and
// the read again finds 77: a new box says that the notice before was wrong
// and what the ECU holds, and the cell shows it; what is told into that box
// again while it stands keeps its head.
TEST_F(AnswerInDoubt, AVerdictFoundWrongAfterItsBoxWasClosedIsToldInANewBox)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    SetMessageAnswerer({}); // the boxes as the technician sees them
    const auto notice = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<Messaggio*>(top); box && box->isVisible())
                return QPointer<Messaggio>(box);
        return QPointer<Messaggio>();
    };
    QPointer<ModDati> editor = writeCell(w, 10, 77);
    ASSERT_TRUE(ecu->runUntil([&editor] { return editor.isNull(); }, 2000));
    ASSERT_TRUE(idle(w, 2000));
    int reads = 0;
    const auto meets = noiseAtTheReadBack("00", false, reads);
    ecu->run(1000);
    ecu->sim.sendRaw(Reply('i', "ok"));
    ASSERT_TRUE(ecu->runUntil([&] { return !notice().isNull(); }, 3000));
    QPointer<Messaggio> first = notice();
    EXPECT_FALSE(first->Segnalazione->text().contains(Txt(kOneAsWritten).arg(Txt(965))))
        << first->Segnalazione->text().toStdString();
    QTest::mouseClick(first->TastoOK, Qt::LeftButton);
    ASSERT_TRUE(ecu->runUntil([&] { return notice().isNull(); }, 1000));
    ASSERT_TRUE(ecu->runUntil([&] { return !notice().isNull(); }, 10000)) << "the truth never told";
    QPointer<Messaggio> second = notice();
    const auto expectCorrection = [&second] {
        const QString text = second->Segnalazione->text();
        EXPECT_TRUE(text.startsWith(Txt(kCorrectionReadAgain) + "\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(Txt(kOneAsWritten).arg(Txt(965)))) << text.toStdString();
        expectWhole(second->Segnalazione);
    };
    expectCorrection();
    ASSERT_TRUE(settled(5000));
    // While the correction stands, a stray read reply voids the read again:
    // what the next read finds is told into the same box, which keeps its
    // head.
    ecu->sim.sendRaw(Reply('l', "22"));
    ASSERT_TRUE(ecu->runUntil([] { return ReadBackWaiting(); }, 2000)) << "voided: read again";
    ASSERT_TRUE(settled(5000));
    ASSERT_EQ(notice(), second) << "not told into the box on screen";
    expectCorrection();
    EXPECT_EQ(w->ValueBox(0, 10)->text().trimmed(), "77");
    EXPECT_EQ(filed(ViewerEepromImageName, 10), "4D");
    QTest::mouseClick(second->TastoOK, Qt::LeftButton);
    ASSERT_TRUE(ecu->runUntil([&] { return notice().isNull(); }, 1000));
    ecu->run(kCommandTimeoutMs + kLateReplyMs);
    EXPECT_TRUE(notice().isNull()) << "a third box";
    UnloadWindow(w);
    settle();
}

// Cell 10 := 77 acknowledged at once; a second later the technician writes
// 17 into the same cell, a stray acknowledgement comes as that write goes
// out and the ECU's own comes 0.5 s late: both writes are in doubt. The
// read goes out after 17 did, so it tells of 17 alone, whether its reply
// comes 3 s late or after its time-out. The technician sees the boxes as
// they come: never two open together, none that names 77 (it is not told
// as not stored, and no box holds two verdicts); the cell shows and files
// 17, as the ECU holds it.
TEST_F(AnswerInDoubt, AReadAfterALaterWriteOfTheCellTellsOfThatWriteAlone)
{
    SetMessageAnswerer({}); // the boxes as the technician sees them
    for (int k = 0; k < 2; ++k) {
        for (int late : {3000, kCommandTimeoutMs + 1000}) {
            Target t = target(k);
            SCOPED_TRACE(t.name + ", the read-back answered " + std::to_string(late) + " ms late");
            t.write(77, 0);
            ASSERT_TRUE(idle(t.window, 2000));
            ASSERT_TRUE(t.shown(77, 0));
            const QByteArray read = t.readBack(0);
            const QByteArray second = QByteArray(1, read.at(0) == 'L' ? 'I' : 'W') + read.mid(1) + "11";
            bool strayed = false, readMet = false;
            const OnCommands ecuWays(ecu->sim, [&](const QByteArray& body) {
                if (body == second && !strayed) {
                    strayed = true;
                    ecu->sim.sendRaw(Reply(t.letter, "ok"));
                    ecu->sim.setLateDelay(500);
                    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
                } else if (body == read && !readMet) {
                    readMet = true;
                    ecu->sim.setLateDelay(late);
                    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
                }
            });
            ecu->run(1000);
            t.write(17, 0);
            int mostOpen = 0;
            QStringList seen;
            const auto watch = [&] {
                int open = 0;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<Messaggio*>(top); box && box->isVisible() && !WindowGoing(box)) {
                        ++open;
                        if (!seen.contains(box->Segnalazione->text()))
                            seen << box->Segnalazione->text();
                    }
                mostOpen = std::max(mostOpen, open);
            };
            ASSERT_TRUE(ecu->runUntil(
                [&] {
                    watch();
                    return readMet && S.PendingCommand == PendIdle && !ReadBackWaiting();
                },
                30000));
            // (Past the read's time-out and its late reply: nothing more.)
            ecu->runUntil(
                [&] {
                    watch();
                    return false;
                },
                kCommandTimeoutMs + 2000);
            EXPECT_EQ(uint8_t(t.ecuByte(0)), 17);
            EXPECT_LE(mostOpen, 1) << seen.join(" | ").toStdString();
            for (const QString& text : seen)
                EXPECT_FALSE(text.contains("77")) << "the earlier write told: " << text.toStdString();
            EXPECT_TRUE(t.truthful(0));
            EXPECT_TRUE(t.shown(17, 0));
            // (Told unknown at the read's time-out, the box says in place
            // what its late reply found.)
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<Messaggio*>(top); box && box->isVisible()) {
                    EXPECT_EQ(box->Segnalazione->text(), Txt(kOneAsWritten).arg(Txt(t.operation)));
                    expectWhole(box->Segnalazione);
                    QTest::mouseClick(box->TastoOK, Qt::LeftButton);
                }
            ecu->sim.clearFaults();
            closeTarget(t);
        }
    }
}

// Cell 10 := 60: the ECU takes it, but noise in a refusal's form comes
// first and the ECU's own acknowledgement 1 s later, which has it read back;
// the ECU leaves that read unanswered past its time-out, so the cell is told
// unknown and its image keeps what it held before. The technician writes 80
// into the same cell: the ECU takes it and answers neither the write nor its
// read-back. The first read's reply (60, as the ECU held it when that read
// went out) comes before the later write went out, or after it. That read
// went out before 80: it tells nothing of what the cell holds after it. The
// cell ends "?" or 80, and the image file holds only a value the ECU held.
TEST_F(AnswerInDoubt, AReadThatCrossedALaterWriteTellsNothingAfterIt)
{
    for (int k = 0; k < 2; ++k) {
        for (bool afterTheWrite : {false, true}) {
            Target t = target(k);
            SCOPED_TRACE(t.name + (afterTheWrite ? ": the read's reply after the later write went out"
                                                 : ": the read's reply before the later write"));
            const QString image = k == 0 ? ViewerEepromImageName : ViewerRamImageName;
            const QByteArray before = filed(image, 10);
            ASSERT_NE(before, "3C");
            const QByteArray read = t.readBack(0);
            const QByteArray write = QByteArray(1, read.at(0) == 'L' ? 'I' : 'W') + read.mid(1);
            int reads = 0, writes = 0;
            const OnCommands ecuWays(ecu->sim, [&](const QByteArray& body) {
                if (body == read) {
                    ++reads;
                    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                } else if (body.startsWith(write) && writes++ == 0) {
                    ecu->sim.sendRaw(Reply(t.letter, "no"));
                    ecu->sim.setLateDelay(1000);
                    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
                } else if (body.startsWith(write)) {
                    t.ecuByte(0) = char(QByteArray::fromHex(body.mid(7)).at(0)); // taken, never answered
                    ecu->sim.setFault(EcuSim::Fault::NoReply, 1);
                }
            });
            t.write(60, 0);
            ASSERT_TRUE(ecu->runUntil([&] { return reads == 1; }, 3000));
            ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting(); }, kCommandTimeoutMs + 1000)) << "told unknown";
            ASSERT_EQ(uint8_t(t.ecuByte(0)), 60);
            ASSERT_EQ(static_cast<MemoryViewer*>(t.window)->ValueBox(0, 10)->text().trimmed(), "?");
            ASSERT_EQ(filed(image, 10), before);
            const QByteArray lateReply = Reply(read.at(0) == 'L' ? 'l' : 'r', "3C");
            if (!afterTheWrite) {
                ecu->sim.sendRaw(lateReply);
                ASSERT_TRUE(ecu->runUntil([this] { return told.size() == 2 && !ReadBackWaiting(); }, 3000)) << "read: told";
            }
            t.write(80, 0);
            ASSERT_TRUE(ecu->runUntil([&] { return writes == 2; }, 2000));
            if (afterTheWrite) {
                ecu->run(200);
                ecu->sim.sendRaw(lateReply);
            }
            ASSERT_TRUE(ecu->runUntil([&] { return reads == 2; }, 2 * kCommandTimeoutMs + 2000)) << "its read-back";
            ASSERT_TRUE(settled(kCommandTimeoutMs + 2000));
            ecu->run(1000);
            EXPECT_EQ(uint8_t(t.ecuByte(0)), 80);
            const QString box = static_cast<MemoryViewer*>(t.window)->ValueBox(0, 10)->text().trimmed();
            EXPECT_TRUE(box == "?" || box == "80") << box.toStdString();
            EXPECT_TRUE(filed(image, 10) == before || filed(image, 10) == "3C" || filed(image, 10) == "50")
                << filed(image, 10).toStdString();
            told.clear();
            ecu->sim.clearFaults();
            closeTarget(t);
        }
    }
}

// A viewer closed while its read is on the line leaves no debt: the read's
// reply is taken for its own request when it comes, and a new read goes out
// at once.
TEST_F(AnswerInDoubt, AViewerClosedDuringItsReadLeavesNoDebt)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    w->MenuF[3]->trigger();
    ecu->run(2);
    ASSERT_EQ(S.PendingCommand, PendViewerEepromRead);
    QPointer<LeggoEEPROM> gone(w);
    ShowActive(w);
    w->close();
    ASSERT_TRUE(ecu->runUntil([&gone] { return gone.isNull(); }, 2000));
    EXPECT_EQ(S.PendingCommand, PendIdle);
    ASSERT_TRUE(ecu->runUntil([] { return !LineOwesReply(); }, 200));
    const size_t before = ecu->sent.size();
    w = open<LeggoEEPROM>();
    const qint64 at = TestClock::Now();
    w->MenuF[3]->trigger();
    ecu->run(20);
    EXPECT_EQ(ecu->sent.size(), before + 1) << "held";
    ASSERT_TRUE(idle(w, 10000));
    EXPECT_LT(TestClock::Now() - at, 5000);
}

// Every wait is said where the technician looks, in a text that fits its
// line: an answer that has not come half a second after its request (viewer
// and cell editor), a read-back under way, and a write held while an
// earlier request of its letter still awaits its reply, with how long it
// may still wait, counted down.
TEST_F(AnswerInDoubt, EveryWaitIsSaidOnScreen)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    ecu->sim.setLateDelay(2000);
    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    ModDati* e = writeCell(w, 10, 77);
    ecu->run(700);
    ASSERT_EQ(S.PendingCommand, PendViewerEepromWrite);
    for (QLabel* line : {w->Segnalazione, e->Segnalazione}) {
        EXPECT_EQ(line->text(), Txt(kWaitingForAnswer));
        expectWhole(line);
    }
    ASSERT_TRUE(idle(w, 6000));
    EXPECT_EQ(w->Segnalazione->text(), QString());
    EXPECT_EQ(uint8_t(ecu->eeprom()[10]), 77);

    // No answer at all, neither to the write nor to its read-back nor to the
    // first probe: while the read-back waits, the next write of its letter
    // says so; then it waits for the write's reply; all the while its
    // windows count the seconds down (the most it may wait: the unanswered
    // write's window) and say that Esc gives it up.
    ecu->sim.setFault(EcuSim::Fault::NoReply, 3);
    writeCell(w, 20, 66);
    ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 8000));
    e = writeCell(w, 30, 55);
    ecu->run(200);
    ASSERT_TRUE(FirstFrameHeld());
    for (QLabel* line : {w->Segnalazione, e->Segnalazione}) {
        EXPECT_EQ(line->text(), Txt(kReadingBackGiveUp).arg(kLateReplyMs / 1000));
        expectWhole(line);
    }
    ASSERT_TRUE(ecu->runUntil([] { return !ReadBackWaiting(); }, 6000));
    ecu->run(100);
    ASSERT_TRUE(FirstFrameHeld());
    EXPECT_EQ(ecu->sentText().last(), "R064001") << "the probe, unanswered too";
    int seconds = 0;
    for (int n = 18; n <= 21 && !seconds; ++n)
        if (e->Segnalazione->text() == Txt(kWaitingForLine).arg(n))
            seconds = n;
    ASSERT_NE(seconds, 0) << e->Segnalazione->text().toStdString();
    for (QLabel* line : {w->Segnalazione, e->Segnalazione}) {
        EXPECT_EQ(line->text(), Txt(kWaitingForLine).arg(seconds));
        expectWhole(line);
    }
    ecu->run(1000);
    EXPECT_EQ(e->Segnalazione->text(), Txt(kWaitingForLine).arg(seconds - 1)) << "counted down";
    ASSERT_TRUE(ecu->runUntil([] { return !FirstFrameHeld(); }, 26000));
    ASSERT_TRUE(idle(w, 2000));
    EXPECT_EQ(uint8_t(ecu->eeprom()[30]), 55);
}

// The ECU silent for a while: a cell write has no answer, nor has its
// read-back, and the next write, clicked half a second off the silent
// write's seconds, is held behind them. When the read-back gives the line
// up, the late reply's countdown takes over: from that moment on it shows
// the seconds truly left until the silent write's window ends, changing as
// each whole second passes.
TEST_F(AnswerInDoubt, ACountdownShowsTheSecondsLeftFromTheMomentItTakesOver)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    qint64 silentAt = -1;
    const OnCommands whenSent(ecu->sim, [&silentAt](const QByteArray& body) {
        if (body.startsWith("I020"))
            silentAt = TestClock::Now();
    });
    ecu->sim.setFault(EcuSim::Fault::NoReply, 3);
    writeCell(w, 20, 66);
    ASSERT_TRUE(ecu->runUntil([] { return S.PendingCommand == PendIdle; }, 8000));
    ASSERT_GE(silentAt, 0);
    ecu->run(silentAt + kCommandTimeoutMs + 500 - TestClock::Now());
    ModDati* e = writeCell(w, 30, 55);
    ecu->run(100);
    ASSERT_TRUE(FirstFrameHeld());
    ASSERT_TRUE(ReadBackWaiting());
    const qint64 ends = silentAt + kCommandTimeoutMs + kLateReplyMs;
    bool tookOver = false;
    while (FirstFrameHeld() && TestClock::Now() < ends) {
        if (!ReadBackWaiting()) {
            tookOver = true;
            const qint64 left = ends - TestClock::Now();
            for (QLabel* line : {w->Segnalazione, e->Segnalazione})
                ASSERT_EQ(line->text(), Txt(kWaitingForLine).arg((left + 999) / 1000)) << left << " ms left";
        }
        ecu->run(50);
    }
    EXPECT_TRUE(tookOver);
    ASSERT_TRUE(ecu->runUntil([] { return !FirstFrameHeld(); }, 2000));
    ASSERT_TRUE(idle(w, 2000));
    EXPECT_EQ(uint8_t(ecu->eeprom()[30]), 55);
}

// The ECU silent for a while: a cell write has no answer, nor has its
// read-back; the next write, clicked meanwhile, is held behind the
// unanswered one, its lines counting the seconds down. Probes go one at a
// time, each after the last one's time-out, and the ECU answers again at
// one of several moments: the held write goes at the first answer, is
// shown within 4 s of it and within 4 s of the ECU's return, and the
// countdown ends with the hold.
TEST_F(AnswerInDoubt, AHeldWriteGoesOnceTheEcuAnswersAgain)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    struct Case {
        const char* what;
        qint64 backAfter; // after the click
    };
    const Case cases[] = {
        {"back before the first probe's time-out", 1000},
        {"back 0.2 s after the second probe went", kCommandTimeoutMs + kProbeTimeoutMs + 200},
        {"back after three probes went unanswered", kCommandTimeoutMs + 3 * kProbeTimeoutMs + 1200},
    };
    std::vector<qint64> probes;
    const OnCommands countProbes(ecu->sim, [&probes](const QByteArray& body) {
        if (body == "R064001" || body == "L000001")
            probes.push_back(TestClock::Now());
    });
    int value = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++value;
        ecu->sim.setFault(EcuSim::Fault::NoReply);
        writeCell(w, 10, value);
        ASSERT_TRUE(settled(12000)); // its read-back, in vain
        probes.clear();
        const qint64 click = TestClock::Now();
        QPointer<ModDati> e = writeCell(w, 20, value);
        ecu->run(100);
        ASSERT_TRUE(FirstFrameHeld());
        ASSERT_TRUE(e);
        EXPECT_GT(SecondsWithEsc(e->Segnalazione->text()), 0) << e->Segnalazione->text().toStdString();
        ecu->run(click + c.backAfter - TestClock::Now());
        ecu->sim.clearFaults();
        const qint64 back = TestClock::Now();
        const FirstAnswer firstAnswer(ecu->sim);
        ASSERT_TRUE(ecu->runUntil([w, value] { return w->ValueBox(0, 20)->text().trimmed() == QString::number(value); },
                                  kCommandTimeoutMs + kLateReplyMs));
        const qint64 shown = TestClock::Now();
        EXPECT_LE(shown - firstAnswer.At(), 4000);
        EXPECT_LE(shown - back, 4000);
        EXPECT_EQ(uint8_t(ecu->eeprom()[20]), value);
        ASSERT_FALSE(probes.empty());
        for (size_t k = 1; k < probes.size(); ++k)
            EXPECT_GE(probes[k] - probes[k - 1], kProbeTimeoutMs) << "never two probes within the time-out";
        // The countdown ended with the hold.
        EXPECT_FALSE(Timers().Conteggio.enabled());
        EXPECT_EQ(SecondsWithEsc(w->Segnalazione->text()), 0) << w->Segnalazione->text().toStdString();
        ASSERT_TRUE(idle(w, 10000));
        settle();
    }
}

// The ECU takes no notice of a cell write nor of its read-back; the
// technician writes another cell a second after the read-back went out.
// The write's lines say each second how long it may still wait and that
// Esc gives it up, in a text that fits; within that time it is shown, or
// Esc gives it up and nothing of it is ever sent.
TEST_F(AnswerInDoubt, AWriteBehindAnUnansweredReadBackCountsDown)
{
    LeggoEEPROM* w = readViewer<LeggoEEPROM>();
    DropCommands drop(ecu->sim, "^[IL]010");
    for (bool esc : {false, true}) {
        SCOPED_TRACE(esc ? "given up by Esc" : "waited for");
        const size_t written = ecu->sent.size();
        writeCell(w, 10, esc ? 78 : 77);
        // (Its read-back on the line.)
        ASSERT_TRUE(ecu->runUntil(
            [&] {
                return std::find(ecu->sent.begin() + qsizetype(written), ecu->sent.end(), CommandFrame('L', 10, 1)) !=
                       ecu->sent.end();
            },
            kCommandTimeoutMs + 1000));
        ecu->run(1000);
        const int cell = esc ? 30 : 20;
        const size_t from = ecu->sent.size();
        QPointer<ModDati> e = writeCell(w, cell, 66);
        ecu->run(200);
        ASSERT_TRUE(FirstFrameHeld());
        const int first = SecondsWithEsc(e->Segnalazione->text());
        ASSERT_GT(first, 0) << e->Segnalazione->text().toStdString();
        for (QLabel* line : {w->Segnalazione, e->Segnalazione}) {
            EXPECT_EQ(line->text(), e->Segnalazione->text());
            expectWhole(line);
        }
        ecu->run(1000);
        EXPECT_EQ(SecondsWithEsc(e->Segnalazione->text()), first - 1) << "counted down";
        if (esc) {
            QTest::keyClick(e, Qt::Key_Escape);
            EXPECT_EQ(S.PendingCommand, PendIdle);
            EXPECT_EQ(w->Segnalazione->text(), Txt(kNotWritten));
            settle();
            const QByteArray write = CommandFrame('I', cell, 1, "42");
            EXPECT_EQ(std::count(ecu->sent.begin() + long(from), ecu->sent.end(), write), 0);
            EXPECT_NE(uint8_t(ecu->eeprom()[cell]), 66);
            if (e)
                UnloadWindow(e);
        } else {
            ASSERT_TRUE(ecu->runUntil([w, cell] { return w->ValueBox(0, cell)->text().trimmed() == "66"; }, 1000 * (first - 1)));
            EXPECT_EQ(uint8_t(ecu->eeprom()[cell]), 66);
        }
        ASSERT_TRUE(idle(w, 10000));
        settle();
    }
}

// While a write waits for the ECU its window is greyed, and what the
// technician reads there still stands out: the cell editor's value, the
// fault list's header and faults.
TEST_F(AnswerInDoubt, WhatAGreyedWindowShowsWhileItWaitsStillReads)
{
    LeggoEEPROM* viewer = readViewer<LeggoEEPROM>();
    ecu->sim.setLateDelay(2000);
    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    ModDati* e = writeCell(viewer, 10, 77);
    ecu->run(700);
    ASSERT_EQ(S.PendingCommand, PendViewerEepromWrite);
    ASSERT_FALSE(e->Dato->isEnabled());
    EXPECT_GE(contrast::Measure(e->Dato, 3).ratio, 4.5) << "the value";
    ASSERT_TRUE(idle(viewer, 6000));
    UnloadWindow(viewer);
    settle();

    Anomalie* w = open<Anomalie>();
    ASSERT_TRUE(idle(w, 30000));
    ASSERT_FALSE(w->ElencoAnomalie->item(1, 0)->text().isEmpty());
    ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    ecu->sim.setFault(EcuSim::Fault::LateReply, 1);
    Press(Qt::Key_F2);
    ecu->run(700);
    ASSERT_EQ(S.PendingCommand, PendFaultClear);
    ASSERT_FALSE(w->isEnabled());
    EXPECT_EQ(w->Segnalazione->text(), Txt(kWaitingForAnswer));
    QTableWidget* list = w->ElencoAnomalie;
    const QImage shot = contrast::Shot(w);
    for (auto [row, column] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        const QRect cell = list->visualItemRect(list->item(row, column)).adjusted(2, 2, -2, -2);
        EXPECT_GE(contrast::MeasureIn(shot, list->viewport(), cell).ratio, 4.5);
    }
    ASSERT_TRUE(idle(w, 6000));
}

// The settings store says that the values act after a restart only once
// the ECU has taken them: not while it waits, not after a refusal; and
// after a wait for the line, still at its end.
TEST_F(AnswerInDoubt, TheRestartTextOnlyOnceTheStoreIsConfirmed)
{
    S.TuningPage = 5;
    Imposta* w = open<Imposta>();
    ASSERT_TRUE(idle(w, 10000));
    const QString restart = Txt(513);
    for (bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "stored");
        TypeAndLeave(w->ValInibiz[0], refused ? "7" : "6");
        if (refused)
            ecu->sim.setFault(EcuSim::Fault::RefuseWrite, 1);
        Click(w->Applica[0]);
        bool early = false;
        ASSERT_TRUE(ecu->runUntil(
            [&] {
                early = early || (S.PendingCommand != PendIdle && w->Segnalazione->text() == restart);
                return idle(w, 0);
            },
            40000));
        EXPECT_FALSE(early) << "said while the store was still open";
        EXPECT_EQ(w->Segnalazione->text() == restart, !refused) << w->Segnalazione->text().toStdString();
        // The refusal leaves the line owing: the store after it is held
        // first, and still says the text at its end.
    }
}

// The T.P.S. page's close box gives up a write that waits for the line, as
// Esc does: nothing is ever sent, and the window says so. (The write before
// it got no answer, and the ECU answered nothing since: its request awaits
// its reply until its window ends.)
TEST_F(AnswerInDoubt, TheTpsPagesCloseBoxGivesUpAHeldWrite)
{
    S.TuningPage = 1;
    Imposta* w = open<Imposta>();
    ASSERT_TRUE(idle(w, 30000));
    ASSERT_TRUE(w->TpsVis->isVisible());
    const auto store = [this, w](int value) {
        ecu->sim.setLiveValue(EcuSim::LiveField::Tps, value);
        ASSERT_TRUE(ecu->runUntil([value] { return S.CurrentSample[0].RawText[2].trimmed().toInt() == value; }, 3000));
        Tick(w->TimerTPS); // the display's own timer
        Click(w->MemorTPS);
    };
    // No answer to the write, nor to its read-back, nor to the probe.
    ecu->sim.setFault(EcuSim::Fault::NoReply, 3);
    store(50);
    ASSERT_TRUE(settled(12000)); // the read-back, in vain
    const char before = ecu->eeprom()[18];
    store(60);
    ecu->run(200);
    ASSERT_TRUE(FirstFrameHeld());
    received.clear();
    ShowActive(w);
    w->close();
    ecu->run(100);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_EQ(w->Segnalazione->text(), Txt(kNotWritten));
    ecu->run(kLateReplyMs + kCommandTimeoutMs);
    EXPECT_TRUE(received.empty()) << ecu->sentText().join(' ').toStdString();
    EXPECT_EQ(ecu->eeprom()[18], before);
}

} // namespace TAVO_TEST_FILE
} // namespace
