// The main window's commands, one row each: where the item stands in the
// menus, its caption, the toolbar button and the shortcut that choose it
// too, who sees it and when it can be chosen, what it checks and what it
// does. Tavo builds its menus, its toolbar and their dispatch from these
// rows alone, and opens a command's window through the window table.
//
// A new command: one row in MainCommands() (app/MenuCommands.cpp), where its
// menu shows it. A new window the menus open: its MenuWindow value
// (app/Tavo.h), its opener in the window table of app/MenuCommands.cpp, and
// the rows of the commands that open it.
#pragma once
#include "app/Tavo.h"

#include <QKeyCombination>
#include <span>

// The items of one menu, as Tavo holds them (MainMenu: the menu bar).
using MenuItems = std::vector<QAction*> Tavo::*;

// What choosing a command checks, in this order; the first that fails ends
// the command.
enum CommandCheck : unsigned {
    NoCheck = 0,
    TitleEnabled = 1,      // the menu title it stands under is enabled (silent)
    NoSelfCalibration = 2, // no self-calibration procedure runs (silent)
    LightEcu = 4,          // the light ECU is refused outside ZED (LightEcuRefused tells)
    AfterMarketEcu = 8,    // only an after-market ECU (text 601 told)
};

// What a command does once its checks pass. An item that holds a submenu
// only opens it (its toolbar button pops it up at the button).
enum class CommandAct {
    Nothing,        // served by no window
    Open,           // opens `window`, after setting `page` and `archiveKind`
    ChooseLanguage, // opens `window`; a language chosen there ends the program
    StopRecording,  // writes the running recording and ends it
    Quit,           // closes the main window, which ends the program
};

// Which editions show the item and its button.
enum class CommandShows {
    Always,
    Tuning,   // all but NOLT; there it is hidden and disabled
    Zed,      // ZED alone
    ZedOrOem, // ZED and OEM
};

// When the item and its button can be chosen.
enum class CommandEnabled {
    Always,       // with the main controls
    NotRecording, // with the main controls, while no recording runs
    Recording,    // with the main controls, while a recording runs
    Never,        // the whole run (the schematics)
    Unlocked,     // even while the main controls are locked (the quit button)
};

// The caption of the window it opens, which is also its button's tooltip;
// "&" removed, texts trimmed.
enum class CommandCaption {
    None,       // empty: the window captions itself
    Item,       // the item's caption
    WithParent, // "Parent - Item" (under the menu bar: the item's alone)
    Parent,     // the caption of the item holding its submenu
};

struct MainCommand {
    MenuItems menu;                         // the menu it stands in, after the rows before it there
    int text = 0;                           // its caption's text id; 0 for a separator
    MenuItems sub = nullptr;                // the submenu it holds
    const char* key = nullptr;              // its toolbar button's key
    int button = 0;                         // that button's place on the toolbar, from 1
    QKeyCombination shortcut = Qt::Key_unknown;
    CommandShows shows = CommandShows::Always;
    CommandEnabled enabled = CommandEnabled::Always;
    unsigned checks = NoCheck;              // CommandCheck flags
    CommandAct act = CommandAct::Nothing;
    MenuWindow window = MenuWindow::Infor;  // Open, ChooseLanguage
    int page = -1;                          // S.TuningPage set first, -1 none
    int archiveKind = 0;                    // S.ArchiveKind set first, 0 none
    CommandCaption caption = CommandCaption::None;
};

// Every command, a submenu's items right after the item that holds it, each
// menu's items in their order.
std::span<const MainCommand> MainCommands();

// The toolbar's length: the places no command takes are separators.
int ToolbarLength();

// Open `window` modal, captioned `caption`; the window table says how.
void OpenCommandWindow(MenuWindow window, const QString& caption);
