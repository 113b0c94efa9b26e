// The offline editor's controls by name: every control its layout, its
// records and the decoding name resolves, on every tab, in every edition
// and for every kind of image, on the tab that lays it out; what a control
// shows reads back by its name as the checks and the save read it; a
// misspelt name fails loudly instead of reading 0.
#include "core/ParamPage.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineDecode.h"
#include "offline/OfflineFixtures.h"
#include "support/TestEnv.h"

#include <QHash>
#include <QTableWidget>
#include "core/TabRows.h"
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

constexpr int kModelByte = 319; // 11: the light family
constexpr int kLightModel = 11;

struct Image {
    const char* fixture;
    bool light;
    int imageClass;
};

const Image kImages[] = {
    {"AFTM", false, 0}, {"SOEM", false, 1}, {"OEM", false, 2}, {"AFTM", true, 0}, {"SOEM", true, 1}, {"OEM", true, 2},
};

QByteArray digitsOf(const Image& image)
{
    QByteArray digits = OfflineFixture(image.fixture);
    if (image.light)
        PokeDigits(digits, kModelByte, kLightModel);
    return digits;
}

// The decoding's controls: boxes, lists, grid cells and labels.
QList<ControlRef> decodedRefs(const OfflineDecoding& d)
{
    QList<ControlRef> refs;
    for (const auto& f : OfflineBoxes(d))
        refs.append(f.Control);
    for (const auto& f : OfflineLists(d))
        refs.append(f.Control);
    for (const auto& f : OfflineCells(d))
        refs.append(f.Control);
    for (const auto& f : OfflineLabels(d))
        refs.append(f.Control);
    return refs;
}

std::string nameOf(const ControlRef& ref)
{
    return ref.isCell() ? QStringLiteral("%1[%2,%3]").arg(ref.name).arg(ref.row).arg(ref.column).toStdString()
                        : ref.name.toStdString();
}

} // namespace

TEST(OfflinePageRefs, EveryControlOfEveryTabByEditionAndImage)
{
    for (const char* edition : {"", "ZED", "OEM"})
        for (const Image& image : kImages) {
            SCOPED_TRACE(std::string("edition '") + edition + "', " + image.fixture + (image.light ? " light" : ""));
            TestEnv env(edition);
            MessaPOff w;
            w.ImageText = digitsOf(image);
            ASSERT_NO_THROW(w.DecodeOfflineImage(w.ImageText));
            w.ShowImageEditing();
            ASSERT_EQ(w.ImageClass, image.imageClass);
            ASSERT_EQ(w.ImageLight, image.light ? 1 : 0);

            // Each tab's layout names controls of that tab's page only.
            QHash<QString, int> tabOf;
            for (int t = 0; t < 18; ++t) {
                QList<ControlRef> refs;
                for (const LayoutRow& row : MessaPOff::TabLayout(t)) {
                    refs.append({ControlName(row.name, row.index)});
                    tabOf.insert(refs.back().name, t);
                }
                EXPECT_FALSE(refs.isEmpty()) << "tab " << t;
                EXPECT_NO_THROW(ControlBinder(w.Pages[t]).Check(refs)) << "tab " << t;
            }
            const ControlBinder controls(&w);
            EXPECT_NO_THROW(controls.Check(MessaPOff::ControlRefs()));

            // Every control the decoding fills is laid out on a tab, and
            // reads back by its name as the checks read it.
            const OfflineDecoding shown = w.ControlValues();
            for (const ControlRef& ref : decodedRefs(shown)) {
                SCOPED_TRACE(nameOf(ref));
                ASSERT_NO_THROW(controls.Check(std::span(&ref, 1)));
                ASSERT_TRUE(tabOf.contains(ref.name));
                EXPECT_TRUE(w.Pages[tabOf.value(ref.name)]->isAncestorOf(controls.Control(ref.name)));
            }
            for (const auto& f : OfflineBoxes(shown))
                EXPECT_EQ(OfflineValue(shown, f.Control), controls.Value(f.Control)) << nameOf(f.Control);
            for (const auto& f : OfflineLists(shown))
                EXPECT_EQ(OfflineValue(shown, f.Control), controls.Value(f.Control)) << nameOf(f.Control);
            for (const auto& f : OfflineCells(shown))
                EXPECT_EQ(OfflineValue(shown, f.Control), controls.Value(f.Control)) << nameOf(f.Control);
        }
}

TEST(OfflinePageRefs, AMisspeltNameFailsLoudly)
{
    TestEnv env("ZED");
    MessaPOff w;
    w.ImageText = OfflineFixture("SOEM");
    w.DecodeOfflineImage(w.ImageText);
    const ControlBinder controls(&w);
    const OfflineDecoding shown = w.ControlValues();

    // ValCut counts from 1; the lists have no index; Pomp has six rows.
    for (const ControlRef& wrong : {ControlRef{"ValCut(0)"}, ControlRef{"Valcut(1)"}, ControlRef{"StepCut(0)"},
                                    ControlRef{"ValCut(1)", 1, 0}}) {
        SCOPED_TRACE(nameOf(wrong));
        EXPECT_THROW(controls.Check(std::span(&wrong, 1)), UnknownControl);
    }
    EXPECT_THROW(controls.Value({"ValCutt(1)"}), UnknownControl) << "never read as 0";
    EXPECT_THROW(OfflineValue(shown, {"ValCutt(1)"}), UnknownControl) << "never read as 0";
    EXPECT_THROW(OfflineValue(shown, {"Pomp", 6, 0}), UnknownControl);

    // A layout row with no control stops the layout.
    const LayoutRow misspelt[] = {{"ValCutt", 1, 4380, 870, 1095, 300, 0}};
    EXPECT_THROW(ApplyLayout(w.Pages[1], misspelt), UnknownControl);
    // A control of another tab is not found on this one.
    const ControlRef elsewhere[] = {{"ValCom(0)"}};
    EXPECT_THROW(ControlBinder(w.Pages[1]).Check(elsewhere), UnknownControl);
}

} // namespace TAVO_TEST_FILE
} // namespace
