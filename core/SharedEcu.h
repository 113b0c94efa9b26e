// Shared state: the connected ECU, its parameter records and the images the
// program works on.
#pragma once
#include "core/LabelTable.h"
#include "core/ParamTypes.h"
#include <QByteArray>
#include <QString>

struct EcuGroup {
    // ---- connected ECU
    int EcuFamily = 0;               // 0 base, 1 light
    int EcuVariant = -1;             // -1 none, 0 AFTM, 1 S_OEM, 2 OEM
    QString EcuIdCode;
    bool EcuIdPresent = true;
    double ChangeoverRevs = 0;       // switchover RPM threshold, set by the image decoder
    // RAM cells of the thresholds the ECU applies at the moment and of the
    // cut-off and idle sequences' cells; set by the image decoder
    int WorkingLeanRamAddr = 0, WorkingRichRamAddr = 0;
    int CutOffResetRamAddr = 0;
    int IdleStepLowRamAddr = 0, IdleStepHighRamAddr = 0;
    // Engine revs above which the T.P.S. minimum is not taken (EEPROM 60-61,
    // read by the T.P.S. settings page; kept until the page reads it again)
    double IdleRevsLimit = 0;

    // ---- ECU memory: parameter records and images
    ParamSet EcuParams;               // the connected ECU (refilled after each readout)
    ParamSet OfflineParams;           // the archived image open in the offline editor
    QString ImageFile;                // image the EEPROM viewer shows; FILE being archived
    QByteArray ProgramImageText;      // image being programmed, 1024 hex digits

    // ---- memory viewers: label maps and the image on show
    LabelTable EepromLabels;          // cell i: EEPROM address i
    LabelTable RamLabels;             // cell i: RAM address 64 + i
    int EepromImageSize = 0;          // cells in use; 512 from a viewer's load
    int RamImageSize = 0;
    QString EepromLabelFile;          // label files, relative to AppFolder
    QString RamLabelFile;             // the RAM map on show
    QString RamLabelEditFile;         // the RAM map under edit
    bool ImageFromEcu = false;        // edits go to the ECU, then into the image
};
