/*
 * Opens the archive maintenance windows from the main window's menu. Each modal opener returns at
 * once when LightEcuRefused says so; the backup and restore openers then store the kind in the
 * shared ArchiveKind and open their window modal. The two schematics windows are shown modeless
 * and handed back to the caller.
 */
#include "archive/Openers.h"

#include "archive/AggSchemi.h"
#include "archive/CancFile.h"
#include "archive/Consulto.h"
#include "archive/Ripri.h"
#include "archive/RipriP.h"
#include "archive/Salvat.h"
#include "archive/SalvatP.h"
#include "core/SharedApp.h"
#include "core/Ui.h"
#include "core/Windows.h"

SHARED_STATE(SharedApp);

namespace {

// A delete window whose archive could not be opened has told the
// technician already and is not shown.
void openDeleteWindow(VehicleDeleteWindow* w, const QString& caption)
{
    // The window is never shown: it is unloaded and the main window takes the focus back.
    if (!w->ArchiveOpen()) {
        UnloadWindow(w);
        ActivateMainWindow();
        return;
    }
    OpenModal(w, caption);
}

} // namespace

void OpenCancFile(const QString& caption)
{
    if (LightEcuRefused())
        return;
    openDeleteWindow(new CancFile(), caption);
}

void OpenCancFileD(const QString& caption)
{
    if (LightEcuRefused())
        return;
    openDeleteWindow(new CancFileD(), caption);
}

void OpenSalvat(int kind, const QString& caption)
{
    if (LightEcuRefused())
        return;
    // The kind is stored before the window is built, so the window finds it from its start.
    S.ArchiveKind = kind;
    OpenModal(new Salvat(), caption);
}

void OpenRipri(int kind, const QString& caption)
{
    if (LightEcuRefused())
        return;
    S.ArchiveKind = kind;
    OpenModal(new Ripri(), caption);
}

void OpenSalvatP(int kind, const QString& caption)
{
    if (LightEcuRefused())
        return;
    S.ArchiveKind = kind;
    OpenModal(new SalvatP(), caption);
}

void OpenRipriP(int kind, const QString& caption)
{
    if (LightEcuRefused())
        return;
    S.ArchiveKind = kind;
    OpenModal(new RipriP(), caption);
}

namespace {

template <class W> W* showModeless(W* w)
{
    // Raised and activated so it comes in front with the focus.
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace

Consulto* OpenConsulto()
{
    return showModeless(new Consulto());
}

AggSchemi* OpenAggSchemi()
{
    return showModeless(new AggSchemi());
}
