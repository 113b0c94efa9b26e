// Codes of the operation that waits for a reply from the ECU.
#pragma once

enum PendingCode : int {
    PendIdle = -1,
    PendViewerEepromRead = 70,
    PendViewerEepromWrite = 71,
    PendViewerRamRead = 75,
    PendViewerRamWrite = 76,
    PendInitialRead = 80,
    PendTuneLoad = 81,
    PendSetLoad = 85,
    PendTpsMin = 89,
    PendFaultRead = 90,
    PendFaultClear = 91,
    PendArchiveRead = 95,
    PendProgram = 96,
    PendInitialise = 97,
    PendProgramIdent = 99,
    PendTuneApply = 100,
    PendTuneApplyInitial = 101,
    PendTuneStepperReset = 103,
    PendTuneStore = 110,
    PendSetStore = 115,
    PendSetReset = 116,
    PendSetDefault = 119,
    PendTuneRestore = 120,
    PendTuneRefresh = 121,
    PendIdentRead = 130,
    PendIdentWrite = 131,
    PendFirstAcqRead = 150,
    PendManualRead = 151,
    // Not an operation of a window: the engine's own read-back of writes in
    // doubt (core/ReadBack.h). It never becomes PendingCommand.
    PendReadBack = 160,
    // The engine's probe: a harmless read whose answer proves that an
    // overdue reply will not come (core/Line.h). It never becomes
    // PendingCommand either.
    PendProbe = 161,
};
