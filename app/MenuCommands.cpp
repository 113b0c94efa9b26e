/*
 * Holds the main window's command table and the table of window openers, and answers what Tavo
 * asks of them. Tavo walks MainCommands() to build its menus and toolbar, and sizes the toolbar
 * with ToolbarLength(). Once a command's checks pass, Tavo hands the command's MenuWindow and
 * caption to OpenCommandWindow(), which finds the opener in kWindows and calls it. The openers for
 * paged or archive windows read S.TuningPage or S.ArchiveKind, so a row's page or archive kind
 * must be stored there before its opener runs, as Tavo::runCommand does. The row order of
 * kCommands is also each command's index in Tavo's per-row vectors.
 */
#include "app/MenuCommands.h"

#include "archive/Openers.h"
#include "core/ConfSer.h"
#include "core/Dialog.h"
#include "core/Infor.h"
#include "core/SceltaLingua.h"
#include "core/SharedApp.h"
#include "core/SharedState.h"
#include "core/TipoComp.h"
#include "ecu/EepromArchive.h"
#include "ecu/Ident.h"
#include "live/Memorf.h"
#include "offline/MessaPOff.h"
#include "settings/Anomalie.h"
#include "settings/CalibrationReadouts.h"
#include "settings/Imposta.h"
#include "tuning/MessaP.h"

SHARED_STATE(SharedApp);

namespace {

using enum CommandAct;
using enum CommandCaption;
// Aliases for the CommandShows values the rows use, so that a row writes .shows = Zed just as it
// writes .act = Open through the using enum declarations above.
constexpr auto Tuning = CommandShows::Tuning;
constexpr auto Zed = CommandShows::Zed;
// ZedOrOem rows are shown when either flag is set, Zed rows only with the ZED flag, and Tuning
// rows in every edition but NOLT, as Tavo::ApplyMainCaptions applies them.
constexpr auto ZedOrOem = CommandShows::ZedOrOem;

// The shortcut of an item: a function key, with Shift or without.
constexpr QKeyCombination F(int n)
{
    // Qt numbers the function keys consecutively from Key_F1, so F(1) gives Key_F1 and F(12) gives
    // Key_F12; n is counted from 1, and F(0) would fall before Key_F1.
    return Qt::Key(Qt::Key_F1 + n - 1);
}
constexpr QKeyCombination ShiftF(int n)
{
    // The same key with Shift added: ShiftF(12) gives Shift+F12, the shortcut of the EEPROM save
    // item, and ShiftF(1) that of the first programming item.
    return Qt::SHIFT | Qt::Key(Qt::Key_F1 + n - 1);
}

// The menus from left to right, each item under the one whose submenu holds
// it. Toolbar places 1..23; the places no row takes are separators.
const MainCommand kCommands[] = {
    // Acquisition
    {.menu = &Tavo::MainMenu, .text = 103, .sub = &Tavo::MenuDati},
    {.menu = &Tavo::MenuDati, .text = 112, .key = "Apri_File", .button = 2,
     .enabled = CommandEnabled::NotRecording, .checks = LightEcu, .act = Open, .window = MenuWindow::Memorf,
     .caption = WithParent},
    {.menu = &Tavo::MenuDati, .text = 113, .key = "Chiudi_File", .button = 3, .enabled = CommandEnabled::Recording,
     .act = StopRecording, .caption = WithParent},
    {.menu = &Tavo::MenuDati, .text = 114, .checks = LightEcu, .act = Open, .window = MenuWindow::CancFileD,
     .caption = WithParent},
    {.menu = &Tavo::MenuDati},
    {.menu = &Tavo::MenuDati, .text = 116, .key = "Esci", .button = 23, .enabled = CommandEnabled::Unlocked,
     .act = Quit, .caption = Item},

    // EEPROM
    {.menu = &Tavo::MainMenu, .text = 104, .sub = &Tavo::MenuEEPROM},
    {.menu = &Tavo::MenuEEPROM, .text = 117, .key = "EEprom_File", .button = 5, .shortcut = ShiftF(12),
     .checks = LightEcu, .act = Open, .window = MenuWindow::Infile, .caption = WithParent},
    {.menu = &Tavo::MenuEEPROM, .text = 118, .sub = &Tavo::Menuprog, .key = "EEprom_Prog", .button = 6,
     .caption = WithParent},
    {.menu = &Tavo::Menuprog, .text = 121, .shortcut = ShiftF(1), .checks = LightEcu, .act = Open,
     .window = MenuWindow::Programma, .caption = WithParent},
    {.menu = &Tavo::Menuprog, .text = 122, .shortcut = ShiftF(2)}, // ORZ setting up: no window serves it
    {.menu = &Tavo::MenuEEPROM, .text = 119, .checks = LightEcu, .act = Open, .window = MenuWindow::CancFile,
     .caption = WithParent},
    // Only an after-market ECU may be initialised.
    {.menu = &Tavo::MenuEEPROM, .text = 120, .key = "EEprom_Setup", .button = 7, .checks = LightEcu | AfterMarketEcu,
     .act = Open, .window = MenuWindow::InEEPROM, .caption = WithParent},

    // Setting up: the pages of the tuning window; a locked or hidden menu's
    // items do not act, nor do their keys.
    {.menu = &Tavo::MainMenu, .text = 105, .sub = &Tavo::MenuPunto, .key = "Messa_Punto", .button = 9,
     .shows = Tuning, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 123, .shortcut = F(1), .checks = TitleEnabled | LightEcu, .act = Open,
     .window = MenuWindow::MessaP, .page = 0, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 124, .shortcut = F(2), .checks = TitleEnabled | LightEcu, .act = Open,
     .window = MenuWindow::MessaP, .page = 1, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 125, .shortcut = F(3), .checks = TitleEnabled | LightEcu, .act = Open,
     .window = MenuWindow::MessaP, .page = 2, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 126, .shortcut = F(4), .checks = TitleEnabled | LightEcu, .act = Open,
     .window = MenuWindow::MessaP, .page = 3, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 127, .shortcut = F(5), .checks = TitleEnabled | LightEcu, .act = Open,
     .window = MenuWindow::MessaP, .page = 4, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 128, .shortcut = F(6), .checks = TitleEnabled | LightEcu, .act = Open,
     .window = MenuWindow::MessaP, .page = 5, .caption = Item},
    {.menu = &Tavo::MenuPunto, .shows = Zed},
    {.menu = &Tavo::MenuPunto, .text = 130, .shortcut = F(7), .shows = Zed, .checks = TitleEnabled | LightEcu,
     .act = Open, .window = MenuWindow::MessaP, .page = 6, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 131, .shortcut = F(8), .shows = Zed, .checks = TitleEnabled | LightEcu,
     .act = Open, .window = MenuWindow::MessaP, .page = 7, .caption = Item},
    {.menu = &Tavo::MenuPunto, .text = 132, .shortcut = F(9), .shows = Zed, .checks = TitleEnabled | LightEcu,
     .act = Open, .window = MenuWindow::MessaP, .page = 8, .caption = Item},
    {.menu = &Tavo::MenuPunto},
    {.menu = &Tavo::MenuPunto, .text = 134, .shortcut = F(12), .checks = TitleEnabled | LightEcu, .act = Open,
     .window = MenuWindow::Ident, .caption = Item},

    // Parameters: the pages of the settings window.
    {.menu = &Tavo::MainMenu, .text = 106, .sub = &Tavo::MenuImp, .key = "Impostazioni", .button = 10,
     .shows = Tuning, .caption = Item},
    {.menu = &Tavo::MenuImp, .text = 154, .checks = LightEcu, .act = Open, .window = MenuWindow::Imposta, .page = 0,
     .caption = Item},
    {.menu = &Tavo::MenuImp, .text = 155, .checks = LightEcu, .act = Open, .window = MenuWindow::Imposta, .page = 1,
     .caption = Item},
    {.menu = &Tavo::MenuImp, .text = 156, .checks = LightEcu, .act = Open, .window = MenuWindow::Imposta, .page = 2,
     .caption = Item},
    {.menu = &Tavo::MenuImp, .text = 157, .checks = LightEcu, .act = Open, .window = MenuWindow::Imposta, .page = 3,
     .caption = Item},
    {.menu = &Tavo::MenuImp, .shows = ZedOrOem},
    {.menu = &Tavo::MenuImp, .text = 159, .shows = ZedOrOem, .checks = LightEcu, .act = Open,
     .window = MenuWindow::Imposta, .page = 4, .caption = Item},
    {.menu = &Tavo::MenuImp, .text = 160, .shows = ZedOrOem, .checks = LightEcu, .act = Open,
     .window = MenuWindow::Imposta, .page = 5, .caption = Item},

    // Offline
    {.menu = &Tavo::MainMenu, .text = 107, .sub = &Tavo::MenuOff, .key = "Off_Line", .button = 13, .caption = Item},
    {.menu = &Tavo::MenuOff, .text = 135, .checks = LightEcu, .act = Open, .window = MenuWindow::AutoTarOff},
    {.menu = &Tavo::MenuOff, .text = 136, .checks = LightEcu, .act = Open, .window = MenuWindow::ManTarOff},
    {.menu = &Tavo::MenuOff},
    {.menu = &Tavo::MenuOff, .text = 138, .checks = LightEcu, .act = Open, .window = MenuWindow::MessaPOff,
     .caption = Item},

    // Defects: acts when clicked.
    {.menu = &Tavo::MainMenu, .text = 108, .key = "Anomalie", .button = 15, .checks = LightEcu, .act = Open,
     .window = MenuWindow::Anomalie, .caption = Item},

    // Utilities: backups and restores of each archive, total or partial,
    // captioned by their submenu.
    {.menu = &Tavo::MainMenu, .text = 109, .sub = &Tavo::MenuUtil, .key = "Utilita", .button = 17, .caption = Item},
    {.menu = &Tavo::MenuUtil, .text = 139, .sub = &Tavo::MenuSEE, .caption = WithParent},
    {.menu = &Tavo::MenuSEE, .text = 149, .checks = LightEcu, .act = Open, .window = MenuWindow::Salvat,
     .archiveKind = 1, .caption = Parent},
    {.menu = &Tavo::MenuSEE, .text = 150, .checks = LightEcu, .act = Open, .window = MenuWindow::SalvatP,
     .archiveKind = 1, .caption = Parent},
    {.menu = &Tavo::MenuUtil, .text = 140, .sub = &Tavo::MenuREE, .caption = WithParent},
    {.menu = &Tavo::MenuREE, .text = 149, .checks = LightEcu, .act = Open, .window = MenuWindow::Ripri,
     .archiveKind = 1, .caption = Parent},
    {.menu = &Tavo::MenuREE, .text = 150, .checks = LightEcu, .act = Open, .window = MenuWindow::RipriP,
     .archiveKind = 1, .caption = Parent},
    {.menu = &Tavo::MenuUtil, .text = 141, .sub = &Tavo::MenuSD, .caption = WithParent},
    {.menu = &Tavo::MenuSD, .text = 149, .checks = LightEcu, .act = Open, .window = MenuWindow::Salvat,
     .archiveKind = 2, .caption = Parent},
    {.menu = &Tavo::MenuSD, .text = 150, .checks = LightEcu, .act = Open, .window = MenuWindow::SalvatP,
     .archiveKind = 2, .caption = Parent},
    {.menu = &Tavo::MenuUtil, .text = 142, .sub = &Tavo::MenuRD, .caption = WithParent},
    {.menu = &Tavo::MenuRD, .text = 149, .checks = LightEcu, .act = Open, .window = MenuWindow::Ripri,
     .archiveKind = 2, .caption = Parent},
    {.menu = &Tavo::MenuRD, .text = 150, .checks = LightEcu, .act = Open, .window = MenuWindow::RipriP,
     .archiveKind = 2, .caption = Parent},
    {.menu = &Tavo::MenuUtil, .text = 143, .checks = LightEcu, .act = Open, .window = MenuWindow::Salvat,
     .archiveKind = 3, .caption = WithParent},
    {.menu = &Tavo::MenuUtil, .text = 144, .checks = LightEcu, .act = Open, .window = MenuWindow::Ripri,
     .archiveKind = 3, .caption = WithParent},
    {.menu = &Tavo::MenuUtil},
    {.menu = &Tavo::MenuUtil, .text = 146, .enabled = CommandEnabled::Never}, // schematics
    {.menu = &Tavo::MenuUtil},
    {.menu = &Tavo::MenuUtil, .text = 148, .enabled = CommandEnabled::Never},

    // Configuration: not while the ECU runs a self-calibration procedure.
    {.menu = &Tavo::MainMenu, .text = 110, .sub = &Tavo::MenuConf, .key = "Configurazione", .button = 19,
     .caption = Item},
    {.menu = &Tavo::MenuConf, .text = 151, .checks = NoSelfCalibration, .act = ChooseLanguage,
     .window = MenuWindow::SceltaLingua, .caption = WithParent},
    {.menu = &Tavo::MenuConf, .text = 152, .checks = NoSelfCalibration | LightEcu, .act = Open,
     .window = MenuWindow::ConfSer, .caption = WithParent},
    {.menu = &Tavo::MenuConf, .text = 153, .checks = NoSelfCalibration | LightEcu, .act = Open,
     .window = MenuWindow::TipoComp, .caption = WithParent},

    // Info: acts when clicked.
    {.menu = &Tavo::MainMenu, .text = 111, .act = Open, .window = MenuWindow::Infor},
};

// How each window the commands name is opened, captioned `caption`.
struct WindowOpener {
    // The value OpenCommandWindow looks for; in the table below each MenuWindow value has exactly
    // one entry.
    MenuWindow window;
    // A plain function pointer: the lambdas in the table capture nothing, so they convert to it,
    // and an opener that needs more than the caption reads it from S.
    void (*open)(const QString& caption);
};

// Every window a command row names has an entry here; the entries that ignore the caption passed
// in either take the window's own title or hand the window a fixed index instead.
const WindowOpener kWindows[] = {
    {MenuWindow::Infor,
     [](const QString&) {
         auto* w = new Infor();
         // The Info row has no caption rule, so it is handed an empty caption; the window's own
         // title is passed instead.
         OpenModal(w, w->windowTitle());
     }},
    {MenuWindow::SceltaLingua, [](const QString& caption) { OpenModal(new SceltaLingua(), caption); }},
    {MenuWindow::ConfSer, [](const QString& caption) { OpenModal(new ConfSer(), caption); }},
    {MenuWindow::TipoComp, [](const QString& caption) { OpenModal(new TipoComp(), caption); }},
    {MenuWindow::Ident, [](const QString& caption) { OpenModal(new Ident(), caption); }},
    {MenuWindow::Memorf, [](const QString& caption) { OpenModal(new Memorf(), caption); }},
    {MenuWindow::CancFileD, OpenCancFileD},
    {MenuWindow::CancFile, OpenCancFile},
    {MenuWindow::Programma, OpenProgramming},
    // The page set by the Setting up menu (its separator at 6 takes no page).
    {MenuWindow::MessaP,
     [](const QString& caption) {
         // A row's page counts the items of the Setting up menu, but the window's pages skip the
         // separator: pages 0 to 5 pass unchanged, the F7 row's page 6 opens page 7, and the F9
         // row's page 8 opens page 9.
         OpenTuningWindow(S.TuningPage <= 5 ? S.TuningPage : S.TuningPage + 1, caption);
     }},
    // The item of the page set by the Parameters menu (its separator at 4
    // takes no page).
    {MenuWindow::Imposta,
     [](const QString& caption) {
         // The same shift for the Parameters menu: pages 0 to 3 pass unchanged, while page 4 (text
         // 159) opens item 5 and page 5 (text 160) opens item 6.
         OpenSettingsWindow(S.TuningPage <= 3 ? S.TuningPage : S.TuningPage + 1, caption);
     }},
    {MenuWindow::AutoTarOff, [](const QString&) { OpenCalibrationReadout(0); }},
    {MenuWindow::ManTarOff, [](const QString&) { OpenCalibrationReadout(1); }},
    {MenuWindow::MessaPOff, OpenOfflineEditor},
    {MenuWindow::Infile, OpenArchiveSave},
    {MenuWindow::InEEPROM, OpenInitialising},
    {MenuWindow::Anomalie, OpenFaultList},
    {MenuWindow::Salvat, [](const QString& caption) { OpenSalvat(S.ArchiveKind, caption); }},
    {MenuWindow::SalvatP, [](const QString& caption) { OpenSalvatP(S.ArchiveKind, caption); }},
    {MenuWindow::Ripri, [](const QString& caption) { OpenRipri(S.ArchiveKind, caption); }},
    {MenuWindow::RipriP, [](const QString& caption) { OpenRipriP(S.ArchiveKind, caption); }},
};

} // namespace

std::span<const MainCommand> MainCommands()
{
    // A view over the static table, valid for the whole run; its row indices are the ones Tavo
    // stores for each command.
    return kCommands;
}

// The highest button place any row takes; rows without a button carry 0 and do not raise it.
int ToolbarLength()
{
    int length = 0;
    for (const MainCommand& c : kCommands)
        length = std::max(length, c.button);
    // With the table as it stands, the Esci row's place 23 is the largest, so the toolbar has 23
    // places, and places such as 1, 4 and 8, which no row takes, become separators.
    return length;
}

void OpenCommandWindow(MenuWindow window, const QString& caption)
{
    // A linear search of the small opener table, ending at the first entry for window; when no
    // entry matches, the call returns without opening anything or telling anyone.
    for (const WindowOpener& w : kWindows) {
        if (w.window == window) {
            // The opener alone decides how the window is made and shown; the caption reaches it
            // unchanged.
            w.open(caption);
            return;
        }
    }
}
