/*
 * Opens each memory viewer as a modal window over the main window, and wires and performs the
 * viewers' reset: pending cell write, image file chooser and ViewerData all cleared.
 */
#include "memview/Memview.h"

#include "core/Dialog.h"
#include "core/Resets.h"
#include "core/Ui.h"
#include "memview/ImageFileDialog.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "memview/ModDati.h"
#include "memview/ViewerState.h"

ViewerGroup ViewerData;

namespace {
void openViewer(TavoDialog* viewer)
{
    OpenModal(viewer, viewer->windowTitle());
}
} // namespace

void OpenEepromViewer()
{
    openViewer(new LeggoEEPROM(MainWindowWidget()));
}

void OpenRamViewer()
{
    openViewer(new LeggoRAM(MainWindowWidget()));
}

void RegisterMemviewCases()
{
    RegisterCellWriteCases();
    RegisterReset("memory viewers", ResetMemview);
}

void ResetMemview()
{
    ResetCellWrite();
    SetImageFileChooser({});
    ViewerData = {};
}
