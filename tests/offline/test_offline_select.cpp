// Choosing a vehicle in the offline editor on a real ARCHIVIO.MDB in the
// test's program folder: the list, the card, the image files found from the
// stored rows, and the refusals (no selection, missing or damaged file, a
// path that would leave the archive, an archive that cannot be opened).
#include "core/Archives.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineArchive.h"
#include "offline/OfflineFixtures.h"
#include "support/TestEnv.h"
#include "support/Typing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include "core/TabRows.h"
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedArchive);

using dao::Error;

namespace {

// One archive row as the tests give it. The year defaults to empty, which the Archive constructor
// stores as a null ANNO rather than an empty text.
struct Row {
    Row(const QString& make, const QString& model, const QString& file, const QVariant& type,
        const QString& year = QString())
        : make(make), model(model), file(file), type(type), year(year)
    {
    }
    QString make, model, file;
    // A QVariant, so a row can leave TIPOEE null (a default QVariant) as well as give a type text.
    QVariant type;
    QString year;
};

// A program folder with the EEPROM archive holding `rows`.
class Archive {
public:
    // The TestEnv for the edition is built first, then the EEPROM table of its ARCHIVIO.MDB gets
    // one record per row, in the given order. EXPECT is used rather than ASSERT because gtest's
    // fatal assertions only work in functions that return void.
    explicit Archive(const QString& edition, const std::vector<Row>& rows) : env(edition)
    {
        EXPECT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        dao::Database db;
        EXPECT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
        dao::Recordset rs;
        EXPECT_EQ(rs.Open(db, "EEPROM"), Error::None);
        for (const Row& r : rows) {
            rs.AddNew();
            rs.SetValue("MARCA", r.make);
            rs.SetValue("MODELLO", r.model);
            rs.SetValue("FILE", r.file);
            rs.SetValue("TIPOEE", r.type);
            // An empty year is stored as a null field, so the card tests see an empty year box.
            rs.SetValue("ANNO", r.year.isEmpty() ? QVariant() : QVariant(r.year));
            // Each row gets a note built from its FILE, which CardOfTheClickedEntry reads back on
            // the card.
            rs.SetValue("NOTE", QStringLiteral("notes of ") + r.file);
            EXPECT_EQ(rs.Update(), Error::None) << rs.LastMessage().toStdString();
        }
        // Both handles are closed before any window is built. ArchiveThatCannotBeOpened shows that
        // an archive held open elsewhere makes the window refuse it.
        rs.Close();
        db.Close();
    }
    // Put an image file under ARCHIVI/EEPROM.
    void image(const QString& relative, const QByteArray& bytes) const
    {
        // The path is relative to ARCHIVI/EEPROM, given as make/model/file.TVO, and is written in
        // exactly the letter case given.
        env.writeFile("ARCHIVI/EEPROM/" + relative, bytes);
    }
    // Returns the index of the first list entry whose text equals text exactly, or -1 when none
    // does; an empty list gives -1.
    int entry(const MessaPOff& w, const QString& text) const
    {
        for (int i = 0; i < w.ElencoEsi->count(); ++i)
            if (w.ElencoEsi->item(i)->text() == text)
                return i;
        return -1;
    }
    // A click on the entry of the shown window (its card comes up).
    void click(MessaPOff& w, const QString& text) const
    {
        // The window is shown and made active only when it is not visible yet, so repeated clicks
        // on one window do not show it again.
        if (!w.isVisible())
            ShowActive(&w);
        const int i = entry(w, text);
        // A missing entry stops the test here, and the message names the text looked for.
        ASSERT_GE(i, 0) << text.toStdString();
        ClickLine(w.ElencoEsi, i);
    }
    // The entry clicked, then Seleziona.
    void select(MessaPOff& w, const QString& text) const
    {
        // Seleziona acts on the entry the click made current, so the click must come first.
        click(w, text);
        Click(w.Seleziona);
    }
    TestEnv env;
};

QString padded(const QString& text, int length)
{
    return vb::FixedLength(text, length);
}

} // namespace

TEST(OfflineSelect, OneFileUnderTwoMakesOpensTwoImages)
{
    // Both rows point at AB123 under a different make and model, so each needs its own image file.
    // The first row keeps the mixed-case make Fiat, while the list shows FIAT.
    Archive a("ZED", {{"Fiat", "Punto", "AB123", QVariant()}, {"OPEL", "Corsa", "AB123", "1"}});
    a.image("Fiat/Punto/AB123.TVO", OfflineFixtureFile("AFTM"));
    a.image("OPEL/Corsa/AB123.TVO", OfflineFixtureFile("SOEM"));
    MessaPOff w;
    ASSERT_EQ(w.ElencoEsi->count(), 2);
    // The list shows the make in upper case and the model as stored. NomeEsi holds the file name
    // of the same line.
    EXPECT_EQ(w.ElencoEsi->item(0)->text(), "FIAT Punto");
    EXPECT_EQ(w.NomeEsi->item(0)->text(), "AB123");
    EXPECT_EQ(w.Segnalazione->text(), "");

    a.select(w, "FIAT Punto");
    EXPECT_EQ(w.Segnalazione->text(), "");
    // The image path is built from the stored spelling Fiat/Punto, not from the upper-case list
    // text.
    EXPECT_EQ(w.ImagePath, a.env.path("ARCHIVI/EEPROM/Fiat/Punto/AB123.TVO"));
    EXPECT_EQ(w.LabF->text(), w.ImagePath);
    EXPECT_EQ(w.ImageText, OfflineFixture("AFTM"));
    // ImageClass follows the file that was read: 0 for the AFTM fixture here, 1 for SOEM below.
    EXPECT_EQ(w.ImageClass, 0);
    // After a good selection the tabs replace the card, and Seleziona stays disabled.
    EXPECT_FALSE(w.Cartelle->isHidden());
    EXPECT_TRUE(w.Scheda->isHidden());
    EXPECT_FALSE(w.Seleziona->isEnabled());

    // Selecting the second entry on the same window replaces the image, the path and the class.
    a.select(w, "OPEL Corsa");
    EXPECT_EQ(w.ImagePath, a.env.path("ARCHIVI/EEPROM/OPEL/Corsa/AB123.TVO"));
    EXPECT_EQ(w.ImageClass, 1);
    EXPECT_EQ(w.ImageText, OfflineFixture("SOEM"));
}

TEST(OfflineSelect, CardOfTheClickedEntry)
{
    // Three rows in the plain edition, typed null, 2 and 5. The type-5 row is left out of the
    // list.
    Archive a("", {{"FIAT", "PUNTO", "AB123", QVariant(), "1999"},
                   {"Opel", "Corsa", "AB123", "2", "2004"},
                   {"LANCIA", "Y", "LY1", "5", "2001"}});
    MessaPOff w;
    ASSERT_EQ(w.ElencoEsi->count(), 2) << "a light-family row only in ZED";
    a.click(w, "OPEL Corsa");
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "Opel");
    EXPECT_EQ(w.Inf_Scheda[1]->text(), "Corsa");
    // The year box shows the stored ANNO. Box 3 has no stored value here and stays empty.
    EXPECT_EQ(w.Inf_Scheda[2]->text(), "2004");
    EXPECT_EQ(w.Inf_Scheda[3]->text(), "");
    EXPECT_EQ(w.Inf_Scheda[7]->text(), "notes of AB123");
    // Box 8 shows the FILE and box 7 the NOTE that the Archive constructor wrote.
    EXPECT_EQ(w.Inf_Scheda[8]->text(), "AB123");
    EXPECT_EQ(w.T_E->text(), "OEM");
    a.click(w, "FIAT PUNTO");
    EXPECT_EQ(w.Inf_Scheda[2]->text(), "1999");
    EXPECT_EQ(w.T_E->text(), "AFTM");

    // A row deleted meanwhile: the card stays.
    dao::Database db;
    // The Opel row is deleted through a separate handle while the window stays open. The seek
    // finds the first AB123 record by the PER_FILE index, and the loop walks on to the Opel
    // record, since both rows share that file.
    ASSERT_EQ(db.OpenDatabase(a.env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), Error::None);
    ASSERT_EQ(rs.SetIndex("PER_FILE"), Error::None);
    ASSERT_EQ(rs.Seek(dao::SeekOp::Equal, {"AB123"}), Error::None);
    while (!rs.Eof() && rs.Text("MARCA") != "Opel")
        rs.MoveNext();
    ASSERT_EQ(rs.Delete(), Error::None);
    rs.Close();
    db.Close();
    // The click now finds no row, so the card keeps the FIAT row shown before instead of being
    // cleared.
    a.click(w, "OPEL Corsa");
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "FIAT");
    // ArchiveDb is expected to be closed again once the card has been read.
    EXPECT_FALSE(S.ArchiveDb.IsOpen());
}

TEST(OfflineSelect, LightRowsOnlyInZed)
{
    // The same three rows are tried in each edition. Types 5 and 6 are listed only in ZED and type
    // 0 in all three, so the OEM and plain counts are 1.
    for (const char* edition : {"ZED", "OEM", ""}) {
        Archive a(edition, {{"LANCIA", "Y", "LY1", "5"}, {"FIAT", "UNO", "F1", "6"}, {"FORD", "KA", "K1", "0"}});
        a.image("LANCIA/Y/LY1.TVO", OfflineFixtureFile("AFTM"));
        MessaPOff w;
        const bool zed = QString(edition) == "ZED";
        EXPECT_EQ(w.ElencoEsi->count(), zed ? 3 : 1) << edition;
        if (zed) {
            a.select(w, "LANCIA Y");
            EXPECT_EQ(w.Segnalazione->text(), "");
            EXPECT_FALSE(w.Cartelle->isHidden());
        }
    }
}

// A card stored padded opens its own file, at the spelling its trimmed
// values give: a file of another spelling is no card's own (cards that
// differ only in letter case each have their own file).
TEST(OfflineSelect, RowsStoredPaddedOpenTheirOwnFileOnly)
{
    // The archive save stores the card boxes left-aligned, filled with blanks.
    Archive a("OEM", {{padded("Renault", 50), padded("Clio", 50), padded("PAD1", 10), "0"}});
    // This file has the same names in a different letter case, so the card must not open it.
    a.image("RENAULT/clio/pad1.tvo", OfflineFixtureFile("SOEM"));
    MessaPOff w;
    ASSERT_EQ(w.ElencoEsi->count(), 1);
    EXPECT_EQ(w.ElencoEsi->item(0)->text(), "RENAULT Clio");
    a.click(w, "RENAULT Clio");
    // The card box keeps the blanks the row was stored with; only the list text and the file path
    // use trimmed values.
    EXPECT_EQ(w.Inf_Scheda[0]->text(), padded("Renault", 50)) << "the card shows what is stored";
    Click(w.Seleziona);
    // With no file at the trimmed spelling, Seleziona shows the Txt(313) message and sets no path.
    EXPECT_EQ(w.Segnalazione->text(), Txt(313));
    EXPECT_TRUE(w.ImagePath.isEmpty());

    // A file now exists at exactly the trimmed stored spelling Renault/Clio/PAD1, so the same
    // entry opens it.
    a.image("Renault/Clio/PAD1.TVO", OfflineFixtureFile("SOEM"));
    a.select(w, "RENAULT Clio");
    EXPECT_EQ(w.Segnalazione->text(), "");
    EXPECT_EQ(w.ImagePath, a.env.path("ARCHIVI/EEPROM/Renault/Clio/PAD1.TVO"));
    EXPECT_EQ(w.ImageClass, 1);
    EXPECT_FALSE(w.Salva->isHidden());
}

TEST(OfflineSelect, TwoEqualRowsOpenTheFirst)
{
    Archive a("ZED", {{"FIAT", "UNO", "X1", "0"}, {"FIAT", "UNO", "X1", "1"}});
    a.image("FIAT/UNO/X1.TVO", OfflineFixtureFile("AFTM"));
    MessaPOff w;
    ASSERT_EQ(w.ElencoEsi->count(), 2);
    ShowActive(&w);
    // Clicking the second line still brings up the card of the first matching row.
    ClickLine(w.ElencoEsi, 1);
    EXPECT_EQ(w.T_E->text(), "AFTM") << "the first row in index order";
    Click(w.Seleziona);
    // ImageClass comes from the image file, which both rows share.
    EXPECT_EQ(w.ImageClass, 0);
}

TEST(OfflineSelect, Refusals)
{
    // One good row plus one row for each refusal. Each make, model and FILE names the kind of file
    // or path that row is given.
    Archive a("ZED", {{"FIAT", "PUNTO", "AB123", "0"},
                      {"FIAT", "TIPO", "GONE", "0"},
                      {"FIAT", "SHORT", "S31", "0"},
                      {"FIAT", "NOTHEX", "NH", "0"},
                      {"FIAT", "LONG", "L33", "0"},
                      {"FIAT", "UP", "../X", "0"},
                      {"FIAT", "UPW", "..\\X", "0"},
                      {"..", "UP", "X", "0"}});
    a.image("FIAT/PUNTO/AB123.TVO", OfflineFixtureFile("AFTM"));
    const QByteArray good = OfflineFixtureFile("SOEM");
    // SHORT keeps only the first 31*34 bytes of a good image.
    a.image("FIAT/SHORT/S31.TVO", good.left(31 * 34));
    QByteArray notHex = good;
    // NOTHEX is a good image with one byte replaced by the letter G, which is not a hex digit.
    notHex[5 * 34 + 7] = 'G';
    a.image("FIAT/NOTHEX/NH.TVO", notHex);
    // LONG is a good image followed by a further 34 bytes of it.
    a.image("FIAT/LONG/L33.TVO", good + good.left(34));
    // Where a path that climbs out would lead.
    a.image("FIAT/X.TVO", good);
    a.env.writeFile("ARCHIVI/X.TVO", good);

    MessaPOff w;
    // A good image is opened first, so each refusal below can be seen to clear what it left
    // behind.
    a.select(w, "FIAT PUNTO");
    ASSERT_EQ(w.ImageText, OfflineFixture("AFTM"));
    ASSERT_FALSE(w.ValLam[0]->text().trimmed().isEmpty());

    struct Case {
        const char* entry;
        const char* text;
    } cases[] = {
        {"FIAT TIPO", "EEPROM file: not found!"},
        {"FIAT SHORT", "The file is not an EEPROM image!"},
        {"FIAT NOTHEX", "The file is not an EEPROM image!"},
        {"FIAT LONG", "The file is not an EEPROM image!"},
        {"FIAT UP", "EEPROM file: not found!"},
        {"FIAT UPW", "EEPROM file: not found!"},
        {".. UP", "EEPROM file: not found!"},
    };
    // Each case runs on the window left by the previous one, so the first case follows the good
    // image and each later one follows a refusal.
    for (const Case& c : cases) {
        a.select(w, c.entry);
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(w.Segnalazione->text(), c.text);
        // Nothing of the vehicle opened before is left, nor any path.
        EXPECT_TRUE(w.ImageText.isEmpty());
        EXPECT_TRUE(w.ImagePath.isEmpty());
        EXPECT_TRUE(w.LabF->text().isEmpty());
        EXPECT_TRUE(w.ValLam[0]->text().isEmpty());
        EXPECT_TRUE(w.InfCentra[0]->text().isEmpty());
        EXPECT_TRUE(w.Cartelle->isHidden());
        // A refusal brings back the vehicle choice: the card is shown, Seleziona is usable and
        // Stampa is hidden.
        EXPECT_FALSE(w.Scheda->isHidden());
        EXPECT_TRUE(w.Seleziona->isEnabled() && !w.Seleziona->isHidden());
        EXPECT_TRUE(w.Stampa->isHidden());
        EXPECT_FALSE(S.ArchiveDb.IsOpen());
    }
    // A good image after them is shown whole again.
    a.select(w, "FIAT PUNTO");
    // The refusals leave nothing behind that stops a later good selection from decoding in full.
    EXPECT_EQ(w.ImageText, OfflineFixture("AFTM"));
    EXPECT_FALSE(w.ValLam[0]->text().trimmed().isEmpty());
}

TEST(OfflineSelect, NoEntryToSelect)
{
    Archive a("ZED", {});
    MessaPOff w;
    ShowActive(&w);
    ASSERT_EQ(w.ElencoEsi->count(), 0);
    // With no current entry, Seleziona only shows its message and opens no tabs.
    Click(w.Seleziona);
    EXPECT_EQ(w.Segnalazione->text(), "Select a vehicle from the list!");
    EXPECT_TRUE(w.Cartelle->isHidden());
}

TEST(OfflineSelect, ArchiveThatCannotBeOpened)
{
    Archive a("ZED", {{"FIAT", "PUNTO", "AB123", "0"}});
    a.image("FIAT/PUNTO/AB123.TVO", OfflineFixtureFile("AFTM"));
    MessaPOff w;
    ASSERT_EQ(w.ElencoEsi->count(), 1);

    // Another program holds the archive.
    dao::Database other;
    // A second open handle on the same file makes the window's own access to the archive fail.
    ASSERT_EQ(other.OpenDatabase(a.env.path("ARCHIVI/ARCHIVIO.MDB")), Error::None);
    a.click(w, "FIAT PUNTO");
    EXPECT_EQ(w.Segnalazione->text(), "Origin disk: damaged or protected!");
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "");
    Click(w.Seleziona);
    EXPECT_EQ(w.Segnalazione->text(), "Origin disk: damaged or protected!");
    EXPECT_TRUE(w.Cartelle->isHidden());
    EXPECT_TRUE(w.ImageText.isEmpty());

    // The listing itself.
    MessaPOff second;
    // A window built while the archive is held lists nothing and shows the same message at load.
    EXPECT_EQ(second.ElencoEsi->count(), 0);
    EXPECT_EQ(second.Segnalazione->text(), "Origin disk: damaged or protected!");
    other.Close();
    // Once the other handle is closed, Seleziona on the first window works, using the entry still
    // current from the earlier click.
    Click(w.Seleziona);
    EXPECT_EQ(w.Segnalazione->text(), "");
    EXPECT_EQ(w.ImageText, OfflineFixture("AFTM"));
}

TEST(OfflineSelect, DoubleClickAndF1Select)
{
    Archive a("ZED", {{"FIAT", "PUNTO", "AB123", "0"}});
    a.image("FIAT/PUNTO/AB123.TVO", OfflineFixtureFile("AFTM"));
    {
        MessaPOff w;
        ShowActive(&w);
        QListWidget* list = w.ElencoEsi;
        // The clicks go to the centre of the first entry's rectangle in the viewport, which
        // receives the list's mouse events.
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(w.Cartelle->isHidden());
    }
    {
        MessaPOff w;
        ShowActive(&w);
        ClickLine(w.ElencoEsi, 0);
        // F1 on the focused list selects just as Seleziona does.
        QTest::keyClick(w.ElencoEsi, Qt::Key_F1);
        EXPECT_FALSE(w.Cartelle->isHidden());
        EXPECT_EQ(w.ImageText, OfflineFixture("AFTM"));
    }
}

TEST(OfflineSelect, LookupsWithoutTheWindow)
{
    // The first row is stored with blanks around its values; the second differs from it only in
    // letter case.
    Archive a("ZED", {{"FIAT ", " PUNTO", "AB123 ", "0"}, {"Fiat", "Punto", "ab123", "0"}});
    a.image("FIAT/PUNTO/AB123.TVO", OfflineFixtureFile("AFTM"));
    QString path;
    // The lookup matches the blank-padded row by its trimmed values and returns the path of the
    // existing file.
    EXPECT_EQ(FindVehicleImage("FIAT", "PUNTO", "AB123", path), ArchiveLookup::Found);
    EXPECT_EQ(path, a.env.path("ARCHIVI/EEPROM/FIAT/PUNTO/AB123.TVO"));
    // The card of the other spelling: its own file is not there, whatever
    // stands in another letter case.
    EXPECT_EQ(FindVehicleImage("Fiat", "Punto", "ab123", path), ArchiveLookup::NotFound);
    // A NotFound result still sets path to where the file would be, at the spelling asked for.
    EXPECT_EQ(path, a.env.path("ARCHIVI/EEPROM/Fiat/Punto/ab123.TVO"));
    EXPECT_EQ(FindVehicleImage("FIAT", "PANDA", "AB123", path), ArchiveLookup::NotFound);
    // Neither another model nor a shorter file name finds anything.
    EXPECT_EQ(FindVehicleImage("FIAT", "PUNTO", "AB12", path), ArchiveLookup::NotFound);
    QByteArray digits;
    EXPECT_EQ(ReadImageDigits(a.env.path("ARCHIVI/EEPROM/FIAT/PUNTO/AB123.TVO"), digits), ImageRead::Ok);
    EXPECT_EQ(digits.size(), 1024);
    // A file that does not exist is reported as Unreadable.
    EXPECT_EQ(ReadImageDigits(a.env.path("nothing.TVO"), digits), ImageRead::Unreadable);
    QFile::remove(a.env.path("ARCHIVI/ARCHIVIO.MDB"));
    // With the archive file removed, the lookup reports Unavailable rather than NotFound.
    EXPECT_EQ(FindVehicleImage("FIAT", "PUNTO", "AB123", path), ArchiveLookup::Unavailable);
}

} // namespace TAVO_TEST_FILE
} // namespace
