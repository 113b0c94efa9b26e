// The EEPROM image decoder: hex helpers, the identification code and its
// class, and what a whole image sets (identity, working RAM cells, texts,
// limits, defaults, lambda full scale, switchover RPM), on small images made
// here.
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "ecu/Decoder.h"
#include "ecu/HexImage.h"
#include "ecu/ParamMap.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedEcu, SharedLive);

namespace {

QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

// A memory image as a hex image file: 32 lines of 32 digits and CR LF.
QByteArray HexFile(const QByteArray& memory)
{
    QByteArray out;
    for (int line = 0; line < memory.size() / 16; ++line)
        out += memory.mid(16 * line, 16).toHex().toUpper() + "\r\n";
    return out;
}

class Decoder : public ::testing::Test {
protected:
    Decoder()
    {
        mem[32] = 1;
        for (int i = 256; i <= 319; ++i)
            mem[i] = char(0xFF); // no factory identification
    }
    void put(int address, std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            mem[address++] = char(b);
    }
    void put16(int address, int value) { put(address, {value >> 8, value & 0xFF}); }
    // The eight identification characters at their cells, and a factory
    // zone that says an identification is there.
    void putId(const QByteArray& code)
    {
        const int cells[8] = {46, 47, 182, 183, 184, 250, 251, 368};
        for (int i = 0; i < 8; ++i)
            mem[cells[i]] = code.at(i);
        mem[256] = 'X';
    }
    bool decode()
    {
        env.writeFile(InitialImageName, HexFile(mem));
        return DecodeEepromImage();
    }
    TestEnv env;
    QByteArray mem = QByteArray(512, '\0');
};

} // namespace

TEST(HexHelpers, IntAndChar)
{
    EXPECT_EQ(HexToInt(QByteArray()), 0);
    EXPECT_EQ(HexToInt(QByteArray("0102")), 258);
    EXPECT_EQ(HexToInt(QByteArray("ABC")), 43788); // AB, then C alone
    EXPECT_EQ(HexToInt(QByteArray("ZZ")), 0);
    EXPECT_EQ(HexToInt(QByteArray("4Z")), 4);
    EXPECT_EQ(HexToInt(QByteArray("ff")), 255);
    EXPECT_EQ(HexToInt(QString("FFFF")), 65535);
    EXPECT_EQ(HexToInt(QByteArray("7FFFFFFF")), 2147483647);
    bool overflow = false;
    EXPECT_EQ(HexToInt(QByteArray("80000000"), &overflow), 0);
    EXPECT_TRUE(overflow);

    EXPECT_EQ(HexToChar(QByteArray("41")), "A");
    EXPECT_EQ(HexToChar(QByteArray("00")), QString(QChar(0)));
    EXPECT_EQ(HexToChar(QByteArray()), QString(QChar(0)));
    EXPECT_EQ(HexToChar(QByteArray("100")), " ");
    EXPECT_EQ(HexToChar(QByteArray("8000")), " ");
    EXPECT_EQ(HexToChar(QByteArray("FF")), QString(QChar(0xFF)));
    EXPECT_EQ(HexToChar(QByteArray("80")), QString(QChar(0x20AC))); // the Windows code page
}

TEST(IdCode, ClassifyTable)
{
    struct Case {
        QString code;
        int cls;
        QString after; // the code as the caller's variable holds it afterwards
    };
    const QString ff8(8, QChar(0xFF));
    const Case cases[] = {
        {"SSSSSSSS", 1, "SSSSSSSS"},
        {"SSS", 1, "SSS"},                 // only "S": not padded
        {"ABCDE12R", 2, "ABCDE12R"},
        {"abcde12H", 2, "abcde12H"},
        {"ABCDE12r", 0, "ABCDE12r"},       // lower-case r
        {"ABCDE12h", 0, "ABCDE12h"},
        {"ABCD512R", 0, "ABCD512R"},       // digit at 5
        {"ABCDE1XR", 0, "ABCDE1XR"},       // letter at 7
        {"ABCDE12X", 0, "ABCDE12X"},       // passes the test, no R or H
        {"ABCDE12", 0, "ABCDE12 "},        // padded to 8
        {"ABCDE12RXY", 2, "ABCDE12R"},     // cut to 8
        {"ABCDE12R1", 0, "ABCDE12R1"},     // a digit at 9 fails the test
        {"ssssssss", 0, "ssssssss"},
        {ff8, 0, ff8},
        {"", 0, ""},
        {"AB CE12R", 0, "AB CE12R"},
    };
    for (const Case& c : cases) {
        QString code = c.code;
        EXPECT_EQ(ClassifyIdCode(code), c.cls) << c.code.toStdString();
        EXPECT_EQ(code, c.after) << c.code.toStdString();
    }
}

TEST_F(Decoder, BuildIdCodeTrimsBlanksAndReadsPastTheEndAsZero)
{
    putId(" ABCD12 ");
    EXPECT_EQ(BuildIdCode(HexFile(mem).replace("\r\n", "")), "ABCD12");
    // An image that ends before byte 368: its character is code 0.
    putId("ABCDE12R");
    const QByteArray shortImage = HexFile(mem).replace("\r\n", "").left(2 * 300);
    EXPECT_EQ(BuildIdCode(shortImage), QString("ABCDE12") + QChar(0));
}

TEST_F(Decoder, BaseEcuWithoutIdentification)
{
    S.EcuIdCode = "PREVIOUS";
    put(80, {30, 200});   // lambda thresholds of a variant-0 ECU
    put(329, {11, 22});   // map cell 0 (not used by this ECU for the thresholds)
    S.EcuParams.LeanCellVars[3].InitialText = "keep";
    put(34, {10, 240});
    mem[256] = 0x00;
    ASSERT_TRUE(decode());

    EXPECT_EQ(S.EcuFamily, 0);
    EXPECT_FALSE(S.EcuIdPresent);
    EXPECT_EQ(S.EcuVariant, 0);
    EXPECT_EQ(S.EcuIdCode, "PREVIOUS");
    EXPECT_EQ(S.EcuParams.LambdaVars[0].EeAddr, 80);
    EXPECT_EQ(S.EcuParams.LambdaVars[0].InitialText, R8("30"));
    EXPECT_EQ(S.EcuParams.LambdaVars[1].CurrentText, R8("200"));
    // The map's texts stay as they were; its limits are rewritten.
    EXPECT_EQ(S.EcuParams.LeanCellVars[3].InitialText, "keep");
    EXPECT_EQ(S.EcuParams.LeanCellVars[3].MinValue, 10);
    EXPECT_EQ(S.EcuParams.RichCellVars[15].MaxValue, 240);

    EXPECT_EQ(S.WorkingLeanRamAddr, 381);
    EXPECT_EQ(S.WorkingRichRamAddr, 382);
    EXPECT_EQ(S.CutOffResetRamAddr, 424);
    EXPECT_EQ(S.IdleStepLowRamAddr, 157);
    EXPECT_EQ(S.IdleStepHighRamAddr, 158);
}

TEST_F(Decoder, FactoryIdentificationSetsCodeAndVariant)
{
    struct Case {
        QByteArray bytes;
        int variant;
        QString code;
    };
    const Case cases[] = {
        {"SSSSSSSS", 1, "SSSSSSSS"},
        {"ABCDE12R", 2, "ABCDE12R"},
        {"abcde12H", 2, "abcde12H"},
        {"ABCDE12 ", 0, "ABCDE12 "},   // the blank is trimmed, then padded back
        {"ABCDE12r", 0, "ABCDE12r"},
        {QByteArray(8, char(0xFF)), 0, QString(8, QChar(0xFF))},
    };
    for (const Case& c : cases) {
        putId(c.bytes);
        S.EcuIdCode = "PREVIOUS";
        ASSERT_TRUE(decode());
        EXPECT_TRUE(S.EcuIdPresent);
        EXPECT_EQ(S.EcuVariant, c.variant) << c.bytes.toStdString();
        EXPECT_EQ(S.EcuIdCode, c.code) << c.bytes.toStdString();
    }
}

TEST_F(Decoder, VariantOfAnIdentifiedEcuReadsTheMap)
{
    putId("ABCDE12R");
    put(80, {30, 200});
    put(329, {90, 60, 91, 61}); // cell 0 rich, lean; cell 1 rich, lean
    put(360, {77});             // cell 15 lean
    put(320, {40, 50, 60});     // T.P.S. breakpoints 1..3
    put16(323, 1200);
    put16(52, 6000);
    put(18, {20, 200});
    put(21, {180});
    ASSERT_TRUE(decode());
    const ParamSet& p = S.EcuParams;
    EXPECT_EQ(p.LambdaVars[0].EeAddr, 330);
    EXPECT_EQ(p.LambdaVars[0].InitialText, R8("60"));
    EXPECT_EQ(p.LambdaVars[1].InitialText, R8("90"));
    EXPECT_EQ(p.LeanCellVars[1].InitialText, R8("61"));
    EXPECT_EQ(p.RichCellVars[1].InitialText, R8("91"));
    EXPECT_EQ(p.LeanCellVars[15].CurrentText, R8("77"));
    EXPECT_EQ(p.TpsAxisVars[2].InitialText, R8("50"));
    EXPECT_EQ(p.RpmAxisVars[0].InitialText, R8("1200"));
    EXPECT_EQ(p.RpmAxisVars[3].InitialText, R8("6000"));
    EXPECT_EQ(p.RpmAxisVars[2].MaxValue, 6000);
    EXPECT_EQ(p.TpsAxisVars[1].MinValue, 20);
    EXPECT_EQ(p.TpsAxisVars[1].MaxValue, 180);

    EXPECT_EQ(S.WorkingLeanRamAddr, 371);
    EXPECT_EQ(S.WorkingRichRamAddr, 372);
    EXPECT_EQ(S.CutOffResetRamAddr, 417);
    EXPECT_EQ(S.IdleStepLowRamAddr, 147);
    EXPECT_EQ(S.IdleStepHighRamAddr, 148);
}

TEST_F(Decoder, LightFamilyByModelByte)
{
    for (int model : {0x0A, 0x0B, 0x0C}) {
        mem[319] = char(model);
        ASSERT_TRUE(decode());
        EXPECT_EQ(S.EcuFamily, model == 0x0B ? 1 : 0) << model;
    }
    // Light RAM rule, whatever the variant.
    mem[319] = 0x0B;
    putId("SSSSSSSS");
    ASSERT_TRUE(decode());
    EXPECT_EQ(S.EcuFamily, 1);
    EXPECT_EQ(S.EcuVariant, 1);
    EXPECT_EQ(S.WorkingLeanRamAddr, 381);
    EXPECT_EQ(S.CutOffResetRamAddr, 423);
    EXPECT_EQ(S.EcuParams.CutOffVars[0].RamAddr, 427);
}

TEST_F(Decoder, LambdaFullScaleByRangeCode)
{
    const std::pair<int, float> cases[] = {{1, 1000}, {2, 1600}, {3, 5000}, {4, 5000}, {0, 5000}};
    for (auto [code, scale] : cases) {
        mem[32] = char(code);
        S.ConversionTable[1].ValueLow = 7;
        ASSERT_TRUE(decode());
        EXPECT_EQ(S.ConversionTable[1].ValueLow, 0) << code;
        EXPECT_EQ(S.ConversionTable[1].ValueHigh, scale) << code;
    }
}

TEST_F(Decoder, ConvertedTextsAndSwitchoverRevs)
{
    put(208, {12, 5});        // pumping-map row 0: RPM / 256, steps
    put(128, {0xFF, 0xFF});   // full-load map row 0: empty
    put16(58, 2350);
    put16(122, 300);
    const std::pair<int, const char*> selfAdapt[] = {{170, "1"}, {255, "2"}, {0, "0"}, {100, "0"}};
    for (auto [stored, shown] : selfAdapt) {
        mem[192] = char(stored);
        ASSERT_TRUE(decode());
        EXPECT_EQ(S.EcuParams.SelfAdaptVars[0].InitialText, R8(shown)) << stored;
        EXPECT_EQ(S.EcuParams.SelfAdaptVars[0].CurrentText, R8(shown)) << stored;
    }
    const ParamSet& p = S.EcuParams;
    EXPECT_EQ(p.PumpMapVars[0][0].InitialText, R8("3072"));
    EXPECT_EQ(p.PumpMapVars[0][1].InitialText, R8("5"));
    EXPECT_EQ(p.FullLoadMapVars[0][0].InitialText, R8("65535"));
    EXPECT_EQ(p.SwitchoverVars[1].InitialText, R8("2350"));
    EXPECT_EQ(p.SwitchoverVars[4].InitialText, R8("300"));
    EXPECT_EQ(S.ChangeoverRevs, 2350.0);
}

TEST_F(Decoder, ThrottleThresholdLimitsAndDefault)
{
    struct Case {
        int b18, b19;
        double min, max;
        const char* def;
    };
    const Case cases[] = {
        {20, 200, 22, 190, "27      "},
        {20, 148, 22, 138, "20      "},  // span 128: half of 256 rounds to 0
        {20, 149, 22, 139, "27      "},
        {200, 20, 202, 10, "193     "},  // span -180: rounds to -1
    };
    for (const Case& c : cases) {
        put(18, {c.b18, c.b19});
        ASSERT_TRUE(decode());
        const SettingVar& v = S.EcuParams.SwitchoverVars[0];
        EXPECT_EQ(v.MinValue, c.min) << c.b18 << "/" << c.b19;
        EXPECT_EQ(v.MaxValue, c.max);
        EXPECT_EQ(v.DefaultText, c.def);
    }
}

// Limits and defaults that depend on the image's bounds, and fixed ones,
// read back from one image.
TEST_F(Decoder, LimitsAndDefaults)
{
    put(18, {30, 220});
    put(21, {180});
    put(34, {15, 235});
    put16(52, 6500);
    // Records whose limit is "left as it was" keep a marker.
    S.EcuParams.LambdaVars[0].MaxValue = -7;
    S.EcuParams.CutOffVars[0].MinValue = -7;
    S.EcuParams.TankVars[1].MaxValue = -7;
    ASSERT_TRUE(decode());
    const ParamSet& p = S.EcuParams;
    auto limits = [](const auto& v) { return std::pair<double, double>(v.MinValue, v.MaxValue); };
    using L = std::pair<double, double>;

    EXPECT_EQ(p.LambdaVars[0].MinValue, 15);
    EXPECT_EQ(p.LambdaVars[0].MaxValue, -7);
    EXPECT_EQ(p.LambdaVars[1].MaxValue, 235);
    EXPECT_EQ(limits(p.LambdaVars[2]), L(3, 100));
    EXPECT_EQ(limits(p.LambdaVars[3]), L(1, 100));
    EXPECT_EQ(limits(p.LambdaVars[4]), L(40, 190));
    EXPECT_EQ(p.CutOffVars[0].MinValue, -7);
    EXPECT_EQ(limits(p.CutOffVars[1]), L(0, 200));
    EXPECT_EQ(p.CutOffVars[2].MaxValue, 10000);
    EXPECT_EQ(limits(p.CutOffVars[4]), L(32, 217));
    EXPECT_EQ(p.CutOffVars[5].MaxValue, 218);
    EXPECT_EQ(p.IdleVars[0].MinValue, 500);
    EXPECT_EQ(p.IdleVars[1].MinValue, 15);
    EXPECT_EQ(p.IdleVars[2].MaxValue, 235);
    EXPECT_EQ(limits(p.IdleVars[3]), L(1, 10));
    EXPECT_EQ(limits(p.IdleVars[4]), L(1, 50));
    EXPECT_EQ(limits(p.FullLoadVars[2]), L(32, 220));
    EXPECT_EQ(p.FullLoadVars[3].MinValue, 31);
    EXPECT_EQ(p.FullLoadVars[4].MinValue, 15);
    EXPECT_EQ(p.FullLoadVars[5].MaxValue, 235);
    EXPECT_EQ(limits(p.FullLoadMapVars[7][0]), L(0, 10000));
    EXPECT_EQ(limits(p.FullLoadMapVars[7][2]), L(0, 255));
    EXPECT_EQ(limits(p.PumpVars[0]), L(0, 255));
    EXPECT_EQ(limits(p.PumpVars[1]), L(0, 40));
    EXPECT_EQ(limits(p.PumpVars[2]), L(0, 543));
    EXPECT_EQ(limits(p.PumpVars[3]), L(0, 1));
    EXPECT_EQ(limits(p.PumpMapVars[4][0]), L(0, 10000));
    EXPECT_EQ(limits(p.PumpMapVars[4][1]), L(0, 40));
    EXPECT_EQ(limits(p.OverRevVars[0]), L(4500, 10000));
    EXPECT_EQ(p.OverRevVars[1].MinValue, 1500);
    EXPECT_EQ(limits(p.FrequencyVars[1]), L(0, 65535));
    EXPECT_EQ(limits(p.StoichVars[2]), L(0, 255));
    EXPECT_EQ(limits(p.SelfAdaptVars[1]), L(0, 255));
    EXPECT_EQ(limits(p.SelfAdaptVars[4]), L(0, 65535));
    EXPECT_EQ(limits(p.RpmAxisVars[1]), L(0, 6500));
    EXPECT_EQ(limits(p.TpsAxisVars[4]), L(30, 180));

    EXPECT_EQ(limits(p.SwitchoverVars[1]), L(1500, 3000));
    EXPECT_EQ(limits(p.SwitchoverVars[2]), L(0, 20));
    EXPECT_EQ(limits(p.SwitchoverVars[3]), L(1, 240));
    EXPECT_EQ(limits(p.SwitchoverVars[4]), L(1, 240));
    EXPECT_EQ(p.TankVars[0].MinValue, 0);
    EXPECT_EQ(p.TankVars[1].MaxValue, -7);
    EXPECT_EQ(p.TankVars[6].MaxValue, 255);
    EXPECT_EQ(limits(p.LambdaEmuVars[1]), L(0, 100));
    EXPECT_EQ(limits(p.TpsSetVars[1]), L(48, 49));
    EXPECT_EQ(limits(p.CutOffReentryVars[0]), L(0, 1));
    EXPECT_EQ(limits(p.FullLoadInhibitVars[1]), L(0, 65535));

    QStringList defaults;
    for (const auto* set : {&p.SwitchoverVars[1], &p.SwitchoverVars[2], &p.SwitchoverVars[3], &p.SwitchoverVars[4]})
        defaults << set->DefaultText;
    for (const SettingVar& v : p.TankVars)
        defaults << v.DefaultText;
    for (const auto* set : {&p.LambdaEmuVars[0], &p.LambdaEmuVars[1], &p.TpsSetVars[0], &p.TpsSetVars[1],
                            &p.CutOffReentryVars[0], &p.FullLoadInhibitVars[0], &p.FullLoadInhibitVars[1]})
        defaults << set->DefaultText;
    EXPECT_EQ(defaults.join('|'), "2000    |6       |10      |4       |50      |200     |57      |92      |"
                                  "127     |162     |211     |0       |46      |0       |49      |0       |"
                                  "2       |3       ");
}

TEST_F(Decoder, EveryRecordGetsItsStoredValue)
{
    // Each byte holds its own address (low 8 bits): every record's text is
    // then its cells' value, which checks the map and the texts together.
    for (int i = 0; i < 512; ++i)
        mem[i] = char(i & 0xFF);
    mem[256] = 0x00; // variant 0
    mem[319] = 0x00;
    ASSERT_TRUE(decode());
    const ParamSet& p = S.EcuParams;
    auto stored = [](const auto& v) {
        const int a = v.EeAddr;
        return v.ByteCount == 2 ? ((a & 0xFF) << 8) + ((a + 1) & 0xFF) : (a & 0xFF);
    };
    auto check = [&](const auto& vars, const char* name) {
        for (size_t k = 0; k < vars.size(); ++k)
            EXPECT_EQ(vars[k].InitialText, R8(QString::number(stored(vars[k])))) << name << k;
    };
    check(p.LambdaVars, "Lambda");
    check(p.CutOffVars, "CutOff");
    check(p.IdleVars, "Idle");
    check(p.FullLoadVars, "FullLoad");
    check(p.PumpVars, "Pump");
    check(p.OverRevVars, "OverRev");
    check(p.FrequencyVars, "Frequency");
    check(p.StoichVars, "Stoich");
    check(p.SwitchoverVars, "Switchover");
    check(p.TankVars, "Tank");
    check(p.LambdaEmuVars, "LambdaEmu");
    check(p.TpsSetVars, "TpsSet");
    check(p.CutOffReentryVars, "CutOffReentry");
    check(p.FullLoadInhibitVars, "FullLoadInhibit");
    for (const auto& row : p.FullLoadMapVars)
        check(row, "FullLoadMap");
    for (int k = 1; k < 11; ++k)
        EXPECT_EQ(p.SelfAdaptVars[k].InitialText, R8(QString::number(stored(p.SelfAdaptVars[k])))) << k;
}

TEST_F(Decoder, MissingFileChangesNothing)
{
    S.EcuVariant = -1;
    S.EcuFamily = 1;
    S.ChangeoverRevs = 5;
    EXPECT_FALSE(DecodeEepromImage());
    EXPECT_EQ(S.EcuVariant, -1);
    EXPECT_EQ(S.EcuFamily, 1);
    EXPECT_EQ(S.ChangeoverRevs, 5);
    EXPECT_EQ(S.EcuParams.LambdaVars[0].EeAddr, 0);
}

TEST_F(Decoder, ShortOrUnevenImagesDoNotFail)
{
    // A file that is not a whole image is not decoded at all.
    putId("ABCDE12R");
    put16(58, 1800);
    S.EcuVariant = -1;
    const QByteArray full = HexFile(mem);
    env.writeFile(InitialImageName, full.left(17 * 34));
    EXPECT_FALSE(DecodeEepromImage());
    EXPECT_EQ(S.EcuVariant, -1);

    // The text itself decodes whatever it holds: past the end every byte
    // reads 0, so an identification character beyond the end is the
    // character of code 0, and the code has no class.
    const QByteArray digits = ImageDigits(full);
    DecodeEepromText(digits.left(2 * 272)); // bytes 0..271
    EXPECT_EQ(S.EcuVariant, 0);
    EXPECT_EQ(S.EcuIdCode, QString("ABCDE12") + QChar(0));
    EXPECT_EQ(S.ChangeoverRevs, 1800);
    EXPECT_EQ(S.EcuFamily, 0);

    // Two digits missing at the start shift every later byte by one:
    // bytes 58-59 then read the cells 59 and 60 (08 00).
    DecodeEepromText(digits.mid(2));
    EXPECT_EQ(S.ChangeoverRevs, 0x0800);
}

TEST_F(Decoder, RunsOnAnyImageFile)
{
    putId("SSSSSSSS");
    env.writeFile("elsewhere/IMAGE.APP", HexFile(mem));
    ASSERT_TRUE(DecodeEepromImageFile(env.path("elsewhere/IMAGE.APP")));
    EXPECT_EQ(S.EcuVariant, 1);
}

} // namespace TAVO_TEST_FILE
} // namespace
