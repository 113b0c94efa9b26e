// Hex image files: loading into a label table, showing a page, patching a
// value.
#include "core/LabelTable.h"
#include "ecu/HexImage.h"
#include "ecu/Decoder.h"
#include "offline/OfflineArchive.h"
#include "support/TestEnv.h"

#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// An image whose byte k is k & 0xFF.
QByteArray countingImage()
{
    QByteArray file;
    for (int line = 0; line < 32; ++line) {
        for (int i = 0; i < 16; ++i)
            file += QByteArray::number((line * 16 + i) & 0xFF, 16).rightJustified(2, '0').toUpper();
        file += "\r\n";
    }
    return file;
}

// Each length starts from the 1088-byte counting image: 1087 cuts the last LF and leaves a lone
// CR, and 1089 adds a stray '0' after the final line break, so only the exact image is read.
TEST(HexImage, LoadRefusesAnyOtherLength)
{
    TestEnv env;
    LabelTable table; // every cell a 1-byte variable
    struct Case { int length; bool accepted; };
    for (const Case c : {Case{1087, false}, Case{1088, true}, Case{1089, false}}) {
        QByteArray file = countingImage();
        file.resize(c.length, '0');
        env.writeFile("IMG.APP", file);
        // Filled before each load so that a refused load is seen to clear every value rather than
        // leave old ones.
        table.ImageValues.fill("stale");
        EXPECT_EQ(LoadImageFile(512, env.path("IMG.APP"), table), c.accepted) << c.length;
        if (c.accepted) {
            // Each value is right-justified to eight characters, the width of a four-byte
            // variable.
            EXPECT_EQ(table.ImageValues[0], "      00");
            EXPECT_EQ(table.ImageValues[255], "      FF");
            // Byte 511 is 511 & 0xFF, which is 0xFF again.
            EXPECT_EQ(table.ImageValues[511], "      FF");
        } else {
            for (const QString& v : table.ImageValues)
                ASSERT_TRUE(v.isEmpty()) << c.length;
        }
    }
    EXPECT_FALSE(LoadImageFile(512, env.path("MISSING.APP"), table));
}

TEST(HexImage, LoadGivesMultiByteVariablesTheirDigits)
{
    TestEnv env;
    env.writeFile("IMG.APP", countingImage());
    LabelTable table;
    // NByte holds the bytes that follow a variable's first, so 1 means two bytes; -1 marks a cell
    // covered by the variable before it, and that cell's value stays empty.
    table.NByte[10] = 1;
    table.NByte[11] = -1;
    table.NByte[20] = 3;
    // The cell at 20 takes bytes 20 to 23, and its value is the digits "14151617".
    table.NByte[21] = table.NByte[22] = table.NByte[23] = -1;
    ASSERT_TRUE(LoadImageFile(512, env.path("IMG.APP"), table));
    EXPECT_EQ(table.ImageValues[10], "    0A0B");
    EXPECT_EQ(table.ImageValues[11], "");
    EXPECT_EQ(table.ImageValues[12], "      0C");
    EXPECT_EQ(table.ImageValues[20], "14151617");
    EXPECT_EQ(table.ImageValues[24], "      18");
}

// Each variable takes the digits of its own bytes: a map that breaks its
// rules shows wrong sizes but never values shifted from other cells.
TEST(HexImage, LoadTakesEachVariablesOwnBytes)
{
    TestEnv env;
    env.writeFile("IMG.APP", countingImage());
    LabelTable table;
    table.NByte[5] = 1; // overlaps the 1-byte variable at 6
    table.NByte[9] = -1; // covered by nothing
    table.NByte[511] = 2; // runs past the end: the digits that are left
    ASSERT_TRUE(LoadImageFile(512, env.path("IMG.APP"), table));
    // The cell at 5 takes bytes 5 and 6 even though 6 is a variable of its own, and the cell at 6
    // still shows its own byte.
    EXPECT_EQ(table.ImageValues[5], "    0506");
    EXPECT_EQ(table.ImageValues[6], "      06");
    EXPECT_EQ(table.ImageValues[9], "");
    EXPECT_EQ(table.ImageValues[10], "      0A");
    EXPECT_EQ(table.ImageValues[300], "      2C");
    // Two more bytes are asked for, but only "FF" is left in the image, so that is all the cell
    // shows.
    EXPECT_EQ(table.ImageValues[511], "      FF");
}

TEST(HexImage, ValueDigitsFitTheirVariable)
{
    // Mode 0 reads hex, padded to two digits per byte and upper-cased; mode 1 reads decimal from
    // -2^(8·bytes-1) up to 2^(8·bytes)-1, giving negatives as two's complement, so "-128" in one
    // byte gives 80 and "256" is refused; any other mode, more than four bytes, a bad digit or
    // empty text gives "".
    struct Case { const char* text; int mode; int bytes; const char* digits; };
    const Case cases[] = {
        {"F", 0, 2, "000F"},          {"abcd", 0, 2, "ABCD"},   {"12345", 0, 2, ""},
        {"G1", 0, 1, ""},             {"", 0, 1, ""},           {"255", 1, 1, "FF"},
        {"-128", 1, 1, "80"},         {"300", 1, 1, ""},        {"256", 1, 1, ""},
        {"-129", 1, 1, ""},           {"-1", 1, 2, "FFFF"},     {"65535", 1, 2, "FFFF"},
        {"65536", 1, 2, ""},          {"-32768", 1, 2, "8000"}, {"-32769", 1, 2, ""},
        {"16777215", 1, 3, "FFFFFF"}, {"-8388608", 1, 3, "800000"}, {"4294967295", 1, 4, "FFFFFFFF"},
        {"-2147483648", 1, 4, "80000000"}, {"4294967296", 1, 4, ""}, {" 12 ", 1, 1, "0C"},
        {"1.5", 1, 1, ""},            {"12", 2, 1, ""},         {"1", 1, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageValueDigits(c.text, c.mode, c.bytes), c.digits) << c.text << " " << c.bytes;
}

// Stands in for the viewer's seven tabs of 80 boxes each: 560 line edits owned here, with raw
// pointers to them in tabs.
class ViewerBoxes {
public:
    ViewerBoxes()
    {
        for (auto& tab : tabs)
            for (auto& box : tab) {
                owned.push_back(std::make_unique<QLineEdit>());
                box = owned.back().get();
            }
    }
    // The lookup captures this, so it is only usable while the ViewerBoxes lives; a tab or index
    // out of range gives nullptr.
    ViewerBoxLookup lookup()
    {
        return [this](int tab, int index) -> QLineEdit* {
            return tab >= 0 && tab < 7 && index >= 0 && index < 80 ? tabs[tab][index] : nullptr;
        };
    }
    std::array<std::array<QLineEdit*, 80>, 7> tabs{};

private:
    std::vector<std::unique_ptr<QLineEdit>> owned;
};

TEST(HexImage, ShowPageInHexAndDecimal)
{
    LabelTable table;
    // Sets up a variable of nbyte + 1 bytes at cell, marks the cells it covers, and stores its
    // digits right-justified to eight, as a load would.
    auto value = [&](int cell, int nbyte, const char* digits) {
        table.NByte[cell] = nbyte;
        for (int k = 1; k <= nbyte; ++k)
            table.NByte[cell + k] = -1;
        table.ImageValues[cell] = QString(digits).rightJustified(8);
    };
    value(80, 0, "FF");
    value(81, 1, "FFFF");
    value(83, 1, "8000");
    value(85, 3, "00010000");
    value(89, 3, "0000FFFF");
    value(93, 2, "00FFFF");
    value(96, 3, "FFFFFFFF");

    ViewerBoxes viewer;
    auto& boxes = viewer.tabs[1];
    // Page 1 covers cells 80 to 159, one per box, so box k shows cell 80 + k; mode 1 shows
    // decimal.
    ShowImagePage(1, boxes, 512, 1, table);
    struct Case { int box; const char* text; };
    // Going by these cases, a one-byte FF shows as 255, while two- and four-byte all-F values show
    // as -1; box 2 is the covered cell 82 and stays empty.
    for (const Case c : {Case{0, "255"}, Case{1, "-1"}, Case{2, ""}, Case{3, "-32768"},
                         Case{5, "65536"}, Case{9, "65535"}, Case{13, "65535"}, Case{16, "-1"}})
        EXPECT_EQ(boxes[c.box]->text(), c.text) << c.box;
    // In decimal a box takes up to ten characters; in hex it takes two per byte, four here.
    EXPECT_EQ(boxes[0]->maxLength(), 10);

    ShowImagePage(1, boxes, 512, 0, table);
    EXPECT_EQ(boxes[1]->text(), "FFFF");
    EXPECT_EQ(boxes[1]->maxLength(), 4);
    EXPECT_EQ(boxes[5]->text(), "00010000");

    // Other modes change nothing; cells past the count keep their boxes.
    ShowImagePage(1, boxes, 512, 2, table);
    EXPECT_EQ(boxes[1]->text(), "FFFF");
    boxes[10]->setText("keep");
    // A cell count of 90 fills only cells 80 to 89, so box 10 (cell 90) keeps what it had.
    ShowImagePage(1, boxes, 90, 0, table);
    EXPECT_EQ(boxes[10]->text(), "keep");
}

TEST(HexImage, PatchDecimalValueInPlace)
{
    TestEnv env;
    env.writeFile("IMG.APP", countingImage());
    LabelTable table;
    table.NByte[37] = 1;
    table.NByte[38] = -1;
    ViewerBoxes viewer;

    ASSERT_TRUE(PatchImageValue(env.path("IMG.APP"), 37, "300", 1, viewer.lookup(), table));
    QByteArray expected = countingImage();
    expected.replace(2 * 34 + 10, 4, "012C"); // line 3, column 11
    EXPECT_EQ(env.readFile("IMG.APP"), expected);
    EXPECT_EQ(table.ImageValues[37].trimmed(), "012C");
    // The box for cell 37 is tab 0, box 37, and it shows the text as entered, not the digits.
    EXPECT_EQ(viewer.tabs[0][37]->text(), "300");

    // Negative numbers go in as their two's complement's low bytes.
    ASSERT_TRUE(PatchImageValue(env.path("IMG.APP"), 37, "  -2", 1, viewer.lookup(), table));
    // The blanks are trimmed, -2 becomes FFFE in two bytes, and the box shows "-2".
    EXPECT_EQ(env.readFile("IMG.APP").mid(2 * 34 + 10, 4), "FFFE");
    EXPECT_EQ(viewer.tabs[0][37]->text(), "-2");
}

// A value that starts in the last byte of a line goes on at the start of the
// next line; the line end stays where it is.
TEST(HexImage, PatchValueCrossingTheEndOfALine)
{
    TestEnv env;
    env.writeFile("IMG.APP", countingImage());
    LabelTable table;
    table.NByte[95] = 1;
    table.NByte[96] = -1;
    ViewerBoxes viewer;

    ASSERT_TRUE(PatchImageValue(env.path("IMG.APP"), 95, "abcd", 0, viewer.lookup(), table));
    QByteArray expected = countingImage();
    expected.replace(5 * 34 + 30, 2, "AB");
    expected.replace(6 * 34, 2, "CD");
    const QByteArray file = env.readFile("IMG.APP");
    EXPECT_EQ(file, expected);
    EXPECT_EQ(file.size(), ImageFileLength);
    EXPECT_EQ(table.ImageValues[95].trimmed(), "ABCD");
    EXPECT_EQ(viewer.tabs[1][15]->text(), "abcd"); // cell 95: tab 1, box 15
}

TEST(HexImage, PatchRefusesWhatItCannotWrite)
{
    TestEnv env;
    env.writeFile("IMG.APP", countingImage());
    LabelTable table;
    table.NByte[510] = 3; // runs past the end of the image
    ViewerBoxes viewer;
    struct Case { int cell; const char* text; int mode; };
    // In order, the cases are: out of range for two bytes, not a number, empty, a bad hex digit,
    // an unknown mode, a variable running past the image, and a cell past the last.
    const Case cases[] = {
        {5, "2147483648", 1}, {5, "12x", 1}, {5, "", 1}, {5, "G1", 0},
        {5, "01", 2},         {510, "1", 1}, {512, "1", 1},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(PatchImageValue(env.path("IMG.APP"), c.cell, c.text, c.mode, viewer.lookup(), table))
            << c.cell << " " << c.text;
    // Every refusal leaves the file, the cell's value and its box untouched.
    EXPECT_EQ(env.readFile("IMG.APP"), countingImage());
    EXPECT_TRUE(table.ImageValues[5].isEmpty());
    EXPECT_TRUE(viewer.tabs[0][5]->text().isEmpty());
    EXPECT_FALSE(PatchImageValue(env.path("MISSING.APP"), 5, "1", 1, viewer.lookup(), table));
}

} // namespace

// The program's one reading of image files, through every path that reads
// one: the reading itself, the live side's decoder, the offline editor's
// selection and the viewers' load.
TEST(HexImage, OneReadingForEveryPath)
{
    TestEnv env;
    QByteArray lines[32];
    for (int line = 0; line < 32; ++line)
        lines[line] = QByteArray(32, line % 2 ? 'a' : '0');
    auto joined = [&lines](const QByteArray& end, int count = 32) {
        QByteArray text;
        for (int line = 0; line < count; ++line)
            text += lines[line] + end;
        return text;
    };
    const QByteArray crlf = joined("\r\n");
    QByteArray mixed = crlf;
    // Offset 34 * 3 + 32 is the CR of the line at index 3.
    mixed.remove(34 * 3 + 32, 1); // line 4 ends with LF alone
    QByteArray badDigit = crlf, blankLine = crlf, shifted = crlf;
    badDigit[40] = 'G';
    blankLine.insert(34 * 5, "\r\n");
    // Chopping the final CR LF keeps the length at 1088, so only the blank line inside makes the
    // file wrong.
    blankLine.chop(2);
    shifted.remove(34 * 2, 1);     // a line of 31 digits ...
    shifted.insert(34 * 3, "0");   // ... and one of 33

    struct Case {
        const char* what;
        QByteArray text;
        bool image;
    } cases[] = {
        {"CR LF, as written", crlf, true},
        {"LF alone", joined("\n"), true},
        {"mixed line ends", mixed, true},
        {"no final line break", crlf.left(crlf.size() - 2), true},
        {"one more CR LF", crlf + "\r\n", true},
        {"one more LF", joined("\n") + "\n", true},
        {"two more line breaks", crlf + "\r\n\r\n", false},
        {"a blank after the end", crlf + " ", false},
        {"a digit that is not hex", badDigit, false},
        {"a blank line inside", blankLine, false},
        {"31 and 33 digits", shifted, false},
        {"31 lines", joined("\r\n", 31), false},
        {"33 lines", crlf + lines[0] + "\r\n", false},
        {"CR alone", joined("\r"), false},
        {"empty", QByteArray(), false},
    };
    // The 1024 digits are the 32 lines joined without line ends, upper-cased; ImageFileText turns
    // them back into the CR LF form.
    const QByteArray digits = ImageDigits(crlf);
    ASSERT_EQ(digits.size(), 1024);
    EXPECT_EQ(digits.mid(32, 4), "AAAA") << "upper case";
    EXPECT_EQ(ImageFileText(digits), crlf.toUpper());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImageRead expected = c.image ? ImageRead::Ok : ImageRead::NotAnImage;
        QByteArray read;
        EXPECT_EQ(ParseImageFile(c.text, &read), expected);
        EXPECT_EQ(read, c.image ? digits : QByteArray());
        EXPECT_EQ(IsImageFileText(c.text), c.image);

        env.writeFile("IMG.TVO", c.text);
        read.clear();
        EXPECT_EQ(ReadImageDigits(env.path("IMG.TVO"), read), expected) << "offline editor";
        EXPECT_EQ(read, c.image ? digits : QByteArray());
        EXPECT_EQ(DecodeEepromImageFile(env.path("IMG.TVO")), c.image) << "live decoder";
        LabelTable table;
        // Preset to Unreadable so that the load is seen to report what it found.
        ImageRead loaded = ImageRead::Unreadable;
        EXPECT_EQ(LoadImageFile(512, env.path("IMG.TVO"), table, &loaded), c.image) << "viewer";
        EXPECT_EQ(loaded, expected);
        EXPECT_EQ(table.ImageValues[16], c.image ? "      AA" : "");
    }
    QByteArray none;
    // A missing file is Unreadable, not NotAnImage.
    EXPECT_EQ(ReadImageDigits(env.path("MISSING.TVO"), none), ImageRead::Unreadable);
}

// A value patched into a file that the reading takes with LF line ends:
// the file is written back whole, in the program's own form.
TEST(HexImage, PatchRewritesAnotherFormInTheProgramsOwn)
{
    TestEnv env;
    QByteArray lf = countingImage();
    lf.replace("\r\n", "\n");
    env.writeFile("IMG.APP", lf);
    LabelTable table;
    table.NByte[15] = 1;
    table.NByte[16] = -1;
    // An empty lookup is passed, so the patch has no boxes to update.
    ASSERT_TRUE(PatchImageValue(env.path("IMG.APP"), 15, "ABCD", 0, {}, table));
    QByteArray expected = countingImage();
    expected.replace(30, 2, "AB").replace(34, 2, "CD");
    EXPECT_EQ(env.readFile("IMG.APP"), expected);
}

} // namespace TAVO_TEST_FILE
} // namespace
