// The tuning pages' checks without their window: before a page is applied
// or stored, each value it shows is tested against its record's limits and
// against the values it must stay in order with, in a fixed order per page;
// the first bad field (on the full-load page, one bad cell of each map in
// use) is where the technician is sent, with the page's message.
//
//   0 lambda control   451   the standard pair or the 16 map cells (by the
//                            variant and control mode), the two step counts,
//                            then with a threshold map its inner breakpoints
//   1 cut-off          452   step position chosen, reset %, activation RPM
//                            above exit RPM above the stored idle entry RPM,
//                            the T.P.S. thresholds (entry below exit) unless
//                            learnt
//   2 idle             453   entry RPM below the stored cut-off exit RPM,
//                            lean not above rich, frequency, steps
//   3 full load        454   both modes chosen, T.P.S. exit not above entry,
//                            lean not above rich (hidden fields included),
//                            then the maps the modes use (rows marked empty
//                            by RPM 65535 skipped)
//   4 pumping          455   the three values, the type, every pump-map cell
//   5 over-rev         456   6 frequency 624   7 stoichiometry 628
//   8 self-adaptivity  645   each value within its record's limits
//
// Values equal to a limit pass. The checks change nothing.
#pragma once
#include "core/ParamTypes.h"
#include "tuning/TuningWrites.h"

#include <vector>

namespace tuning {

struct CheckFault {
    enum class Where {
        Field,      // a field or list of the page: it takes the focus
        TableField, // a field of the lambda-threshold table: the table opens first
        GridCell,   // a map cell: its grid is shown with the cell selected
    };
    Where where = Where::Field;
    ControlRef control;
};

struct CheckResult {
    int textId = 0; // the page's message
    std::vector<CheckFault> faults;
    bool ok() const { return faults.empty(); }
};

// The page's message on failure.
int CheckText(int page);

// The check of `page`, reading the page's controls through `value` (a list's
// index, any other control's leading number) and limits and stored values
// from `set`; `variant` is EcuVariant.
CheckResult CheckPage(int page, const ParamSet& set, int variant, const ControlValues& value);

} // namespace tuning
