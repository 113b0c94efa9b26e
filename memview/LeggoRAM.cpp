/*
 * The RAM viewer window: a File menu whose first entry reads the RAM from the ECU, and a Labels
 * submenu that opens the label editor on one of two maps. The constructor clears the RAM table,
 * loads the map chosen by the connected ECU's family and variant, builds the first tab and
 * disables the read command while the line is closed. The overrides give MemoryViewer the table,
 * size, fixed image path and pending codes it works with. A completed read files the image as
 * read, ends the operation and, while the window still stands, reloads and shows the image.
 */
#include "memview/LeggoRAM.h"

#include "core/PendingCodes.h"
#include "core/Replies.h"
#include "core/SharedEcu.h"
#include "core/SharedProcs.h"
#include "core/Windows.h"
#include "ecu/BlockTransfer.h"
#include "ecu/HexImage.h"
#include "memview/LabelEditor.h"
#include "memview/ModDati.h"
#include "memview/LabelMap.h"
#include "memview/ViewerState.h"
#include "platform/System.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>

SHARED_STATE(SharedEcu, SharedViewers);

LeggoRAM::LeggoRAM(QWidget* parent) : MemoryViewer(Name, 7860, 600, 7320, parent)
{
    MenuP[0]->setTitle(Txt(561));
    MenuF[0] = MenuP[0]->addAction(Txt(562));
    QMenu* labels = MenuP[0]->addMenu(Txt(563));
    labels->setObjectName("MenuF(1)Menu");
    MenuF[1] = labels->menuAction();
    MenuF[2] = MenuP[0]->addAction(Txt(564));
    MenuF[2]->setSeparator(true);
    MenuF[3] = MenuP[0]->addAction(Txt(565));
    for (int i = 0; i < 4; ++i)
        MenuF[i]->setObjectName(QStringLiteral("MenuF(%1)").arg(i));
    // Only entries 0 and 3 reach MenuF_Click: entry 1 just opens the submenu and entry 2 is a
    // separator.
    connect(MenuF[0], &QAction::triggered, this, [this] { MenuF_Click(0); });
    connect(MenuF[3], &QAction::triggered, this, [this] { MenuF_Click(3); });
    for (int k = 0; k < 2; ++k) {
        MenuL[k] = labels->addAction(Txt(566 + k));
        MenuL[k]->setObjectName(QStringLiteral("MenuL(%1)").arg(k));
        connect(MenuL[k], &QAction::triggered, this, [this, k] { MenuL_Click(k); });
    }

    ClearLabels(S.RamLabels);
    S.RamImageSize = ImageBytes;
    LoadCommon(560);
    // Kept in S.RamLabelFile so MenuL_Click can return to the connected ECU's map after another
    // map was edited.
    S.RamLabelFile = RamLabelFileFor(S.EcuFamily, S.EcuVariant);
    VisualizzoInfRAM(S.RamLabelFile);
    BuildViewerPage(0);
    if (!ViewerLineOpen())
        MenuF[0]->setEnabled(false);
}

LabelTable& LeggoRAM::Table() const
{
    return S.RamLabels;
}

int LeggoRAM::ImageSize() const
{
    return S.RamImageSize;
}

QString LeggoRAM::ImagePath() const
{
    return AppPath(ViewerRamImageName);
}

int LeggoRAM::ReadNotStoredText() const
{
    return 572; // "Interrupted RAM reading!"
}

int LeggoRAM::ReadCode() const
{
    return PendViewerRamRead;
}

int LeggoRAM::WriteCode() const
{
    return PendViewerRamWrite;
}

void LeggoRAM::VisualizzoInfRAM(const QString& NomeFR)
{
    ReadLabelFile(NomeFR, S.RamLabels, S.RamImageSize);
}

void LeggoRAM::MenuF_Click(int index)
{
    if (index == 0)
        readRam();
    else if (index == 3)
        UnloadWindow(this);
}

void LeggoRAM::MenuL_Click(int index)
{
    // The chosen map is loaded into S.RamLabels before the editor opens, so the editor starts with
    // that map.
    S.RamLabelEditFile = RamLabelEditFileFor(index, S.EcuFamily);
    VisualizzoInfRAM(S.RamLabelEditFile);
    QPointer<LeggoRAM> self(this);
    OpenLabelEditor(new LabRAM(this));
    // The editor runs while this window may close; nothing of it is touched once WindowGoing says
    // so.
    if (WindowGoing(self))
        return;
    activateWindow();
    // The viewer shows the connected ECU's map again, whichever was edited.
    VisualizzoInfRAM(S.RamLabelFile);
    CartellaEE_Click(ShownTab());
}

void LeggoRAM::readRam()
{
    ReadStarting();
    // Set before the read: ModDati writes cell edits to the ECU only while this holds.
    S.ImageFromEcu = true;
    BlockTransferHooks hooks;
    // Filing the image and ending the operation happen even when the window closed meanwhile.
    hooks.complete = [w = QPointer<LeggoRAM>(this)] {
        NoteImageRead(AppPath(ViewerRamImageName));
        EndOperation(false);
        if (!w)
            return;
        w->EnableReadControls(true);
        if (w->LoadAndShowImage() != ImageRead::Ok) {
            Beep();
        } else {
            // A good read leaves no earlier read's failure on show.
            w->Segnalazione->clear();
        }
    };
    hooks.writeFailed = ScratchWriteFailedHook();
    StartBlockRead(PendViewerRamRead, std::move(hooks), S.RamImageSize);
}
