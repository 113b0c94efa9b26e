// The delete windows: their ECU filters, the list by typed beginnings, the
// card, deleting a row with its file and emptied folders, and the failures.
#include "archive/CancFile.h"
#include "archive/Openers.h"
#include "core/CardStops.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "core/SharedProcs.h"
#include "support/Clicks.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include "archive/ArchiveData.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu, SharedArchive);

using namespace archivetest;

namespace {

QStringList listed(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

void choose(VehicleDeleteWindow* w, const QString& entry, int nth = 0)
{
    const auto found = w->ElencoEsi->findItems(entry, Qt::MatchExactly);
    ASSERT_GT(found.size(), nth) << entry.toStdString();
    found[nth]->setSelected(true);
}

// Notes every box and answers the question with `answer`, notices with OK.
struct Boxes {
    QStringList texts;
    int answer = AnswerYes;
    void install()
    {
        SetMessageAnswerer([this](const QString& text, int flags, const QString&) {
            texts << text;
            return (flags & 15) == 4 ? answer : AnswerOk;
        });
    }
};

class DeleteWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        ASSERT_TRUE(EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        boxes.install();
    }
    QString eeprom() const { return env.path("ARCHIVI/ARCHIVIO.MDB"); }
    QString data() const { return env.path("ARCHIVI/ARCHDATI.MDB"); }

    TestEnv env;
    Boxes boxes;
};

Row card(const char* make, const char* model, const char* file, QVariant type = {})
{
    Row r{{"MARCA", make}, {"MODELLO", model}, {"FILE", file}, {"ANNO", "2004"}, {"NOTE", "n"}};
    if (!make)
        r.remove("MARCA");
    if (!model)
        r.remove("MODELLO");
    if (type.isValid())
        r["TIPOEE"] = type;
    return r;
}

} // namespace

TEST(DeleteFilters, EachWindowKeepsItsOwnTable)
{
    const QVariant null;
    const struct {
        QVariant type;
        int variant, family;
        bool eeprom, data;
    } cases[] = {
        // AFTM: images of its own variant only; recordings of AFTM and S_OEM.
        {null, 0, 0, true, true},  {"0", 0, 0, true, true},  {"1", 0, 0, false, true}, {"2", 0, 0, false, false},
        {null, 0, 1, false, false}, {"5", 0, 1, true, true}, {"6", 0, 1, false, true}, {"7", 0, 1, false, false},
        // S_OEM: its own and the AFTM ones of the family.
        {null, 1, 0, true, true},  {"0", 1, 0, true, true},  {"1", 1, 0, true, true},  {"2", 1, 0, false, false},
        {"6", 1, 1, true, true},   {"5", 1, 1, true, true},
        // OEM: never a row without TIPOEE.
        {null, 2, 0, false, false}, {"2", 2, 0, true, true}, {"0", 2, 0, false, false}, {"7", 2, 1, true, true},
        // No ECU read: the whole archive for the base family, nothing for the light one.
        {null, -1, 0, true, true}, {"7", -1, 0, true, true}, {"0", -1, 1, false, false}, {null, -1, 1, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EepromRowListed(c.type, c.variant, c.family), c.eeprom)
            << c.type.toString().toStdString() << " V" << c.variant << " F" << c.family;
        EXPECT_EQ(DataRowListed(c.type, c.variant, c.family), c.data)
            << c.type.toString().toStdString() << " V" << c.variant << " F" << c.family;
    }
}

TEST_F(DeleteWindows, ListFollowsTheTypedBeginnings)
{
    AddRows(eeprom(), "EEPROM",
            {card("FIAT", "Punto", "P1"), card("Fiat", "Panda", "P2", "0"), card("FIAT", "Bravo", "P3", "1"),
             card("FORD", "Fiesta", "P4"), card("Lancia", nullptr, "P5"), card("FIAT", "Uno", "P6", "2"),
             card(nullptr, "Ypsilon", "P7"), card("ALFA", "147", "P8")});
    CancFile w;
    ASSERT_TRUE(w.ArchiveOpen());
    EXPECT_EQ(listed(w.ElencoEsi),
              (QStringList{"ALFA 147", "FIAT Bravo", "FIAT Panda", "FIAT Punto", "FIAT Uno", "FORD Fiesta"}));
    EXPECT_EQ(listed(w.NomeEsi), (QStringList{"P8", "P3", "P2", "P1", "P6", "P4"}));

    const struct {
        const char* make;
        const char* model;
        QStringList entries;
    } cases[] = {
        {"fi", "", {"FIAT Bravo", "FIAT Panda", "FIAT Punto", "FIAT Uno"}},
        {"f", "", {"FIAT Bravo", "FIAT Panda", "FIAT Punto", "FIAT Uno", "FORD Fiesta"}},
        {"FIAT", "p", {"FIAT Panda", "FIAT Punto"}},
        {"  fiat ", "Pu", {"FIAT Punto"}},
        // A partial make with a model beginning stops at the first row outside it.
        {"F", "P", {}},
        {"Z", "", {}},
        {"", "", {"ALFA 147", "FIAT Bravo", "FIAT Panda", "FIAT Punto", "FIAT Uno", "FORD Fiesta"}},
    };
    for (const auto& c : cases) {
        w.Inf_Scheda[0]->setText(c.make);
        w.Inf_Scheda[1]->setText(c.model);
        EXPECT_EQ(listed(w.ElencoEsi), c.entries) << c.make << "/" << c.model;
    }

    // The connected ECU narrows the list: an OEM ECU sees its own images only.
    S.EcuVariant = 2;
    w.BuildList();
    EXPECT_EQ(listed(w.ElencoEsi), QStringList{"FIAT Uno"});
}

TEST_F(DeleteWindows, ChoosingAnEntryShowsItsCardAndKeepsTheList)
{
    AddRows(eeprom(), "EEPROM", {card("FIAT", "Punto", "P1"), card("lancia", "y ", "P1  ", "1")});
    CancFile w;
    ASSERT_EQ(listed(w.ElencoEsi), (QStringList{"FIAT Punto", "LANCIA y"}));
    choose(&w, "LANCIA y");
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "lancia");
    EXPECT_EQ(w.Inf_Scheda[1]->text(), "y ");
    EXPECT_EQ(w.InfSc[0]->text(), "2004");
    EXPECT_EQ(w.InfSc[5]->text(), "n");
    EXPECT_EQ(w.InfSc[6]->text(), "P1  ");
    EXPECT_EQ(w.T_E->text(), "S_OEM");
    EXPECT_EQ(w.Scheda->title(), " EEPROM card  - lancia y ");
    EXPECT_EQ(listed(w.ElencoEsi), (QStringList{"FIAT Punto", "LANCIA y"})) << "the list is not rebuilt";
    EXPECT_EQ(w.ElencoEsi->selectedItems().size(), 1);

    // Typing afterwards rebuilds the list and drops the choice: F2 reports 331.
    w.Inf_Scheda[1]->setText("y");
    EXPECT_EQ(listed(w.ElencoEsi), QStringList{"LANCIA y"});
    EXPECT_TRUE(w.ElencoEsi->selectedItems().isEmpty());
    QTest::keyClick(&w, Qt::Key_F2);
    EXPECT_EQ(boxes.texts, QStringList{"EEPROM file to be cleared: not selected!"});
}

TEST_F(DeleteWindows, BoxesTrimOnEntryAndPadOnLeaving)
{
    AddRows(eeprom(), "EEPROM", {card("FIAT", "Punto", "P1"), card("FORD", "Ka", "P2")});
    CancFile w;
    w.show();
    QApplication::setActiveWindow(&w);
    w.Inf_Scheda[0]->setFocus();
    QTest::keyClicks(w.Inf_Scheda[0], "fi");
    EXPECT_EQ(listed(w.ElencoEsi), QStringList{"FIAT Punto"});
    QTest::keyClick(w.Inf_Scheda[0], Qt::Key_Return);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), w.Inf_Scheda[1]);
    EXPECT_EQ(w.Inf_Scheda[0]->text(), QString("fi").leftJustified(50));
    EXPECT_EQ(w.Inf_Scheda[0]->cursorPosition(), 0) << "seen from its start, not its blanks";
    EXPECT_EQ(listed(w.ElencoEsi), QStringList{"FIAT Punto"}) << "padding does not rebuild the list";
    QTest::keyClick(w.Inf_Scheda[1], Qt::Key_Return);
    Settle();
    EXPECT_EQ(QApplication::focusWidget(), w.Cancella);
    w.Inf_Scheda[0]->setFocus();
    Settle();
    EXPECT_EQ(w.Inf_Scheda[0]->text(), "fi");
    EXPECT_EQ(listed(w.ElencoEsi), QStringList{"FIAT Punto"});
    EXPECT_TRUE(boxes.texts.isEmpty()) << "Enter never deletes";
}

TEST_F(DeleteWindows, DeleteRemovesRowFileAndEmptiedFolders)
{
    AddRows(eeprom(), "EEPROM",
            {card("FIAT", "Punto", "P1"), card("FIAT", "Panda", "P2"), card("FIAT", "Panda", "P3"),
             card("FORD", "Ka", "P1")});
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO"), Image(1));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/P2.TVO"), Image(2));
    WriteBytes(env.path("ARCHIVI/EEPROM/FIAT/Panda/P3.TVO"), Image(3));
    WriteBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/P1.TVO"), Image(4));
    CancFile w;

    // Asked first; No keeps everything.
    choose(&w, "FIAT Panda");
    boxes.answer = AnswerNo;
    w.Cancella->click();
    EXPECT_EQ(boxes.texts, QStringList{"Do you really want to clear the EEPROM file?"});
    EXPECT_EQ(ReadRows(S.ArchiveDb, "EEPROM").size(), 4u);

    // A model folder holding another file stays.
    boxes.texts.clear();
    boxes.answer = AnswerYes;
    choose(&w, "FIAT Panda");
    const QString chosenFile = w.InfSc[6]->text();
    QTest::keyClick(&w, Qt::Key_F2);
    EXPECT_EQ(boxes.texts, (QStringList{"Do you really want to clear the EEPROM file?", "EEPROM file: cleared!"}));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT/Panda/" + chosenFile + ".TVO")));
    EXPECT_TRUE(QFileInfo(env.path("ARCHIVI/EEPROM/FIAT/Panda")).isDir());
    EXPECT_EQ(ReadRows(S.ArchiveDb, "EEPROM").size(), 3u);
    for (QLabel* l : w.InfSc)
        EXPECT_TRUE(l->text().isEmpty());
    EXPECT_TRUE(w.Inf_Scheda[0]->text().isEmpty());
    EXPECT_EQ(listed(w.ElencoEsi), (QStringList{"FIAT Panda", "FIAT Punto", "FORD Ka"}));

    // The only vehicle of a make: model and make folders go, EEPROM stays;
    // the same FILE under another make is untouched.
    boxes.texts.clear();
    choose(&w, "FIAT Punto");
    w.Cancella->click();
    EXPECT_EQ(boxes.texts.last(), "EEPROM file: cleared!");
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT/Punto")));
    EXPECT_TRUE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT")));
    choose(&w, "FIAT Panda");
    w.Cancella->click();
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT")));
    EXPECT_TRUE(QFileInfo(env.path("ARCHIVI/EEPROM")).isDir());
    EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/FORD/Ka/P1.TVO")), Image(4));
    const auto rows = ReadRows(S.ArchiveDb, "EEPROM");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["MARCA"], "FORD");

    // A missing file is no error: the row goes all the same.
    QFile::remove(env.path("ARCHIVI/EEPROM/FORD/Ka/P1.TVO"));
    choose(&w, "FORD Ka");
    w.Cancella->click();
    EXPECT_EQ(boxes.texts.last(), "EEPROM file: cleared!");
    EXPECT_TRUE(ReadRows(S.ArchiveDb, "EEPROM").empty());
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FORD")));

    // Nothing left to delete.
    boxes.texts.clear();
    w.Cancella->click();
    EXPECT_EQ(boxes.texts, QStringList{"No EEPROM file to be cleared!"});
}

// The technician picks a card with the mouse and deletes it with F2: every
// label of the card empties, the ECU type's too.
TEST_F(DeleteWindows, ADeletedCardLeavesNoValueOfItOnShow)
{
    AddRows(eeprom(), "EEPROM", {card("FIAT", "Punto", "P1"), card("lancia", "y", "P2", "1")});
    CancFile w;
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QString frame = w.Scheda->title();
    QListWidgetItem* item = w.ElencoEsi->findItems("LANCIA y", Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(w.ElencoEsi->viewport(), Qt::LeftButton, {}, w.ElencoEsi->visualItemRect(item).center());
    ASSERT_EQ(w.T_E->text(), "S_OEM");
    ASSERT_EQ(w.Scheda->title(), frame + " - lancia y ");
    ASSERT_EQ(QApplication::focusWidget(), w.ElencoEsi);
    QTest::keyClick(w.ElencoEsi, Qt::Key_F2);
    EXPECT_EQ(boxes.texts, (QStringList{"Do you really want to clear the EEPROM file?", "EEPROM file: cleared!"}));
    for (QLabel* l : w.InfSc)
        EXPECT_EQ(l->text(), "");
    EXPECT_EQ(w.T_E->text(), "");
    EXPECT_EQ(listed(w.ElencoEsi), QStringList{"FIAT Punto"});
}

// Cards that differ only in letter case, each with its own file (this file
// system tells their folders apart). The list shows the make in capitals,
// so two such cards may even share a line's text: each line still shows its
// own card, and the card shown is the one deleted, with its own file alone.
TEST_F(DeleteWindows, OfCardsDifferingInLetterCaseTheOneChosenIsDeleted)
{
    const struct {
        const char* what;
        QStringList cards; // make/model, each with its file X1
        QStringList lines;
        int clicked; // the line clicked: the card deleted is cards[clicked]
    } cases[] = {
        {"the second card's line", {"FIAT/PANDA", "Fiat/Panda"}, {"FIAT PANDA", "FIAT Panda"}, 1},
        {"the first card's line", {"Fiat/Panda", "FIAT/PANDA"}, {"FIAT Panda", "FIAT PANDA"}, 1},
        {"two lines alike, the first", {"FIAT/Panda", "Fiat/Panda"}, {"FIAT Panda", "FIAT Panda"}, 0},
        {"two lines alike, the second", {"FIAT/Panda", "Fiat/Panda"}, {"FIAT Panda", "FIAT Panda"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RemoveDatabaseFile(eeprom());
        QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
        std::vector<Row> rows;
        for (int i = 0; i < 2; ++i) {
            const QStringList names = c.cards[i].split('/');
            rows.push_back(card(qPrintable(names[0]), qPrintable(names[1]), "X1"));
            WriteBytes(env.path("ARCHIVI/EEPROM/" + c.cards[i] + "/X1.TVO"), Image(i));
        }
        AddRows(eeprom(), "EEPROM", rows);
        const QStringList chosen = c.cards[c.clicked].split('/');
        const int kept = 1 - c.clicked;
        boxes.texts.clear();

        QPointer<CancFile> w = ShowActive(new CancFile());
        ASSERT_EQ(listed(w->ElencoEsi), c.lines);
        ClickLine(w->ElencoEsi, c.clicked);
        EXPECT_EQ(w->Inf_Scheda[0]->text(), chosen[0]) << "the card of the line clicked";
        EXPECT_EQ(w->Inf_Scheda[1]->text(), chosen[1]);
        PressKey(Qt::Key_F2);
        EXPECT_EQ(boxes.texts, (QStringList{"Do you really want to clear the EEPROM file?", "EEPROM file: cleared!"}));
        const auto left = ReadRows(S.ArchiveDb, "EEPROM");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0]["MARCA"].toString() + "/" + left[0]["MODELLO"].toString(), c.cards[kept]);
        EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/" + c.cards[c.clicked] + "/X1.TVO")));
        EXPECT_EQ(ReadBytes(env.path("ARCHIVI/EEPROM/" + c.cards[kept] + "/X1.TVO")), Image(kept));
        PressKey(Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
    }
}

// Two cards of one vehicle on one file: an older archive, or a restore of
// one, holds the plate also with blanks around it, the same plate. Whichever
// line is chosen, a delete takes that card alone and keeps the file the
// other still names, saying so and naming it; the last card then goes with
// its file.
TEST_F(DeleteWindows, ACardWhoseFileAnotherCardStillNamesGoesAlone)
{
    for (const int clicked : {0, 1}) {
        SCOPED_TRACE(clicked);
        dao::RemoveDatabaseFile(eeprom());
        QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
        AddRows(eeprom(), "EEPROM", {card("FIAT", "PANDA", "X1"), card("FIAT", "PANDA", " X1 ")});
        const QString file = env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO");
        WriteBytes(file, Image(1));
        boxes.texts.clear();

        QPointer<CancFile> w = ShowActive(new CancFile());
        ASSERT_EQ(listed(w->ElencoEsi), (QStringList{"FIAT PANDA", "FIAT PANDA"}));
        ClickLine(w->ElencoEsi, clicked);
        PressKey(Qt::Key_F2);
        ASSERT_EQ(boxes.texts.size(), 2);
        EXPECT_EQ(boxes.texts[0], "Do you really want to clear the EEPROM file?");
        EXPECT_EQ(boxes.texts[1], Txt(998) + "\n" + BoxVehicleLine("FIAT PANDA X1") + "\n" + BoxPathLine(file));
        EXPECT_EQ(ReadRows(S.ArchiveDb, "EEPROM").size(), 1u);
        EXPECT_EQ(ReadBytes(file), Image(1)) << "the file the other card names stays";
        EXPECT_EQ(listed(w->ElencoEsi), QStringList{"FIAT PANDA"});
        EXPECT_EQ(w->InfSc[6]->text(), "") << "the card deleted is no longer shown";

        boxes.texts.clear();
        ClickLine(w->ElencoEsi, 0);
        PressKey(Qt::Key_F2);
        EXPECT_EQ(boxes.texts, (QStringList{"Do you really want to clear the EEPROM file?", "EEPROM file: cleared!"}));
        EXPECT_TRUE(ReadRows(S.ArchiveDb, "EEPROM").empty());
        EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/EEPROM/FIAT")));
        PressKey(Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
    }
}

// Two cards of one vehicle on one file whose lines read alike: A
// (FIAT/PANDA/X1, 2001) and A2, the same with blanks around its plate or
// around its make and model (2002). Each line clicked shows its own card as
// stored; the technician clicks the line whose card he means and presses
// F2: that card goes alone, and the other stays with the file it names.
TEST_F(DeleteWindows, OfTwoLinesThatReadAlikeTheCardClickedIsDeleted)
{
    const struct {
        const char* what;
        Row alike; // A2
    } cases[] = {
        {"blanks around the plate", card("FIAT", "PANDA", " X1 ")},
        {"blanks around the make and model", card(" FIAT ", "PANDA ", "X1")},
    };
    // A card as the window shows it, or as stored: make|model|plate|year.
    auto stored = [](const Row& r) {
        return QStringList{r["MARCA"].toString(), r["MODELLO"].toString(), r["FILE"].toString(), r["ANNO"].toString()}
            .join('|');
    };
    for (const auto& c : cases) {
        Row a = card("FIAT", "PANDA", "X1");
        a["ANNO"] = "2001";
        Row a2 = c.alike;
        a2["ANNO"] = "2002";
        for (const bool deleteA2 : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (deleteA2 ? ", A2 deleted" : ", A deleted"));
            const Row& gone = deleteA2 ? a2 : a;
            const Row& kept = deleteA2 ? a : a2;
            dao::RemoveDatabaseFile(eeprom());
            QDir(env.path("ARCHIVI/EEPROM")).removeRecursively();
            AddRows(eeprom(), "EEPROM", {a, a2});
            const QString file = env.path("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO");
            WriteBytes(file, Image(1));
            boxes.texts.clear();

            QPointer<CancFile> w = ShowActive(new CancFile());
            ASSERT_EQ(listed(w->ElencoEsi), QStringList(2, "FIAT PANDA"));
            auto onShow = [&w] {
                return QStringList{w->Inf_Scheda[0]->text(), w->Inf_Scheda[1]->text(), w->InfSc[6]->text(),
                                   w->InfSc[0]->text()}
                    .join('|');
            };
            QStringList shown;
            int line = -1; // the line of the card to delete
            for (int i = 0; i < 2; ++i) {
                ClickLine(w->ElencoEsi, i);
                shown << onShow();
                if (shown.last() == stored(gone))
                    line = i;
            }
            shown.sort();
            QStringList cards{stored(a), stored(a2)};
            cards.sort();
            EXPECT_EQ(shown, cards) << "each line shows its own card, as stored";
            if (line >= 0) {
                ClickLine(w->ElencoEsi, 1 - line);
                ClickLine(w->ElencoEsi, line);
                EXPECT_EQ(onShow(), stored(gone));
                PressKey(Qt::Key_F2);
                EXPECT_EQ(boxes.texts, (QStringList{"Do you really want to clear the EEPROM file?",
                                                    Txt(998) + "\n" + BoxVehicleLine("FIAT PANDA X1") + "\n"
                                                        + BoxPathLine(file)}));
                QStringList left;
                for (const Row& r : ReadRows(S.ArchiveDb, "EEPROM"))
                    left << stored(r);
                EXPECT_EQ(left, QStringList{stored(kept)}) << "the card clicked is gone, the other stays";
                EXPECT_EQ(ReadBytes(file), Image(1)) << "with the file it names";
            } else {
                ADD_FAILURE() << "no line shows " << stored(gone).toStdString();
            }
            PressKey(Qt::Key_Escape);
            EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
        }
    }
}

TEST_F(DeleteWindows, ARowWhoseNamesCannotStandInAPathGoesAlone)
{
    AddRows(eeprom(), "EEPROM", {card("..", "..", "CONFIG"), card("A", "B", "../../X")});
    WriteBytes(env.path("CONFIG.TVO"), "keep");
    WriteBytes(env.path("X.TVO"), "keep");
    QDir(env.folder()).mkpath("ARCHIVI/EEPROM");
    CancFile w;
    ASSERT_EQ(w.ElencoEsi->count(), 2);
    choose(&w, ".. ..");
    w.Cancella->click();
    choose(&w, "A B");
    w.Cancella->click();
    EXPECT_TRUE(ReadRows(S.ArchiveDb, "EEPROM").empty());
    EXPECT_EQ(ReadBytes(env.path("CONFIG.TVO")), "keep");
    EXPECT_EQ(ReadBytes(env.path("X.TVO")), "keep");
    EXPECT_TRUE(QFileInfo(env.path("ARCHIVI/EEPROM")).isDir());
}

TEST_F(DeleteWindows, AFileThatCannotBeDeletedIsReported)
{
    AddRows(eeprom(), "EEPROM", {card("FIAT", "Punto", "P1")});
    const QString file = env.path("ARCHIVI/EEPROM/FIAT/Punto/P1.TVO");
    WriteBytes(file, Image(1));
    files::SetFaultInjector([](const char* step, const QString&) { return qstrcmp(step, "remove") == 0 ? EACCES : 0; });
    CancFile w;
    choose(&w, "FIAT Punto");
    w.Cancella->click();
    files::SetFaultInjector({});
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[0], "Do you really want to clear the EEPROM file?");
    expectNamesFile(BoxRoom(), boxes.texts[1], Txt(910) + "\n" + BoxVehicleLine("FIAT Punto P1"), file,
                    files::kPermissionDenied);
    EXPECT_EQ(ReadRows(S.ArchiveDb, "EEPROM").size(), 1u) << "the row stays with its file";
    EXPECT_EQ(ReadBytes(file), Image(1));
    EXPECT_EQ(w.InfSc[6]->text(), "P1") << "the card still shown";
}

// A file that cannot be removed, under a long program folder and a long
// model's name: the box names the vehicle, its make, model and plate whole
// in every language, where the path must give way in its middle.
TEST_F(DeleteWindows, AFileThatCannotBeDeletedIsReportedWithTheVehicleWhole)
{
    QTemporaryDir program(QDir::tempPath() + "/" + QString(100, 'p') + "-XXXXXX");
    S.AppFolder = program.path();
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    const QStringList names{"FIAT", "GRANDE_PUNTO_Natural_Power_1.4_8V_Metano_Dualfuel", "ZZ999XY"};
    AddRows(program.path() + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM",
            {Row{{"MARCA", names[0]}, {"MODELLO", names[1]}, {"FILE", names[2]}, {"ANNO", "2004"}}});
    const QString file = program.path() + "/ARCHIVI/EEPROM/" + names.join('/') + ".TVO";
    WriteBytes(file, Image(1));
    files::SetFaultInjector([](const char* step, const QString&) { return qstrcmp(step, "remove") == 0 ? EACCES : 0; });
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        S.LanguageIndex = language;
        boxes.texts.clear();
        QPointer<CancFile> w = ShowActive(new CancFile());
        ASSERT_EQ(w->ElencoEsi->count(), 1);
        ClickLine(w->ElencoEsi, 0);
        QTest::mouseClick(w->Cancella, Qt::LeftButton);
        ASSERT_EQ(boxes.texts.size(), 2);
        EXPECT_TRUE(boxes.texts[1].startsWith(Txt(910) + "\n")) << boxes.texts[1].toStdString();
        expectBoxShowsVehicle(boxes.texts[1], static_cast<int>(Icon::Stop), names);
        QTest::mouseClick(w->Esci, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&w] { return w.isNull() || !w->isVisible(); }, 2000));
    }
    files::SetFaultInjector({});
    EXPECT_EQ(ReadRows(program.path() + "/ARCHIVI/ARCHIVIO.MDB", "EEPROM").size(), 1u) << "the card stays";
    EXPECT_EQ(ReadBytes(file), Image(1));
    S.AppFolder = env.folder();
}

TEST_F(DeleteWindows, AnArchiveThatCannotBeOpenedClosesTheWindow)
{
    dao::RemoveDatabaseFile(eeprom());
    WriteBytes(eeprom(), "not a database at all, just bytes");
    OpenCancFile("EEPROM - Clear");
    EXPECT_EQ(boxes.texts, QStringList{"Origin disk: damaged or protected!"});
    Settle();
    EXPECT_EQ(FindWindow<CancFile>(), nullptr);
    EXPECT_FALSE(S.ArchiveDb.IsOpen());
}

TEST_F(DeleteWindows, KeysWithModifiersDoNothingAndEscCloses)
{
    CancFile* w = new CancFile();
    QPointer<CancFile> guard = w;
    w->show();
    QTest::keyClick(w, Qt::Key_F2, Qt::ShiftModifier);
    QTest::keyClick(w, Qt::Key_F2, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Escape, Qt::AltModifier);
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_TRUE(S.ArchiveDb.IsOpen());
    QTest::keyClick(w, Qt::Key_F2);
    EXPECT_EQ(boxes.texts, QStringList{"No EEPROM file to be cleared!"});
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(S.ArchiveDb.IsOpen()) << "the unload closes the archive";
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }, 2000));
}

TEST_F(DeleteWindows, DataWindowDeletesARecordingWithItsFolders)
{
    AddRows(data(), "DATI", {card("FIAT", "Punto", "R1", "1"), card("FIAT", "Punto", "R2", "2")});
    WriteBytes(env.path("ARCHIVI/DIR_DATI/FIAT/Punto/R1.DAT"), "recording");
    S.EcuVariant = 0; // an AFTM ECU sees the S_OEM recordings of its family
    CancFileD w;
    ASSERT_TRUE(w.ArchiveOpen());
    EXPECT_TRUE(S.DataRs.IsOpen());
    EXPECT_EQ(listed(w.ElencoEsi), QStringList{"FIAT Punto"});
    choose(&w, "FIAT Punto");
    EXPECT_EQ(w.Scheda->title(), " ACQUISITION card  - FIAT Punto ");
    w.Cancella->click();
    EXPECT_EQ(boxes.texts, (QStringList{"Do you really want to clear the acquisition file?",
                                        "Acquisition file: cleared!"}));
    EXPECT_FALSE(QFileInfo::exists(env.path("ARCHIVI/DIR_DATI/FIAT")));
    const auto rows = ReadRows(S.ArchiveDb, "DATI");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["FILE"], "R2");
    EXPECT_EQ(w.Scheda->title(), " ACQUISITION card  - FIAT Punto ") << "the caption still names the vehicle";
    boxes.texts.clear();
    w.Cancella->click();
    EXPECT_EQ(boxes.texts, QStringList{"No acquisition file to be cleared!"});
}

// ---------------------------------------------------------------- stopped and failed deletes

namespace {

// A delete through its window, as the technician makes it, in a program
// folder of its own (`run`, made afresh from `empty`), from the EEPROM
// archive (CancFile, the parameter 1) or the recordings' (CancFileD, 2);
// every box answered Yes and kept in `told`.
class DeleteWindowRun : public ::testing::TestWithParam<int> {
protected:
    TestEnv env;
    QStringList told;
    QString empty = env.path("empty");
    QString run = env.path("run");
    const QByteArray bytes = Image(1);

    int kind() const { return GetParam(); }
    const char* table() const { return kind() == 1 ? "EEPROM" : "DATI"; }
    void answerEveryBoxYes()
    {
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return AnswerYes;
        });
    }
    void TearDown() override { EndRun(env.folder()); }
    VehicleDeleteWindow* showWindow()
    {
        return ShowActive(kind() == 1 ? static_cast<VehicleDeleteWindow*>(new CancFile())
                                      : static_cast<VehicleDeleteWindow*>(new CancFileD()));
    }
};

// The delete of FIAT Punto P1, where FIAT Panda P2 stands beside it. Its
// change is to no card and no file.
class StoppedDelete : public DeleteWindowRun {
protected:
    const QByteArray otherBytes = Image(2);

    QString archive() const { return kind() == 1 ? "ARCHIVI/ARCHIVIO.MDB" : "ARCHIVI/ARCHDATI.MDB"; }
    QString file(const char* model = "Punto", const char* name = "P1") const
    {
        return QString(kind() == 1 ? "ARCHIVI/EEPROM/FIAT/%1/%2.TVO" : "ARCHIVI/DIR_DATI/FIAT/%1/%2.DAT").arg(model, name);
    }

    void SetUp() override
    {
        ASSERT_TRUE(kind() == 1 ? EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB")
                                : EnsureDataArchive(S.AppFolder, "ARCHDATI.MDB"));
        AddRows(env.path(archive()), table(), {card("FIAT", "Punto", "P1", "0"), card("FIAT", "Panda", "P2", "0")});
        WriteBytes(env.path(file()), bytes);
        WriteBytes(env.path(file("Panda", "P2")), otherBytes);
        CopyTree(env.folder() + "/ARCHIVI", empty + "/ARCHIVI");
        answerEveryBoxYes();
        S.EcuFamily = 0;
        S.EcuVariant = 0;
    }

    QString fresh()
    {
        told.clear();
        return FreshRun(empty, run);
    }

    // The vehicle clicked in the list, F2, the question answered Yes; the
    // last box's text, once the window is closed with Esc.
    QString remove()
    {
        QPointer<VehicleDeleteWindow> w = showWindow();
        const QList<QListWidgetItem*> entry = w->ElencoEsi->findItems("FIAT Punto", Qt::MatchExactly);
        EXPECT_EQ(entry.size(), 1);
        if (!entry.isEmpty())
            ClickLine(w->ElencoEsi, w->ElencoEsi->row(entry[0]));
        PressKey(Qt::Key_F2);
        const QString said = told.value(told.size() - 1);
        PressKey(Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
        return said;
    }

    // The cards against the files under `folder`, nothing left beside them,
    // the other vehicle untouched.
    CardHeld held(const QString& folder, std::string& why)
    {
        QStringList cards;
        for (const Row& r : ReadRows(folder + "/" + archive(), table()))
            cards << r["MODELLO"].toString() + "|" + r["ANNO"].toString() + "|" + r["FILE"].toString();
        const QByteArray image = QFileInfo::exists(folder + "/" + file()) ? ReadBytes(folder + "/" + file())
                                                                           : QByteArray("<missing>");
        why = (cards.join(" ; ") + " with " + (image == bytes ? "its file" : "file " + image.left(20))).toStdString();
        const bool other = cards.contains("Panda|2004|P2") && ReadBytes(folder + "/" + file("Panda", "P2")) == otherBytes;
        return HeldAs(other && !cards.contains("Punto|2004|P1") && image == "<missing>",
                      other && cards.contains("Punto|2004|P1") && image == bytes, HiddenFilesIn(folder + "/ARCHIVI"),
                      why);
    }

    CardWriter writer()
    {
        return {[this] { return fresh(); }, [this] { return remove(); },
                [this](const QString& folder, std::string& why) { return held(folder, why); },
                [this](const QString& said, CardHeld h, int err, const FileStep&) {
                    EXPECT_EQ(told.value(0), Txt(kind() == 1 ? 332 : 607));
                    if (h == CardHeld::New) {
                        EXPECT_EQ(said, Txt(kind() == 1 ? 333 : 608));
                        return;
                    }
                    // The archive refused, or the file could not be removed.
                    if (said != Txt(362))
                        expectNamesFile(BoxRoom(), said, Txt(910) + "\n" + BoxVehicleLine("FIAT Punto P1"),
                                        run + "/" + file(), ToldAs(err));
                }};
    }
};

std::string KindName(const ::testing::TestParamInfo<int>& p)
{
    return p.param == 1 ? "Images" : "Recordings";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(BothArchives, StoppedDelete, ::testing::Values(1, 2), KindName);

// The delete stopped at each file step from its first database step to its
// end, the program then started again: the card with its file, or neither.
TEST_P(StoppedDelete, AtAnyStepTheCardStandsWithItsFileOrNeitherAfterTheNextStart)
{
    ExpectEachKillThenStartOldOrNew(writer());
}

// Each of those file calls failing: deleted and told so, or the card kept
// with its file and the technician told why, naming the file it could not
// remove; also after the next start.
TEST_P(StoppedDelete, AFailedFileCallIsToldAsTheArchiveHoldsIt)
{
    ExpectEachFailureToldAsHeld(writer());
}

// The file not removed, and the card then not put back either (the disk
// gone read-only): the technician is told that the card is deleted and its
// file stays until the next start, which removes it.
TEST_P(StoppedDelete, AFailedPutBackIsToldAsTheArchiveHoldsIt)
{
    ExpectFailedPutBackToldAsHeld(
        writer(), file(),
        [this](const QString& said, const QString& folder) {
            expectNamesFile(BoxRoom(), said, Txt(911) + "\n" + BoxVehicleLine("FIAT Punto P1"), folder + "/" + file(),
                            ToldAs(EROFS));
        },
        "remove");
}


// ---------------------------------------------------------------- one file, two cards

namespace {

// FIAT PANDA X1 and the same vehicle with its plate stored with blanks
// around (" X1 ", an older archive's): two cards, one file. The window
// shows the card with the blanks; its delete fails at a file call, and the
// technician presses F2 again on what the window then shows.
class SharedFileDelete : public DeleteWindowRun {
protected:
    QString archive() const { return run + (kind() == 1 ? "/ARCHIVI/ARCHIVIO.MDB" : "/ARCHIVI/ARCHDATI.MDB"); }
    QString file() const
    {
        return run + (kind() == 1 ? "/ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO" : "/ARCHIVI/DIR_DATI/FIAT/PANDA/X1.DAT");
    }
    // The window's texts: the question, nothing selected, nothing listed.
    QString question() const { return Txt(kind() == 1 ? 332 : 607); }
    QString notSelected() const { return Txt(kind() == 1 ? 331 : 606); }
    QString noneListed() const { return Txt(kind() == 1 ? 330 : 605); }

    void SetUp() override
    {
        const QString first = env.path(kind() == 1 ? "ARCHIVI/ARCHIVIO.MDB" : "ARCHIVI/ARCHDATI.MDB");
        AddRows(first, table(), {card("FIAT", "PANDA", "X1"), card("FIAT", "PANDA", " X1 ")});
        WriteBytes(env.path(kind() == 1 ? "ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO" : "ARCHIVI/DIR_DATI/FIAT/PANDA/X1.DAT"),
                   bytes);
        CopyTree(env.folder() + "/ARCHIVI", empty + "/ARCHIVI");
        answerEveryBoxYes();
    }

    // The window on a fresh program folder, the card with the blanks shown.
    QPointer<VehicleDeleteWindow> open()
    {
        told.clear();
        FreshRun(empty, run);
        QPointer<VehicleDeleteWindow> w = showWindow();
        EXPECT_EQ(listed(w->ElencoEsi), (QStringList{"FIAT PANDA", "FIAT PANDA"}));
        ClickLine(w->ElencoEsi, 1);
        EXPECT_EQ(w->InfSc[6]->text(), " X1 ");
        return w;
    }
    void close(QPointer<VehicleDeleteWindow>& w)
    {
        PressKey(Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
    }
    // The FILE of each card the archive holds (through the window's own
    // handle while it holds the archive open).
    QStringList plates()
    {
        QStringList out;
        for (const Row& r : S.ArchiveDb.IsOpen() ? ReadRows(S.ArchiveDb, table()) : ReadRows(archive(), table()))
            out << r["FILE"].toString();
        return out;
    }
};

std::string ArchiveName(const ::testing::TestParamInfo<int>& p)
{
    return p.param == 1 ? "Images" : "Recordings";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(BothArchives, SharedFileDelete, ::testing::Values(1, 2), ArchiveName);

// Each file call of the delete failing, a full disk and an I/O error: the
// window reads the archive again and shows and tells what it holds; F2 again
// deletes at most the card shown, and the other card keeps its file, also
// after the next start.
TEST_P(SharedFileDelete, AFailedDeleteAndItsRetryKeepTheOtherCardWithItsFile)
{
    QPointer<VehicleDeleteWindow> w = open();
    const std::vector<FileStep> steps = RecordFileSteps([] { PressKey(Qt::Key_F2); });
    ASSERT_EQ(plates(), QStringList{"X1"});
    const QString alone = Txt(998) + "\n" + BoxVehicleLine("FIAT PANDA X1") + "\n" + BoxPathLine(file());
    ASSERT_EQ(told, (QStringList{question(), alone}));
    close(w);
    ASSERT_FALSE(steps.empty());

    for (size_t at = 0; at < steps.size(); ++at) {
        for (const int err : {EIO, ENOSPC}) {
            SCOPED_TRACE(steps[at].Name() + (err == ENOSPC ? ", full disk" : ", I/O error"));
            w = open();
            FailFileStep(at, err);
            PressKey(Qt::Key_F2);
            files::SetFaultInjector({});
            ASSERT_FALSE(w.isNull());
            ASSERT_EQ(told.size(), 2);
            // What the window shows and tells is what the archive holds.
            const bool stands = plates().contains(" X1 ");
            if (stands) {
                EXPECT_EQ(told[1], Txt(362));
                EXPECT_EQ(w->InfSc[6]->text(), " X1 ") << "the card still shown";
                EXPECT_EQ(w->ElencoEsi->selectedItems().size(), 1);
            } else {
                EXPECT_EQ(told[1], alone);
                EXPECT_EQ(w->InfSc[6]->text(), "") << "the card deleted is no longer shown";
                EXPECT_EQ(listed(w->ElencoEsi), QStringList{"FIAT PANDA"});
            }
            // The technician's retry on what he sees: the card shown goes
            // alone, or nothing is chosen.
            told.clear();
            PressKey(Qt::Key_F2);
            EXPECT_EQ(told, stands ? (QStringList{question(), alone}) : QStringList{notSelected()});
            EXPECT_EQ(plates(), QStringList{"X1"});
            EXPECT_EQ(ReadBytes(file()), bytes) << "the file the other card names stays";
            close(w);
            TidyProgramFolder(run);
            EXPECT_EQ(plates(), QStringList{"X1"}) << "after the next start";
            EXPECT_EQ(ReadBytes(file()), bytes) << "after the next start";
        }
    }
}

// The delete failing as it commits, and the archive then gone from its
// place (a stick pulled): the window cannot read it again, and says that
// the card may be deleted and that no file was removed; it shows no card
// and lists nothing, so F2 deletes nothing. Once the archive is back, the
// next start finds the other card with its file.
TEST_P(SharedFileDelete, AnArchiveThatCannotBeReadAgainIsToldAndNothingMoreGoes)
{
    QPointer<VehicleDeleteWindow> w = open();
    FailCommitAndTakeAway(archive());
    PressKey(Qt::Key_F2);
    files::SetFaultInjector({});
    ASSERT_EQ(told.size(), 2);
    expectNamesFile(BoxRoom(), told[1], Txt(937) + "\n" + BoxVehicleLine("FIAT PANDA X1"), archive(), ToldAs(EIO));
    EXPECT_EQ(w->InfSc[6]->text(), "");
    EXPECT_EQ(w->ElencoEsi->count(), 0);
    told.clear();
    PressKey(Qt::Key_F2);
    EXPECT_EQ(told, QStringList{noneListed()});
    close(w);
    ASSERT_TRUE(QFile::rename(archive() + ".away", archive()));
    TidyProgramFolder(run);
    EXPECT_TRUE(plates().contains("X1"));
    EXPECT_EQ(ReadBytes(file()), bytes);
}

} // namespace TAVO_TEST_FILE
} // namespace
