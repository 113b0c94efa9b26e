// The cell editor: its opening, the key filter, Save into the ECU (frames,
// acknowledgement, refusal, time-out) or into an image file, and the values
// it refuses.
#include "app/Wiring.h"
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
#include "platform/Files.h"
#include "platform/System.h"
#include "support/Frames.h"
#include "support/LineEcu.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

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

    // A refused write: text 232, no beep, the image as it was.
    s.sim.setFault(EcuSim::Fault::RefuseWrite, 1);
    e = editorFor(w, 22);
    TypeValue(e, "7");
    const int beeps = BeepCount();
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    ASSERT_TRUE(s.waitIdle());
    EXPECT_EQ(w->Segnalazione->text(), Txt(232));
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
    EXPECT_TRUE(told[0].contains(Txt(903).arg(QString(), "1415", "1234").mid(2))) << told[0].toStdString();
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
    SetImageFileChooser([&](bool) { return env.path("A.TVO"); });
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

    // A file that cannot take the value: beep, told in the editor, which stays.
    QFile::remove(env.path("A.TVO"));
    e = editorFor(w, 20);
    TypeValue(e, "0001");
    const int beeps = BeepCount();
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(e->Segnalazione->text(), Txt(731));
    EXPECT_EQ(FindWindow<ModDati>(), e);

    // With the port closed Save does nothing, also for a file image.
    SetLineSink({});
    env.writeFile("A.TVO", image);
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    EXPECT_EQ(env.readFile("A.TVO"), image);
    EXPECT_EQ(FindWindow<ModDati>(), e);
}

} // namespace TAVO_TEST_FILE
} // namespace
