// The total restore and its conflict dialog: a backup restored into an
// empty archive, new, shared and conflicting rows answered Yes, No and
// Rename, the names a rename refuses, failures, and a link loss while the
// dialog is up.
#include "app/Startup.h"
#include "archive/AltroF.h"
#include "archive/FolderPicker.h"
#include "archive/Ripri.h"
#include "archive/Salvat.h"
#include "core/Archives.h"
#include "core/CardStops.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/Startup.h"
#include "core/TabRows.h"
#include "core/Commands.h"
#include "core/FileSteps.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "platform/Files.h"
#include "support/TestEnv.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include "archive/ArchiveFixture.h"

#include <memory>
#include <QApplication>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedArchive);

using namespace archivetest;

namespace {

std::vector<Row> byFile(std::vector<Row> rows)
{
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a["FILE"].toString() + a["MARCA"].toString() < b["FILE"].toString() + b["MARCA"].toString();
    });
    return rows;
}

// Answers each conflict dialog that opens with the next handler; notes the
// question each dialog asked.
class Conflicts {
public:
    using Handler = std::function<void(AltroF*)>;
    Conflicts()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            AltroF* w = FindWindow<AltroF>();
            if (!w || !w->isVisible() || w == last_)
                return;
            last_ = w;
            questions << w->Segnalazione->text();
            QApplication::setActiveWindow(w);
            if (handlers.empty()) {
                w->TastoNo->click();
                return;
            }
            Handler h = handlers.front();
            handlers.pop_front();
            h(w);
        });
        timer_.start();
    }
    std::deque<Handler> handlers;
    QStringList questions;

private:
    QTimer timer_;
    QPointer<AltroF> last_;
};

void yes(AltroF* w) { w->TastoYes->click(); }
void no(AltroF* w) { w->TastoNo->click(); }

// Box `i` of the card typed over as the technician does: a click into it,
// Ctrl+A and Delete empty it, then the keys.
void typeInto(AltroF* w, int i, const QString& text)
{
    QLineEdit* box = w->Inf_Scheda[i];
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

Conflicts::Handler renameTo(const QString& name)
{
    return [name](AltroF* w) {
        QTest::mouseClick(w->TastoRinomina, Qt::LeftButton);
        typeInto(w, 8, name);
        QTest::mouseClick(w->TastoConferma, Qt::LeftButton);
    };
}

class Restore : public ArchiveRunTest {
protected:
    QString set(const QString& rel = {}) const { return rel.isEmpty() ? backup.path() : backup.path() + "/" + rel; }

    // Run a restore of `kind` from `source` in a fresh window; its text.
    QString run(int kind, const QString& source)
    {
        S.ArchiveKind = kind;
        Ripri w;
        ShowActive(&w);
        if (!source.isEmpty()) {
            EXPECT_TRUE(w.Directory->SetPath(source));
        }
        QTest::mouseClick(w.Ripristina, Qt::LeftButton);
        ExpectRunEnded(w);
        EXPECT_FALSE(QFileInfo::exists(env.path("DBEEPROM.MDB")) || QFileInfo::exists(env.path("DBDATI.MDB")))
            << "the working copies go after every run";
        card = w.Inf_Scheda[8]->text();
        return Said(w.Segnalazione);
    }

    QTemporaryDir backup;
    QString card; // FILE of the last row the card showed
};

Row vehicle(const char* make, const char* model, const char* file, const char* year = "2004")
{
    return {{"MARCA", make}, {"MODELLO", model}, {"FILE", file}, {"ANNO", year}, {"TIPOEE", "0"}};
}

} // namespace

TEST_F(Restore, ABackupRestoredIntoAnEmptyFolderReproducesRowsAndFiles)
{
    const std::vector<Row> images = {
        {{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"ANNO", "2004"}, {"SIGLA_MOTORE", "188A4"}, {"TIPO_CENTR", "t"},
         {"RIDUTTORE", "r"}, {"MISCELATORE", "m"}, {"NOTE", " blanks kept "}, {"FILE", "P1"}, {"TIPOEE", "1"}},
        {{"MARCA", " Lancia "}, {"MODELLO", "Y "}, {"FILE", "P2  "}, {"NOTE", QString(400, 'n')}},
        {{"MARCA", "FORD"}, {"MODELLO", "Ka"}, {"FILE", "NOFILE"}},
    };
    const std::vector<Row> recordings = {{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"FILE", "R1"}, {"TIPOEE", "6"}}};
    AddRows(eeprom(), "EEPROM", images);
    AddRows(data(), "DATI", recordings);
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/Lancia/Y/P2.TVO"), Image(2));
    WriteBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "recording bytes\r\n");
    const QString first = env.folder();
    {
        S.ArchiveKind = 3;
        Salvat w;
        w.NomeFileS->setPlainText(set());
        w.Salva->click();
        ASSERT_EQ(w.Segnalazione->text(), "Successful saving!");
    }

    // Another program folder with empty archives.
    QTemporaryDir second;
    S.AppFolder = second.path();
    // The row saved without its file comes back without it.
    EXPECT_EQ(run(3, set()), "Successful reset!");
    EXPECT_EQ(card, "R1") << "the card keeps the last row shown";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    const auto restoredImages = ReadRows(second.path() + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM");
    const auto restoredData = ReadRows(second.path() + "/ARCHIVI/ARCHDATI.MDB", "DATI");
    ASSERT_EQ(restoredImages.size(), 3u);
    ASSERT_EQ(restoredData.size(), 1u);
    std::vector<Row> got, want;
    for (const Row& r : byFile(restoredImages))
        got.push_back(Stored(r));
    // Every field as stored, but the plate: trimmed, as every writer stores it.
    for (Row r : byFile(ReadRows(first + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM"))) {
        r["FILE"] = r["FILE"].toString().trimmed();
        want.push_back(Stored(r));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(Stored(restoredData[0]), recordings[0]);
    for (const QString& dir : QStringList{"ARCHIVI/EEPROM", "ARCHIVI/DIR_DATI"}) {
        const QStringList files = Tree(first + "/" + dir);
        EXPECT_EQ(Tree(second.path() + "/" + dir), files);
        for (const QString& f : files)
            if (QFileInfo(first + "/" + dir + "/" + f).isFile()) {
                EXPECT_EQ(ReadBytes(second.path() + "/" + dir + "/" + f), ReadBytes(first + "/" + dir + "/" + f));
            }
    }
    S.AppFolder = first;
}

// Backup cards whose files the backup does not hold (saved while the
// program's file was missing) come back without them where they take no
// card's place and stand beside no image, the local files as they are.
// Over the vehicle's own card, or beside a file no card names, they are not
// restored: nothing is asked, and they are named at the end.
TEST_F(Restore, ABackupCardWithoutItsFileComesBackOnlyWhereItTakesNoPlace)
{
    HoldCards(set(), "DBEEPROM.MDB", {vehicle("FIAT", "Punto", "P1", "2004")});
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", "P2", "2004"), vehicle("FORD", "Ka", "K1", "2005"),
             vehicle("LANCIA", "Y", "Y1", "2006")});
    HoldCards(env.folder(), "ARCHIVIO.MDB", {vehicle("FIAT", "Punto", "P2", "1999")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/K1.TVO"), "a copy put there");
    Conflicts conflicts;
    QStringList questions;
    AnswerQuestion(836, AnswerYes, questions);
    EXPECT_EQ(run(1, set()), "Reset incomplete! Records not restored: 2");
    EXPECT_TRUE(conflicts.questions.isEmpty()) << conflicts.questions.join("; ").toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join("; ").toStdString();
    EXPECT_EQ(boxes, QStringList{Txt(835) + "\nFORD Ka K1\nFIAT Punto P2"});
    EXPECT_EQ(CardsAndImages(env.folder(), "ARCHIVIO.MDB"),
              (QStringList{"FIAT/Punto/P1/2004: its image", "FIAT/Punto/P2/1999: its image",
                           "LANCIA/Y/Y1/2006: no image", "no card: FORD/Ka/K1.TVO (a copy put there)"}));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/LANCIA"))) << "no folder made for a card alone";
}

TEST_F(Restore, NewSharedAndConflictingRows)
{
    AddRows(eeprom(), "EEPROM",
            {vehicle("FIAT", "Punto", "P1", "1990"), vehicle("FIAT", "Punto", "C1", "1991"),
             vehicle("FIAT ", " Punto", "C2  ", "1992"), vehicle("FIAT", "Punto", "C3", "1993")});
    for (const char* f : {"P1", "C1", "C2", "C3"})
        WriteBytes(env.path(QString("ARCHIVI/EEPROM/FIAT/Punto/%1.TVO").arg(f)), "local " + QByteArray(f));
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("Lancia", "Y", "P1", "2001"), vehicle("FIAT", "Punto", "C1", "2002"),
             vehicle("FIAT", "Punto", "C2", "2003"), vehicle("FIAT", "Punto", "C3", "2004"),
             vehicle("FIAT", "Bravo", "N1", "2005")});
    for (const QString& f :
         QStringList{"Lancia/Y/P1", "FIAT/Punto/C1", "FIAT/Punto/C2", "FIAT/Punto/C3", "FIAT/Bravo/N1"})
        WriteBytes(set("ARCHIVI/EEPROM/" + f + ".TVO"), "backup " + f.toLatin1());

    Conflicts conflicts;
    conflicts.handlers = {yes, no, renameTo("C3B")};
    EXPECT_EQ(run(1, set()), "Successful reset!");
    EXPECT_EQ(conflicts.questions, QStringList(3, "EEPROM file already existing: do I overwrite it?"));

    auto rows = byFile(ReadRows(eeprom(), "EEPROM"));
    QStringList summary;
    for (Row& r : rows)
        summary << r["FILE"].toString() + "|" + r["MARCA"].toString() + "|" + r["MODELLO"].toString() + "|"
                       + r["ANNO"].toString();
    // A name typed in the card is stored trimmed, as every writer stores a plate.
    EXPECT_EQ(summary, (QStringList{"C1|FIAT|Punto|2002", "C2  |FIAT | Punto|1992", "C3B|FIAT|Punto|2004",
                                    "C3|FIAT|Punto|1993", "N1|FIAT|Bravo|2005", "P1|FIAT|Punto|1990",
                                    "P1|Lancia|Y|2001"}));
    const QString local = env.path("ARCHIVI/EEPROM/");
    EXPECT_EQ(ReadBytes(local + "FIAT/Punto/C1.TVO"), "backup FIAT/Punto/C1");   // Yes: replaced
    EXPECT_EQ(ReadBytes(local + "FIAT/Punto/C2.TVO"), "local C2");               // No: untouched
    EXPECT_EQ(ReadBytes(local + "FIAT/Punto/C3.TVO"), "local C3");               // Rename: kept
    EXPECT_EQ(ReadBytes(local + "FIAT/Punto/C3B.TVO"), "backup FIAT/Punto/C3");  // under the new name
    EXPECT_EQ(ReadBytes(local + "FIAT/Bravo/N1.TVO"), "backup FIAT/Bravo/N1");   // new row, folders made
    EXPECT_EQ(ReadBytes(local + "Lancia/Y/P1.TVO"), "backup Lancia/Y/P1");       // same FILE, other make
    EXPECT_EQ(ReadBytes(local + "FIAT/Punto/P1.TVO"), "local P1");
    EXPECT_EQ(S.RestoreFile, "P1") << "the globals keep the last row's values";
    EXPECT_EQ(S.RestoreExtension, ".TVO");
    EXPECT_EQ(QDir::cleanPath(S.RestoreFolder), QDir::cleanPath(local + "Lancia/Y"));
}

// Local cards that differ only in letter case, each with its own file: the
// backup's row conflicts with the card of its own spelling, which Yes
// overwrites with its file; the other card keeps its file.
TEST_F(Restore, AConflictIsWithTheLocalCardOfTheBackupsSpelling)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "PANDA", "X1", "1990"), vehicle("Fiat", "Panda", "X1", "1991")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"), "local FIAT");
    WriteBytes(env.path("ARCHIVI/EEPROM/Fiat/Panda/X1.TVO"), "local Fiat");
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("Fiat", "Panda", "X1", "2004")});
    WriteBytes(set("ARCHIVI/EEPROM/Fiat/Panda/X1.TVO"), "backup Fiat");

    Conflicts conflicts;
    conflicts.handlers = {yes};
    EXPECT_EQ(run(1, set()), "Successful reset!");
    EXPECT_EQ(conflicts.questions, QStringList{"EEPROM file already existing: do I overwrite it?"});
    QStringList summary;
    for (const Row& r : ReadRows(eeprom(), "EEPROM"))
        summary << r["MARCA"].toString() + "|" + r["MODELLO"].toString() + "|" + r["ANNO"].toString();
    EXPECT_EQ(summary, (QStringList{"FIAT|PANDA|1990", "Fiat|Panda|2004"}));
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO")), "local FIAT");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/Fiat/Panda/X1.TVO")), "backup Fiat");
}

namespace {

// Cards that differ only in letter case: A FIAT/PANDA/X1, B Fiat/Panda/X1,
// C FIAT/PANDA/x1.
constexpr const char* kLookAlikes[3][3] = {{"FIAT", "PANDA", "X1"}, {"Fiat", "Panda", "X1"}, {"FIAT", "PANDA", "x1"}};

// The look-alikes `which` as cards of the program folder `folder`, card i
// of year `year` + i, each with its own image (CardImage).
void holdLookAlikes(const QString& folder, const QList<int>& which, int year)
{
    std::vector<Row> rows;
    for (int i : which)
        rows.push_back(vehicle(kLookAlikes[i][0], kLookAlikes[i][1], kLookAlikes[i][2],
                               qPrintable(QString::number(year + i))));
    HoldCards(folder, "ARCHIVIO.MDB", rows);
}

// A conflict answered with a click on `button`, noting the card the dialog
// shows ("MAKE/model/FILE/year").
Conflicts::Handler clickNoting(QPushButton* AltroF::*button, QStringList& asked)
{
    return [button, &asked](AltroF* w) {
        asked << ShownCard(*w);
        QTest::mouseClick(w->*button, Qt::LeftButton);
    };
}

} // namespace

// The three look-alikes, each with its own image, backed up whole and
// restored: into an empty program folder (nothing asked, all three back),
// over all three (each asked about against its own spelling alone: Yes to
// each, No to each) and over A alone. Every card ends beside its own image,
// and no image stands without its card.
TEST_F(Restore, LookAlikeCardsComeBackEachWithItsOwnImage)
{
    holdLookAlikes(env.folder(), {0, 1, 2}, 2001);
    ASSERT_EQ(RunBackup(1, set()), "Successful saving!");
    const QStringList backedUp = {"FIAT/PANDA/X1/2001: its image", "FIAT/PANDA/x1/2003: its image",
                                  "Fiat/Panda/X1/2002: its image"};
    ASSERT_EQ(CardsAndImages(set(), "DBEEPROM.MDB"), backedUp);
    const QStringList held = {"FIAT/PANDA/X1/1991: its image", "FIAT/PANDA/x1/1993: its image",
                              "Fiat/Panda/X1/1992: its image"};
    const QStringList all = {"FIAT/PANDA/X1/2001", "FIAT/PANDA/x1/2003", "Fiat/Panda/X1/2002"};

    const struct {
        const char* what;
        QList<int> local;                // the look-alikes the program folder holds, of years 1991..1993
        QPushButton* AltroF::*answer;    // the button clicked on each conflict card
        QStringList asked;               // the backup's cards the conflict card showed
        QStringList after;
    } cases[] = {
        {"into an empty program folder", {}, &AltroF::TastoYes, {}, backedUp},
        {"over all three, Yes to each", {0, 1, 2}, &AltroF::TastoYes, all, backedUp},
        {"over all three, No to each", {0, 1, 2}, &AltroF::TastoNo, all, held},
        {"over A alone, Yes", {0}, &AltroF::TastoYes, {"FIAT/PANDA/X1/2001"}, backedUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir program;
        S.AppFolder = program.path();
        if (!c.local.isEmpty())
            holdLookAlikes(program.path(), c.local, 1991);
        QStringList asked;
        Conflicts conflicts;
        for (int i = 0; i < 3; ++i)
            conflicts.handlers.push_back(clickNoting(c.answer, asked));
        EXPECT_EQ(run(1, set()), "Successful reset!");
        asked.sort();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(conflicts.questions.size(), c.asked.size());
        EXPECT_EQ(CardsAndImages(program.path(), "ARCHIVIO.MDB"), c.after);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
        S.AppFolder = env.folder();
    }
}

// A card the program folder does not hold, restored where a file already
// stands that no card names (a copy put there, what a failed delete left):
// the technician is asked first, the file named. Yes writes it over with
// the card's own image; No brings that card back not at all: the file stays
// as it was and without a card, and the run names the card as not
// restored. A file that on this disk is a look-alike card's own (links
// stand in for a disk that takes names differing only in letter case for
// one name) is that card's: nothing is asked and the card is not restored.
TEST_F(Restore, AFileNoCardNamesIsWrittenOverOnlyWhenTheTechnicianSaysSo)
{
    const Row fresh = vehicle("Fiat", "Panda", "X1", "2001");
    const Row other = vehicle("FIAT", "Punto", "P1", "2002");
    HoldCards(set(), "DBEEPROM.MDB", {fresh, other});
    const Row lookAlike = vehicle("FIAT", "PANDA", "X1", "1991");

    const struct {
        const char* what;
        bool lookAlikeOwnsIt; // the file is FIAT/PANDA/X1's own, through links
        int answer;
        bool asked;
        QString said;
        QStringList after;
    } cases[] = {
        {"Yes", false, AnswerYes, true, "Successful reset!",
         {"FIAT/Punto/P1/2002: its image", "Fiat/Panda/X1/2001: its image"}},
        {"No", false, AnswerNo, true, "Reset incomplete! Records not restored: 1",
         {"FIAT/Punto/P1/2002: its image", "no card: Fiat/Panda/X1.TVO (a copy put there)"}},
        {"a look-alike's own file", true, AnswerYes, false, "Reset incomplete! Records not restored: 1",
         {"FIAT/PANDA/X1/1991: its image", "FIAT/Punto/P1/2002: its image"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir program;
        S.AppFolder = program.path();
        const QString path = program.path() + "/ARCHIVI/EEPROM/Fiat/Panda/X1.TVO";
        if (c.lookAlikeOwnsIt) {
            HoldCards(program.path(), "ARCHIVIO.MDB", {lookAlike});
            ASSERT_TRUE(QFile::link("FIAT", program.path() + "/ARCHIVI/EEPROM/Fiat"));
            ASSERT_TRUE(QFile::link("PANDA", program.path() + "/ARCHIVI/EEPROM/FIAT/Panda"));
        } else {
            WriteBytes(path, "a copy put there");
        }
        QStringList questions;
        AnswerQuestion(836, c.answer, questions);
        Conflicts conflicts;
        EXPECT_EQ(run(1, set()), c.said);
        EXPECT_EQ(questions, c.asked ? QStringList{Txt(836) + "\n" + BoxVehicleLine("Fiat Panda X1") + "\n"
                                                   + BoxPathLine(path)}
                                     : QStringList{});
        EXPECT_TRUE(conflicts.questions.isEmpty());
        EXPECT_EQ(CardsAndImages(program.path(), "ARCHIVIO.MDB"), c.after);
        EXPECT_EQ(boxes, c.answer == AnswerYes && !c.lookAlikeOwnsIt ? QStringList{}
                                                                     : QStringList{Txt(835) + "\nFiat Panda X1"});
        S.AppFolder = env.folder();
    }
}

// The question names the vehicle of the record being restored: its make,
// model and plate whole in the box in every language, under a long program
// folder and with a long model's name, where the path gives way in its
// middle.
TEST_F(Restore, TheQuestionOverAFileNoCardNamesShowsTheVehicleWhole)
{
    const QStringList names{"FIAT", "GRANDE_PUNTO_Natural_Power_1.4_8V_Metano_Dualfuel", "ZZ999XY"};
    HoldCards(set(), "DBEEPROM.MDB", {vehicle("FIAT", "GRANDE_PUNTO_Natural_Power_1.4_8V_Metano_Dualfuel", "ZZ999XY")});
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        S.LanguageIndex = language;
        QTemporaryDir program(QDir::tempPath() + "/" + QString(100, 'p') + "-XXXXXX");
        S.AppFolder = program.path();
        const QString path = program.path() + "/ARCHIVI/EEPROM/" + names.join('/') + ".TVO";
        WriteBytes(path, "a copy put there");
        QStringList questions;
        AnswerQuestion(836, AnswerNo, questions);
        Conflicts conflicts;
        run(1, set());
        ASSERT_EQ(questions.size(), 1);
        expectBoxShowsVehicle(questions[0], static_cast<int>(Buttons::YesNo) + static_cast<int>(Icon::Question),
                              names);
        EXPECT_EQ(ReadBytes(path), "a copy put there");
        EXPECT_EQ(CardsAndImages(program.path(), "ARCHIVIO.MDB"),
                  QStringList{"no card: " + names.join('/') + ".TVO (a copy put there)"});
        S.AppFolder = env.folder();
    }
}

TEST_F(Restore, RenameRefusalsAndTheCorrectionsOfAnAcceptedName)
{
    // The data archive: the scratch RAM image in the program folder shares
    // the extension and must never be touched by a name check.
    WriteBytes(env.path("FILERAM.DAT"), "scratch RAM image");
    AddRows(data(), "DATI",
            {vehicle("FIAT", "Punto", "R1"), vehicle("fiat ", "punto", "held  "), vehicle("FORD", "Ka", "OTHER")});
    WriteBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "local R1");
    WriteBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/exist.DAT"), "a file without a row");
    Row source = vehicle("FIAT", "Punto", "R1", "2004");
    source["NOTE"] = "old note";
    source["TIPOEE"] = "6";
    AddRows(set("ARCHIVI/DBDATI.MDB"), "DATI", {source});
    WriteBytes(set("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "backup R1");

    Conflicts conflicts;
    QStringList refusedNotes;
    conflicts.handlers = {[&refusedNotes](AltroF* w) {
        QTest::mouseClick(w->TastoRinomina, Qt::LeftButton);
        EXPECT_TRUE(w->Scheda->isEnabled());
        EXPECT_TRUE(w->Inf_Scheda[0]->isReadOnly() && w->Inf_Scheda[1]->isReadOnly());
        EXPECT_TRUE(w->Segnalazione->isHidden());
        typeInto(w, 2, "1999");
        typeInto(w, 7, "new note");
        for (const char* name : {"", "   ", "a/b", "a?b", "a*b", "..", ".x", "x.", "exist", "EXIST", "HELD",
                                 " held ", "R1", "r1"}) {
            typeInto(w, 8, name);
            QTest::mouseClick(w->TastoConferma, Qt::LeftButton);
            if (!w->isVisible() || !w->TastoConferma->isVisible())
                refusedNotes << QString("accepted: '%1'").arg(name);
            if (QApplication::focusWidget() != w->Inf_Scheda[8])
                refusedNotes << QString("focus not on the name after '%1'").arg(name);
        }
        // A name held only under another make is accepted.
        EXPECT_TRUE(w->NameAccepted("OTHER"));
        typeInto(w, 8, "FILERAM");
        QTest::mouseClick(w->TastoConferma, Qt::LeftButton);
    }};
    EXPECT_EQ(run(2, set()), "Successful reset!");
    EXPECT_TRUE(refusedNotes.isEmpty()) << refusedNotes.join("; ").toStdString();
    EXPECT_EQ(conflicts.questions, QStringList{"Acquisition file already existing: do I overwrite it?"});
    EXPECT_EQ(ReadBytes(env.path("FILERAM.DAT")), "scratch RAM image");

    const auto rows = ReadRows(data(), "DATI");
    ASSERT_EQ(rows.size(), 4u);
    Row added = Stored(rows[3]);
    // Stored as the boxes leave them, padded to their lengths; the plate
    // trimmed, as every writer stores it.
    EXPECT_EQ(added, (Row{{"MARCA", "FIAT"}, {"MODELLO", "Punto"}, {"ANNO", "1999"},
                          {"NOTE", QString("new note").leftJustified(300)}, {"FILE", "FILERAM"}, {"TIPOEE", "6"}}));
    EXPECT_EQ(Stored(rows[0])["ANNO"], "2004") << "the row in conflict stays";
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/FILERAM.DAT")), "backup R1");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT")), "local R1");
}

// A new name whose file already stands in the vehicle's folder is refused
// with a beep, the dialog left in rename mode with the focus on the name.
// Where no card names that file, nothing in the card says why: the
// technician is told, the file named as it stands; a name a card of the
// vehicle holds is refused as before. No then leaves every card and file
// as it was.
TEST_F(Restore, ARenameOntoAFileNoCardNamesSaysWhy)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1990"), vehicle("FIAT", "Punto", "HELD", "1980")});
    const QString folder = env.path("ARCHIVI/EEPROM/FIAT/Punto/");
    WriteBytes(folder + "P1.TVO", "local P1");
    WriteBytes(folder + "HELD.TVO", "local HELD");
    WriteBytes(folder + "LEFT.TVO", "a copy put there");
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1", "2004")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), "backup P1");

    QStringList said;
    QList<int> beeps;
    Conflicts conflicts;
    conflicts.handlers = {[this, &said, &beeps](AltroF* w) {
        QTest::mouseClick(w->TastoRinomina, Qt::LeftButton);
        for (const char* name : {"left", "HELD"}) {
            boxes.clear();
            const int before = BeepCount();
            typeInto(w, 8, name);
            QTest::mouseClick(w->TastoConferma, Qt::LeftButton);
            said << boxes.join(" | ");
            beeps << BeepCount() - before;
            EXPECT_TRUE(w->isVisible() && w->TastoConferma->isVisible()) << name;
            EXPECT_EQ(QApplication::focusWidget(), w->Inf_Scheda[8]) << name;
        }
        no(w);
    }};
    EXPECT_EQ(run(1, set()), "Successful reset!");
    EXPECT_EQ(said, (QStringList{Txt(987) + "\n" + BoxVehicleLine("FIAT Punto left") + "\n"
                                     + BoxPathLine(folder + "LEFT.TVO"),
                                 ""}));
    EXPECT_EQ(beeps, (QList<int>{1, 1}));
    QStringList held;
    for (const Row& r : ReadRows(eeprom(), "EEPROM"))
        held << r["FILE"].toString() + "|" + r["ANNO"].toString();
    EXPECT_EQ(held, (QStringList{"P1|1990", "HELD|1980"}));
    EXPECT_EQ(Tree(folder), (QStringList{"HELD.TVO", "LEFT.TVO", "P1.TVO"}));
    EXPECT_EQ(ReadBytes(folder + "P1.TVO"), "local P1");
    EXPECT_EQ(ReadBytes(folder + "LEFT.TVO"), "a copy put there");
}

// The same under a long program folder, with a long model's name: the box
// names the vehicle, its make, model and new plate whole on a line of
// their own in every language, where the path must give way in its middle.
TEST_F(Restore, ARenameOntoAFileNoCardNamesShowsTheVehicleWhole)
{
    const QStringList names{"FIAT", "GRANDE_PUNTO_Natural_Power_1.4_8V_Metano_Dualfuel", "ZZ999XY"};
    const Row held = vehicle(qPrintable(names[0]), qPrintable(names[1]), qPrintable(names[2]));
    HoldCards(set(), "DBEEPROM.MDB", {held});
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        S.LanguageIndex = language;
        QTemporaryDir program(QDir::tempPath() + "/" + QString(100, 'p') + "-XXXXXX");
        S.AppFolder = program.path();
        HoldCards(program.path(), "ARCHIVIO.MDB", {held});
        const QString left = program.path() + "/ARCHIVI/EEPROM/" + names[0] + "/" + names[1] + "/LEFT.TVO";
        WriteBytes(left, "a copy put there");
        QStringList said;
        Conflicts conflicts;
        conflicts.handlers = {[this, &said](AltroF* w) {
            QTest::mouseClick(w->TastoRinomina, Qt::LeftButton);
            boxes.clear();
            typeInto(w, 8, "LEFT");
            QTest::mouseClick(w->TastoConferma, Qt::LeftButton);
            said = boxes;
            no(w);
        }};
        EXPECT_EQ(run(1, set()), Txt(494));
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith(Txt(987) + "\n")) << said[0].toStdString();
        expectBoxShowsVehicle(said[0], static_cast<int>(Icon::Exclamation), {names[0], names[1], "LEFT"});
        EXPECT_TRUE(said[0].endsWith("/LEFT.TVO")) << said[0].toStdString();
        EXPECT_EQ(ReadBytes(left), "a copy put there");
        S.AppFolder = env.folder();
    }
}

TEST_F(Restore, UndoKeepsCorrectionsAndYesOverwritesOnlyTheRowInConflict)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1990"), vehicle("FIAT", "Punto", "HELD", "1980")});
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1", "2004")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    Conflicts conflicts;
    conflicts.handlers = {[](AltroF* w) {
        EXPECT_EQ(w->windowTitle(), "WARNING!");
        for (QLineEdit* box : w->Inf_Scheda)
            EXPECT_EQ(box->cursorPosition(), 0) << "the card's texts are seen from their start";
        EXPECT_FALSE(w->Scheda->isEnabled());
        EXPECT_TRUE(w->TastoConferma->isHidden() && w->TastoCancel->isHidden());
        EXPECT_EQ(w->Inf_Scheda[2]->text(), "2004");
        QTest::mouseClick(w->TastoRinomina, Qt::LeftButton);
        typeInto(w, 2, "1111");
        typeInto(w, 8, "HELD");
        QTest::mouseClick(w->TastoConferma, Qt::LeftButton);
        ASSERT_TRUE(w->isVisible());
        w->TastoCancel->click();
        EXPECT_FALSE(w->Scheda->isEnabled());
        EXPECT_EQ(w->Inf_Scheda[8]->text(), "P1");
        EXPECT_EQ(w->Inf_Scheda[2]->text(), "1111") << "Undo keeps the corrections";
        EXPECT_TRUE(w->Segnalazione->isVisible() && w->TastoYes->isVisible());
        w->TastoYes->click();
    }};
    EXPECT_EQ(run(1, set()), "Successful reset!");
    const auto rows = ReadRows(eeprom(), "EEPROM");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ANNO"], "2004") << "overwritten from the backup row";
    EXPECT_EQ(rows[1]["ANNO"], "1980") << "the row holding the refused name is untouched";
}

TEST_F(Restore, AFailedCopyKeepsTheOldFile)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1"), vehicle("FIAT", "Uno", "P2")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(2));
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Uno/P2.TVO"), Image(3));
    Conflicts conflicts;
    conflicts.handlers = {yes};
    files::SetFaultInjector([this](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path.startsWith(env.path("ARCHIVI")) ? ENOSPC : 0;
    });
    ExpectRestoreStopped(run(3, set()), 0, "FIAT Punto P1", env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"),
                         files::kDiskFull);
    EXPECT_TRUE(EndWhole);
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), Image(1));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT/Uno"))) << "the run ends at the failure";
    files::SetFaultInjector({});

    // A working copy that cannot be made.
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "rename") == 0 && path.endsWith("DBEEPROM.MDB") ? EROFS : 0;
    });
    ExpectNamesFile(run(1, set()), "Interrupted reset!", env.path("DBEEPROM.MDB"), files::kPermissionDenied);
    files::SetFaultInjector({});
    // A backup database that is not one (an old program's backup set).
    dao::RemoveDatabaseFile(set("ARCHIVI/DBEEPROM.MDB"));
    WriteBytes(set("ARCHIVI/DBEEPROM.MDB"), "Standard Jet DB");
    EXPECT_EQ(run(1, set()), "Interrupted reset!");
}

// A vehicle open in the offline editor whose card a restore overwrites
// meanwhile, its image the same: F5 writes nothing over the restored card,
// says so naming the vehicle, and No leaves the card and image as restored.
TEST_F(Restore, ACardRestoredUnderAnOpenOfflineEditorIsNotWrittenOver)
{
    SetBuildEditionText("ZED");
    DetectEdition();
    const QByteArray image = ImageFileOf(OfflineFixture("AFTM"));
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1990")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), image);
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1", "2004")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), image);

    QPointer<MessaPOff> w = ShowActive(new MessaPOff());
    ASSERT_EQ(w->ElencoEsi->count(), 1);
    ClickLine(w->ElencoEsi, 0);
    PressKey(Qt::Key_F1);
    ASSERT_EQ(w->ImageText, OfflineFixture("AFTM"));

    Conflicts conflicts;
    conflicts.handlers = {yes};
    EXPECT_EQ(run(1, set()), "Successful reset!");
    ASSERT_EQ(ReadRows(eeprom(), "EEPROM")[0]["ANNO"], "2004");

    ShowActive(w.data());
    for (int t = 0; t < w->Cartelle->count(); ++t)
        if (w->Cartelle->widget(t)->isAncestorOf(w->ValPmp[1]))
            ClickTab(w->Cartelle, t);
    TypeOver(w->ValPmp[1], "6");
    boxes.clear();
    SetMessageAnswerer([this](const QString& text, int, const QString&) {
        boxes << text;
        return int(AnswerNo);
    });
    PressKey(Qt::Key_F5);
    EXPECT_EQ(boxes, QStringList{Txt(950) + "\n" + "FIAT Punto P1" + "\n" + Txt(951)});
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), image);
    const auto rows = ReadRows(eeprom(), "EEPROM");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["ANNO"], "2004") << "the restored card stands";
    UnloadWindow(w);
    Settle();
}

// The restore uses no ECU: a link loss with the conflict dialog up leaves
// the dialog to the technician's answer, and the run goes on to its end.
TEST_F(Restore, ALinkLossLeavesTheConflictDialogToItsAnswer)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1990")});
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1", "2004"), vehicle("FIAT", "Uno", "P2")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Uno/P2.TVO"), Image(2));
    Conflicts conflicts;
    conflicts.handlers = {[](AltroF* dialog) {
        QPointer<AltroF> kept = dialog;
        OnLinkLost();
        ASSERT_TRUE(kept && kept->isVisible());
        yes(dialog);
    }};
    S.ArchiveKind = 1;
    QPointer<Ripri> w = new Ripri();
    ASSERT_TRUE(w->Directory->SetPath(set()));
    QTest::mouseClick(w->Ripristina, Qt::LeftButton);
    EXPECT_EQ(conflicts.questions.size(), 1);
    EXPECT_FALSE(w.isNull());
    EXPECT_EQ(w->Segnalazione->text(), "Successful reset!");
    const auto rows = ReadRows(eeprom(), "EEPROM");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["ANNO"], "2004") << "the answer was Yes";
    UnloadWindow(w);
}

TEST_F(Restore, QuittingWithTheConflictDialogUp)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1990")});
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1", "2004"), vehicle("FIAT", "Uno", "P2")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Uno/P2.TVO"), Image(2));
    Conflicts conflicts;
    conflicts.handlers = {[](AltroF*) { CloseWindowsExceptMain(); }};
    S.ArchiveKind = 3;
    QPointer<Ripri> w = new Ripri();
    ASSERT_TRUE(w->Directory->SetPath(set()));
    QTest::mouseClick(w->Ripristina, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return w.isNull() && !FindWindow<AltroF>(); }, 3000));
    EXPECT_EQ(conflicts.questions.size(), 1);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_FALSE(S.ArchiveDb.IsOpen() || S.SourceDb.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(env.path("DBEEPROM.MDB")));
    const auto rows = ReadRows(eeprom(), "EEPROM");
    ASSERT_EQ(rows.size(), 1u) << "the run stops after the row in conflict";
    EXPECT_EQ(rows[0]["ANNO"], "1990") << "a dialog closed without a button answers No";
    EXPECT_EQ(S.DialogResult, kConflictSkip);
}

TEST_F(Restore, WhatTheRunEndsWith)
{
    Conflicts conflicts;
    // No backup database at all.
    EXPECT_EQ(run(3, set()), "Interrupted reset!");
    // Only the data archive's, restoring both.
    AddRows(set("ARCHIVI/DBDATI.MDB"), "DATI",
            {vehicle("FIAT", "Punto", "R1"), {{"MARCA", "FIAT"}, {"MODELLO", "Punto"}}, {{"FILE", "R9"}}});
    EXPECT_EQ(run(3, set()), "Successful reset!");
    QStringList held;
    for (const Row& r : ReadRows(data(), "DATI"))
        held << r["MARCA"].toString() + "/" + r["MODELLO"].toString() + "/" + r["FILE"].toString();
    EXPECT_EQ(held, QStringList{"FIAT/Punto/R1"})
        << "rows without make, model or FILE are passed over; the valid one comes back without its recording";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    EXPECT_TRUE(conflicts.questions.isEmpty());

    // A folder for a file that cannot be made: the row stays as it was, no
    // file; a full disk ends the run naming the folder.
    WriteBytes(set("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "rec");
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("Punto") ? ENOSPC : 0;
    });
    conflicts.handlers = {yes};
    ExpectRestoreStopped(run(2, set()), 0, "FIAT Punto R1", env.path("ARCHIVI/DIR_DATI/FIAT/Punto"), files::kDiskFull);
    EXPECT_TRUE(EndWhole);
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/DIR_DATI/FIAT/Punto")));
    EXPECT_EQ(ReadRows(data(), "DATI").size(), 1u);
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("Punto") ? EACCES : 0;
    });
    conflicts.handlers = {yes};
    ExpectRestoreStopped(run(2, set()), 0, "FIAT Punto R1", env.path("ARCHIVI/DIR_DATI/FIAT/Punto"),
                         files::kPermissionDenied);
    EXPECT_EQ(conflicts.questions.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/DIR_DATI/FIAT/Punto")));
    files::SetFaultInjector({});
    conflicts.handlers = {yes};
    EXPECT_EQ(run(2, set()), "Successful reset!");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT")), "rec");

    // A row whose names cannot stand in a path: passed over, and the run says so.
    AddRows(set("ARCHIVI/DBDATI.MDB"), "DATI", {vehicle("..", "..", "ESC")});
    WriteBytes(set("ARCHIVI/DIR_DATI/../../ESC.DAT"), "outside");
    conflicts.handlers = {no};
    EXPECT_EQ(run(2, set()), "Reset incomplete! Records not restored: 1");
    EXPECT_EQ(ReadRows(data(), "DATI").size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(env.path("ESC.DAT")));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/ESC.DAT")));
}

// Rows that cannot come back (names that cannot stand in a path) are
// counted on the status line and named, one a line, in a notice whose
// lines stand whole in its box: a name too wide for it gives way in its
// middle, its start and its FILE in sight.
TEST_F(Restore, WhatWasNotRestoredIsNamed)
{
    const QString make(50, 'W');
    const QString model = QString(49, 'W') + "/";
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", "P1"), vehicle("..", "..", "ESC"),
             vehicle(qPrintable(make), qPrintable(model), "Q1")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    EXPECT_EQ(run(1, set()), "Reset incomplete! Records not restored: 2");
    ASSERT_EQ(boxes.size(), 1);
    const QStringList lines = boxes[0].split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], Txt(835));
    EXPECT_EQ(lines[1], ".. .. ESC");
    ExpectListedVehicle(lines[2], make + " " + model + " Q1", "/ Q1");
    expectNoticeWhole(boxes[0]);
    EXPECT_EQ(ReadRows(eeprom(), "EEPROM").size(), 1u) << "the others are restored";
}

TEST_F(Restore, TheProgramFolderIsRefusedAsSource)
{
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1")});
    AddRows(env.path("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1")});
    ASSERT_TRUE(QFile::link(env.folder(), set("link")));
    for (const QString& source : {env.folder(), env.folder() + "/", set("link")}) {
        S.ArchiveKind = 1;
        Ripri w;
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(w.Directory->SetPath(source));
        w.Ripristina->click();
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), w.Directory);
        EXPECT_EQ(w.Segnalazione->text(), "");
        EXPECT_TRUE(Timers().TimeOutDati.enabled());
    }
    EXPECT_EQ(ReadRows(eeprom(), "EEPROM").size(), 1u);
}

// ---------------------------------------------------------------- stopped and failed restores

namespace {

// A restore of two vehicles into a program folder of its own: FIAT Punto
// P1, new, and FIAT Uno P2, which the local archive holds already (its year
// 1990 and its image) and the technician overwrites.
class StoppedRestore : public Restore {
protected:
    QString empty = env.path("empty");
    QString program = env.path("run");

    void SetUp() override
    {
        Restore::SetUp();
        AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Uno", "P2", "1990")});
        WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Uno/P2.TVO"), Image(9));
        CopyTree(env.path("ARCHIVI"), empty + "/ARCHIVI");
        AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1"), vehicle("FIAT", "Uno", "P2")});
        WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
        WriteBytes(set("ARCHIVI/EEPROM/FIAT/Uno/P2.TVO"), Image(2));
    }
    void TearDown() override
    {
        files::SetFaultInjector({});
        S.AppFolder = env.folder();
    }

    void fresh()
    {
        QDir(program).removeRecursively();
        CopyTree(empty, program);
        S.AppFolder = program;
    }

    // The restore typed and clicked in its window, P2's conflict answered
    // Yes; the window's text at its end.
    QString restore()
    {
        Conflicts conflicts;
        conflicts.handlers = {yes};
        S.ArchiveKind = 1;
        Ripri w;
        ShowActive(&w);
        EXPECT_TRUE(w.Directory->SetPath(set()));
        QTest::mouseClick(w.Ripristina, Qt::LeftButton);
        ExpectRunEnded(w);
        // Every line of the end text on show.
        const QLabel* said = w.Segnalazione;
        EXPECT_TRUE(WaitFor([said] { return said->height() >= said->heightForWidth(said->width()); }, 2000))
            << said->height() << " < " << said->heightForWidth(said->width());
        return Said(w.Segnalazione);
    }

    // The program folder `folder` after the run: no working copy, nothing
    // left beside the files, every card with its image and every image
    // with its card; P1 there with its image or not at all, P2 with its
    // year and image as the backup has them, or with its own: never the
    // backup's year beside its own image. The FILEs restored.
    QStringList expectEveryCardWithItsImage(const QString& folder)
    {
        EXPECT_FALSE(QFileInfo::exists(folder + "/DBEEPROM.MDB")) << "the working copy";
        const QStringList hidden = HiddenFilesIn(folder);
        EXPECT_TRUE(hidden.isEmpty()) << hidden.join(", ").toStdString();
        QStringList restored;
        QStringList images;
        QDirIterator files(folder + "/ARCHIVI/EEPROM", QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            images << QFileInfo(files.next()).completeBaseName();
        images.sort();
        QStringList cards;
        for (const Row& r : ReadRows(folder + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM")) {
            const QString file = r["FILE"].toString();
            cards << file;
            const QByteArray image =
                ReadBytes(folder + "/ARCHIVI/EEPROM/FIAT/" + r["MODELLO"].toString() + "/" + file + ".TVO");
            if (file == "P1") {
                EXPECT_EQ(image, Image(1));
                restored << file;
            } else if (r["ANNO"] == "2004") {
                EXPECT_EQ(image, Image(2)) << (image == Image(9) ? "P2's restored card beside its own older image"
                                                                 : "P2's card without its image");
                restored << file;
            } else {
                EXPECT_EQ(image, Image(9)) << "P2's own card with another image";
            }
        }
        cards.sort();
        EXPECT_EQ(images, cards) << "an image without its card, or a card without its image";
        restored.sort();
        return restored;
    }
};

} // namespace

// The restore stopped at each file step from its first card's commit to
// its end, the program then started again: every card stands with its
// image, no copied image without its card, no working copy left. Each
// step's state is the program folder as the seam found it just before that
// step.
TEST_F(StoppedRestore, AtAnyStepFromTheFirstCommitEveryCardStandsWithItsImageAfterTheNextStart)
{
    fresh();
    const std::vector<FileStep> steps = RecordFileSteps([this] { EXPECT_EQ(restore(), "Successful reset!"); });
    const size_t first = FirstDatabaseStep(steps);
    ASSERT_LT(first, steps.size());
    fresh();
    const std::vector<StepCopy> copies = CopiesAtFileSteps(program, first, [this] { restore(); });
    ASSERT_EQ(copies.size(), steps.size() - first + 1);
    QSet<QString> seen;
    for (const StepCopy& c : copies) {
        SCOPED_TRACE(c.step.step.isEmpty() ? std::string("at the end") : "before " + c.step.Name());
        TidyProgramFolder(c.Path());
        seen.insert(expectEveryCardWithItsImage(c.Path()).join(","));
    }
    EXPECT_EQ(seen, (QSet<QString>{"", "P1", "P1,P2"})) << "stops before, between and after the rows";
    EXPECT_EQ(expectEveryCardWithItsImage(copies.back().Path()), (QStringList{"P1", "P2"}));
}

// The same restore with one of those file calls failing (a full disk, an
// I/O error): the run says what it restored, that the row it stopped at
// and those after it were not, the file and the cause; what it says is
// what the archive holds, also after the next start.
TEST_F(StoppedRestore, AFailedFileCallSaysWhatWasRestoredAndWhereItStopped)
{
    fresh();
    const std::vector<FileStep> steps = RecordFileSteps([this] { restore(); });
    const size_t first = FirstDatabaseStep(steps);
    ASSERT_LT(first, steps.size());
    int stops = 0;
    for (size_t at = first; at < steps.size(); ++at) {
        const int err = (at - first) % 2 ? EIO : ENOSPC;
        SCOPED_TRACE(steps[at].Name() + (err == ENOSPC ? ", full disk" : ", I/O error"));
        fresh();
        FailFileStep(at, err);
        const QString said = restore();
        files::SetFaultInjector({});
        const QStringList restored = expectEveryCardWithItsImage(program);
        if (said.contains(Txt(892))) {
            // A copy put in place whose folder could not be written through:
            // its card is restored, told as put in place at the next start,
            // and the run stops after it.
            ++stops;
            EXPECT_EQ(steps[at].step, "dirsync");
            const bool atP1 = restored == QStringList{"P1"};
            ExpectNamesFile(said,
                            "Interrupted reset!\nRecords restored: " + QString::number(restored.size())
                                + "\nNot restored: the records after " + (atP1 ? "FIAT Punto P1" : "FIAT Uno P2")
                                + "\n" + Txt(892),
                            program + (atP1 ? "/ARCHIVI/EEPROM/FIAT/Punto/P1.TVO" : "/ARCHIVI/EEPROM/FIAT/Uno/P2.TVO"),
                            ToldAs(err));
        } else if (said != "Successful reset!") {
            ++stops;
            const bool atP1 = restored.isEmpty();
            EXPECT_EQ(restored, atP1 ? QStringList{} : QStringList{"P1"});
            const QString file = said.contains("ARCHIVIO.MDB") ? program + "/ARCHIVI/ARCHIVIO.MDB"
                                 : atP1                        ? program + "/ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"
                                                               : program + "/ARCHIVI/EEPROM/FIAT/Uno/P2.TVO";
            ExpectRestoreStopped(said, atP1 ? 0 : 1, atP1 ? "FIAT Punto P1" : "FIAT Uno P2", file, ToldAs(err));
            EXPECT_TRUE(EndWhole);
        } else {
            EXPECT_EQ(restored, (QStringList{"P1", "P2"}));
        }
        TidyProgramFolder(program);
        EXPECT_EQ(expectEveryCardWithItsImage(program), restored) << "the next start keeps what was told";
    }
    EXPECT_GT(stops, 0);
}

// P2's copy not put in place after its card's commit, and its card then not
// put back either (the disk gone read-only): the run says that P2's card is
// restored and its image is put in place at the next start, and that the
// rows after it are not; the next start puts it in place.
TEST_F(StoppedRestore, AFailedPutBackIsToldAsTheArchiveHoldsIt)
{
    fresh();
    const QString image = program + "/ARCHIVI/EEPROM/FIAT/Uno/P2.TVO";
    auto renamed = std::make_shared<bool>(false);
    files::SetFaultInjector([image, renamed](const char* step, const QString& path) {
        if (qstrcmp(step, "rename") == 0 && path == image)
            return *renamed = true, EROFS;
        return *renamed && qstrncmp(step, "db-", 3) == 0 ? EROFS : 0;
    });
    const QString said = restore();
    files::SetFaultInjector({});
    ASSERT_TRUE(*renamed);
    ExpectNamesFile(said,
                    "Interrupted reset!\nRecords restored: 2\nNot restored: the records after FIAT Uno P2\n" + Txt(892),
                    image, ToldAs(EROFS));
    TidyProgramFolder(program);
    EXPECT_EQ(expectEveryCardWithItsImage(program), (QStringList{"P1", "P2"}));
}

} // namespace TAVO_TEST_FILE
} // namespace
