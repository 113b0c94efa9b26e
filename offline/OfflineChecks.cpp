#include "offline/OfflineChecks.h"

#include "core/ParamTypes.h"
#include "core/Vb.h"
#include "tuning/TuningChecks.h"

namespace offline {

namespace {

using tuning::ControlRef;

// Entries of the lists the checks ask to be chosen.
constexpr int kStepCutEntries = 4;
constexpr int kTwoEntries = 2;

double val(const OfflineBox& box)
{
    return vb::Val(box.Text);
}

double val(const QString& text)
{
    return vb::Val(text);
}

template <class Var> bool within(double v, const Var& record)
{
    return v >= record.MinValue && v <= record.MaxValue;
}

bool chosen(int index, int entries)
{
    return index >= 0 && index < entries;
}

ControlRef control(const char* array, int index)
{
    return {QStringLiteral("%1(%2)").arg(QLatin1String(array)).arg(index)};
}

ControlRef control(const char* name)
{
    return {QLatin1String(name)};
}

OfflineStop stop(int tab, int textId, ControlRef focus, bool panel = false)
{
    OfflineStop s;
    s.Tab = tab;
    s.TextId = textId;
    s.Focus = std::move(focus);
    s.ShowPanel = panel;
    return s;
}

// Fields first..last of an array, each in the limits of its record.
template <std::size_t N, class Var, std::size_t M>
CheckResult rangeCheck(const std::array<OfflineBox, N>& boxes, const std::array<Var, M>& records, int first,
                       int last, const char* array, int tab, int textId)
{
    for (int k = first; k <= last; ++k)
        if (!within(val(boxes[k]), records[k]))
            return stop(tab, textId, control(array, k));
    return std::nullopt;
}

// The rows of a full-load map grid: the first bad cell, skipping rows
// whose RPM reads exactly 65535 (rows not in use).
std::optional<ControlRef> mapCell(const OfflineGridCells<9>& grid, const ParamSet& p, int valueColumn,
                                  const char* name)
{
    for (int r = 1; r <= 8; ++r) {
        const double rpm = val(grid[r][0]);
        if (rpm == 65535)
            continue;
        const auto& row = p.FullLoadMapVars[r - 1];
        if (!within(rpm, row[0]))
            return ControlRef{QLatin1String(name), r, 0};
        if (!within(val(grid[r][1]), row[valueColumn]))
            return ControlRef{QLatin1String(name), r, 1};
    }
    return std::nullopt;
}

// The value a control of the tuning window's pages shows on its tab here:
// the tabs name their boxes as the tuning window does, and read them alike.
double shownValue(const OfflineDecoding& c, const ControlRef& ref, int tipoM)
{
    if (ref.name == QLatin1String("ScelgoMAP"))
        return tipoM;
    const qsizetype open = ref.name.indexOf(QLatin1Char('('));
    const QStringView array = QStringView(ref.name).left(open);
    const int index = QStringView(ref.name).mid(open + 1).chopped(1).toInt();
    const auto at = [index](const auto& boxes) {
        return index >= 0 && index < int(boxes.size()) ? val(boxes[index]) : 0.0;
    };
    if (array == u"ValLam")
        return at(c.ValLam);
    if (array == u"T_LamInf")
        return at(c.T_LamInf);
    if (array == u"T_LamSup")
        return at(c.T_LamSup);
    if (array == u"LabTPS")
        return at(c.LabTPS);
    if (array == u"LabRPM")
        return at(c.LabRPM);
    if (array == u"ValFG")
        return at(c.ValFG);
    if (array == u"ValFreq")
        return at(c.ValFreq);
    if (array == u"ValStechio")
        return at(c.ValStechio);
    if (array == u"ValAuto")
        return at(c.ValAuto);
    return 0;
}

// A tab whose rules are those of the tuning window's page of the same
// number (and message): that page's check, on the values the tab shows; it
// stops at the first fault, a lambda-threshold table field with the table
// shown.
CheckResult tuningPageCheck(int page, const OfflineDecoding& c, const ParamSet& p, int imageClass = 0, int tipoM = 0)
{
    const tuning::CheckResult r = tuning::CheckPage(
        page, p, imageClass, [&](const ControlRef& ref) { return shownValue(c, ref, tipoM); });
    if (r.ok())
        return std::nullopt;
    const tuning::CheckFault& f = r.faults.front();
    return stop(page, r.textId, f.control, f.where == tuning::CheckFault::Where::TableField);
}

} // namespace

CheckResult CtrlLambdaOff(const OfflineDecoding& c, const ParamSet& p, int imageClass, int tipoM)
{
    return tuningPageCheck(0, c, p, imageClass, tipoM);
}

CheckResult CtrlCutOffOff(const OfflineDecoding& c, const ParamSet& p)
{
    constexpr int tab = 1, text = 452;
    const auto& r = p.CutOffVars;
    if (!chosen(c.StepCut, kStepCutEntries))
        return stop(tab, text, control("StepCut"));
    if (!within(val(c.ValCut[1]), r[1]))
        return stop(tab, text, control("ValCut", 1));
    const double activation = val(c.ValCut[2]), exit = val(c.ValCut[3]);
    if (activation < exit + 1 || activation > r[2].MaxValue)
        return stop(tab, text, control("ValCut", 2));
    if (exit > activation - 1 || exit < val(c.ValMin[0]) + 1)
        return stop(tab, text, control("ValCut", 3));
    // A self-adapting T.P.S. sets the cut-off T.P.S. thresholds itself.
    if (c.Adatta != 0)
        return std::nullopt;
    const double entry = val(c.ValCut[4]), leave = val(c.ValCut[5]);
    if (!within(entry, r[4]))
        return stop(tab, text, control("ValCut", 4));
    if (leave < entry + 1 || leave > r[5].MaxValue)
        return stop(tab, text, control("ValCut", 5));
    return std::nullopt;
}

CheckResult CtrlMinimoOff(const OfflineDecoding& c, const ParamSet& p)
{
    constexpr int tab = 2, text = 453;
    const auto& i = p.IdleVars;
    const double entry = val(c.ValMin[0]);
    if (entry < i[0].MinValue || entry > val(c.ValCut[3]) - 1)
        return stop(tab, text, control("ValMin", 0));
    const double lean = val(c.ValMin[1]), rich = val(c.ValMin[2]);
    if (lean < i[1].MinValue || rich < lean)
        return stop(tab, text, control("ValMin", 1));
    if (lean > rich || rich > i[2].MaxValue)
        return stop(tab, text, control("ValMin", 2));
    return rangeCheck(c.ValMin, i, 3, 4, "ValMin", tab, text);
}

CheckResult CtrlPienoCaricoOff(const OfflineDecoding& c, const ParamSet& p)
{
    constexpr int tab = 3, text = 454;
    const auto& f = p.FullLoadVars;
    if (!chosen(c.PCConf, kTwoEntries))
        return stop(tab, text, control("PCConf"));
    if (!chosen(c.PCFunz, kTwoEntries))
        return stop(tab, text, control("PCFunz"));
    const double entry = val(c.ValPC[2]), leave = val(c.ValPC[3]);
    if (!within(entry, f[2]))
        return stop(tab, text, control("ValPC", 2));
    if (leave < f[3].MinValue || leave > entry)
        return stop(tab, text, control("ValPC", 3));
    const double lean = val(c.ValPC[4]), rich = val(c.ValPC[5]);
    if (lean < f[4].MinValue || rich < lean)
        return stop(tab, text, control("ValPC", 4));
    if (lean > rich || rich > f[5].MaxValue)
        return stop(tab, text, control("ValPC", 5));

    // Both maps are looked at: each shows its first bad cell.
    OfflineStop maps = stop(tab, text, {});
    if (c.PCConf == 1)
        if (const auto bad = mapCell(c.Giri_TPS, p, 1, "Giri_TPS"))
            maps.Cells << *bad;
    if (c.PCFunz == 1)
        if (const auto bad = mapCell(c.Giri_STEP, p, 2, "Giri_STEP"))
            maps.Cells << *bad;
    if (!maps.Cells.isEmpty())
        return maps;
    return std::nullopt;
}

CheckResult CtrlPompataOff(const OfflineDecoding& c, const ParamSet& p)
{
    constexpr int tab = 4, text = 455;
    if (auto s = rangeCheck(c.ValPmp, p.PumpVars, 0, 2, "ValPmp", tab, text))
        return s;
    if (c.TipoPomp != 0 && c.TipoPomp != 1)
        return stop(tab, text, control("TipoPomp"));
    for (int r = 1; r <= 5; ++r) {
        const auto& row = p.PumpMapVars[r - 1];
        for (int column : {0, 1}) {
            if (within(val(c.Pomp[r][column]), row[column]))
                continue;
            OfflineStop s = stop(tab, text, {});
            s.Cells << ControlRef{QStringLiteral("Pomp"), r, column};
            return s;
        }
    }
    return std::nullopt;
}

CheckResult CtrlFuoriGiriOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tuningPageCheck(5, c, p);
}

CheckResult CtrlFreqOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tuningPageCheck(6, c, p);
}

CheckResult CtrlStechioOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tuningPageCheck(7, c, p);
}

CheckResult CtrlAutoAOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tuningPageCheck(8, c, p);
}

CheckResult CtrlCommutazioneOff(const OfflineDecoding& c, const ParamSet& p)
{
    return rangeCheck(c.ValCom, p.SwitchoverVars, 0, 4, "ValCom", 9, 515);
}

CheckResult CtrlTPSOff(const OfflineDecoding& c)
{
    if (!chosen(c.TipoTPS, kTwoEntries))
        return stop(10, 517, control("TipoTPS"));
    return std::nullopt;
}

CheckResult CtrlEmuLambdaOff(const OfflineDecoding& c, const ParamSet& p)
{
    if (!chosen(c.ConfR, kTwoEntries))
        return stop(11, 516, control("ConfR"));
    return rangeCheck(c.ValEMU, p.LambdaEmuVars, 1, 1, "ValEMU", 11, 516);
}

CheckResult CtrlSerbatoioOff(const OfflineDecoding& c, const ParamSet& p)
{
    constexpr int tab = 12, text = 518;
    std::array<double, 7> level{};
    for (int k = 0; k < 7; ++k)
        level[k] = val(c.ValSerb[k]);
    if (level[0] < p.TankVars[0].MinValue)
        return stop(tab, text, control("ValSerb", 0));
    if (level[6] > p.TankVars[6].MaxValue)
        return stop(tab, text, control("ValSerb", 6));
    // empty <= reserve <= level 1 <= level 2 <= level 3 <= full <= extra-full
    for (int i = 1; i <= 5; ++i) {
        const int below = i == 1 ? 5 : i == 2 ? 0 : i - 1;
        const int above = i == 1 ? 6 : i + 1;
        if (level[i] < level[below] || level[i] > level[above])
            return stop(tab, text, control("ValSerb", i));
    }
    return std::nullopt;
}

CheckResult CtrlRienCOOff(const OfflineDecoding& c, const ParamSet& p)
{
    return rangeCheck(c.ValRCO, p.CutOffReentryVars, 0, 0, "ValRCO", 13, 647);
}

CheckResult CtrlInibizOff(const OfflineDecoding& c, const ParamSet& p)
{
    return rangeCheck(c.ValInibiz, p.FullLoadInhibitVars, 0, 1, "ValInibiz", 14, 652);
}

CheckResult RunOfflineChecks(const OfflineDecoding& c, const ParamSet& p, int imageClass, bool editionZed,
                             bool editionOem)
{
    if (auto s = CtrlLambdaOff(c, p, imageClass, c.ScelgoMAP))
        return s;
    for (auto check : {CtrlCutOffOff, CtrlMinimoOff, CtrlPienoCaricoOff, CtrlPompataOff, CtrlFuoriGiriOff})
        if (auto s = check(c, p))
            return s;
    if (editionZed)
        for (auto check : {CtrlFreqOff, CtrlStechioOff, CtrlAutoAOff})
            if (auto s = check(c, p))
                return s;
    if (auto s = CtrlCommutazioneOff(c, p))
        return s;
    if (auto s = CtrlTPSOff(c))
        return s;
    for (auto check : {CtrlEmuLambdaOff, CtrlSerbatoioOff})
        if (auto s = check(c, p))
            return s;
    if (editionZed || editionOem)
        for (auto check : {CtrlRienCOOff, CtrlInibizOff})
            if (auto s = check(c, p))
                return s;
    return std::nullopt;
}

} // namespace offline
