// Label maps without windows: which file, reading a label file, writing one
// in a single pass, the size change on a whole map and where Enter leads.
#include "core/LabelTable.h"
#include "memview/LabelMap.h"
#include "platform/Files.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

QStringList lines(const QByteArray& bytes)
{
    QStringList out = QString::fromLatin1(bytes).split("\r\n");
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The rule of a map: a variable of code n is followed by exactly n covered
// cells, and no other cell is covered.
bool keepsTheRule(const LabelTable& t, QString* why)
{
    int covering = 0;
    for (int i = 0; i < LabelCells; ++i) {
        if (covering > 0) {
            if (t.NByte[i] != -1) {
                *why = QString("cell %1 should be covered").arg(i);
                return false;
            }
            --covering;
        } else if (t.NByte[i] == -1) {
            *why = QString("cell %1 is covered by nothing").arg(i);
            return false;
        } else {
            covering = t.NByte[i];
        }
    }
    return true;
}

LabelTable blankMap()
{
    LabelTable t;
    ClearLabels(t);
    return t;
}

} // namespace

TEST(LabelMap, FileChoiceByFamilyVariantAndItem)
{
    struct Case { int family, variant; const char* file; };
    for (const Case c : {Case{0, -1, "CONFRAM.INI"}, Case{0, 0, "CONFRAM.INI"}, Case{0, 1, "CONFRAM_O.INI"},
                         Case{0, 2, "CONFRAM_O.INI"}, Case{1, -1, "CONFRAML.INI"}, Case{1, 0, "CONFRAML.INI"},
                         Case{1, 1, "CONFRAML_O.INI"}, Case{1, 2, "CONFRAML_O.INI"}})
        EXPECT_EQ(RamLabelFileFor(c.family, c.variant), c.file) << c.family << " " << c.variant;
    EXPECT_EQ(RamLabelEditFileFor(0, 0), "CONFRAM.INI");
    EXPECT_EQ(RamLabelEditFileFor(1, 0), "CONFRAM_O.INI");
    EXPECT_EQ(RamLabelEditFileFor(0, 1), "CONFRAML.INI");
    EXPECT_EQ(RamLabelEditFileFor(1, 1), "CONFRAML_O.INI");
}

TEST(LabelMap, SizeCodesAsTheFileGivesThem)
{
    struct Case { const char* text; int code; };
    for (const Case c : {Case{"4", -1}, Case{"-2", -1}, Case{"3", 3}, Case{"2.5", 2}, Case{"1.5", 2},
                         Case{"0.5", 0}, Case{"-0.5", 0}, Case{"3.5", -1}, Case{" -1 ", -1}, Case{"+1", 1},
                         Case{"abc", 0}, Case{"", 0}, Case{"1x", 0}, Case{"&H2", 0}, Case{".5", 0}})
        EXPECT_EQ(LabelSizeCode(c.text), c.code) << c.text;
}

TEST(LabelMap, ReadsAFileAsOneTable)
{
    TestEnv env;
    env.writeFile("confee.ini", "; hand-written\r\n[config]\r\n"
                                "Nome_0=ABCDEFGHIJ\r\nNByte_0=4\r\n"
                                "Nome_1=  rpm  \r\nNByte_1=-2\r\n"
                                "NByte_2=3\r\nNByte_3=2.5\r\nNByte_4=abc\r\nNByte_5=\r\n"
                                "nbyte_7=1\r\nNOME_7=lambda\r\n"
                                "[OTHER]\r\nNByte_6=2\r\n");
    LabelTable t;
    t.ImageValues.fill("stale");
    t.NByte.fill(2);
    ReadLabelFile("CONFEE.INI", t, 512);
    EXPECT_EQ(t.Nome[0], "ABCDEFGH"); // a ten-letter name: its first eight
    EXPECT_EQ(t.Nome[1], "rpm     ");
    EXPECT_EQ(t.Nome[2], "        ");
    EXPECT_EQ(t.Nome[7], "lambda  ");
    const int codes[8] = {-1, -1, 3, 2, 0, 0, 0, 1}; // 6: the key is in another section
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.NByte[i], codes[i]) << i;
    EXPECT_EQ(t.NByte[511], 0);
    for (const QString& v : t.ImageValues)
        ASSERT_TRUE(v.isEmpty());

    // No file at all: 512 nameless 1-byte cells.
    ReadLabelFile("CONFRAM_O.INI", t, 512);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(t.NByte[i], 0) << i;
        ASSERT_EQ(t.Nome[i], "        ") << i;
    }
}

TEST(LabelMap, UneditedMapSavedIntoANewFile)
{
    TestEnv env;
    LabelTable t = blankMap();
    t.Nome[0] = "  rpm   ";
    t.NByte[0] = 1;
    t.NByte[1] = -1;
    t.Nome[1] = "hidden  ";
    t.NByte[511] = 2; // reaches past the end: written as it stands
    ASSERT_EQ(WriteLabelFile("CONFEE.INI", t, 512), 0);
    const QStringList l = lines(env.readFile("CONFEE.INI"));
    ASSERT_EQ(l.size(), 1 + 1024);
    EXPECT_EQ(l[0], "[CONFIG]");
    EXPECT_EQ(l[1], "Nome_0=rpm");
    EXPECT_EQ(l[2], "NByte_0=1");
    EXPECT_EQ(l[3], "Nome_1=hidden");
    EXPECT_EQ(l[4], "NByte_1=-1");
    EXPECT_EQ(l[5], "Nome_2=");
    EXPECT_EQ(l[6], "NByte_2=0");
    EXPECT_EQ(l[1023], "Nome_511=");
    EXPECT_EQ(l[1024], "NByte_511=2");
    EXPECT_TRUE(env.readFile("CONFEE.INI").endsWith("NByte_511=2\r\n"));

    // Read back, the same map (names as 8 characters, blanks around gone).
    LabelTable back = blankMap();
    ReadLabelFile("CONFEE.INI", back, 512);
    EXPECT_EQ(back.NByte, t.NByte);
    EXPECT_EQ(back.Nome[0], "rpm     ");
    EXPECT_EQ(back.Nome[1], "hidden  ");

    // Saving the same map again leaves the file as it is.
    const QByteArray before = env.readFile("CONFEE.INI");
    ASSERT_EQ(WriteLabelFile("confee.ini", back, 512), 0);
    EXPECT_EQ(env.readFile("CONFEE.INI"), before);
}

TEST(LabelMap, SaveKeepsEveryOtherLineAndTheFilesSpelling)
{
    TestEnv env;
    env.writeFile("CONFRAM.INI", "; maps\r\n[OTHER]\r\nNome_0=keep\r\n[config]\r\nNBYTE_3=2\r\n"
                                 "Nome_0 = old\r\nnote=left alone\r\n\r\n[TAIL]\r\nx=1\r\n");
    LabelTable t = blankMap();
    t.Nome[0] = "new     ";
    t.NByte[3] = 1;
    t.NByte[4] = -1;
    ASSERT_EQ(WriteLabelFile("CONFRAM.INI", t, 512), 0);
    const QStringList l = lines(env.readFile("CONFRAM.INI"));
    ASSERT_EQ(l.size(), 10 + 1024 - 2);
    EXPECT_EQ(l.mid(0, 6), QStringList({"; maps", "[OTHER]", "Nome_0=keep", "[config]", "NBYTE_3=1", "Nome_0=new"}));
    EXPECT_EQ(l[6], "note=left alone");
    // The missing keys at the section's end, in cell order, before its blank line.
    EXPECT_EQ(l[7], "NByte_0=0");
    EXPECT_EQ(l[8], "Nome_1=");
    EXPECT_EQ(l[9], "NByte_1=0");
    EXPECT_EQ(l[12], "Nome_3=");
    EXPECT_EQ(l[13], "Nome_4=");
    EXPECT_EQ(l[14], "NByte_4=-1");
    EXPECT_EQ(l.mid(l.size() - 3), QStringList({"", "[TAIL]", "x=1"}));
}

TEST(LabelMap, FailedSaveLeavesTheFileAsItWas)
{
    TestEnv env;
    env.writeFile("CONFEE.INI", "[CONFIG]\r\nNome_0=old\r\n");
    QFile::setPermissions(env.path("CONFEE.INI"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    LabelTable t = blankMap();
    EXPECT_EQ(WriteLabelFile("CONFEE.INI", t, 512), files::kPermissionDenied);
    EXPECT_EQ(env.readFile("CONFEE.INI"), "[CONFIG]\r\nNome_0=old\r\n");

    // A folder where the file should be.
    QDir(env.folder()).mkdir("CONFRAML.INI");
    EXPECT_NE(WriteLabelFile("CONFRAML.INI", t, 512), 0);
}

TEST(LabelMap, SizeChangesOnTheWholeMap)
{
    struct Step { int cell, code; };
    struct Case {
        const char* what;
        std::vector<Step> before; // set up with the same rule
        Step change;
        std::vector<std::pair<int, int>> expected; // cell, code
    };
    const std::vector<Case> cases = {
        {"32 bit on row 46 covers three cells across the tab", {}, {46, 3}, {{46, 3}, {47, -1}, {48, -1}, {49, -1}, {50, 0}}},
        {"then 8 bit frees them", {{46, 3}}, {46, 0}, {{46, 0}, {47, 0}, {48, 0}, {49, 0}}},
        {"24 bit over a 16-bit variable frees its tail", {{10, 1}, {12, 1}}, {10, 2},
         {{10, 2}, {11, -1}, {12, -1}, {13, 0}, {14, 0}}},
        {"a variable beyond the tab frees its own cells first", {{48, 1}}, {47, 1},
         {{47, 1}, {48, -1}, {49, 0}, {50, 0}}},
        {"the last cell", {}, {511, 0}, {{510, 0}, {511, 0}}},
        {"up to the last cell", {}, {508, 3}, {{508, 3}, {509, -1}, {510, -1}, {511, -1}}},
        {"the same size again changes nothing", {{20, 2}}, {20, 2}, {{20, 2}, {21, -1}, {22, -1}, {23, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelTable t = blankMap();
        for (const Step& s : c.before)
            ChangeLabelSize(t, s.cell, s.code, 512);
        ChangeLabelSize(t, c.change.cell, c.change.code, 512);
        for (const auto& [cell, code] : c.expected)
            EXPECT_EQ(t.NByte[cell], code) << cell;
        QString why;
        EXPECT_TRUE(keepsTheRule(t, &why)) << why.toStdString();
    }

    // What fits before the end of the map.
    EXPECT_TRUE(LabelSizeFits(511, 0, 512));
    EXPECT_FALSE(LabelSizeFits(511, 1, 512));
    EXPECT_TRUE(LabelSizeFits(509, 2, 512));
    EXPECT_FALSE(LabelSizeFits(509, 3, 512));
    EXPECT_TRUE(LabelSizeFits(0, 3, 512));

    // A file may leave a code reaching past the end: changing it touches
    // nothing beyond cell 511.
    LabelTable t = blankMap();
    t.NByte[511] = 3;
    ChangeLabelSize(t, 511, 0, 512);
    EXPECT_EQ(t.NByte[511], 0);

    // Names are never touched.
    t.Nome[47] = "kept    ";
    ChangeLabelSize(t, 46, 3, 512);
    EXPECT_EQ(t.Nome[47], "kept    ");
}

TEST(LabelMap, RandomEditsKeepTheRule)
{
    LabelTable t = blankMap();
    QRandomGenerator rng(21);
    for (int n = 0; n < 3000; ++n) {
        const int cell = rng.bounded(512);
        const int code = rng.bounded(4);
        if (t.NByte[cell] == -1 || !LabelSizeFits(cell, code, 512))
            continue; // the editor offers only rows that start a variable, and sizes that fit
        ChangeLabelSize(t, cell, code, 512);
        QString why;
        ASSERT_TRUE(keepsTheRule(t, &why)) << n << ": " << why.toStdString();
    }
}

TEST(LabelMap, EnterTargets)
{
    LabelTable t = blankMap();
    ChangeLabelSize(t, 10, 1, 512);
    EXPECT_EQ(LabelEnterRow(t, 0, 10, 512), 12);
    EXPECT_EQ(LabelEnterRow(t, 0, 12, 512), 13);

    // Past the last variable of a tab: the next tab (or Save on the last).
    ChangeLabelSize(t, 4 * 48 + 46, 2, 512);
    EXPECT_EQ(LabelEnterRow(t, 4, 46, 512), -1);
    EXPECT_EQ(LabelEnterRow(t, 9, 47, 512), -1);
    EXPECT_EQ(LabelEnterRow(t, 10, 31, 512), -1);
    EXPECT_EQ(LabelEnterRow(t, 10, 30, 512), 31);
    EXPECT_EQ(LabelLastRow(10, 512), 31);
    EXPECT_EQ(LabelLastRow(9, 512), 47);

    // A covered cell that nothing covers (as a file may give): Enter goes on
    // to the next row that starts a variable.
    t.NByte[31] = -1;
    t.NByte[32] = -1;
    EXPECT_EQ(LabelEnterRow(t, 0, 30, 512), 33);
    t.NByte[47] = -1;
    EXPECT_EQ(LabelEnterRow(t, 0, 46, 512), -1);
}

} // namespace TAVO_TEST_FILE
} // namespace
