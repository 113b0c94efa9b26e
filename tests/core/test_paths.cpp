// Names that become parts of a path.
#include "core/Paths.h"
#include "support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

TEST(Paths, SafeComponents)
{
    // Spaces and dots inside a name are allowed.
    for (const char* good : {"FIAT", "Punto 1.2", "AB123CD", "a-b_c", "x.TVO"})
        EXPECT_TRUE(IsSafePathComponent(good)) << good;
    // Refused names include empty and dot names, separators, a drive colon, wildcard and redirect
    // characters, and a leading or trailing blank or dot.
    for (const char* bad : {"", ".", "..", "../X", "a/b", "a\\b", "C:", "a*", "a?", "\"a\"", "a<", "a>", "a|b",
                            " lead", "trail ", ".hidden", "dot.", "tab\tname"})
        EXPECT_FALSE(IsSafePathComponent(bad)) << bad;
    // Control characters are refused too.
    EXPECT_FALSE(IsSafePathComponent(QString("a") + QChar(0x01)));
}

TEST(Paths, PathUnderFindsExistingFoldersRegardlessOfCase)
{
    TestEnv env;
    QDir(env.folder()).mkpath("ARCHIVI/EEPROM/Fiat/Punto");
    const QString base = env.path("ARCHIVI/EEPROM");
    // Existing folders are matched regardless of case and take their spelling on disk. Missing
    // parts are kept as given.
    EXPECT_EQ(PathUnder(base, {"FIAT", "PUNTO", "AB12.TVO"}), base + "/Fiat/Punto/AB12.TVO");
    EXPECT_EQ(PathUnder(base, {"Lancia", "Y"}), base + "/Lancia/Y");
    // An unsafe part or an empty list gives "".
    EXPECT_EQ(PathUnder(base, {"..", "X"}), "");
    EXPECT_EQ(PathUnder(base, {"FIAT", "../../CONFIG.INI"}), "");
    EXPECT_EQ(PathUnder(base, {}), "");
}

TEST(Paths, PathUnderTheRoot)
{
    // The base may be the root itself. ".." under it is still refused.
    EXPECT_EQ(PathUnder("/", {"tmp"}), QDir(QDir::rootPath()).filePath("tmp"));
    EXPECT_EQ(PathUnder("/", {".."}), "");
}

} // namespace TAVO_TEST_FILE
} // namespace
