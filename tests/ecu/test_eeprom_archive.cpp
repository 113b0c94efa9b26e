// The EEPROM archive windows against the simulated ECU: saving the ECU's
// image under a vehicle card (the file, the row, overwriting, refusals, a
// read cut off), programming an archived image back (the ECU's memory
// afterwards, the numberplate of an S_OEM ECU, refusals) and initialising.
#include "app/Startup.h"
#include "app/Tavo.h"
#include "archive/CancFile.h"
#include "core/Archives.h"
#include "core/CardStops.h"
#include "core/Commands.h"
#include "core/FileSteps.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedArchive.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/Startup.h"
#include "core/TabRows.h"
#include "core/Windows.h"
#include "ecu/ArchivedImage.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/Programma.h"
#include "memview/ImageFileDialog.h"
#include "memview/LeggoEEPROM.h"
#include "memview/ModDati.h"
#include "offline/AltroF1.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "offline/SaveAs.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "support/Clicks.h"
#include "support/LineEcu.h"
#include "support/PrintTexts.h"
#include "support/RefuseRows.h"
#include "support/SimEnv.h"
#include "support/Ticks.h"
#include "support/Typing.h"
#include "support/WindowFit.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedArchive);

using ecusim::EcuSim;

namespace {

struct Card {
    QString make, model, file, tipoee, year = "2001";
};

class ArchiveSim : public ::testing::Test {
protected:
    std::unique_ptr<SimEnv> s;
    QStringList told; // texts of the message boxes shown
    int answer = AnswerYes;

    // The simulated ECU (EEPROM byte i = 7 i + 3) linked and, as far as the
    // program knows, identified as `variant` of `family`.
    void start(const QString& edition, int variant, int family = 0, const QString& idCode = {})
    {
        s = std::make_unique<SimEnv>(edition, 0);
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        QByteArray& e = s->sim.eeprom();
        for (int i = 0; i < 512; ++i)
            e[i] = char((7 * i + 3) & 0xFF);
        ASSERT_TRUE(s->openPort());
        s->runTicks(5);
        S.EcuVariant = variant;
        S.EcuFamily = family;
        S.EcuIdCode = idCode;
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return answer;
        });
    }
    void TearDown() override
    {
        for (TavoDialog* w : {static_cast<TavoDialog*>(FindWindow<Infile>()),
                              static_cast<TavoDialog*>(FindWindow<Programma>()),
                              static_cast<TavoDialog*>(FindWindow<InEEPROM>())})
            if (w)
                UnloadWindow(w);
        Settle();
        s.reset();
    }

    QString path(const QString& relative) const { return s->env.path(relative); }

    void addCard(const Card& c, const QByteArray& image = {})
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
        rs.AddNew();
        rs.SetValue("MARCA", c.make);
        rs.SetValue("MODELLO", c.model);
        rs.SetValue("ANNO", c.year);
        rs.SetValue("FILE", c.file);
        rs.SetValue("TIPOEE", c.tipoee);
        ASSERT_EQ(rs.Update(), dao::Error::None);
        if (!image.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(path("ARCHIVI/EEPROM/" + c.make + "/" + c.model)));
            s->env.writeFile("ARCHIVI/EEPROM/" + c.make + "/" + c.model + "/" + c.file + ".TVO", image);
        }
    }

    // Every card, read once the window has let the archive go.
    QStringList rows()
    {
        dao::Database db;
        if (db.OpenDatabase(path("ARCHIVI/ARCHIVIO.MDB")) != dao::Error::None)
            return {"archive not open"};
        return ArchivedCardRows(db);
    }

    template <typename W> W* open()
    {
        auto* w = new W();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }
    // The window is idle again; an answer that waits for its request's
    // time-out (a refusal) is given it: the simulated ECU sends nothing more.
    template <typename W> bool idle(W* w)
    {
        return WaitFor(
            [w] {
                LineStaysQuiet();
                return w->isEnabled() && S.PendingCommand == PendIdle;
            },
            8000);
    }
    template <typename W> void close(W* w)
    {
        QTest::mouseClick(w->Esci, Qt::LeftButton);
        Settle();
    }

    // The card typed as the technician types it, in the save window open or
    // in a new one: a click into each box, what it held selected and typed
    // over, then a click on Salva; back when the save has ended.
    Infile* save(const QString& make, const QString& model, const QString& plate, const QString& year = "1999")
    {
        Infile* w = FindWindow<Infile>() ? FindWindow<Infile>() : open<Infile>();
        const std::pair<int, QString> boxes[] = {{0, make}, {1, model}, {2, year}, {8, plate}};
        for (const auto& [index, text] : boxes) {
            QLineEdit* box = w->Inf_Scheda[index];
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_TRUE(WaitFor([box] { return box->hasFocus(); }, 2000));
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, text);
        }
        QTest::mouseClick(w->Salva, Qt::LeftButton);
        EXPECT_TRUE(idle(w));
        return w;
    }

    QByteArray eepromImage() { return EcuSim::toHexImage(s->sim.eeprom()); }

    // A fresh archive with two cards of FILE X1 whose make and model
    // ("make/model") differ only in letter case, each with its own image
    // file, as this file system keeps them apart; card i's year is 1990 + i.
    void twoCards(const QStringList& cards, const QByteArray (&images)[2])
    {
        dao::RemoveDatabaseFile(path("ARCHIVI/ARCHIVIO.MDB"));
        QDir(path("ARCHIVI/EEPROM")).removeRecursively();
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        for (int i = 0; i < 2; ++i) {
            const QStringList names = cards[i].split('/');
            addCard({names[0], names[1], "X1", "0", QString::number(1990 + i)}, images[i]);
        }
    }

    // Line `row` of the window's list picked as the technician picks it: a
    // click on it, or the focus tabbed into the list and the arrow key down
    // to it.
    template <typename W> void pick(W* w, int row, bool keys)
    {
        if (!keys) {
            ClickLine(w->ElencoEsi, row);
            return;
        }
        ASSERT_TRUE(TabTo(w->ElencoEsi));
        for (int i = 0; i <= row; ++i)
            PressKey(Qt::Key_Down);
        ASSERT_EQ(w->ElencoEsi->currentRow(), row);
    }
};

// Two cards of the same FILE whose make and model differ only in letter
// case, in both orders; the line picked, with the mouse or the keys. The
// list shows the make in capitals, so two such lines may even read alike.
struct CaseCards {
    const char* what;
    QStringList cards; // make/model, in the archive's order
    QStringList lines;
    int picked; // the line picked: that of cards[picked]
    bool keys;
};
const CaseCards kCaseCards[] = {
    {"the second card's line clicked", {"FIAT/PANDA", "Fiat/Panda"}, {"FIAT PANDA", "FIAT Panda"}, 1, false},
    {"the first card's line by the keys", {"FIAT/PANDA", "Fiat/Panda"}, {"FIAT PANDA", "FIAT Panda"}, 0, true},
    {"the other order, the second line by the keys", {"Fiat/Panda", "FIAT/PANDA"}, {"FIAT Panda", "FIAT PANDA"}, 1,
     true},
    {"the other order, the first line clicked", {"Fiat/Panda", "FIAT/PANDA"}, {"FIAT Panda", "FIAT PANDA"}, 0,
     false},
    {"two lines alike, the second clicked", {"FIAT/Panda", "Fiat/Panda"}, {"FIAT Panda", "FIAT Panda"}, 1, false},
};

// A key as the technician presses it: to the control that has the focus.
void Key(QWidget* w, Qt::Key key)
{
    QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, key);
}

// An image file of `bytes`.
QByteArray ImageFile(const QByteArray& bytes)
{
    return EcuSim::toHexImage(bytes);
}

// The question before a save over a vehicle's card, naming the card it
// replaces ("make model plate").
QString OverwriteQuestion(const QString& card)
{
    return Txt(334) + "\n" + card;
}


} // namespace

TEST_F(ArchiveSim, SaveStoresTheEcuImageAndOneRow)
{
    start("", 0);
    Infile* w = save("Fiat", "Panda", "ab12");
    EXPECT_EQ(w->Segnalazione->text(), Txt(312));
    QStringList reads;
    for (int a = 0; a < 512; a += 16)
        reads << "L" + QString::number(a).rightJustified(3, '0') + "016";
    EXPECT_EQ(s->sim.commandLog(), reads);
    ASSERT_EQ(w->ElencoEsi->count(), 1);
    EXPECT_EQ(w->ElencoEsi->item(0)->text(), "FIAT Panda");
    EXPECT_EQ(w->NomeEsi->item(0)->text(), "AB12");
    close(w);

    // The folders keep the typed case, the file is named after the upper-case plate.
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), eepromImage());
    EXPECT_FALSE(QFile::exists(path("FILEEE1.APP")));
    EXPECT_EQ(rows(), QStringList{"Fiat|Panda|1999|AB12|0"});

    // An S_OEM ECU's card is coded 1 (outside OEM and ZED nothing follows the read).
    S.EcuVariant = 1;
    close(save("Ford", "Puma", "X1"));
    EXPECT_EQ(s->sim.commandLog().size(), 64);
    EXPECT_EQ(rows().last(), "Ford|Puma|1999|X1|1");
}

TEST_F(ArchiveSim, TheCardIsPickedOrTypedAndStoredAsItStands)
{
    start("", 0);
    addCard({"Opel", "Astra", "AB12", "0"});
    Infile* w = open<Infile>();
    ASSERT_EQ(w->ElencoEsi->count(), 1);
    EXPECT_EQ(w->Inf_Scheda[0]->text(), "") << "opening picks nothing";
    ClickLine(w->ElencoEsi, 0);
    EXPECT_EQ(w->Inf_Scheda[0]->text(), "Opel");
    EXPECT_EQ(w->Inf_Scheda[1]->text(), "Astra");
    EXPECT_EQ(w->Inf_Scheda[2]->text(), "2001");
    EXPECT_EQ(w->Inf_Scheda[8]->text(), "AB12");
    EXPECT_EQ(w->T_E->text(), "AFTM");
    EXPECT_EQ(w->Scheda->title(), Txt(301) + " - Opel Astra ");

    // Typed: Enter follows the card's order and every box left is padded.
    QTest::mouseClick(w->Inf_Scheda[2], Qt::LeftButton);
    QTest::keyClick(w->Inf_Scheda[2], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->Inf_Scheda[2], Qt::Key_Delete);
    QTest::mouseClick(w->Inf_Scheda[0], Qt::LeftButton);
    ASSERT_TRUE(w->Inf_Scheda[0]->hasFocus());
    QTest::keyClick(w->Inf_Scheda[0], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->Inf_Scheda[0], "Fiat");
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 8, 7};
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), w->Inf_Scheda[order[i + 1]]) << "after box " << order[i];
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Salva);
    EXPECT_EQ(w->Scheda->title(), Txt(301) + " - Fiat Astra ");
    for (QLineEdit* box : w->Inf_Scheda)
        EXPECT_EQ(box->cursorPosition(), 0) << "a box left shows its text, not its blanks";
    // Enter on the save button presses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w->Segnalazione->text(), Txt(312));
    EXPECT_EQ(s->sim.commandLog().size(), 32);
    close(w);

    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
    ASSERT_EQ(rs.SetIndex("PER_MARCAMOD"), dao::Error::None);
    rs.MoveFirst();
    EXPECT_EQ(rs.Text("MARCA"), "Fiat" + QString(46, ' '));
    EXPECT_EQ(rs.Text("ANNO"), "    ");
    EXPECT_EQ(rs.Text("NOTE"), QString(300, ' '));
    EXPECT_EQ(rs.Text("FILE"), "AB12");
}

// The card picked is the one on show and the one the save overwrites, with
// its own image; the other card keeps its image.
TEST_F(ArchiveSim, OfCardsDifferingInLetterCaseTheLinePickedIsTheCardSavedOver)
{
    start("", 0);
    const QByteArray images[2] = {ImageFile(QByteArray(512, 'a')), ImageFile(QByteArray(512, 'b'))};
    for (const CaseCards& c : kCaseCards) {
        SCOPED_TRACE(c.what);
        twoCards(c.cards, images);
        told.clear();
        Infile* w = open<Infile>();
        ASSERT_EQ(w->ElencoEsi->count(), 2);
        EXPECT_EQ(w->ElencoEsi->item(0)->text() + "|" + w->ElencoEsi->item(1)->text(), c.lines.join('|'));
        pick(w, c.picked, c.keys);
        const QStringList chosen = c.cards[c.picked].split('/');
        EXPECT_EQ(w->Inf_Scheda[0]->text(), chosen[0]) << "the card of the line picked";
        EXPECT_EQ(w->Inf_Scheda[1]->text(), chosen[1]);
        EXPECT_EQ(w->Inf_Scheda[2]->text(), QString::number(1990 + c.picked));

        PressKey(Qt::Key_F1);
        ASSERT_TRUE(idle(w));
        EXPECT_EQ(told, QStringList{OverwriteQuestion(chosen[0] + " " + chosen[1] + " X1")});
        EXPECT_EQ(w->Segnalazione->text(), Txt(312));
        close(w);
        const int other = 1 - c.picked;
        EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/" + c.cards[c.picked] + "/X1.TVO"), eepromImage());
        EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/" + c.cards[other] + "/X1.TVO"), images[other]);
        QStringList expected;
        for (int i = 0; i < 2; ++i)
            expected << c.cards[i].split('/').join('|') + "|" + QString::number(1990 + i) + "|X1|0";
        EXPECT_EQ(rows(), expected);
    }

    // A card added into folders of another spelling is filed with theirs:
    // the line the save adds shows it so, and picks it.
    dao::RemoveDatabaseFile(path("ARCHIVI/ARCHIVIO.MDB"));
    QDir(path("ARCHIVI/EEPROM")).removeRecursively();
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    addCard({"FIAT", "PANDA", "X1", "0"}, images[0]);
    told.clear();
    Infile* w = save("Fiat", "Panda", "Y2");
    ASSERT_EQ(w->Segnalazione->text(), Txt(312));
    EXPECT_TRUE(told.isEmpty());
    QStringList lines;
    for (int i = 0; i < w->ElencoEsi->count(); ++i)
        lines << w->ElencoEsi->item(i)->text() + "=" + w->NomeEsi->item(i)->text();
    ASSERT_EQ(lines, (QStringList{"FIAT PANDA=X1", "FIAT PANDA=Y2"}));
    ClickLine(w->ElencoEsi, 1);
    EXPECT_EQ(w->Inf_Scheda[0]->text().trimmed() + "/" + w->Inf_Scheda[1]->text().trimmed(), "FIAT/PANDA");
    EXPECT_EQ(w->Inf_Scheda[2]->text(), "1999");
    EXPECT_EQ(w->Inf_Scheda[8]->text(), "Y2");
    close(w);
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/Y2.TVO"), eepromImage());
    EXPECT_EQ(rows(), (QStringList{"FIAT|PANDA|2001|X1|0", "FIAT|PANDA|1999|Y2|0"}));
}

TEST_F(ArchiveSim, SavingOverAPlateAsksFirstAndAnotherVehiclesPlateIsKept)
{
    start("", 0);
    addCard({"FIAT", "PANDA", "AB12", "0"}, ImageFile(QByteArray(512, 'x')));
    const QByteArray old = s->env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO");

    answer = AnswerNo;
    Infile* w = save("fiat", "panda", "AB12");
    EXPECT_EQ(told, QStringList{OverwriteQuestion("FIAT PANDA AB12")});
    EXPECT_TRUE(s->sim.commandLog().isEmpty());
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO"), old);

    answer = AnswerYes;
    save("fiat", "panda", "AB12", "2005");
    EXPECT_EQ(w->Segnalazione->text(), Txt(312));
    EXPECT_EQ(w->ElencoEsi->count(), 1) << "an overwritten card is not listed twice";
    // Outside the S_OEM rule, another vehicle may take the same plate.
    told.clear();
    save("Ford", "Puma", "ab12");
    EXPECT_TRUE(told.isEmpty());
    close(w);

    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO"), eepromImage());
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/Ford/Puma/AB12.TVO"), eepromImage());
    // The card overwritten names its file as it stands: the folders' spelling.
    EXPECT_EQ(rows(), (QStringList{"FIAT|PANDA|2005|AB12|0", "Ford|Puma|1999|AB12|0"}));
}

// The save over a vehicle's card reaches that card alone, named in the
// question, with its own image at its own spelling: not the card of another
// letter case whose folders stand where its own are missing, not the card
// of the other plate spelling when the picked card's plate is in small
// letters, and no image left behind under a plate the card does not name.
TEST_F(ArchiveSim, ASaveOverAVehiclesCardReachesThatCardAlone)
{
    start("", 0);
    const QByteArray images[2] = {ImageFile(QByteArray(512, 'a')), ImageFile(QByteArray(512, 'b'))};
    struct Case {
        const char* what;
        std::vector<Card> cards;   // in the archive's order
        std::vector<bool> withImage;
        QStringList typed;         // make, model, plate; empty: the line of plate `pick` clicked
        QString pick;
        QString named;             // the card the question names
        QString written;           // the image file that takes the ECU's image
        QStringList rowsAfter;
        QStringList untouched;     // images that keep their bytes (the card's i-th: images[i])
        QStringList missing;       // files that must not be there afterwards
    };
    const Case cases[] = {
        {"its folders gone, a look-alike's standing",
         {{"Fiat", "Panda", "X1", "0", "1990"}, {"FIAT", "PANDA", "X1", "0", "1991"}},
         {false, true},
         {"Fiat", "Panda", "X1"},
         {},
         "Fiat Panda X1",
         "ARCHIVI/EEPROM/Fiat/Panda/X1.TVO",
         {"Fiat|Panda|1999|X1|0", "FIAT|PANDA|1991|X1|0"},
         {"", "ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"},
         {}},
        {"the card of the plate in small letters picked",
         {{"FIAT", "PANDA", "x1", "0", "1990"}, {"FIAT", "PANDA", "X1", "0", "1991"}},
         {true, true},
         {},
         "x1",
         "FIAT PANDA x1",
         "ARCHIVI/EEPROM/FIAT/PANDA/x1.TVO",
         {"FIAT|PANDA|1990|x1|0", "FIAT|PANDA|1991|X1|0"},
         {"", "ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"},
         {}},
        {"the plate typed in capitals over the card of small letters",
         {{"FIAT", "PANDA", "x1", "0", "1990"}},
         {true},
         {"FIAT", "PANDA", "X1"},
         {},
         "FIAT PANDA x1",
         "ARCHIVI/EEPROM/FIAT/PANDA/x1.TVO",
         {"FIAT|PANDA|1999|x1|0"},
         {""},
         {"ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RemoveDatabaseFile(path("ARCHIVI/ARCHIVIO.MDB"));
        QDir(path("ARCHIVI/EEPROM")).removeRecursively();
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        for (size_t i = 0; i < c.cards.size(); ++i)
            addCard(c.cards[i], c.withImage[i] ? images[i] : QByteArray());
        told.clear();
        Infile* w = nullptr;
        if (c.typed.isEmpty()) {
            w = open<Infile>();
            const QList<QListWidgetItem*> plate = w->NomeEsi->findItems(c.pick, Qt::MatchExactly);
            ASSERT_EQ(plate.size(), 1);
            ClickLine(w->ElencoEsi, w->NomeEsi->row(plate[0]));
            EXPECT_EQ(w->Inf_Scheda[8]->text().trimmed(), c.pick) << "the card of the line picked";
            QTest::mouseClick(w->Salva, Qt::LeftButton);
            ASSERT_TRUE(idle(w));
        } else {
            w = save(c.typed[0], c.typed[1], c.typed[2]);
        }
        EXPECT_EQ(told, QStringList{OverwriteQuestion(c.named)});
        EXPECT_EQ(w->Segnalazione->text(), Txt(312));
        close(w);
        EXPECT_EQ(s->env.readFile(c.written), eepromImage());
        for (int i = 0; i < c.untouched.size(); ++i) {
            if (!c.untouched[i].isEmpty()) {
                EXPECT_EQ(s->env.readFile(c.untouched[i]), images[i]) << c.untouched[i].toStdString();
            }
        }
        for (const QString& f : c.missing)
            EXPECT_FALSE(QFileInfo::exists(path(f))) << f.toStdString();
        EXPECT_EQ(rows(), c.rowsAfter);
    }
}

// A disk that takes names differing only in letter case for one name (as
// links stand in for it here: the card's own folders lead to the other
// card's): the save over the card typed would write the other card's image.
// It says so, naming that card and the file, and reads and writes nothing.
TEST_F(ArchiveSim, ASaveOverACardWhoseFileIsALookAlikesOnThisDiskSaysSoAndWritesNothing)
{
    start("", 0);
    const QByteArray image = ImageFile(QByteArray(512, 'b'));
    addCard({"Fiat", "Panda", "X1", "0", "1990"});
    addCard({"FIAT", "PANDA", "X1", "0", "1991"}, image);
    ASSERT_TRUE(QFile::link("FIAT", path("ARCHIVI/EEPROM/Fiat")));
    ASSERT_TRUE(QFile::link("PANDA", path("ARCHIVI/EEPROM/FIAT/Panda")));
    Infile* w = save("Fiat", "Panda", "X1");
    EXPECT_EQ(told, QStringList{Txt(844) + "\nFIAT PANDA X1\n" + BoxPathLine(path("ARCHIVI/EEPROM/Fiat/Panda/X1.TVO"))});
    EXPECT_TRUE(s->sim.commandLog().isEmpty()) << "nothing read";
    close(w);
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO"), image);
    EXPECT_EQ(rows(), (QStringList{"Fiat|Panda|1990|X1|0", "FIAT|PANDA|1991|X1|0"}));
}

// An image file in the archive that no card names (a copy put there, one a
// failed delete left) is written over only once the technician has said so,
// asked with the file named: No reads nothing and writes nothing. The file
// is the one the save would write, found through folders of another
// spelling too.
TEST_F(ArchiveSim, AnImageNoCardNamesIsWrittenOverOnlyWhenTheTechnicianSaysSo)
{
    start("", 0);
    addCard({"FIAT", "PANDA", "X1", "0"}, ImageFile(QByteArray(512, 'a')));
    const QString left = "ARCHIVI/EEPROM/FIAT/PANDA/NEW9.TVO";
    s->env.writeFile(left, "a copy put there");
    const auto question = [&](const QString& vehicle) {
        return Txt(843) + "\n" + BoxVehicleLine(vehicle) + "\n" + BoxPathLine(path(left));
    };

    answer = AnswerNo;
    Infile* w = save("FIAT", "PANDA", "new9");
    EXPECT_EQ(told, QStringList{question("FIAT PANDA NEW9")});
    EXPECT_TRUE(s->sim.commandLog().isEmpty()) << "nothing read";
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(w->ElencoEsi->count(), 1);
    close(w);
    EXPECT_EQ(s->env.readFile(left), "a copy put there");
    EXPECT_EQ(rows(), QStringList{"FIAT|PANDA|2001|X1|0"});

    told.clear();
    answer = AnswerYes;
    w = save("Fiat", "Panda", "NEW9");
    EXPECT_EQ(told, QStringList{question("Fiat Panda NEW9")});
    EXPECT_EQ(w->Segnalazione->text(), Txt(312));
    close(w);
    EXPECT_EQ(s->env.readFile(left), eepromImage());
    EXPECT_EQ(rows(), (QStringList{"FIAT|PANDA|2001|X1|0", "FIAT|PANDA|1999|NEW9|0"}));
    EXPECT_EQ(QDir(path("ARCHIVI/EEPROM/FIAT/PANDA")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"NEW9.TVO", "X1.TVO"}));
}

// The question names the vehicle whose image would go over that file, its
// make, model and plate whole in the box, in every language, however long
// the model's name and the program's folder: the path alone gives way in
// its middle and may cut them away.
TEST_F(ArchiveSim, TheQuestionOverAFileNoCardNamesShowsTheVehicleWhole)
{
    start("", 0);
    const QStringList vehicle{"FIAT", "GRANDE_PUNTO_Natural_Power_1.4_8V_Metano_Dualfuel", "ZZ999XY"};
    const QString left = "ARCHIVI/EEPROM/" + vehicle.join('/') + ".TVO";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path(left)).path()));
    s->env.writeFile(left, "a copy put there");
    int flags = -1;
    SetMessageAnswerer([this, &flags](const QString& text, int f, const QString&) {
        told << text;
        flags = f;
        return AnswerNo;
    });
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        S.LanguageIndex = language;
        told.clear();
        Infile* w = save(vehicle[0], vehicle[1], vehicle[2]);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].startsWith(Txt(843) + "\n")) << told[0].toStdString();
        expectBoxShowsVehicle(told[0], flags, vehicle);
        close(w);
    }
    EXPECT_EQ(s->env.readFile(left), "a copy put there");
    EXPECT_EQ(rows(), QStringList{});
}

TEST_F(ArchiveSim, AnSOemEcuInZedKeepsPlatesApartAndLearnsItsPlate)
{
    start("ZED", 1);
    addCard({"FIAT", "PANDA", "AB12", "1"});

    Infile* w = save("Ford", "Puma", "AB12");
    EXPECT_EQ(told, QStringList{Txt(344)});
    EXPECT_TRUE(s->sim.commandLog().isEmpty());

    save("Ford", "Puma", "cd34");
    EXPECT_EQ(w->Segnalazione->text(), Txt(312));
    EXPECT_EQ(s->sim.commandLog().size(), 33);
    EXPECT_EQ(s->sim.commandLog().last(), "W291010" + QByteArray("CD34      ").toHex().toUpper());
    EXPECT_EQ(s->sim.ram().mid(291 - EcuSim::kRamBase, 10), "CD34      ");

    // A refused plate write is told, with the image saved; the image and
    // the card are in place.
    s->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 32);
    save("Opel", "Corsa", "EF56");
    EXPECT_EQ(w->Segnalazione->text(), Txt(863));
    expectWhole(w->Segnalazione);
    close(w);
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/Opel/Corsa/EF56.TVO"), eepromImage());
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(ArchiveSim, AReadCutOffLeavesTheOldImageAndRow)
{
    start("", 0);
    addCard({"FIAT", "PANDA", "AB12", "0"}, ImageFile(QByteArray(512, 'x')));
    const QByteArray old = s->env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO");

    s->sim.setFault(EcuSim::Fault::ShortReply, 1, 10);
    Infile* w = save("FIAT", "PANDA", "AB12", "2020");
    EXPECT_EQ(told, QStringList{OverwriteQuestion("FIAT PANDA AB12")});
    EXPECT_EQ(w->Segnalazione->text(), Txt(233));
    EXPECT_EQ(s->sim.commandLog().size(), 11);
    close(w);
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO"), old);
    EXPECT_EQ(rows(), QStringList{"FIAT|PANDA|2001|AB12|0"});

    // A new vehicle whose read is cut off leaves no card and no folder.
    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::ShortReply, 1, 3);
    close(save("Ford", "Puma", "X1"));
    EXPECT_EQ(rows().size(), 1);
    EXPECT_FALSE(QDir(path("ARCHIVI/EEPROM/Ford")).exists());
}

namespace {

// The archive refuses every row written from now on, as a database that
// cannot take a change does.
void refuseRows(const QString& db)
{
    RefuseRowChanges(db, "EEPROM", "UPDATE");
    RefuseRowChanges(db, "EEPROM", "INSERT");
}

// A label's text fits it, as many lines as the label shows.
bool fits(const QLabel* l)
{
    const int height = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
    return height <= l->height() && (l->wordWrap() || l->sizeHint().width() <= l->width());
}

} // namespace

TEST_F(ArchiveSim, AnOverwriteThatCannotBeStoredKeepsTheOlderImageAndCard)
{
    start("", 0);
    addCard({"FIAT", "PANDA", "AB12", "0"}, ImageFile(QByteArray(512, 'x')));
    const QString tvo = "ARCHIVI/EEPROM/FIAT/PANDA/AB12.TVO";
    const QByteArray old = s->env.readFile(tvo);
    const QStringList oldRows = rows();

    struct Case {
        const char* name;
        std::function<void()> fault;
        // The file the save stopped at and the cause, named with it.
        QString at;
        int cause;
    };
    const Case cases[] = {
        {"the disk full for the new image",
         [] {
             files::SetFaultInjector([](const char* step, const QString& p) {
                 return qstrcmp(step, "write") == 0 && p.endsWith(".TVO") ? ENOSPC : 0;
             });
         },
         path(tvo), files::kDiskFull},
        {"the disk full as the new image takes the older one's place",
         [] {
             files::SetFaultInjector([](const char* step, const QString& p) {
                 return qstrcmp(step, "rename") == 0 && p.endsWith(".TVO") ? ENOSPC : 0;
             });
         },
         path(tvo), files::kDiskFull},
        {"the new image not put in place",
         [] {
             files::SetFaultInjector([](const char* step, const QString& p) {
                 return qstrcmp(step, "rename") == 0 && p.endsWith(".TVO") ? EACCES : 0;
             });
         },
         path(tvo), files::kPermissionDenied},
        {"the disk full for the image read",
         [] {
             files::SetFaultInjector([](const char* step, const QString& p) {
                 return qstrcmp(step, "write") == 0 && p.endsWith("FILEEE1.APP") ? ENOSPC : 0;
             });
         },
         path("FILEEE1.APP"), files::kDiskFull},
        // Last: the archive refuses rows from now on.
        {"the row refused", [this] { refuseRows(path("ARCHIVI/ARCHIVIO.MDB")); }, path("ARCHIVI/ARCHIVIO.MDB"),
         files::kFileErrorOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        told.clear();
        Infile* w = save("FIAT", "PANDA", "AB12", "2020");
        EXPECT_EQ(told, QStringList{OverwriteQuestion("FIAT PANDA AB12")});
        // What was not stored, the file it stopped at and the cause.
        expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(695), c.at, c.cause);
        // The status line grows for the path's line once its window has
        // laid itself out again.
        EXPECT_TRUE(WaitFor([w] { return fits(w->Segnalazione); }, 2000))
            << w->Segnalazione->text().toStdString() << " in " << w->Segnalazione->width() << "x"
            << w->Segnalazione->height() << ", needs " << w->Segnalazione->sizeHint().width() << "x"
            << w->Segnalazione->sizeHint().height();
        expectWhole(w->Segnalazione);
        close(w);
        files::SetFaultInjector({});
        EXPECT_EQ(s->env.readFile(tvo), old);
        EXPECT_EQ(rows(), oldRows);
        EXPECT_EQ(QDir(path("ARCHIVI/EEPROM/FIAT/PANDA")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"AB12.TVO"});
    }
}

// A new vehicle whose make and model are as long as the card takes: the
// full disk names its image file on the status line's second line, the
// path giving way in its middle so that its start and name stay whole.
TEST_F(ArchiveSim, AFullDiskNamesALongImagePathWithinTheStatusLine)
{
    start("", 0);
    const QString make = QString(40, 'M') + " MOTOR CO";
    const QString model = QString(40, 'V') + " VARIANT";
    files::SetFaultInjector([](const char* step, const QString& p) {
        return qstrcmp(step, "write") == 0 && p.endsWith(".TVO") ? ENOSPC : 0;
    });
    Infile* w = save(make, model, "AB12", "2020");
    files::SetFaultInjector({});
    expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(695),
                    path("ARCHIVI/EEPROM/" + make + "/" + model + "/AB12.TVO"), files::kDiskFull);
    EXPECT_TRUE(w->Segnalazione->text().contains(QChar(0x2026))) << "a path longer than the line";
    EXPECT_TRUE(fits(w->Segnalazione));
    expectWhole(w->Segnalazione);
    close(w);
    EXPECT_TRUE(rows().isEmpty());
}

// A save whose commit fails when the archive then cannot be opened again
// (its medium gone): in every language the status line says that the card
// may have been stored and what to do, then names the archive and the
// cause, all of it in sight.
TEST_F(ArchiveSim, AnArchiveNotReadAgainIsToldWithinTheStatusLine)
{
    start("", 0);
    const QString archive = path("ARCHIVI/ARCHIVIO.MDB");
    for (int language = 1; language <= 4; ++language) {
        SCOPED_TRACE(language);
        S.LanguageIndex = language;
        files::SetFaultInjector([archive](const char* step, const QString& p) {
            if (qstrcmp(step, "db-sync") != 0 || p != archive + "-journal")
                return 0;
            QFile::rename(archive, archive + ".away");
            return EIO;
        });
        Infile* w = save("FIAT", "PANDA", QStringLiteral("AB%1").arg(language));
        files::SetFaultInjector({});
        expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(877), archive, files::kDiskNotReady);
        EXPECT_TRUE(WaitFor([w] { return fits(w->Segnalazione); }, 2000))
            << w->Segnalazione->text().toStdString() << " needs "
            << w->Segnalazione->heightForWidth(w->Segnalazione->width()) << " px, has " << w->Segnalazione->height();
        close(w);
        ASSERT_TRUE(QFile::rename(archive + ".away", archive));
    }
}

TEST_F(ArchiveSim, SaveRefusesNamesThatCannotStandInAPath)
{
    start("", 0);
    struct Case {
        const char *make, *model, *plate;
    };
    const Case cases[] = {
        {"../x", "Panda", "AB12"}, {"Fiat", "a/b", "AB12"}, {"Fiat", "Panda", "../P"},
        {"Fiat", "Panda", ".."},   {"Fiat", "Panda", ""},   {"", "Panda", "AB12"},
    };
    for (const Case& c : cases) {
        const int beeps = BeepCount();
        save(c.make, c.model, c.plate);
        EXPECT_EQ(BeepCount(), beeps + 1) << c.make << " " << c.model << " " << c.plate;
    }
    EXPECT_TRUE(s->sim.commandLog().isEmpty());
    EXPECT_TRUE(told.isEmpty());
    close(FindWindow<Infile>());
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_FALSE(QDir(path("ARCHIVI/EEPROM")).exists());
    EXPECT_FALSE(QDir(path("ARCHIVI/x")).exists());

    // Without an identified ECU nothing is saved.
    S.EcuVariant = -1;
    close(save("Fiat", "Panda", "AB12"));
    EXPECT_EQ(told, QStringList{Txt(654)});
    EXPECT_TRUE(s->sim.commandLog().isEmpty());
}

TEST_F(ArchiveSim, ProgrammingWritesTheImageOutsideTheFactoryZone)
{
    start("", 0);
    const QByteArray archived = ArchivedBytes();
    addCard({"Fiat", "Panda", "AB12", "0"}, ImageFile(archived));
    const QByteArray before = s->sim.eeprom();

    Programma* w = open<Programma>();
    ASSERT_EQ(w->ElencoEsi->count(), 1);
    ClickLine(w->ElencoEsi, 0);
    EXPECT_EQ(w->InfSc[6]->text(), "AB12");
    // Enter from the model box reaches the programme button and presses it.
    QTest::mouseClick(w->Inf_Scheda[1], Qt::LeftButton);
    Key(w, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w->TastoProg);
    Key(w, Qt::Key_Return);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w->Segnalazione->text(), Txt(316));

    const QStringList log = s->sim.commandLog();
    ASSERT_EQ(log.size(), 28);
    EXPECT_TRUE(log[15].startsWith("I240016"));
    EXPECT_TRUE(log[14].endsWith("00")) << "byte 239 goes out as 00";
    EXPECT_TRUE(log[16].startsWith("I320016"));
    const QByteArray after = s->sim.eeprom();
    for (int i = 0; i < 512; ++i) {
        const char expected = i >= 256 && i <= 319 ? before[i] : i == 239 ? '\0' : archived[i];
        ASSERT_EQ(after[i], expected) << "byte " << i;
    }
    EXPECT_EQ(s->env.readFile("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"), ImageFile(archived))
        << "the archived file is never changed";

    // The next attempt finds no file: while its box is up, the success of
    // the last one is no longer shown.
    QFile::remove(s->env.path("ARCHIVI/EEPROM/Fiat/Panda/AB12.TVO"));
    QString shownUnderTheBox = "?";
    SetMessageAnswerer([&](const QString& text, int, const QString&) {
        told << text;
        shownUnderTheBox = w->Segnalazione->text();
        return int(AnswerOk);
    });
    Key(w, Qt::Key_F1);
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), Txt(313));
    EXPECT_EQ(shownUnderTheBox, "");
    close(w);
}

TEST_F(ArchiveSim, ProgrammingAnSOemEcuEndsWithItsPlateAndARefusedBlockStops)
{
    start("ZED", 1, 0, "SSSSSSSS");
    addCard({"Fiat", "Panda", "ab12c", "1"}, ImageFile(ArchivedBytes()));
    Programma* w = open<Programma>();
    ClickLine(w->ElencoEsi, 0);
    QTest::mouseClick(w->TastoProg, Qt::LeftButton);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w->Segnalazione->text(), Txt(316));
    ASSERT_EQ(s->sim.commandLog().size(), 29);
    EXPECT_EQ(s->sim.commandLog().last(), "I291010" + QByteArray("ab12c     ").toHex().toUpper());
    EXPECT_EQ(s->sim.eeprom().mid(291, 10), "ab12c     ");
    EXPECT_EQ(s->sim.eeprom().mid(46, 2), "SS");

    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 5);
    const int beeps = BeepCount();
    QTest::mouseClick(w->TastoProg, Qt::LeftButton);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w->Segnalazione->text(), Txt(317));
    EXPECT_EQ(s->sim.commandLog().size(), 6);
    EXPECT_EQ(BeepCount(), beeps) << "a refused write ends without a beep";
}

TEST_F(ArchiveSim, ProgrammingRefusesWhatItCannotWrite)
{
    start("", 0);
    QByteArray soem = ArchivedBytes();
    for (int a : {46, 47, 182, 183, 184, 250, 251, 368})
        soem[a] = 'S';
    QByteArray notHex = ImageFile(ArchivedBytes());
    notHex[100] = 'G';
    addCard({"Alfa", "Mito", "A1", "0"}, ImageFile(soem));
    addCard({"Fiat", "Panda", "B2", "0"}, notHex);
    addCard({"Fiat", "Uno", "C3", "0"}, ImageFile(ArchivedBytes()).left(1054));
    addCard({"Lancia", "Y", "D4", "0"});

    Programma* w = open<Programma>();
    ASSERT_EQ(w->ElencoEsi->count(), 4);
    // The make and model of a listed card typed, no card picked.
    QTest::mouseClick(w->Inf_Scheda[0], Qt::LeftButton);
    QTest::keyClicks(w->Inf_Scheda[0], "Fiat");
    QTest::mouseClick(w->Inf_Scheda[1], Qt::LeftButton);
    QTest::keyClicks(w->Inf_Scheda[1], "Panda");
    ASSERT_EQ(w->ElencoEsi->count(), 1);
    QTest::mouseClick(w->TastoProg, Qt::LeftButton);
    EXPECT_EQ(told, QStringList{Txt(318)});
    EXPECT_TRUE(s->sim.commandLog().isEmpty());

    const QString expected[4] = {Txt(319), Txt(820), Txt(820), Txt(313)};
    for (int i = 0; i < 4; ++i) {
        told.clear();
        w->Segnalazione->clear();
        for (QLineEdit* box : w->Inf_Scheda) {
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Delete);
        }
        ClickLine(w->ElencoEsi, i);
        QTest::mouseClick(w->TastoProg, Qt::LeftButton);
        const QString shown = i == 0 ? w->Segnalazione->text() : told.value(0);
        EXPECT_EQ(shown, expected[i]) << i;
    }
    EXPECT_TRUE(s->sim.commandLog().isEmpty());
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

// The card picked is the one on show and the one whose own image is
// programmed; an image of another spelling is another card's, never this
// one's.
TEST_F(ArchiveSim, OfCardsDifferingInLetterCaseTheLinePickedIsTheImageProgrammed)
{
    start("", 0);
    QByteArray bytes[2] = {ArchivedBytes(), ArchivedBytes()};
    bytes[0][20] = 0x11;
    bytes[1][20] = 0x22;
    const QByteArray images[2] = {ImageFile(bytes[0]), ImageFile(bytes[1])};
    for (const CaseCards& c : kCaseCards) {
        SCOPED_TRACE(c.what);
        twoCards(c.cards, images);
        s->sim.eeprom()[20] = 0;
        Programma* w = open<Programma>();
        ASSERT_EQ(w->ElencoEsi->count(), 2);
        pick(w, c.picked, c.keys);
        const QStringList chosen = c.cards[c.picked].split('/');
        EXPECT_EQ(w->Inf_Scheda[0]->text(), chosen[0]) << "the card of the line picked";
        EXPECT_EQ(w->Inf_Scheda[1]->text(), chosen[1]);
        EXPECT_EQ(w->InfSc[0]->text(), QString::number(1990 + c.picked));
        PressKey(Qt::Key_F1);
        ASSERT_TRUE(idle(w));
        EXPECT_EQ(w->Segnalazione->text(), Txt(316));
        EXPECT_EQ(s->sim.eeprom()[20], bytes[c.picked][20]);
        close(w);
    }

    // A card without its own image, an image of another spelling beside
    // it that no card names: nothing is programmed.
    dao::RemoveDatabaseFile(path("ARCHIVI/ARCHIVIO.MDB"));
    QDir(path("ARCHIVI/EEPROM")).removeRecursively();
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    addCard({"Fiat", "Panda", "X1", "0"});
    ASSERT_TRUE(QDir().mkpath(path("ARCHIVI/EEPROM/FIAT/PANDA")));
    s->env.writeFile("ARCHIVI/EEPROM/FIAT/PANDA/X1.TVO", images[0]);
    s->sim.clearLog();
    told.clear();
    Programma* w = open<Programma>();
    pick(w, 0, false);
    ASSERT_EQ(w->Inf_Scheda[0]->text(), "Fiat");
    PressKey(Qt::Key_F1);
    EXPECT_EQ(told, QStringList{Txt(313)});
    EXPECT_TRUE(s->sim.commandLog().isEmpty());
    close(w);
}

TEST_F(ArchiveSim, InitialisingClearsAllButTheFactoryZone)
{
    start("", 0);
    const QByteArray before = s->sim.eeprom();
    InEEPROM* w = open<InEEPROM>();
    EXPECT_EQ(w->MessaggioSel->text(), Txt(323));

    Key(w, Qt::Key_F5);
    Settle();
    EXPECT_TRUE(s->sim.commandLog().isEmpty()) << "F5 before F1 does nothing";

    Key(w, Qt::Key_F1);
    EXPECT_EQ(w->MessaggioSel->text(), Txt(324));
    EXPECT_TRUE(w->TastoSI->isEnabled());
    const int beeps = BeepCount();
    Key(w, Qt::Key_F5);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w->Segnalazione->text(), Txt(458));
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_FALSE(w->TastoSI->isEnabled());
    const QStringList log = s->sim.commandLog();
    ASSERT_EQ(log.size(), 28);
    EXPECT_EQ(log[15], "I240016" + QString(32, 'F'));
    EXPECT_EQ(log[16], "I320016" + QString(32, 'F'));
    const QByteArray after = s->sim.eeprom();
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(after[i], i >= 256 && i <= 319 ? before[i] : char(0xFF)) << "byte " << i;

    // A refusal stops at once, without a beep.
    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::RefuseWrite, 1, 3);
    Key(w, Qt::Key_F1);
    const int beeps2 = BeepCount();
    QTest::mouseClick(w->TastoSI, Qt::LeftButton);
    ASSERT_TRUE(idle(w));
    EXPECT_EQ(w->Segnalazione->text(), Txt(459));
    EXPECT_EQ(s->sim.commandLog().size(), 4);
    EXPECT_EQ(BeepCount(), beeps2);
    EXPECT_FALSE(w->TastoSI->isEnabled());

    // No acknowledgement: the command time-out tells it and disarms the window.
    s->sim.clearLog();
    s->sim.setFault(EcuSim::Fault::NoReply, 1, 2);
    Key(w, Qt::Key_F1);
    QTest::mouseClick(w->TastoSI, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([this] { return s->sim.commandLog().size() == 3; }, 8000));
    OnCommandTimeout();
    EXPECT_EQ(w->Segnalazione->text(), Txt(235));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->TastoSI->isEnabled());
    EXPECT_EQ(S.PendingCommand, PendIdle);
}

TEST(EepromArchiveMenus, TheMainWindowOpensTheThreeWindows)
{
    TestEnv env;
    ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
    Tavo main;
    main.ApplyMainCaptions();
    S.EcuVariant = 0;
    S.EcuFamily = 0;
    struct Item {
        QAction* action;
        const char* window;
    };
    const Item items[] = {{main.MenuEEPROM[0], Infile::Name},
                          {main.Menuprog[0], Programma::Name},
                          {main.MenuEEPROM[3], InEEPROM::Name}};
    for (const Item& item : items) {
        bool shown = false;
        Later([&] {
            if (TavoDialog* w = FindDialog(item.window)) {
                shown = w->isModal() && w->isVisible() && !w->windowTitle().isEmpty();
                w->findChild<QPushButton*>("Esci")->click();
            }
        });
        item.action->trigger();
        EXPECT_TRUE(shown) << item.window;
        Settle();
        EXPECT_EQ(FindDialog(item.window), nullptr) << item.window;
        EXPECT_FALSE(S.ArchiveDb.IsOpen());
    }
}

// ---------------------------------------------------------------- stopped and failed saves

namespace {

// The EEPROM save of the ECU's image under Fiat Panda AB123CD, against the
// ECU in the test's own process, in a program folder of its own: a new
// vehicle, or over the vehicle's card of an earlier visit (2004, another
// image), the year and notes typed anew.
class StoppedSave : public ::testing::TestWithParam<bool> {
protected:
    TestEnv env;
    QStringList told;
    QString empty = env.path("empty");
    QString run = env.path("run");
    std::unique_ptr<LineEcu> ecu;
    const QByteArray olderImage = EcuSim::toHexImage(QByteArray(512, '\x11'));
    const char* imageFile = "ARCHIVI/EEPROM/Fiat/Panda/AB123CD.TVO";
    // The room of the status line the last save's end was said on.
    PathRoom said;

    bool overwrite() const { return GetParam(); }
    // A new vehicle whose image file stands already, named by no card (a
    // copy put there), written over as the technician agrees.
    virtual bool overUnnamedFile() const { return false; }
    const QByteArray unnamedImage = EcuSim::toHexImage(QByteArray(512, '\x44'));

    void SetUp() override
    {
        ASSERT_TRUE(EnsureEepromArchive(S.AppFolder, "ARCHIVIO.MDB"));
        if (overwrite()) {
            dao::Database db;
            ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
            dao::Recordset rs;
            ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
            ASSERT_EQ(rs.AddNew(), dao::Error::None);
            for (const auto& [field, value] : std::vector<std::pair<const char*, const char*>>{
                     {"MARCA", "Fiat"}, {"MODELLO", "Panda"}, {"ANNO", "2004"}, {"NOTE", "first visit"},
                     {"FILE", "AB123CD"}, {"TIPOEE", "0"}})
                ASSERT_EQ(rs.SetValue(field, QString(value)), dao::Error::None);
            ASSERT_EQ(rs.Update(), dao::Error::None);
            QDir().mkpath(env.path("ARCHIVI/EEPROM/Fiat/Panda"));
            QFile f(env.path(imageFile));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(olderImage);
        }
        if (overUnnamedFile())
            env.writeFile(imageFile, unnamedImage);
        CopyTree(env.folder() + "/ARCHIVI", empty + "/ARCHIVI");
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            told << text;
            return AnswerYes;
        });
        S.EcuFamily = 0;
        S.EcuVariant = 0;
        ecu = std::make_unique<LineEcu>();
    }
    void TearDown() override { EndRun(env.folder()); }

    // A program folder as the save finds it, as `run`.
    QString fresh()
    {
        told.clear();
        return FreshRun(empty, run);
    }

    // The card typed as the technician types it, Salva clicked (the
    // overwrite confirmed), the image read from the ECU; the window's text
    // at the end, once it is closed.
    QString save()
    {
        QPointer<Infile> w = ShowActive(new Infile());
        const std::pair<int, QString> boxes[] = {{0, "Fiat"}, {1, "Panda"}, {2, "2011"}, {7, "km 123456 new"},
                                                 {8, "ab123cd"}};
        for (const auto& [index, text] : boxes) {
            QTest::mouseClick(w->Inf_Scheda[index], Qt::LeftButton);
            QTest::keyClick(w->Inf_Scheda[index], Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w->Inf_Scheda[index], text);
        }
        QTest::mouseClick(w->Salva, Qt::LeftButton);
        ecu->answer();
        EXPECT_TRUE(WaitFor([&w] { return w->isEnabled() && S.PendingCommand == PendIdle; }, 5000));
        said = RoomOf(w->Segnalazione);
        const QString text = w->Segnalazione->text();
        QTest::mouseClick(w->Esci, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));
        return text;
    }

    // The card's values against the image's bytes under `folder`, nothing
    // left beside them.
    CardHeld held(const QString& folder, std::string& why)
    {
        QStringList cards;
        {
            dao::Database db;
            if (db.OpenDatabase(folder + "/ARCHIVI/ARCHIVIO.MDB") != dao::Error::None)
                return why = "archive not open", CardHeld::Mixed;
            dao::Recordset rs;
            rs.Open(db, "EEPROM");
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                cards << QStringList{rs.Text("MARCA").trimmed(), rs.Text("MODELLO").trimmed(), rs.Text("ANNO").trimmed(),
                                     rs.Text("NOTE").trimmed(), rs.Text("FILE"), rs.Text("TIPOEE")}
                             .join('|');
        }
        QFile f(folder + "/" + imageFile);
        const QByteArray image = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        why = (cards.join(" ; ") + " with " + (image == olderImage                     ? "the older image"
                                               : image == unnamedImage                   ? "the image of no card"
                                               : image == EcuSim::toHexImage(ecu->eeprom()) ? "the ECU's image"
                                                                                           : "image " + image.left(20)))
                  .toStdString();
        return HeldAs(cards == QStringList{"Fiat|Panda|2011|km 123456 new|AB123CD|0"}
                          && image == EcuSim::toHexImage(ecu->eeprom()),
                      overwrite() ? cards == QStringList{"Fiat|Panda|2004|first visit|AB123CD|0"} && image == olderImage
                                  : cards.isEmpty() && image == (overUnnamedFile() ? unnamedImage : "<missing>"),
                      HiddenFilesIn(folder + "/ARCHIVI"), why);
    }

    // The save with its image not put in place and its card not put back
    // either (a disk gone read-only), told as 892; then the disk back.
    void saveLeavingTheImageForTheNextStart(const QString& image)
    {
        FailFileThenDatabase(image);
        const QString text = save();
        files::SetFaultInjector({});
        expectNamesFile(said, text, Txt(892), image, ToldAs(EROFS));
        told.clear();
    }

    CardWriter writer()
    {
        return {[this] { return fresh(); }, [this] { return save(); },
                [this](const QString& folder, std::string& why) { return held(folder, why); },
                [this](const QString& text, CardHeld h, int err, const FileStep& step) {
                    const QStringList asked = overwrite() ? QStringList{OverwriteQuestion("Fiat Panda AB123CD")}
                                            : overUnnamedFile()
                                                ? QStringList{Txt(843) + "\n" + BoxVehicleLine("Fiat Panda AB123CD")
                                                              + "\n" + BoxPathLine(run + "/" + imageFile)}
                                                : QStringList{};
                    EXPECT_EQ(told, asked);
                    if (h == CardHeld::New && step.step == "dirsync") {
                        // The image in place, its folder not written through:
                        // a failed write, which the next start settles.
                        expectNamesFile(said, text, Txt(892), run + "/" + imageFile, ToldAs(err));
                        return;
                    }
                    if (h == CardHeld::New) {
                        EXPECT_EQ(text, Txt(312));
                        return;
                    }
                    const QString file = text.contains("ARCHIVIO.MDB") ? run + "/ARCHIVI/ARCHIVIO.MDB" : run + "/" + imageFile;
                    expectNamesFile(said, text, Txt(695), file, ToldAs(err));
                }};
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(NewAndOverTheVehiclesCard, StoppedSave, ::testing::Bool(), NewOrOver);

// The save stopped at each file step from its card's commit to its end, the
// program then started again: the card as it was with its image as it was,
// or the new card with the ECU's image. Each step's state is the program
// folder as the seam found it just before that step.
TEST_P(StoppedSave, AtAnyStepFromItsCommitTheCardStandsWithItsImageAfterTheNextStart)
{
    ExpectEachKillThenStartOldOrNew(writer());
}

// The same save with one of those file calls failing (a full disk, an I/O
// error): stored, or the technician told what was not stored, the file and
// the cause, while the archive holds the older card and image; also after
// the next start.
TEST_P(StoppedSave, AFailedFileCallIsToldAsTheArchiveHoldsIt)
{
    ExpectEachFailureToldAsHeld(writer());
}

// The image not put in place after the card's commit, and the card then not
// put back either (the disk gone read-only): the technician is told that
// the card is stored and its image is put in place at the next start, which
// does so.
TEST_P(StoppedSave, AFailedPutBackIsToldAsTheArchiveHoldsIt)
{
    ExpectFailedPutBackToldAsHeld(writer(), imageFile, [this](const QString& text, const QString& folder) {
        expectNamesFile(said, text, Txt(892), folder + "/" + imageFile, ToldAs(EROFS));
    });
}

// The failing file calls for a new vehicle whose image file stood already,
// named by no card, and which the technician agreed to write over, asked
// with the file named: the file as it was with no card, or the new card
// with the ECU's image, told as held.
class StoppedSaveOverAFileNoCardNames : public StoppedSave {
protected:
    bool overUnnamedFile() const override { return true; }
};

INSTANTIATE_TEST_SUITE_P(NewVehicle, StoppedSaveOverAFileNoCardNames, ::testing::Values(false));

TEST_P(StoppedSaveOverAFileNoCardNames, AFailedFileCallIsToldAsTheArchiveHoldsIt)
{
    ExpectEachFailureToldAsHeld(writer());
}

// ---------------------------------------------------------------- the vehicle changed again while its image waits

// The save's image left for the next start (892), the disk back, and the
// vehicle then deleted through EEPROM > Clear EEPROM file, its entry clicked
// and F2 pressed: the next start brings back neither its card nor an image.
TEST_P(StoppedSave, AVehicleDeletedWhileItsImageWaitedStaysDeletedAfterTheNextStart)
{
    const QString folder = fresh();
    saveLeavingTheImageForTheNextStart(folder + "/" + imageFile);
    QPointer<CancFile> w = ShowActive(new CancFile());
    const QList<QListWidgetItem*> entry = w->ElencoEsi->findItems("FIAT Panda", Qt::MatchExactly);
    ASSERT_EQ(entry.size(), 1);
    ClickLine(w->ElencoEsi, w->ElencoEsi->row(entry[0]));
    PressKey(Qt::Key_F2);
    EXPECT_EQ(told, (QStringList{Txt(332), Txt(333)}));
    PressKey(Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&w] { return w.isNull(); }, 2000));

    TidyProgramFolder(folder);
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(folder + "/ARCHIVI/ARCHIVIO.MDB"), dao::Error::None);
        EXPECT_EQ(ArchivedCardRows(db), QStringList{});
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + imageFile)) << "no image without its card";
    EXPECT_EQ(HiddenFilesIn(folder + "/ARCHIVI"), QStringList{});
}

namespace {

// The ECU's image for the offline editor's chains: an image the editor
// decodes and may save (the fixture AFTM), one byte apart from it.
QByteArray EditableReadout()
{
    QByteArray bytes = QByteArray::fromHex(OfflineFixture("AFTM"));
    bytes[220] = char(0x20);
    return bytes;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The offline editor on show (edition ZED), its entry `entry` clicked and
// opened with F1.
QPointer<MessaPOff> OpenOffline(const QString& entry)
{
    SetBuildEditionText("ZED");
    DetectEdition();
    QPointer<MessaPOff> w = ShowActive(new MessaPOff());
    const QList<QListWidgetItem*> entries = w->ElencoEsi->findItems(entry, Qt::MatchExactly);
    EXPECT_EQ(entries.size(), 1);
    if (!entries.isEmpty()) {
        ClickLine(w->ElencoEsi, w->ElencoEsi->row(entries[0]));
        PressKey(Qt::Key_F1);
    }
    return w;
}

// A value typed over in the editor, on its tab as the technician reaches it.
void TypeOffline(MessaPOff* w, QLineEdit* box, const QString& text)
{
    for (int t = 0; t < w->Cartelle->count(); ++t)
        if (w->Cartelle->widget(t)->isAncestorOf(box) && w->Cartelle->currentIndex() != t)
            ClickTab(w->Cartelle, t);
    TypeOver(box, text);
}

} // namespace

// The offline editor open on the vehicle (its archived image loaded) while
// the EEPROM save stores the car's image over it, without any fault: F5
// then writes nothing over the saved image and card, says so naming the
// vehicle and asks whether to save the edit as another vehicle. No writes
// nothing; Yes opens the save-as, whose new vehicle takes the edit.
TEST_P(StoppedSave, AnOfflineEditOfTheImageSavedOverSinceWritesNothingOverIt)
{
    if (!overwrite())
        GTEST_SKIP() << "the offline editor opens a vehicle already archived";
    const QString folder = fresh();
    const QString image = folder + "/" + imageFile;
    const QByteArray opened = ImageFileOf(OfflineFixture("AFTM"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(opened);
    }
    ecu->eeprom() = EditableReadout();
    const QByteArray readout = EcuSim::toHexImage(ecu->eeprom());

    QPointer<MessaPOff> w = OpenOffline("FIAT Panda");
    ASSERT_EQ(w->ImageText, OfflineFixture("AFTM")) << "the archived image opened";
    EXPECT_EQ(save(), Txt(312)) << "the car's image saved over the vehicle";
    ASSERT_EQ(FileBytes(image), readout);

    ShowActive(w.data());
    TypeOffline(w, w->ValCut[2], "2500");
    told.clear();
    auto answer = std::make_shared<int>(AnswerNo);
    SetMessageAnswerer([this, answer](const QString& text, int, const QString&) {
        told << text;
        return text == Txt(661) ? int(AnswerOk) : *answer;
    });
    const QString question = Txt(950) + "\n" + "Fiat Panda AB123CD" + "\n" + Txt(951);
    PressKey(Qt::Key_F5);
    EXPECT_EQ(told, QStringList{question});
    std::string why;
    EXPECT_EQ(held(folder, why), CardHeld::New) << "the saved card and image stand; " << why;
    EXPECT_EQ(FileBytes(image), readout);
    EXPECT_EQ(w->ImageText, OfflineFixture("AFTM")) << "the edit kept in the window";
    EXPECT_EQ(w->ValCut[2]->text().trimmed(), "2500");

    // Yes: the edit saved as another vehicle, the saved one left as it is.
    told.clear();
    *answer = AnswerYes;
    const auto asked = AnswerSaveAsWithPlate("AB123CE");
    PressKey(Qt::Key_F5);
    EXPECT_TRUE(*asked) << "the save-as dialog came up";
    EXPECT_EQ(told, (QStringList{question, Txt(661)}));
    QByteArray edited = OfflineFixture("AFTM");
    PokeDigits16(edited, 56, 2500);
    EXPECT_EQ(ImageDigits(FileBytes(folder + "/ARCHIVI/EEPROM/Fiat/Panda/AB123CE.TVO")), edited);
    EXPECT_EQ(FileBytes(image), readout);

    // From then on the editor saves into the new vehicle, as it stored it.
    told.clear();
    Settle();
    ShowActive(w.data());
    TypeOffline(w, w->ValPmp[1], "6");
    PressKey(Qt::Key_F5);
    EXPECT_EQ(told, QStringList{Txt(661)});
    PokeDigits(edited, 220, 0x26);
    EXPECT_EQ(ImageDigits(FileBytes(folder + "/ARCHIVI/EEPROM/Fiat/Panda/AB123CE.TVO")), edited);
    EXPECT_EQ(FileBytes(image), readout);
    UnloadWindow(w);
    Settle();
}

// The save's image left for the next start (892), the disk back, and the
// vehicle then opened in the offline editor: the waiting image is put in
// place first and the editor opens it under its card; an edit saved there
// (F5) stays after the next start. While the image cannot be put in place
// the editor opens nothing and says why.
TEST_P(StoppedSave, AVehicleWhoseImageWaitsOpensOfflineWithThatImage)
{
    const QString folder = fresh();
    const QString image = folder + "/" + imageFile;
    if (overwrite()) {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ImageFileOf(OfflineFixture("AFTM")));
    }
    ecu->eeprom() = EditableReadout();
    const QByteArray readout = EcuSim::toHexImage(ecu->eeprom());
    saveLeavingTheImageForTheNextStart(image);

    // The image still cannot be put in place: nothing opened, and why.
    files::SetFaultInjector([image](const char* step, const QString& path) {
        return qstrcmp(step, "rename") == 0 && path == image ? EROFS : 0;
    });
    QPointer<MessaPOff> w = OpenOffline("FIAT Panda");
    files::SetFaultInjector({});
    expectNamesFile(RoomOf(w->Segnalazione), w->Segnalazione->text(), Txt(952), image, ToldAs(EROFS));
    EXPECT_TRUE(w->Seleziona->isVisible()) << "still choosing a vehicle";
    EXPECT_FALSE(w->Cartelle->isVisible());
    EXPECT_TRUE(told.isEmpty());

    PressKey(Qt::Key_F1);
    ASSERT_EQ(w->ImageText, ImageDigits(readout)) << "the saved image opened";
    EXPECT_EQ(FileBytes(image), readout);
    EXPECT_EQ(w->Inf_Scheda[2]->text().trimmed(), "2011");
    TypeOffline(w, w->ValPmp[1], "6");
    PressKey(Qt::Key_F5);
    EXPECT_EQ(told, QStringList{Txt(661)});
    QByteArray edited = ImageDigits(readout);
    PokeDigits(edited, 220, 0x26);
    EXPECT_EQ(ImageDigits(FileBytes(image)), edited) << "the edit saved over the saved image";
    UnloadWindow(w);
    Settle();

    TidyProgramFolder(folder);
    EXPECT_EQ(ImageDigits(FileBytes(image)), edited);
    EXPECT_EQ(HiddenFilesIn(folder + "/ARCHIVI"), QStringList{});
}

// The same waiting image, and the vehicle's image file then opened in the
// EEPROM viewer: the waiting image is put in place first and shown, and a
// cell edited there stays after the next start.
TEST_P(StoppedSave, AVehicleWhoseImageWaitsOpensInTheEepromViewerWithThatImage)
{
    const QString folder = fresh();
    const QString image = folder + "/" + imageFile;
    const QByteArray readout = EcuSim::toHexImage(ecu->eeprom());
    saveLeavingTheImageForTheNextStart(image);

    QStringList chosen = {image};
    SetImageFileChooser([&chosen](bool) { return chosen.isEmpty() ? QString() : chosen.takeFirst(); });
    QPointer<LeggoEEPROM> w = ShowActive(new LeggoEEPROM());
    Choose(w->TipoVis, 0); // hexadecimal
    w->MenuF[0]->trigger();
    SetImageFileChooser({});
    EXPECT_TRUE(told.isEmpty());
    ASSERT_EQ(FileBytes(image), readout) << "the saved image put in place";
    const QString shown = QString::number(uchar(ecu->eeprom()[1]), 16).rightJustified(2, '0').toUpper();
    ASSERT_EQ(w->NomeVar[0][1]->text(), shown);
    // A double-click on the cell, its new value typed and saved.
    Later([] {
        ModDati* e = FindWindow<ModDati>();
        if (!e)
            return;
        QTest::keyClick(e->Dato, Qt::Key_Space);
        QTest::keyClicks(e->Dato, "AB");
        QTest::mouseClick(e->Salva, Qt::LeftButton);
        if (FindWindow<ModDati>()) {
            ADD_FAILURE() << "the value was not saved: " << e->Segnalazione->text().toStdString();
            QTest::mouseClick(e->Esci, Qt::LeftButton);
        }
    });
    QTest::mouseDClick(w->ValueBox(0, 1), Qt::LeftButton);
    EXPECT_EQ(w->NomeVar[0][1]->text(), "AB");
    UnloadWindow(w);
    Settle();
    TidyProgramFolder(folder);
    EXPECT_EQ(ImageDigits(FileBytes(image)).mid(2, 2), "AB") << "the edit stays after the next start";
    EXPECT_EQ(HiddenFilesIn(folder + "/ARCHIVI"), QStringList{});
}

// The same waiting image, and another image then copied over the vehicle's
// image file by the EEPROM viewer's Save as: the waiting image is put in
// place first (the overwrite is asked, also of a new vehicle's image that
// only waited), and the copy stays after the next start.
TEST_P(StoppedSave, AnImageCopiedOverAVehicleWhoseImageWaitsStaysAfterTheNextStart)
{
    const QString folder = fresh();
    const QString image = folder + "/" + imageFile;
    saveLeavingTheImageForTheNextStart(image);
    const QByteArray other = EcuSim::toHexImage(QByteArray(512, '\x33'));
    {
        QFile f(folder + "/OTHER.TVO");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(other);
    }
    QStringList chosen = {folder + "/OTHER.TVO", image};
    SetImageFileChooser([&chosen](bool) { return chosen.isEmpty() ? QString() : chosen.takeFirst(); });
    QPointer<LeggoEEPROM> w = ShowActive(new LeggoEEPROM());
    w->MenuF[0]->trigger();
    w->MenuF[1]->trigger();
    SetImageFileChooser({});
    EXPECT_EQ(told, QStringList{Txt(488)}) << "the overwrite confirmed";
    EXPECT_EQ(w->Segnalazione->text(), "");
    EXPECT_EQ(FileBytes(image), other);
    UnloadWindow(w);
    Settle();
    TidyProgramFolder(folder);
    EXPECT_EQ(FileBytes(image), other) << "the copy stays after the next start";
    EXPECT_EQ(HiddenFilesIn(folder + "/ARCHIVI"), QStringList{});
}

} // namespace TAVO_TEST_FILE
} // namespace
