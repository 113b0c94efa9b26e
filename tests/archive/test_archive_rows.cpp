// Finding a card's own file without a window: the look-alike card whose
// own file a disk that takes names differing only in letter case for one
// name gives the card asked about, and an archive that cannot be read to
// know it.
#include "archive/ArchiveRows.h"
#include "archive/CardFiles.h"
#include "core/Archives.h"
#include "core/SharedProcs.h"
#include "platform/Files.h"
#include "support/TestEnv.h"

#include "archive/ArchiveData.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
namespace TAVO_TEST_FILE {

using namespace archivetest;

// Fiat/Panda/X1 beside FIAT/PANDA/X1, links standing in for a disk that
// takes such names for one name: the first card's own file is the
// second's. Read, the archive names that card; an archive that cannot be
// read (its index of plates gone) never answers that no card owns the
// file, so nothing is written over it: the save is told not stored, with
// the archive and the cause.
TEST(LookAlike, AnArchiveThatCannotBeReadNeverAnswersThatNoCardOwnsTheFile)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(env.folder(), "ARCHIVIO.MDB"));
    const QString archive = env.path("ARCHIVI/ARCHIVIO.MDB");
    AddRows(archive, "EEPROM",
            {{{"MARCA", "Fiat"}, {"MODELLO", "Panda"}, {"FILE", "X1"}},
             {{"MARCA", "FIAT"}, {"MODELLO", "PANDA"}, {"FILE", "X1"}}});
    env.writeFile("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO", "FIAT's image");
    ASSERT_TRUE(QFile::link("FIAT", env.path("ARCHIVI/EEPROM/Fiat")));
    ASSERT_TRUE(QFile::link("PANDA", env.path("ARCHIVI/EEPROM/FIAT/Panda")));
    const QString path = env.path("ARCHIVI/EEPROM/Fiat/Panda/X1.TVO");
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "read" : "not read");
        if (!readable) {
            sqlite3* h = nullptr;
            ASSERT_EQ(sqlite3_open(archive.toUtf8().constData(), &h), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(h, "DROP INDEX \"EEPROM.PER_FILE\"", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(h);
        }
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(archive), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        int error = -1;
        const QString owner = LookAlikeOwningFile(rs, env.folder(), 1, "Fiat", "Panda", "X1", path, error);
        const QString text = LookAlikeOwnsFileText(rs, env.folder(), 1, "Fiat", "Panda", "X1", path, archive, 695);
        if (readable) {
            EXPECT_EQ(owner, "FIAT PANDA X1");
            EXPECT_EQ(error, 0);
            EXPECT_EQ(text, Txt(844) + "\nFIAT PANDA X1\n" + BoxPathLine(path));
        } else {
            EXPECT_EQ(owner, "");
            EXPECT_EQ(error, files::kFileErrorOther);
            EXPECT_EQ(text, NotWrittenFileText(695, archive, files::kFileErrorOther));
        }
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
