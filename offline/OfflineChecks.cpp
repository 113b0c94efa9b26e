#include "offline/OfflineChecks.h"

#include "core/PageChecks.h"
#include "core/ParamTypes.h"

namespace offline {

namespace {

// What the tab's controls show: the decoding read by control name, the
// lambda control mode as the save passes it.
PageValues shown(const OfflineDecoding& c, int tipoM)
{
    return [&c, tipoM](const ControlRef& ref) {
        if (!ref.isCell() && ref.name == QLatin1String("ScelgoMAP"))
            return double(tipoM);
        return OfflineValue(c, ref);
    };
}

// The editor saves every tab at once: a tab is ordered against the values
// the other tabs show now (the idle entry RPM, the cut-off exit RPM, the
// self-adapting T.P.S. choice), never against texts that the same save is
// about to replace. The pump map has a grid of its own.
PageCheckContext context(const OfflineDecoding& c, int imageClass)
{
    PageCheckContext k;
    k.variant = imageClass;
    k.idleEntryRpm = OfflineValue(c, {QStringLiteral("ValMin(0)")});
    k.cutOffExitRpm = OfflineValue(c, {QStringLiteral("ValCut(3)")});
    k.tpsSelfAdapting = OfflineValue(c, {QStringLiteral("Adatta")}) != 0;
    k.pumpGrid = QStringLiteral("Pomp");
    return k;
}

// The check of the tab numbered as the page, and where it stops: the first
// bad field (a lambda-threshold table field with the table shown), or the
// bad cells of the grids, which do not take the focus.
CheckResult tabCheck(CheckedPage page, const OfflineDecoding& c, const ParamSet& p, int imageClass = 0, int tipoM = 0)
{
    const PageCheck r = CheckParamPage(page, p, context(c, imageClass), shown(c, tipoM));
    if (r.ok())
        return std::nullopt;
    OfflineStop s;
    s.Tab = int(page);
    s.TextId = r.textId;
    for (const PageFault& f : r.faults) {
        if (f.where == PageFault::Where::GridCell) {
            s.Cells << f.control;
        } else {
            s.Focus = f.control;
            s.ShowPanel = f.where == PageFault::Where::TableField;
        }
    }
    return s;
}

} // namespace

CheckResult CtrlLambdaOff(const OfflineDecoding& c, const ParamSet& p, int imageClass, int tipoM)
{
    return tabCheck(CheckedPage::Lambda, c, p, imageClass, tipoM);
}

CheckResult CtrlCutOffOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::CutOff, c, p);
}

CheckResult CtrlMinimoOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::Idle, c, p);
}

CheckResult CtrlPienoCaricoOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::FullLoad, c, p);
}

CheckResult CtrlPompataOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::Pumping, c, p);
}

CheckResult CtrlFuoriGiriOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::OverRev, c, p);
}

CheckResult CtrlFreqOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::Frequency, c, p);
}

CheckResult CtrlStechioOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::Stoichiometry, c, p);
}

CheckResult CtrlAutoAOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::SelfAdaptivity, c, p);
}

CheckResult CtrlCommutazioneOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::ChangingOver, c, p);
}

CheckResult CtrlTPSOff(const OfflineDecoding& c)
{
    static const ParamSet noRecords; // the T.P.S. type is only to be chosen
    return tabCheck(CheckedPage::Tps, c, noRecords);
}

CheckResult CtrlEmuLambdaOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::LambdaEmulation, c, p);
}

CheckResult CtrlSerbatoioOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::Tank, c, p);
}

CheckResult CtrlRienCOOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::AfterCutOff, c, p);
}

CheckResult CtrlInibizOff(const OfflineDecoding& c, const ParamSet& p)
{
    return tabCheck(CheckedPage::FullLoadInhibition, c, p);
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
