// Decoding archived images for the offline editor without its window: the
// image kind, the records of the offline set and what each control shows,
// as tables over the fixture images; the connected ECU's state untouched;
// the decoding read by control name, and those names against the window.
#include "core/ParamTypes.h"
#include "core/SharedEcu.h"
#include "core/Vb.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineDecode.h"
#include "offline/OfflineFixtures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>

namespace {
namespace TAVO_TEST_FILE {
// Provides the shared ECU state used as S in TheConnectedEcuKeepsItsState, which holds both the
// connected ECU's records and the offline set.
SHARED_STATE(SharedEcu);

namespace {

// Right-aligns text in 8 characters, as the decoded boxes hold it: R8("95") is six blanks then
// "95"; longer text keeps only its last 8 characters.
QString R8(const QString& t)
{
    return (QString(8, ' ') + t).right(8);
}

// Builds count copies of one character code, for identification fields whose raw characters are
// shown as read.
QString Ch(int code, int count)
{
    return QString(count, QChar(code));
}

// One expected box: the control name for failure messages, the decoded box, its text before
// padding, and its tooltip.
struct BoxRow {
    const char* control;
    const OfflineBox* box;
    const char* text;
    const char* tip; // nullptr: not checked
};

// Pads each expected text with R8 before comparing, so the tables list values unpadded; the
// tooltip is compared only when one is given.
void expectBoxes(const std::vector<BoxRow>& rows)
{
    for (const BoxRow& r : rows) {
        EXPECT_EQ(r.box->Text, R8(r.text)) << r.control;
        if (r.tip) {
            EXPECT_EQ(r.box->ToolTip, QString::fromUtf8(r.tip)) << r.control;
        }
    }
}

} // namespace

TEST(OfflineDecode, ErasedImage)
{
    TestEnv env("ZED");
    ParamSet p;
    // The erased fixture decodes as the plain class 0, not the light family, editable and without
    // a lambda map.
    const OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("ERASED"), p);
    EXPECT_EQ(d.ImageClass, 0);
    EXPECT_EQ(d.ImageLight, 0);
    EXPECT_TRUE(d.EditAllowed);
    EXPECT_FALSE(d.HasMap);

    // Scaled values are rounded while their ranges are cut: ValPmp(1) reads 255 x 0.16 = 40.8 and
    // shows 41, though its range ends at 40.
    expectBoxes({
        {"ValPmp(0)", &d.ValPmp[0], "255", "0 - 255"},
        {"ValPmp(1)", &d.ValPmp[1], "41", "0 - 40"},   // 255 x 0.16 = 40.8
        {"ValPmp(2)", &d.ValPmp[2], "544", "0 - 543"}, // 65535 x 0.0083
        {"ValFG(0)", &d.ValFG[0], "65535", "4500 - 10000"},
        {"ValFG(1)", &d.ValFG[1], "65535", "1500 - 65385"},
        {"ValCom(2)", &d.ValCom[2], "546", "0 - 20"},
        {"ValLam(4)", &d.ValLam[4], "255", "40 - 190"},
        {"ValMin(3)", &d.ValMin[3], "1", "1 - 10"},
    });
    // The over-rev upper limit is ValFG(0) minus 150: 65535 - 150 = 65385, as 6000 gives 5850 in
    // the AFTM image.
    EXPECT_EQ(p.OverRevVars[1].MaxValue, 65385);
    // Pump rows 1 to 5 all decode the same erased pair.
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(d.Pomp[r][0], R8("65280")) << r;
        EXPECT_EQ(d.Pomp[r][1], R8("255")) << r;
    }
    // Lists: bytes outside them.
    EXPECT_EQ(d.TipoPomp, 0);  // "Positive"
    EXPECT_EQ(d.TipoAA, 2);    // "Complete"
    EXPECT_EQ(d.ConfR, 0);     // "NP"
    EXPECT_EQ(d.TipoTPS, 0);   // "Analogical"
    EXPECT_EQ(d.Adatta, 1);    // "YES"
    EXPECT_EQ(p.TpsSetVars[1].CurrentText, R8("49"));
    // A list byte with no entry leaves the list at -1, with no entry chosen, and the records
    // behind it hold "-1" in both texts.
    EXPECT_EQ(d.StepCut, -1);
    EXPECT_EQ(d.PCConf, -1);
    EXPECT_EQ(d.PCFunz, -1);
    for (const QString& t : {p.CutOffVars[0].InitialText, p.CutOffVars[0].CurrentText, p.FullLoadVars[0].CurrentText,
                             p.FullLoadVars[1].CurrentText})
        EXPECT_EQ(t, R8("-1"));
    EXPECT_EQ(d.BarraMin, 1);

    // Calibration and identification: codes out of their lists, characters
    // of code 255, the short forms.
    EXPECT_EQ(d.TPSTar[2], "--------");
    EXPECT_EQ(d.TPSTar[0], R8("255"));
    EXPECT_EQ(d.LambdaTar[2], "----");
    EXPECT_EQ(d.LambdaTar[3], "----");
    EXPECT_EQ(d.DatiTar[3], "----");
    EXPECT_EQ(d.DatiTar[4], R8("546"));
    EXPECT_EQ(d.DatiTar[5], "--------");
    EXPECT_EQ(d.DatiTar[6], "--------");
    // Identification characters of code 255 are shown as they are; field 3 keeps its 2.2.3 layout
    // with points between the groups.
    EXPECT_EQ(d.InfCentra[0], Ch(255, 8));
    EXPECT_EQ(d.InfCentra[1], Ch(255, 4));
    EXPECT_EQ(d.InfCentra[2], Ch(255, 8));
    EXPECT_EQ(d.InfCentra[3], Ch(255, 2) + "." + Ch(255, 2) + "." + Ch(255, 3));
    EXPECT_EQ(d.InfCentra[4], Ch(255, 1));
    // With no readable identification, neither the plate nor the identification code is shown.
    EXPECT_FALSE(d.PlateShown);
    EXPECT_FALSE(d.IdCodeDecoded);
    EXPECT_FALSE(d.BoxCShown);
}

TEST(OfflineDecode, ConvertedCarWithoutIdentification)
{
    TestEnv env("ZED");
    ParamSet p;
    // A class 0 image without identification bytes also decodes with no map.
    const OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("AFTM"), p);
    EXPECT_EQ(d.ImageClass, 0);
    EXPECT_FALSE(d.HasMap);
    // Many limits come from a neighbour's value: ValCut(2) starts at 1301, one above the exit
    // 1300; ValCut(3) ends at 1799, one below 1800; ValMin(0) ends at 1299; ValFG(1) ends at 6000
    // - 150 = 5850; ValLam(1) starts at lean 90 and lean ends at rich 110; ValMin(1) ends at 115
    // and ValMin(2) starts at 85; ValPC(4) ends at 120 and ValPC(5) starts at 95; ValPC(3) ends at
    // ValPC(2)'s 200.
    expectBoxes({
        {"ValCom(0)", &d.ValCom[0], "40", "22 - 220"},
        {"ValCom(1)", &d.ValCom[1], "2000", "1500 - 3000"},
        {"ValCom(2)", &d.ValCom[2], "6", "0 - 20"}, // 700 / 120 = 5.83
        {"ValCom(3)", &d.ValCom[3], "10", "1 - 240"},
        {"ValLam(0)", &d.ValLam[0], "90", "10 - 110"}, // byte 34 .. the rich threshold
        {"ValLam(1)", &d.ValLam[1], "110", "90 - 200"},
        {"ValLam(2)", &d.ValLam[2], "12", "3 - 100"},
        {"ValLam(4)", &d.ValLam[4], "95", "40 - 190"}, // byte 64 = 4: byte 4
        {"ValCut(1)", &d.ValCut[1], "100", "0 - 200"},
        {"ValCut(2)", &d.ValCut[2], "1800", "1301 - 10000"},
        {"ValCut(3)", &d.ValCut[3], "1300", "1101 - 1799"}, // idle entry 1100 + 1
        {"ValCut(4)", &d.ValCut[4], "30", "22 - 227"},
        {"ValCut(5)", &d.ValCut[5], "35", "31 - 228"},
        {"ValMin(0)", &d.ValMin[0], "1100", "500 - 1299"},
        {"ValMin(1)", &d.ValMin[1], "85", "10 - 115"},
        {"ValMin(2)", &d.ValMin[2], "115", "85 - 200"},
        {"ValMin(3)", &d.ValMin[3], "1", "1 - 10"},
        {"ValMin(4)", &d.ValMin[4], "3", "1 - 50"},
        {"ValPC(2)", &d.ValPC[2], "200", "22 - 230"},
        {"ValPC(3)", &d.ValPC[3], "190", "21 - 200"},
        {"ValPC(4)", &d.ValPC[4], "95", "10 - 120"},
        {"ValPC(5)", &d.ValPC[5], "120", "95 - 200"},
        {"ValPmp(0)", &d.ValPmp[0], "25", nullptr},
        {"ValPmp(1)", &d.ValPmp[1], "16", nullptr}, // 100 x 16 / 100
        {"ValPmp(2)", &d.ValPmp[2], "8", nullptr},  // 1000 x 0.83 / 100
        {"ValFG(0)", &d.ValFG[0], "6000", "4500 - 10000"},
        {"ValFG(1)", &d.ValFG[1], "5500", "1500 - 5850"},
        {"ValFreq(2)", &d.ValFreq[2], "1000", "0 - 65535"},
        {"ValStechio(1)", &d.ValStechio[1], "34", "0 - 255"},
        {"ValAuto(1)", &d.ValAuto[1], "8", "0 - 255"},
        {"ValAuto(2)", &d.ValAuto[2], "300", "0 - 65535"},
        {"ValAuto(10)", &d.ValAuto[10], "60", "0 - 255"},
        {"ValSerb(0)", &d.ValSerb[0], "20", "0 - LowLev"},
        {"ValSerb(1)", &d.ValSerb[1], "200", "Lev3 - ExtrLev"},
        {"ValSerb(2)", &d.ValSerb[2], "29", "MinLev - Lev1"},
        {"ValSerb(6)", &d.ValSerb[6], "211", "MaxLev - 255"},
        {"ValEMU(1)", &d.ValEMU[1], "46", "0 - 100"},
        {"ValRCO(0)", &d.ValRCO[0], "0", "0 - 1"},
        {"ValInibiz(1)", &d.ValInibiz[1], "3", "0 - 65535"},
    });
    EXPECT_EQ(d.StepCut, 1);
    EXPECT_EQ(d.PCConf, 0);
    EXPECT_EQ(d.PCFunz, 0);
    EXPECT_EQ(d.TipoPomp, 1);
    EXPECT_EQ(d.TipoAA, 1); // 170
    EXPECT_EQ(d.Adatta, 0);
    // TpsSetVars[1] holds 48 here, one below the 49 that the erased image gives.
    EXPECT_EQ(p.TpsSetVars[1].CurrentText, R8("48"));
    EXPECT_EQ(p.SelfAdaptVars[0].CurrentText, R8("1"));
    // Both texts of a record hold the value shown.
    EXPECT_EQ(p.SwitchoverVars[2].InitialText, R8("6"));
    EXPECT_EQ(p.SwitchoverVars[2].CurrentText, R8("6"));
    EXPECT_EQ(p.LambdaVars[4].InitialText, R8("95"));

    // Map rows: an RPM of 65535 marks an empty row and shows as read.
    EXPECT_EQ(d.Giri_TPS[1][0], R8("1500"));
    EXPECT_EQ(d.Giri_TPS[1][1], R8("100"));
    EXPECT_EQ(d.Giri_STEP[1][0], R8("1500"));
    EXPECT_EQ(d.Giri_STEP[1][1], R8("60"));
    // Row 8 keeps 65535 as its RPM, which the checks skip as an empty row.
    EXPECT_EQ(d.Giri_TPS[8][0], R8("65535"));
    EXPECT_EQ(d.Giri_STEP[8][1], R8("95"));
    EXPECT_EQ(d.Pomp[1][0], R8("2048"));
    EXPECT_EQ(d.Pomp[5][0], R8("6144"));
    EXPECT_EQ(d.Pomp[5][1], R8("18"));

    // Label texts from lists are shown unpadded, numbers padded to 8.
    EXPECT_EQ(d.TPSTar[2], "NORMAL");
    EXPECT_EQ(d.TPSTar[0], R8("20"));
    EXPECT_EQ(d.TPSTar[1], R8("230"));
    EXPECT_EQ(d.GiriTar[0], R8("850"));
    EXPECT_EQ(d.LambdaTar[2], "0-1V");
    EXPECT_EQ(d.LambdaTar[3], "NORMAL");
    EXPECT_EQ(d.LambdaTar[1], R8("200"));
    EXPECT_EQ(d.MotorinoTar[0], R8("95"));
    // The seven manual-setting labels mix padded numbers with list words: reserve, full level,
    // changing-over threshold, relay, overlap time, T.P.S. type, and one more list word.
    const QString manual[7] = {R8("29"), R8("200"), R8("2000"), "NP", R8("6"), "ANALOG.", "NORMAL"};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(d.DatiTar[k], manual[k]) << k;
}

TEST(OfflineDecode, SOemImageWithTheLambdaMap)
{
    // The empty edition still decodes the image, but leaves it read-only.
    for (const char* edition : {"ZED", "OEM", ""}) {
        TestEnv env(edition);
        ParamSet p;
        const OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("SOEM"), p);
        SCOPED_TRACE(edition);
        EXPECT_EQ(d.ImageClass, 1);
        EXPECT_EQ(d.EditAllowed, QString(edition) != "");
        EXPECT_TRUE(d.HasMap);
        EXPECT_EQ(d.ScelgoMAP, 1); // byte 255 = 00
        EXPECT_EQ(p.LambdaVars[5].InitialText, R8("1"));
        EXPECT_EQ(p.LambdaVars[5].CurrentText, R8("1"));
        // The thresholds are the first map cell (330 lean, 329 rich), not 80/81.
        EXPECT_EQ(d.ValLam[0].Text, R8("60"));
        EXPECT_EQ(d.ValLam[1].Text, R8("140"));
        // The map thresholds narrow each other as the standard ones do: lean ends at rich 140, and
        // rich starts at lean 60.
        EXPECT_EQ(d.ValLam[0].ToolTip, "10 - 140");
        EXPECT_EQ(d.ValLam[1].ToolTip, "60 - 200");
        // The TPS axis boxes range 20 to 200 and the RPM axis boxes 0 to 6000.
        expectBoxes({
            {"LabTPS(0)", &d.LabTPS[0], "30", "20 - 200"},
            {"LabTPS(1)", &d.LabTPS[1], "60", "20 - 200"},
            {"LabTPS(4)", &d.LabTPS[4], "200", "20 - 200"},
            {"LabRPM(1)", &d.LabRPM[1], "1500", "0 - 6000"},
            {"LabRPM(4)", &d.LabRPM[4], "6000", "0 - 6000"},
            {"T_LamInf(0)", &d.T_LamInf[0], "60", "Lean =  10 - 200"},
            {"T_LamSup(15)", &d.T_LamSup[15], "155", "Rich =  10 - 200"},
        });
        EXPECT_EQ(d.InfCentra[0], "12345678");
        EXPECT_EQ(d.InfCentra[1], "L001");
        EXPECT_EQ(d.InfCentra[2], "TAVO-ECU-0001");
        // Class 1 images end field 3 with "(S_OEM)", class 2 images with "(OEM)".
        EXPECT_EQ(d.InfCentra[3], "01.02.345.SS.SSS.SS.S   (S_OEM)");
        EXPECT_EQ(d.InfCentra[4], "T");
        EXPECT_TRUE(d.PlateShown);
        // The plate keeps its trailing blanks, 10 characters in all.
        EXPECT_EQ(d.InfCentra[5], "AB123CD   ");
        // The identification code boxes are filled in every edition (the
        // printout reads them); their frame shows only in ZED.
        EXPECT_TRUE(d.IdCodeDecoded);
        // The code boxes split the groups after the third point, with the first group taken one
        // character at a time: "SS.SSS.SS.S" gives S, S, SSS, SS, S, and "AB.CDE.12.R" gives A, B,
        // CDE, 12, R.
        const QString code[5] = {"S", "S", "SSS", "SS", "S"};
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(d.DatiCentr[k], code[k]) << k;
        EXPECT_EQ(d.BoxCShown, QString(edition) == "ZED");
    }
}

TEST(OfflineDecode, OemImageIsReadOnlyEverywhere)
{
    for (const char* edition : {"ZED", "OEM", "LUMA", ""}) {
        TestEnv env(edition);
        ParamSet p;
        const OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("OEM"), p);
        SCOPED_TRACE(edition);
        // Class 2 is never editable, whatever the edition.
        EXPECT_EQ(d.ImageClass, 2);
        EXPECT_FALSE(d.EditAllowed);
        EXPECT_EQ(d.ScelgoMAP, 0); // byte 255 = FF: "Standard"
        EXPECT_EQ(d.InfCentra[2], "TAVO-ECU"); // an extension of blanks is not shown
        EXPECT_EQ(d.InfCentra[3], "01.02.345.AB.CDE.12.R   (OEM)");
        EXPECT_FALSE(d.PlateShown);
        const QString code[5] = {"A", "B", "CDE", "12", "R"};
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(d.DatiCentr[k], code[k]) << k;
    }
}

TEST(OfflineDecode, ImageKindFromTheFactoryZoneAndTheModelByte)
{
    TestEnv env("ZED");
    struct Case {
        int byte256;
        int byte319;
        int imageClass;
        int light;
    } cases[] = {
        {0x31, 0, 1, 0},
        {0x00, 0, 0, 0},    // 00 or FF: the identification bytes are not looked at
        {0xFF, 0, 0, 0},
        {0x31, 11, 1, 1},   // 11: the light family
        {0x31, 0x11, 1, 0},
    };
    for (const Case& c : cases) {
        QByteArray digits = OfflineFixture("SOEM");
        // The image is text with two characters per byte; PokeDigits writes one byte at its
        // address and PokeDigits16 a 16-bit value.
        PokeDigits(digits, 256, c.byte256);
        PokeDigits(digits, 319, c.byte319);
        ParamSet p;
        const OfflineDecoding d = DecodeOfflineImageText(digits, p);
        EXPECT_EQ(d.ImageClass, c.imageClass) << c.byte256 << " " << c.byte319;
        // Byte 319 is compared as decimal 11: 0x11, which is 17, leaves the light flag at 0.
        EXPECT_EQ(d.ImageLight, c.light) << c.byte256 << " " << c.byte319;
    }
}

TEST(OfflineDecode, IdleControlFrequencyOnTheBarScale)
{
    TestEnv env("ZED");
    // Box and baseline hold the position the bar takes, halves to even.
    const int stored[] = {1000, 100, 1200, 450, 550, 0};
    const int position[] = {1, 10, 1, 6, 6, 10};
    for (int k = 0; k < 6; ++k) {
        QByteArray digits = OfflineFixture("AFTM");
        PokeDigits16(digits, 40, stored[k]);
        ParamSet p;
        const OfflineDecoding d = DecodeOfflineImageText(digits, p);
        const QString text = R8(QString::number(position[k]));
        EXPECT_EQ(d.BarraMin, position[k]) << stored[k];
        EXPECT_EQ(d.ValMin[3].Text, text) << stored[k];
        EXPECT_EQ(p.IdleVars[3].CurrentText, text) << stored[k];
        EXPECT_EQ(p.IdleVars[3].InitialText, text) << stored[k];
        // The frequency tab shows the stored number itself, not the bar position.
        EXPECT_EQ(d.ValFreq[2].Text, R8(QString::number(stored[k]))) << "the same cell, raw";
    }
}

TEST(OfflineDecode, ListBytesAndScaledValues)
{
    TestEnv env("ZED");
    struct Case {
        int address;
        int byte;
        std::function<QString(const OfflineDecoding&, const ParamSet&)> shown;
        const char* expected;
    } cases[] = {
        {227, 4, [](auto& d, auto&) { return QString::number(d.StepCut); }, "-1"},
        {227, 3, [](auto& d, auto&) { return QString::number(d.StepCut); }, "3"},
        {228, 2, [](auto& d, auto&) { return QString::number(d.PCConf); }, "-1"},
        {229, 1, [](auto& d, auto&) { return QString::number(d.PCFunz); }, "1"},
        {10, 2, [](auto&, auto& p) { return p.PumpVars[3].CurrentText; }, "       0"},
        {192, 171, [](auto& d, auto&) { return QString::number(d.TipoAA); }, "0"},
        {192, 0, [](auto& d, auto&) { return QString::number(d.TipoAA); }, "0"},
        {192, 255, [](auto& d, auto&) { return QString::number(d.TipoAA); }, "2"},
        {2, 1, [](auto& d, auto&) { return QString::number(d.ConfR); }, "1"},
        {2, 7, [](auto& d, auto&) { return QString::number(d.ConfR); }, "0"},
        {16, 3, [](auto& d, auto&) { return QString::number(d.TipoTPS); }, "0"},
        {25, 50, [](auto& d, auto&) { return QString::number(d.Adatta); }, "2"},
        {25, 51, [](auto&, auto& p) { return p.TpsSetVars[1].CurrentText; }, "      49"},
        {25, 47, [](auto& d, auto&) { return QString::number(d.Adatta); }, "1"},
        {237, 7, [](auto& d, auto&) { return d.ValRCO[0].Text; }, "       7"},
        {17, 2, [](auto& d, auto&) { return d.TPSTar[2] + "|" + d.DatiTar[6]; }, "--------|--------"},
        {32, 3, [](auto& d, auto&) { return d.LambdaTar[2]; }, "----"},
        {33, 2, [](auto& d, auto&) { return d.LambdaTar[3]; }, "RESIST."},
        {2, 1, [](auto& d, auto&) { return d.DatiTar[3]; }, "NC12"},
        {16, 1, [](auto& d, auto&) { return d.DatiTar[5]; }, "ON-OFF"},
    };
    for (const Case& c : cases) {
        // Each case pokes a fresh fixture, so only one byte differs from AFTM.
        QByteArray digits = OfflineFixture("AFTM");
        PokeDigits(digits, c.address, c.byte);
        ParamSet p;
        const OfflineDecoding d = DecodeOfflineImageText(digits, p);
        EXPECT_EQ(c.shown(d, p), QString(c.expected)) << "byte " << c.address << " = " << c.byte;
    }

    // Values whose neighbours' limits move with them.
    QByteArray digits = OfflineFixture("AFTM");
    PokeDigits16(digits, 52, 1600); // petrol switch RPM
    PokeDigits16(digits, 6, 600);   // overlap 600 / 120 = 5
    PokeDigits(digits, 80, 250);    // lean above byte 35: shown as read
    ParamSet p;
    const OfflineDecoding d = DecodeOfflineImageText(digits, p);
    // The over-rev limit 1600 - 150 = 1450 is kept below the lower bound 1500 rather than
    // adjusted.
    EXPECT_EQ(d.ValFG[1].ToolTip, "1500 - 1450");
    EXPECT_EQ(d.ValCom[2].Text, R8("5"));
    EXPECT_EQ(d.DatiTar[4], R8("5"));
    // A lean above the rich threshold is shown as read; the rich range then starts at 250, while
    // lean keeps its range of 10 to 110.
    EXPECT_EQ(d.ValLam[0].Text, R8("250"));
    EXPECT_EQ(d.ValLam[0].ToolTip, "10 - 110");
    EXPECT_EQ(d.ValLam[1].ToolTip, "250 - 200");
}

TEST(OfflineDecode, AnImageWithoutIdentificationKeepsTheEarlierMap)
{
    TestEnv env("ZED");
    ParamSet p;
    // Both images are decoded into one parameter set, so the first decoding's map records are
    // still there when the second runs.
    DecodeOfflineImageText(OfflineFixture("SOEM"), p);
    const OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("AFTM"), p);
    EXPECT_FALSE(d.HasMap);
    // The lean threshold goes back to its standard address 80, not the map cell 330, and shows
    // AFTM's 90.
    EXPECT_EQ(p.LambdaVars[0].EeAddr, 80);
    EXPECT_EQ(d.ValLam[0].Text, R8("90"));
    EXPECT_EQ(p.LambdaVars[5].CurrentText, R8("1")) << "the control mode stays";
    EXPECT_EQ(p.LeanCellVars[0].CurrentText, R8("60"));
    EXPECT_EQ(p.RpmAxisVars[0].CurrentText, R8("1500"));
    // Everything else is the new image's.
    EXPECT_EQ(d.ValCom[2].Text, R8("6"));
    EXPECT_EQ(d.InfCentra[0], Ch(255, 8));
}

TEST(OfflineDecode, TheConnectedEcuKeepsItsState)
{
    TestEnv env("ZED");
    // Each connected-ECU value is set apart from what AFTM holds, so any write into it by the
    // decoding would show.
    S.ChangeoverRevs = 1750;
    S.EcuVariant = 2;
    S.EcuFamily = 1;
    S.EcuIdCode = "ABCDE12R";
    S.EcuParams.SwitchoverVars[1].CurrentText = R8("1750");
    S.EcuParams.LambdaVars[0].EeAddr = 330;
    // Only the offline set is passed to the decoding.
    const OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("AFTM"), S.OfflineParams);
    EXPECT_EQ(d.ValCom[1].Text, R8("2000"));
    EXPECT_EQ(S.OfflineParams.SwitchoverVars[1].CurrentText, R8("2000"));
    EXPECT_EQ(S.ChangeoverRevs, 1750);
    EXPECT_EQ(S.EcuVariant, 2);
    EXPECT_EQ(S.EcuFamily, 1);
    EXPECT_EQ(S.EcuIdCode, "ABCDE12R");
    EXPECT_EQ(S.EcuParams.SwitchoverVars[1].CurrentText, R8("1750"));
    EXPECT_EQ(S.EcuParams.LambdaVars[0].EeAddr, 330);
}

TEST(OfflineDecode, AShortTextReadsZeroPastItsEnd)
{
    TestEnv env("ZED");
    ParamSet p;
    // 13 characters at two per byte cover bytes 0 to 5 and half of byte 6; the bytes beyond read
    // as zero.
    const OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("AFTM").left(13), p); // bytes 0..5 and half of 6
    EXPECT_EQ(d.ImageClass, 0);
    EXPECT_EQ(d.ValCom[1].Text, R8("0"));
    EXPECT_EQ(d.MotorinoTar[0], R8("95"));
    EXPECT_EQ(d.ValMin[3].Text, R8("10")); // 0 -> position 10
}

// The decoding read by control name: every listed control reads its own
// member, writing through the writable table changes that member, and a
// name no control of the editor has fails loudly.
TEST(OfflineDecode, MembersByControlName)
{
    TestEnv env("ZED");
    ParamSet p;
    OfflineDecoding d = DecodeOfflineImageText(OfflineFixture("SOEM"), p);
    const OfflineDecoding& shown = d;

    QSet<QString> names;
    // Keys are name[row,column], so a control listed twice in any of the four tables fails here.
    auto unique = [&](const ControlRef& c) {
        const QString key = QStringLiteral("%1[%2,%3]").arg(c.name).arg(c.row).arg(c.column);
        EXPECT_FALSE(names.contains(key)) << key.toStdString();
        names.insert(key);
    };
    for (const auto& f : OfflineBoxes(shown)) {
        unique(f.Control);
        // OfflineValue returns a number: box and cell texts are compared through vb::Val, and list
        // entries directly.
        EXPECT_EQ(OfflineValue(d, f.Control), vb::Val(f.Value.Text)) << f.Control.name.toStdString();
    }
    for (const auto& f : OfflineLists(shown)) {
        unique(f.Control);
        EXPECT_EQ(OfflineValue(d, f.Control), f.Value) << f.Control.name.toStdString();
    }
    for (const auto& f : OfflineCells(shown)) {
        unique(f.Control);
        EXPECT_EQ(OfflineValue(d, f.Control), vb::Val(f.Value)) << f.Control.name.toStdString();
    }
    for (const auto& f : OfflineLabels(shown)) {
        unique(f.Control);
        EXPECT_EQ(OfflineValue(d, f.Control), vb::Val(f.Value)) << f.Control.name.toStdString();
    }
    // The four tables together name 176 distinct controls.
    EXPECT_EQ(names.size(), 97 + 10 + 42 + 27);

    // Each name reaches the member the window shows in that control.
    for (auto& f : OfflineBoxes(d))
        f.Value.Text = f.Control.name;
    for (auto& f : OfflineLists(d))
        f.Value = 7;
    for (auto& f : OfflineCells(d))
        f.Value = QStringLiteral("%1 %2").arg(f.Control.row).arg(f.Control.column);
    EXPECT_EQ(d.ValCut[2].Text, "ValCut(2)");
    EXPECT_EQ(d.LabRPM[1].Text, "LabRPM(1)");
    EXPECT_EQ(d.T_LamSup[15].Text, "T_LamSup(15)");
    EXPECT_EQ(d.ValAuto[10].Text, "ValAuto(10)");
    EXPECT_EQ(d.ValEMU[1].Text, "ValEMU(1)");
    EXPECT_EQ(d.ValInibiz[1].Text, "ValInibiz(1)");
    EXPECT_EQ(d.StepCut, 7);
    EXPECT_EQ(d.ConfR, 7);
    EXPECT_EQ(d.Giri_STEP[8][1], "8 1");
    EXPECT_EQ(d.Pomp[5][0], "5 0");
    // LabRPM(0) is in no table, yet reads 0.
    EXPECT_EQ(OfflineValue(d, {"LabRPM(0)"}), 0) << "the fixed origin of the RPM axis";

    // These are refused: index 0 of ValCut, a misspelt name, RPM axis 5, an index on a list, a
    // missing or non-numeric index, map rows 0 and 9, column 2, pump row 6, and ValMin addressed
    // as a grid.
    const ControlRef unknown[] = {
        {"ValCut(0)"}, {"ValCutt(1)"}, {"LabRPM(5)"}, {"StepCut(1)"}, {"ValCut"}, {"ValCut(x)"},
        {"Giri_TPS", 0, 0}, {"Giri_TPS", 9, 0}, {"Pomp", 1, 2}, {"Pomp", 6, 0}, {"ValMin", 1, 0},
    };
    for (const ControlRef& c : unknown)
        EXPECT_THROW(OfflineValue(d, c), UnknownControl) << c.name.toStdString() << " " << c.row;
}

// Every name of the decoding's tables is a control of the editor window of
// the kind that shows it, in every edition.
TEST(OfflineDecode, EveryNameIsAControlOfTheEditor)
{
    for (const char* edition : {"", "ZED", "OEM", "LUMA"}) {
        SCOPED_TRACE(edition);
        TestEnv env(edition);
        MessaPOff w;
        const ControlBinder controls(&w);
        // A default decoding is enough, since the tables' names do not depend on the decoded
        // values.
        OfflineDecoding d;
        std::vector<ControlRef> refs;
        for (const auto& f : OfflineBoxes(d)) {
            EXPECT_TRUE(qobject_cast<QLineEdit*>(controls.Find(f.Control.name))) << f.Control.name.toStdString();
            refs.push_back(f.Control);
        }
        for (const auto& f : OfflineLists(d)) {
            QWidget* c = controls.Find(f.Control.name);
            // BarraMin is a scroll bar, so the lists may be either kind.
            EXPECT_TRUE(qobject_cast<QComboBox*>(c) || qobject_cast<QScrollBar*>(c)) << f.Control.name.toStdString();
            refs.push_back(f.Control);
        }
        for (const auto& f : OfflineCells(d)) {
            const QTableWidget* grid = controls.Grid(f.Control.name);
            // ASSERT returns from the whole test, so a missing grid ends the remaining editions
            // too.
            ASSERT_TRUE(grid) << f.Control.name.toStdString();
            EXPECT_LT(f.Control.row, grid->rowCount());
            refs.push_back(f.Control);
        }
        for (const auto& f : OfflineLabels(d)) {
            EXPECT_TRUE(controls.Find(f.Control.name)) << f.Control.name.toStdString();
            refs.push_back(f.Control);
        }
        // The binder is also given every name collected from the four tables at once.
        EXPECT_NO_THROW(controls.Check(refs));
        EXPECT_TRUE(controls.Find("LabRPM(0)"));
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
