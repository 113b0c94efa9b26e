#include "app/Startup.h"

#include "app/Tavo.h"
#include "app/Wiring.h"
#include "core/Messaggio.h"
#include "core/Profile.h"
#include "core/Shared.h"
#include "core/Startup.h"
#include "platform/System.h"

#include <QApplication>
#include <QDir>

int StartProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    S.AppFolder = ProgramFolder();
    QDir::setCurrent(S.AppFolder);
    LoadAppSettings();
    if (AnotherInstanceRunning(S.AppFolder)) {
        Beep();
        S.MsgText = Txt(102);
        S.MsgTitle = Txt(170);
        PlatformMessage(S.MsgText, S.MsgTitle);
        return 0;
    }
    DetectEdition();
    InstallProgram();
    auto* main = new Tavo();
    main->setAttribute(Qt::WA_DeleteOnClose);
    main->Load();
    main->showMaximized();
    const int rc = app.exec();
    ReleaseInstanceLock();
    return rc;
}
