// The partial restore: the backup's list, ticked vehicles restored from a
// set the partial backup made (new, beside another make, and in conflict:
// Yes, No, Rename), the program folder refused, failures, and the side
// windows closed with the conflict dialog up.
#include "archive/AltroF.h"
#include "archive/FolderPicker.h"
#include "archive/RipriP.h"
#include "archive/SalvatP.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/TestEnv.h"

#include "archive/ArchiveFixture.h"
#include "app/Startup.h"
#include "core/CardStops.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>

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

// True when `folder` holds a copy's temporary file (a hidden file).
bool hasTempFiles(const QString& folder)
{
    return !QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                .filter(QRegularExpression("^\\.")).isEmpty();
}

template <class W> void tick(W& w, const QString& text)
{
    const auto found = w.ElencoEsi->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    w.ClickEntry(w.ElencoEsi->row(found.first()));
}

// Answers the conflict dialogs of a run, one handler each, in order; each
// handler is run by Later() once its dialog is up.
class Answers {
public:
    using Handler = std::function<void(AltroF*)>;
    explicit Answers(std::deque<Handler> handlers) : state_(std::make_shared<State>())
    {
        state_->handlers = std::move(handlers);
        next(state_);
    }
    ~Answers() { state_->stopped = true; }
    QStringList questions() const { return state_->questions; }
    size_t left() const { return state_->handlers.size(); }

private:
    struct State {
        std::deque<Handler> handlers;
        QStringList questions;
        QPointer<AltroF> last;
        bool stopped = false;
        int tries = 0;
    };
    static void next(const std::shared_ptr<State>& st)
    {
        Later(
            [st] {
                if (st->stopped || st->handlers.empty() || ++st->tries > 2000)
                    return;
                AltroF* w = FindWindow<AltroF>();
                if (!w || !w->isVisible() || w == st->last) {
                    next(st);
                    return;
                }
                st->last = w;
                st->questions << w->Segnalazione->text();
                Handler h = st->handlers.front();
                st->handlers.pop_front();
                next(st);
                h(w);
            },
            5);
    }
    std::shared_ptr<State> state_;
};

void yes(AltroF* w) { w->TastoYes->click(); }
void no(AltroF* w) { w->TastoNo->click(); }

// Yes clicked on the conflict card, the card as shown noted in `asked`.
Answers::Handler yesNoting(QStringList& asked)
{
    return [&asked](AltroF* d) {
        asked << ShownCard(*d);
        QTest::mouseClick(d->TastoYes, Qt::LeftButton);
    };
}

Row vehicle(const char* make, const char* model, const char* file, const char* year = "2004")
{
    return {{"MARCA", make}, {"MODELLO", model}, {"FILE", file}, {"ANNO", year}, {"TIPOEE", "0"}};
}

class PartialRestore : public ArchiveRunTest {
protected:
    QString set(const QString& rel = {}) const { return rel.isEmpty() ? backup.path() : backup.path() + "/" + rel; }

    // An empty EEPROM archive with no image, and no backup database, for
    // the next case of a table.
    void emptyArchiveAndBackup()
    {
        dao::RemoveDatabaseFile(eeprom());
        QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        dao::RemoveDatabaseFile(set("ARCHIVI/DBEEPROM.MDB"));
    }

    // A restore of the entries `ticked` (AFTM listed) from `source`; the
    // window's text.
    QString run(int kind, const QString& source, const QStringList& ticked)
    {
        S.ArchiveKind = kind;
        RipriP w;
        ShowActive(&w);
        EXPECT_TRUE(w.Directory->SetPath(source));
        w.TipoFS[0]->click();
        for (const QString& t : ticked)
            tick(w, t);
        QTest::mouseClick(w.Ripristina, Qt::LeftButton);
        ExpectRunEnded(w);
        EXPECT_FALSE(QFileInfo::exists(env.path("DBEEPROM.MDB")) || QFileInfo::exists(env.path("DBDATI.MDB")))
            << "no working copy is left";
        EXPECT_EQ(w.TickedEntries().size(), static_cast<size_t>(ticked.size())) << "the ticks stay";
        card = w.Inf_Scheda[8]->text();
        return Said(w.Segnalazione);
    }

    // The local rows with `file` (trimmed), in insertion order.
    std::vector<Row> local(const QString& file)
    {
        std::vector<Row> out;
        for (const Row& r : ReadRows(eeprom(), "EEPROM"))
            if (r["FILE"].toString().trimmed() == file)
                out.push_back(r);
        return out;
    }

    QTemporaryDir backup;
    QString card;
};

} // namespace

TEST_F(PartialRestore, TheListFollowsTheFolderAndTheFilter)
{
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", "P1"), {{"MARCA", "OPEL"}, {"MODELLO", "Corsa"}, {"FILE", "O1"}, {"TIPOEE", "2"}}});
    QTemporaryDir empty;
    S.ArchiveKind = 1;
    RipriP w;
    EXPECT_EQ(w.ElencoEsi->count(), 0) << "no backup in the program folder";
    ASSERT_TRUE(w.Directory->SetPath(set()));
    EXPECT_EQ(w.ElencoEsi->count(), 0) << "no variant ticked";
    w.TipoFS[0]->click();
    EXPECT_EQ(entries(w.ElencoEsi), QStringList{"FIAT Punto"});
    w.TipoFS[2]->click();
    EXPECT_EQ(entries(w.ElencoEsi), (QStringList{"FIAT Punto", "OPEL Corsa"}));
    EXPECT_EQ(entries(w.NomeEsi), (QStringList{"P1", "O1"}));
    tick(w, "OPEL Corsa");
    EXPECT_EQ(w.T_E->text(), "OEM");
    EXPECT_EQ(w.Inf_Scheda[8]->text(), "O1");
    w.TipoFS[1]->click();
    EXPECT_TRUE(w.TickedEntries().empty()) << "a rebuild drops the ticks";
    EXPECT_EQ(w.Inf_Scheda[8]->text(), "O1") << "the card stays";

    // A folder without a backup empties the lists and leaves the status.
    w.SayText("before");
    ASSERT_TRUE(w.Directory->SetPath(empty.path()));
    EXPECT_EQ(w.ElencoEsi->count(), 0);
    EXPECT_EQ(w.NomeEsi->count(), 0);
    EXPECT_EQ(w.Segnalazione->text(), "before");

    // A backup that cannot be read: 362.
    WriteBytes(empty.path() + "/ARCHIVI/DBEEPROM.MDB", "not a database");
    w.TipoFS[0]->click();
    EXPECT_EQ(w.Segnalazione->text(), "Origin disk: damaged or protected!");

    // Nothing ticked: the restore does nothing at all.
    ASSERT_TRUE(w.Directory->SetPath(set()));
    const int beeps = BeepCount();
    Timers().TimeOutDati.setEnabled(false);
    w.SayText("untouched");
    w.Ripristina->click();
    EXPECT_EQ(BeepCount(), beeps);
    EXPECT_EQ(w.Segnalazione->text(), "untouched");
    EXPECT_FALSE(Timers().TimeOutDati.enabled());
}

// A backup holding cards that differ only in letter case, each with its own
// file, in both orders; the list shows the make in capitals, so two lines
// may even read alike. The line ticked, with the mouse or with the arrow
// keys and the blank bar, shows its own card, and that card is the one
// restored, with its own file.
TEST_F(PartialRestore, OfCardsDifferingInLetterCaseTheLineTickedIsTheCardRestored)
{
    const struct {
        const char* what;
        QStringList cards; // make/model, in the backup's order, each with FILE X1
        int ticked;        // the line ticked: that of cards[ticked]
        bool keys;
    } cases[] = {
        {"the second card's line clicked", {"FIAT/PANDA", "Fiat/Panda"}, 1, false},
        {"the first card's line by the keys", {"FIAT/PANDA", "Fiat/Panda"}, 0, true},
        {"the other order, the second line by the keys", {"Fiat/Panda", "FIAT/PANDA"}, 1, true},
        {"the other order, the first line clicked", {"Fiat/Panda", "FIAT/PANDA"}, 0, false},
        {"two lines alike, the second clicked", {"FIAT/Panda", "Fiat/Panda"}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(emptyArchiveAndBackup());
        std::vector<Row> saved;
        for (int i = 0; i < 2; ++i) {
            const QStringList names = c.cards[i].split('/');
            saved.push_back(vehicle(qPrintable(names[0]), qPrintable(names[1]), "X1",
                                    qPrintable(QString::number(1990 + i))));
            WriteBytes(set("ARCHIVI/EEPROM/" + c.cards[i] + "/X1.TVO"), Image(i));
        }
        AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", saved);

        S.ArchiveKind = 1;
        RipriP w;
        ShowActive(&w);
        ASSERT_TRUE(w.Directory->SetPath(set()));
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        ASSERT_EQ(w.ElencoEsi->count(), 2);
        if (c.keys) {
            ASSERT_TRUE(TabTo(w.ElencoEsi));
            PressKey(Qt::Key_Home);
            for (int i = 0; i < c.ticked; ++i)
                PressKey(Qt::Key_Down);
            PressKey(Qt::Key_Space);
        } else {
            ClickLine(w.ElencoEsi, c.ticked);
        }
        EXPECT_EQ(w.Inf_Scheda[0]->text() + "/" + w.Inf_Scheda[1]->text() + "/" + w.Inf_Scheda[2]->text(),
                  c.cards[c.ticked] + "/" + QString::number(1990 + c.ticked))
            << "the card of the line ticked";
        QTest::mouseClick(w.Ripristina, Qt::LeftButton);
        ExpectRunEnded(w);
        EXPECT_EQ(Said(w.Segnalazione), "Successful reset!");

        const auto restored = local("X1");
        ASSERT_EQ(restored.size(), 1u);
        EXPECT_EQ(restored[0]["MARCA"].toString() + "/" + restored[0]["MODELLO"].toString() + "/"
                      + restored[0]["ANNO"].toString(),
                  c.cards[c.ticked] + "/" + QString::number(1990 + c.ticked));
        EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/" + c.cards[c.ticked] + "/X1.TVO")), Image(c.ticked));
        EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/" + c.cards[1 - c.ticked] + "/X1.TVO")));
    }
}

// A backup holding FIAT/PANDA/X1 and FIAT/PANDA/x1, each with its image,
// their lines alike; the line whose card shows x1 ticked and restored over
// a program folder holding X1 alone (x1 comes as a vehicle of its own:
// nothing asked) or both (x1's own card asked about, Yes). X1 stays as it
// was; every card ends beside its own image, no image without its card.
TEST_F(PartialRestore, ALookAlikeIsRestoredOverItsOwnCardAlone)
{
    const Row upper = vehicle("FIAT", "PANDA", "X1", "2001");
    const Row lower = vehicle("FIAT", "PANDA", "x1", "2003");
    HoldCards(set(), "DBEEPROM.MDB", {upper, lower});
    const QStringList after = {"FIAT/PANDA/X1/1991: its image", "FIAT/PANDA/x1/2003: its image"};
    const struct {
        const char* what;
        bool lowerHeld; // the program folder holds x1 (1993) beside X1 (1991)
        QStringList asked;
    } cases[] = {
        {"over X1 alone", false, {}},
        {"over X1 and x1", true, {"FIAT/PANDA/x1/2003"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RemoveDatabaseFile(eeprom());
        QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
        std::vector<Row> held = {vehicle("FIAT", "PANDA", "X1", "1991")};
        if (c.lowerHeld)
            held.push_back(vehicle("FIAT", "PANDA", "x1", "1993"));
        HoldCards(env.folder(), "ARCHIVIO.MDB", held);

        S.ArchiveKind = 1;
        RipriP w;
        ShowActive(&w);
        ASSERT_TRUE(w.Directory->SetPath(set()));
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        ASSERT_EQ(entries(w.ElencoEsi), QStringList(2, "FIAT PANDA"));
        TickLookAlike(w, "x1");
        ASSERT_EQ(w.Inf_Scheda[8]->text(), "x1");
        ASSERT_EQ(w.TickedEntries().size(), 1u);

        QStringList asked;
        Answers answers({yesNoting(asked)});
        QTest::mouseClick(w.Ripristina, Qt::LeftButton);
        ExpectRunEnded(w);
        EXPECT_EQ(Said(w.Segnalazione), "Successful reset!");
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(CardsAndImages(env.folder(), "ARCHIVIO.MDB"), after);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
    }
}

// A ticked card the program folder does not hold, where a file already
// stands that no card names: asked first, the file named. Yes writes it
// over with the card's own image; No restores nothing of it: the file stays
// as it was and without a card, and the card is named as not restored.
TEST_F(PartialRestore, AFileNoCardNamesIsWrittenOverOnlyWhenTheTechnicianSaysSo)
{
    const Row card = vehicle("FIAT", "Panda", "NEW9", "2011");
    HoldCards(set(), "DBEEPROM.MDB", {card});
    const QString path = env.path("ARCHIVI/EEPROM/FIAT/Panda/NEW9.TVO");
    const struct {
        int answer;
        QString said;
        QStringList after;
        QStringList told;
    } cases[] = {
        {AnswerNo, "Reset incomplete! Records not restored: 1",
         {"no card: FIAT/Panda/NEW9.TVO (a copy put there)"}, {Txt(835) + "\nFIAT Panda NEW9"}},
        {AnswerYes, "Successful reset!", {"FIAT/Panda/NEW9/2011: its image"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer == AnswerYes ? "Yes" : "No");
        WriteBytes(path, "a copy put there");
        QStringList questions;
        AnswerQuestion(836, c.answer, questions);
        EXPECT_EQ(run(1, set(), {"FIAT Panda"}), c.said);
        EXPECT_EQ(questions,
                  QStringList{Txt(836) + "\n" + BoxVehicleLine("FIAT Panda NEW9") + "\n" + BoxPathLine(path)});
        EXPECT_EQ(CardsAndImages(env.folder(), "ARCHIVIO.MDB"), c.after);
        EXPECT_EQ(boxes, c.told);
    }
}

// A backup from an older archive, whose plates have blanks around them:
// each line ticked shows its own card and is restored with its own image,
// its plate stored trimmed as every writer stores it. A local card whose
// plate has blanks around it is that vehicle's card: asked about, and Yes
// overwrites it.
TEST_F(PartialRestore, PlatesWithBlanksAroundThemAreFoundAndStoredTrimmed)
{
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", " X1 ", "2004"), vehicle("FIAT", "Panda", "  X1", "2005")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/X1.TVO"), Image(1));
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Panda/X1.TVO"), Image(2));
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Panda", " X1 ", "1999")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/X1.TVO"), "local panda");

    S.ArchiveKind = 1;
    RipriP w;
    ShowActive(&w);
    ASSERT_TRUE(w.Directory->SetPath(set()));
    QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
    ASSERT_EQ(entries(w.ElencoEsi), (QStringList{"FIAT Panda", "FIAT Punto"}));
    ClickLine(w.ElencoEsi, 1);
    EXPECT_EQ(w.Inf_Scheda[1]->text() + "|" + w.Inf_Scheda[8]->text(), "Punto| X1 ") << "its own card, as stored";
    ClickLine(w.ElencoEsi, 0);
    EXPECT_EQ(w.Inf_Scheda[1]->text() + "|" + w.Inf_Scheda[8]->text(), "Panda|  X1");
    QStringList asked;
    Answers answers({yesNoting(asked)});
    QTest::mouseClick(w.Ripristina, Qt::LeftButton);
    ExpectRunEnded(w);
    EXPECT_EQ(Said(w.Segnalazione), "Successful reset!");
    EXPECT_EQ(asked, QStringList{"FIAT/Panda/X1/2005"});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
    QStringList held;
    for (const Row& r : ReadRows(eeprom(), "EEPROM"))
        held << r["MODELLO"].toString() + "|" + r["FILE"].toString() + "|" + r["ANNO"].toString();
    held.sort();
    EXPECT_EQ(held, (QStringList{"Panda|X1|2005", "Punto|X1|2004"}));
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/X1.TVO")), Image(1));
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/X1.TVO")), Image(2));
}

// A backup holding two cards of one vehicle whose lines read alike, one
// with blanks around its plate or around its make and model, or with the
// very same make, model and plate (an older archive's), and a third card
// of that make and model, every line ticked, restored into an empty
// archive: each line shows its own card; the first of the two listed is
// restored, the second meets it as the vehicle's card and is asked about
// (No keeps the first), the third is restored. Each card restored holds
// every value as the backup stored it, its plate trimmed.
TEST_F(PartialRestore, TwoLinesThatReadAlikeAreTwoCardsRestored)
{
    const Row a = vehicle("FIAT", "PANDA", "X1", "2001");
    const Row q2 = vehicle("FIAT", "PANDA", "Q2", "2003");
    const struct {
        const char* what;
        Row alike;     // beside A and Q2 in the backup
        Row restored;  // of A and that card, the one listed first, restored
        QString asked; // the other, asked about
    } cases[] = {
        {"blanks around the plate", vehicle("FIAT", "PANDA", " X1 ", "2002"), a, "FIAT/PANDA/X1/2002"},
        {"blanks around the make and model", vehicle(" FIAT ", "PANDA ", "X1", "2002"),
         vehicle(" FIAT ", "PANDA ", "X1", "2002"), "FIAT/PANDA/X1/2001"},
        {"the same make, model and plate", vehicle("FIAT", "PANDA", "X1", "2002"), a, "FIAT/PANDA/X1/2002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(emptyArchiveAndBackup());
        const std::vector<Row> saved = {a, c.alike, q2};
        AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", saved);
        WriteBytes(set("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"), "the image both cards name");
        WriteBytes(set("ARCHIVI/EEPROM/FIAT/PANDA/Q2.TVO"), "Q2's image");

        S.ArchiveKind = 1;
        RipriP w;
        ShowActive(&w);
        ASSERT_TRUE(w.Directory->SetPath(set()));
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        ASSERT_EQ(entries(w.ElencoEsi), QStringList(3, "FIAT PANDA"));
        QStringList shown;
        for (int line = 0; line < 3; ++line) {
            ClickLine(w.ElencoEsi, line);
            shown << CardOnShow(w);
        }
        shown.sort();
        QStringList cards;
        for (const Row& r : saved)
            cards << CardOnShow(r);
        cards.sort();
        EXPECT_EQ(shown, cards) << "each line shows its own card, as stored";
        ASSERT_EQ(w.TickedEntries().size(), 3u);

        QStringList asked;
        Answers answers({[&asked](AltroF* d) {
            asked << ShownCard(*d);
            QTest::mouseClick(d->TastoNo, Qt::LeftButton);
        }});
        QTest::mouseClick(w.Ripristina, Qt::LeftButton);
        ExpectRunEnded(w);
        EXPECT_EQ(Said(w.Segnalazione), "Successful reset!");
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
        EXPECT_EQ(asked, QStringList{c.asked});
        Row restored = c.restored;
        restored["FILE"] = "X1";
        EXPECT_EQ(StoredCardTexts(ReadRows(eeprom(), "EEPROM")), StoredCardTexts({restored, q2}));
        EXPECT_EQ(Tree(env.path("ARCHIVI/EEPROM")),
                  (QStringList{"FIAT", "FIAT/PANDA", "FIAT/PANDA/Q2.TVO", "FIAT/PANDA/X1.TVO"}));
        EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO")), "the image both cards name");
        EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/PANDA/Q2.TVO")), "Q2's image");
    }
}

// Backup cards whose files are not in the backup (saved while the program's
// file was missing) come back without them where they take no card's place
// and stand beside no image (a new vehicle), the local files as they are.
// Over the vehicle's own card, which keeps its values and its image, or
// beside a file no card names, which stays alone, they are not restored:
// nothing is asked, and they are named at the end.
TEST_F(PartialRestore, ABackupCardWithoutItsFileComesBackOnlyWhereItTakesNoPlace)
{
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", "P1", "2004"), vehicle("FORD", "Ka", "K1", "2005"),
             vehicle("LANCIA", "Y", "Y1", "2006")});
    HoldCards(env.folder(), "ARCHIVIO.MDB", {vehicle("FIAT", "Punto", "P1", "1999")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/K1.TVO"), "a copy put there");
    QStringList asked;
    Answers answers({yesNoting(asked)});
    QStringList questions;
    AnswerQuestion(836, AnswerYes, questions);
    EXPECT_EQ(run(1, set(), {"FIAT Punto", "FORD Ka", "LANCIA Y"}), "Reset incomplete! Records not restored: 2");
    EXPECT_TRUE(asked.isEmpty()) << asked.join("; ").toStdString();
    EXPECT_TRUE(questions.isEmpty()) << questions.join("; ").toStdString();
    EXPECT_EQ(boxes, QStringList{Txt(835) + "\nFIAT Punto P1\nFORD Ka K1"});
    EXPECT_EQ(CardsAndImages(env.folder(), "ARCHIVIO.MDB"),
              (QStringList{"FIAT/Punto/P1/1999: its image", "LANCIA/Y/Y1/2006: no image",
                           "no card: FORD/Ka/K1.TVO (a copy put there)"}));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/LANCIA"))) << "no folder made for a card alone";
}

TEST_F(PartialRestore, NewOtherMakeAndConflictingVehicles)
{
    // The backup set, made by the partial backup from another program folder.
    const std::vector<Row> saved = {
        vehicle("ALFA", "147", "A1", "2010"),  vehicle("FIAT", "Punto", "AB123", "2004"),
        vehicle("FORD", "Ka", "K1", "2001"),   vehicle("LANCIA", "Y", "AB123", "2003"),
        vehicle("OPEL", "Corsa", "C1", "2005"), vehicle("SEAT", "Ibiza", "S1", "2006"),
    };
    const QString program = env.folder();
    QTemporaryDir other;
    S.AppFolder = other.path();
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    AddRows(other.path() + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM", saved);
    for (int i = 0; i < 6; ++i) {
        const Row& r = saved[i];
        WriteBytes(other.path() + "/ARCHIVI/EEPROM/" + r["MARCA"].toString() + "/" + r["MODELLO"].toString() + "/"
                       + r["FILE"].toString() + ".TVO",
                   Image(10 + i));
    }
    {
        S.ArchiveKind = 1;
        SalvatP w;
        w.TipoFS[0]->click();
        for (const Row& r : saved)
            tick(w, r["MARCA"].toString() + " " + r["MODELLO"].toString());
        w.NomeFileS->setText(set());
        w.Salva->click();
        ASSERT_EQ(w.Segnalazione->text(), "Successful saving!");
    }
    S.AppFolder = program;

    // The local archive: three vehicles in conflict, AB123 under FIAT Punto.
    AddRows(eeprom(), "EEPROM",
            {{{"MARCA", "ALFA "}, {"MODELLO", "147"}, {"FILE", "A1"}, {"ANNO", "1990"}, {"TIPOEE", "0"}},
             vehicle("FIAT", "Punto", "AB123", "1999"), vehicle("OPEL", "Corsa", "C1", "1998")});
    WriteBytes(env.path("ARCHIVI/EEPROM/ALFA/147/A1.TVO"), "local alfa");
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/AB123.TVO"), "local punto");
    WriteBytes(env.path("ARCHIVI/EEPROM/OPEL/Corsa/C1.TVO"), "local corsa");

    // List order: ALFA (Rename), FIAT (Yes), FORD (new), LANCIA (beside
    // FIAT's AB123), OPEL (No); SEAT not ticked.
    const auto rename = [](AltroF* w) {
        w->TastoRinomina->click();
        w->Inf_Scheda[2]->setText("2011");
        w->Inf_Scheda[8]->setText("A2   ");
        w->TastoConferma->click();
    };
    Answers answers({rename, yes, no});
    EXPECT_EQ(run(1, set(), {"ALFA 147", "FIAT Punto", "FORD Ka", "LANCIA Y", "OPEL Corsa"}), "Successful reset!");
    EXPECT_EQ(answers.left(), 0u);
    EXPECT_EQ(answers.questions(), QStringList(3, "EEPROM file already existing: do I overwrite it?"));
    EXPECT_EQ(card, "C1") << "the card shows the last backup row";
    EXPECT_TRUE(boxes.isEmpty());

    // Rename: a new row under the name the box held, trimmed as every
    // writer stores a plate, with the corrected card; its file under that
    // name, in the card's own folder; the local row kept.
    const auto a2 = local("A2");
    ASSERT_EQ(a2.size(), 1u);
    EXPECT_EQ(a2[0]["FILE"], "A2");
    EXPECT_EQ(a2[0]["ANNO"], "2011");
    EXPECT_EQ(a2[0]["MARCA"], "ALFA");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/ALFA/147/A2.TVO")), Image(10));
    ASSERT_EQ(local("A1").size(), 1u);
    EXPECT_EQ(local("A1")[0]["ANNO"], "1990");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/ALFA/147/A1.TVO")), "local alfa");

    // Yes: the local row takes the backup's values, the file is replaced;
    // LANCIA's AB123 stands beside it.
    const auto ab = local("AB123");
    ASSERT_EQ(ab.size(), 2u);
    EXPECT_EQ(ab[0]["MARCA"], "FIAT");
    EXPECT_EQ(ab[0]["ANNO"], "2004");
    EXPECT_EQ(ab[1]["MARCA"], "LANCIA");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/AB123.TVO")), Image(11));
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/LANCIA/Y/AB123.TVO")), Image(13));

    // New: added with its file. No: untouched. Not ticked: not restored.
    ASSERT_EQ(local("K1").size(), 1u);
    EXPECT_EQ(Stored(local("K1")[0]), saved[2]);
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/K1.TVO")), Image(12));
    ASSERT_EQ(local("C1").size(), 1u);
    EXPECT_EQ(local("C1")[0]["ANNO"], "1998");
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/OPEL/Corsa/C1.TVO")), "local corsa");
    EXPECT_TRUE(local("S1").empty());
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/SEAT")));

    // Every entry answered No: still a success, nothing changed.
    Answers noAgain({no, no});
    EXPECT_EQ(run(1, set(), {"FIAT Punto", "OPEL Corsa"}), "Successful reset!");
    EXPECT_EQ(local("AB123").size(), 2u);
}

TEST_F(PartialRestore, TheProgramFolderIsRefusedAsSource)
{
    AddRows(env.path("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1")});
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1999")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), "local");
    S.ArchiveKind = 1;
    RipriP w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.TipoFS[0]->click();
    ASSERT_EQ(entries(w.ElencoEsi), QStringList{"FIAT Punto"});
    tick(w, "FIAT Punto");
    w.Ripristina->setFocus();
    const int beeps = BeepCount();
    w.Ripristina->click();
    Settle();
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(QApplication::focusWidget(), w.Directory);
    EXPECT_EQ(w.Segnalazione->text(), "");
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_EQ(local("P1").size(), 1u);
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), "local");
}

TEST_F(PartialRestore, FailuresEndTheRun)
{
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM",
            {vehicle("FIAT", "Punto", "P1"), vehicle("FORD", "Ka", "K1"), vehicle("..", "..", "ESC")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(set("ARCHIVI/EEPROM/FORD/Ka/K1.TVO"), Image(2));
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1999")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), "local");

    // A copy that fails: its text, the local file as it was, the run ends.
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "write") == 0 && path.endsWith("P1.TVO") ? ENOSPC : 0;
    });
    {
        Answers answers({yes});
        ExpectRestoreStopped(run(1, set(), {"FIAT Punto", "FORD Ka"}), 0, "FIAT Punto P1",
                             env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), files::kDiskFull);
        EXPECT_TRUE(EndWhole);
    }
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO")), "local");
    EXPECT_FALSE(hasTempFiles(env.path("ARCHIVI/EEPROM/FIAT/Punto")));
    EXPECT_TRUE(local("K1").empty()) << "the run ended at the failure";

    // A folder that cannot be made: named with its cause, and no row
    // without its image.
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("/Ka") ? EACCES : 0;
    });
    ExpectRestoreStopped(run(1, set(), {"FORD Ka"}), 0, "FORD Ka K1", env.path("ARCHIVI/EEPROM/FORD/Ka"),
                         files::kPermissionDenied);
    EXPECT_TRUE(local("K1").empty()) << "the row waits for its file";
    files::SetFaultInjector({});

    // A backup row whose names cannot stand in a path is passed over,
    // counted and named; the run goes on.
    boxes.clear();
    EXPECT_EQ(run(1, set(), {".. ..", "FORD Ka"}), "Reset incomplete! Records not restored: 1");
    EXPECT_EQ(boxes, QStringList{Txt(835) + "\n.. .. ESC"});
    EXPECT_TRUE(local("ESC").empty());
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/K1.TVO")), Image(2)) << "the others are restored";

    // A vehicle ticked whose card has left the backup before the run: not
    // restored, and named.
    {
        boxes.clear();
        S.ArchiveKind = 1;
        RipriP w;
        ShowActive(&w);
        ASSERT_TRUE(w.Directory->SetPath(set()));
        QTest::mouseClick(w.TipoFS[0], Qt::LeftButton);
        tick(w, "FIAT Punto");
        {
            dao::Database db;
            ASSERT_EQ(db.OpenDatabase(set("ARCHIVI/DBEEPROM.MDB")), dao::Error::None);
            dao::Recordset rs;
            ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
            ASSERT_EQ(rs.Value("FILE"), "P1");
            ASSERT_EQ(rs.Delete(), dao::Error::None);
        }
        QTest::mouseClick(w.Ripristina, Qt::LeftButton);
        ExpectRunEnded(w);
        EXPECT_EQ(Said(w.Segnalazione), "Reset incomplete! Records not restored: 1");
        EXPECT_EQ(boxes, QStringList{Txt(835) + "\nFIAT Punto P1"});
        ASSERT_EQ(local("P1").size(), 1u);
        EXPECT_EQ(local("P1")[0]["ANNO"], "1999");
    }

    // The backup gone between listing and restore: 495, nothing changed.
    {
        S.ArchiveKind = 1;
        RipriP w;
        ASSERT_TRUE(w.Directory->SetPath(set()));
        w.TipoFS[0]->click();
        tick(w, "FORD Ka");
        QFile::remove(set("ARCHIVI/DBEEPROM.MDB"));
        w.Ripristina->click();
        EXPECT_EQ(w.Segnalazione->text(), "Interrupted reset!");
    }
    EXPECT_EQ(local("K1").size(), 1u);
}

TEST_F(PartialRestore, QuittingWithTheDialogUpEndsTheRun)
{
    AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "P1"), vehicle("FORD", "Ka", "K1")});
    WriteBytes(set("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(set("ARCHIVI/EEPROM/FORD/Ka/K1.TVO"), Image(2));
    AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "P1", "1999")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), "local");

    S.ArchiveKind = 1;
    QPointer<RipriP> w = new RipriP();
    ASSERT_TRUE(w->Directory->SetPath(set()));
    w->TipoFS[0]->click();
    tick(*w, "FIAT Punto");
    tick(*w, "FORD Ka");
    Answers answers({[](AltroF*) { CloseWindowsExceptMain(); }});
    QTest::mouseClick(w->Ripristina, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return w.isNull(); }, 3000));
    EXPECT_EQ(FindWindow<AltroF>(), nullptr);
    EXPECT_TRUE(Timers().TimeOutDati.enabled());
    EXPECT_FALSE(S.ArchiveDb.IsOpen() || S.SourceDb.IsOpen());
    EXPECT_FALSE(QFileInfo::exists(env.path("DBEEPROM.MDB")));
    ASSERT_EQ(local("P1").size(), 1u);
    EXPECT_EQ(local("P1")[0]["ANNO"], "1999") << "the answer was No";
    EXPECT_TRUE(local("K1").empty()) << "the run ended there";
}

namespace {

// The partial restore of FIAT Punto AB123 (2011, its backup image) into a
// program folder of its own: as a new vehicle, or over the vehicle's card
// of an earlier visit (2004, its own image), the conflict answered Yes.
class StoppedPartialRestore : public PartialRestore, public ::testing::WithParamInterface<bool> {
protected:
    QString empty = env.path("empty");
    QString program = env.path("run");
    const char* image = "ARCHIVI/EEPROM/FIAT/Punto/AB123.TVO";

    bool overwrite() const { return GetParam(); }

    void SetUp() override
    {
        PartialRestore::SetUp();
        if (overwrite()) {
            AddRows(eeprom(), "EEPROM", {vehicle("FIAT", "Punto", "AB123", "2004")});
            WriteBytes(env.path(image), Image(9));
        }
        CopyTree(env.path("ARCHIVI"), empty + "/ARCHIVI");
        AddRows(set("ARCHIVI/DBEEPROM.MDB"), "EEPROM", {vehicle("FIAT", "Punto", "AB123", "2011")});
        WriteBytes(set(image), Image(2));
    }
    void TearDown() override { EndRun(env.folder()); }

    QString fresh()
    {
        return FreshRun(empty, program);
    }

    QString restore()
    {
        Answers answers(overwrite() ? std::deque<Answers::Handler>{yes} : std::deque<Answers::Handler>{});
        return run(1, set(), {"FIAT Punto"});
    }

    CardHeld held(const QString& folder, std::string& why)
    {
        QStringList cards;
        for (const Row& r : ReadRows(folder + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM"))
            cards << r["MARCA"].toString() + "|" + r["MODELLO"].toString() + "|" + r["FILE"].toString() + "|"
                         + r["ANNO"].toString();
        QStringList hidden = HiddenFilesIn(folder);
        if (QFileInfo::exists(folder + "/DBEEPROM.MDB"))
            hidden << "DBEEPROM.MDB";
        const QByteArray file = ReadBytes(folder + "/" + image);
        why = (cards.join(" ; ") + " with "
               + (file == Image(2) ? "the backup's image" : file == Image(9) ? "its own image" : QString(file.left(12))))
                  .toStdString();
        return HeldAs(cards == QStringList{"FIAT|Punto|AB123|2011"} && file == Image(2),
                      overwrite() ? cards == QStringList{"FIAT|Punto|AB123|2004"} && file == Image(9)
                                  : cards.isEmpty() && !QFileInfo::exists(folder + "/" + image),
                      hidden, why);
    }

    CardWriter writer()
    {
        return {[this] { return fresh(); }, [this] { return restore(); },
                [this](const QString& folder, std::string& why) { return held(folder, why); },
                [this](const QString& said, CardHeld h, int err, const FileStep& step) {
                    if (h == CardHeld::New && step.step == "dirsync") {
                        // The image in place, its folder not written through:
                        // a failed write, which the next start settles.
                        ExpectNamesFile(said,
                                        Txt(495) + "\nRecords restored: 1\nNot restored: the records after "
                                                   "FIAT Punto AB123\n" + Txt(892),
                                        program + "/" + image, ToldAs(err));
                        return;
                    }
                    if (h == CardHeld::New) {
                        EXPECT_EQ(said, Txt(494));
                        return;
                    }
                    const QString file = said.contains("ARCHIVIO.MDB") ? program + "/ARCHIVI/ARCHIVIO.MDB"
                                         : said.contains("DBEEPROM.MDB") ? program + "/DBEEPROM.MDB"
                                                                         : program + "/" + image;
                    if (said.startsWith(Txt(495) + "\n" + Txt(878)))
                        ExpectRestoreStopped(said, 0, "FIAT Punto AB123", file, ToldAs(err));
                    else
                        ExpectNamesFile(said, Txt(495), file, ToldAs(err));
                }};
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(NewAndOverTheVehiclesCard, StoppedPartialRestore, ::testing::Bool(), NewOrOver);

// The partial restore stopped at each file step from its card's commit on,
// the program then started again: the card as it was with its image as it
// was, or the backup's card with the backup's image.
TEST_P(StoppedPartialRestore, AtAnyStepFromItsCommitTheCardStandsWithItsImageAfterTheNextStart)
{
    ExpectEachKillThenStartOldOrNew(writer());
}

// One of those file calls failing: what the run says is what the archive
// holds, also after the next start.
TEST_P(StoppedPartialRestore, AFailedFileCallIsToldAsTheArchiveHoldsIt)
{
    ExpectEachFailureToldAsHeld(writer());
}

// The image not put in place after the card's commit, and the card then not
// put back either: the run counts the row as restored, says that its image
// is put in place at the next start, which does so.
TEST_P(StoppedPartialRestore, AFailedPutBackIsToldAsTheArchiveHoldsIt)
{
    ExpectFailedPutBackToldAsHeld(writer(), image, [this](const QString& said, const QString& folder) {
        ExpectNamesFile(said,
                        Txt(495) + "\nRecords restored: 1\nNot restored: the records after FIAT Punto AB123\n"
                            + Txt(892),
                        folder + "/" + image, ToldAs(EROFS));
    });
}

} // namespace TAVO_TEST_FILE
} // namespace
