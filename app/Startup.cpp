#include "app/Startup.h"

#include "app/Tavo.h"
#include "app/Wiring.h"
#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/Shared.h"
#include "core/Startup.h"
#include "core/Windows.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QApplication>
#include <QDir>

int StartProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    ApplyProgramFont();
    S.AppFolder = ProgramFolder();
    QDir::setCurrent(S.AppFolder);
    // The instance lock lives in the folder the program works in, and is
    // looked for before anything is written: a refused instance changes
    // nothing (its notice still speaks the chosen language).
    if (AnotherInstanceRunning(S.AppFolder)) {
        LoadAppSettings(false);
        Beep();
        S.MsgText = Txt(102);
        S.MsgTitle = Txt(170);
        PlatformMessage(S.MsgText, S.MsgTitle);
        return 0;
    }
    LoadAppSettings();
    DetectEdition();
    InstallProgram();
    auto* main = new Tavo();
    main->Load();
    main->showMaximized();
    const int rc = RunProgramLoop();
    // The windows go once every loop has returned, the main window with them.
    ResetWindows();
    ReleaseInstanceLock();
    return rc;
}
