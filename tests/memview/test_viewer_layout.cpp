// What the technician sees in the memory viewers and the label editors: the
// widest values, names and captions whole in every language, every tab one
// click away, and a label file of any size read at once.
#include "core/SharedApp.h"
#include "core/TabRows.h"
#include "core/Timers.h"
#include "core/Windows.h"
#include "ecu/HexImage.h"
#include "ecusim/EcuSim.h"
#include "memview/ImageFileDialog.h"
#include "memview/LabelEditor.h"
#include "memview/LabelMap.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ViewerState.h"
#include "support/Clicks.h"
#include "support/ImageFiles.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

#include <ctime>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedViewers);

namespace {

template <typename W>
void showWindow(W* w)
{
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
}

QByteArray hexFile(const QByteArray& memory)
{
    return ecusim::EcuSim::toHexImage(memory);
}

} // namespace

// The widest values of every size in both modes, under names of 8 wide
// letters, in every language's window.
TEST(ViewerLayout, ValuesNamesAndModeShowWhole)
{
    TestEnv env("ZED");
    // Cell: size code; the image holds the widest value of each size.
    struct Var {
        int cell, code;
        QByteArray bytes;
    } vars[] = {
        {0, 0, "\xFF"},             // 255
        {1, 1, "\x80\x00"},         // -32768
        {3, 2, "\xFF\xFF\xFF"},     // 16777215
        {6, 3, "\x80\x00\x00\x00"}, // -2147483648
        {10, 3, "\xDE\xAD\xBE\xEF"}, // -559038737
        {14, 3, "\x88\x88\x88\x88"},
    };
    QByteArray labels = "[CONFIG]\r\n";
    QByteArray memory(512, '\0');
    for (const Var& v : vars) {
        labels += QByteArray("Nome_%1=WWWWWWWW\r\nNByte_%1=%2\r\n").replace("%1", QByteArray::number(v.cell)).replace(
            "%2", QByteArray::number(v.code));
        for (int k = 1; k <= v.code; ++k)
            labels += "NByte_" + QByteArray::number(v.cell + k) + "=-1\r\n";
        memory.replace(v.cell, v.bytes.size(), v.bytes);
    }
    env.writeFile("CONFEE.INI", labels);
    env.writeFile("A.TVO", hexFile(memory));

    for (int lang = 1; lang <= 4; ++lang) {
        SCOPED_TRACE(lang);
        S.LanguageIndex = lang;
        AnswerImageFiles({env.path("A.TVO")}); // opened; no copy is asked for
        auto* w = new LeggoEEPROM();
        showWindow(w);
        w->MenuF[0]->trigger();
        ASSERT_EQ(w->NomeVar[0][6]->text(), "-2147483648");
        expectWhole(w->LEE);
        expectEntriesWhole(w->TipoVis);
        EXPECT_LE(w->TipoVis->geometry().right(), w->Informo->x()) << "the mode box runs into the notice";

        // Decimal first, then hexadecimal by the keyboard.
        for (int mode : {1, 0}) {
            if (mode == 0) {
                w->TipoVis->setFocus();
                QTest::keyClick(w->TipoVis, Qt::Key_Up);
                ASSERT_EQ(w->TipoVis->currentIndex(), 0);
                ASSERT_EQ(w->NomeVar[0][10]->text(), "DEADBEEF");
            }
            for (const Var& v : vars) {
                expectWhole(w->NomeVar[0][v.cell]);
                expectWhole(w->IndEEPROM[0][v.cell]);
                // The name stays clear of its value.
                EXPECT_LE(w->IndEEPROM[0][v.cell]->geometry().right(), w->NomeVar[0][v.cell]->x());
            }
        }
        // The fifth column of the last row stands inside its tab.
        const QLineEdit* last = w->NomeVar[0][79];
        EXPECT_TRUE(w->BoxPag[0]->rect().contains(last->geometry())) << "last column cut";
        // Why a copy waits, with the longest wait it can say.
        w->SayText(Txt(962).arg((kCommandTimeoutMs + kLateReplyMs) / 1000));
        expectWhole(w->Segnalazione);
        // Why no copy is made while cells show "?": as many of them as the
        // line holds whole (a variable by its cells), the others counted.
        for (int cell : {1, 6, 10, 14, 100, 200, 300, 400, 480, 511})
            w->SetCellUnknown(cell, true);
        ChooseMenuItem(w->Menu, w->MenuP[0], w->MenuF[1]);
        const QStringList cells = {"0001H-0002H", "0006H-0009H", "000AH-000DH", "000EH-0011H", "0064H",
                                   "00C8H",       "012CH",       "0190H",       "01E0H",       "01FFH"};
        const QString said = w->Segnalazione->text();
        qsizetype named = 0;
        for (qsizetype n = 1; n < cells.size(); ++n)
            if (said.contains(Txt(908).arg(cells.mid(0, n).join(", "), QString::number(cells.size() - n))))
                named = n;
        EXPECT_GE(named, 2) << said.toStdString();
        EXPECT_TRUE(said.startsWith(Txt(907).section(u'%', 0, 0) + cells[0])) << said.toStdString();
        expectWhole(w->Segnalazione);
        UnloadWindow(w);
    }
}

TEST(ViewerLayout, EveryTabOneClickAway)
{
    TestEnv env("ZED");
    for (int lang = 1; lang <= 4; ++lang) {
        SCOPED_TRACE(lang);
        S.LanguageIndex = lang;
        {
            auto* w = new LeggoEEPROM();
            showWindow(w);
            expectEveryTabInReach(w->CartellaEE, 1);
            UnloadWindow(w);
        }
        {
            auto* w = new LeggoRAM();
            showWindow(w);
            expectEveryTabInReach(w->CartellaEE, 1);
            UnloadWindow(w);
        }
        S.EepromImageSize = S.RamImageSize = ImageBytes;
        for (bool ram : {false, true}) {
            LabelEditor* e = ram ? static_cast<LabelEditor*>(new LabRAM()) : new LabEEPROM();
            showWindow(e);
            expectEveryTabInReach(e->CartellaEE, ram ? 3 : 2);
            // The rows of the last tab came with the last click; their
            // addresses show whole, as those of every other tab.
            EXPECT_EQ(e->CartellaEE->currentIndex(), 10);
            for (int tab : {10, 0}) {
                QTest::mouseClick(e->CartellaEE->tabBar(), Qt::LeftButton, {},
                                  e->CartellaEE->tabBar()->tabRect(tab).center());
                for (QLabel* address : e->IndEEPROM[tab])
                    if (address)
                        expectWhole(address);
            }
            EXPECT_EQ(e->IndEEPROM[0][47]->text(), ram ? "006FH : " : "002FH : ");
            UnloadWindow(e);
        }
    }
}

// A label file full of keys that are not the map's is read at once: the
// file is parsed once, not once a key; the viewer then opens on it.
TEST(ViewerLayout, LargeLabelFileOpensAtOnce)
{
    TestEnv env("ZED");
    QByteArray file = "[CONFIG]\r\n";
    for (int i = 0; file.size() < 2'300'000; ++i)
        file += "Junk_" + QByteArray::number(i) + "=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
    file += "nome_300= late\r\nNBYTE_300=2\r\n[OTHER]\r\nNome_301=other\r\n";
    env.writeFile("CONFEE.INI", file);

    // The processor time of the reading itself, which other work on the
    // machine stretches little (a reading per key took over 16 s; one
    // reading takes about 0.3 s, 1 s under the sanitizers on a loaded
    // machine).
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    S.EepromImageSize = ImageBytes;
    const double start = cpuMs();
    ReadLabelFile(EepromLabelFileName, S.EepromLabels, S.EepromImageSize);
    const double ms = cpuMs() - start;
    EXPECT_LT(ms, 4000) << "reading took " << ms << " ms";
    auto* w = new LeggoEEPROM();
    EXPECT_EQ(S.EepromLabels.Nome[300], "late    ");
    EXPECT_EQ(S.EepromLabels.NByte[300], 2);
    EXPECT_EQ(S.EepromLabels.Nome[301], "        ") << "a key of another section";
    EXPECT_EQ(S.EepromLabels.NByte[0], 0);
    UnloadWindow(w);
}

} // namespace TAVO_TEST_FILE
} // namespace
