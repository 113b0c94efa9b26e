// The checks of the parameter pages, written once for every window that
// shows them: the tuning window (pages 0 to 8), the settings window (its
// pages 0 to 5, here 9 to 14) and the offline editor (tabs 0 to 14, as
// numbered here). Before a page is applied or stored, each value it shows
// is tested against its record's limits and against the values it must stay
// in order with, in a fixed order per page; the first bad field (on the
// full-load page, one bad cell of each map in use) is where the technician
// is sent, with the page's message.
//
//   0 lambda control   451   the standard pair or the 16 map cells (by the
//                            variant and control mode), the two step counts,
//                            then with a threshold map its inner breakpoints
//   1 cut-off          452   step position chosen, reset %, activation RPM
//                            above exit RPM above the idle entry RPM, the
//                            T.P.S. thresholds (entry below exit) unless
//                            learnt
//   2 idle             453   entry RPM below the cut-off exit RPM, lean not
//                            above rich, frequency, steps
//   3 full load        454   both modes chosen, T.P.S. exit not above entry,
//                            lean not above rich (hidden fields included),
//                            then the maps the modes use (rows marked empty
//                            by RPM 65535 skipped)
//   4 pumping          455   the three values, the type, every pump-map cell
//   5 over-rev         456   6 frequency 624   7 stoichiometry 628
//   8 self-adaptivity  645   each value within its record's limits
//   9 changing over    515   each value within its record's limits
//  10 T.P.S.           517   the T.P.S. type chosen
//  11 lambda emulation 516   the relay configuration chosen, the duty cycle
//                            (hidden or not)
//  12 tank             518   empty and extra-full within their limits, then
//                            empty <= reserve <= level 1 <= level 2 <=
//                            level 3 <= full <= extra-full
//  13 after cut-off    647   14 full-load inhibition 652: each value within
//                            its record's limits
//
// A check reads what the page's controls show through a function of the
// control's name (a list's index, any other control's leading number), so
// that a window, a decoded image or a test give the values alike. Values
// equal to a limit pass. The checks change nothing.
#pragma once
#include "core/ParamPage.h"

#include <QString>
#include <functional>
#include <vector>

struct ParamSet;

enum class CheckedPage {
    Lambda,
    CutOff,
    Idle,
    FullLoad,
    Pumping,
    OverRev,
    Frequency,
    Stoichiometry,
    SelfAdaptivity,
    ChangingOver,
    Tps,
    LambdaEmulation,
    Tank,
    AfterCutOff,
    FullLoadInhibition,
};
constexpr int kCheckedPages = 15;

// What a control of the page shows, as a number.
using PageValues = std::function<double(const ControlRef&)>;

struct PageFault {
    enum class Where {
        Field,      // a field or list of the page: it takes the focus
        TableField, // a field of the lambda-threshold table: the table opens first
        GridCell,   // a map cell: its grid is shown with the cell selected
    };
    Where where = Where::Field;
    ControlRef control;
};

struct PageCheck {
    int textId = 0; // the page's message
    std::vector<PageFault> faults;
    bool ok() const { return faults.empty(); }
};

// What differs between the windows that run a check: values of other pages
// that a page is ordered against, and how the window names its controls.
struct PageCheckContext {
    // EcuVariant, or the class of an offline image: whether the lambda page
    // checks the pair or the map, and its breakpoints.
    int variant = 0;
    // The idle entry RPM that the cut-off exit RPM stays above.
    double idleEntryRpm = 0;
    // The cut-off exit RPM that the idle entry RPM stays below.
    double cutOffExitRpm = 0;
    // A self-adapting T.P.S. learns the cut-off T.P.S. thresholds: they are
    // not tested.
    bool tpsSelfAdapting = false;
    // The grid that shows the pump map.
    QString pumpGrid = QStringLiteral("Giri_TPS");
};

// The page's message on failure (0 for no such page).
int PageCheckText(CheckedPage page);

// The check of `page`, reading the page's controls through `value` and the
// limits from `set`.
PageCheck CheckParamPage(CheckedPage page, const ParamSet& set, const PageCheckContext& context,
                         const PageValues& value);
