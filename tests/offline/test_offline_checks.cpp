// The page checks of the offline editor without a window: the values a
// decoded image puts on the tabs, one changed a case, and where the checks
// stop (tab, message, field or grid cells).
#include "core/ParamTypes.h"
#include "core/Vb.h"
#include "offline/OfflineChecks.h"
#include "offline/OfflineDecode.h"
#include "offline/OfflineFixtures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
namespace TAVO_TEST_FILE {

using namespace offline;

namespace {

QString R8(double v)
{
    return OfflineValueText(v);
}

struct Decoded {
    explicit Decoded(const QString& fixture) { c = DecodeOfflineImageText(OfflineFixture(fixture), p); }
    ParamSet p;
    OfflineDecoding c;
};

std::string where(const CheckResult& s)
{
    if (!s)
        return "valid";
    QStringList out = {QString::number(s->TextId), "tab", QString::number(s->Tab)};
    if (!s->Focus.name.isEmpty())
        out << s->Focus.name;
    if (s->ShowPanel)
        out << "panel";
    for (const auto& cell : s->Cells)
        out << QStringLiteral("%1[%2,%3]").arg(cell.name).arg(cell.row).arg(cell.column);
    return out.join(' ').toStdString();
}

} // namespace

TEST(OfflineChecks, DecodedImagesAreValid)
{
    TestEnv env("ZED");
    for (const char* fixture : {"AFTM", "SOEM"}) {
        Decoded d(fixture);
        EXPECT_EQ(where(RunOfflineChecks(d.c, d.p, d.c.ImageClass, true, false)), "valid") << fixture;
    }
}

// One change a case, all checks run in the ZED edition.
TEST(OfflineChecks, WhereTheFirstWrongValueStops)
{
    TestEnv env("ZED");
    struct Case {
        const char* what;
        std::function<void(OfflineDecoding&, const ParamSet&)> change;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"rich above its maximum", [](auto& c, auto& p) { c.ValLam[1].Text = R8(p.LambdaVars[1].MaxValue + 1); },
         "451 tab 0 ValLam(1)"},
        {"lean equal to rich", [](auto& c, auto&) { c.ValLam[0].Text = c.ValLam[1].Text; }, "valid"},
        {"map cell ignored in the standard branch", [](auto& c, auto&) { c.T_LamInf[0].Text = R8(999); }, "valid"},
        {"exit equal to activation", [](auto& c, auto&) { c.ValCut[3].Text = c.ValCut[2].Text; },
         "452 tab 1 ValCut(2)"},
        {"exit equal to the idle entry shown", [](auto& c, auto&) { c.ValCut[3].Text = c.ValMin[0].Text; },
         "452 tab 1 ValCut(3)"},
        {"idle entry raised above the exit", [](auto& c, auto&) { c.ValMin[0].Text = R8(1400); },
         "452 tab 1 ValCut(3)"},
        {"T.P.S. thresholds of a self-adapting T.P.S.",
         [](auto& c, auto&) {
             c.Adatta = 1;
             c.ValCut[5].Text = R8(0);
         },
         "valid"},
        {"T.P.S. exit below entry", [](auto& c, auto&) { c.ValCut[5].Text = c.ValCut[4].Text; },
         "452 tab 1 ValCut(5)"},
        {"StepCut without entry", [](auto& c, auto&) { c.StepCut = -1; }, "452 tab 1 StepCut"},
        {"both full-load maps",
         [](auto& c, auto&) {
             c.PCConf = 1;
             c.PCFunz = 1;
             c.Giri_TPS[2][1] = R8(300);
             c.Giri_STEP[7][0] = R8(65534);
         },
         "454 tab 3 Giri_TPS[2,1] Giri_STEP[7,0]"},
        {"unused map row skipped",
         [](auto& c, auto&) {
             c.PCConf = 1;
             c.Giri_TPS[8][1] = R8(300);
         },
         "valid"},
        {"pump map's last row", [](auto& c, auto&) { c.Pomp[5][1] = R8(999); }, "455 tab 4 Pomp[5,1]"},
        {"pumping type not chosen", [](auto& c, auto&) { c.TipoPomp = -1; }, "455 tab 4 TipoPomp"},
        {"self-adaptivity 10", [](auto& c, auto& p) { c.ValAuto[10].Text = R8(p.SelfAdaptVars[10].MaxValue + 1); },
         "645 tab 8 ValAuto(10)"},
        {"reserve below empty", [](auto& c, auto&) { c.ValSerb[2].Text = R8(19); }, "518 tab 12 ValSerb(2)"},
        {"level 3 above full", [](auto& c, auto&) { c.ValSerb[5].Text = R8(205); }, "518 tab 12 ValSerb(1)"},
        {"first failing tab wins",
         [](auto& c, auto&) {
             c.ValSerb[2].Text = R8(19);
             c.StepCut = -1;
         },
         "452 tab 1 StepCut"},
    };
    for (const Case& k : cases) {
        Decoded d("AFTM");
        k.change(d.c, d.p);
        EXPECT_EQ(where(RunOfflineChecks(d.c, d.p, 0, true, false)), k.expected) << k.what;
    }
}

TEST(OfflineChecks, LambdaBranchByClassAndMode)
{
    TestEnv env("ZED");
    Decoded d("SOEM");
    d.c.T_LamInf[4].Text = R8(vb::Val(d.c.T_LamSup[4].Text) + 1);
    EXPECT_EQ(where(CtrlLambdaOff(d.c, d.p, 1, 0)), "valid");
    EXPECT_EQ(where(CtrlLambdaOff(d.c, d.p, 2, 0)), "451 tab 0 T_LamInf(4) panel");
    EXPECT_EQ(where(CtrlLambdaOff(d.c, d.p, 1, 1)), "451 tab 0 T_LamInf(4) panel");

    // The axes: a breakpoint above its neighbour, for images with a map only.
    Decoded a("SOEM");
    a.c.LabTPS[2].Text = R8(vb::Val(a.c.LabTPS[3].Text) + 1);
    EXPECT_EQ(where(CtrlLambdaOff(a.c, a.p, 1, 0)), "451 tab 0 LabTPS(2) panel");
    EXPECT_EQ(where(CtrlLambdaOff(a.c, a.p, 0, 1)), "valid");
}

TEST(OfflineChecks, TabsByEdition)
{
    TestEnv env("ZED");
    Decoded d("AFTM");
    d.c.ValFreq[0].Text = R8(d.p.FrequencyVars[0].MaxValue + 1);
    d.c.ValRCO[0].Text = R8(d.p.CutOffReentryVars[0].MaxValue + 1);
    EXPECT_EQ(where(RunOfflineChecks(d.c, d.p, 0, true, false)), "624 tab 6 ValFreq(0)");
    EXPECT_EQ(where(RunOfflineChecks(d.c, d.p, 0, false, true)), "647 tab 13 ValRCO(0)");
    EXPECT_EQ(where(RunOfflineChecks(d.c, d.p, 0, false, false)), "valid");
}

TEST(OfflineChecks, IdleEntryAgainstTheExitShownNow)
{
    TestEnv env("ZED");
    Decoded d("AFTM");
    d.c.ValMin[0].Text = d.c.ValCut[3].Text;
    EXPECT_EQ(where(CtrlMinimoOff(d.c, d.p)), "453 tab 2 ValMin(0)");
    d.c.ValCut[3].Text = R8(vb::Val(d.c.ValMin[0].Text) + 1);
    EXPECT_EQ(where(CtrlMinimoOff(d.c, d.p)), "valid");
}

} // namespace TAVO_TEST_FILE
} // namespace
