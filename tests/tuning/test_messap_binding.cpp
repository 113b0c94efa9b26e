// The tuning window's controls by name: every control that the page's
// records, the refresh, the limits a read or a left field sets and the page
// check name exists in the window as it is built, for every page, ECU
// variant and edition; a misspelt name fails loudly instead of reading or
// writing 0.
#include "core/PendingCodes.h"
#include "core/SharedApp.h"
#include "core/SharedEcu.h"
#include "core/SharedLink.h"
#include "core/SharedState.h"
#include "core/Windows.h"
#include "support/TestEnv.h"
#include "tuning/MessaP.h"
#include "tuning/TuningChecks.h"
#include "tuning/TuningFixture.h"

#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp, SharedLink, SharedEcu);

using namespace tuning;
using namespace tuningtest;

namespace {

// The factory identification of each EcuVariant: none (0), S_OEM (1), an OEM
// code (2).
const char* const kIdentification[3] = {nullptr, "SSSSSSSS", "ABCDE12R"};

QString describe(const ControlRef& c)
{
    return c.isCell() ? QStringLiteral("%1[%2,%3]").arg(c.name).arg(c.row).arg(c.column) : c.name;
}

// A tuning window of `page` for an ECU of `variant`, its page read answered.
MessaP* openRead(int page, int variant, TestEcu& ecu)
{
    if (kIdentification[variant])
        ecu.identify(kIdentification[variant]);
    ecu.decode();
    S.TuningPage = page;
    auto* w = new MessaP();
    AnswerReads(ecu, PendTuneLoad);
    return w;
}

// A value inside each record's limits (a list: `mode`), so that a page's
// check walks on to its later fields and its maps; a control without a
// record of its own reads as the window shows it.
std::function<double(const ControlRef&)> passingValues(MessaP* w, int mode)
{
    return [w, mode](const ControlRef& c) {
        const PageRecord* r = RecordOfControl(w->Records(), c);
        if (!r)
            return w->Controls().Value(c);
        if (r->conversion == Conversion::List || r->conversion == Conversion::ListOrFirst
            || r->conversion == Conversion::ControlMode || r->conversion == Conversion::SelfAdaptType)
            return double(mode);
        return (r->var->MinValue + r->var->MaxValue) / 2;
    };
}

// Every control reference the window may use on its page: the records'
// columns, the refresh's, the read's tooltips, the partners whose limits a
// left box narrows, and what the page's check reads and blames (read with
// several value sets so that each branch of the check is walked).
std::vector<ControlRef> pageReferences(MessaP* w, int page)
{
    std::vector<ControlRef> refs;
    for (const PageRecord& r : PageRecords(S.EcuParams, page, S.EcuVariant)) {
        refs.insert(refs.end(), r.running.begin(), r.running.end());
        refs.insert(refs.end(), r.stored.begin(), r.stored.end());
    }
    for (char letter : {'r', 'l'})
        for (int step = 0; step < 64; ++step)
            if (std::optional<PageRecord> r = RefreshRecord(S.EcuParams, page, letter, step)) {
                refs.insert(refs.end(), r->running.begin(), r->running.end());
                refs.insert(refs.end(), r->stored.begin(), r->stored.end());
            }
    for (int step = 0; step < 64; ++step)
        for (const QString& name : ReadTooltipControls(page, step))
            refs.push_back({name});
    for (QLineEdit* box : w->findChildren<QLineEdit*>()) {
        ParamSet limits = S.EcuParams; // the window's own limits stay as read
        const QString partner = ApplyCoupledLimit(limits, box->objectName(), 0);
        if (!partner.isEmpty())
            refs.push_back({partner});
    }

    std::vector<std::function<double(const ControlRef&)>> valueSets;
    for (int mode : {0, 1})
        valueSets.push_back(passingValues(w, mode));
    for (double fill : {0.0, 1.0, 65535.0, 1e9, -1e9})
        valueSets.push_back([fill](const ControlRef&) { return fill; });
    for (const auto& values : valueSets) {
        const CheckResult result = CheckPage(page, S.EcuParams, S.EcuVariant, [&](const ControlRef& c) {
            refs.push_back(c);
            return values(c);
        });
        for (const CheckFault& fault : result.faults)
            refs.push_back(fault.control);
    }
    return refs;
}

} // namespace

TEST(MessaPBinding, EveryReferenceOfEveryPageNamesAControl)
{
    for (const char* edition : {"", "LUMA", "ZED", "OEM"}) {
        for (int variant = 0; variant < 3; ++variant) {
            for (int page = 0; page < kPageCount; ++page) {
                SCOPED_TRACE(QStringLiteral("edition \"%1\", variant %2, page %3")
                                 .arg(QLatin1String(edition))
                                 .arg(variant)
                                 .arg(page)
                                 .toStdString());
                TestEnv env{QLatin1String(edition)};
                TestEcu ecu;
                Line line{ecu};
                line.listen();
                MessaP* w = openRead(page, variant, ecu);
                ASSERT_EQ(S.EcuVariant, variant);
                EXPECT_EQ(S.PendingCommand, PendIdle) << "the page read did not end";

                const std::vector<ControlRef> refs = pageReferences(w, page);
                std::set<QString> names;
                for (const ControlRef& c : refs) {
                    try {
                        w->Controls().Check({&c, 1});
                    } catch (const UnknownControl& e) {
                        ADD_FAILURE() << e.what() << " (named as " << describe(c).toStdString() << ")";
                    }
                    names.insert(c.name);
                }
                // The checks walked to the page's maps and tables.
                if (page == 0 && variant != 0) {
                    for (const char* name : {"T_LamInf(15)", "T_LamSup(15)", "LabTPS(3)", "LabRPM(3)"})
                        EXPECT_TRUE(names.count(name)) << name;
                }
                if (page == 3) {
                    for (const char* name : {"Giri_TPS", "Giri_STEP", "Giri_STEPDef", "PCVis(3)"})
                        EXPECT_TRUE(names.count(name)) << name;
                }
                if (page == 4) {
                    EXPECT_TRUE(names.count("Giri_TPSDef"));
                }

                // The window's own check of the page finds its way to the
                // control it blames.
                EXPECT_NO_THROW(w->CheckCurrentPage());
                UnloadWindow(w);
                SetLineSink({});
            }
        }
    }
}

TEST(MessaPBinding, AMisspeltNameFailsLoudly)
{
    TestEnv env;
    TestEcu ecu;
    Line line{ecu};
    line.listen();
    MessaP* w = openRead(1, 0, ecu);
    const ControlBinder& controls = w->Controls();

    // A name no control has is never read as 0 nor written into nothing.
    EXPECT_THROW(controls.Value({QStringLiteral("ValCutt(2)")}), UnknownControl);
    EXPECT_THROW(controls.Text({QStringLiteral("ValCut(6)")}), UnknownControl);
    EXPECT_THROW(controls.SetText({QStringLiteral("CutDeff(2)")}, QStringLiteral("5")), UnknownControl);
    EXPECT_THROW(controls.Text({QStringLiteral("Giri_TSP"), 1, 1}), UnknownControl);
    // A cell of a control that is no grid.
    const ControlRef notAGrid{QStringLiteral("ValCut(2)"), 1, 1};
    EXPECT_THROW(controls.Check({&notAGrid, 1}), UnknownControl);
    // The check names the culprit among good names.
    const ControlRef refs[] = {{QStringLiteral("ValCut(1)")}, {QStringLiteral("ValCutt(2)")}, {QStringLiteral("StepCut")}};
    try {
        controls.Check(refs);
        ADD_FAILURE() << "no fault for a misspelt name";
    } catch (const UnknownControl& e) {
        EXPECT_NE(std::string(e.what()).find("ValCutt(2)"), std::string::npos) << e.what();
    }

    UnloadWindow(w);

    // A record bound to a misspelt control: the write that would take its
    // value stops before anything is sent.
    w = openRead(6, 0, ecu);
    for (const PageRecord& r : w->Records()) // values the page's check lets through
        w->Controls().SetText(r.running.first(), ValueText((r.var->MinValue + r.var->MaxValue) / 2));
    PageRecord* record = RecordOfControl(w->Records(), {QStringLiteral("ValFreq(1)")});
    ASSERT_TRUE(record);
    record->running.first().name = QStringLiteral("ValFreqq(1)");
    line.frames.clear();
    // The button's handler itself: a click would carry the exception out
    // through Qt's event handling, which does not take one.
    EXPECT_THROW(w->Applica_Click(0), UnknownControl);
    EXPECT_TRUE(line.frames.empty());
    EXPECT_EQ(S.PendingCommand, PendIdle);
    UnloadWindow(w);
    SetLineSink({});
}

} // namespace TAVO_TEST_FILE
} // namespace
