#include "app/Startup.h"

#include "app/Tavo.h"
#include "app/Wiring.h"
#include "archive/CardFiles.h"
#include "core/Archives.h"
#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Startup.h"
#include "core/Windows.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "platform/System.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

SHARED_STATE(SharedApp);

void TidyProgramFolder(const QString& folder)
{
    const CardFilesSettled settled = SettleCardFiles(folder);
    files::RemoveListedTemporaryFiles(folder + "/" + TemporaryListName, settled.kept);
    // A card that stands beside a file other than its own until a later
    // start is told, with its file and the cause.
    TellCardFilesNotSettled(settled.notSettled);
}

void ShowMainWindow(QWidget* main, bool maximised)
{
    // The size it has before it is maximised is the one it goes back to
    // when the technician takes it back from maximised: two thirds of the
    // screen's free area, centred, its title bar on the screen. Where no
    // window manager maximises it (a bare X server), the window would stay
    // at that size, the graphs on its right and bottom cut off: it is given
    // the whole free area there.
    if (QScreen* screen = main->screen()) {
        const QRect area = screen->availableGeometry();
        QRect normal(0, 0, area.width() * 2 / 3, area.height() * 2 / 3);
        normal.moveCenter(area.center());
        main->setGeometry(maximised ? normal : area);
    }
    main->showMaximized();
}

int StartProgram(int argc, char** argv)
{
    EnsureRuntimeFolder();
    QApplication app(argc, argv);
    ApplyProgramFont();
    const ProgramFolders folders = ProgramFolderChoice();
    S.AppFolder = folders.used;
    if (folders.elsewhere())
        S.ProgramDir = folders.own;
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
    TidyProgramFolder(S.AppFolder);
    const bool toldFolder = TellFolderInUse(S.ProgramDir, S.AppFolder);
    auto* main = new Tavo();
    main->Load();
    if (toldFolder)
        RememberFolderNotice(S.ProgramDir);
    ShowMainWindow(main, WindowManagerMaximises(main));
    const int rc = RunProgramLoop();
    // The windows go once every loop has returned, the main window with them.
    ResetWindows();
    ReleaseInstanceLock();
    return rc;
}
