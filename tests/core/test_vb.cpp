/*
 * Unit tests for the vb text and number helpers. They cover number parsing and validation, the two
 * rounding rules, padding and alignment, hex output, 16-bit wrapping, space trimming and
 * Windows-1252 conversion. Each test either loops over a table of input and expected pairs,
 * labelling a failure with its input, or makes direct checks.
 */
#include "core/Vb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
namespace TAVO_TEST_FILE {

namespace {

TEST(Vb, ValReadsTheLeadingNumber)
{
    struct Case { const char* text; double expected; };
    // Spaces, tabs and newlines are skipped anywhere, so "1 2" gives 12 and " - 3" gives -3, yet a
    // leading "\r" yields 0. D works as an exponent like E, and an unfinished exponent ("3e",
    // "3e+") keeps the mantissa. An "&H" value of four or fewer digits is a signed 16-bit value
    // ("&H8000" is -32768); longer ones are 32-bit ("&H10000" is 65536). "&" alone means octal,
    // and parsing stops at the first invalid digit ("&H1G" is 1).
    const Case cases[] = {
        {"", 0},          {"abc", 0},        {"12ab", 12},       {"2.5", 2.5},
        {"  7", 7},       {"\t\n 7", 7},     {"1 2", 12},        {" - 3", -3},
        {"+4", 4},        {"-0.25", -0.25},  {".5", 0.5},        {"5.", 5},
        {"1.2.3", 1.2},   {"1e3", 1000},     {"1D2", 100},       {"2.5E-1", 0.25},
        {"3e", 3},        {"3e+", 3},        {"1 e 2", 100},     {"\r5", 0},
        {"&H1F", 31},     {"&h1f", 31},      {"&HFF", 255},      {"&HFFFF", -1},
        {"&H8000", -32768}, {"&H10000", 65536}, {"&HFFFFFFFF", -1}, {"&O17", 15},
        {"&17", 15},      {"&H", 0},         {"&X1", 0},         {"&H1G", 1},
        {"-", 0},         {".", 0},
        // Digits alone, however many, and a carriage return after them.
        {"000000000000012", 12}, {"1234567890123456", 1234567890123456.0},
        {"12345678901234567890", 12345678901234567890.0}, {"12\r", 12},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(vb::Val(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// An exponent past the double's range gives an infinity of the number's sign, and one below it
// gives 0 rather than failing.
TEST(Vb, ValOutOfRangeExponents)
{
    EXPECT_TRUE(std::isinf(vb::Val("1e999")));
    EXPECT_GT(vb::Val("1e999"), 0);
    EXPECT_LT(vb::Val("-1e999"), 0);
    EXPECT_EQ(vb::Val("1e-999"), 0);
    EXPECT_EQ(vb::Val("0.000001e-999"), 0);
}

// Surrounding whitespace, a trailing "\r\n" included, is allowed, but whitespace or "\r" inside
// the number rejects it. So do an empty exponent and a hex literal of nine digits.
TEST(Vb, IsNumericWantsOneWholeNumber)
{
    struct Case { const char* text; bool expected; };
    const Case cases[] = {
        {"", false},     {"  ", false},   {"12ab", false},  {".", false},
        {"-", false},    {"1 2", false},  {"1e", false},    {"1.2.3", false},
        {"&H", false},   {"&HG", false},  {"abc", false},   {"--1", false},
        {"&H123456789", false},
        {"2.5", true},   {" 7 ", true},   {"-3", true},     {"1e3", true},
        {"+1.5E-2", true}, {"5.", true},  {".5", true},     {"&H1F", true},
        {"&O17", true},  {"\t-1\t", true}, {"0", true},
        {" 7\r\n", true}, {"1\r2", false}, {"12345678901234567890", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vb::IsNumeric(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// Halves go to the even neighbour (2.5 gives 2, 3.5 gives 4, -0.5 gives 0), and NaN gives 0.
TEST(Vb, RoundHalfEven)
{
    struct Case { double value; int64_t expected; };
    const Case cases[] = {
        {2.5, 2},  {3.5, 4},  {-2.5, -2}, {-3.5, -4}, {1.5, 2},   {0.5, 0},
        {-0.5, 0}, {0.4999, 0}, {2.6, 3}, {-2.6, -3}, {7, 7},     {-1.2, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(vb::RoundHalfEven(c.value), c.expected) << c.value;
    EXPECT_EQ(vb::RoundHalfEven(std::nan("")), 0);
}

// Unlike RoundHalfEven, halves move away from zero (2.5 gives "3"), and negative zero prints
// without a sign.
TEST(Vb, FormatIntRoundsHalvesAwayFromZero)
{
    struct Case { double value; const char* expected; };
    const Case cases[] = {
        {2.5, "3"},  {-2.5, "-3"}, {0.4, "0"},  {-0.4, "0"},  {-0.0, "0"},
        {0.5, "1"},  {1234.5, "1235"}, {1234.4, "1234"}, {-7, "-7"},
        {12345678901.0, "12345678901"},
    };
    for (const Case& c : cases) EXPECT_EQ(vb::FormatInt(c.value), c.expected) << c.value;
}

TEST(Vb, FixedLengthAndRightAlign)
{
    // The result is always exactly the given width: padded with trailing spaces, or cut from the
    // right.
    EXPECT_EQ(vb::FixedLength("AB", 4), "AB  ");
    EXPECT_EQ(vb::FixedLength("ABCDEF", 4), "ABCD");
    EXPECT_EQ(vb::FixedLength("", 3), "   ");
    EXPECT_EQ(vb::FixedLength("AB", 0), "");

    // The result is padded on the left, or cut from the left when too long.
    EXPECT_EQ(vb::RightAlign("12", 5), "   12");
    EXPECT_EQ(vb::RightAlign("12345", 5), "12345");
    EXPECT_EQ(vb::RightAlign("1234567", 5), "34567"); // keeps the last characters
    EXPECT_EQ(vb::RightAlign("", 2), "  ");
    EXPECT_EQ(vb::RightAlign("12", 0), "");
}

TEST(Vb, HexDigits)
{
    // The digits are uppercase, zero-padded to two per byte, and the value is masked to that many
    // bytes. For example, 0xABCDEF with 2 bytes keeps "CDEF".
    EXPECT_EQ(vb::HexBytes(0x0A, 1), "0A");
    EXPECT_EQ(vb::HexBytes(0x1FF, 1), "FF"); // masked to one byte
    EXPECT_EQ(vb::HexBytes(0xBEEF, 2), "BEEF");
    EXPECT_EQ(vb::HexBytes(0x12, 2), "0012");
    EXPECT_EQ(vb::HexBytes(0x123456, 3), "123456");
    EXPECT_EQ(vb::HexBytes(0xDEADBEEF, 4), "DEADBEEF");
    EXPECT_EQ(vb::HexBytes(0xABCDEF, 2), "CDEF");

    // There is no padding. Negatives from -32768 to -1 print as 16-bit two's complement ("FFFF"),
    // and lower ones print as 32-bit ("FFFF7FFF").
    EXPECT_EQ(vb::Hex(0), "0");
    EXPECT_EQ(vb::Hex(10), "A");
    EXPECT_EQ(vb::Hex(255), "FF");
    EXPECT_EQ(vb::Hex(65535), "FFFF");
    EXPECT_EQ(vb::Hex(70000), "11170");
    EXPECT_EQ(vb::Hex(-1), "FFFF");
    EXPECT_EQ(vb::Hex(-32768), "8000");
    EXPECT_EQ(vb::Hex(-32769), "FFFF7FFF");
}

TEST(Vb, ToInt16Wrapped)
{
    struct Case { int64_t value; int16_t expected; };
    // The value wraps modulo 65536. For example, 100000 becomes 34464, which is 34464 - 65536 =
    // -31072 once read as signed.
    const Case cases[] = {
        {0, 0}, {32767, 32767}, {32768, -32768}, {65535, -1}, {65536, 0},
        {-32768, -32768}, {-32769, 32767}, {-65536, 0}, {100000, -31072},
    };
    for (const Case& c : cases) EXPECT_EQ(vb::ToInt16Wrapped(c.value), c.expected) << c.value;
}

TEST(Vb, TrimRemovesSpacesOnly)
{
    // Only space characters are stripped; tabs stay.
    EXPECT_EQ(vb::Trim("  a b  "), "a b");
    EXPECT_EQ(vb::Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(vb::Trim("   "), "");
}

TEST(Vb, Cp1252)
{
    // The bytes Latin-1 lacks, both ways.
    const QString special = QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    const QByteArray specialBytes("\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E"
                                  "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
    // The characters Windows-1252 adds over Latin-1 map to its bytes, and the mapping is checked
    // in both directions.
    EXPECT_EQ(vb::ToCp1252(special), specialBytes);
    EXPECT_EQ(vb::FromCp1252(specialBytes), special);

    EXPECT_EQ(vb::ToCp1252(QString::fromUtf8("Città é ÿ")), QByteArray("Citt\xE0 \xE9 \xFF"));
    EXPECT_EQ(vb::FromCp1252(QByteArray("\xE0\xA0")), QString::fromUtf8("à\u00A0"));

    // Every byte survives a round trip, the undefined ones included.
    QByteArray all;
    // A string of all 256 byte values. The five bytes with no Windows-1252 character come back as
    // the same-numbered control characters, so none is lost.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(vb::ToCp1252(vb::FromCp1252(all)), all);
    EXPECT_EQ(vb::FromCp1252(QByteArray("\x81\x8D\x8F\x90\x9D")),
              QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));

    // Characters outside the code page: one '?' each, surrogate pairs included.
    EXPECT_EQ(vb::ToCp1252(QString::fromUtf8("a€Ωb😀c\u0080")), QByteArray("a\x80?b?c?"));
}

} // namespace

} // namespace TAVO_TEST_FILE
} // namespace
