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

// The tuning page's refresh leaves its window's status line to the window's
// last operation.
Operation inBackground(Operation op)
{
    op.background = true;
    return op;
}

// A write that got no usable answer may or may not have reached the ECU: its
// window says so (the save's, only for its numberplate write), and a
// self-calibration that cuts it tells what it leaves (`cutText`).
constexpr int kUnsureWriteText = 858;
constexpr int kUnsureValueText = 862;
constexpr int kUnsurePlateText = 866; // the save: its image is filed already
Operation unsureWrite(Operation op, int cutText = kUnsureValueText)
{
    op.unsureWriteText = kUnsureWriteText;
    op.cutSingleWriteText = cutText;
    return op;
}

// The fault clear writes no value: its texts say that the faults may or may
// not have been cleared.
constexpr int kFaultsNoAnswerText = 883;
constexpr int kFaultsOutOfStepText = 884;
constexpr int kFaultsUnsureText = 885;
Operation unsureFaultClear(Operation op)
{
    op = unsureWrite(std::move(op), kFaultsUnsureText);
    op.unsureWriteText = kFaultsNoAnswerText;
    op.outOfStepText = kFaultsOutOfStepText;
    return op;
}

// The save's numberplate write: its image is filed already.
constexpr int kPlateOutOfStepText = 865;
Operation unsurePlate(Operation op)
{
    op = unsureWrite(std::move(op), kUnsurePlateText);
    op.outOfStepText = kPlateOutOfStepText;
    return op;
}

// A write of several frames cut off may have left the ECU memory partly
// written, or the values partly stored: the technician is told why.
Operation partWrite(PartWrite what, Operation op)
{
    op.partWrite = what;
    return op;
}

// The numberplate write that ends a programming is one frame: when it gets
// no usable answer (its time-out, a reply out of step, a self-calibration)
// it is read back as any single write, and the read-back's notice says
// whether the programming is complete. A refusal or a lost link still says
// that the ECU memory may be partly written.
Operation plateAfterBlocks(Operation op)
{
    op = partWrite(PartWrite::Memory, std::move(op));
    op.unsureWriteText = kUnsureWriteText;
    return op;
}

} // namespace

std::vector<Operation> ProgramOperations()
{
    std::vector<Operation> rows = {
        //   code                   name                       owner        replies fail text
        discarding(row(PendViewerEepromRead, "PendViewerEepromRead", LeggoEEPROM::Name, "l", 238)),
        unsureWrite(keepingDataTimeout(row(PendViewerEepromWrite, "PendViewerEepromWrite", LeggoEEPROM::Name, "i", 232))),
        keepingDataTimeout(discarding(row(PendViewerRamRead, "PendViewerRamRead", LeggoRAM::Name, "r", 572))),
        unsureWrite(keepingDataTimeout(row(PendViewerRamWrite, "PendViewerRamWrite", LeggoRAM::Name, "w", 232))),
        discarding(row(PendInitialRead, "PendInitialRead", LeggoIn::Name, "l", 230)),
        row(PendTuneLoad, "PendTuneLoad", MessaP::Name, "lr", 231, DT::On),
        row(PendSetLoad, "PendSetLoad", Imposta::Name, "l", 231),
        unsureWrite(row(PendTpsMin, "PendTpsMin", Imposta::Name, "i", 317)),
        row(PendFaultRead, "PendFaultRead", Anomalie::Name, "l", 231),
        unsureFaultClear(row(PendFaultClear, "PendFaultClear", Anomalie::Name, "i", 232)),
        unsurePlate(row(PendArchiveRead, "PendArchiveRead", Infile::Name, "lw", 233)),
        partWrite(PartWrite::Memory, row(PendProgram, "PendProgram", Programma::Name, "i", 234)),
        partWrite(PartWrite::Memory, row(PendInitialise, "PendInitialise", InEEPROM::Name, "i", 235)),
        plateAfterBlocks(row(PendProgramIdent, "PendProgramIdent", Programma::Name, "i", 234)),
        unsureWrite(row(PendTuneApply, "PendTuneApply", MessaP::Name, "wr", 232, DT::On)),
        unsureWrite(row(PendTuneApplyInitial, "PendTuneApplyInitial", MessaP::Name, "wr", 232, DT::On)),
        unsureWrite(row(PendTuneStepperReset, "PendTuneStepperReset", MessaP::Name, "w", 232, DT::On)),
        partWrite(PartWrite::Values, row(PendTuneStore, "PendTuneStore", MessaP::Name, "iwr", 232, DT::On)),
        partWrite(PartWrite::Values, row(PendSetStore, "PendSetStore", Imposta::Name, "i", 232)),
        partWrite(PartWrite::Values, row(PendSetReset, "PendSetReset", Imposta::Name, "i", 232)),
        partWrite(PartWrite::Values, row(PendSetDefault, "PendSetDefault", Imposta::Name, "i", 232)),
        unsureWrite(row(PendTuneRestore, "PendTuneRestore", MessaP::Name, "wr", 232, DT::On)),
        inBackground(row(PendTuneRefresh, "PendTuneRefresh", MessaP::Name, "lr", 231)),
        row(PendIdentRead, "PendIdentRead", Ident::Name, "l", 231),
        unsureWrite(row(PendIdentWrite, "PendIdentWrite", Ident::Name, "i", 0)),
        row(PendFirstAcqRead, "PendFirstAcqRead", AutoTarOff::Name, "l", 236),
        row(PendManualRead, "PendManualRead", ManTarOff::Name, "l", 237),
    };
    // How the notice of a read-back names each write.
    const std::pair<int, int> doubtNames[] = {
        {PendViewerEepromWrite, 965}, {PendViewerRamWrite, 966}, {PendTpsMin, 967},
        {PendFaultClear, 968},        {PendArchiveRead, 969},    {PendProgram, 970},
        {PendProgramIdent, 970},      {PendInitialise, 971},     {PendTuneApply, 972},
        {PendTuneApplyInitial, 994},  {PendTuneStepperReset, 973}, {PendTuneStore, 974},
        {PendTuneRestore, 975},       {PendSetStore, 976},       {PendSetReset, 977},
        {PendSetDefault, 978},        {PendIdentWrite, 979},
    };
    for (Operation& op : rows) {
        for (const auto& [code, name] : doubtNames)
            if (op.code == code)
                op.doubtName = name;
        if (op.code == PendInitialRead) {
            // The readout is not retried before the next link loss; during a
            // self-calibration its failure is not shown.
            op.runsByItself = true;
            op.before = [] {
                S.InitialReadoutDue = false;
                return S.SpecialMode == -1;
            };
        } else if (op.code == PendIdentWrite) {
            // The ECU may hold part of the new code: the window tells of the
            // failure and the link is reset so that the ECU is read again.
            op.after = [](int text) { IdentWriteFailed(text); };
        }
    }
    return rows;
}
