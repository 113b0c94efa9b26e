// The recording card: the vehicle list and its ECU filter, taking a card
// from the list, the boxes' padding and Enter order, and storing the card.
#include "app/Startup.h"
#include "core/ArchiveLists.h"
#include "core/CardStops.h"
#include "core/FileSteps.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/Ui.h"
#include "live/Memorf.h"
#include "live/Recording.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "support/Clicks.h"
#include "support/RefuseRows.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu, SharedLive);

namespace {

struct Row {
    QVariant make, model;
    QString file;
    QVariant tipoee;
    QString year = "2001";
};

struct CardFixture : ::testing::Test {
    TestEnv env;
    QStringList asked;
    int answer = AnswerYes;
    int started = 0;

    void SetUp() override
    {
        ASSERT_TRUE(EnsureDataArchive(env.folder(), "ARCHDATI.MDB"));
        SetMessageAnswerer([this](const QString& text, int, const QString&) {
            asked << text;
            return answer;
        });
        MainServices().RecordingStarted = [this] { ++started; };
        S.EcuFamily = 0;
        S.EcuVariant = 0;
    }

    void addRows(const std::vector<Row>& rows)
    {
        dao::Database db;
        ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHDATI.MDB")), dao::Error::None);
        dao::Recordset rs;
        ASSERT_EQ(rs.Open(db, "DATI"), dao::Error::None);
        for (const Row& r : rows) {
            rs.AddNew();
            rs.SetValue("MARCA", r.make);
            rs.SetValue("MODELLO", r.model);
            rs.SetValue("ANNO", r.year);
            rs.SetValue("FILE", r.file);
            rs.SetValue("TIPOEE", r.tipoee);
            ASSERT_EQ(rs.Update(), dao::Error::None);
        }
    }

    // The card of Fiat Punto ab12 with its older recording, which the
    // system refuses to remove (until SetFaultInjector({})).
    void olderRecordingNotRemovable()
    {
        addRows({{"Fiat", "Punto", "ab12", "0"}});
        env.writeFile("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.DAT", "older recording");
        files::SetFaultInjector([](const char* step, const QString& path) {
            return qstrcmp(step, "remove") == 0 && path.endsWith("ab12.DAT") ? EACCES : 0;
        });
    }

    // Every row as "MARCA|MODELLO|FILE|TIPOEE", trimmed.
    QStringList rows()
    {
        QStringList out;
        dao::Database db;
        if (db.OpenDatabase(env.path("ARCHIVI/ARCHDATI.MDB")) != dao::Error::None)
            return {"archive not open"};
        dao::Recordset rs;
        rs.Open(db, "DATI");
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << QStringList{rs.Text("MARCA").trimmed(), rs.Text("MODELLO").trimmed(), rs.Text("FILE"),
                               rs.Text("TIPOEE")}
                       .join('|');
        return out;
    }

    static QStringList listed(const Memorf& m)
    {
        QStringList out;
        for (int i = 0; i < m.ElencoEsi->count(); ++i)
            out << m.ElencoEsi->item(i)->text() + "=" + m.NomeEsi->item(i)->text();
        return out;
    }

    // Make, model and numberplate typed as the technician does: the card
    // on show, a click into each box, then its keys.
    static void type(Memorf& m, const QString& make, const QString& model, const QString& plate)
    {
        if (!m.isActiveWindow())
            ShowActive(&m);
        for (const auto& [box, text] : {std::pair{0, make}, {1, model}, {8, plate}}) {
            QTest::mouseClick(m.Inf_Scheda[box], Qt::LeftButton);
            ASSERT_EQ(QApplication::focusWidget(), m.Inf_Scheda[box]);
            QTest::keyClicks(m.Inf_Scheda[box], text);
        }
    }
};

} // namespace

TEST(RecordingCardFilter, TipoeeAgainstTheConnectedEcu)
{
    struct Case {
        int family, variant;
        const char* listed; // of TIPOEE 0,1,2,5,6,7 and Null
    };
    const Case cases[] = {
        {0, 0, "100000N"},  // AFTM, base
        {0, 1, "110000N"},  // S_OEM, base
        {1, 1, "000110-"},  // S_OEM, light: 6 and 5
        {0, 2, "001000-"},  // OEM: Null never
        {1, 2, "000001-"},
        {0, -1, "111111N"}, // none identified: every row of the base family
        {1, -1, "000000-"},
    };
    const QVariant values[7] = {"0", "1", "2", "5", "6", "7", QVariant()};
    for (const Case& c : cases) {
        QString got;
        for (int i = 0; i < 7; ++i) {
            const bool on = ArchiveRowSuitsEcu(values[i], c.family, c.variant);
            got += i == 6 ? (on ? "N" : "-") : (on ? "1" : "0");
        }
        EXPECT_EQ(got.toStdString(), c.listed) << c.family << " " << c.variant;
    }
}

TEST_F(CardFixture, ListSearchByMakeAndModelStopsAtTheFirstRowThatDoesNotMatch)
{
    addRows({{"Fiat", "Punto", "AA1", "0"},
             {"FIAT", "Panda", "AA2", "0"},
             {"fiesta", "x", "AA3", "0"}, // a make that begins with "fi" too
             {"Ford", "Fiesta", "AA4", "0"},
             {"Fiat", "Uno", "AA5", "2"}, // not for an AFTM ECU
             {QVariant(), "Nomake", "AA6", "0"},
             {"AB", "Polo", "AB1", "0"},
             {"AB", "Passat", "AB2", QVariant()},
             {"AB", "Qashqai", "AB3", "0"},
             {"ABC", "Pony", "AB4", "0"}});
    Memorf m;
    ShowActive(&m);
    // At load: every row the filter admits, in make and model order.
    EXPECT_EQ(listed(m).size(), 8);
    EXPECT_EQ(listed(m).first(), "AB Passat=AB2");

    // A box's text typed over: a click into it, all of it selected, the keys.
    auto typeOver = [&m](int box, const QString& text) {
        QTest::mouseClick(m.Inf_Scheda[box], Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), m.Inf_Scheda[box]);
        QTest::keyClick(m.Inf_Scheda[box], Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(m.Inf_Scheda[box], text);
    };
    typeOver(0, "fi");
    EXPECT_EQ(listed(m), (QStringList{"FIAT Panda=AA2", "FIAT Punto=AA1", "FIESTA x=AA3"}));

    typeOver(0, "AB");
    typeOver(1, "p");
    EXPECT_EQ(listed(m), (QStringList{"AB Passat=AB2", "AB Polo=AB1"}));

    S.EcuVariant = 2; // an OEM ECU: the old rows without TIPOEE are not its
    typeOver(1, "P");
    EXPECT_EQ(listed(m), QStringList{});
}

TEST_F(CardFixture, TakingAnEntryFillsTheCard)
{
    addRows({{"Fiat  ", "Punto", "AB12", "1"}, {"Opel", "Astra", "AB12", "0"}});
    S.EcuVariant = 1;
    Memorf m;
    m.show();
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    ASSERT_EQ(listed(m), (QStringList{"FIAT Punto=AB12", "OPEL Astra=AB12"}));
    // Opening the card and the focus entering the list pick nothing.
    ASSERT_TRUE(TabTo(m.ElencoEsi));
    for (QLineEdit* box : m.Inf_Scheda)
        EXPECT_TRUE(box->text().trimmed().isEmpty()) << box->text().toStdString();
    EXPECT_EQ(m.T_E->text(), "");
    ClickLine(m.ElencoEsi, 1);
    EXPECT_EQ(m.Inf_Scheda[0]->text(), "Opel");
    EXPECT_EQ(m.Inf_Scheda[1]->text(), "Astra");
    EXPECT_EQ(m.Inf_Scheda[2]->text(), "2001");
    EXPECT_EQ(m.Inf_Scheda[7]->text(), "");
    EXPECT_EQ(m.Inf_Scheda[8]->text(), "AB12");
    EXPECT_EQ(m.T_E->text(), "AFTM");
    EXPECT_EQ(m.Scheda->title(), " ACQUISITION card  - Opel Astra ");
    EXPECT_EQ(m.ElencoEsi->count(), 2); // the list stays as it was

    // The arrow key moves to the other entry and takes it; its padded make
    // is seen from its start.
    PressKey(Qt::Key_Up);
    EXPECT_EQ(m.Inf_Scheda[0]->text(), "Fiat  ");
    EXPECT_EQ(m.Inf_Scheda[0]->cursorPosition(), 0);
    EXPECT_EQ(m.T_E->text(), "S_OEM");
}

TEST_F(CardFixture, BoxesArePaddedWhenLeftAndEnterFollowsTheCardsOrder)
{
    Memorf m;
    m.show();
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    ASSERT_TRUE(WaitFor([&m] { return m.Inf_Scheda[0]->hasFocus(); }, 2000));

    QTest::keyClicks(m.Inf_Scheda[0], "  Fiat");
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 8, 7};
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), m.Inf_Scheda[order[i + 1]]) << "after box " << order[i];
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), m.Memorizza);

    EXPECT_EQ(m.Inf_Scheda[0]->text(), "Fiat" + QString(46, ' '));
    EXPECT_EQ(m.Inf_Scheda[0]->cursorPosition(), 0) << "seen from its start";
    EXPECT_EQ(m.Inf_Scheda[2]->text(), "    ");
    EXPECT_EQ(m.Scheda->title(), " ACQUISITION card  - Fiat  ");
    QTest::mouseClick(m.Inf_Scheda[0], Qt::LeftButton);
    ASSERT_TRUE(m.Inf_Scheda[0]->hasFocus());
    EXPECT_EQ(m.Inf_Scheda[0]->text(), "Fiat"); // bare again while edited
}

TEST_F(CardFixture, EnterOnTheStoreButtonStoresTheCard)
{
    QPointer<Memorf> m = new Memorf();
    m->show();
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    QTest::mouseClick(m->Inf_Scheda[0], Qt::LeftButton);
    for (const char* text : {"Fiat", "Punto", "", "", "", "", "", "AB12", "a note"}) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        PressKey(Qt::Key_Return);
    }
    ASSERT_EQ(QApplication::focusWidget(), m->Memorizza);
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    PressKey(Qt::Key_Return);
    EXPECT_EQ(rows(), QStringList{"Fiat|Punto|AB12|0"});
    EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
}

TEST_F(CardFixture, StoringTrimsTheNamesAndStartsTheRecording)
{
    S.EcuFamily = 1;
    S.EcuVariant = 1;
    QPointer<Memorf> m = new Memorf();
    type(*m, " Fiat", "Punto", "ab12 ");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);

    EXPECT_TRUE(asked.isEmpty()) << asked.join("/").toStdString();
    EXPECT_EQ(rows(), QStringList{"Fiat|Punto|AB12|6"});
    EXPECT_TRUE(QDir(env.path("ARCHIVI/DIR_DATI/Fiat/Punto")).exists());
    EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"));
    EXPECT_EQ(S.RecordingIndex, -1);
    EXPECT_EQ(started, 1);
    // The file is made with the card: its two header lines, the samples to
    // come.
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"), RecordingNamesLine() + RecordingUnitsLine());
    Settle();
    EXPECT_TRUE(m.isNull()); // the card has closed
}

TEST_F(CardFixture, TheSameVehicleIsOverwrittenOnlyWhenConfirmed)
{
    addRows({{"Fiat", "Punto", "AB12", "0"}});
    env.writeFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT", "old recording");
    env.writeFile("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.dat", "older recording");

    // The same numberplate, make and model in other letter cases.
    answer = AnswerNo;
    QPointer<Memorf> m = new Memorf();
    type(*m, "FIAT", "punto", "Ab12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], Txt(334) + "\nFiat Punto AB12") << "the card replaced named";
    EXPECT_FALSE(m.isNull());
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"), "old recording");

    answer = AnswerYes;
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    // That row, overwritten, naming its file as it stands: the folders' spelling.
    EXPECT_EQ(rows(), QStringList{"Fiat|Punto|AB12|0"});
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"), RecordingNamesLine() + RecordingUnitsLine());
    // A file that only looks like the card's is none of its own, and stays.
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.dat"), "older recording");
    // The folders found as they are, whatever case was typed.
    EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"));
    EXPECT_EQ(started, 1);
}

// Cards that differ only in letter case, each with its own recording: the
// card overwritten is the one spelled as typed, with its own file; the
// other keeps its recording.
TEST_F(CardFixture, OfCardsDifferingInLetterCaseTheOneTypedIsOverwritten)
{
    addRows({{"FIAT", "PANDA", "AB12", "0"}, {"Fiat", "Panda", "AB12", "0"}});
    env.writeFile("ARCHIVI/DIR_DATI/FIAT/PANDA/AB12.DAT", "FIAT's recording");
    env.writeFile("ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT", "Fiat's recording");
    answer = AnswerYes;
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Panda", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{Txt(334) + "\nFiat Panda AB12"});
    EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT"));
    EXPECT_EQ(rows(), (QStringList{"FIAT|PANDA|AB12|0", "Fiat|Panda|AB12|0"}));
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/FIAT/PANDA/AB12.DAT"), "FIAT's recording");
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT"), RecordingNamesLine() + RecordingUnitsLine());
}

// Cards that differ only in letter case, each with its own recording, in
// both orders; the list shows the make in capitals, so two such lines may
// even read alike. The line picked with the mouse or the keys shows its own
// card, and that card is the one recorded into, with its own file.
TEST_F(CardFixture, OfCardsDifferingInLetterCaseTheLinePickedIsTheCardRecorded)
{
    const struct {
        const char* what;
        QStringList cards; // make/model, in the archive's order, each with FILE AB12
        QStringList lines;
        int picked; // the line picked: that of cards[picked]
        bool keys;
    } cases[] = {
        {"the second card's line clicked", {"FIAT/PANDA", "Fiat/Panda"}, {"FIAT PANDA=AB12", "FIAT Panda=AB12"}, 1,
         false},
        {"the first card's line by the keys", {"FIAT/PANDA", "Fiat/Panda"}, {"FIAT PANDA=AB12", "FIAT Panda=AB12"},
         0, true},
        {"the other order, the second line by the keys", {"Fiat/Panda", "FIAT/PANDA"},
         {"FIAT Panda=AB12", "FIAT PANDA=AB12"}, 1, true},
        {"the other order, the first line clicked", {"Fiat/Panda", "FIAT/PANDA"},
         {"FIAT Panda=AB12", "FIAT PANDA=AB12"}, 0, false},
        {"two lines alike, the second clicked", {"FIAT/Panda", "Fiat/Panda"}, {"FIAT Panda=AB12", "FIAT Panda=AB12"},
         1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RemoveDatabaseFile(env.path("ARCHIVI/ARCHDATI.MDB"));
        QDir(env.path("ARCHIVI/DIR_DATI")).removeRecursively();
        ASSERT_TRUE(EnsureDataArchive(env.folder(), "ARCHDATI.MDB"));
        std::vector<Row> cards;
        for (int i = 0; i < 2; ++i) {
            const QStringList names = c.cards[i].split('/');
            cards.push_back({names[0], names[1], "AB12", "0", QString::number(1990 + i)});
            env.writeFile("ARCHIVI/DIR_DATI/" + c.cards[i] + "/AB12.DAT", c.cards[i].toLatin1());
        }
        addRows(cards);
        asked.clear();
        S.RecordingPath.clear();

        QPointer<Memorf> m = ShowActive(new Memorf());
        ASSERT_EQ(listed(*m), c.lines);
        if (c.keys) {
            ASSERT_TRUE(TabTo(m->ElencoEsi));
            for (int i = 0; i <= c.picked; ++i)
                PressKey(Qt::Key_Down);
        } else {
            ClickLine(m->ElencoEsi, c.picked);
        }
        const QStringList chosen = c.cards[c.picked].split('/');
        EXPECT_EQ(m->Inf_Scheda[0]->text(), chosen[0]) << "the card of the line picked";
        EXPECT_EQ(m->Inf_Scheda[1]->text(), chosen[1]);
        EXPECT_EQ(m->Inf_Scheda[2]->text(), QString::number(1990 + c.picked));
        PressKey(Qt::Key_F1);
        EXPECT_EQ(asked, QStringList{Txt(334) + "\n" + chosen.join(' ') + " AB12"}) << "the card replaced named";
        EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/" + c.cards[c.picked] + "/AB12.DAT"));
        ASSERT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
        const int other = 1 - c.picked;
        EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/" + c.cards[c.picked] + "/AB12.DAT"),
                  RecordingNamesLine() + RecordingUnitsLine());
        EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/" + c.cards[other] + "/AB12.DAT"), c.cards[other].toLatin1());
        EXPECT_EQ(rows(), (QStringList{c.cards[0].split('/').join('|') + "|AB12|0",
                                       c.cards[1].split('/').join('|') + "|AB12|0"}));
    }
}

// The card typed, whose folders are gone, beside a card of another letter
// case whose folders stand: the card typed is recorded into, at its own
// spelling with its own file; the other keeps its card and its recording.
TEST_F(CardFixture, ACardWhoseFoldersAreGoneIsRecordedIntoItsOwnNotALookAlikes)
{
    addRows({{"Fiat", "Panda", "AB12", "0"}, {"FIAT", "PANDA", "AB12", "0"}});
    env.writeFile("ARCHIVI/DIR_DATI/FIAT/PANDA/AB12.DAT", "FIAT's recording");
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Panda", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{Txt(334) + "\nFiat Panda AB12"});
    EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT"));
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT"), RecordingNamesLine() + RecordingUnitsLine());
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/FIAT/PANDA/AB12.DAT"), "FIAT's recording");
    EXPECT_EQ(rows(), (QStringList{"Fiat|Panda|AB12|0", "FIAT|PANDA|AB12|0"}));
    EXPECT_EQ(started, 1);
}

// The same where the disk takes names differing only in letter case for
// one name (links stand in for it here): the card typed would record into
// the other card's file. It says so, naming that card and the file, and
// stores and starts nothing.
TEST_F(CardFixture, ACardWhoseFileIsALookAlikesOnThisDiskIsNotRecordedInto)
{
    addRows({{"Fiat", "Panda", "AB12", "0"}, {"FIAT", "PANDA", "AB12", "0"}});
    env.writeFile("ARCHIVI/DIR_DATI/FIAT/PANDA/AB12.DAT", "FIAT's recording");
    ASSERT_TRUE(QFile::link("FIAT", env.path("ARCHIVI/DIR_DATI/Fiat")));
    ASSERT_TRUE(QFile::link("PANDA", env.path("ARCHIVI/DIR_DATI/FIAT/Panda")));
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Panda", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{Txt(844) + "\nFIAT PANDA AB12\n"
                                 + BoxPathLine(env.path("ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT"))});
    ASSERT_FALSE(m.isNull()) << "the card stays on show";
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(started, 0);
    QTest::mouseClick(m->Esci, Qt::LeftButton);
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/FIAT/PANDA/AB12.DAT"), "FIAT's recording");
    EXPECT_EQ(rows(), (QStringList{"Fiat|Panda|AB12|0", "FIAT|PANDA|AB12|0"}));
}

// Cards whose plates differ only in letter case, each with its own
// recording: the card with the small letters, picked from the list or typed
// as it is spelled, is the one recorded into, with its own file, and the
// question names it; the other card keeps its recording.
TEST_F(CardFixture, ACardWithASmallLetterPlateIsTheOneRecordedInto)
{
    addRows({{"Fiat", "Punto", "AB12", "0", "1990"}, {"Fiat", "Punto", "ab12", "0", "1991"}});
    for (const bool picked : {true, false}) {
        SCOPED_TRACE(picked ? "its line picked" : "its plate typed");
        env.writeFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT", "AB12's recording");
        env.writeFile("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.DAT", "ab12's recording");
        asked.clear();
        S.RecordingPath.clear();
        QPointer<Memorf> m = ShowActive(new Memorf());
        if (picked) {
            ASSERT_EQ(listed(*m), (QStringList{"FIAT Punto=AB12", "FIAT Punto=ab12"}));
            ClickLine(m->ElencoEsi, 1);
            ASSERT_EQ(m->Inf_Scheda[8]->text(), "ab12");
            ASSERT_EQ(m->Inf_Scheda[2]->text(), "1991");
        } else {
            type(*m, "Fiat", "Punto", "ab12");
        }
        QTest::mouseClick(m->Memorizza, Qt::LeftButton);
        EXPECT_EQ(asked, QStringList{Txt(334) + "\nFiat Punto ab12"});
        EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.DAT"));
        ASSERT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
        EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.DAT"), RecordingNamesLine() + RecordingUnitsLine());
        EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"), "AB12's recording");
        EXPECT_EQ(rows(), (QStringList{"Fiat|Punto|AB12|0", "Fiat|Punto|ab12|0"}));
    }
}

// A recording file that no card names where the new card's goes (a copy put
// there, what a failed delete left) is written over only once the
// technician has said so, asked with the file named: No stores nothing and
// starts nothing, the card stays on show.
TEST_F(CardFixture, AFileNoCardNamesIsWrittenOverOnlyWhenTheTechnicianSaysSo)
{
    const QString left = "ARCHIVI/DIR_DATI/Fiat/Punto/NEW9.DAT";
    env.writeFile(left, "a copy put there");
    const QString question = Txt(843) + "\n" + BoxVehicleLine("Fiat Punto NEW9") + "\n" + BoxPathLine(env.path(left));
    answer = AnswerNo;
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Punto", "new9");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{question});
    ASSERT_FALSE(m.isNull()) << "the card stays on show";
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(started, 0);
    EXPECT_EQ(env.readFile(left), "a copy put there");

    asked.clear();
    answer = AnswerYes;
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(S.RecordingPath, env.path(left));
    EXPECT_EQ(env.readFile(left), RecordingNamesLine() + RecordingUnitsLine());
    EXPECT_EQ(rows(), QStringList{"Fiat|Punto|NEW9|0"}) << "one card: No stored none";
    EXPECT_EQ(started, 1);
}

TEST_F(CardFixture, TheSamePlateWithAnotherModelIsASecondVehicle)
{
    addRows({{"Fiat", "Punto", "AB12", "0"}});
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Panda", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(rows(), (QStringList{"Fiat|Punto|AB12|0", "Fiat|Panda|AB12|0"}));
    EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT"));
}

TEST_F(CardFixture, EmptyOrUnsafeNamesAreRefusedWithNothingWritten)
{
    struct Case {
        const char *make, *model, *plate;
        int focus;
    };
    const Case cases[] = {
        {"   ", "Punto", "AB12", 0},  {"Fiat", "", "AB12", 1},     {"Fiat", "Punto", "  ", 8},
        {"../x", "Punto", "AB12", 0}, {"Fiat", "a/b", "AB12", 1},  {"Fiat", "Punto", "../AB", 8},
        {"..", "Punto", "AB12", 0},   {"Fiat", "Punto", "A\\B", 8}, {"Fiat.", "Punto", "AB12", 0},
        {"Fiat", "Pu:nto", "AB12", 1},
    };
    for (const Case& c : cases) {
        QPointer<Memorf> m = new Memorf();
        m->show();
        m->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m));
        type(*m, c.make, c.model, c.plate);
        QTest::mouseClick(m->Memorizza, Qt::LeftButton);
        SCOPED_TRACE(QString("%1|%2|%3").arg(c.make, c.model, c.plate).toStdString());
        EXPECT_TRUE(WaitFor([&] { return m->Inf_Scheda[c.focus]->hasFocus(); }, 2000));
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(S.RecordingPath.isEmpty());
        EXPECT_EQ(started, 0);
        QTest::mouseClick(m->Esci, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
    }
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_FALSE(QDir(env.path("ARCHIVI/DIR_DATI")).exists());
    EXPECT_FALSE(QDir(env.path("x")).exists());
}

TEST_F(CardFixture, NoEcuNoCard)
{
    S.EcuVariant = -1;
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Punto", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{Txt(653)});
    EXPECT_FALSE(m.isNull());
    QTest::mouseClick(m->Esci, Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{});
}

TEST_F(CardFixture, AnArchiveThatCannotBeOpenedStoresNothingAndSaysSo)
{
    dao::Database holder; // another program holds the archive
    ASSERT_EQ(holder.OpenDatabase(env.path("ARCHIVI/ARCHDATI.MDB")), dao::Error::None);
    QPointer<Memorf> m = new Memorf();
    EXPECT_EQ(m->ElencoEsi->count(), 0);
    type(*m, "Fiat", "Punto", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{Txt(691)});
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_FALSE(QDir(env.path("ARCHIVI/DIR_DATI")).exists());
    QTest::mouseClick(m->Esci, Qt::LeftButton);
}

TEST_F(CardFixture, KeysF1AndEscOnlyWithoutShiftCtrlOrAlt)
{
    QPointer<Memorf> m = new Memorf();
    m->show();
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    type(*m, "Fiat", "Punto", "AB12");
    QTest::keyClick(m->Inf_Scheda[1], Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(m->Inf_Scheda[1], Qt::Key_Escape, Qt::ControlModifier);
    Settle();
    ASSERT_FALSE(m.isNull());
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    QTest::keyClick(m->Inf_Scheda[1], Qt::Key_F1);
    EXPECT_FALSE(S.RecordingPath.isEmpty());
    EXPECT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
}

TEST_F(CardFixture, AnOldRecordingThatCannotBeRemovedStoresNothing)
{
    QDir().mkpath(env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT")); // a folder in its place
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Punto", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].toStdString(), NotWrittenFileText(870, env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"),
                                                         files::kPathAccess)
                                          .toStdString());
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(started, 0);
    QTest::mouseClick(m->Esci, Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{});
}

// A card whose numberplate is stored in small letters, typed in capitals:
// the card keeps its plate and is recorded into its own file. No file of
// another spelling is made beside it and nothing is removed (the system
// here refuses to remove that file, which a removal would have told).
TEST_F(CardFixture, APlateTypedInOtherLettersRecordsIntoTheCardsOwnFile)
{
    olderRecordingNotRemovable();
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Punto", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    files::SetFaultInjector({});
    EXPECT_EQ(asked, QStringList{Txt(334) + "\nFiat Punto ab12"});
    EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.DAT"));
    EXPECT_EQ(rows(), QStringList{"Fiat|Punto|ab12|0"});
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/ab12.DAT"), RecordingNamesLine() + RecordingUnitsLine());
    EXPECT_EQ(QDir(env.path("ARCHIVI/DIR_DATI/Fiat/Punto")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"ab12.DAT"});
    EXPECT_EQ(started, 1);
}

// Of the files that look like the vehicle's recording, the one its card
// names is recorded into; a file no card made stays, untouched.
TEST_F(CardFixture, OnlyTheCardsOwnRecordingIsWrittenOver)
{
    struct Case {
        const char* what;
        std::vector<Row> cards;
        QStringList files; // under DIR_DATI/Fiat/Punto, before
        QString recorded;  // the file recorded into
        QStringList left;  // after
    } cases[] = {
        {"the card's own, another spelling beside it", {{"Fiat", "Punto", "ab12", "0"}}, {"ab12.DAT", "Ab12.dat"},
         "ab12.DAT", {"Ab12.dat", "ab12.DAT"}},
        {"no card's: a look-alike", {}, {"ab12.DAT", "AB12.dat"}, "AB12.DAT", {"AB12.DAT", "AB12.dat", "ab12.DAT"}},
        {"two cards name it",
         {{"Fiat", "Punto", "ab12", "0"}, {"Fiat", "Punto", "ab12", "0"}},
         {"ab12.DAT"},
         "ab12.DAT",
         {"ab12.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dao::RemoveDatabaseFile(env.path("ARCHIVI/ARCHDATI.MDB"));
        QDir(env.path("ARCHIVI/DIR_DATI")).removeRecursively();
        ASSERT_TRUE(EnsureDataArchive(env.folder(), "ARCHDATI.MDB"));
        addRows(c.cards);
        for (const QString& f : c.files)
            env.writeFile("ARCHIVI/DIR_DATI/Fiat/Punto/" + f, f.toLatin1());
        QPointer<Memorf> m = new Memorf();
        type(*m, "Fiat", "Punto", "AB12");
        QTest::mouseClick(m->Memorizza, Qt::LeftButton);
        EXPECT_EQ(S.RecordingPath, env.path("ARCHIVI/DIR_DATI/Fiat/Punto/" + c.recorded));
        ASSERT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
        QStringList left = QDir(env.path("ARCHIVI/DIR_DATI/Fiat/Punto")).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        EXPECT_EQ(left, c.left);
        for (const QString& f : left)
            if (f != c.recorded) {
                EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/" + f), f.toLatin1()) << "untouched";
            }
    }
}

// The vehicle's folder the full disk does not take: the folder is named with
// the full disk, and neither card nor file is stored.
TEST_F(CardFixture, AFolderTheDiskCannotTakeIsNamedWithTheFullDisk)
{
    files::SetFaultInjector([](const char* step, const QString& path) {
        return qstrcmp(step, "mkdir") == 0 && path.endsWith("Punto") ? ENOSPC : 0;
    });
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Punto", "AB12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    files::SetFaultInjector({});
    EXPECT_EQ(asked, QStringList{NotWrittenFileText(870, env.path("ARCHIVI/DIR_DATI/Fiat/Punto"), files::kDiskFull)});
    EXPECT_TRUE(asked.value(0).endsWith("\n" + FullDiskText()));
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    ASSERT_FALSE(m.isNull());
    QTest::mouseClick(m->Esci, Qt::LeftButton);
    EXPECT_EQ(rows(), QStringList{});
    EXPECT_FALSE(QDir(env.path("ARCHIVI/DIR_DATI/Fiat/Punto")).exists());
}

TEST_F(CardFixture, ARefusedRowKeepsTheOlderRecordingByteForByte)
{
    addRows({{"Fiat", "Punto", "AB12", "0"}});
    const QByteArray older = QByteArray("Samples ;") + QByteArray(600, 'x') + "\r\n";
    env.writeFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT", older);
    // The archive refuses the change of the row.
    RefuseRowChanges(env.path("ARCHIVI/ARCHDATI.MDB"), "DATI", "UPDATE");

    QPointer<Memorf> m = new Memorf();
    m->show();
    m->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m));
    const std::pair<int, QString> boxes[] = {{0, "Fiat"}, {1, "Punto"}, {2, "2020"}, {8, "AB12"}};
    for (const auto& [index, text] : boxes) {
        QLineEdit* box = m->Inf_Scheda[index];
        QTest::mouseClick(box, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([box] { return box->hasFocus(); }, 2000));
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    EXPECT_EQ(asked, (QStringList{Txt(334) + "\nFiat Punto AB12",
                                  NotWrittenFileText(691, env.path("ARCHIVI/ARCHDATI.MDB"), files::kFileErrorOther)}));
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(started, 0);
    ASSERT_FALSE(m.isNull());
    QTest::mouseClick(m->Esci, Qt::LeftButton);
    EXPECT_EQ(env.readFile("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT"), older);
    EXPECT_EQ(QDir(env.path("ARCHIVI/DIR_DATI/Fiat/Punto")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"AB12.DAT"}) << "the new file's start is not left beside it";
    EXPECT_EQ(rows(), QStringList{"Fiat|Punto|AB12|0"});
}

// ---------------------------------------------------------------- stopped and failed stores

namespace {

const char kNewRecording[] = "ARCHIVI/DIR_DATI/Fiat/Panda/AB12.DAT";

// Every card of the data archive under `folder`, as the next start finds
// it (a journal a stopped store left is played back as it opens).
QStringList cardsIn(const QString& folder)
{
    dao::Database db;
    if (db.OpenDatabase(folder + "/ARCHIVI/ARCHDATI.MDB") != dao::Error::None)
        return {"archive not open"};
    dao::Recordset rs;
    rs.Open(db, "DATI");
    QStringList out;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        out << rs.Text("MARCA").trimmed() + "|" + rs.Text("MODELLO").trimmed() + "|" + rs.Text("FILE");
    return out;
}

// The card of Fiat Panda AB12 and its recording agree under `folder`: both
// there (the file holding its two header lines) or neither; nothing left
// beside them. True when they are there.
bool expectCardWithItsFile(const QString& folder)
{
    const QStringList cards = cardsIn(folder);
    const QString file = folder + "/" + kNewRecording;
    EXPECT_TRUE(HiddenFilesIn(folder).isEmpty()) << HiddenFilesIn(folder).join(", ").toStdString();
    if (cards.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(file)) << "a file without its card";
        return false;
    }
    EXPECT_EQ(cards, QStringList{"Fiat|Panda|AB12"});
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "a card without its file";
    EXPECT_EQ(f.readAll(), RecordingNamesLine() + RecordingUnitsLine());
    return true;
}

// The recording card of Fiat Panda AB12 stored, as a new vehicle or over
// the vehicle's card of an earlier visit (2004, its older recording), in a
// program folder of its own.
struct StoppedCard : CardFixture, ::testing::WithParamInterface<bool> {
    const QByteArray older = QByteArray("Samples ;") + QByteArray(600, 'x') + "\r\n";
    QString empty = env.path("empty");
    QString run = env.path("run");

    bool overwrite() const { return GetParam(); }

    void SetUp() override
    {
        CardFixture::SetUp();
        if (overwrite()) {
            addRows({{"Fiat", "Panda", "AB12", "0", "2004"}});
            env.writeFile(kNewRecording, older);
        }
        CopyTree(env.folder() + "/ARCHIVI", empty + "/ARCHIVI");
    }
    void TearDown() override { EndRun(env.folder()); }

    QString fresh()
    {
        FreshRun(empty, run);
        S.RecordingPath.clear();
        asked.clear();
        started = 0;
        return run;
    }

    // The card typed (the year anew), stored, the window closed; what the
    // technician was told.
    QString store()
    {
        QPointer<Memorf> m = new Memorf();
        type(*m, "Fiat", "Panda", "ab12");
        QTest::mouseClick(m->Inf_Scheda[2], Qt::LeftButton);
        m->Inf_Scheda[2]->selectAll();
        QTest::keyClicks(m->Inf_Scheda[2], "2011");
        QTest::mouseClick(m->Memorizza, Qt::LeftButton);
        if (m)
            QTest::mouseClick(m->Esci, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
        QStringList said = asked;
        if (overwrite() && said.value(0) == Txt(334) + "\nFiat Panda AB12")
            said.removeFirst();
        return said.join(" / ");
    }

    CardHeld held(const QString& folder, std::string& why)
    {
        QStringList cards;
        {
            dao::Database db;
            if (db.OpenDatabase(folder + "/ARCHIVI/ARCHDATI.MDB") != dao::Error::None)
                return why = "archive not open", CardHeld::Mixed;
            dao::Recordset rs;
            rs.Open(db, "DATI");
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                cards << rs.Text("MARCA").trimmed() + "|" + rs.Text("MODELLO").trimmed() + "|"
                             + rs.Text("ANNO").trimmed() + "|" + rs.Text("FILE");
        }
        QFile f(folder + "/" + kNewRecording);
        const QByteArray file = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        const QByteArray header = RecordingNamesLine() + RecordingUnitsLine();
        why = (cards.join(" ; ") + " with "
               + (file == older ? "the older recording" : file == header ? "the new recording" : QString(file.left(20))))
                  .toStdString();
        return HeldAs(cards == QStringList{"Fiat|Panda|2011|AB12"} && file == header,
                      overwrite() ? cards == QStringList{"Fiat|Panda|2004|AB12"} && file == older
                                  : cards.isEmpty() && file == "<missing>",
                      HiddenFilesIn(folder), why);
    }

    CardWriter writer()
    {
        return {[this] { return fresh(); }, [this] { return store(); },
                [this](const QString& folder, std::string& why) { return held(folder, why); },
                [this](const QString& said, CardHeld h, int err, const FileStep& step) {
                    if (h == CardHeld::New && step.step == "dirsync") {
                        // The file in place, its folder not written through:
                        // a failed write, which the next start settles.
                        EXPECT_EQ(said, NotWrittenFileText(892, run + "/" + kNewRecording, ToldAs(err)));
                        EXPECT_TRUE(S.RecordingPath.isEmpty());
                        EXPECT_EQ(started, 0);
                        return;
                    }
                    if (h == CardHeld::New) {
                        EXPECT_EQ(said, "");
                        EXPECT_EQ(S.RecordingPath, run + "/" + kNewRecording);
                        EXPECT_EQ(started, 1);
                        return;
                    }
                    const QStringList notStored = {
                        NotWrittenFileText(691, run + "/ARCHIVI/ARCHDATI.MDB", ToldAs(err)),
                        NotWrittenFileText(870, run + "/" + kNewRecording, ToldAs(err))};
                    EXPECT_TRUE(notStored.contains(said)) << said.toStdString();
                    EXPECT_TRUE(S.RecordingPath.isEmpty());
                    EXPECT_EQ(started, 0);
                }};
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(NewAndOverTheVehiclesCard, StoppedCard, ::testing::Bool(), NewOrOver);

// The store stopped (a kill, a power cut) at each file step from its card's
// commit to its end, the program then started again: the card as it was
// with its file as it was, or the new card with its new file. Each step's
// state is the program folder as the seam found it just before that step.
TEST_P(StoppedCard, AStoreStoppedAtAnyStepFromItsCommitLeavesTheCardWithItsFileAfterTheNextStart)
{
    ExpectEachKillThenStartOldOrNew(writer());

    // A real kill where one was met: at the rename of the whole file,
    // after the card was committed.
    fresh();
    const std::vector<FileStep> steps = RecordFileSteps([this] { store(); });
    size_t rename = FirstDatabaseStep(steps);
    while (rename < steps.size() && !(steps[rename].step == "rename" && steps[rename].path.endsWith("AB12.DAT")))
        ++rename;
    ASSERT_LT(rename, steps.size());
    fresh();
    ASSERT_EQ(RunStoppedAtFileStep(int(rename) + 1, [this] { store(); }, true), StepRun::Killed);
    std::string why;
    EXPECT_EQ(held(run, why), CardHeld::Mixed) << "the card's file still waits beside its name";
    TidyProgramFolder(run);
    EXPECT_EQ(held(run, why), CardHeld::New) << why;
}

// The same store with one of those file calls failing (a full disk, an I/O
// error): the card with its file and the recording started, or the card as
// it was and the technician told what was not stored, the file and the
// cause; never "not stored" while the archive holds the new card, also
// after the next start.
TEST_P(StoppedCard, AStoreWhoseFileCallFailsTellsWhatTheArchiveHolds)
{
    ExpectEachFailureToldAsHeld(writer());
}

// The file not put in place after the card's commit, and the card then not
// put back either (the disk gone read-only): the technician is told that
// the card is stored and its file is put in place at the next start, which
// does so.
TEST_P(StoppedCard, AFailedPutBackIsToldAsTheArchiveHoldsIt)
{
    ExpectFailedPutBackToldAsHeld(writer(), kNewRecording, [](const QString& said, const QString& folder) {
        EXPECT_EQ(said, NotWrittenFileText(892, folder + "/" + kNewRecording, ToldAs(EROFS)));
        EXPECT_TRUE(S.RecordingPath.isEmpty());
    });
}

// A store whose commit fails when the archive then cannot be opened again
// (its medium gone): the technician is told that the card may or may not be
// stored, the new file waits whole beside its name, and the next start with
// the archive back settles card and file together.
TEST_F(CardFixture, AnArchiveNotReadAgainAfterAFailedStoreLeavesTheCardToTheNextStart)
{
    const QString archive = env.path("ARCHIVI/ARCHDATI.MDB");
    files::SetFaultInjector([archive](const char* step, const QString& path) {
        if (qstrcmp(step, "db-sync") != 0 || path != archive + "-journal")
            return 0;
        QFile::rename(archive, archive + ".away");
        return EIO;
    });
    QPointer<Memorf> m = new Memorf();
    type(*m, "Fiat", "Panda", "ab12");
    QTest::mouseClick(m->Memorizza, Qt::LeftButton);
    files::SetFaultInjector({});
    EXPECT_EQ(asked, QStringList{NotWrittenFileText(877, archive, files::kDiskNotReady)});
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    ASSERT_FALSE(m.isNull());
    QTest::mouseClick(m->Esci, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&m] { return m.isNull(); }, 2000));
    EXPECT_EQ(HiddenFilesIn(env.folder()), QStringList{"ARCHIVI/DIR_DATI/Fiat/Panda/.AB12.DAT.~whole"});

    ASSERT_TRUE(QFile::rename(archive + ".away", archive));
    TidyProgramFolder(env.folder());
    expectCardWithItsFile(env.folder());
}

} // namespace TAVO_TEST_FILE
} // namespace
