// The tuning sheet as a PDF file through the printer layer: pages by
// edition, A4 portrait, footers read back with the poppler tools, and the
// footer where the sheet puts it.
#include "core/Shared.h"
#include "offline/MessaPOff.h"
#include "offline/OfflineFixtures.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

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

QString printPdf(const TestEnv& env, const char* edition)
{
    MessaPOff w;
    w.ImageText = OfflineFixture("OEM");
    w.DecodeOfflineImage(w.ImageText);
    w.ShowImageEditing();
    w.Inf_Scheda[0]->setText("FIAT");
    w.Inf_Scheda[8]->setText("AB123CD");
    w.SayText(QString()); // as a selection leaves it (the test folder has no archive)
    const QString file = env.path(QStringLiteral("sheet-%1.pdf").arg(edition));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    PrintDoc doc(&printer);
    PrintTuningSheetFrom(w, doc);
    EXPECT_EQ(w.Segnalazione->text(), "") << edition;
    return file;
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

TEST(TuningSheetPdf, FooterStandsWhereTheSheetPutsIt)
{
    TestEnv env;
    const QString file = printPdf(env, "");
    // Word boxes in points: the footer's first word, about 775 points down
    // (15500 twips) and left of the middle by half its text and 10 points.
    const QString boxes = run("pdftotext", {"-f", "2", "-l", "2", "-bbox", file, "-"});
    const QRegularExpression word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">Pag\\.</word>");
    const QRegularExpressionMatch m = word.match(boxes);
    ASSERT_TRUE(m.hasMatch()) << boxes.toStdString();
    QPrinter measureOn(QPrinter::HighResolution);
    PrintDoc measure(&measureOn);
    const double x = (11906 / 2.0 - measure.TextWidth("Pag. 2 di 4") / 2 - 200) / 20;
    EXPECT_NEAR(m.captured(1).toDouble(), x, 1.0);
    EXPECT_NEAR(m.captured(2).toDouble(), 775.0, 2.0);
}
