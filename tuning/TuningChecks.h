// The tuning pages' checks (pages 0 to 8 of the tuning window), as the
// parameter pages' one set of checks (core/PageChecks.h) runs them for this
// window: the values of other pages that a page is ordered against are
// those stored in the ECU (the idle entry RPM and the cut-off exit RPM as
// read or last stored, the self-adapting T.P.S. setting), since each page
// is stored on its own; the pump map is shown in Giri_TPS.
#pragma once
#include "core/PageChecks.h"
#include "core/ParamTypes.h"
#include "tuning/TuningWrites.h"

namespace tuning {

using CheckFault = ::PageFault;
using CheckResult = ::PageCheck;

// The page's message on failure.
int CheckText(int page);

// The check of `page`, reading the page's controls through `value` (a list's
// index, any other control's leading number) and limits and stored values
// from `set`; `variant` is EcuVariant.
CheckResult CheckPage(int page, const ParamSet& set, int variant, const ControlValues& value);

} // namespace tuning
