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

} // namespace TAVO_TEST_FILE
} // namespace
