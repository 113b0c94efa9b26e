// Storing a saved image under its card without the save window: the image
// read into the scratch file becomes the card's file and row, and whatever
// fails leaves the archive as it was.
#include "core/Archives.h"
#include "core/SharedApp.h"
#include "core/SharedState.h"
#include "ecu/EepromArchive.h"
#include "ecu/HexImage.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "support/FileSizeLimit.h"
#include "support/RefuseRows.h"
#include "support/TestEnv.h"

#include "ecu/ArchivedImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

namespace {

QByteArray imageFile(char fill)
{
    QByteArray bytes = ArchivedBytes();
    bytes[0] = fill;
    return ImageFileText(bytes.toHex().toUpper());
}

SavedCard card(const QString& year, bool overwrite)
{
    SavedCard c;
    c.boxes = {"Fiat", "Panda", year, "", "", "", "", "n"};
    c.make = "Fiat";
    c.model = "Panda";
    c.file = "AB12";
    c.overwrite = overwrite;
    c.tipoee = 1;
    return c;
}

class ImageStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
    }
    void TearDown() override
    {
        files::SetFaultInjector({});
        rs.Close();
        db.Close();
    }
    void scratch(const QByteArray& bytes) { env.writeFile("FILEEE1.APP", bytes); }
    ImageSaveResult store(const SavedCard& c)
    {
        return StoreSavedImage(db, rs, S.AppFolder, env.path("FILEEE1.APP"), c);
    }
    QStringList rows() { return ArchivedCardRows(db); }
    QString tvo() const { return env.path("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"); }

    TestEnv env;
    dao::Database db;
    dao::Recordset rs;
};

} // namespace

TEST_F(ImageStore, ANewCardIsAddedAndTheVehiclesCardOverwritten)
{
    scratch(imageFile('\x11'));
    ImageSaveResult r = store(card("1999", false));
    EXPECT_EQ(r.outcome, ImageSaveOutcome::Stored);
    EXPECT_TRUE(r.added);
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), imageFile('\x11'));
    EXPECT_FALSE(QFileInfo::exists(env.path("FILEEE1.APP"))) << "the scratch image goes once stored";
    EXPECT_EQ(rows(), QStringList{"Fiat|Panda|1999|AB12|1"});

    scratch(imageFile('\x22'));
    r = store(card("2020", true));
    EXPECT_EQ(r.outcome, ImageSaveOutcome::Stored);
    EXPECT_FALSE(r.added);
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), imageFile('\x22'));
    EXPECT_EQ(rows(), QStringList{"Fiat|Panda|2020|AB12|1"});
}

// The make and model folders of another letter case are the vehicle's
// folders (they are reused): the card takes their spelling, its blanks kept,
// so that it names its file as it stands. The file is the card's own name:
// one of another spelling there is no card's and stays.
TEST_F(ImageStore, FoldersOfAnotherLetterCaseGiveTheCardTheirSpelling)
{
    env.writeFile("ARCHIVI/EEPROM/FIAT/PANDA/ab12.tvo", "no card's");
    SavedCard c = card("1999", false);
    c.boxes[0] = QString("Fiat").leftJustified(50);
    scratch(imageFile('\x11'));
    ASSERT_EQ(store(c).outcome, ImageSaveOutcome::Stored);
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO"), imageFile('\x11'));
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/ab12.tvo"), "no card's");
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/Fiat")));
    EXPECT_EQ(rows(), QStringList{"FIAT|PANDA|1999|AB12|1"});
    dao::Recordset held;
    ASSERT_EQ(held.Open(db, "EEPROM"), dao::Error::None);
    EXPECT_EQ(held.Text("MARCA"), QString("FIAT").leftJustified(50));
}

// Cards that differ only in letter case, each with its own file: the save
// over the vehicle's card overwrites the card of the file it writes, and
// the other stays with its file.
TEST_F(ImageStore, AnOverwriteTakesTheCardOfItsOwnSpelling)
{
    for (const char* folder : {"FIAT/PANDA", "Fiat/Panda"})
        ASSERT_TRUE(QDir().mkpath(env.path(QString("ARCHIVI/EEPROM/") + folder)));
    for (const char* make : {"FIAT", "Fiat"}) {
        SavedCard c = card("1999", false);
        c.boxes[0] = c.make = make;
        c.boxes[1] = c.model = make == QString("FIAT") ? "PANDA" : "Panda";
        scratch(imageFile(make[1]));
        ASSERT_EQ(store(c).outcome, ImageSaveOutcome::Stored);
    }
    scratch(imageFile('\x22'));
    ASSERT_EQ(store(card("2020", true)).outcome, ImageSaveOutcome::Stored);
    EXPECT_EQ(rows(), (QStringList{"FIAT|PANDA|1999|AB12|1", "Fiat|Panda|2020|AB12|1"}));
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO"), imageFile('I'));
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), imageFile('\x22'));
}

// An image already where the save writes is written over only as the
// card's own (the card overwritten names it) or as the file no card names
// that the technician agreed to: a new card over any other file, or an
// overwrite whose card has gone since, stores nothing and leaves it.
TEST_F(ImageStore, AnImageNoCardNamesIsWrittenOverOnlyWhenAgreed)
{
    env.writeFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO", "no card's");
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "over a card gone since" : "a new card");
        scratch(imageFile('\x11'));
        const ImageSaveResult r = store(card("1999", overwrite));
        EXPECT_EQ(r.outcome, ImageSaveOutcome::NotStored);
        EXPECT_EQ(r.error, files::kPathAccess);
        EXPECT_EQ(r.failedFile, tvo());
        EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), "no card's");
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_EQ(env.readFile("FILEEE1.APP"), imageFile('\x11')) << "the scratch image stays";
    }
    SavedCard agreed = card("1999", false);
    agreed.agreedFile = tvo();
    ASSERT_EQ(store(agreed).outcome, ImageSaveOutcome::Stored);
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), imageFile('\x11'));
    EXPECT_EQ(rows(), QStringList{"Fiat|Panda|1999|AB12|1"});

    // Now the card's own: its overwrite needs no agreement, a new card of
    // the same name may not take it.
    scratch(imageFile('\x22'));
    SavedCard again = card("2020", false);
    again.agreedFile = tvo();
    EXPECT_EQ(store(again).outcome, ImageSaveOutcome::NotStored);
    ASSERT_EQ(store(card("2020", true)).outcome, ImageSaveOutcome::Stored);
    EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), imageFile('\x22'));
    EXPECT_EQ(rows(), QStringList{"Fiat|Panda|2020|AB12|1"});
}

TEST_F(ImageStore, AScratchFileWithoutAWholeImageStoresNothing)
{
    EXPECT_EQ(store(card("1999", false)).outcome, ImageSaveOutcome::NotWhole) << "no scratch file";
    const QByteArray half = imageFile('\x11').left(544);
    scratch(half);
    EXPECT_EQ(store(card("1999", false)).outcome, ImageSaveOutcome::NotWhole);
    EXPECT_EQ(env.readFile("FILEEE1.APP"), half);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/Fiat")));
}

TEST_F(ImageStore, WhatCannotBeStoredLeavesTheOlderImageAndCard)
{
    scratch(imageFile('\x11'));
    ASSERT_EQ(store(card("1999", false)).outcome, ImageSaveOutcome::Stored);
    const struct {
        const char* name;
        std::function<void()> fault;
        int error; // 0: any file error
    } cases[] = {
        {"the disk full", [] {
             files::SetFaultInjector([](const char* step, const QString& p) {
                 return qstrcmp(step, "write") == 0 && p.contains(".TVO") ? ENOSPC : 0;
             });
         }, files::kDiskFull},
        {"the disk full part-way", {}, 0},
        {"the row refused", [this] {
             // The archive refuses every change of a row from now on.
             rs.Close();
             db.Close();
             RefuseRowChanges(env.path("ARCHIVI/ARCHIVIO.MDB"), "EEPROM", "UPDATE");
             ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
             ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
         }, files::kFileErrorOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch(imageFile('\x22'));
        ImageSaveResult r;
        if (c.fault) {
            c.fault();
            r = store(card("2020", true));
        } else {
            // The new image's file may not grow past half an image.
            FileSizeLimit limit(544);
            r = store(card("2020", true));
        }
        files::SetFaultInjector({});
        EXPECT_EQ(r.outcome, ImageSaveOutcome::NotStored);
        if (c.error)
            EXPECT_EQ(r.error, c.error);
        else
            EXPECT_NE(r.error, 0);
        EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), imageFile('\x11'));
        EXPECT_EQ(rows(), QStringList{"Fiat|Panda|1999|AB12|1"});
        EXPECT_EQ(env.readFile("FILEEE1.APP"), imageFile('\x22')) << "the scratch image stays";
        EXPECT_EQ(QDir(env.path("ARCHIVI/EEPROM/Fiat/Panda")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"AB12.TVO"});
    }
}

// A new vehicle whose folder the full disk does not take: told as a full
// disk, with no card and no file.
TEST_F(ImageStore, AFolderTheDiskCannotTakeIsAFullDisk)
{
    scratch(imageFile('\x11'));
    files::SetFaultInjector([](const char* step, const QString& p) {
        return qstrcmp(step, "mkdir") == 0 && p.endsWith("Panda") ? ENOSPC : 0;
    });
    const ImageSaveResult r = store(card("1999", false));
    files::SetFaultInjector({});
    EXPECT_EQ(r.outcome, ImageSaveOutcome::NotStored);
    EXPECT_EQ(r.error, files::kDiskFull);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/Fiat/Panda")));
}

// A folder that cannot be written through is a failed write. At the name
// of the whole image, before the card is stored: nothing is stored, the
// older image and card stay, and the scratch image. Once the image has
// taken its place: the card is stored with it, and the save is told as
// put in place at the next start, with the file and the cause; that start
// keeps both.
TEST_F(ImageStore, AFolderThatCannotBeWrittenThroughIsAFailedWrite)
{
    scratch(imageFile('\x11'));
    ASSERT_EQ(store(card("1999", false)).outcome, ImageSaveOutcome::Stored);
    const QString folder = env.path("ARCHIVI/EEPROM/Fiat/Panda");
    const struct {
        const char* what;
        int failing; // the sync of the folder that fails: 1 the whole image's name, 2 its place
        CardFileOutcome held;
        QByteArray image;
        QString card;
    } cases[] = {
        {"at the whole image's name", 1, CardFileOutcome::NotStored, imageFile('\x11'), "Fiat|Panda|1999|AB12|1"},
        {"after the image took its place", 2, CardFileOutcome::FileAtStart, imageFile('\x22'),
         "Fiat|Panda|2020|AB12|1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scratch(imageFile('\x22'));
        auto syncs = std::make_shared<int>(0);
        files::SetFaultInjector([folder, syncs, failing = c.failing](const char* step, const QString& p) {
            return qstrcmp(step, "dirsync") == 0 && p == folder && ++*syncs == failing ? EIO : 0;
        });
        const ImageSaveResult r = store(card("2020", true));
        files::SetFaultInjector({});
        EXPECT_EQ(r.outcome, ImageSaveOutcome::NotStored);
        EXPECT_EQ(r.error, files::kDiskNotReady);
        EXPECT_EQ(r.failedFile, tvo());
        EXPECT_EQ(r.cardOutcome, c.held);
        EXPECT_EQ(env.readFile("FILEEE1.APP"), imageFile('\x22')) << "the scratch image stays";
        rs.Close();
        db.Close();
        EXPECT_TRUE(SettleCardFiles(S.AppFolder).notSettled.empty());
        ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        EXPECT_EQ(env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), c.image);
        EXPECT_EQ(rows(), QStringList{c.card});
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"AB12.TVO"});
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
