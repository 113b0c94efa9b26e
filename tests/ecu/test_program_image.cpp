// What programming does to an archived image before it goes into the ECU:
// the stoichiometry repair, which images each ECU accepts and the changes an
// S_OEM ECU needs, and the numberplate as the ECU keeps it.
#include "ecu/ProgramImage.h"

#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

constexpr int kIdBytes[8] = {46, 47, 182, 183, 184, 250, 251, 368};

// An image of 512 bytes, byte i = i mod 251 (so neighbours differ), with the
// identification `id` (8 characters; "" leaves FF) and byte 319.
QByteArray Image(const QByteArray& id, int byte319 = 0)
{
    QByteArray bytes(512, '\0');
    for (int i = 0; i < 512; ++i)
        bytes[i] = char(i % 251);
    for (int k = 0; k < 8; ++k)
        bytes[kIdBytes[k]] = id.isEmpty() ? char(0xFF) : id.at(k);
    bytes[319] = char(byte319);
    bytes[88] = 0x30; // a sound stoichiometry: no repair
    bytes[89] = 0x31;
    return bytes.toHex().toUpper();
}

QByteArray ByteAt(const QByteArray& digits, int address)
{
    return digits.mid(2 * address, 2);
}

} // namespace

TEST(ProgramImage, AcceptanceByTheConnectedEcu)
{
    struct Case {
        int variant, family;
        const char* ecuId;
        QByteArray imageId;
        int byte319;
        bool accepted;
    };
    const Case cases[] = {
        {0, 0, "", "", 0, true},                // AFTM base takes an AFTM base image
        {0, 0, "", "SSSSSSSS", 0, false},       // ... not an S_OEM one
        {0, 0, "", "", 11, false},              // ... nor a light one
        {0, 1, "", "", 11, true},               // AFTM light takes a light image
        {0, 1, "", "", 0, false},
        {1, 0, "", "SSSSSSSS", 0, true},        // S_OEM: its own kind
        {1, 0, "", "", 0, true},                // ... or an AFTM image of its family
        {1, 0, "", "ABCDE07R", 0, false},       // ... never an OEM one
        {1, 0, "", "SSSSSSSS", 11, false},      // ... nor another family's
        {2, 0, "ABCDE07R", "ABCDE09R", 0, true}, // OEM: a newer version
        {2, 0, "ABCDE07R", "ABCDE07R", 0, true}, // ... or the same
        {2, 0, "ABCDE07R", "ABCDE05R", 0, false},
        {2, 0, "ABCDE07R", "ABCDF09R", 0, false},
        {2, 0, "ABCDE07R", "ABCDE09H", 0, false},
        {-1, 0, "", "", 0, false},              // no ECU read: never
    };
    for (const Case& c : cases) {
        QByteArray image = Image(c.imageId, c.byte319);
        const QByteArray before = image;
        const bool accepted = AdaptImageForEcu(image, c.variant, c.family, c.ecuId);
        EXPECT_EQ(accepted, c.accepted) << c.variant << " " << c.family << " " << c.imageId.constData() << " "
                                        << c.byte319;
        if (!accepted) {
            EXPECT_EQ(image, before) << "a refused image stays as it was";
        }
    }
}

TEST(ProgramImage, AnSOemEcuGetsItsIdentificationAndAnAftermarketImageItsMaps)
{
    // An AFTM image: identification "S", control mode FF, the standard
    // thresholds (80 lean, 81 rich) in every map cell.
    QByteArray image = Image("");
    const QByteArray lean = ByteAt(image, 80);
    const QByteArray rich = ByteAt(image, 81);
    ASSERT_TRUE(AdaptImageForEcu(image, 1, 0, "SSSSSSSS"));
    for (int a : kIdBytes)
        EXPECT_EQ(ByteAt(image, a), "53") << a;
    EXPECT_EQ(ByteAt(image, 255), "FF");
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(ByteAt(image, 330 + 2 * k), lean) << "lean cell " << k;
        EXPECT_EQ(ByteAt(image, 329 + 2 * k), rich) << "rich cell " << k;
    }

    // An S_OEM image keeps its maps and control mode.
    QByteArray own = Image("SSSSSSSS");
    const QByteArray original = own;
    ASSERT_TRUE(AdaptImageForEcu(own, 1, 0, "SSSSSSSS"));
    EXPECT_EQ(own, original);
}

TEST(ProgramImage, StoichiometryRepairedOnlyWhenTheLaterValuesAreFF)
{
    QByteArray image = Image("");
    image.replace(2 * 86, 8, "1020FF05");
    RepairStoichiometry(image);
    EXPECT_EQ(image.mid(2 * 86, 8), "20101010");

    image.replace(2 * 86, 8, "102033FF");
    RepairStoichiometry(image);
    EXPECT_EQ(image.mid(2 * 86, 8), "20101010");

    image.replace(2 * 86, 8, "10203340");
    RepairStoichiometry(image);
    EXPECT_EQ(image.mid(2 * 86, 8), "10203340");
}

TEST(ProgramImage, PlatePaddedToTenCharactersAsHex)
{
    EXPECT_EQ(PlateHexDigits("  AB12C "), "41423132432020202020");
    EXPECT_EQ(PlateHexDigits("ABCDEFGHIJKL"), "4142434445464748494A");
    EXPECT_EQ(PlateHexDigits(""), QByteArray(10, ' ').toHex().toUpper());
}

} // namespace TAVO_TEST_FILE
} // namespace
