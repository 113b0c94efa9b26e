// The partial backup: the list and its filter, the card, the refusals, and
// runs that save the ticked vehicles, replace an earlier backup or fail.
#include "archive/ArchiveRows.h"
#include "archive/FolderPicker.h"
#include "archive/SalvatP.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/Timers.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/TestEnv.h"

#include "archive/ArchiveFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sqlite3.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedArchive);

using namespace archivetest;

namespace {

QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Tick entry `text` of the window's list (a click on it).
void tick(SalvatP& w, const QString& text)
{
    const auto found = w.ElencoEsi->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    w.ClickEntry(w.ElencoEsi->row(found.first()));
}

class PartialBackup : public ArchiveRunTest {
protected:
    QString dest(const QString& rel = {}) const { return rel.isEmpty() ? out.path() : out.path() + "/" + rel; }

    // The second row of the EEPROM archive, which holds `value` in `field`,
    // deleted behind the window's back (another program's doing).
    void deleteSecondRow(const char* field, const char* value)
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(eeprom()), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        ASSERT_EQ(rs.MoveNext(), dao::Error::None);
        ASSERT_EQ(rs.Value(field), value);
        ASSERT_EQ(rs.Delete(), dao::Error::None);
    }

    // A backup of the entries `ticked` (with AFTM listed) to `destination`;
    // the window's text.
    QString run(int kind, const QStringList& ticked, const QString& destination)
    {
        S.ArchiveKind = kind;
        SalvatP w;
        ShowActive(&w);
        w.TipoFS[0]->click();
        for (const QString& t : ticked)
            tick(w, t);
        typeDestination(w, destination);
        QTest::mouseClick(w.Salva, Qt::LeftButton);
        ExpectRunEnded(w);
        return Said(w.Segnalazione);
    }

    // The destination typed over the folder the box offers, as the
    // technician types it.
    static void typeDestination(SalvatP& w, const QString& destination)
    {
        QTest::mouseClick(w.NomeFileS, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), w.NomeFileS);
        QTest::keyClick(w.NomeFileS, Qt::Key_Home);
        QTest::keyClick(w.NomeFileS, Qt::Key_End, Qt::ShiftModifier);
        if (destination.isEmpty())
            QTest::keyClick(w.NomeFileS, Qt::Key_Delete);
        QTest::keyClicks(w.NomeFileS, destination);
        ASSERT_EQ(w.NomeFileS->text(), destination);
    }

    QTemporaryDir out;
};

Row vehicle(const char* make, const char* model, const char* file, const QVariant& tipoee = "0")
{
    Row r{{"MARCA", make}, {"MODELLO", model}, {"FILE", file}};
    if (tipoee.isValid())
        r["TIPOEE"] = tipoee;
    return r;
}

} // namespace

TEST_F(PartialBackup, TheFilterChoosesTheListedRows)
{
    AddRows(eeprom(), "EEPROM",
            {vehicle("fiat", " Punto ", "A0", "0"), vehicle("FIAT", "Panda", "AN", QVariant()),
             vehicle("FORD", "Ka", "A9", "9"), vehicle("LANCIA", "Y", "S1", "1"), vehicle("OPEL", "Corsa", "O2", "2"),
             vehicle("ALFA", "147", "L5", "5"), vehicle("BMW", "320", "L6", "6"), vehicle("AUDI", "A4", "L7", "7"),
             {{"MODELLO", "NoMake"}, {"FILE", "X"}}});
    struct Case {
        bool zed;
        std::array<bool, 3> variants;
        std::array<bool, 2> families;
        QStringList listed;
    };
    const Case cases[] = {
        {false, {false, false, false}, {true, false}, {}},
        {false, {true, false, false}, {true, false}, {"FIAT Punto", "FIAT Panda", "FORD Ka"}},
        {false, {false, true, true}, {true, false}, {"LANCIA Y", "OPEL Corsa"}},
        {true, {true, true, true}, {false, true}, {"ALFA 147", "AUDI A4", "BMW 320"}},
        {true, {true, false, false}, {true, true}, {"ALFA 147", "FIAT Punto", "FIAT Panda", "FORD Ka"}},
        {true, {true, true, true}, {false, false}, {}},
    };
    for (const Case& c : cases) {
        S.EditionZed = c.zed;
        S.ArchiveKind = 1;
        SalvatP w;
        EXPECT_EQ(w.BoxTK->isHidden(), !c.zed);
        EXPECT_TRUE(w.TipoK[0]->isChecked() && !w.TipoK[1]->isChecked());
        EXPECT_EQ(w.ElencoEsi->count(), 0) << "nothing listed at load";
        for (int i = 0; i < 3; ++i)
            if (c.variants[i])
                w.TipoFS[i]->click();
        for (int i = 0; i < 2; ++i)
            if (w.TipoK[i]->isChecked() != c.families[i])
                w.TipoK[i]->click();
        EXPECT_EQ(entries(w.ElencoEsi), c.listed) << c.zed << c.variants[0] << c.variants[1] << c.variants[2];
        EXPECT_EQ(w.NomeEsi->count(), c.listed.size());
        EXPECT_EQ(w.Segnalazione->text(), "");
    }
}

TEST_F(PartialBackup, TheCardAndAFilterClickDroppingTicks)
{
    AddRows(eeprom(), "EEPROM",
            {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"ANNO", "2004"}, {"NOTE", " as stored "},
              {"FILE", "P1"}, {"TIPOEE", "1"}},
             vehicle("FIAT", "Panda", "P2")});
    S.ArchiveKind = 1;
    SalvatP w;
    w.TipoFS[0]->click();
    w.TipoFS[1]->click();
    ASSERT_EQ(entries(w.ElencoEsi), (QStringList{"FIAT Panda", "FIAT Punto"}));
    EXPECT_EQ(entries(w.NomeEsi), (QStringList{"P2", "P1"}));
    tick(w, "FIAT Punto");
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "FIAT");
    EXPECT_EQ(w.Inf_Scheda[2]->text(), "2004");
    EXPECT_EQ(w.Inf_Scheda[7]->text(), " as stored ");
    EXPECT_EQ(w.Inf_Scheda[8]->text(), "P1");
    EXPECT_EQ(w.Inf_Scheda[3]->text(), "") << "Null shows empty";
    EXPECT_EQ(w.T_E->text(), "S_OEM");
    EXPECT_FALSE(S.ArchiveDb.IsOpen());
    tick(w, "FIAT Punto"); // the tick taken away
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "");
    EXPECT_EQ(w.T_E->text(), "");

    tick(w, "FIAT Panda");
    tick(w, "FIAT Punto");
    EXPECT_EQ(w.TickedEntries().size(), 2u);
    w.TipoFS[2]->click();
    EXPECT_TRUE(w.TickedEntries().empty()) << "a refill drops every tick";
    EXPECT_EQ(w.Inf_Scheda[8]->text(), "") << "and empties the card";
}

TEST_F(PartialBackup, TheRefusals)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1")});
    const QStringList before = Tree(env.folder());
    struct Case {
        int kind;
        bool listAftm;
        bool tickIt;
        QString destination;
        QString text; // empty: beep and focus only
    };
    const Case cases[] = {
        {1, true, true, env.folder() + "/", ""},
        {1, true, true, env.folder().toUpper(), ""},
        {1, true, true, env.path("archivi/x"), ""},
        {1, true, true, "  ", ""},
        {1, true, true, env.path("ARCHIVI/EEPROM"), ""},
        {1, false, false, dest(), "There are no configurations to save"},
        {2, true, false, dest(), "There are no acquisition files to save"},
        {1, true, false, dest(), "Select the information to save"},
    };
    for (const Case& c : cases) {
        S.ArchiveKind = c.kind;
        SalvatP w;
        w.show();
        QApplication::setActiveWindow(&w);
        if (c.listAftm)
            w.TipoFS[0]->click();
        if (c.tickIt)
            tick(w, "FIAT Punto");
        typeDestination(w, c.destination);
        w.Salva->setFocus();
        const int beeps = BeepCount();
        w.Salva->click();
        Settle();
        EXPECT_EQ(BeepCount(), beeps + 1) << c.destination.toStdString();
        EXPECT_EQ(w.Segnalazione->text(), c.text) << c.destination.toStdString();
        if (c.text.isEmpty()) {
            EXPECT_EQ(QApplication::focusWidget(), w.Directory) << c.destination.toStdString();
        }
        EXPECT_TRUE(Timers().TimeOutDati.enabled());
    }
    EXPECT_EQ(Tree(env.folder()), before);
    EXPECT_TRUE(Tree(dest()).isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PartialBackup, TickedVehiclesSharingAFileSaveOneRowAndFileEach)
{
    const std::vector<Row> rows = {
        {{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"ANNO", "2004"}, {"NOTE", " n "}, {"FILE", "AB123"},
         {"TIPOEE", "0"}},
        vehicle("LANCIA", "Y", "AB123"),
        vehicle("FORD", "Ka", "K1"),
        vehicle("OPEL", "Corsa", "NOFILE"),
    };
    AddRows(eeprom(), "EEPROM", rows);
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/AB123.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/LANCIA/Y/AB123.TVO"), Image(2));
    WriteBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/K1.TVO"), Image(3));
    // The other kind's backup and an older file at the destination stay.
    WriteBytes(dest("ARCHIVI/DBDATI.MDB"), "earlier data backup");

    EXPECT_EQ(run(1, {"FIAT Punto", "LANCIA Y", "OPEL Corsa"}, dest()), "Successful saving!");
    EXPECT_TRUE(boxes.isEmpty());
    const auto saved = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(saved.size(), 3u) << "one row per ticked entry";
    EXPECT_EQ(Stored(saved[0]), rows[0]) << "every field as stored";
    EXPECT_EQ(Stored(saved[1]), rows[1]);
    EXPECT_EQ(Stored(saved[2]), rows[3]) << "a vehicle without its file is saved all the same";
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/AB123.TVO")), Image(1));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/LANCIA/Y/AB123.TVO")), Image(2));
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/EEPROM/FORD"))) << "not ticked";
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/DBDATI.MDB")), "earlier data backup");

    // A second backup into the same folder replaces the database; the
    // files of the first stay.
    EXPECT_EQ(run(1, {"FORD Ka"}, dest() + "/"), "Successful saving!");
    const auto second = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]["FILE"], "K1");
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FORD/Ka/K1.TVO")), Image(3));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/LANCIA/Y/AB123.TVO")), Image(2));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/DBDATI.MDB")), "earlier data backup");
    EXPECT_FALSE(Tree(dest("ARCHIVI")).join(' ').contains(".TMP"));
}

// Local cards that differ only in letter case, each with its own file, in
// both orders; the list shows the make in capitals, so two lines may even
// read alike. Each line ticked, with the mouse or with the arrow keys and
// the blank bar, shows its own card, and the backup holds exactly the cards
// ticked, each with its own file at its own spelling.
TEST_F(PartialBackup, OfCardsDifferingInLetterCaseTheLinesTickedAreTheCardsSaved)
{
    const struct {
        const char* what;
        QStringList cards; // make/model, in the archive's order, each with FILE X1
        std::vector<int> ticked; // lines, in the order ticked: that of cards[i] is line i
        bool keys;
    } cases[] = {
        {"the second card's line clicked", {"FIAT/PANDA", "Fiat/Panda"}, {1}, false},
        {"the first card's line by the keys", {"FIAT/PANDA", "Fiat/Panda"}, {0}, true},
        {"the other order, the second line by the keys", {"Fiat/Panda", "FIAT/PANDA"}, {1}, true},
        {"two lines alike, both clicked", {"FIAT/Panda", "Fiat/Panda"}, {1, 0}, false},
        {"two lines alike, both by the keys", {"Fiat/Panda", "FIAT/Panda"}, {0, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RemoveDatabaseFile(eeprom());
        QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
        QDir(dest("ARCHIVI")).removeRecursively();
        std::vector<Row> rows;
        for (int i = 0; i < 2; ++i) {
            const QStringList names = c.cards[i].split('/');
            rows.push_back(vehicle(qPrintable(names[0]), qPrintable(names[1]), "X1"));
            rows.back()["ANNO"] = QString::number(1990 + i);
            WriteBytes(env.path("ARCHIVI/EEPROM/" + c.cards[i] + "/X1.TVO"), Image(i));
        }
        AddRows(eeprom(), "EEPROM", rows);

        S.ArchiveKind = 1;
        SalvatP w;
        ShowActive(&w);
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        ASSERT_EQ(w.ElencoEsi->count(), 2);
        if (c.keys) {
            ASSERT_TRUE(TabTo(w.ElencoEsi));
        }
        for (const int line : c.ticked) {
            if (c.keys) {
                PressKey(Qt::Key_Home);
                for (int i = 0; i < line; ++i)
                    PressKey(Qt::Key_Down);
                PressKey(Qt::Key_Space);
            } else {
                ClickLine(w.ElencoEsi, line);
            }
            const QStringList chosen = c.cards[line].split('/');
            EXPECT_EQ(w.Inf_Scheda[0]->text() + "/" + w.Inf_Scheda[1]->text() + "/" + w.Inf_Scheda[2]->text(),
                      c.cards[line] + "/" + QString::number(1990 + line))
                << "the card of the line ticked";
        }
        typeDestination(w, dest());
        QTest::mouseClick(w.Salva, Qt::LeftButton);
        ExpectRunEnded(w);
        EXPECT_EQ(Said(w.Segnalazione), "Successful saving!");

        QStringList saved;
        for (const Row& r : ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM"))
            saved << r["MARCA"].toString() + "/" + r["MODELLO"].toString() + "/" + r["ANNO"].toString();
        saved.sort();
        QStringList expected;
        for (const int line : c.ticked)
            expected << c.cards[line] + "/" + QString::number(1990 + line);
        expected.sort();
        EXPECT_EQ(saved, expected);
        for (int i = 0; i < 2; ++i) {
            const bool ticked = std::find(c.ticked.begin(), c.ticked.end(), i) != c.ticked.end();
            const QString copy = dest("ARCHIVI/EEPROM/" + c.cards[i] + "/X1.TVO");
            EXPECT_EQ(QFileInfo::exists(copy) ? ReadBytes(copy) : QByteArray(), ticked ? Image(i) : QByteArray())
                << c.cards[i].toStdString();
        }
    }
}

// The card of the line ticked, FIAT/PANDA/x1, gone from the archive before
// the run while its look-alike FIAT/PANDA/X1 stands: nothing of X1 is
// saved in its place.
TEST_F(PartialBackup, ATickedCardGoneIsNotSavedAsItsLookAlike)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "PANDA", "x1"), vehicle("FIAT", "PANDA", "X1")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"), Image(1));
    S.ArchiveKind = 1;
    SalvatP w;
    ShowActive(&w);
    QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
    ASSERT_EQ(entries(w.ElencoEsi), QStringList(2, "FIAT PANDA"));
    TickLookAlike(w, "x1");
    ASSERT_EQ(w.Inf_Scheda[8]->text(), "x1");
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(eeprom()), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        ASSERT_EQ(rs.Value("FILE"), "x1");
        ASSERT_EQ(rs.Delete(), dao::Error::None);
    }
    typeDestination(w, dest());
    QTest::mouseClick(w.Salva, Qt::LeftButton);
    ExpectRunEnded(w);
    EXPECT_EQ(w.Segnalazione->text(), Txt(801) + "1") << "the card gone is not told as saved";
    EXPECT_EQ(boxes, QStringList{Txt(986) + "\nFIAT PANDA x1"}) << "and is named";
    EXPECT_TRUE(ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM").empty());
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO")));
}

// Two cards with the very same make, model and plate, both lines ticked,
// the second card gone from the archive before the run: the first is saved
// once, and the line left without a card is counted and named as not
// saved, never saved again as the first.
TEST_F(PartialBackup, OfTwoSameNamedCardsTheOneGoneIsNamedNotSaved)
{
    Row first = vehicle("FIAT", "PANDA", "X1");
    first["ANNO"] = "2001";
    Row second = first;
    second["ANNO"] = "2002";
    AddRows(eeprom(), "EEPROM", {first, second});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"), Image(1));
    S.ArchiveKind = 1;
    SalvatP w;
    ShowActive(&w);
    QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
    ASSERT_EQ(entries(w.ElencoEsi), QStringList(2, "FIAT PANDA"));
    ClickLine(w.ElencoEsi, 0);
    ClickLine(w.ElencoEsi, 1);
    ASSERT_EQ(w.TickedEntries().size(), 2u);
    ASSERT_NO_FATAL_FAILURE(deleteSecondRow("ANNO", "2002"));
    typeDestination(w, dest());
    QTest::mouseClick(w.Salva, Qt::LeftButton);
    ExpectRunEnded(w);
    EXPECT_EQ(w.Segnalazione->text(), Txt(801) + "1") << "the line without its card is not told as saved";
    EXPECT_EQ(boxes, QStringList{Txt(986) + "\nFIAT PANDA X1"}) << "and is named";
    EXPECT_EQ(StoredCardTexts(ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM")), StoredCardTexts({first}));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO")), Image(1));
}

// A card whose plate has blanks around it (an older archive's, or one a
// restore brought), beside a card of the same plate without them: each
// line ticked shows its own card, and each card is saved as stored with
// its own image.
TEST_F(PartialBackup, ACardWhosePlateHasBlanksAroundItIsSavedWithItsImage)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", " X1 "), vehicle("FIAT", "Panda", "X1")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/X1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/X1.TVO"), Image(2));
    S.ArchiveKind = 1;
    SalvatP w;
    ShowActive(&w);
    QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
    ASSERT_EQ(entries(w.ElencoEsi), (QStringList{"FIAT Panda", "FIAT Punto"}));
    ClickLine(w.ElencoEsi, 1);
    EXPECT_EQ(w.Inf_Scheda[1]->text() + "|" + w.Inf_Scheda[8]->text(), "Punto| X1 ") << "its own card, as stored";
    ClickLine(w.ElencoEsi, 0);
    EXPECT_EQ(w.Inf_Scheda[1]->text() + "|" + w.Inf_Scheda[8]->text(), "Panda|X1");
    typeDestination(w, dest());
    QTest::mouseClick(w.Salva, Qt::LeftButton);
    ExpectRunEnded(w);
    EXPECT_EQ(Said(w.Segnalazione), "Successful saving!");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
    QStringList saved;
    for (const Row& r : ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM"))
        saved << r["MODELLO"].toString() + "|" + r["FILE"].toString();
    saved.sort();
    EXPECT_EQ(saved, (QStringList{"Panda|X1", "Punto| X1 "}));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/X1.TVO")), Image(1));
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Panda/X1.TVO")), Image(2));
}

// Two cards of one vehicle whose lines read alike, the second with blanks
// around its plate or around its make and model, or with the very same
// make, model and plate (an older archive's), beside another vehicle: each
// line clicked shows its own card, and with both lines ticked the backup
// holds each of the two once, every value as stored, with the one image
// both name; the other vehicle, and a same-named card the filter does not
// list, are not saved.
TEST_F(PartialBackup, TwoLinesThatReadAlikeAreTwoCardsSaved)
{
    Row hidden = vehicle("FIAT", "PANDA", "X1", "1"); // S_OEM: not listed
    hidden["ANNO"] = "2000";
    hidden["NOTE"] = "not listed";
    const struct {
        const char* what;
        int kind;
        Row alike;               // beside FIAT/PANDA/X1
        std::vector<Row> before; // stored before both
    } cases[] = {
        {"blanks around the plate", 1, vehicle("FIAT", "PANDA", " X1 "), {}},
        {"blanks around the make and model", 1, vehicle(" FIAT ", "PANDA ", "X1"), {}},
        {"the data archive, blanks around the plate", 2, vehicle("FIAT", "PANDA", " X1 "), {}},
        {"the same make, model and plate", 1, vehicle("FIAT", "PANDA", "X1"), {}},
        {"the same names, after one the filter hides", 1, vehicle("FIAT", "PANDA", "X1"), {hidden}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ArchiveKindNames& k = KindNames(c.kind);
        const QString archive = env.path(QString("ARCHIVI/") + k.archive);
        const QString files = QString("ARCHIVI/") + k.folder;
        dao::RemoveDatabaseFile(archive);
        QDir(env.path(files)).removeRecursively();
        QDir(dest("ARCHIVI")).removeRecursively();
        Row a = vehicle("FIAT", "PANDA", "X1");
        a["ANNO"] = "2001";
        a["NOTE"] = "card A";
        Row alike = c.alike;
        alike["ANNO"] = "2002";
        alike["NOTE"] = " card A2 ";
        const Row other = vehicle("LANCIA", "Y", "Y1");
        std::vector<Row> rows = c.before;
        rows.insert(rows.end(), {a, alike, other});
        AddRows(archive, k.table, rows);
        const QString image = files + "/FIAT/PANDA/X1" + k.extension;
        WriteBytes(env.path(image), "the image both cards name");
        WriteBytes(env.path(files + "/LANCIA/Y/Y1" + k.extension), "the other vehicle's");

        S.ArchiveKind = c.kind;
        SalvatP w;
        ShowActive(&w);
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        ASSERT_EQ(entries(w.ElencoEsi), (QStringList{"FIAT PANDA", "FIAT PANDA", "LANCIA Y"}));
        QStringList shown;
        for (const int line : {0, 1}) {
            ClickLine(w.ElencoEsi, line);
            shown << CardOnShow(w);
        }
        shown.sort();
        QStringList cards{CardOnShow(a), CardOnShow(alike)};
        cards.sort();
        EXPECT_EQ(shown, cards) << "each line shows its own card, as stored";
        typeDestination(w, dest());
        PressKey(Qt::Key_F1);
        ExpectRunEnded(w);
        EXPECT_EQ(Said(w.Segnalazione), "Successful saving!");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();

        EXPECT_EQ(StoredCardTexts(ReadRows(dest(QString("ARCHIVI/") + k.backupDb), k.table)),
                  StoredCardTexts({a, alike}))
            << "each ticked card once, as stored";
        EXPECT_EQ(Tree(dest(files)), (QStringList{"FIAT", "FIAT/PANDA", QString("FIAT/PANDA/X1") + k.extension}));
        EXPECT_EQ(ReadBytes(dest(image)), "the image both cards name");
    }
}

// The cards a run could not save (a card gone from the archive since it
// was ticked, a card whose texts the backup cannot hold) are counted on the
// status line and named, one a line, in a notice whose lines stand whole
// in its box: a name too wide for it gives way in its middle.
TEST_F(PartialBackup, TheCardsNotSavedAreNamed)
{
    const QString make(50, 'W');
    const QString model(50, 'M');
    AddRows(eeprom(), "EEPROM",
            {vehicle("FIAT", "Punto", "P1"), vehicle("FIAT", "Panda", "X1"),
             vehicle(qPrintable(make), qPrintable(model), "Q1")});
    {
        // A card from another archive, with a year longer than its field.
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(eeprom().toUtf8().constData(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, "UPDATE EEPROM SET ANNO = '19999' WHERE FILE = 'Q1'", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(h);
    }
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    S.ArchiveKind = 1;
    SalvatP w;
    ShowActive(&w);
    QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
    ASSERT_EQ(entries(w.ElencoEsi), (QStringList{"FIAT Panda", "FIAT Punto", make + " " + model}));
    for (int line = 0; line < 3; ++line)
        ClickLine(w.ElencoEsi, line);
    ASSERT_NO_FATAL_FAILURE(deleteSecondRow("FILE", "X1"));
    typeDestination(w, dest());
    QTest::mouseClick(w.Salva, Qt::LeftButton);
    ExpectRunEnded(w);
    EXPECT_EQ(Said(w.Segnalazione), Txt(801) + "2");
    ASSERT_EQ(boxes.size(), 1);
    const QStringList lines = boxes[0].split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], Txt(986));
    EXPECT_EQ(lines[1], "FIAT Panda X1");
    ExpectListedVehicle(lines[2], make + " " + model + " Q1", "M Q1");
    expectNoticeWhole(boxes[0]);
    QStringList saved;
    for (const Row& r : ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM"))
        saved << r["FILE"].toString();
    EXPECT_EQ(saved, QStringList{"P1"});
    EXPECT_EQ(ReadBytes(dest("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(1));
}

TEST_F(PartialBackup, TheDataArchive)
{
    AddRows(data(), "DATI", {vehicle("FIAT", "Punto", "R1"), vehicle("FIAT", "Panda", "R2")});
    WriteBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "recording");
    EXPECT_EQ(run(2, {"FIAT Punto"}, dest("new/level")), "Successful saving!");
    const auto saved = ReadRows(dest("new/level/ARCHIVI/DBDATI.MDB"), "DATI");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["FILE"], "R1");
    EXPECT_EQ(ReadBytes(dest("new/level/ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT")), "recording");
    EXPECT_FALSE(QFileInfo::exists(dest("new/level/ARCHIVI/DBEEPROM.MDB")));
}

TEST_F(PartialBackup, AFailedRunKeepsTheEarlierDatabase)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1"), vehicle("FIAT", "Panda", "P2")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), Image(2));
    AddRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("OLD", "Backup", "X")});

    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path.endsWith("P2.TVO") ? ENOSPC : 0;
    });
    ExpectNamesFile(run(1, {"FIAT Panda", "FIAT Punto"}, dest()), "Interrupted saving!",
                    dest("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), files::kDiskFull);
    EXPECT_TRUE(EndWhole);
    auto kept = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["MARCA"], "OLD");
    EXPECT_FALSE(QFileInfo::exists(dest("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO")));

    // A vehicle folder that cannot be made: named with its cause, the
    // earlier database kept.
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("Punto") ? EACCES : 0;
    });
    ExpectNamesFile(run(1, {"FIAT Punto"}, dest()), "Interrupted saving!", dest("ARCHIVI/EEPROM/FIAT/Punto"),
                    files::kPermissionDenied);
    kept = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["MARCA"], "OLD");
    EXPECT_FALSE(Tree(dest("ARCHIVI")).join(' ').contains(".TMP"));

    // A vehicle's copy whose folder cannot be written through (its name
    // may be lost with the medium pulled): a failed write, named with its
    // cause, the earlier database kept.
    files::SetFaultInjector([this](const char* step, const QString& path) {
        return qstrcmp(step, "dirsync") == 0 && path == dest("ARCHIVI/EEPROM/FIAT/Panda") ? EIO : 0;
    });
    ExpectNamesFile(run(1, {"FIAT Panda"}, dest()), "Interrupted saving!", dest("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"),
                    files::kDiskNotReady);
    kept = ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]["MARCA"], "OLD");

    files::SetFaultInjector({});
    EXPECT_EQ(run(1, {"FIAT Panda", "FIAT Punto"}, dest()), "Successful saving!");
    EXPECT_EQ(ReadRows(dest("ARCHIVI/DBEEPROM.MDB"), "EEPROM").size(), 2u);
}

} // namespace TAVO_TEST_FILE
} // namespace
