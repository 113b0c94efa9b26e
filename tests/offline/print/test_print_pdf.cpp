// The tuning sheet as a PDF file through the printer layer: pages by
// edition, A4 portrait, footers and texts read back with the poppler tools,
// the sheet placed within the page's margins; from the window, a file that
// is written whole or not at all, the question about an existing sheet and
// the status after a job.
#include "core/SharedProcs.h"
#include "platform/Files.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"
#include "platform/System.h"
#include "support/RecordingPrinter.h"
#include "support/TestEnv.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <cmath>
#include <QTransform>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

// The output of a poppler tool (tools/packages.txt: poppler-utils).
QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfInfo(const QString& file, const QString& field)
{
    const QRegularExpression line("^" + QRegularExpression::escape(field) + ":\\s*(.*)$",
                                  QRegularExpression::MultilineOption);
    return line.match(run("pdfinfo", {file})).captured(1).trimmed();
}

QString pageText(const QString& file, int page)
{
    const QString p = QString::number(page);
    return run("pdftotext", {"-f", p, "-l", p, "-layout", file, "-"});
}

void openImage(MessaPOff& w)
{
    w.ImageText = OfflineFixture("OEM");
    w.DecodeOfflineImage(w.ImageText);
    w.ShowImageEditing();
    w.Inf_Scheda[0]->setText("FIAT");
    w.Inf_Scheda[8]->setText("AB123CD");
    w.SayText(QString()); // as a selection leaves it (the test folder has no archive)
}

QString printPdf(const TestEnv& env, const char* edition)
{
    MessaPOff w;
    openImage(w);
    const QString file = env.path(QStringLiteral("sheet-%1.pdf").arg(edition));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    PrintDoc doc(&printer);
    PrintTuningSheetFrom(w, doc);
    SCOPED_TRACE(edition);
    expectNamesFile(RoomOf(w.Segnalazione), w.Segnalazione->text(), Txt(810), file, 0);
    return file;
}

// The whole status text is shown: it fits its label.
void expectFits(const QLabel* label)
{
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << label->text().toStdString();
}

// Where a page is inked, in millimetres from the paper's edges (left, top,
// right, bottom), from what the page draws: each rule with its width and
// square caps (read as poppler's cairo output gives it, in points) and each
// word's box. A rendering would not do: a reader draws a rule thinner than
// its dots one dot wide, snapped to its grid, half a dot off either way.
struct Ink {
    double left = 1e9, top = 1e9, right = 1e9, bottom = 1e9;
};
Ink inkOf(const TestEnv& env, const QString& file, int page)
{
    const QString p = QString::number(page);
    const QString svgFile = env.path("page-" + p + ".svg");
    run("pdftocairo", {"-svg", "-f", p, "-l", p, file, svgFile});
    QFile svg(svgFile);
    if (!svg.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "page " << page << " not drawn";
        return {};
    }
    const QString drawing = QString::fromUtf8(svg.readAll());
    const QString words = run("pdftotext", {"-f", p, "-l", p, "-bbox", file, "-"});
    // The paper, in points (pdfinfo gives them unrounded).
    const QRegularExpression pageSize("size:\\s*([0-9.]+) x ([0-9.]+) pts");
    const QRegularExpressionMatch size = pageSize.match(run("pdfinfo", {"-f", p, "-l", p, file}));
    if (!size.hasMatch()) {
        ADD_FAILURE() << "page " << page << " has no size";
        return {};
    }
    const double width = size.captured(1).toDouble(), height = size.captured(2).toDouble();
    Ink ink;
    const auto take = [&](QPointF point) { // in points
        const double mm = 25.4 / 72;
        ink.left = std::min(ink.left, point.x() * mm);
        ink.top = std::min(ink.top, point.y() * mm);
        ink.right = std::min(ink.right, (width - point.x()) * mm);
        ink.bottom = std::min(ink.bottom, (height - point.y()) * mm);
    };
    const QRegularExpression rule(
        "<path style=\"[^\"]*stroke-width:([0-9.]+);[^\"]*\" d=\"M ([-0-9.]+) ([-0-9.]+) L ([-0-9.]+) ([-0-9.]+) \" "
        "transform=\"matrix\\(([^)]*)\\)\"");
    int rules = 0;
    for (auto it = rule.globalMatch(drawing); it.hasNext(); ++rules) {
        const QRegularExpressionMatch m = it.next();
        const QStringList t = m.captured(6).split(',');
        const QTransform toPage(t[0].toDouble(), t[1].toDouble(), t[2].toDouble(), t[3].toDouble(), t[4].toDouble(),
                                t[5].toDouble());
        const QPointF a(m.captured(2).toDouble(), m.captured(3).toDouble());
        const QPointF b(m.captured(4).toDouble(), m.captured(5).toDouble());
        const double half = m.captured(1).toDouble() / 2;
        const QPointF d = b - a;
        const double length = std::hypot(d.x(), d.y());
        const QPointF u = length > 0 ? d / length * half : QPointF(half, 0);
        const QPointF n = length > 0 ? QPointF(-u.y(), u.x()) : QPointF(0, half);
        for (const QPointF& corner : {a - u - n, a - u + n, b + u - n, b + u + n})
            take(toPage.map(corner));
    }
    EXPECT_GT(rules, 0) << "page " << page;
    const QRegularExpression word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">");
    for (auto it = word.globalMatch(words); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        take({m.captured(1).toDouble(), m.captured(2).toDouble()});
        take({m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return ink;
}

} // namespace

TEST(TuningSheetPdf, PagesAndFootersByEdition)
{
    struct Case {
        const char* edition;
        int pages;
    };
    for (const Case& c : {Case{"ZED", 5}, Case{"OEM", 4}, Case{"", 4}}) {
        TestEnv env(c.edition);
        const QString file = printPdf(env, c.edition);
        EXPECT_EQ(pdfInfo(file, "Pages"), QString::number(c.pages)) << c.edition;
        EXPECT_TRUE(pdfInfo(file, "Page size").contains("(A4)")) << pdfInfo(file, "Page size").toStdString();
        for (int p = 1; p <= c.pages; ++p)
            EXPECT_TRUE(pageText(file, p).contains(QStringLiteral("Pag. %1 di %2").arg(p).arg(c.pages)))
                << c.edition << " page " << p;
        const QString first = pageText(file, 1);
        EXPECT_TRUE(first.contains("FIAT"));
        EXPECT_TRUE(first.contains("A.B.CDE.12.R"));
        EXPECT_TRUE(pageText(file, c.pages).contains(StripLineBreaks(Txt(658)).trimmed().toUpper()));
    }
}

TEST(TuningSheetPdf, SheetSitsWithinTheMarginsScaledEvenly)
{
    TestEnv env;
    const QString file = printPdf(env, "");
    // Every page keeps at least 5 mm of paper on every side, the rules'
    // width included (a thousandth of a millimetre for the rounding of the
    // numbers read back); the widest page comes to the margin on the right,
    // so the drawing is not made smaller than it must.
    double nearestRight = 1e9;
    for (int page = 1; page <= 4; ++page) {
        const Ink ink = inkOf(env, file, page);
        for (double side : {ink.left, ink.top, ink.right, ink.bottom})
            EXPECT_GE(side, PdfMarginMm - 0.001) << "page " << page << ": " << ink.left << " " << ink.top << " "
                                                << ink.right << " " << ink.bottom;
        nearestRight = std::min(nearestRight, ink.right);
    }
    EXPECT_LT(nearestRight, PdfMarginMm + 0.01);

    // The footer's corner, 15500 twips down and left of the middle by half
    // its text and 200 twips, lands where one even scale from the margin
    // puts it, both across and down.
    const QString boxes = run("pdftotext", {"-f", "2", "-l", "2", "-bbox", file, "-"});
    const QRegularExpression word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">Pag\\.</word>");
    const QRegularExpressionMatch m = word.match(boxes);
    ASSERT_TRUE(m.hasMatch()) << boxes.toStdString();
    QPrinter measureOn(QPrinter::HighResolution);
    measureOn.setOutputFormat(QPrinter::PdfFormat);
    measureOn.setOutputFileName(env.path("unused.pdf"));
    PrintDoc measure(&measureOn);
    const double margin = PdfMarginMm * 72 / 25.4; // points
    const double x = (11906 / 2.0 - measure.TextWidth("Pag. 2 di 4") / 2 - 200) / 20;
    const double y = 15500 / 20.0;
    const double scaleAcross = (m.captured(1).toDouble() - margin) / x;
    const double scaleDown = (m.captured(2).toDouble() - margin) / y;
    EXPECT_NEAR(scaleAcross, scaleDown, 0.005);
    EXPECT_LE(scaleDown, 1.0);
    EXPECT_GE(scaleDown, (595.0 - 2 * margin) / 595.0) << "no smaller than the paper's width needs";
}

TEST(TuningSheetPdf, TextReadsBackAsTyped)
{
    TestEnv env("ZED");
    const QString file = printPdf(env, "ZED");
    QString all;
    for (int page = 1; page <= 5; ++page)
        all += pageText(file, page);
    EXPECT_TRUE(all.contains("fi") || all.contains("ff")) << "the sheet has letters that could join";
    const QRegularExpression ligature(QStringLiteral("[\\x{FB00}-\\x{FB06}]"));
    EXPECT_FALSE(all.contains(ligature)) << all.toStdString();
}

// A modal window the click opens, answered as the technician does: `step`
// runs once the window is up (waited for, not timed).
template <typename Modal>
void whenShown(std::function<void(Modal*)> step)
{
    Later([step] {
        Modal* modal = nullptr;
        const bool shown = WaitFor(
            [&] {
                modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
                return modal && modal->isVisible();
            },
            20000);
        if (!shown) {
            ADD_FAILURE() << "the window did not open";
            return;
        }
        step(modal);
    });
}

TEST(TuningSheetPdf, NameWithoutSuffixAsksAboutTheExistingSheet)
{
    TestEnv env;
    MessaPOff w;
    openImage(w);
    SetPrintDestinationDialogs({[] { return 0; }, {}, {}});
    const ExpectDialogs fileDialog;
    env.writeFile("sheet.pdf", "the sheet of last week");
    env.writeFile("sheet.v2", "not a sheet");

    // Typed without ".pdf": the question names "sheet.pdf"; No keeps the
    // dialog open, Esc leaves it, and nothing is written.
    QString asked;
    const auto typeName = [&](const QString& name, QMessageBox::StandardButton answer) {
        whenShown<QFileDialog>([&asked, name, answer](QFileDialog* dialog) {
            // The dialog is the active window, its name field has the focus
            // (without it the dialog rewrites the name as it is typed).
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            QWidget* edit = dialog->focusWidget();
            ASSERT_TRUE(qobject_cast<QLineEdit*>(edit));
            ASSERT_TRUE(WaitFor([edit] { return edit->hasFocus(); }, 20000));
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, name);
            whenShown<QMessageBox>([&asked, answer](QMessageBox* question) {
                asked = question->text();
                QTest::mouseClick(question->button(answer), Qt::LeftButton);
            });
            QTest::keyClick(edit, Qt::Key_Return);
            if (answer == QMessageBox::No) {
                EXPECT_TRUE(dialog->isVisible());
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
            }
        });
        w.Stampa->click();
    };
    typeName(env.path("sheet"), QMessageBox::No);
    EXPECT_TRUE(asked.contains("sheet.pdf")) << asked.toStdString();
    EXPECT_EQ(env.readFile("sheet.pdf"), "the sheet of last week");
    EXPECT_EQ(w.Segnalazione->text(), Txt(662));

    // Yes replaces it with the new sheet.
    asked.clear();
    typeName(env.path("sheet"), QMessageBox::Yes);
    EXPECT_TRUE(asked.contains("sheet.pdf")) << asked.toStdString();
    EXPECT_TRUE(env.readFile("sheet.pdf").startsWith("%PDF-"));
    expectNamesFile(RoomOf(w.Segnalazione), w.Segnalazione->text(), Txt(810), env.path("sheet.pdf"), 0);

    // Another suffix: ".pdf" follows it, and "sheet.v2" itself stays.
    asked.clear();
    env.writeFile("sheet.v2.pdf", "older");
    typeName(env.path("sheet.v2"), QMessageBox::No);
    EXPECT_TRUE(asked.contains("sheet.v2.pdf")) << asked.toStdString();
    EXPECT_EQ(env.readFile("sheet.v2.pdf"), "older");
    EXPECT_EQ(env.readFile("sheet.v2"), "not a sheet");
    SetPrintDestinationDialogs({});
}

TEST(TuningSheetPdf, DiskFullKeepsTheEarlierSheetAndSaysSo)
{
    TestEnv env;
    MessaPOff w;
    openImage(w);
    const QString file = env.path("AB123CD.pdf");
    const QByteArray earlier = "%PDF- the sheet printed last week, whole";
    env.writeFile("AB123CD.pdf", earlier);
    SetPrintDestinationDialogs({[] { return 0; }, {}, [&](QWidget*, const QString&) { return file; }});

    // No file may grow past 4 KiB while the sheet is saved: the disk is
    // full for it (the signal would end the test instead of failing the write).
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = before;
    full.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    const int beeps = BeepCount();
    w.Stampa->click();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(BeepCount(), beeps + 2) << "no printer, then the failure";
    // The sheet not saved, named with the cause (the file-size limit is no
    // full disk).
    expectNamesFile(RoomOf(w.Segnalazione), w.Segnalazione->text(), Txt(874), file, files::kFileErrorOther);
    expectFits(w.Segnalazione);
    EXPECT_EQ(env.readFile("AB123CD.pdf"), earlier);
    EXPECT_EQ(QDir(env.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"AB123CD.pdf"})
        << "no partial file left";

    // With room again the same job succeeds and the failure text goes.
    w.Stampa->click();
    EXPECT_TRUE(env.readFile("AB123CD.pdf").size() > 4096);
    expectNamesFile(RoomOf(w.Segnalazione), w.Segnalazione->text(), Txt(810), file, 0);
    expectFits(w.Segnalazione);
    SetPrintDestinationDialogs({});
}

TEST(TuningSheetPdf, StatusAfterAGoodJob)
{
    TestEnv env;
    MessaPOff w;
    openImage(w);
    // A path too long for the label is shortened in its middle: the start
    // of the text and the file's name stay readable.
    const QString deep = env.path(QString("a-long-folder-name-of-the-workshop/").repeated(6));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString file = deep + "AB123CD.pdf";
    SetPrintDestinationDialogs({[] { return 0; }, {}, [&](QWidget*, const QString&) { return file; }});
    w.Stampa->click();
    ASSERT_TRUE(QFile::exists(file));
    const QString shown = w.Segnalazione->text();
    expectNamesFile(RoomOf(w.Segnalazione), shown, Txt(810), file, 0);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    expectFits(w.Segnalazione);
    SetPrintDestinationDialogs({});

    // A good print after a failure clears the failure text.
    w.Say(745);
    RecordingPrinter device;
    PrintDoc doc(&device, device.hooks());
    PrintTuningSheetFrom(w, doc);
    EXPECT_EQ(w.Segnalazione->text(), "");
}

} // namespace TAVO_TEST_FILE
} // namespace
