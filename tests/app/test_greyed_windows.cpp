// Windows greyed while they work with the ECU, as the technician watches
// them: programming from a card, initialising, the EEPROM save, the
// identification's read and write, the fault list's read and clear, the
// cell editor's write, the memory viewer's read and the readouts' read.
// Each is started with his clicks and keys (a window that reads as it
// opens, by its opening) and measured from what is drawn while its
// operation runs: every text he reads (captions, the card, values, the
// fault list's header and faults) stands out from its background by
// 4.5 : 1 or better. So does the main window, greyed behind the initial
// readout, and any window on the dialog base greyed, whether or not it
// asked for the look itself.
#include "app/Tavo.h"
#include "archive/CancFile.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/PendingCodes.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "ecu/HexImage.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "live/Live.h"
#include "memview/LeggoEEPROM.h"
#include "memview/ModDati.h"
#include "offline/MessaPOff.h"
#include "platform/Dao.h"
#include "settings/Anomalie.h"
#include "settings/CalibrationReadouts.h"
#include "settings/ManTar.h"
#include "support/Clicks.h"
#include "support/Contrast.h"
#include "support/LineEcu.h"
#include "support/TestEnv.h"
#include "support/Ticks.h"

#include "offline/OfflineFixtures.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedEcu, SharedLink, SharedSelfCal);

namespace {

// An EEPROM image with its factory zone blank and five faults stored.
QByteArray ecuImage()
{
    QByteArray m(512, '\0');
    for (int i = 256; i <= 319; ++i)
        m[i] = char(0xFF);
    for (int i = 0; i < 5; ++i)
        m[240 + i] = char(i);
    return m;
}

// A card of the EEPROM archive with its image beside it.
void addCard(TestEnv& env, const QByteArray& image)
{
    ASSERT_TRUE(EnsureEepromArchive(env.folder(), "ARCHIVIO.MDB"));
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(env.path("ARCHIVI/ARCHIVIO.MDB")), dao::Error::None);
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, "EEPROM"), dao::Error::None);
    rs.AddNew();
    const std::pair<const char*, const char*> values[] = {
        {"MARCA", "FIAT"},          {"MODELLO", "PANDA"},   {"ANNO", "2004"},
        {"SIGLA_MOTORE", "188A4000"}, {"TIPO_CENTR", "AFTM 2"}, {"RIDUTTORE", "RX 90"},
        {"MISCELATORE", "M 26"},    {"NOTE", "Mixer set 3"}, {"FILE", "AB123CD"},
        {"TIPOEE", "0"},
    };
    for (const auto& [field, value] : values)
        rs.SetValue(field, value);
    ASSERT_EQ(rs.Update(), dao::Error::None);
    ASSERT_TRUE(QDir().mkpath(env.path("ARCHIVI/EEPROM/FIAT/PANDA")));
    env.writeFile("ARCHIVI/EEPROM/FIAT/PANDA/AB123CD.TVO", ImageFileText(image.toHex().toUpper()));
}

// Types `text` into `box` after a click into it.
void typeInto(QLineEdit* box, const QString& text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, text);
}

// The memory viewer with a variable named at `cell`, its read started from
// its menu and `replies` of it answered.
LeggoEEPROM* readingViewer(TestEnv& env, LineEcu& ecu, int cell, int replies)
{
    env.writeFile("CONFEE.INI", QString("[CONFIG]\r\nNome_%1=due\r\nNByte_%1=1\r\nNByte_%2=-1\r\n")
                                    .arg(cell)
                                    .arg(cell + 1)
                                    .toLatin1());
    auto* viewer = ShowActive(new LeggoEEPROM());
    viewer->MenuF[3]->trigger();
    ecu.answer(replies);
    return viewer;
}

struct Case {
    const char* name;
    // Opens the window and starts its operation as the technician does;
    // the window, greyed, with its operation running.
    std::function<QWidget*(TestEnv&, LineEcu&)> start;
};

} // namespace

TEST(GreyedWindows, TextsStayReadableWhileTheOperationRuns)
{
    const Case cases[] = {
        {"programming",
         [](TestEnv& env, LineEcu& ecu) -> QWidget* {
             addCard(env, ecu.eeprom());
             auto* w = ShowActive(new Programma());
             ClickLine(w->ElencoEsi, 0);
             QTest::mouseClick(w->TastoProg, Qt::LeftButton);
             return w;
         }},
        {"initialising",
         [](TestEnv&, LineEcu&) -> QWidget* {
             auto* w = ShowActive(new InEEPROM());
             QTest::mouseClick(w->Inizializza, Qt::LeftButton);
             QTest::mouseClick(w->TastoSI, Qt::LeftButton);
             return w;
         }},
        {"EEPROM save",
         [](TestEnv& env, LineEcu&) -> QWidget* {
             EXPECT_TRUE(EnsureEepromArchive(env.folder(), "ARCHIVIO.MDB"));
             auto* w = ShowActive(new Infile());
             const char* card[9] = {"FIAT", "PANDA", "2004", "188A4000", "AFTM 2", "RX 90", "M 26", "Mixer set 3",
                                    "AB123CD"};
             for (int i = 0; i < 9; ++i)
                 typeInto(w->Inf_Scheda[i], card[i]);
             QTest::mouseClick(w->Salva, Qt::LeftButton);
             return w;
         }},
        {"identification read",
         [](TestEnv&, LineEcu& ecu) -> QWidget* {
             S.EcuVariant = 1;
             auto* w = ShowActive(new Ident());
             ecu.answer(4); // the first replies come in
             return w;
         }},
        {"identification write",
         [](TestEnv&, LineEcu& ecu) -> QWidget* {
             S.EcuVariant = 1;
             auto* w = ShowActive(new Ident());
             ecu.answer(20);
             QTest::mouseClick(w->TastoOEM, Qt::LeftButton);
             QTest::mouseClick(w->Salva, Qt::LeftButton);
             return w;
         }},
        {"fault list read", [](TestEnv&, LineEcu&) -> QWidget* { return ShowActive(new Anomalie()); }},
        {"fault list clear",
         [](TestEnv&, LineEcu& ecu) -> QWidget* {
             auto* w = ShowActive(new Anomalie());
             ecu.answer(1);
             EXPECT_FALSE(w->ElencoAnomalie->item(1, 1)->text().isEmpty()) << "faults listed";
             QTest::mouseClick(w->Cancella, Qt::LeftButton);
             return w;
         }},
        {"cell editor write",
         [](TestEnv& env, LineEcu& ecu) -> QWidget* {
             LeggoEEPROM* viewer = readingViewer(env, ecu, 20, 40);
             // The editor as a double-click on the cell opens it, not run
             // modal here.
             QLineEdit* cell = viewer->ValueBox(0, 20);
             auto* e = new ModDati(viewer);
             e->Prepare(viewer, 20, cell->text());
             ShowActive(e);
             QTest::keyClick(e->Dato, Qt::Key_Space);
             QTest::keyClicks(e->Dato, "12");
             QTest::mouseClick(e->Salva, Qt::LeftButton);
             return e;
         }},
        {"memory viewer read",
         [](TestEnv& env, LineEcu& ecu) -> QWidget* {
             return readingViewer(env, ecu, 2, 3); // the first blocks come in
         }},
        {"first acquisition read",
         [](TestEnv&, LineEcu&) -> QWidget* { return ShowActive(new AutoTarOff()); }},
        {"manual setting read",
         [](TestEnv&, LineEcu&) -> QWidget* { return ShowActive(new ManTarOff()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env("ZED");
        LineEcu ecu(ecuImage());
        S.EcuFamily = 0;
        S.EcuVariant = 0;
        // A box the run puts up (a saved image, a written code) is answered.
        SetMessageAnswerer([](const QString&, int, const QString&) { return int(AnswerOk); });
        QWidget* w = c.start(env, ecu);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(S.PendingCommand, PendIdle) << "the operation runs";
        const QList<QWidget*> controls = w->findChildren<QWidget*>();
        ASSERT_TRUE(!w->isEnabled() || std::any_of(controls.begin(), controls.end(), [](QWidget* c) {
            return c->isVisible() && !c->isEnabled();
        })) << "greyed";
        EXPECT_GT(contrast::ExpectTextsReadable(w), 0);
        ecu.answer();
        CloseSideWindows();
        Settle();
        SetMessageAnswerer({});
    }
}

// The main window while the ECU's EEPROM is read at its connection: greyed
// behind the readout's window for the seconds the read takes (up to 15 s
// when the line holds it), its menu titles, its status panel and the frame
// line still read, and so does the readout's window over it.
TEST(GreyedWindows, MainWindowReadsWhileTheEcuIsReadAtItsConnection)
{
    TestEnv env;
    LineEcu ecu(ecuImage());
    InitConversionTable();
    auto main = std::make_unique<Tavo>();
    main->ApplyMainCaptions();
    main->SetStatusPanel(Txt(226)); // as its load leaves it
    ShowActive(main.get());
    // The first live frame finds the readout due.
    QByteArray live("\x02" "D0850128000040200100" "0001" "0215" "\x03");
    OnLiveFrame(live);
    ecu.answer(4); // the first blocks come in
    ASSERT_EQ(S.PendingCommand, PendInitialRead);
    ASSERT_FALSE(main->isEnabled()) << "greyed";
    ASSERT_EQ(main->StatusPanel(), "Visualisation");
    ASSERT_FALSE(main->Label1->text().trimmed().isEmpty()) << "the frame line shows the line";
    EXPECT_GT(contrast::ExpectTextsReadable(main.get()), main->menuBar()->actions().size() + 1);
    LeggoIn* progress = FindWindow<LeggoIn>();
    ASSERT_NE(progress, nullptr);
    EXPECT_GT(contrast::ExpectTextsReadable(progress), 0);
    ecu.answer();
    CloseSideWindows();
    Settle();
    S.MainClosing = true;
    main.reset();
}

// Windows that never asked for the readable look themselves, with what the
// technician reads in them, greyed as a whole (as whatever works in them
// or under them greys them): the dialog base gives the look to each.
TEST(GreyedWindows, WindowsThatNeverAskedForTheLookReadGreyed)
{
    const Case cases[] = {
        {"vehicle delete",
         [](TestEnv& env, LineEcu& ecu) -> QWidget* {
             addCard(env, ecu.eeprom());
             auto* w = ShowActive(new CancFile());
             ClickLine(w->ElencoEsi, 0); // its card shown
             return w;
         }},
        {"offline editor",
         [](TestEnv&, LineEcu&) -> QWidget* {
             auto* w = new MessaPOff();
             w->ImageText = OfflineFixture("AFTM");
             w->DecodeOfflineImage(w->ImageText);
             w->ShowImageEditing();
             return ShowActive(w);
         }},
        {"manual setting",
         [](TestEnv&, LineEcu&) -> QWidget* {
             OpenManualSetup();
             auto* w = FindWindow<ManTar>();
             for (int i = 0; i < 6; ++i)
                 S.SelfConfigReadings[i].LatestText = QStringLiteral("     12%1").arg(i);
             S.SelfConfigFlag = true;
             Tick(w->Vis_Dati); // the readings shown
             return ShowActive(w);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env("ZED");
        LineEcu ecu(ecuImage());
        QWidget* w = c.start(env, ecu);
        ASSERT_NE(w, nullptr);
        w->setEnabled(false);
        EXPECT_GT(contrast::ExpectTextsReadable(w), 0);
        UnloadWindow(w);
        Settle();
    }
}

} // namespace TAVO_TEST_FILE
} // namespace
