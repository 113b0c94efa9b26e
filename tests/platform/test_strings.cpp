// The string table: four blocks with the same ids, and every id the code
// asks for present in all of them.
#include "platform/Resources.h"
#include "support/TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {
QSet<int> baseIdsInBlock(int block)
{
    const MissingTextsAsked probing; // most ids hold no text
    QSet<int> ids;
    for (int id = 101; id <= 999; ++id)
        if (!ResText(id + block * 1000).isEmpty())
            ids.insert(id);
    return ids;
}
} // namespace

TEST(StringTable, FourBlocksHoldTheSameIds)
{
    const QSet<int> english = baseIdsInBlock(3);
    ASSERT_GT(english.size(), 400);
    for (int block = 0; block < 3; ++block)
        EXPECT_EQ(baseIdsInBlock(block), english) << "block " << block + 1;
}

TEST(StringTable, EveryIdTheCodeUsesExists)
{
    // Txt(N), Txt(N + k), Say(N), Ask(N, ...) and Tell(N, ...) name a base id
    // literally.
    const QRegularExpression call(R"(\b(?:Txt|Say|Ask|Tell)\((\d{3})\b)");
    int found = 0;
    for (const char* dir : {"core", "live", "ecu", "tuning", "settings", "archive", "memview", "offline", "app"}) {
        QDirIterator it(QString(TAVO_SOURCE_DIR) + "/" + dir, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const int id = m.next().captured(1).toInt();
                ++found;
                for (int block = 0; block < 4; ++block)
                    EXPECT_FALSE(ResText(id + block * 1000).isEmpty())
                        << "text " << id << " missing in block " << block + 1 << " (" << f.fileName().toStdString() << ")";
            }
        }
    }
    EXPECT_GT(found, 3);
}

// The delete window asks whether to delete the vehicle's file (332, 607);
// when the archive of vehicles cannot be read again after a failed delete,
// it says so (913, 937). Each language names that archive in words the
// question does not use for the file, so that the technician does not take
// the archive for the file he chose to delete.
TEST(StringTable, TheDeleteWindowNamesTheArchiveApartFromTheFile)
{
    const struct {
        int block;
        const char* archive;
    } names[] = {{0, "l'archivio"}, {1, "l'archive"}, {2, "el archivo de vehículos"}, {3, "the archive"}};
    for (const auto& n : names) {
        const QString archive = QString::fromUtf8(n.archive);
        SCOPED_TRACE(n.block + 1);
        for (int id : {913, 937})
            EXPECT_TRUE(ResText(id + n.block * 1000).contains(archive)) << id;
        for (int id : {332, 607})
            EXPECT_FALSE(ResText(id + n.block * 1000).contains(archive)) << id;
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
