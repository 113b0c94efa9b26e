// The label editors: their tabs and rows, the size change and Enter in the
// window, name entry, Save and Exit, and the viewers rereading their maps.
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "memview/LabelEditor.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ViewerState.h"
#include "platform/System.h"
#include "platform/Files.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include "core/TabRows.h"
#include <QTest>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedEcu, SharedViewers);

namespace {

int createdRows(LabelEditor* e, int tab)
{
    int n = 0;
    for (QLineEdit* b : e->NomeVar[tab])
        n += b != nullptr;
    return n;
}

// The first name box of the editor on show typed over and left with Tab,
// which stores the name.
void typeName(LabelEditor* e, const QString& name)
{
    QApplication::setActiveWindow(e);
    QLineEdit* box = e->NomeVar[0][0];
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, name);
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), box);
}

bool rowEnabled(LabelEditor* e, int tab, int row)
{
    return e->IndEEPROM[tab][row]->isEnabled() && e->NomeVar[tab][row]->isEnabled()
           && e->NByte[tab][row]->isEnabled();
}

class LabelEditors : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            boxes << text;
            return AnswerOk;
        });
    }
    // The EEPROM viewer loaded (it reads CONFEE.INI), then its label editor.
    LabEEPROM* openEeprom()
    {
        viewer = new LeggoEEPROM();
        auto* e = new LabEEPROM(viewer);
        e->show();
        QApplication::setActiveWindow(e);
        return e;
    }
    // The user picks an item of a size box.
    static void choose(LabelEditor* e, int tab, int row, int item) { e->NByte[tab][row]->setCurrentIndex(item); }

    TestEnv env{"ZED"};
    LeggoEEPROM* viewer = nullptr;
    QStringList boxes;
};

} // namespace

TEST_F(LabelEditors, TabsAndRows)
{
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_46=lungo\r\nNByte_46=3\r\nNome_47=coperto\r\nNByte_47=-1\r\n"
                                "NByte_48=-1\r\nNByte_49=-1\r\n");
    LabEEPROM* e = openEeprom();
    EXPECT_EQ(e->windowTitle(), "Configurate EEPROM labels");
    ASSERT_EQ(e->CartellaEE->count(), 11);
    EXPECT_EQ(e->CartellaEE->tabText(0), "0000H-002FH");
    EXPECT_EQ(e->CartellaEE->tabText(9), "01B0H-01DFH");
    EXPECT_EQ(e->CartellaEE->tabText(10), "01E0H-01FFH");
    EXPECT_EQ(createdRows(e, 0), 48);
    EXPECT_EQ(e->IndEEPROM[0][0]->text(), "0000H : ");
    EXPECT_EQ(e->IndEEPROM[0][47]->text(), "002FH : ");
    // Three columns of 16.
    EXPECT_EQ(e->NomeVar[0][16]->x() - e->NomeVar[0][0]->x(), 248);
    EXPECT_EQ(e->NomeVar[0][16]->y(), e->NomeVar[0][0]->y());
    EXPECT_EQ(e->NomeVar[0][47]->y() - e->NomeVar[0][32]->y(), 15 * 24);
    // A covered cell: its stored name in a disabled row with no size chosen.
    EXPECT_EQ(e->NomeVar[0][47]->text(), "coperto ");
    EXPECT_FALSE(rowEnabled(e, 0, 47));
    EXPECT_EQ(e->NByte[0][47]->currentIndex(), -1);
    EXPECT_EQ(e->NByte[0][46]->currentText(), "32 bit");
    EXPECT_TRUE(rowEnabled(e, 0, 46));
    EXPECT_EQ(e->NByte[0][0]->itemText(0), " 8 bit");

    // The first rows of tab 2 are covered from tab 1.
    e->CartellaEE->setCurrentIndex(1);
    EXPECT_EQ(createdRows(e, 0), 1);
    EXPECT_FALSE(rowEnabled(e, 1, 0));
    EXPECT_FALSE(rowEnabled(e, 1, 1));
    EXPECT_TRUE(rowEnabled(e, 1, 2));
    EXPECT_EQ(e->IndEEPROM[1][0]->text(), "0030H : ");
    // Tab 11: 32 rows, the third column empty.
    e->CartellaEE->setCurrentIndex(10);
    EXPECT_EQ(createdRows(e, 10), 32);
    EXPECT_EQ(e->IndEEPROM[10][31]->text(), "01FFH : ");
    EXPECT_EQ(createdRows(e, 1), 1);
    // Building a tab changes nothing in a sound map.
    EXPECT_EQ(S.EepromLabels.NByte[47], -1);
    EXPECT_EQ(S.EepromLabels.NByte[48], -1);
    EXPECT_EQ(S.EepromLabels.NByte[49], -1);
    EXPECT_EQ(S.EepromLabels.NByte[50], 0);

    S.RamImageSize = 512;
    auto* r = new LabRAM();
    EXPECT_EQ(r->windowTitle(), "Configurate RAM labels");
    EXPECT_EQ(r->CartellaEE->tabText(0), "0040H-006FH");
    EXPECT_EQ(r->CartellaEE->tabText(10), "0220H-023FH");
    EXPECT_EQ(r->IndEEPROM[0][0]->text(), "0040H : ");
    EXPECT_EQ(r->IndEEPROM[0][47]->text(), "006FH : ");
}

// A hand-written file may let variables overlap: building the tab runs each
// row's size change, so the first variable covers its cells and what it
// reaches of the second is freed.
TEST_F(LabelEditors, BuildingSettlesOverlappingVariables)
{
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNByte_5=2\r\nNByte_6=2\r\nNByte_9=-1\r\nNByte_511=3\r\n");
    LabEEPROM* e = openEeprom();
    const auto& t = S.EepromLabels;
    const int expected[6] = {2, -1, -1, 0, -1, 0}; // cells 5..10; the orphan at 9 stays
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.NByte[5 + i], expected[i]) << 5 + i;
    EXPECT_FALSE(rowEnabled(e, 0, 7));
    EXPECT_TRUE(rowEnabled(e, 0, 8));
    // A code past the last cell is shown as it stands and breaks nothing.
    e->CartellaEE->setCurrentIndex(10);
    EXPECT_EQ(e->NByte[10][31]->currentText(), "32 bit");
    EXPECT_EQ(t.NByte[511], 3);
}

TEST_F(LabelEditors, SizeChangesInTheWindow)
{
    LabEEPROM* e = openEeprom();
    auto& t = S.EepromLabels;
    e->NomeVar[0][47]->setText("name");
    choose(e, 0, 46, 3);
    EXPECT_FALSE(rowEnabled(e, 0, 47));
    EXPECT_EQ(e->NomeVar[0][47]->text(), "");
    EXPECT_EQ(t.NByte[46], 3);
    for (int c : {47, 48, 49})
        EXPECT_EQ(t.NByte[c], -1) << c;
    e->CartellaEE->setCurrentIndex(1);
    EXPECT_FALSE(rowEnabled(e, 1, 0));
    EXPECT_FALSE(rowEnabled(e, 1, 1));
    e->CartellaEE->setCurrentIndex(0);
    choose(e, 0, 46, 0);
    EXPECT_TRUE(rowEnabled(e, 0, 47));
    EXPECT_EQ(e->NomeVar[0][47]->text(), "        "); // the stored blank name, built afresh
    for (int c : {47, 48, 49})
        EXPECT_EQ(t.NByte[c], 0) << c;

    // Rows 10 and 12 of 16 bit; 24 bit on row 10 covers 11 and 12, frees 13.
    choose(e, 0, 10, 1);
    choose(e, 0, 12, 1);
    EXPECT_FALSE(rowEnabled(e, 0, 13));
    choose(e, 0, 10, 2);
    EXPECT_FALSE(rowEnabled(e, 0, 12));
    EXPECT_EQ(e->NByte[0][12]->currentIndex(), -1);
    EXPECT_TRUE(rowEnabled(e, 0, 13));
    EXPECT_EQ(e->NByte[0][13]->currentText(), " 8 bit");
    EXPECT_EQ(t.NByte[13], 0);

    // The down arrow moves the choice one item and runs the size change.
    e->NByte[0][20]->setFocus();
    QTest::keyClick(e->NByte[0][20], Qt::Key_Down);
    EXPECT_EQ(t.NByte[20], 1);
    EXPECT_FALSE(rowEnabled(e, 0, 21));
    // Typed characters choose nothing.
    QTest::keyClicks(e->NByte[0][20], "3 x");
    EXPECT_EQ(t.NByte[20], 1);

    // Past the last cell: refused with a beep, the old choice back.
    e->CartellaEE->setCurrentIndex(10);
    const int beeps = BeepCount();
    choose(e, 10, 31, 1);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(e->NByte[10][31]->currentIndex(), 0);
    EXPECT_EQ(t.NByte[511], 0);
    choose(e, 10, 29, 2);
    EXPECT_EQ(t.NByte[509], 2);
    EXPECT_EQ(t.NByte[511], -1);
}

TEST_F(LabelEditors, EnterMovesThroughTheRows)
{
    // Row 14 is covered though nothing covers it, as a file edited by hand
    // may leave it.
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNByte_14=-1\r\n");
    LabEEPROM* e = openEeprom();
    e->NomeVar[0][3]->setFocus();
    QTest::keyClick(e->NomeVar[0][3], Qt::Key_Return);
    EXPECT_EQ(e->NomeVar[0][3]->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), e->NByte[0][3]);

    choose(e, 0, 10, 1);
    QTest::keyClick(e->NByte[0][10], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), e->NomeVar[0][12]);

    // Toward a covered row nothing covers: the next row that starts a variable.
    QTest::keyClick(e->NByte[0][13], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), e->NomeVar[0][15]);

    // After the tab's last variable: the next tab, its first name box.
    e->CartellaEE->setCurrentIndex(4);
    choose(e, 4, 46, 2);
    QTest::keyClick(e->NByte[4][46], Qt::Key_Return);
    EXPECT_EQ(e->CartellaEE->currentIndex(), 5);
    EXPECT_EQ(QApplication::focusWidget(), e->NomeVar[5][1]); // row 0 of tab 6 is covered
    e->CartellaEE->setCurrentIndex(9);
    QTest::keyClick(e->NByte[9][47], Qt::Key_Return);
    EXPECT_EQ(e->CartellaEE->currentIndex(), 10);
    QTest::keyClick(e->NByte[10][31], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), e->Salva);
}

TEST_F(LabelEditors, NamesSaveAndExit)
{
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_1=  pad\r\n[KEEP]\r\nx=1\r\n");
    LabEEPROM* e = openEeprom();
    // Trimmed on getting the focus, stored cut or padded on leaving.
    e->NomeVar[0][1]->setFocus();
    EXPECT_EQ(e->NomeVar[0][1]->text(), "pad");
    e->NomeVar[0][2]->setFocus();
    EXPECT_EQ(S.EepromLabels.Nome[1], "pad     ");
    QTest::keyClicks(e->NomeVar[0][2], " ab");
    e->NomeVar[0][3]->setFocus();
    EXPECT_EQ(S.EepromLabels.Nome[2], " ab     ");
    QTest::keyClicks(e->NomeVar[0][3], "abcdefghij");
    EXPECT_EQ(e->NomeVar[0][3]->text(), "abcdefgh");

    // Exit writes nothing.
    const QByteArray before = env.readFile("CONFEE.INI");
    e->Esci->click();
    EXPECT_EQ(FindWindow<LabEEPROM>(), nullptr);
    EXPECT_EQ(env.readFile("CONFEE.INI"), before);

    // Save while a name box has the focus stores that name first, writes
    // every key and closes.
    e = new LabEEPROM(viewer);
    e->show();
    QApplication::setActiveWindow(e);
    e->NomeVar[0][5]->setFocus();
    QTest::keyClicks(e->NomeVar[0][5], "rpm");
    e->Salva->click();
    EXPECT_EQ(FindWindow<LabEEPROM>(), nullptr);
    const QString text = QString::fromLatin1(env.readFile("CONFEE.INI"));
    EXPECT_TRUE(text.contains("\r\nNome_5=rpm\r\n"));
    EXPECT_TRUE(text.contains("\r\nNome_1=pad\r\n"));
    EXPECT_TRUE(text.contains("\r\nNByte_511=0\r\n"));
    EXPECT_TRUE(text.endsWith("[KEEP]\r\nx=1\r\n"));
    EXPECT_EQ(text.count("Nome_"), 512);
    EXPECT_EQ(text.count("NByte_"), 512);
}

TEST_F(LabelEditors, FailedSaveKeepsTheEditorOpen)
{
    env.writeFile("CONFEE.INI", "[CONFIG]\r\n");
    QFile::setPermissions(env.path("CONFEE.INI"), QFileDevice::ReadOwner);
    LabEEPROM* e = openEeprom();
    choose(e, 0, 0, 1);
    const int beeps = BeepCount();
    QTest::mouseClick(e->Salva, Qt::LeftButton);
    EXPECT_EQ(BeepCount(), beeps + 1);
    ASSERT_EQ(boxes.size(), 1);
    // The file, what was not saved, and why.
    expectNamesFile(BoxRoom(), boxes[0], Txt(871), env.path("CONFEE.INI"), files::kPermissionDenied);
    EXPECT_TRUE(boxes[0].endsWith("\n" + Txt(483) + " : " + Txt(491))) << boxes[0].toStdString();
    EXPECT_EQ(FindWindow<LabEEPROM>(), e);
    EXPECT_EQ(S.EepromLabels.NByte[0], 1);
    EXPECT_EQ(env.readFile("CONFEE.INI"), "[CONFIG]\r\n");
    e->close(); // no close box
    EXPECT_EQ(FindWindow<LabEEPROM>(), e);
}

// A label file changed on the disk since the viewer read it: Save writes
// nothing over it, says so with the file, and the editor stays open; left
// and opened again, the editor shows the file as it now stands and saves.
TEST_F(LabelEditors, AFileChangedSinceItWasReadIsNotWrittenOver)
{
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_0=old\r\n");
    auto* w = new LeggoEEPROM();
    const QByteArray byHand = "[CONFIG]\r\nNome_0=byhand\r\nNome_7=other\r\n";
    Later([this, &byHand] {
        auto* e = FindWindow<LabEEPROM>();
        ASSERT_NE(e, nullptr);
        typeName(e, "giri");
        env.writeFile("CONFEE.INI", byHand);
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        EXPECT_EQ(boxes, QStringList{Txt(953) + "\n" + BoxPathLine(env.path("CONFEE.INI"))});
        EXPECT_EQ(FindWindow<LabEEPROM>(), e) << "the edits stay on show";
        EXPECT_EQ(e->NomeVar[0][0]->text(), "giri");
        QTest::mouseClick(e->Esci, Qt::LeftButton);
    });
    w->MenuF[5]->trigger();
    EXPECT_EQ(env.readFile("CONFEE.INI"), byHand);
    EXPECT_EQ(w->IndEEPROM[0][0]->text(), "byhand   ");

    boxes.clear();
    QString shown;
    Later([&shown] {
        auto* e = FindWindow<LabEEPROM>();
        ASSERT_NE(e, nullptr);
        shown = e->NomeVar[0][0]->text();
        typeName(e, "giri");
        QTest::mouseClick(e->Salva, Qt::LeftButton);
    });
    w->MenuF[5]->trigger();
    EXPECT_EQ(shown, "byhand  ");
    EXPECT_TRUE(boxes.isEmpty());
    const QByteArray saved = env.readFile("CONFEE.INI");
    EXPECT_TRUE(saved.contains("\r\nNome_0=giri\r\n") && saved.contains("\r\nNome_7=other\r\n"));
}

// A label file that cannot be read, when the viewer reads it or at Save,
// has not changed as far as anyone knows: Save tells the file and why it
// was not written, writes nothing, and the editor stays with the edits.
TEST_F(LabelEditors, AFileThatCannotBeReadIsToldNotCalledChanged)
{
    struct Case {
        const char* name;
        bool folderWhenRead; // else the file is read, then a folder put in its place
    };
    for (const Case& c : {Case{"a folder when read", true}, Case{"a folder at Save", false}}) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        QDir(env.folder()).rmdir("CONFEE.INI");
        if (c.folderWhenRead)
            ASSERT_TRUE(QDir(env.folder()).mkdir("CONFEE.INI"));
        else
            env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_0=old\r\n");
        LabEEPROM* e = openEeprom();
        typeName(e, "giri");
        if (!c.folderWhenRead) {
            ASSERT_TRUE(QFile::remove(env.path("CONFEE.INI")));
            ASSERT_TRUE(QDir(env.folder()).mkdir("CONFEE.INI"));
        }
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1);
        expectNamesFile(BoxRoom(), boxes[0], Txt(871), env.path("CONFEE.INI"), files::kPathAccess);
        EXPECT_EQ(FindWindow<LabEEPROM>(), e) << "the edits stay on show";
        EXPECT_EQ(e->NomeVar[0][0]->text(), "giri");
        EXPECT_TRUE(QFileInfo(env.path("CONFEE.INI")).isDir());
        QTest::mouseClick(e->Esci, Qt::LeftButton);
        delete viewer;
        viewer = nullptr;
    }
}

TEST_F(LabelEditors, ViewersRereadTheirMapsAfterTheEditor)
{
    // EEPROM: the saved map shows at once; the values are blank until read again.
    auto* w = new LeggoEEPROM();
    S.EepromLabels.ImageValues[0] = "      01";
    Later([] {
        auto* e = FindWindow<LabEEPROM>();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->isMaximized());
        typeName(e, "giri");
        QTest::mouseClick(e->Salva, Qt::LeftButton);
    });
    w->MenuF[5]->trigger();
    EXPECT_EQ(w->IndEEPROM[0][0]->text(), "giri     ");
    EXPECT_TRUE(S.EepromLabels.ImageValues[0].isEmpty());

    // RAM, a light-family ECU: the OEM item edits CONFRAML_O.INI, the viewer
    // goes back to the connected ECU's map.
    S.EcuFamily = 1;
    S.EcuVariant = 0;
    env.writeFile("CONFRAML.INI", "[CONFIG]\r\nNome_0=aftm\r\n");
    env.writeFile("CONFRAML_O.INI", "[CONFIG]\r\nNome_0=oem\r\n");
    auto* r = new LeggoRAM();
    QString shownInEditor;
    Later([&] {
        auto* e = FindWindow<LabRAM>();
        ASSERT_NE(e, nullptr);
        shownInEditor = e->NomeVar[0][0]->text();
        typeName(e, "oem2");
        QTest::mouseClick(e->Salva, Qt::LeftButton);
    });
    r->MenuL[1]->trigger();
    EXPECT_EQ(shownInEditor, "oem     ");
    EXPECT_EQ(S.RamLabelEditFile, "CONFRAML_O.INI");
    EXPECT_TRUE(env.readFile("CONFRAML_O.INI").contains("Nome_0=oem2\r\n"));
    EXPECT_EQ(r->IndEEPROM[0][0]->text(), "aftm     ");
}

} // namespace TAVO_TEST_FILE
} // namespace
