#include "core/PageChecks.h"

#include "core/ParamTypes.h"

#include <optional>

namespace {

using Where = PageFault::Where;

ControlRef field(const char* array, int i)
{
    return {ControlName(array, i)};
}

ControlRef named(const char* name)
{
    return {QLatin1String(name)};
}

template <class Var> bool within(double v, const Var& r)
{
    return r.MinValue <= v && v <= r.MaxValue;
}

// A list has one of its `entries` chosen.
bool chosen(double index, int entries)
{
    return index >= 0 && index <= entries - 1;
}

// One check's walk: the first failure is kept; later tests are skipped.
class Walk {
public:
    explicit Walk(const PageValues& value) : value_(value) {}
    double operator()(const ControlRef& c) const { return value_(c); }
    double operator()(const char* array, int i) const { return value_(field(array, i)); }
    double list(const char* name) const { return value_(named(name)); }

    // Test `good`; on failure note `control`. False once anything failed.
    bool test(bool good, ControlRef control, Where where = Where::Field)
    {
        if (!failed() && !good)
            faults_.push_back({where, std::move(control)});
        return !failed();
    }
    bool failed() const { return !faults_.empty(); }
    std::vector<PageFault> take() { return std::move(faults_); }

private:
    const PageValues& value_;
    std::vector<PageFault> faults_;
};

std::vector<PageFault> lambda(const ParamSet& p, int variant, const PageValues& value)
{
    Walk w(value);
    const int tipoM = int(w.list("ScelgoMAP"));
    const bool standard = variant == 0 || (variant == 1 && tipoM == 0);
    if (standard) {
        // The moving limits of the pair are not consulted: it is bounded by
        // the lean minimum, the rich maximum and lean <= rich.
        const double lean = w("ValLam", 0), rich = w("ValLam", 1);
        w.test(lean >= p.LambdaVars[0].MinValue && rich >= lean, field("ValLam", 0));
        w.test(rich <= p.LambdaVars[1].MaxValue && lean <= rich, field("ValLam", 1));
    } else {
        for (int i = 0; i < 16 && !w.failed(); ++i) {
            const double lean = w("T_LamInf", i), rich = w("T_LamSup", i);
            w.test(within(lean, p.LeanCellVars[i]), field("T_LamInf", i), Where::TableField);
            w.test(within(rich, p.RichCellVars[i]), field("T_LamSup", i), Where::TableField);
            w.test(lean <= rich, field("T_LamInf", i), Where::TableField);
        }
    }
    w.test(within(w("ValLam", 2), p.LambdaVars[2]), field("ValLam", 2));
    w.test(within(w("ValLam", 3), p.LambdaVars[3]), field("ValLam", 3));
    if (variant != 0) {
        // The inner breakpoints of both axes, each between its neighbours
        // (the locked ends take part only as neighbours).
        for (int j = 1; j <= 3; ++j) {
            const double t = w("LabTPS", j);
            w.test(within(t, p.TpsAxisVars[j]) && t >= w("LabTPS", j - 1) && t <= w("LabTPS", j + 1),
                   field("LabTPS", j), Where::TableField);
        }
        for (int k = 1; k <= 3; ++k) {
            const double r = w("LabRPM", k);
            w.test(within(r, p.RpmAxisVars[k - 1]) && r >= w("LabRPM", k - 1) && r <= w("LabRPM", k + 1),
                   field("LabRPM", k), Where::TableField);
        }
    }
    return w.take();
}

std::vector<PageFault> cutOff(const ParamSet& p, const PageCheckContext& context, const PageValues& value)
{
    Walk w(value);
    const auto& c = p.CutOffVars;
    const double c2 = w("ValCut", 2), c3 = w("ValCut", 3);
    w.test(chosen(w.list("StepCut"), 4), named("StepCut"));
    w.test(within(w("ValCut", 1), c[1]), field("ValCut", 1));
    w.test(c2 >= c3 + 1 && c2 <= c[2].MaxValue, field("ValCut", 2));
    w.test(c3 >= context.idleEntryRpm + 1 && c3 <= c2 - 1, field("ValCut", 3));
    if (context.tpsSelfAdapting) // learnt thresholds: shown, not edited
        return w.take();
    const double c4 = w("ValCut", 4), c5 = w("ValCut", 5);
    w.test(within(c4, c[4]), field("ValCut", 4));
    w.test(c5 >= c4 + 1 && c5 <= c[5].MaxValue, field("ValCut", 5));
    return w.take();
}

std::vector<PageFault> idle(const ParamSet& p, const PageCheckContext& context, const PageValues& value)
{
    Walk w(value);
    const auto& m = p.IdleVars;
    const double m0 = w("ValMin", 0), m1 = w("ValMin", 1), m2 = w("ValMin", 2);
    w.test(m0 >= m[0].MinValue && m0 <= context.cutOffExitRpm - 1, field("ValMin", 0));
    w.test(m1 >= m[1].MinValue && m2 >= m1, field("ValMin", 1));
    w.test(m2 <= m[2].MaxValue && m1 <= m2, field("ValMin", 2));
    w.test(within(w("ValMin", 3), m[3]), field("ValMin", 3));
    w.test(within(w("ValMin", 4), m[4]), field("ValMin", 4));
    return w.take();
}

// The first bad cell of a full-load map: rows whose RPM reads 65535 are not
// in use; in every other row the RPM cell is tested against the row's RPM
// record, then `column` 1 of `grid` against `recordColumn` of the row. The
// RPM column is shared: revs typed into the step map are the revs written,
// so that map's RPM cells are tested like the T.P.S. map's.
std::optional<PageFault> badMapCell(const ParamSet& p, const PageValues& value, const char* grid, int recordColumn)
{
    for (int r = 1; r <= 8; ++r) {
        const ControlRef rpm{QLatin1String(grid), r, 0};
        const double rpmValue = value(rpm);
        if (rpmValue == 65535)
            continue;
        const auto& row = p.FullLoadMapVars[r - 1];
        if (!within(rpmValue, row[0]))
            return PageFault{Where::GridCell, rpm};
        const ControlRef cell{QLatin1String(grid), r, 1};
        if (!within(value(cell), row[recordColumn]))
            return PageFault{Where::GridCell, cell};
    }
    return std::nullopt;
}

std::vector<PageFault> fullLoad(const ParamSet& p, const PageValues& value)
{
    Walk w(value);
    const auto& f = p.FullLoadVars;
    const double entry = w.list("PCConf"), control = w.list("PCFunz");
    const double p2 = w("ValPC", 2), p3 = w("ValPC", 3), p4 = w("ValPC", 4), p5 = w("ValPC", 5);
    w.test(chosen(entry, 2), named("PCConf"));
    w.test(chosen(control, 2), named("PCFunz"));
    // The thresholds count even while hidden (learnt, or replaced by a map).
    w.test(within(p2, f[2]), field("ValPC", 2));
    w.test(p3 >= f[3].MinValue && p3 <= p2, field("ValPC", 3));
    w.test(p4 >= f[4].MinValue && p5 >= p4, field("ValPC", 4));
    w.test(p5 <= f[5].MaxValue && p4 <= p5, field("ValPC", 5));
    if (w.failed())
        return w.take();
    // Both maps are looked at: each in use shows its first bad cell.
    std::vector<PageFault> faults;
    if (entry == 1)
        if (auto bad = badMapCell(p, value, "Giri_TPS", 1))
            faults.push_back(*bad);
    if (control == 1)
        if (auto bad = badMapCell(p, value, "Giri_STEP", 2))
            faults.push_back(*bad);
    return faults;
}

std::vector<PageFault> pumping(const ParamSet& p, const PageCheckContext& context, const PageValues& value)
{
    Walk w(value);
    for (int i = 0; i < 3; ++i)
        w.test(within(w("ValPmp", i), p.PumpVars[i]), field("ValPmp", i));
    w.test(chosen(w.list("TipoPomp"), 2), named("TipoPomp"));
    // Every row of the pump map is in use: none is skipped.
    for (int r = 1; r <= 5 && !w.failed(); ++r)
        for (int c = 0; c < 2; ++c) {
            const ControlRef cell{context.pumpGrid, r, c};
            w.test(within(w(cell), p.PumpMapVars[r - 1][c]), cell, Where::GridCell);
        }
    return w.take();
}

// Fields first.. of `array`, each within the limits of its record.
template <class Var, std::size_t N>
std::vector<PageFault> plain(const std::array<Var, N>& records, const char* array, int first, const PageValues& value)
{
    Walk w(value);
    for (int i = first; i < int(N); ++i)
        w.test(within(w(array, i), records[i]), field(array, i));
    return w.take();
}

std::vector<PageFault> lambdaEmulation(const ParamSet& p, const PageValues& value)
{
    Walk w(value);
    w.test(chosen(w.list("ConfR"), 2), named("ConfR"));
    // The duty cycle counts whichever relay configuration hides it.
    w.test(within(w("ValEMU", 1), p.LambdaEmuVars[1]), field("ValEMU", 1));
    return w.take();
}

std::vector<PageFault> tank(const ParamSet& p, const PageValues& value)
{
    Walk w(value);
    double level[7];
    for (int k = 0; k < 7; ++k)
        level[k] = w("ValSerb", k);
    w.test(level[0] >= p.TankVars[0].MinValue, field("ValSerb", 0));
    w.test(level[6] <= p.TankVars[6].MaxValue, field("ValSerb", 6));
    // Each level between its neighbours: full between level 3 and
    // extra-full, then reserve, level 1, level 2 and level 3; the levels in
    // between have no limits of their own.
    const int order[5][3] = {{1, 5, 6}, {2, 0, 3}, {3, 2, 4}, {4, 3, 5}, {5, 4, 6}};
    for (const auto& o : order)
        w.test(level[o[0]] >= level[o[1]] && level[o[0]] <= level[o[2]], field("ValSerb", o[0]));
    return w.take();
}

} // namespace

int PageCheckText(CheckedPage page)
{
    static const int texts[kCheckedPages] = {451, 452, 453, 454, 455, 456, 624, 628, 645, 515, 517, 516, 518, 647, 652};
    const int k = int(page);
    return k >= 0 && k < kCheckedPages ? texts[k] : 0;
}

PageCheck CheckParamPage(CheckedPage page, const ParamSet& p, const PageCheckContext& context, const PageValues& value)
{
    PageCheck result;
    result.textId = PageCheckText(page);
    switch (page) {
    case CheckedPage::Lambda: result.faults = lambda(p, context.variant, value); break;
    case CheckedPage::CutOff: result.faults = cutOff(p, context, value); break;
    case CheckedPage::Idle: result.faults = idle(p, context, value); break;
    case CheckedPage::FullLoad: result.faults = fullLoad(p, value); break;
    case CheckedPage::Pumping: result.faults = pumping(p, context, value); break;
    case CheckedPage::OverRev: result.faults = plain(p.OverRevVars, "ValFG", 0, value); break;
    case CheckedPage::Frequency: result.faults = plain(p.FrequencyVars, "ValFreq", 0, value); break;
    case CheckedPage::Stoichiometry: result.faults = plain(p.StoichVars, "ValStechio", 0, value); break;
    // The type selector is not tested.
    case CheckedPage::SelfAdaptivity: result.faults = plain(p.SelfAdaptVars, "ValAuto", 1, value); break;
    case CheckedPage::ChangingOver: result.faults = plain(p.SwitchoverVars, "ValCom", 0, value); break;
    case CheckedPage::Tps: {
        // The self-adapting choice is not tested.
        Walk w(value);
        w.test(chosen(w.list("TipoTPS"), 2), named("TipoTPS"));
        result.faults = w.take();
        break;
    }
    case CheckedPage::LambdaEmulation: result.faults = lambdaEmulation(p, value); break;
    case CheckedPage::Tank: result.faults = tank(p, value); break;
    case CheckedPage::AfterCutOff: result.faults = plain(p.CutOffReentryVars, "ValRCO", 0, value); break;
    case CheckedPage::FullLoadInhibition: result.faults = plain(p.FullLoadInhibitVars, "ValInibiz", 0, value); break;
    }
    return result;
}
