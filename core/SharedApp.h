// Shared state: start-up, product settings and what the small dialogs and
// the message box hand back.
#pragma once
#include "core/SharedState.h"
#include <QString>

struct AppGroup {
    // ---- start-up and product settings
    QString AppFolder;                // no trailing separator
    QString ProgramDir;               // the executable's folder when AppFolder is
                                      // elsewhere (its COMn links still count), else ""
    int LanguageIndex = 4;            // 1 Italian, 2 French, 3 Spanish, 4 English
    int ComputerClass = 1;            // 0 slow, 1 fast
    bool EditionLuma = false, EditionZed = false, EditionOem = false;
    QString EditionText;              // version comments, upper case, trimmed
    bool MainClosing = false;
    QString IniBuffer;
    int IniResult = 0;
};

struct UiGroup {
    // ---- message box
    QString MsgText, MsgTitle;
    int DialogResult = 0;

    // ---- small dialogs
    int ChosenLanguage = 4;
    QString ServiceKeyword;
    int ArchiveKind = 0;             // 1 EEPROM archive, 2 data archive, 3 both
    int TuningPage = 0;
};

extern AppGroup AppData;
extern UiGroup UiData;

// S.<Name> for the values above (core/SharedState.h).
struct SharedApp {
    SHARED_FIELD(AppData, AppFolder);
    SHARED_FIELD(AppData, ProgramDir);
    SHARED_FIELD(AppData, LanguageIndex);
    SHARED_FIELD(AppData, ComputerClass);
    SHARED_FIELD(AppData, EditionLuma);
    SHARED_FIELD(AppData, EditionZed);
    SHARED_FIELD(AppData, EditionOem);
    SHARED_FIELD(AppData, EditionText);
    SHARED_FIELD(AppData, MainClosing);
    SHARED_FIELD(AppData, IniBuffer);
    SHARED_FIELD(AppData, IniResult);
    SHARED_FIELD(UiData, MsgText);
    SHARED_FIELD(UiData, MsgTitle);
    SHARED_FIELD(UiData, DialogResult);
    SHARED_FIELD(UiData, ChosenLanguage);
    SHARED_FIELD(UiData, ServiceKeyword);
    SHARED_FIELD(UiData, ArchiveKind);
    SHARED_FIELD(UiData, TuningPage);
};
