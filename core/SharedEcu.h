// Shared state: the connected ECU, its parameter records and the images the
// program works on.
#pragma once
#include "core/SharedState.h"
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
};

extern EcuGroup EcuData;

// S.<Name> for the values above (core/SharedState.h).
struct SharedEcu {
    SHARED_FIELD(EcuData, EcuFamily);
    SHARED_FIELD(EcuData, EcuVariant);
    SHARED_FIELD(EcuData, EcuIdCode);
    SHARED_FIELD(EcuData, EcuIdPresent);
    SHARED_FIELD(EcuData, ChangeoverRevs);
    SHARED_FIELD(EcuData, WorkingLeanRamAddr);
    SHARED_FIELD(EcuData, WorkingRichRamAddr);
    SHARED_FIELD(EcuData, CutOffResetRamAddr);
    SHARED_FIELD(EcuData, IdleStepLowRamAddr);
    SHARED_FIELD(EcuData, IdleStepHighRamAddr);
    SHARED_FIELD(EcuData, IdleRevsLimit);
    SHARED_FIELD(EcuData, EcuParams);
    SHARED_FIELD(EcuData, OfflineParams);
    SHARED_FIELD(EcuData, ImageFile);
    SHARED_FIELD(EcuData, ProgramImageText);
};
