// The page checks of the offline editor, without a window: each tests the
// values one tab shows (the controls' texts, list indexes and grid cells, as
// an OfflineDecoding holds them, read by control name) with the parameter
// pages' one set of checks (core/PageChecks.h), the same rules the tuning
// and settings windows run, against the limits of the records in the
// offline parameter set, and answers where it stops: nothing when the tab
// is valid, else the tab, its message and the field to focus (or the grid
// cells to show). The editor window applies the answer.
//
// Values read as numbers the way the boxes read them (vb::Val: blanks
// ignored, an empty text 0); both ends of a record's limits are allowed. A
// list is "chosen" when its index is one of its entries.
//
// Values of other tabs that a check compares with are the values those tabs
// show now (the idle entry RPM, the cut-off exit RPM, the self-adapting
// T.P.S. choice), so that one save of every tab never tests against texts
// that the same save is about to replace.
#pragma once
#include "offline/OfflineDecode.h"
#include "tuning/TuningModel.h"

#include <QList>
#include <optional>

struct ParamSet;

namespace offline {

// Where a check or the save stops: the tab and its message, the control
// to focus (empty name: none), whether the lambda threshold table is shown
// first, and the grid cells to show, each made its grid's current and only
// selected cell (the grids do not take the focus).
struct OfflineStop {
    int Tab = 0;
    int TextId = 0;
    tuning::ControlRef Focus;
    bool ShowPanel = false;
    QList<tuning::ControlRef> Cells;
};

using CheckResult = std::optional<OfflineStop>;

// Tab 0: `tipoM` is the control-mode index (0 standard, 1 map).
CheckResult CtrlLambdaOff(const OfflineDecoding& c, const ParamSet& p, int imageClass, int tipoM);
CheckResult CtrlCutOffOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlMinimoOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlPienoCaricoOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlPompataOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlFuoriGiriOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlFreqOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlStechioOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlAutoAOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlCommutazioneOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlTPSOff(const OfflineDecoding& c);
CheckResult CtrlEmuLambdaOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlSerbatoioOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlRienCOOff(const OfflineDecoding& c, const ParamSet& p);
CheckResult CtrlInibizOff(const OfflineDecoding& c, const ParamSet& p);

// The checks in the order the save runs them, the control-frequency,
// stoichiometry and self-adaptivity tabs only in the ZED edition, the
// after-cut-off and full-load-inhibition tabs only in ZED and OEM; the
// first stop ends the run.
CheckResult RunOfflineChecks(const OfflineDecoding& c, const ParamSet& p, int imageClass, bool editionZed,
                             bool editionOem);

} // namespace offline
