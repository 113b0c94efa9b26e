// The printer document: nothing begun before the first drawing, page breaks
// that take effect with the next drawing (no empty last sheet, a page left
// empty keeps its sheet), twips on the device, A4 width, and a PDF file
// written only when the document ends.
#include "platform/Files.h"
#include "platform/Printer.h"
#include "support/RecordingPrinter.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

namespace {

std::vector<Drawn::Kind> kinds(const RecordingPrinter& device)
{
    std::vector<Drawn::Kind> out;
    for (const Drawn& d : device.log)
        out.push_back(d.kind);
    return out;
}

} // namespace

TEST(PrintDoc, PageBreaksTakeEffectWithTheNextDrawing)
{
    RecordingPrinter device;
    PrintDoc doc(&device, device.hooks());
    EXPECT_EQ(doc.Page(), 1);
    EXPECT_GT(doc.TextWidth("measured before anything is drawn"), 0);
    EXPECT_TRUE(device.log.empty());

    doc.CurrentX = 100;
    doc.CurrentY = 170;
    doc.Print("one");
    doc.NewPage();
    EXPECT_EQ(doc.Page(), 2);
    doc.Line(100, 500, 11800, 500);
    doc.NewPage();
    doc.NewPage(); // page 3 stays empty but keeps its sheet
    EXPECT_EQ(doc.Page(), 4);
    doc.Print("four");
    EXPECT_EQ(doc.CurrentX, 0);
    EXPECT_NEAR(doc.CurrentY, 500 + doc.TextHeight("four"), 0.01) << "then the next line";
    doc.NewPage();
    EXPECT_TRUE(doc.EndDoc());
    using K = Drawn::Kind;
    EXPECT_EQ(kinds(device), (std::vector<K>{K::Text, K::PageBreak, K::Line, K::PageBreak, K::PageBreak, K::Text}));

    // Texts by their top-left corner in twips; a line leaves the position at its end.
    EXPECT_NEAR(device.log[0].x, 100, 0.01);
    EXPECT_NEAR(device.log[0].y, 170, 0.01);
    EXPECT_NEAR(device.log[5].x, 11800, 0.01);
    EXPECT_NEAR(device.log[5].y, 500, 0.01);
    EXPECT_EQ(doc.Page(), 1) << "the next document starts again";
}

TEST(PrintDoc, BoldIsMeasuredAndPrinted)
{
    RecordingPrinter device;
    PrintDoc doc(&device, device.hooks());
    const double regular = doc.TextWidth("VEHICLE CARD");
    doc.SetFontBold(true);
    EXPECT_GT(doc.TextWidth("VEHICLE CARD"), regular);
    doc.Print("bold");
    doc.SetFontBold(false);
    doc.Print("regular");
    EXPECT_TRUE(device.log[0].bold);
    EXPECT_FALSE(device.log[1].bold);
    EXPECT_TRUE(doc.EndDoc());
}

TEST(PrintDoc, PdfPrinterIsA4InTwips)
{
    TestEnv env;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(env.path("a4.pdf"));
    PrintDoc doc(&printer);
    doc.SetOrientation(1);
    doc.SetPaperSize(9);
    EXPECT_EQ(doc.Width(), 11906);
    EXPECT_EQ(doc.Orientation(), 1);
    EXPECT_EQ(doc.PaperSize(), 9);

    // The same text measures the same in twips at the printer's resolution
    // as on the recording sheet.
    RecordingPrinter device;
    PrintDoc recorded(&device, device.hooks());
    const QString text = "Pag. 1 di 4 - Lower threshold (lean Lam at idle speed) : ";
    EXPECT_NEAR(doc.TextWidth(text), recorded.TextWidth(text), 2.0);
    doc.Print(text);
    EXPECT_TRUE(doc.EndDoc());
}

TEST(PrintDoc, PdfThatCannotBeWrittenFailsAtTheEnd)
{
    // The pages are kept in memory, so drawing goes on; ending the document
    // reports the file error and leaves nothing behind.
    TestEnv env;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(env.path("no/such/folder/sheet.pdf"));
    PrintDoc doc(&printer);
    EXPECT_EQ(doc.PdfFile(), env.path("no/such/folder/sheet.pdf"));
    EXPECT_NO_THROW(doc.Print("first"));
    doc.NewPage();
    EXPECT_NO_THROW(doc.Line(100, 100, 200, 100));
    EXPECT_FALSE(doc.EndDoc());
    EXPECT_EQ(doc.WriteError(), files::kPathNotFound);
    EXPECT_FALSE(QFile::exists(env.path("no")));
}

TEST(PrintDoc, PdfIsWrittenOnlyWhenTheDocumentEnds)
{
    TestEnv env;
    env.writeFile("sheet.pdf", "earlier");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(env.path("sheet.pdf"));
    PrintDoc doc(&printer);
    doc.Print("first");
    doc.NewPage();
    doc.Print("second");
    EXPECT_EQ(env.readFile("sheet.pdf"), "earlier") << "untouched while drawing";
    EXPECT_TRUE(doc.EndDoc());
    EXPECT_EQ(doc.WriteError(), 0);
    EXPECT_TRUE(env.readFile("sheet.pdf").startsWith("%PDF-"));
}

} // namespace TAVO_TEST_FILE
} // namespace
