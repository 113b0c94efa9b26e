// The cell editor: its opening, the key filter, Save into the ECU (frames,
// acknowledgement, refusal, time-out) or into an image file, and the values
// it refuses; an image file, archived or not, changed since the viewer
// opened it takes no value and is not copied.
#include "app/Wiring.h"
#include "core/Archives.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/TabRows.h"
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/HexImage.h"
#include "ecusim/EcuSim.h"
#include "memview/ImageFileDialog.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ModDati.h"
#include "memview/ViewerState.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/Frames.h"
#include "support/LineEcu.h"
#include "support/SimEnv.h"
#include "support/ImageFiles.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedLink, SharedEcu, SharedViewers);

using ecusim::EcuSim;

namespace {

// Byte i is i & 0xFF.
QByteArray countingMemory()
{
    QByteArray m(512, '\0');
    for (int i = 0; i < 512; ++i)
        m[i] = char(i & 0xFF);
    return m;
}

// `w` on show and the active window, as it is again once the window it
// opened has closed.
template <typename W> W* Active(W* w)
{
    ShowActive(w);
    QApplication::setActiveWindow(w);
    return w;
}

// The viewer on show and active, its display mode chosen in its list.
template <typename V> V* viewerIn(V* viewer, int mode)
{
    Active(viewer);
    Choose(viewer->TipoVis, mode);
    return viewer;
}

// The editor as a double-click on the cell's box opens it (its tab clicked
// first), without running it modal.
ModDati* editorFor(MemoryViewer* viewer, int cell)
{
    Active(viewer);
    ClickTab(viewer->CartellaEE, cell / 80);
    QLineEdit* box = viewer->ValueBox(cell / 80, cell % 80);
    auto* e = new ModDati(viewer);
    e->Prepare(viewer, cell, box->text());
    Active(e);
    EXPECT_EQ(QApplication::focusWidget(), e->Dato) << "the value box has the focus";
    return e;
}

// The technician types `value` into the editor's value box: a blank
// empties the box, then the keys. No key gives a minus sign: a negative
// value keeps the sign of the negative value shown, its digits erased with
// Backspace.
void TypeValue(ModDati* e, const QString& value)
{
    ASSERT_EQ(QApplication::focusWidget(), e->Dato);
    if (value.startsWith('-')) {
        ASSERT_TRUE(e->Dato->text().startsWith('-')) << "no negative value shown";
        QTest::keyClick(e->Dato, Qt::Key_End);
        for (int i = e->Dato->text().size(); i > 1; --i)
            QTest::keyClick(e->Dato, Qt::Key_Backspace);
        QTest::keyClicks(e->Dato, value.mid(1));
    } else {
        QTest::keyClick(e->Dato, Qt::Key_Space);
        QTest::keyClicks(e->Dato, value);
    }
    ASSERT_EQ(e->Dato->text(), value);
}

class CellEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_15=cross\r\nNByte_15=1\r\nNByte_16=-1\r\n"
                                    "Nome_20=due\r\nNByte_20=1\r\nNByte_21=-1\r\n"
                                    "NByte_30=3\r\nNByte_31=-1\r\nNByte_32=-1\r\nNByte_33=-1\r\n"
                                    "NByte_511=1\r\n");
        env.writeFile("CONFRAM.INI", "[CONFIG]\r\nNByte_10=1\r\nNByte_11=-1\r\n");
    }
    LeggoEEPROM* readEeprom(int mode)
    {
        auto* w = viewerIn(new LeggoEEPROM(), mode);
        w->MenuF[3]->trigger();
        ecu.answer(40);
        sent.clear();
        return w;
    }
    QByteArray lastSent() const { return sent.empty() ? QByteArray() : sent.back(); }

    TestEnv env{"ZED"};
    LineEcu ecu{countingMemory(), countingMemory()}; // RAM cell i is address 64 + i
    std::vector<QByteArray>& sent = ecu.sent;
};

} // namespace

TEST_F(CellEditor, DoubleClickOpensTheEditorForItsVariable)
{
    LeggoEEPROM* w = readEeprom(0);
    QString title, name, shown, memo, size;
    int length = 0;
    bool hex = false;
    Later([&] {
        ModDati* e = FindWindow<ModDati>();
        ASSERT_NE(e, nullptr);
        title = e->windowTitle();
        name = e->Indirizzo->text();
        shown = e->Dato->text();
        memo = e->Memo->text();
        size = e->Lungh->text();
        length = e->Dato->maxLength();
        hex = e->HexMode();
        QTest::mouseClick(e->Esci, Qt::LeftButton);
    });
    QTest::mouseDClick(w->ValueBox(0, 20), Qt::LeftButton);
    EXPECT_EQ(title, "Modify EEPROM cell");
    EXPECT_EQ(name, "due      : ");
    EXPECT_EQ(shown, "1415");
    EXPECT_EQ(memo, "F");
    EXPECT_EQ(size, "1");
    EXPECT_EQ(length, 4);
    EXPECT_TRUE(hex);
    EXPECT_EQ(S.TransferAddress, 20);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);

    // Decimal: the box fits the widest value of the variable.
    viewerIn(w, 1);
    ModDati* e = editorFor(w, 30);
    EXPECT_FALSE(e->HexMode());
    EXPECT_EQ(e->Dato->maxLength(), 11);
    EXPECT_EQ(e->Dato->text(), QString::number(0x1E1F2021));
    EXPECT_EQ(DecimalValueWidth(1), 4);
    EXPECT_EQ(DecimalValueWidth(2), 6);
    EXPECT_EQ(DecimalValueWidth(3), 8);
}

TEST_F(CellEditor, KeyFilterByMode)
{
    LeggoEEPROM* w = readEeprom(0);
    ModDati* e = editorFor(w, 20);
    QTest::keyClick(e->Dato, Qt::Key_Space);
    QTest::keyClicks(e->Dato, "g1Z");
    EXPECT_EQ(e->Dato->text(), "1");
    QTest::keyClicks(e->Dato, "a");
    EXPECT_EQ(e->Dato->text(), "1a");
    QTest::keyClick(e->Dato, Qt::Key_Escape);
    EXPECT_EQ(FindWindow<ModDati>(), e);
    QTest::keyClick(e->Dato, Qt::Key_Space);
    EXPECT_EQ(e->Dato->text(), "");
    QTest::keyClicks(e->Dato, "b");
    QTest::keyClick(e->Dato, Qt::Key_Tab); // leaving the box formats it
    EXPECT_EQ(e->Dato->text(), "000B");
    UnloadWindow(e);

    viewerIn(w, 1);
    e = editorFor(w, 5);
    QTest::keyClick(e->Dato, Qt::Key_Space);
    QTest::keyClicks(e->Dato, "1a2-");
    EXPECT_EQ(e->Dato->text(), "12");
    QTest::keyClick(e->Dato, Qt::Key_Tab);
    EXPECT_EQ(e->Dato->text(), "  12");

    // An empty decimal entry: beep, nothing sent, the editor stays.
    QTest::mouseClick(e->Dato, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), e->Dato);
    QTest::keyClick(e->Dato, Qt::Key_Space);
    const int beeps = BeepCount();
    QTest::keyClick(e->Dato, Qt::Key_Return);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(FindWindow<ModDati>(), e);
}

TEST(CellEditorSim, HexValueIntoTheEcuAndTheImage)
{
    SimEnv s("ZED", 0);
    ASSERT_TRUE(s.openPort());
    s.runTicks(10);
    s.sim.eeprom() = countingMemory();
    s.env.writeFile("CONFEE.INI", "[CONFIG]\r\nNByte_20=1\r\nNByte_21=-1\r\n");
    auto* w = viewerIn(new LeggoEEPROM(), 0);
    w->MenuF[3]->trigger();
    ASSERT_TRUE(s.waitIdle());
    s.sim.clearLog();

    ModDati* e = editorFor(w, 20);
    QPointer<ModDati> alive(e);
    TypeValue(e, "F");
    QTest::keyClick(e->Dato, Qt::Key_Enter);
    EXPECT_FALSE(e->Dato->isEnabled());
    EXPECT_FALSE(e->Esci->isEnabled());
    ASSERT_TRUE(s.waitIdle());
    EXPECT_EQ(s.sim.commandLog(), QStringList{"I020002000F"});
    EXPECT_EQ(s.sim.eeprom().mid(20, 2), QByteArray("\x00\x0F", 2));
    EXPECT_EQ(S.EepromLabels.ImageValues[20], "    000F");
    QByteArray expected = EcuSim::toHexImage(countingMemory());
    expected.replace(34 + 8, 4, "000F");
    EXPECT_EQ(s.env.readFile("EEPROMA.APP"), expected);
    EXPECT_EQ(w->NomeVar[0][20]->text(), "000F");
    ASSERT_TRUE(WaitFor([&] { return alive.isNull() || !alive->isVisible(); }, 2000));
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);

    // A refused write: said to be the ECU's refusal, no beep, the image as
    // it was.
    s.sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    e = editorFor(w, 22);
    TypeValue(e, "7");
    const int beeps = BeepCount();
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    ASSERT_TRUE(s.waitIdle());
    EXPECT_EQ(w->Segnalazione->text(), "Writing: refused by the ECU!");
    EXPECT_EQ(BeepCount(), beeps);
    EXPECT_EQ(s.env.readFile("EEPROMA.APP"), expected);
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);

    // The same write tried again and accepted: the failure is no longer told.
    e = editorFor(w, 22);
    TypeValue(e, "7");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    ASSERT_TRUE(s.waitIdle());
    EXPECT_EQ(S.EepromLabels.ImageValues[22], "      07");
    EXPECT_EQ(w->Segnalazione->text(), "");
}

TEST_F(CellEditor, RamCellGoesToItsRamAddress)
{
    auto* w = viewerIn(new LeggoRAM(), 0);
    w->MenuF[0]->trigger();
    ecu.answer(40);
    sent.clear();
    ModDati* e = editorFor(w, 10);
    EXPECT_EQ(e->Memo->text(), "R");
    EXPECT_EQ(e->windowTitle(), "Modify RAM cell");
    EXPECT_EQ(S.TransferAddress, 74);
    TypeValue(e, "ABCD");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], F("W074002ABCD"));
    EXPECT_EQ(S.PendingCommand, PendViewerRamWrite);
    ecu.answerOne();
    EXPECT_EQ(S.PendingCommand, PendIdle);
    QByteArray expected = EcuSim::toHexImage(countingMemory());
    expected.replace(20, 4, "ABCD"); // cell 10 of FILERAM.DAT, not address 74
    EXPECT_EQ(env.readFile("FILERAM.DAT"), expected);
    EXPECT_EQ(S.RamLabels.ImageValues[10], "    ABCD");
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);

    // RAM cells 0 and 511 at addresses 064 and 575.
    for (int cell : {0, 511}) {
        sent.clear();
        e = editorFor(w, cell);
        TypeValue(e, "01");
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].mid(1, 7), cell ? "W575001" : "W064001");
        ecu.answerOne();
    }
}

TEST_F(CellEditor, DecimalValuesMustFitTheirVariable)
{
    // Cells 20 and 30 show -2: a negative value is typed over a negative one.
    ecu.eeprom().replace(20, 2, QByteArray("\xFF\xFE", 2));
    ecu.eeprom().replace(30, 4, QByteArray("\xFF\xFF\xFF\xFE", 4));
    LeggoEEPROM* w = readEeprom(1);
    struct Case { int cell; const char* text; const char* frame; };
    const Case cases[] = {
        {5, "300", nullptr},        {5, "255", "I005001FF"},   {20, "-1", "I020002FFFF"},
        {20, "65536", nullptr},     {20, "-32768", "I0200028000"}, {30, "-2147483648", "I03000480000000"},
        {30, "4294967295", "I030004FFFFFFFF"}, {511, "1", nullptr}, // runs past the last cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sent.clear();
        ModDati* e = editorFor(w, c.cell);
        TypeValue(e, c.text);
        const int beeps = BeepCount();
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        if (!c.frame) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(BeepCount(), beeps + 1);
            EXPECT_EQ(FindWindow<ModDati>(), e);
            EXPECT_TRUE(e->Dato->isEnabled());
            UnloadWindow(e);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], F(c.frame));
        ecu.answerOne();
        EXPECT_EQ(w->ValueBox(c.cell / 80, c.cell % 80)->text(), c.text);
    }
    // The value shown by the viewer, saved unchanged, sends the same bytes.
    sent.clear();
    ModDati* e = editorFor(w, 20);
    EXPECT_EQ(e->Dato->text(), "-32768");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], F("I0200028000"));
}

TEST_F(CellEditor, NoReplyAndAnImageThatCannotTakeTheValue)
{
    LeggoEEPROM* w = readEeprom(0);
    ModDati* e = editorFor(w, 20);
    TypeValue(e, "1234");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    ASSERT_EQ(S.PendingCommand, PendViewerEepromWrite);
    EXPECT_FALSE(e->Salva->isEnabled());
    e->close(); // no close box while it waits
    EXPECT_EQ(FindWindow<ModDati>(), e);
    const int beeps = BeepCount();
    Timers().TimeOutComandi.fire(); // no answer: the ECU is read back, one verdict after it
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(w->Segnalazione->text(), Txt(895));
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);
    // The cell is read back (the ECU never had the write): it shows and
    // files what the ECU holds, and a notice says so.
    QStringList told;
    SetMessageAnswerer([&told](const QString& text, int, const QString&) {
        told << text;
        return int(AnswerOk);
    });
    ASSERT_EQ(sent.back(), CommandFrame('L', 20, 2));
    ecu.answerOne();
    Settle();
    EXPECT_EQ(w->Segnalazione->text(), Txt(905));
    EXPECT_EQ(S.EepromLabels.ImageValues[20], "    1415");
    EXPECT_EQ(w->NomeVar[0][20]->text(), "1415");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(Txt(897).arg(Txt(965)))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(Txt(926).arg(QString(), "1415H", "1234H").mid(2))) << told[0].toStdString();
    FailUnexpectedBoxes();
    // The read-back's answer proved the write's reply will not come: the
    // next write goes at once.

    // The ECU takes the value but the image file is gone: told, with a beep.
    e = editorFor(w, 20);
    TypeValue(e, "1234");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    QFile::remove(S.ImageFile);
    ecu.answerOne();
    EXPECT_EQ(BeepCount(), beeps + 3); // the notice beeped too
    EXPECT_EQ(w->Segnalazione->text(), Txt(730));
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);
}

// A cell write the ECU never takes, read back: the notice says what was
// written and what the ECU holds as the viewer shows its values, in its
// display mode: hexadecimal digits with their H, or the decimal numbers
// the viewer shows; the cell named by its address as the viewer labels
// addresses, in hex.
TEST_F(CellEditor, TheNoticeSpeaksTheViewersDisplayMode)
{
    struct Case {
        int mode; // the viewer's: 0 hexadecimal, 1 decimal
        QString typed;
        QString line;
    };
    const Case cases[] = {
        {0, "1234", "due (EEPROM 0014H): written 1234H, the ECU holds 1415H: 1234H was not stored, write it again."},
        {1, "4660", "due (EEPROM 0014H): written 4660, the ECU holds 5141: 4660 was not stored, write it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LeggoEEPROM* w = readEeprom(c.mode);
        ModDati* e = editorFor(w, 20);
        TypeValue(e, c.typed);
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        ASSERT_EQ(lastSent(), F("I0200021234"));
        Timers().TimeOutComandi.fire(); // no answer: the cell is read back
        QStringList told;
        SetMessageAnswerer([&told](const QString& text, int, const QString&) {
            told << text;
            return int(AnswerOk);
        });
        ASSERT_EQ(lastSent(), CommandFrame('L', 20, 2));
        ecu.answerOne();
        Settle();
        EXPECT_EQ(w->Segnalazione->text(), Txt(905));
        EXPECT_EQ(told, QStringList{Txt(897).arg(Txt(965)) + "\n" + c.line});
        FailUnexpectedBoxes();
        UnloadWindow(w);
        Settle();
    }
}

// The ECU takes the value but a full disk keeps it from the viewer's image
// file: the viewer's status line says so, naming the file and the full
// disk, whole in its line. The EEPROM's image and the RAM's.
TEST_F(CellEditor, AFullDiskNamesTheImageTheValueDidNotReach)
{
    for (const bool ram : {false, true}) {
        SCOPED_TRACE(ram ? "RAM" : "EEPROM");
        MemoryViewer* w = nullptr;
        if (ram) {
            LeggoRAM* r = viewerIn(new LeggoRAM(), 0);
            w = r;
            r->MenuF[0]->trigger();
            ecu.answer(40);
            sent.clear();
        } else {
            w = readEeprom(0);
        }
        const QString image = ram ? env.path("FILERAM.DAT") : S.ImageFile;
        const QByteArray before = env.readFile(QFileInfo(image).fileName());
        ModDati* e = editorFor(w, ram ? 10 : 20); // two-byte variables
        TypeValue(e, "1234");
        files::SetFaultInjector([image](const char* step, const QString& path) {
            return qstrcmp(step, "write") == 0 && path == image ? ENOSPC : 0;
        });
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        const int beeps = BeepCount();
        ecu.answerOne();
        files::SetFaultInjector({});
        EXPECT_EQ(BeepCount(), beeps + 1);
        EXPECT_EQ(FindWindow<ModDati>(), nullptr);
        expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(730), image, files::kDiskFull);
        expectWhole(w->Segnalazione);
        EXPECT_EQ(env.readFile(QFileInfo(image).fileName()), before);
        UnloadWindow(w);
    }
}

TEST_F(CellEditor, ImageFileEditedWithoutTheEcu)
{
    const QByteArray image = EcuSim::toHexImage(countingMemory());
    env.writeFile("A.TVO", image);
    auto* w = viewerIn(new LeggoEEPROM(), 0);
    AnswerImageFiles({env.path("A.TVO")});
    w->MenuF[0]->trigger();
    ASSERT_FALSE(S.ImageFromEcu);

    // A 2-byte value at the end of a line goes on at the start of the next.
    ModDati* e = editorFor(w, 15);
    TypeValue(e, "BEEF");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);
    const QByteArray file = env.readFile("A.TVO");
    EXPECT_EQ(file.size(), 1088);
    EXPECT_TRUE(IsImageFileText(file));
    EXPECT_EQ(file.mid(30, 4), "BE\r\n");
    EXPECT_EQ(file.mid(34, 2), "EF");
    EXPECT_EQ(w->NomeVar[0][15]->text(), "BEEF");

    // A file that cannot take the value (a full disk): beep, told in the
    // editor with the file and the cause, the editor stays.
    const QByteArray edited = env.readFile("A.TVO");
    e = editorFor(w, 20);
    TypeValue(e, "0001");
    const int beeps = BeepCount();
    files::SetFaultInjector([this](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path == env.path("A.TVO") ? ENOSPC : 0;
    });
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    files::SetFaultInjector({});
    EXPECT_EQ(BeepCount(), beeps + 1);
    expectNamesFile(RoomOf(e->Segnalazione), e->Segnalazione->text(), Txt(731), env.path("A.TVO"), files::kDiskFull);
    EXPECT_EQ(FindWindow<ModDati>(), e);
    EXPECT_EQ(env.readFile("A.TVO"), edited);

    // With the port closed Save does nothing, also for a file image.
    SetLineSink({});
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    EXPECT_EQ(env.readFile("A.TVO"), edited);
    EXPECT_EQ(FindWindow<ModDati>(), e);
}

namespace {

// Every card of the EEPROM archive under `folder` whose make is `make`
// (exactly so) given `note`, or deleted when `note` is null.
void changeCards(const QString& folder, const QString& make, const char* note)
{
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(folder + "/ARCHIVI/ARCHIVIO.MDB"), dao::Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
    for (; !rs.Eof(); rs.MoveNext()) {
        if (rs.Text("MARCA").trimmed() != make)
            continue;
        if (!note) {
            ASSERT_EQ(rs.Delete(), dao::Error::None);
            continue;
        }
        ASSERT_EQ(rs.Edit(), dao::Error::None);
        ASSERT_EQ(rs.SetValue("NOTE", QString(note)), dao::Error::None);
        ASSERT_EQ(rs.Update(), dao::Error::None);
    }
}

} // namespace

// A file the viewer opened takes an edited value, and its Save as copies
// it, only while the file, and the card of the archived vehicle whose own
// image it is, stand as the viewer read them. Otherwise nothing is written
// or copied and a box says so, naming the vehicle where its card changed
// (the card of the file's own spelling: one that differs only in letter
// case is another vehicle's) and the file, or the file alone where only
// the file changed; the editor stays with the value.
TEST_F(CellEditor, AnImageChangedSinceItWasOpenedTakesNoValueAndIsNotCopied)
{
    const QByteArray image = EcuSim::toHexImage(countingMemory());
    QByteArray otherMemory = countingMemory();
    otherMemory[0] = char(0x55);
    const QByteArray other = EcuSim::toHexImage(otherMemory);
    const QString own = "ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO";
    const QString copy = env.path("COPY.TVO");
    const QString folder = env.folder();
    struct Case {
        const char* what;
        QString file;
        std::function<void()> change;
        const char* vehicle; // told as changed, when not null or written
        bool written;
    };
    const Case cases[] = {
        {"nothing changed", own, [] {}, nullptr, true},
        {"the card of another spelling edited", own, [&] { changeCards(folder, "Fiat", "new"); }, nullptr, true},
        {"its card edited", own, [&] { changeCards(folder, "FIAT", "new"); }, "FIAT PANDA X1", false},
        {"its image saved again, its card as it was", own, [&] { env.writeFile(own, other); }, nullptr, false},
        {"its card deleted", own, [&] { changeCards(folder, "FIAT", nullptr); }, "FIAT PANDA X1", false},
        {"a file of no card rewritten", "A.TVO", [&] { env.writeFile("A.TVO", other); }, nullptr, false},
        {"a file of no card removed", "A.TVO", [&] { QFile::remove(env.path("A.TVO")); }, nullptr, false},
    };
    QStringList boxes;
    SetMessageAnswerer([&boxes](const QString& text, int, const QString&) {
        boxes << text;
        return int(AnswerOk);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cards that differ only in letter case, each with its own image.
        dao::RemoveDatabaseFile(env.path("ARCHIVI/ARCHIVIO.MDB"));
        QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
        ASSERT_TRUE(EnsureEepromArchive(folder, "ARCHIVIO.MDB"));
        {
            dao::Database db;
            ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
            dao::Recordset rs;
            ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
            for (const char* vehicle : {"FIAT/PANDA", "Fiat/Panda"}) {
                const QStringList names = QString(vehicle).split('/');
                ASSERT_EQ(rs.AddNew(), dao::Error::None);
                rs.SetValue("MARCA", names[0]);
                rs.SetValue("MODELLO", names[1]);
                rs.SetValue("FILE", QString("X1"));
                rs.SetValue("TIPOEE", QString("0"));
                ASSERT_EQ(rs.Update(), dao::Error::None);
                env.writeFile("ARCHIVI/EEPROM/" + QString(vehicle) + "/X1.TVO", image);
            }
        }
        env.writeFile("A.TVO", image);
        QFile::remove(copy);
        const QString path = env.path(c.file);
        const QString told = c.vehicle ? Txt(950) + "\n" + c.vehicle + "\n" + Txt(956) + "\n" + BoxPathLine(path)
                                       : Txt(954) + "\n" + BoxPathLine(path);

        auto* w = viewerIn(new LeggoEEPROM(), 0);
        AnswerImageFiles({path, copy});
        w->MenuF[0]->trigger();
        ASSERT_EQ(w->NomeVar[0][20]->text(), "1415");
        c.change();
        const QByteArray before = env.readFile(c.file);
        boxes.clear();
        ModDati* e = editorFor(w, 20);
        TypeValue(e, "1234");
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        if (c.written) {
            EXPECT_EQ(boxes, QStringList{});
            EXPECT_EQ(FindWindow<ModDati>(), nullptr);
            EXPECT_EQ(ImageDigits(env.readFile(c.file)).mid(40, 4), "1234");
            EXPECT_EQ(w->NomeVar[0][20]->text(), "1234");
        } else {
            EXPECT_EQ(boxes, QStringList{told});
            EXPECT_EQ(env.readFile(c.file), before) << "nothing written";
            EXPECT_EQ(FindWindow<ModDati>(), e) << "the editor stays with the value";
            EXPECT_EQ(e->Dato->text(), "1234");
            QTest::mouseClick(e->Esci, Qt::LeftButton);
        }
        if (c.file == own) { // the other vehicle's image is never touched
            EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/X1.TVO"), image);
        }

        // Save as: the image copied as the viewer shows it, or nothing.
        boxes.clear();
        w->MenuF[1]->trigger();
        EXPECT_EQ(boxes, c.written ? QStringList{} : QStringList{told});
        EXPECT_EQ(QFileInfo::exists(copy), c.written);
        if (c.written) {
            EXPECT_EQ(env.readFile("COPY.TVO"), env.readFile(c.file));
        }
        UnloadWindow(w);
    }

    // The archive held by another program: whether the vehicle's card
    // stands cannot be told, and nothing is written or copied; the
    // editor's status line, then the viewer's, names the archive.
    QFile::remove(copy);
    auto* w = viewerIn(new LeggoEEPROM(), 0);
    AnswerImageFiles({env.path(own), copy});
    w->MenuF[0]->trigger();
    const QByteArray before = env.readFile(own);
    dao::Database holder;
    ASSERT_EQ(holder.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
    boxes.clear();
    ModDati* e = editorFor(w, 20);
    TypeValue(e, "1234");
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    EXPECT_TRUE(e->Segnalazione->text().startsWith(Txt(731) + "\n"));
    EXPECT_TRUE(e->Segnalazione->text().contains("ARCHIVIO.MDB"));
    expectWhole(e->Segnalazione);
    QTest::mouseClick(e->Esci, Qt::LeftButton);
    w->MenuF[1]->trigger();
    EXPECT_TRUE(w->Segnalazione->text().startsWith(Txt(957)));
    EXPECT_TRUE(w->Segnalazione->text().contains("ARCHIVIO.MDB"));
    expectWhole(w->Segnalazione);
    EXPECT_EQ(boxes, QStringList{});
    EXPECT_EQ(env.readFile(own), before);
    EXPECT_FALSE(QFileInfo::exists(copy));
    UnloadWindow(w);
}

} // namespace TAVO_TEST_FILE
} // namespace
