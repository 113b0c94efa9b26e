// The main window's commands: which window each menu item and toolbar key
// opens and with which caption, the light-ECU and variant refusals, the
// pop-up menus, the recording commands and the ways the program ends.
#include "app/Tavo.h"
#include "core/Commands.h"
#include "core/Messaggio.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedLive.h"
#include "core/SharedProcs.h"
#include "core/SharedSelfCal.h"
#include "core/Timers.h"
#include "core/Ui.h"
#include "core/Windows.h"
#include "live/Memorf.h"
#include "support/Clicks.h"
#include "support/SimEnv.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu, SharedLive, SharedSelfCal);

namespace {

// One window request caught by the fixture: the window asked for and the caption it was given.
struct Opened {
    MenuWindow window;
    QString caption;
};

// A main window whose commands record the windows they would open.
struct MenuFixture {
    // `env` is declared before `w`, so the test environment is built before the window and
    // destroyed after it.
    TestEnv env;
    Tavo w;
    // Every window the commands asked for, in order; the tests clear it before each trigger they
    // check.
    std::vector<Opened> opened;
    // Each message kept as "title|flags|text", so a test can compare a whole message with one
    // string.
    QStringList told;

    explicit MenuFixture(const QString& edition) : env(edition)
    {
        // The window's captions are applied before any item is triggered; the captions and states
        // the tests expect are the ones this call sets.
        w.ApplyMainCaptions();
        w.SetStatusPanel(Txt(226));
        // Replaces the opening of windows: each request is only recorded, and returning true
        // reports it as opened.
        w.MenuWindowRequested = [this](MenuWindow window, const QString& caption) {
            opened.push_back({window, caption});
            return true;
        };
        // Every message box is answered OK and recorded, so a refusal shows up in `told` and no
        // dialog waits for a user.
        SetMessageAnswerer([this](const QString& text, int flags, const QString& title) {
            told << QString("%1|%2|%3").arg(title).arg(flags).arg(text);
            return AnswerOk;
        });
    }
    // A click on the toolbar button `key`, the window shown first.
    void click(const char* key)
    {
        // A toolbar click needs a shown, exposed window; it is shown once, and later clicks reuse
        // it.
        if (!w.isVisible()) {
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        }
        ClickToolButton(w.MenuPrincipale, w.Button(key)->Action);
    }
};

// One menu item, named by its array member and index, and what triggering it must do.
struct ItemCase {
    // A pointer to member, so the same table works on the window of each fixture.
    std::vector<QAction*> Tavo::*array;
    int index;
    bool checked; // runs the light-ECU check
    // `std::nullopt` means the item asks for no window through `MenuWindowRequested`.
    std::optional<MenuWindow> window;
    const char* caption;
    // The tests set `TuningPage` to -1 and `ArchiveKind` to 0 before each trigger, so -1 and 0
    // expect the item to leave them alone.
    int tuningPage;  // -1: not set
    int archiveKind; // 0: not set
};

// The Total and Partial entries of each Save or Reset submenu open `Salvat`/`SalvatP` or
// `Ripri`/`RipriP` with one shared caption. `archiveKind` is 1 for EEPROM, 2 for acquisitions and
// 3 for the records-totally items.
const ItemCase kItems[] = {
    {&Tavo::MainMenu, 8, false, MenuWindow::Infor, "", -1, 0},
    {&Tavo::MainMenu, 5, true, MenuWindow::Anomalie, "Defects", -1, 0},
    {&Tavo::MenuDati, 0, true, MenuWindow::Memorf, "Acquisition - Storage start", -1, 0},
    {&Tavo::MenuDati, 2, true, MenuWindow::CancFileD, "Acquisition - Clear acquisition file", -1, 0},
    {&Tavo::MenuEEPROM, 0, true, MenuWindow::Infile, "EEPROM - Save on file", -1, 0},
    {&Tavo::MenuEEPROM, 2, true, MenuWindow::CancFile, "EEPROM - Clear EEPROM file", -1, 0},
    {&Tavo::MenuEEPROM, 3, true, MenuWindow::InEEPROM, "EEPROM - Setup", -1, 0},
    {&Tavo::Menuprog, 0, true, MenuWindow::Programma, "Programming - Personalised setting up", -1, 0},
    {&Tavo::Menuprog, 1, false, std::nullopt, "", -1, 0},
    {&Tavo::MenuPunto, 0, true, MenuWindow::MessaP, "Lambda control in normal load", 0, 0},
    {&Tavo::MenuPunto, 5, true, MenuWindow::MessaP, "Out-of-the-revs threshold conditions", 5, 0},
    {&Tavo::MenuPunto, 7, true, MenuWindow::MessaP, "Control frequency", 6, 0},
    {&Tavo::MenuPunto, 9, true, MenuWindow::MessaP, "Self-adaptativity", 8, 0},
    {&Tavo::MenuPunto, 11, true, MenuWindow::Ident, "ECU identification", -1, 0},
    {&Tavo::MenuImp, 0, true, MenuWindow::Imposta, "Changing over", 0, 0},
    {&Tavo::MenuImp, 3, true, MenuWindow::Imposta, "Tank", 3, 0},
    {&Tavo::MenuImp, 5, true, MenuWindow::Imposta, "Strategy after cut-off", 4, 0},
    {&Tavo::MenuImp, 6, true, MenuWindow::Imposta, "Full load inhibition", 5, 0},
    {&Tavo::MenuOff, 0, true, MenuWindow::AutoTarOff, "", -1, 0},
    {&Tavo::MenuOff, 1, true, MenuWindow::ManTarOff, "", -1, 0},
    {&Tavo::MenuOff, 3, true, MenuWindow::MessaPOff, "EEPROM file visualisation", -1, 0},
    {&Tavo::MenuSEE, 0, true, MenuWindow::Salvat, "Utilities - Save EEPROM", -1, 1},
    {&Tavo::MenuSEE, 1, true, MenuWindow::SalvatP, "Utilities - Save EEPROM", -1, 1},
    {&Tavo::MenuREE, 0, true, MenuWindow::Ripri, "Utilities - Reset EEPROM", -1, 1},
    {&Tavo::MenuREE, 1, true, MenuWindow::RipriP, "Utilities - Reset EEPROM", -1, 1},
    {&Tavo::MenuSD, 0, true, MenuWindow::Salvat, "Utilities - Save ACQUISITIONS", -1, 2},
    {&Tavo::MenuSD, 1, true, MenuWindow::SalvatP, "Utilities - Save ACQUISITIONS", -1, 2},
    {&Tavo::MenuRD, 0, true, MenuWindow::Ripri, "Utilities - Reset ACQUISITIONS", -1, 2},
    {&Tavo::MenuRD, 1, true, MenuWindow::RipriP, "Utilities - Reset ACQUISITIONS", -1, 2},
    {&Tavo::MenuUtil, 4, true, MenuWindow::Salvat, "Utilities - Save records totally", -1, 3},
    {&Tavo::MenuUtil, 5, true, MenuWindow::Ripri, "Utilities - Reset records totally", -1, 3},
    {&Tavo::MenuConf, 0, false, MenuWindow::SceltaLingua, "Configuration - Language", -1, 0},
    {&Tavo::MenuConf, 1, true, MenuWindow::ConfSer, "Configuration - Serial", -1, 0},
    {&Tavo::MenuConf, 2, true, MenuWindow::TipoComp, "Configuration - Computer type", -1, 0},
};

} // namespace

TEST(MenuItems, EachOpensItsWindowWithItsCaption)
{
    // ZED edition: the light-ECU check never refuses here, so every checked item opens its window.
    MenuFixture f("ZED");
    // Variant 0 is what `EEPROM - Setup` needs; the variants -1, 1 and 2 are refused in
    // `InitialisingNeedsAnAfterMarketEcu`.
    S.EcuVariant = 0;
    for (const ItemCase& c : kItems) {
        QAction* item = (f.w.*c.array)[c.index];
        SCOPED_TRACE(item->text().toStdString());
        f.opened.clear();
        // Reset before each trigger, so a page or kind left by an earlier item is not credited to
        // this one.
        S.TuningPage = -1;
        S.ArchiveKind = 0;
        item->trigger();
        if (!c.window) {
            EXPECT_TRUE(f.opened.empty());
            continue;
        }
        ASSERT_EQ(f.opened.size(), 1u);
        EXPECT_EQ(f.opened[0].window, *c.window);
        EXPECT_EQ(f.opened[0].caption, c.caption);
        EXPECT_EQ(S.TuningPage, c.tuningPage);
        EXPECT_EQ(S.ArchiveKind, c.archiveKind);
    }
    // With this edition and variant, no item shows any message.
    EXPECT_TRUE(f.told.isEmpty());
}

TEST(MenuItems, ALightEcuOutsideZedIsRefusedEverywhereButInfoAndLanguage)
{
    for (const char* edition : {"", "ZED"}) {
        MenuFixture f(edition);
        // Family 1 is the light ECU the test name refers to.
        S.EcuFamily = 1;
        S.EcuVariant = 0;
        const bool zed = QString(edition) == "ZED";
        for (const ItemCase& c : kItems) {
            QAction* item = (f.w.*c.array)[c.index];
            SCOPED_TRACE(std::string(edition) + " " + item->text().toStdString());
            f.opened.clear();
            f.told.clear();
            // 7 and 9 match no expected value, so a refused item that still set a page or kind
            // would show it.
            S.TuningPage = 7;
            S.ArchiveKind = 9;
            item->trigger();
            if (!c.window)
                continue;
            // Only checked items outside ZED are refused. In ZED, and for the unchecked Info and
            // Language items, the item opens exactly once and says nothing.
            if (c.checked && !zed) {
                EXPECT_TRUE(f.opened.empty());
                EXPECT_EQ(f.told, QStringList{"WARNING!|64|" + Txt(354)});
                EXPECT_EQ(S.TuningPage, 7); // nothing is set
                EXPECT_EQ(S.ArchiveKind, 9);
            } else {
                EXPECT_EQ(f.opened.size(), 1u);
                EXPECT_TRUE(f.told.isEmpty());
            }
        }
    }
}

TEST(MenuItems, InitialisingNeedsAnAfterMarketEcu)
{
    MenuFixture f("");
    // Each non-zero variant is refused through the toolbar key with `Txt(601)`, and nothing opens.
    for (int variant : {-1, 1, 2}) {
        S.EcuVariant = variant;
        f.told.clear();
        f.click("EEprom_Setup");
        EXPECT_TRUE(f.opened.empty());
        EXPECT_EQ(f.told, QStringList{"WARNING!|64|" + Txt(601)}) << variant;
    }
    // The light-ECU check comes first.
    S.EcuFamily = 1;
    f.told.clear();
    f.w.MenuEEPROM[3]->trigger();
    EXPECT_EQ(f.told, QStringList{"WARNING!|64|" + Txt(354)});
}

TEST(MenuItems, ConfigurationWaitsForTheEndOfASelfCalibration)
{
    MenuFixture f("");
    // With `SpecialMode` 3 the three configuration items do nothing at all, not even the refusal
    // family 1 would bring, so this wait is checked before the light-ECU check.
    S.EcuFamily = 1; // not even the refusal is shown
    S.SpecialMode = 3;
    for (int i = 0; i < 3; ++i)
        f.w.MenuConf[i]->trigger();
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.told.isEmpty());
}

TEST(Toolbar, KeysPopTheirMenusUpAtTheButtonsCentre)
{
    MenuFixture f("");
    f.w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.w));
    // Each key is paired with the menu-bar item whose submenu it pops up.
    const std::pair<const char*, QAction*> keys[] = {
        {"EEprom_Prog", f.w.MenuEEPROM[1]}, {"Messa_Punto", f.w.MainMenu[2]}, {"Impostazioni", f.w.MainMenu[3]},
        {"Off_Line", f.w.MainMenu[4]},      {"Utilita", f.w.MainMenu[6]},     {"Configurazione", f.w.MainMenu[7]},
    };
    for (const auto& [key, holder] : keys) {
        SCOPED_TRACE(key);
        const ToolbarButton& button = *f.w.Button(key);
        f.click(key);
        QMenu* menu = holder->menu();
        // The pop-up appears asynchronously, so the test waits up to 2000 ms for it.
        ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 2000));
        QWidget* face = f.w.MenuPrincipale->widgetForAction(button.Action);
        // The button's centre in global coordinates; both `PopupPoint` and the menu's top-left
        // corner must be that point.
        const QPoint centre = face->mapToGlobal(QPoint(face->width() / 2, face->height() / 2));
        EXPECT_EQ(f.w.PopupPoint(button), centre);
        EXPECT_EQ(menu->pos(), centre);
        // Hidden before the next key, so only one pop-up is open at a time.
        menu->hide();
    }
    // An item clicked there acts as from the menu bar.
    f.click("EEprom_Prog");
    QMenu* menu = f.w.MenuEEPROM[1]->menu();
    ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 2000));
    // `Menuprog[0]` lies inside the submenu of `MenuEEPROM[1]`, so the click chooses it from the
    // pop-up.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(f.w.Menuprog[0]).center());
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].window, MenuWindow::Programma);
    EXPECT_FALSE(menu->isVisible());
}

TEST(Recording, TheCardStartsItAndTheStopCommandEndsIt)
{
    MenuFixture f("");
    QDir().mkpath(f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto"));
    // Four enable flags as 1/0 (start button, start item, stop button, stop item), then the status
    // panel. For example, "1100 Visualisation" means start is enabled and stop is disabled.
    auto state = [&f] {
        return QString("%1%2%3%4 %5")
            .arg(f.w.Button("Apri_File")->Action->isEnabled())
            .arg(f.w.MenuDati[0]->isEnabled())
            .arg(f.w.Button("Chiudi_File")->Action->isEnabled())
            .arg(f.w.MenuDati[1]->isEnabled())
            .arg(f.w.StatusPanel());
    };
    EXPECT_EQ(state(), "1100 Visualisation");

    // What the card does once it has stored the vehicle.
    S.RecordingPath = f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT");
    // Does what the card does after storing the vehicle; the state flips to "0011 Logging".
    MainServices().RecordingStarted();
    EXPECT_EQ(state(), "0011 Logging");

    // Stopped before any sample: no file at all.
    f.w.MenuDati[1]->trigger();
    EXPECT_EQ(state(), "1100 Visualisation");
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_FALSE(QFile::exists(f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT")));

    // Stopped after ten samples: ten lines after the header.
    S.RecordingPath = f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT");
    MainServices().RecordingStarted();
    for (int i = 0; i < 10; ++i)
        S.RecordingBuffer[++S.RecordingIndex].SampleNumber = i + 1;
    f.click("Chiudi_File");
    // Each sample line is 234 bytes with its newline: 170 + 298 + 10 × 234 = 2808 bytes.
    EXPECT_EQ(QFileInfo(f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT")).size(), 170 + 298 + 10 * 234);
    EXPECT_EQ(S.RecordingIndex, -1);
    EXPECT_EQ(state(), "1100 Visualisation");

    // The graph reset stops it the same way.
    S.RecordingPath = f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT");
    MainServices().RecordingStarted();
    // One sample, numbered 11, after the ten already written. The expected 170 + 298 + 11 × 234 =
    // 3042 bytes show the new line is added to the existing file.
    S.RecordingBuffer[++S.RecordingIndex].SampleNumber = 11;
    CloseSideWindows();
    EXPECT_EQ(state(), "1100 Visualisation");
    EXPECT_EQ(QFileInfo(f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT")).size(), 170 + 298 + 11 * 234);
}

TEST(Quitting, WritesARunningRecordingFirst)
{
    struct Case {
        const char* how;
        std::function<void(MenuFixture&)> quit;
    };
    const Case cases[] = {
        {"Quit item", [](MenuFixture& f) { f.w.MenuDati[4]->trigger(); }},
        {"Esci button", [](MenuFixture& f) { f.w.Button("Esci")->Action->trigger(); }},
        {"window closed", [](MenuFixture& f) { f.w.close(); }},
        {"language changed",
         [](MenuFixture& f) {
             // Leaves a changed language, which ends the program like the other three ways.
             f.w.MenuWindowRequested = [](MenuWindow, const QString&) {
                 S.ChosenLanguage = 2; // as the dialog leaves it after writing French
                 return true;
             };
             f.w.MenuConf[0]->trigger();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        MenuFixture f("");
        f.w.show();
        QDir().mkpath(f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto"));
        // Only a path and three buffered samples; `RecordingStarted` is not called, yet each way
        // of quitting writes 170 + 298 + 3 × 234 = 1170 bytes.
        S.RecordingPath = f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT");
        for (int i = 0; i < 3; ++i)
            S.RecordingBuffer[++S.RecordingIndex].SampleNumber = i + 1;
        c.quit(f);
        EXPECT_TRUE(S.MainClosing);
        EXPECT_FALSE(f.w.isVisible());
        EXPECT_EQ(QFileInfo(f.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT")).size(), 170 + 298 + 3 * 234);
        EXPECT_TRUE(S.RecordingPath.isEmpty());
    }

    // The language kept: the program goes on.
    MenuFixture f("");
    f.w.show();
    f.w.MenuConf[0]->trigger();
    EXPECT_FALSE(S.MainClosing);
    EXPECT_TRUE(f.w.isVisible());
}

TEST(Quitting, ARecordingThatCannotBeWrittenIsToldBeforeTheEnd)
{
    MenuFixture f("");
    f.w.show();
    // The directories of this path are never created, so the buffered sample cannot be written.
    S.RecordingPath = f.env.path("ARCHIVI/DIR_DATI/Gone/Away/AB12.DAT");
    S.RecordingBuffer[++S.RecordingIndex].SampleNumber = 1;
    f.w.MenuDati[4]->trigger();
    EXPECT_TRUE(S.MainClosing);
    ASSERT_EQ(f.told.size(), 1);
    // Compared by prefix only, since the message text may go on after `Txt(690)`.
    EXPECT_TRUE(f.told[0].startsWith("ERROR!|16|" + Txt(690)));
}

// The whole program against the simulated ECU: a vehicle's live data
// recorded from the menus, stopped, recorded again and ended by a link loss.
TEST(RecordingLink, LiveDataIntoTheVehiclesFile)
{
    SimEnv s({}, 50);
    ASSERT_TRUE(s.linked);
    Tavo& main = s.startProgram(10);
    // Recording is only tried once the ECU variant is known, no command is pending and live data
    // has arrived; the wait is up to 15 s.
    ASSERT_TRUE(WaitFor([] { return S.EcuVariant == 0 && S.PendingCommand == PendIdle && S.LiveDataSeen; }, 15000));
    ASSERT_TRUE(main.isEnabled());

    auto record = [&main] {
        // Queued with `Later` before the item is triggered, so the typing runs while the card is
        // open.
        Later([] {
            Memorf* card = FindWindow<Memorf>();
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->windowTitle(), "Acquisition - Storage start");
            // Typed and stored as the technician does.
            card->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(card));
            // Boxes 0, 1 and 8 take the make, model and "ab12", giving the file AB12.DAT under
            // Fiat/Punto.
            for (const auto& [box, text] : {std::pair{0, "Fiat"}, {1, "Punto"}, {8, "ab12"}}) {
                QTest::mouseClick(card->Inf_Scheda[box], Qt::LeftButton);
                QTest::keyClicks(card->Inf_Scheda[box], text);
            }
            QTest::mouseClick(card->Memorizza, Qt::LeftButton);
        });
        main.MenuDati[0]->trigger();
    };
    const QString file = s.env.path("ARCHIVI/DIR_DATI/Fiat/Punto/AB12.DAT");
    // The second `record()` reaches the same file; answering Yes lets it be overwritten.
    SetMessageAnswerer([](const QString&, int, const QString&) { return AnswerYes; }); // overwrite
    record();
    ASSERT_EQ(S.RecordingPath, file);
    EXPECT_EQ(main.StatusPanel(), "Logging");
    // Waits for at least five samples, index 4.
    ASSERT_TRUE(WaitFor([] { return S.RecordingIndex >= 4; }, 5000));
    main.MenuDati[1]->trigger();
    EXPECT_EQ(main.StatusPanel(), "Visualisation");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    // Two header lines, at least five sample lines, and the empty piece after the final newline.
    ASSERT_GE(lines.size(), 2 + 5 + 1);
    int previous = -1;
    for (int i = 2; i + 1 < lines.size(); ++i) {
        // Each sample line is 233 characters plus the newline that `split` removed.
        ASSERT_EQ(lines[i].size() + 1, 234);
        const int n = lines[i].left(8).trimmed().toInt();
        if (previous >= 0) {
            EXPECT_EQ(n, previous + 1); // no sample lost
        }
        previous = n;
    }

    // Again; this time the link is lost while recording.
    record();
    ASSERT_EQ(S.RecordingPath, file);
    ASSERT_TRUE(WaitFor([] { return S.RecordingIndex >= 2; }, 5000));
    // The index is the last used slot, so the count of buffered samples is one more.
    const int buffered = S.RecordingIndex + 1;
    OnLinkLost();
    EXPECT_TRUE(S.RecordingPath.isEmpty());
    EXPECT_EQ(main.StatusPanel(), "Visualisation");
    EXPECT_TRUE(main.Button("Apri_File")->Action->isEnabled());
    // The first recording was overwritten, so the file holds the headers and only this run's
    // buffered samples.
    EXPECT_EQ(QFileInfo(file).size(), 170 + 298 + buffered * 234);
}

} // namespace TAVO_TEST_FILE
} // namespace
