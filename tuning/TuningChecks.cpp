/*
 * Runs one tuning page's checks: a page outside 0 to kPageCount - 1 gets no message and an empty
 * result. Otherwise the context carries the variant, the stored idle entry and cut-off exit RPM,
 * and the T.P.S. mode.
 */
#include "tuning/TuningChecks.h"

#include "tuning/TuningModel.h"

namespace tuning {

int CheckText(int page)
{
    return page >= 0 && page < kPageCount ? PageCheckText(CheckedPage(page)) : 0;
}

CheckResult CheckPage(int page, const ParamSet& p, int variant, const ControlValues& value)
{
    if (page < 0 || page >= kPageCount)
        return {};
    PageCheckContext context;
    context.variant = variant;
    context.idleEntryRpm = ValueOf(p.IdleVars[0].InitialText);
    context.cutOffExitRpm = ValueOf(p.CutOffVars[3].InitialText);
    context.tpsSelfAdapting = TpsSelfAdapting(p);
    return CheckParamPage(CheckedPage(page), p, context, value);
}

} // namespace tuning
