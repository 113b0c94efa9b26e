// The printer as a document object: positions in twips (1440 to the inch)
// from the top-left corner of the drawing area, texts placed by their
// top-left corner in one font of which only bold is switched, black lines,
// page breaks and a page count. It draws with a QPainter on a QPrinter or on
// any other paint device. A PDF file is drawn in memory first and written
// whole when the document ends, placed on its pages as a printer's printable
// area would place it.
#pragma once
#include <QFont>
#include <QString>
#include <QPointF>
#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;
class QPrinter;

// Raised by a document operation that could not be done: the document could
// not be begun, a page could not be begun, or the device reported an error.
struct PrintFailure {
    QString What;
};

// How many printers are installed.
int InstalledPrinterCount();

// The face every printed text uses (the printers' own default font does not
// exist here): one sans-serif face at 10 points, sized in twips (the
// document's unit); `bold` switches bold.
QFont PrintFont(bool bold);

// The least margin of a PDF page, in millimetres: the sheet's coordinates
// count from a printer's printable area, which a PDF page does not have.
constexpr double PdfMarginMm = 5.0;

// What a document needs of a device besides painting on it.
struct PrintDeviceHooks {
    std::function<bool()> NewPage; // begins the device's next page; false: failed
    std::function<bool()> Failed;  // true once the device has failed (asked after every drawing)
};

class PrintDoc {
public:
    // A printer: the drawing area is the printable area. A PDF printer (its
    // output file set): the pages are kept in memory and EndDoc writes the
    // file whole or not at all, an existing file of that name staying as it
    // was until the new one is complete.
    explicit PrintDoc(QPrinter* printer);
    // Any paint device (the paper is the whole device).
    PrintDoc(QPaintDevice* device, PrintDeviceHooks hooks);
    // An unfinished document is closed as it stands.
    ~PrintDoc();
    PrintDoc(const PrintDoc&) = delete;
    PrintDoc& operator=(const PrintDoc&) = delete;

    // 1 portrait, 2 landscape; other values are ignored.
    void SetOrientation(int orientation);
    int Orientation() const { return orientation_; }
    // 9 A4; other values are ignored.
    void SetPaperSize(int paperSize);
    int PaperSize() const { return paperSize_; }

    // The paper's width in twips, a whole number.
    int Width() const;
    // The number of the page being printed, 1 for the first; NewPage counts
    // at once, although the page itself begins only with its first drawing.
    int Page() const { return page_; }

    double CurrentX = 0;
    double CurrentY = 0;
    void SetFontBold(bool bold);
    bool FontBold() const { return bold_; }

    // Width and height in twips that `text` takes in the current font.
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text) const;

    // Prints `text` with its top-left corner at (CurrentX, CurrentY), neither
    // wrapped nor clipped; then CurrentX is 0 and CurrentY one line lower.
    void Print(const QString& text);
    // A black line of the default width; the current position moves to its end.
    void Line(double x1, double y1, double x2, double y2);
    // Ends the current page. The next page begins when something is next
    // drawn, so that a document never ends with an empty sheet.
    void NewPage();
    // Ends the document; false when it could not be begun or ended, or a
    // PDF file could not be written (then `WriteError()` is its file error
    // number, see platform/Files.h).
    bool EndDoc();
    int WriteError() const { return writeError_; }
    // The PDF file this document writes; "" on a printer or another device.
    QString PdfFile() const { return pdfFile_; }

private:
    // A drawing kept for a PDF page, in twips from the drawing area's corner.
    struct Kept {
        bool line = false;
        bool bold = false;
        QPointF from, to; // a text's top-left corner; a line's ends
        QString text;
    };

    void beginDrawing(); // begins the document and the pending pages
    void checkDevice(const char* what);
    QFont font(bool bold) const;
    bool writePdf();

    QString pdfFile_; // not "": the document is a PDF file, drawn in memory
    std::vector<std::vector<Kept>> kept_; // the PDF's pages
    int writeError_ = 0;

    QPrinter* printer_ = nullptr;
    QPaintDevice* device_ = nullptr;
    PrintDeviceHooks hooks_;
    std::unique_ptr<QPainter> painter_;
    bool begun_ = false;
    bool beginFailed_ = false;
    int page_ = 1;
    int pendingPages_ = 0;
    int orientation_ = 1;
    int paperSize_ = 9;
    bool bold_ = false;
};
