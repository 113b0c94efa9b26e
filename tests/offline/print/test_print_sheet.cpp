// The tuning sheet drawn on a recording device from an offline editor
// holding a decoded image: pages and footers by edition, each page's items
// (positions, texts, bold, measured columns, maps), a page that fails, the
// values as the window shows them, the long note, and the print command's
// destinations (no printer: a PDF file; the print dialog; F8).
#include "core/SharedProcs.h"
#include "core/Vb.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "support/RecordingPrinter.h"
#include "offline/print/SheetLayout.h"
#include "offline/print/TuningSheet.h"
#include "platform/Files.h"
#include "platform/Printer.h"
#include "platform/System.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace {
namespace TAVO_TEST_FILE {

namespace {

using Page = std::vector<Drawn>;

// Allowed difference in twips when comparing drawn positions; positions come from measured text
// widths and are doubles, while fixed coordinates such as rules and the footer's Y are compared
// exactly.
constexpr double Tolerance = 0.01;

// Text of a string id with its line breaks removed but not trimmed, so a label keeps its spacing
// and a value is expected right after it, as in L(302) followed by "FIAT".
QString L(int id)
{
    return StripLineBreaks(Txt(id));
}

// Section titles are compared trimmed and upper-cased, as T(580) and the others appear on the
// pages; page 1's title is the exception and is compared as L(322).
QString T(int id)
{
    return vb::Trim(L(id)).toUpper();
}

// The width in twips of `text` as the document measures it.
double measure(const QString& text, bool bold = false)
{
    // A fresh device and document on each call, so a bold setting from one measurement cannot
    // carry into the next.
    RecordingPrinter device;
    PrintDoc doc(&device, device.hooks());
    doc.SetFontBold(bold);
    return doc.TextWidth(text);
}

double textHeight()
{
    // Height of one line of text; the threshold table on page 2 lifts each T.P.S. breakpoint label
    // by half of it.
    RecordingPrinter device;
    PrintDoc doc(&device, device.hooks());
    return doc.TextHeight("X");
}

constexpr double PaperWidth = 11906; // A4 in twips, whole

// X expected for a centred title or footer: half the paper minus half the text width, less 200.
// For a text 1000 twips wide: 5953 - 500 - 200 = 5253.
double centred(const QString& text, bool bold)
{
    return PaperWidth / 2 - measure(text, bold) / 2 - 200;
}

// The window with a decoded image in the editing state and a vehicle card.
void openImage(MessaPOff& w, const QString& fixture)
{
    // Decoding fills the window's boxes from the fixture, and the editing view is shown before
    // printing. The card is then typed in so page 1 has known values: boxes 0 and 1 print bold
    // after their labels, box 7 is the note the long-note case replaces, and box 8 is the plate
    // that becomes the suggested PDF name.
    w.ImageText = OfflineFixture(fixture);
    w.DecodeOfflineImage(w.ImageText);
    w.ShowImageEditing();
    const char* card[9] = {"FIAT", "PUNTO 1.2", "1999", "176A8", "SEQ", "R90", "MX3", "short note", "AB123CD"};
    for (int k = 0; k < 9; ++k)
        w.Inf_Scheda[k]->setText(card[k]);
    w.SayText(QString()); // as a selection leaves it (the test folder has no archive)
}

std::vector<Page> print(MessaPOff& w, RecordingPrinter& device)
{
    // This overload takes the caller's device, so a caller can set a failure point or read the raw
    // log, whose entries include page breaks.
    PrintDoc doc(&device, device.hooks());
    PrintTuningSheetFrom(w, doc);
    return device.pages();
}

std::vector<Page> print(MessaPOff& w)
{
    RecordingPrinter device;
    return print(w, device);
}

// First text item equal to `text`, or null; used where presence alone matters.
const Drawn* findText(const Page& page, const QString& text)
{
    for (const Drawn& d : page)
        if (d.kind == Drawn::Text && d.text == text)
            return &d;
    return nullptr;
}

// First text item at `y` in drawing order; a negative `x`, the default, accepts any X.
const Drawn* textAtY(const Page& page, double y, double x = -1)
{
    for (const Drawn& d : page)
        if (d.kind == Drawn::Text && std::abs(d.y - y) < Tolerance && (x < 0 || std::abs(d.x - x) < Tolerance))
            return &d;
    return nullptr;
}

// Matches a line by its two end points in the order drawn, so a line drawn the other way does not
// match; the threshold table's checks try both directions.
bool hasLine(const Page& page, double x1, double y1, double x2, double y2)
{
    for (const Drawn& d : page)
        if (d.kind == Drawn::Line && std::abs(d.x - x1) < Tolerance && std::abs(d.y - y1) < Tolerance &&
            std::abs(d.x2 - x2) < Tolerance && std::abs(d.y2 - y2) < Tolerance)
            return true;
    return false;
}

// Y of each full-width horizontal rule, from X 100 to 11800, in drawing order; these rules
// separate the sections, so the list shows where each section begins.
std::vector<double> ruleYs(const Page& page)
{
    std::vector<double> ys;
    for (const Drawn& d : page)
        if (d.kind == Drawn::Line && d.x == 100 && d.x2 == 11800 && d.y == d.y2)
            ys.push_back(d.y);
    return ys;
}

// One expected text: its position in twips, the exact string and whether it is drawn bold, plain
// by default.
struct Item {
    double x, y;
    QString text;
    bool bold = false;
};

// Only the listed items are checked; other drawn items are ignored. An ASSERT failure returns from
// this helper only, so the rest of the list goes unchecked while the calling test carries on.
void expectItems(const Page& page, const std::vector<Item>& items, const std::string& where)
{
    for (const Item& it : items) {
        // The same text may stand twice on a page ("Type : NORMAL"): the one
        // on the item's line.
        const Drawn* d = nullptr;
        // Among equal texts, the one whose Y is closest to the expected Y wins; on a tie the first
        // found stays.
        for (const Drawn& candidate : page)
            if (candidate.kind == Drawn::Text && candidate.text == it.text &&
                (!d || std::abs(candidate.y - it.y) < std::abs(d->y - it.y)))
                d = &candidate;
        ASSERT_TRUE(d) << where << ": not printed: [" << it.text.toStdString() << "]";
        EXPECT_NEAR(d->x, it.x, Tolerance) << where << ": " << it.text.toStdString();
        EXPECT_NEAR(d->y, it.y, Tolerance) << where << ": " << it.text.toStdString();
        EXPECT_EQ(d->bold, it.bold) << where << ": " << it.text.toStdString();
    }
}

// Footer text: footer(2, 5) gives "Pag. 2 di 5".
QString footer(int page, int pages)
{
    return QStringLiteral("Pag. %1 di %2").arg(page).arg(pages);
}

// The map of `grid` drawn at (x0, y0): its frame and lines, and every
// non-empty cell 50 twips inside its corner.
void expectMap(const Page& page, const QTableWidget* grid, double x0, double y0, const std::string& where)
{
    // Map geometry: two columns of 1000 twips and rows of 330. With 4 rows at y0 = 1160, the
    // bottom edge is 1160 + 1320 = 2480.
    const int rows = grid->rowCount();
    const double bottom = y0 + 330 * rows;
    // The frame's four sides are expected top, right, bottom, left, each with its end points in
    // that order. Then come the column divider at x0 + 1000 and one line between each pair of
    // rows.
    EXPECT_TRUE(hasLine(page, x0, y0, x0 + 2000, y0)) << where;
    EXPECT_TRUE(hasLine(page, x0 + 2000, y0, x0 + 2000, bottom)) << where;
    EXPECT_TRUE(hasLine(page, x0 + 2000, bottom, x0, bottom)) << where;
    EXPECT_TRUE(hasLine(page, x0, bottom, x0, y0)) << where;
    EXPECT_TRUE(hasLine(page, x0 + 1000, y0, x0 + 1000, bottom)) << where;
    for (int r = 1; r < rows; ++r)
        EXPECT_TRUE(hasLine(page, x0, y0 + 330 * r, x0 + 2000, y0 + 330 * r)) << where << " row " << r;
    // Each cell's text sits 50 twips right of and below the cell's top-left corner. For a map at
    // (1000, 1160), cell (2, 1) is looked for at (1000 + 1000 + 50, 1160 + 660 + 50) = (2050,
    // 1870).
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < rows; ++r) {
            const QString text = grid->item(r, c)->text();
            const Drawn* d = textAtY(page, y0 + 330 * r + 50, x0 + 1000 * c + 50);
            // An empty cell must draw nothing at that spot, not even an empty string.
            if (text.isEmpty()) {
                EXPECT_FALSE(d) << where << " empty cell " << r << "," << c;
            } else {
                ASSERT_TRUE(d) << where << " cell " << r << "," << c;
                EXPECT_EQ(d->text, text);
            }
        }
}

} // namespace

TEST(TuningSheet, PagesAndFootersByEdition)
{
    // For each edition: the number of pages, and the Y of the settings page's last rule, which
    // moves down when the section headed T(659) is printed.
    struct Case {
        const char* edition;
        int pages;
        double lastSettingsRule;
    };
    // ZED has a fifth page, titled T(586). ZED and OEM reach the rule at 10270 and print T(659),
    // while the empty edition and LUMA stop at 7910 without it.
    for (const Case& c : {Case{"ZED", 5, 10270}, Case{"OEM", 4, 10270}, Case{"", 4, 7910}, Case{"LUMA", 4, 7910}}) {
        TestEnv env(c.edition);
        MessaPOff w;
        openImage(w, "AFTM");
        const int beeps = BeepCount();
        RecordingPrinter device;
        const std::vector<Page> pages = print(w, device);
        ASSERT_EQ(int(pages.size()), c.pages) << c.edition;
        // The log must not end with a page break, which would feed a blank sheet after the last
        // page.
        EXPECT_NE(device.log.back().kind, Drawn::PageBreak) << "no empty sheet at the end";
        for (int p = 0; p < c.pages; ++p) {
            // Each page's last item is its footer, numbered out of the edition's total, centred at
            // Y 15500 and not bold.
            const Drawn& last = pages[p].back();
            EXPECT_EQ(last.text, footer(p + 1, c.pages)) << c.edition;
            EXPECT_NEAR(last.x, centred(last.text, false), Tolerance);
            EXPECT_EQ(last.y, 15500);
            EXPECT_FALSE(last.bold);
        }
        // Page order by their first titles; the settings page is the last.
        std::vector<QString> titles = {L(322), T(580), T(583)};
        if (c.pages == 5)
            titles.push_back(T(586));
        titles.push_back(T(655));
        for (int p = 0; p < c.pages; ++p)
            EXPECT_EQ(pages[p].front().text, titles[p]) << c.edition << " page " << p + 1;
        EXPECT_EQ(ruleYs(pages.back()).back(), c.lastSettingsRule) << c.edition;
        // T(659) must be printed exactly when the last rule is at 10270.
        EXPECT_EQ(findText(pages.back(), T(659)) != nullptr, c.lastSettingsRule == 10270);
        // Success shows nothing.
        EXPECT_EQ(w.Segnalazione->text(), "");
        EXPECT_EQ(BeepCount(), beeps);
    }
}

TEST(TuningSheet, Page1CardCalibrationAndIdentification)
{
    // Fixture, edition and the code expected after the T(611) label. The OEM image gives
    // "A.B.CDE.12.R" under both the empty and ZED editions, and SOEM under OEM gives
    // "S.S.SSS.SS.S".
    struct Case {
        const char* fixture;
        const char* edition;
        const char* code;
    };
    for (const Case& c : {Case{"AFTM", "", "AFTM"}, Case{"SOEM", "OEM", "S.S.SSS.SS.S"},
                          Case{"OEM", "", "A.B.CDE.12.R"}, Case{"OEM", "ZED", "A.B.CDE.12.R"}}) {
        TestEnv env(c.edition);
        MessaPOff w;
        openImage(w, c.fixture);
        const Page page = print(w).front();
        const std::string where = std::string(c.fixture) + "/" + c.edition;

        const QString codeLabel = vb::Trim(Txt(611));
        // The code is drawn right after the trimmed label's width, rounded half to even: a width
        // of 1234.5 gives 100 + 1234.5 = 1334.5, drawn at 1334.
        const double codeX = vb::RoundHalfEven(100 + measure(codeLabel));
        const Drawn* code = textAtY(page, 10520, codeX);
        ASSERT_TRUE(code) << where;
        EXPECT_EQ(code->text, c.code) << where;
        expectItems(page, {{100, 10520, codeLabel}}, where);
        // With a one-line note, the page-1 rules are the same for every fixture and edition here;
        // the long-note case shows them moving.
        EXPECT_EQ(ruleYs(page), (std::vector<double>{2120, 5470, 8160, 10850})) << where;
    }

    TestEnv env;
    MessaPOff w;
    openImage(w, "OEM");
    const Page page = print(w).front();
    // The right column starts at the middle of the paper.
    const double half = PaperWidth / 2;
    // A calibration row reads "label : value", with the label trimmed and the value the box's text
    // as it stands.
    auto row = [](int id, const QLabel* value) { return vb::Trim(L(id)) + " : " + value->text(); };
    // Bold group headings carry two trailing blanks, and their rows start at the heading's X plus
    // its bold width, rounded half to even; a and c use the left column, b and d the right one.
    const double a = vb::RoundHalfEven(100 + measure(vb::Trim(L(241)) + "  ", true));
    const double b = vb::RoundHalfEven(half + measure(vb::Trim(L(245)) + "  ", true));
    const double c = vb::RoundHalfEven(100 + measure(vb::Trim(L(247).toUpper()) + "  ", true));
    const double d = vb::RoundHalfEven(half + measure(vb::Trim(L(252)).toUpper() + "  ", true));
    expectItems(page,
                {
                    {centred(L(322), true), 170, L(322), true},
                    {100, 500, L(302)},
                    {100 + measure(L(302)), 500, "FIAT", true},
                    {half, 500, L(303)},
                    {half + measure(L(303)), 500, "PUNTO 1.2", true},
                    {100, 800, L(304) + "1999"},
                    {half, 800, L(305) + "176A8"},
                    {100, 1130, L(306) + "SEQ"},
                    {half, 1130, L(307) + "R90"},
                    {100, 1460, L(308) + "MX3"},
                    {half + measure(L(329)), 1460, "AB123CD", true},
                    {100, 1790, L(309) + "short note"},
                    {centred(L(589).toUpper(), true), 2500, L(589).toUpper(), true},
                    {100, 2830, vb::Trim(L(241)) + "  ", true},
                    {a, 2830, row(242, w.TPSTar[0])},
                    {a, 3160, row(243, w.TPSTar[1])},
                    {a, 3490, row(244, w.TPSTar[2])},
                    {half, 2830, vb::Trim(L(245)) + "  ", true},
                    {b, 2830, row(246, w.GiriTar[0])},
                    {100, 4150, vb::Trim(L(247)).toUpper() + "  ", true},
                    {c, 4150, row(248, w.LambdaTar[0])},
                    {c, 5140, row(251, w.LambdaTar[3])},
                    {half, 4150, vb::Trim(L(252)).toUpper() + "  ", true},
                    {d, 4150, row(253, w.MotorinoTar[0])},
                    {centred(T(590), true), 5850, T(590), true},
                    {100, 6180, row(288, w.DatiTar[0])},
                    {100, 7830, vb::Trim(L(293)) + " : " + w.DatiTar[5]->text() + " " + w.DatiTar[6]->text()},
                    {centred(T(591), true), 8540, T(591), true},
                    {100, 8870, Txt(617) + w.InfCentra[0]->text()},
                    {100, 10190, Txt(616) + w.InfCentra[4]->text()},
                },
                "page 1");
    // Makes sure the identification row checked at 8870 carries a value, not just its label.
    EXPECT_FALSE(w.InfCentra[0]->text().isEmpty());
}

TEST(TuningSheet, Page2LambdaByClassAndMode)
{
    struct Case {
        const char* fixture;
        int mode; // -2: keep the decoded one
        std::vector<std::pair<int, double>> rows; // label id, Y
    };
    // AFTM prints five lambda rows and no mode row. SOEM first prints the mode, L(602) with the
    // combo's text. In mode 1 it drops rows 372 and 373 and resumes at 4500, below the threshold
    // table.
    const std::vector<Case> cases = {
        {"AFTM", -2, {{372, 500}, {373, 830}, {374, 1160}, {375, 1490}, {448, 1820}}},
        {"SOEM", 0, {{602, 500}, {372, 830}, {373, 1160}, {374, 1490}, {375, 1820}, {448, 2150}}},
        {"SOEM", 1, {{602, 500}, {374, 4500}, {375, 4830}, {448, 5160}}},
    };
    for (const Case& c : cases) {
        TestEnv env("ZED");
        MessaPOff w;
        openImage(w, c.fixture);
        // Choosing the mode in the combo, without saving, is enough to change the page.
        if (c.mode >= 0)
            w.ScelgoMAP->setCurrentIndex(c.mode);
        const Page page = print(w)[1];
        const std::string where = std::string(c.fixture) + " mode " + std::to_string(c.mode);
        std::vector<Item> items;
        // Label ids pick boxes: 372 and 373 take ValLam 0 and 1, 374 takes 2, 375 takes 3, and any
        // other id (448) takes 4; 602 takes the combo's text.
        for (auto [id, y] : c.rows) {
            QString value;
            switch (id) {
            case 602: value = w.ScelgoMAP->currentText(); break;
            case 372: value = w.ValLam[0]->text(); break;
            case 373: value = w.ValLam[1]->text(); break;
            default: value = w.ValLam[id == 374 ? 2 : id == 375 ? 3 : 4]->text();
            }
            items.push_back({100, y, L(id) + value});
        }
        items.push_back({centred(T(580), true), 170, T(580), true});
        expectItems(page, items, where);
        // Nothing else of the lambda section: no thresholds in map mode.
        int lambdaRows = 0;
        for (const Drawn& d : page)
            lambdaRows += d.kind == Drawn::Text && d.x == 100 && d.y > 170 && d.y < 5490 &&
                          !d.text.startsWith(L(593)) && !d.text.startsWith(L(592));
        EXPECT_EQ(lambdaRows, int(c.rows.size())) << where;
        // The rules stay at 5490, 8180 and 10540 in every mode, so the table does not push the
        // later sections down.
        EXPECT_EQ(ruleYs(page), (std::vector<double>{5490, 8180, 10540})) << where;
        // The cut-off's T.P.S. thresholds print from their boxes.
        expectItems(page,
                    {{100, 6200, L(376) + w.StepCut->currentText()},
                     {100, 7520, L(380) + w.ValCut[4]->text()},
                     {100, 7850, L(381) + w.ValCut[5]->text()},
                     {100, 10210, L(390) + w.ValMin[4]->text()}},
                    where);
    }

    // The threshold table of the map mode.
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "SOEM");
    // The SOEM fixture decodes into mode 1, the mode with the table.
    ASSERT_EQ(w.ScelgoMAP->currentIndex(), 1);
    const Page page = print(w)[1];
    for (double y : {1160, 1820, 2480, 3140, 3800})
        EXPECT_TRUE(hasLine(page, 2000, y, 6000, y) || hasLine(page, 6000, y, 2000, y)) << y;
    for (double x : {2000, 3000, 4000, 5000, 6000})
        EXPECT_TRUE(hasLine(page, x, 1160, x, 3800) || hasLine(page, x, 3800, x, 1160)) << x;
    const double h = textHeight();
    // The L(241) heading is centred on the table's left edge at X 2000; L(245) stands to the right
    // at (6100, 3900).
    std::vector<Item> items = {
        {2000 - measure(vb::Trim(L(241)), true) / 2, 830, vb::Trim(L(241)), true},
        {6100, 3900, vb::Trim(L(245)), true},
    };
    for (int j = 4; j >= 0; --j) {
        const double yj = 1160 + (4 - j) * 660;
        const Drawn* tps = textAtY(page, yj - h / 2, 1900 - measure(w.LabTPS[j]->text()));
        ASSERT_TRUE(tps) << "T.P.S. breakpoint " << j;
        EXPECT_EQ(tps->text, w.LabTPS[j]->text());
        if (j > 0) {
            EXPECT_TRUE(textAtY(page, yj + 110, 100) && textAtY(page, yj + 110, 100)->text == L(593));
            EXPECT_TRUE(textAtY(page, yj + 440, 100) && textAtY(page, yj + 440, 100)->text == L(592));
        }
    }
    // RPM breakpoint i is centred under the vertical line at 2000 + 1000 * i, at Y 4130.
    for (int i = 0; i < 5; ++i) {
        const Drawn* rpm = textAtY(page, 4130, 2000 + 1000 * i - measure(w.LabRPM[i]->text()) / 2);
        ASSERT_TRUE(rpm) << "RPM breakpoint " << i;
        EXPECT_EQ(rpm->text, w.LabRPM[i]->text());
    }
    expectItems(page, items, "table");
    // Cell 4i + v: RPM band i across, T.P.S. band v from the bottom.
    struct Cell {
        double x, y;
        int index;
    };
    // X 2050 is RPM band 0 and Y 1160 the top band, v = 3, so index 3. X 5050 and Y 3140 give band
    // 3 and v = 0, so index 12. X 3050 and Y 1820 give band 1 and v = 2, so index 6. Lean values
    // come from T_LamInf at Y + 110, rich values from T_LamSup at Y + 440.
    for (const Cell& cell : {Cell{2050, 1160, 3}, Cell{5050, 3140, 12}, Cell{3050, 1820, 6}}) {
        const Drawn* lean = textAtY(page, cell.y + 110, cell.x);
        const Drawn* rich = textAtY(page, cell.y + 440, cell.x);
        ASSERT_TRUE(lean && rich) << cell.index;
        EXPECT_EQ(lean->text, w.T_LamInf[cell.index]->text());
        EXPECT_EQ(rich->text, w.T_LamSup[cell.index]->text());
    }
}

TEST(TuningSheet, Page3FullLoadCases)
{
    struct Case {
        int conf, funz;
        std::vector<std::pair<int, double>> rows; // label id, Y (393/394 T.P.S., 396/397 lambda)
        double tpsMapTop, stepMapTop;             // 0: no map
    };
    // Index 0 prints the values as rows, and 1 prints the map instead, starting at 1160. With both
    // maps, the step map starts at 4460 below the T.P.S. map; with only the T.P.S. map, the lambda
    // rows move down to 4460. With no entry chosen, both maps print.
    const std::vector<Case> cases = {
        {0, 0, {{393, 1160}, {394, 1490}, {396, 1820}, {397, 2150}}, 0, 0},
        {1, 0, {{396, 4460}, {397, 4790}}, 1160, 0},
        {0, 1, {{393, 1160}, {394, 1490}}, 0, 1820},
        {1, 1, {}, 1160, 4460},
        {-1, -1, {}, 1160, 4460}, // no entry chosen: the maps
    };
    for (const Case& c : cases) {
        TestEnv env;
        MessaPOff w;
        openImage(w, "AFTM");
        w.PCConf->setCurrentIndex(c.conf);
        w.PCFunz->setCurrentIndex(c.funz);
        const Page page = print(w)[2];
        const std::string where = "PCConf " + std::to_string(c.conf) + ", PCFunz " + std::to_string(c.funz);
        // With no entry chosen, the label prints with nothing after it.
        std::vector<Item> items = {{100, 500, L(391) + (c.conf < 0 ? QString() : w.PCConf->currentText())},
                                   {100, 830, L(392) + (c.funz < 0 ? QString() : w.PCFunz->currentText())}};
        for (auto [id, y] : c.rows)
            items.push_back({100, y, L(id) + w.ValPC[id <= 394 ? id - 391 : id - 392]->text()});
        expectItems(page, items, where);
        int rowsAbove = 0, mapLines = 0;
        for (const Drawn& d : page) {
            // Counts plain rows and lines above the first rule at 7760; the expected count is 13
            // lines per map and no other line there.
            rowsAbove += d.kind == Drawn::Text && d.x == 100 && d.y > 830 && d.y < 7760;
            mapLines += d.kind == Drawn::Line && d.y < 7760;
        }
        EXPECT_EQ(rowsAbove, int(c.rows.size())) << where;
        EXPECT_EQ(mapLines, (c.tpsMapTop ? 13 : 0) + (c.stepMapTop ? 13 : 0)) << where;
        if (c.tpsMapTop)
            expectMap(page, w.Giri_TPS, 1000, c.tpsMapTop, where + " RPM-T.P.S.");
        if (c.stepMapTop)
            expectMap(page, w.Giri_STEP, 1000, c.stepMapTop, where + " RPM-STEP");
        // The rules stay at 7760, 12100 and 13470 whichever rows or maps print.
        EXPECT_EQ(ruleYs(page), (std::vector<double>{7760, 12100, 13470})) << where;
    }

    // Pumping and over-revs: units, the pump map after its label.
    TestEnv env;
    MessaPOff w;
    openImage(w, "AFTM");
    w.Pomp->item(3, 1)->setText(""); // an empty cell leaves its frame empty
    const Page page = print(w)[2];
    // Two pumping rows carry L(417) after three blanks. The pump map's label L(414) is a text of
    // its own, and the map starts after its width plus 100, on the label's line at 9790.
    expectItems(page,
                {{centred(T(584), true), 8140, T(584), true},
                 {100, 8470, L(410) + w.ValPmp[0]->text()},
                 {100, 8800, L(411) + w.ValPmp[1]->text() + "   " + L(417)},
                 {100, 9130, L(412) + w.ValPmp[2]->text() + "   " + L(417)},
                 {100, 9460, L(413) + w.TipoPomp->currentText()},
                 {100, 9790, L(414)},
                 {centred(T(585), true), 12480, T(585), true},
                 {100, 12810, L(422) + w.ValFG[0]->text()},
                 {100, 13140, L(423) + w.ValFG[1]->text()}},
                "pumping");
    EXPECT_EQ(L(417), "s/10");
    expectMap(page, w.Pomp, measure(L(414)) + 100, 9790, "pump map");
}

TEST(TuningSheet, Page4SelfAdaptivityAbsentStillListsTenValues)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    // Index 0 of TipoAA shows Txt(630), the text expected on the type row at 3900.
    w.TipoAA->setCurrentIndex(0);
    ASSERT_EQ(w.TipoAA->currentText(), Txt(630));
    const Page page = print(w)[3];
    std::vector<Item> items = {{centred(T(586), true), 170, T(586), true},
                               {centred(T(587), true), 1870, T(587), true},
                               {centred(T(588), true), 3570, T(588), true},
                               {100, 3900, L(633) + Txt(630)}};
    // Three rows each, 330 apart: labels 621 to 623 from Y 500 and labels 625 to 627 from Y 2200.
    for (int k = 0; k < 3; ++k) {
        items.push_back({100, 500.0 + 330 * k, L(621 + k) + w.ValFreq[k]->text()});
        items.push_back({100, 2200.0 + 330 * k, L(625 + k) + w.ValStechio[k]->text()});
    }
    // The ten values of boxes 1 to 10, under labels 634 to 643, are listed even with the type set
    // to Txt(630).
    for (int k = 1; k <= 10; ++k)
        items.push_back({100, 3900.0 + 330 * k, L(633 + k) + w.ValAuto[k]->text()});
    expectItems(page, items, "page 4");
    EXPECT_EQ(ruleYs(page), (std::vector<double>{1490, 3190, 7530}));
    // Nothing else is drawn: 4 + 6 + 10 = 20 items, plus three rules and the footer, make 24
    // entries.
    EXPECT_EQ(page.size(), items.size() + 3 + 1) << "the items, three rules and the footer";
}

TEST(TuningSheet, Page5TankOrderUnitsAndEditionItems)
{
    TestEnv env("OEM");
    MessaPOff w;
    openImage(w, "AFTM");
    for (int k = 0; k < 7; ++k)
        w.ValSerb[k]->setText(QStringLiteral("    T%1").arg(k)); // tells the boxes apart
    // Index 1 of ConfR reads "NC1/NC2", printed after L(437).
    w.ConfR->setCurrentIndex(1);
    ASSERT_EQ(w.ConfR->currentText(), "NC1/NC2");
    const Page page = print(w).back();
    std::vector<Item> items = {
        {centred(T(655), true), 170, T(655), true},
        {100, 500, L(424) + w.ValCom[0]->text()},
        {100, 1160, L(426) + w.ValCom[2]->text() + "   " + L(429)},
        {100, 1490, L(427) + w.ValCom[3]->text() + "   " + L(430)},
        {100, 1820, L(428) + w.ValCom[4]->text() + "   " + L(430)},
        {100, 2860, L(431) + w.TipoTPS->currentText()},
        {100, 3190, L(432) + w.Adatta->currentText()},
        {100, 4230, L(437) + "NC1/NC2"},
        {100, 4560, L(438) + w.ValEMU[1]->text()},
        {centred(T(659), true), 8290, T(659), true},
        {100, 8620, L(646) + w.ValRCO[0]->text()},
        {centred(T(660), true), 9280, T(660), true},
        {100, 9610, L(650) + w.ValInibiz[0]->text()},
        {100, 9940, L(651) + w.ValInibiz[1]->text()},
    };
    // Tank rows print ValSerb boxes 0 and 1, then boxes 6 down to 2: label 441 shows box 6 and
    // label 445 shows box 2, in rows 330 apart from 5600.
    const int order[7] = {0, 1, 6, 5, 4, 3, 2};
    for (int k = 0; k < 7; ++k)
        items.push_back({100, 5600.0 + 330 * k, L(439 + k) + QStringLiteral("    T%1").arg(order[k])});
    expectItems(page, items, "settings page");
    // These are the units appended after three blanks to the rows at 1160, 1490 and 1820.
    EXPECT_EQ(L(429), "s/10");
    EXPECT_EQ(L(430), "s");
    // Under OEM the settings page has six rules, the last at 10270 after the T(660) section.
    EXPECT_EQ(ruleYs(page), (std::vector<double>{2150, 3520, 4890, 7910, 8950, 10270}));
    // OEM prints four pages, so the settings page's footer reads "Pag. 4 di 4".
    EXPECT_EQ(page.back().text, footer(4, 4));
}

TEST(TuningSheet, FailedPageEndsWithoutFooterAndTheJobGoesOn)
{
    // At a row half-way down page 2, and at its very first item.
    for (const bool first : {false, true}) {
        TestEnv env;
        MessaPOff w;
        openImage(w, "AFTM");
        RecordingPrinter device;
        // failAt names the text at which the device fails: either page 2's title or the cut-off
        // row L(378) with box 2.
        device.failAt = first ? T(580) : L(378) + w.ValCut[2]->text();
        const int beeps = BeepCount();
        const std::vector<Page> pages = print(w, device);
        // The job goes on: four pages still come out, and pages 1, 3 and 4 keep their items and
        // their footers numbered out of four.
        ASSERT_EQ(pages.size(), 4u) << first;
        const Page& two = pages[1];
        // A failure at the title leaves page 2 empty. A failure further down leaves the page
        // ending at the row before, L(377) with box 1, so the failing text itself is not drawn.
        if (first) {
            EXPECT_TRUE(two.empty());
        } else {
            ASSERT_FALSE(two.empty());
            EXPECT_EQ(two.back().text, L(377) + w.ValCut[1]->text()) << "ends at the failure";
        }
        // The failed page gets no footer.
        for (const Drawn& d : two)
            EXPECT_FALSE(d.text.startsWith("Pag. "));
        EXPECT_EQ(pages[0].back().text, footer(1, 4));
        EXPECT_EQ(pages[2].back().text, footer(3, 4));
        EXPECT_EQ(pages[2].front().text, T(583));
        EXPECT_EQ(pages[3].back().text, footer(4, 4));
        // The failure is reported with one message and one beep for the whole job.
        EXPECT_EQ(w.Segnalazione->text(), "Printing: interrupted!");
        EXPECT_EQ(BeepCount(), beeps + 1);
    }
}

TEST(TuningSheet, PrintsTheWindowAsItStandsAndRepeats)
{
    TestEnv env("ZED");
    MessaPOff w;
    openImage(w, "AFTM");
    // Kept to show that the typed value was absent before the edits.
    const std::vector<Page> before = print(w);

    // Edits typed and not saved, a combo changed and a map cell.
    w.ValFG[0]->setText("    7777");
    w.TipoPomp->setCurrentIndex(1 - w.TipoPomp->currentIndex());
    w.Pomp->item(2, 0)->setText("    9999");
    w.Inf_Scheda[0]->setText("LANCIA");
    // Two prints in a row into separate devices: the first must not change anything the second
    // draws.
    RecordingPrinter first, second;
    const std::vector<Page> pages = print(w, first);
    print(w, second);
    EXPECT_TRUE(findText(pages[2], L(422) + "    7777"));
    EXPECT_TRUE(findText(pages[2], L(413) + w.TipoPomp->currentText()));
    EXPECT_TRUE(findText(pages[2], "    9999"));
    EXPECT_TRUE(findText(pages[0], "LANCIA"));
    EXPECT_FALSE(findText(before[2], L(422) + "    7777"));

    // Same number of entries, and each entry equal in kind, text, both points and bold.
    ASSERT_EQ(first.log.size(), second.log.size());
    for (size_t i = 0; i < first.log.size(); ++i) {
        const Drawn &a = first.log[i], &b = second.log[i];
        EXPECT_TRUE(a.kind == b.kind && a.text == b.text && a.x == b.x && a.y == b.y && a.x2 == b.x2 &&
                    a.y2 == b.y2 && a.bold == b.bold)
            << "item " << i;
    }
}

TEST(TuningSheet, LongNoteWrapsAndPage1MovesDown)
{
    TestEnv env;
    MessaPOff w;
    openImage(w, "OEM");
    QString note;
    // Builds "word00 word01 ...", seven characters per word with the number padded to two digits,
    // until there are 300 characters. 43 words make 301, and left(300) drops the final blank, so
    // the note ends on "word42".
    for (int k = 0; note.size() < 300; ++k)
        note += QStringLiteral("word%1 ").arg(k, 2, 10, QChar('0'));
    note = note.left(300);
    w.Inf_Scheda[7]->setText(note);
    const Page page = print(w).front();

    QStringList lines;
    // Reads the wrapped note line by line at X 100 from Y 1790, 330 apart, until a line is
    // missing; each line must fit in 11700 twips.
    for (int k = 0;; ++k) {
        const Drawn* line = textAtY(page, 1790 + 330 * k, 100);
        if (!line)
            break;
        EXPECT_LE(measure(line->text), 11700) << k;
        lines << line->text;
    }
    ASSERT_GE(lines.size(), 3);
    // Wrapping splits only at blanks and drops them at the breaks, so joining the lines with one
    // blank gives back the label and the note.
    EXPECT_EQ(lines.join(' '), L(309) + note.trimmed());
    // Each extra line pushes the rest of page 1 down by 330: with three lines, the first rule
    // moves from 2120 to 2780, while the footer stays at 15500.
    const double down = 330 * (lines.size() - 1);
    EXPECT_EQ(ruleYs(page), (std::vector<double>{2120 + down, 5470 + down, 8160 + down, 10850 + down}));
    expectItems(page,
                {{centred(L(589).toUpper(), true), 2500 + down, L(589).toUpper(), true},
                 {100, 10520 + down, vb::Trim(Txt(611))},
                 {centred(footer(1, 4), false), 15500, footer(1, 4)}},
                "moved down");

    // A word wider than the line stays whole.
    RecordingPrinter device;
    PrintDoc doc(&device, device.hooks());
    const QString longWord(200, 'W');
    // A word wider than the line gets a line of its own; the blanks at the breaks are dropped, but
    // the one inside "Notes :" is kept.
    const QStringList wrapped = sheet::WrapAtBlanks(doc, "Notes : " + longWord + " end", 11700);
    EXPECT_EQ(wrapped, (QStringList{"Notes :", longWord, "end"}));
    // A text that fits comes back unchanged, outer blanks included.
    EXPECT_EQ(sheet::WrapAtBlanks(doc, "  fits  ", 11700), QStringList{"  fits  "});
}

TEST(TuningSheet, NoPrinterOffersAPdfFile)
{
    TestEnv env;
    MessaPOff w;
    openImage(w, "AFTM");
    QString suggested;
    QString answer = env.path("sheet");
    // The first hook returns 0, which sends the job to the PDF path: the print dialog must not be
    // called. The file dialog returns `answer` by reference, so later steps can change the reply.
    SetPrintDestinationDialogs({[] { return 0; }, [](QPrinter&, QWidget*) {
                                    ADD_FAILURE() << "no print dialog without a printer";
                                    return false;
                                },
                                [&](QWidget*, const QString& offered) {
                                    suggested = offered;
                                    return answer;
                                }});
    int beeps = BeepCount();
    // Clicking Stampa runs the job; a saved PDF also beeps once and is named in the Txt(810)
    // message.
    w.Stampa->click();
    EXPECT_EQ(BeepCount(), beeps + 1);
    expectNamesFile(RoomOf(w.Segnalazione), w.Segnalazione->text(), Txt(810), env.path("sheet.pdf"), 0);
    // The offered name is the plate typed in card box 8, with ".pdf" added.
    EXPECT_TRUE(suggested.endsWith("/AB123CD.pdf")) << suggested.toStdString();
    QFile pdf(env.path("sheet.pdf"));
    // "sheet" had no extension, so ".pdf" was added.
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << "\".pdf\" added";
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    pdf.close();

    // A name that has the extension keeps it; a cancelled dialog prints nothing.
    answer = env.path("other.PDF");
    w.Stampa->click();
    EXPECT_TRUE(QFile::exists(env.path("other.PDF")));
    EXPECT_FALSE(QFile::exists(env.path("other.PDF.pdf")));
    // An empty answer stands for a cancelled dialog: nothing prints, and a message and a beep
    // report that there is no printer.
    answer.clear();
    beeps = BeepCount();
    w.Stampa->click();
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(w.Segnalazione->text(), "No printer available!");

    // A file that cannot be written: the job ends and names it, with the
    // cause.
    answer = env.path("missing/folder/sheet.pdf");
    w.Stampa->click();
    // The message names the path, with files::kPathNotFound passed as the cause.
    expectNamesFile(RoomOf(w.Segnalazione), w.Segnalazione->text(), "Tuning sheet not saved in %1!", answer,
                    files::kPathNotFound);
    EXPECT_FALSE(QFile::exists(answer));
}

TEST(TuningSheet, F8OpensThePrintDialog)
{
    TestEnv env;
    MessaPOff w;
    openImage(w, "AFTM");
    int dialogs = 0;
    bool accept = false;
    // With 2 from the first hook, the print dialog is used. It gets the window as parent and, when
    // accepted, sends the output to a PDF file so the writing can be checked.
    SetPrintDestinationDialogs({[] { return 2; },
                                [&](QPrinter& printer, QWidget* parent) {
                                    ++dialogs;
                                    EXPECT_EQ(parent, &w);
                                    printer.setOutputFormat(QPrinter::PdfFormat);
                                    printer.setOutputFileName(env.path("chosen.pdf"));
                                    return accept;
                                },
                                [](QWidget*, const QString&) {
                                    ADD_FAILURE() << "no file dialog with a printer";
                                    return QString();
                                }});
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(dialogs, 1);
    // A cancelled dialog prints nothing; accepting writes the file and shows the same Txt(810)
    // message as the PDF path.
    EXPECT_FALSE(QFile::exists(env.path("chosen.pdf"))) << "Cancel prints nothing";
    accept = true;
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(QFile::exists(env.path("chosen.pdf")));
    expectNamesFile(RoomOf(w.Segnalazione), w.Segnalazione->text(), Txt(810), env.path("chosen.pdf"), 0);

    // Not in the vehicle choice, where the button is off.
    w.ShowVehicleChoice();
    QTest::keyClick(&w, Qt::Key_F8);
    EXPECT_EQ(dialogs, 2);
}

} // namespace TAVO_TEST_FILE
} // namespace
