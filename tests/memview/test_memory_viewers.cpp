// The memory viewers: their pages, the whole-memory reads against the
// simulated ECU and their failures, Open and Save as of image files, and the
// service keys' openers.
#include "app/Wiring.h"
#include "core/Commands.h"
#include "core/LineSink.h"
#include "core/Messaggio.h"
#include "core/Replies.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/HexImage.h"
#include "ecusim/EcuSim.h"
#include "live/ServiceKeys.h"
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
#include "support/WindowFit.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include "core/TabRows.h"
#include <gtest/gtest.h>

#include <algorithm>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedViewers);

using ecusim::EcuSim;

namespace {

// A memory whose byte i is (7 i + 3) & 0xFF.
QByteArray patternMemory()
{
    QByteArray m(512, '\0');
    for (int i = 0; i < 512; ++i)
        m[i] = char((7 * i + 3) & 0xFF);
    return m;
}

QString hex2(int v)
{
    return QString::number(v & 0xFF, 16).rightJustified(2, '0').toUpper();
}

bool readControlsEnabled(MemoryViewer* w)
{
    return w->MenuP[0]->isEnabled() && w->CartellaEE->isEnabled() && w->TipoVis->isEnabled();
}

int createdBoxes(MemoryViewer* w, int tab)
{
    int n = 0;
    for (QLineEdit* b : w->NomeVar[tab])
        n += b != nullptr;
    return n;
}

class Viewers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            boxes << text;
            return answer;
        });
    }

    TestEnv env{"ZED"};
    // The same pattern in the EEPROM and the RAM (cell i of each).
    LineEcu ecu{patternMemory(), patternMemory()};
    QStringList boxes;
    int answer = AnswerOk;
};

} // namespace

TEST_F(Viewers, PagesOfTheEepromViewer)
{
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_0=giri\r\nNByte_0=1\r\nNByte_1=-1\r\n"
                                "Nome_79=lungo\r\nNByte_79=1\r\nNByte_80=-1\r\n");
    S.ImageFile = "old";
    S.ImageFromEcu = true;
    auto* w = new LeggoEEPROM();
    EXPECT_EQ(w->windowTitle(), "EEPROM reading");
    EXPECT_EQ(S.EepromImageSize, 512);
    EXPECT_EQ(S.EepromLabelFile, "CONFEE.INI");
    EXPECT_TRUE(S.ImageFile.isEmpty());
    EXPECT_FALSE(S.ImageFromEcu);
    EXPECT_EQ(w->TipoVis->currentIndex(), 1);
    EXPECT_EQ(w->TipoVis->itemText(0), "Hexadecimal");
    EXPECT_TRUE(w->Informo->text().isEmpty());
    ASSERT_EQ(w->CartellaEE->count(), 7);
    EXPECT_EQ(w->CartellaEE->tabText(0), "0000H-004FH");
    EXPECT_EQ(w->CartellaEE->tabText(5), "0190H-01DFH");
    EXPECT_EQ(w->CartellaEE->tabText(6), "01E0H-01FFH");
    EXPECT_EQ(w->MenuF[3]->text(), "&EEPROM reading");
    EXPECT_TRUE(w->MenuF[2]->isSeparator());

    // Tab 1: names as stored and a blank, the covered cell hidden, boxes empty.
    EXPECT_EQ(w->IndEEPROM[0][0]->text(), "giri     ");
    EXPECT_TRUE(w->NomeVar[0][1]->isHidden());
    EXPECT_FALSE(w->NomeVar[0][1]->isEnabled());
    EXPECT_EQ(w->IndEEPROM[0][2]->text(), "         ");
    EXPECT_EQ(createdBoxes(w, 0), 80);
    EXPECT_EQ(createdBoxes(w, 1), 1);
    for (QLineEdit* b : w->NomeVar[0])
        ASSERT_TRUE(b->text().isEmpty());
    // Column and row rule: element 17 is column 1, row 1 (columns widened
    // so that names and values show whole).
    EXPECT_EQ(w->NomeVar[0][17]->x() - w->NomeVar[0][0]->x(), 172);
    EXPECT_EQ(w->NomeVar[0][17]->y() - w->NomeVar[0][0]->y(), 24);

    // Only the tab on show holds its controls; tab 7 holds 32 cells.
    w->CartellaEE->setCurrentIndex(6);
    EXPECT_EQ(createdBoxes(w, 0), 1);
    EXPECT_EQ(createdBoxes(w, 6), 32);
    EXPECT_EQ(w->NomeVar[6][32], nullptr);
    // A covered cell at element 0 of a tab is hidden.
    w->CartellaEE->setCurrentIndex(1);
    EXPECT_TRUE(w->NomeVar[1][0]->isHidden());
    EXPECT_EQ(createdBoxes(w, 6), 1);

    // No image yet: a double-click opens nothing, Save as does nothing.
    int asked = 0;
    SetImageFileChooser([&asked](bool) { ++asked; return QString(); });
    QTest::mouseDClick(w->ValueBox(1, 5), Qt::LeftButton);
    EXPECT_EQ(FindWindow<ModDati>(), nullptr);
    w->MenuF[1]->trigger();
    EXPECT_EQ(asked, 0);
}

TEST_F(Viewers, RamViewerShowsTheMapOfTheConnectedEcu)
{
    env.writeFile("CONFRAM.INI", "[CONFIG]\r\nNome_0=aftm\r\n");
    env.writeFile("CONFRAML_O.INI", "[CONFIG]\r\nNome_0=light\r\nNByte_0=3\r\n");
    struct Case { int family, variant; const char* file; const char* name; };
    for (const Case c : {Case{0, -1, "CONFRAM.INI", "aftm     "}, Case{0, 1, "CONFRAM_O.INI", "         "},
                         Case{1, 2, "CONFRAML_O.INI", "light    "}}) {
        S.EcuFamily = c.family;
        S.EcuVariant = c.variant;
        auto* w = new LeggoRAM();
        EXPECT_EQ(S.RamLabelFile, c.file);
        EXPECT_EQ(w->IndEEPROM[0][0]->text(), c.name);
        EXPECT_EQ(w->CartellaEE->tabText(0), "0040H-008FH");
        EXPECT_EQ(w->CartellaEE->tabText(6), "0220H-023FH");
        EXPECT_EQ(w->windowTitle(), "RAM reading");
        // With no CONFRAM_O.INI, an S_OEM ECU of the base family: 512 nameless 1-byte cells.
        if (c.family == 0 && c.variant == 1) {
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(S.RamLabels.NByte[i] == 0 && S.RamLabels.Nome[i].trimmed().isEmpty()) << i;
        }
        UnloadWindow(w);
    }
}

TEST_F(Viewers, ReadCommandNeedsTheLine)
{
    SetLineSink({});
    auto* e = new LeggoEEPROM();
    auto* r = new LeggoRAM();
    EXPECT_FALSE(e->MenuF[3]->isEnabled());
    EXPECT_TRUE(e->MenuF[0]->isEnabled());
    EXPECT_FALSE(r->MenuF[0]->isEnabled());
    EXPECT_TRUE(r->MenuL[0]->isEnabled());
}

TEST(ViewersSim, EepromAndRamReadsAgainstTheSimulatedEcu)
{
    SimEnv s("ZED", 0);
    ASSERT_TRUE(s.linked);
    ASSERT_TRUE(s.openPort());
    s.runTicks(10);
    s.sim.eeprom() = patternMemory();
    QByteArray ram = patternMemory();
    std::reverse(ram.begin(), ram.end());
    s.sim.ram() = ram;
    s.env.writeFile("CONFEE.INI", "[CONFIG]\r\nNByte_2=1\r\nNByte_3=-1\r\n");

    auto* w = new LeggoEEPROM();
    ASSERT_TRUE(w->MenuF[3]->isEnabled());
    s.sim.clearLog();
    w->MenuF[3]->trigger();
    EXPECT_FALSE(readControlsEnabled(w));
    ASSERT_TRUE(s.waitIdle());
    QStringList expected;
    for (int a = 0; a <= 496; a += 16)
        expected << QString("L%1").arg(a, 3, 10, QChar('0')) + "016";
    EXPECT_EQ(s.sim.commandLog(), expected);
    EXPECT_EQ(s.env.readFile("EEPROMA.APP"), EcuSim::toHexImage(s.sim.eeprom()));
    EXPECT_TRUE(S.ImageFromEcu);
    EXPECT_EQ(w->Informo->text(), Txt(551));
    EXPECT_TRUE(readControlsEnabled(w));
    EXPECT_TRUE(w->Segnalazione->text().isEmpty());
    // Decimal: byte 1 is 10; cells 2-3 one signed 2-byte value.
    EXPECT_EQ(w->NomeVar[0][1]->text(), "10");
    const int v23 = int16_t(((7 * 2 + 3) << 8) | (7 * 3 + 3));
    EXPECT_EQ(w->NomeVar[0][2]->text(), QString::number(v23));
    w->TipoVis->setCurrentIndex(0);
    EXPECT_EQ(w->NomeVar[0][2]->text(), hex2(7 * 2 + 3) + hex2(7 * 3 + 3));
    EXPECT_EQ(w->NomeVar[0][79]->text(), hex2(7 * 79 + 3));
    // The end of the read sets the data time-out as the live data says.
    EXPECT_EQ(Timers().TimeOutDati.enabled(), S.LiveDataSeen);
    UnloadWindow(w);

    auto* r = new LeggoRAM();
    s.sim.clearLog();
    r->MenuF[0]->trigger();
    EXPECT_TRUE(S.ImageFromEcu);
    ASSERT_TRUE(s.waitIdle());
    expected.clear();
    for (int a = 64; a <= 560; a += 16)
        expected << QString("R%1").arg(a, 3, 10, QChar('0')) + "016";
    EXPECT_EQ(s.sim.commandLog(), expected);
    EXPECT_EQ(s.env.readFile("FILERAM.DAT"), EcuSim::toHexImage(ram));
    EXPECT_EQ(r->NomeVar[0][0]->text(), QString::number(uchar(ram[0])));
    EXPECT_TRUE(readControlsEnabled(r));
}

TEST_F(Viewers, ReadWithoutReplyOrWithARefusedImage)
{
    TestClock::Start(); // the read's window passes as the test moves the clock
    struct Case { bool ram; int text; };
    for (const Case c : {Case{false, 238}, Case{true, 572}}) {
        SCOPED_TRACE(c.ram ? "RAM" : "EEPROM");
        MemoryViewer* w = c.ram ? static_cast<MemoryViewer*>(new LeggoRAM()) : new LeggoEEPROM();
        auto read = [&] {
            if (auto* e = qobject_cast<LeggoEEPROM*>(w))
                e->MenuF[3]->trigger();
            else
                static_cast<LeggoRAM*>(w)->MenuF[0]->trigger();
        };
        read();
        ecu.answer(32);
        ASSERT_EQ(S.PendingCommand, PendIdle);
        ASSERT_FALSE(w->NomeVar[0][5]->text().isEmpty());
        const QString image = w->ImagePath();
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray earlier = file.readAll();
        file.close();
        ASSERT_EQ(earlier.size(), ImageFileLength);

        // A second read that gets no reply: the values on show are gone, the
        // text tells of it, the controls come back; the image file is still
        // the earlier read's, whole, and the EEPROM viewer has no image to
        // save as.
        S.LiveDataSeen = true;
        const int beeps = BeepCount();
        read();
        EXPECT_TRUE(w->NomeVar[0][5]->text().isEmpty());
        ecu.answer(3);
        Timers().TimeOutComandi.fire();
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_EQ(BeepCount(), beeps + 1);
        EXPECT_EQ(w->Segnalazione->text(), Txt(c.text));
        EXPECT_TRUE(readControlsEnabled(w));
        EXPECT_TRUE(w->isEnabled());
        EXPECT_TRUE(Timers().TimeOutDati.enabled());
        for (int i = 0; i < 80; ++i)
            ASSERT_TRUE(w->NomeVar[0][i]->text().isEmpty()) << i;
        EXPECT_EQ(S.ImageFromEcu, c.ram);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlier);
        file.close();
        if (auto* e = qobject_cast<LeggoEEPROM*>(w)) {
            int asked = 0;
            SetImageFileChooser([&asked](bool) {
                ++asked;
                return QString();
            });
            e->MenuF[1]->trigger();
            EXPECT_EQ(asked, 0) << "no image to save as";
            SetImageFileChooser({});
        }

        // A good read after it, once the unanswered read's window has ended
        // (no live frames come here: the data time-out waits meanwhile, as
        // the frames would keep it): the values back, the failure no longer
        // told.
        Timers().TimeOutDati.setEnabled(false);
        TestClock::Advance(kCommandTimeoutMs + kLateReplyMs);
        Timers().TimeOutDati.setEnabled(true);
        read();
        ecu.answer(32);
        ASSERT_EQ(S.PendingCommand, PendIdle);
        EXPECT_FALSE(w->NomeVar[0][5]->text().isEmpty());
        EXPECT_EQ(w->Segnalazione->text(), "");

        // A read whose file is cut by something else once written: refused.
        w->Segnalazione->clear();
        read();
        files::SetFaultInjector([&image](const char* step, const QString&) {
            if (qstrcmp(step, "dirsync") == 0)
                QFile::resize(image, 3 * ImageLineLength);
            return 0;
        });
        const int before = BeepCount();
        ecu.answer(32);
        files::SetFaultInjector({});
        EXPECT_EQ(S.PendingCommand, PendIdle);
        EXPECT_EQ(BeepCount(), before + 1);
        EXPECT_EQ(w->Segnalazione->text(), c.ram ? QString() : Txt(238));
        EXPECT_TRUE(readControlsEnabled(w));
        for (const QString& v : w->Table().ImageValues)
            ASSERT_TRUE(v.isEmpty());
        UnloadWindow(w);
    }
    TestClock::Stop();
}

TEST_F(Viewers, ClosingAViewerEndsItsRead)
{
    auto* w = new LeggoEEPROM();
    w->MenuF[3]->trigger();
    ASSERT_EQ(S.PendingCommand, PendViewerEepromRead);
    w->close(); // the close box stays available during a read
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(Timers().TimeOutComandi.enabled());
    EXPECT_FALSE(BusyCursorShown());
    EXPECT_EQ(FindWindow<LeggoEEPROM>(), nullptr);
    // A late reply finds nothing pending and changes nothing.
    QByteArray late = F("l" + QByteArray(32, 'A'));
    OnEepromReply(late);
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(S.ImageFromEcu);

    auto* r = new LeggoRAM();
    r->MenuF[0]->trigger();
    ASSERT_EQ(S.PendingCommand, PendViewerRamRead);
    CloseWindowsExceptMain(); // link lost
    EXPECT_EQ(S.PendingCommand, PendIdle);
    EXPECT_FALSE(Timers().TimeOutComandi.enabled());
}

TEST_F(Viewers, OpenAcceptsOnlyWholeImages)
{
    QByteArray image = EcuSim::toHexImage(patternMemory());
    env.writeFile("A.TVO", image);
    env.writeFile("SHORT.TVO", image.left(1087));
    env.writeFile("LONG.TVO", image + "0");
    auto* w = new LeggoEEPROM();
    QStringList answers;
    int asked = 0;
    SetImageFileChooser([&](bool save) {
        EXPECT_FALSE(save);
        ++asked;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });

    // A name that does not exist: text 486, then the dialog again.
    answers = {env.path("NONE.TVO"), env.path("A.TVO")};
    S.ImageFromEcu = true;
    w->MenuF[0]->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(boxes, QStringList{Txt(486)});
    EXPECT_EQ(S.ImageFile, env.path("A.TVO"));
    EXPECT_FALSE(S.ImageFromEcu);
    EXPECT_EQ(w->Informo->text(), Txt(552));
    EXPECT_EQ(w->windowTitle(), Txt(550) + QDir::toNativeSeparators(env.path("A.TVO")) + ")");
    EXPECT_EQ(w->NomeVar[0][1]->text(), "10");

    for (const char* refused : {"SHORT.TVO", "LONG.TVO"}) {
        SCOPED_TRACE(refused);
        answers = {env.path(refused)};
        const int beeps = BeepCount();
        w->MenuF[0]->trigger();
        EXPECT_EQ(BeepCount(), beeps + 1);
        EXPECT_EQ(w->Segnalazione->text(), Txt(820));
        EXPECT_EQ(w->windowTitle(), Txt(550) + QDir::toNativeSeparators(env.path("A.TVO")) + ")");
        // The refused file's values are not on show: no cell can be edited into it.
        EXPECT_TRUE(w->NomeVar[0][1]->text().isEmpty());
        EXPECT_EQ(S.ImageFile, env.path(refused));
    }

    // A whole image after a refused one: shown, the refusal no longer told.
    answers = {env.path("A.TVO")};
    w->MenuF[0]->trigger();
    EXPECT_EQ(w->NomeVar[0][1]->text(), "10");
    EXPECT_EQ(w->Segnalazione->text(), "");

    // Cancelled: nothing loaded.
    answers.clear();
    w->MenuF[0]->trigger();
    EXPECT_EQ(S.ImageFile, env.path("A.TVO"));
    EXPECT_TRUE(w->Segnalazione->text().isEmpty());
}

TEST_F(Viewers, SaveAsCopiesTheImageSafely)
{
    const QByteArray image = EcuSim::toHexImage(patternMemory());
    env.writeFile("A.TVO", image);
    env.writeFile("B.TVO", "other");
    auto* w = new LeggoEEPROM();
    QStringList answers;
    SetImageFileChooser([&](bool) { return answers.isEmpty() ? QString() : answers.takeFirst(); });
    answers = {env.path("A.TVO")};
    w->MenuF[0]->trigger();
    ASSERT_EQ(S.ImageFile, env.path("A.TVO"));

    // Onto the image itself: asked, then nothing copied, the file intact.
    answers = {env.path("A.TVO")};
    answer = AnswerYes;
    w->MenuF[1]->trigger();
    EXPECT_EQ(boxes, QStringList{Txt(488)});
    EXPECT_EQ(env.readFile("A.TVO"), image);
    EXPECT_EQ(S.ImageFile, env.path("A.TVO"));

    // An existing file answered No: the dialog again; a new name is taken at once.
    boxes.clear();
    answer = AnswerNo;
    answers = {env.path("B.TVO"), env.path("C.TVO")};
    S.ImageFromEcu = true;
    w->MenuF[1]->trigger();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(env.readFile("B.TVO"), "other");
    EXPECT_EQ(env.readFile("C.TVO"), image);
    EXPECT_EQ(S.ImageFile, env.path("C.TVO"));
    EXPECT_TRUE(S.ImageFromEcu);
    EXPECT_EQ(w->windowTitle(), Txt(550) + QDir::toNativeSeparators(env.path("C.TVO")) + ")");

    // A copy that fails: beep, the copy named, image and caption unchanged.
    const QString caption = w->windowTitle();
    answers = {env.path("NOFOLDER/D.TVO")};
    const int beeps = BeepCount();
    w->MenuF[1]->trigger();
    EXPECT_EQ(BeepCount(), beeps + 1);
    expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(873), env.path("NOFOLDER/D.TVO"), files::kPathNotFound);
    EXPECT_EQ(S.ImageFile, env.path("C.TVO"));
    EXPECT_EQ(w->windowTitle(), caption);

    // Saved again, to a folder that exists: the failure no longer told.
    answers = {env.path("E.TVO")};
    w->MenuF[1]->trigger();
    EXPECT_EQ(env.readFile("E.TVO"), image);
    EXPECT_EQ(w->Segnalazione->text(), "");

    // Cancelled: nothing happens.
    answers.clear();
    w->MenuF[1]->trigger();
    EXPECT_EQ(S.ImageFile, env.path("E.TVO"));
    EXPECT_TRUE(w->Segnalazione->text().isEmpty());
}

TEST_F(Viewers, FileDialogIsSetUpAsTheProgramsOwn)
{
    QFileDialog d;
    ConfigureImageFileDialog(d, true);
    EXPECT_EQ(d.windowTitle(), "File EEPROM TAVO");
    EXPECT_EQ(d.nameFilters(), QStringList{"File eeprom (*.TVO)"});
    EXPECT_FALSE(d.filter().testFlag(QDir::CaseSensitive)); // *.tvo listed too
    EXPECT_EQ(d.defaultSuffix(), "EPR");
    EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(S.AppFolder).canonicalPath());
    EXPECT_TRUE(d.testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
}

TEST_F(Viewers, ServiceKeysOpenTheViewersModal)
{
    for (bool eeprom : {true, false}) {
        bool seen = false;
        Later([&] {
            if (auto* e = FindWindow<LeggoEEPROM>()) {
                seen = eeprom && e->isVisible();
                e->MenuF[7]->trigger();
            } else if (auto* r = FindWindow<LeggoRAM>()) {
                seen = !eeprom && r->isVisible();
                r->MenuF[3]->trigger();
            }
        });
        if (eeprom)
            ServiceWindows().OpenEepromViewer();
        else
            ServiceWindows().OpenRamViewer();
        EXPECT_TRUE(seen) << eeprom;
        EXPECT_EQ(FindWindow<LeggoEEPROM>(), nullptr);
        EXPECT_EQ(FindWindow<LeggoRAM>(), nullptr);
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
