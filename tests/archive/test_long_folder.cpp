// A program folder with a long path (163 characters or more, whatever the
// scratch folder's own length): the backup and restore windows still fit an
// 800 pixel screen in every language, and their drive list shows the folder
// fitted to its width in the window's own font, its middle giving way,
// rather than widening the window or shrinking its letters.
#include "archive/FolderPicker.h"
#include "archive/Ripri.h"
#include "archive/RipriP.h"
#include "archive/Salvat.h"
#include "archive/SalvatP.h"
#include "core/SharedApp.h"
#include "support/Clicks.h"
#include "support/TestEnv.h"

#include "archive/ArchiveFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

using namespace archivetest;

TEST(LongProgramFolder, BackupAndRestoreWindowsFitTheScreen)
{
    TestEnv env;
    QString folder = env.folder() + "/";
    const QString name = "ORZ tavo program folder of the workshop";
    while (folder.size() + name.size() + 12 < 163)
        folder += QStringLiteral("level%1/").arg(folder.size());
    if (folder.size() + name.size() < 163)
        folder += QString(std::max<qsizetype>(1, 163 - folder.size() - name.size() - 1), 'x') + "/";
    folder += name;
    ASSERT_GE(folder.size(), 163);
    ASSERT_TRUE(QDir().mkpath(folder + "/ARCHIVI"));
    S.AppFolder = folder;

    struct Case {
        const char* name;
        std::function<TavoDialog*()> open;
        std::function<DriveList*(TavoDialog*)> drives;
    };
    const Case cases[] = {
        {"restore", [] { return new Ripri(); }, [](TavoDialog* w) { return static_cast<Ripri*>(w)->DiscoDest; }},
        {"partial restore", [] { return new RipriP(); },
         [](TavoDialog* w) { return static_cast<RipriP*>(w)->DiscoDest; }},
        {"backup", [] { return new Salvat(); }, [](TavoDialog* w) { return static_cast<Salvat*>(w)->DiscoDest; }},
        {"partial backup", [] { return new SalvatP(); },
         [](TavoDialog* w) { return static_cast<SalvatP*>(w)->DiscoDest; }},
    };
    for (int language = 1; language <= 4; ++language) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(language));
            S.LanguageIndex = language;
            for (int kind : {1, 2}) {
                S.ArchiveKind = kind;
                std::unique_ptr<TavoDialog> w(ShowActive(c.open()));
                EXPECT_LE(w->frameGeometry().width(), 800) << "kind " << kind;
                DriveList* drives = c.drives(w.get());
                ASSERT_EQ(drives->Drive(), folder);
                // What the list shows of the folder, in the window's font:
                // its start and its end, its own name whole where the
                // list's field holds it, within the field.
                EXPECT_EQ(QFontInfo(drives->font()).pixelSize(), QFontInfo(w->font()).pixelSize());
                const QString shown = drives->ShownText();
                QStyleOptionComboBox opt;
                opt.initFrom(drives);
                const QRect field =
                    drives->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, drives);
                const QFontMetrics metrics = drives->fontMetrics();
                EXPECT_LE(metrics.horizontalAdvance(shown), field.width()) << shown.toStdString();
                const qsizetype gap = shown.indexOf(QChar(0x2026));
                ASSERT_GT(gap, 0) << shown.toStdString();
                EXPECT_TRUE(folder.startsWith(shown.left(gap))) << shown.toStdString();
                EXPECT_TRUE(folder.endsWith(shown.mid(gap + 1))) << shown.toStdString();
                if (metrics.horizontalAdvance(QChar(0x2026) + QString("/") + name) < field.width() - 2) {
                    EXPECT_TRUE(shown.endsWith("/" + name)) << shown.toStdString();
                }
            }
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
