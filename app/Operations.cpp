#include "app/Operations.h"

#include "core/PendingCodes.h"
#include "core/SharedLink.h"
#include "core/SharedSelfCal.h"
#include "ecu/Ident.h"
#include "ecu/InEEPROM.h"
#include "ecu/Infile.h"
#include "ecu/LeggoIn.h"
#include "ecu/Programma.h"
#include "memview/LeggoEEPROM.h"
#include "memview/LeggoRAM.h"
#include "settings/Anomalie.h"
#include "settings/CalibrationReadouts.h"
#include "settings/Imposta.h"
#include "tuning/MessaP.h"

SHARED_STATE(SharedLink, SharedSelfCal);

namespace {
using DT = DataTimeoutAfter;

Operation row(int code, const char* name, const char* owner, const char* replies, int failText,
              DT dataTimeout = DT::Restore)
{
    Operation op;
    op.code = code;
    op.name = name;
    op.owner = owner;
    op.replies = replies;
    op.failText = failText;
    op.dataTimeout = dataTimeout;
    return op;
}

// The whole-memory reads discard unread input before their first frame; the
// one-cell editor's writes and the RAM viewer's read leave the data time-out
// running.
Operation discarding(Operation op)
{
    op.discardsInput = true;
    return op;
}

Operation keepingDataTimeout(Operation op)
{
    op.keepsDataTimeout = true;
    return op;
}
} // namespace

std::vector<Operation> ProgramOperations()
{
    std::vector<Operation> rows = {
        //   code                   name                       owner        replies fail text
        discarding(row(PendViewerEepromRead, "PendViewerEepromRead", LeggoEEPROM::Name, "l", 238)),
        keepingDataTimeout(row(PendViewerEepromWrite, "PendViewerEepromWrite", LeggoEEPROM::Name, "i", 232)),
        keepingDataTimeout(discarding(row(PendViewerRamRead, "PendViewerRamRead", LeggoRAM::Name, "r", 572))),
        keepingDataTimeout(row(PendViewerRamWrite, "PendViewerRamWrite", LeggoRAM::Name, "w", 232)),
        discarding(row(PendInitialRead, "PendInitialRead", LeggoIn::Name, "l", 230)),
        row(PendTuneLoad, "PendTuneLoad", MessaP::Name, "lr", 231, DT::On),
        row(PendSetLoad, "PendSetLoad", Imposta::Name, "l", 231),
        row(PendTpsMin, "PendTpsMin", Imposta::Name, "i", 317),
        row(PendFaultRead, "PendFaultRead", Anomalie::Name, "l", 231),
        row(PendFaultClear, "PendFaultClear", Anomalie::Name, "i", 232),
        row(PendArchiveRead, "PendArchiveRead", Infile::Name, "lw", 233),
        row(PendProgram, "PendProgram", Programma::Name, "i", 234),
        row(PendInitialise, "PendInitialise", InEEPROM::Name, "i", 235),
        row(PendProgramIdent, "PendProgramIdent", Programma::Name, "i", 234),
        row(PendTuneApply, "PendTuneApply", MessaP::Name, "wr", 232, DT::On),
        row(PendTuneApplyInitial, "PendTuneApplyInitial", MessaP::Name, "wr", 232, DT::On),
        row(PendTuneStepperReset, "PendTuneStepperReset", MessaP::Name, "w", 232, DT::On),
        row(PendTuneStore, "PendTuneStore", MessaP::Name, "iwr", 232, DT::On),
        row(PendSetStore, "PendSetStore", Imposta::Name, "i", 232),
        row(PendSetReset, "PendSetReset", Imposta::Name, "i", 232),
        row(PendSetDefault, "PendSetDefault", Imposta::Name, "i", 232),
        row(PendTuneRestore, "PendTuneRestore", MessaP::Name, "wr", 232, DT::On),
        row(PendTuneRefresh, "PendTuneRefresh", MessaP::Name, "lr", 231),
        row(PendIdentRead, "PendIdentRead", Ident::Name, "l", 231),
        row(PendIdentWrite, "PendIdentWrite", Ident::Name, "i", 0),
        row(PendFirstAcqRead, "PendFirstAcqRead", AutoTarOff::Name, "l", 236),
        row(PendManualRead, "PendManualRead", ManTarOff::Name, "l", 237),
    };
    // A single write that got no usable answer may or may not have reached
    // the ECU (the save's, only for its numberplate write); a write of
    // several frames cut off may have left it partly written or stored.
    constexpr int kUnsureWriteText = 858;
    for (Operation& op : rows) {
        switch (op.code) {
        case PendViewerEepromWrite:
        case PendViewerRamWrite:
        case PendTpsMin:
        case PendFaultClear:
        case PendTuneStepperReset:
        case PendArchiveRead:
            op.unsureWriteText = kUnsureWriteText;
            break;
        case PendProgram:
        case PendProgramIdent:
        case PendInitialise:
            op.partWrite = PartWrite::Memory;
            break;
        case PendTuneStore:
        case PendSetStore:
        case PendSetReset:
        case PendSetDefault:
            op.partWrite = PartWrite::Values;
            break;
        default:
            break;
        }
        if (op.code == PendInitialRead) {
            // The readout is not retried before the next link loss; during a
            // self-calibration its failure is not shown.
            op.before = [] {
                S.InitialReadoutDue = false;
                return S.SpecialMode == -1;
            };
        } else if (op.code == PendIdentWrite) {
            // The ECU may hold part of the new code: the window tells of the
            // failure and the link is reset so that the ECU is read again.
            op.after = [] { IdentWriteFailed(false); };
        }
    }
    return rows;
}
