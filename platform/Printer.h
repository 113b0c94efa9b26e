// The printer as a document object: positions in twips (1440 to the inch)
// from the top-left corner of the drawing area, texts placed by their
// top-left corner in one font of which only bold is switched, black lines,
// page breaks and a page count. It draws with a QPainter on a QPrinter (a
// printer or a PDF file) or on any other paint device.
#pragma once
#include <QFont>
#include <QString>
#include <functional>
#include <memory>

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

// What a document needs of a device besides painting on it.
struct PrintDeviceHooks {
    std::function<bool()> NewPage; // begins the device's next page; false: failed
    std::function<bool()> Failed;  // true once the device has failed (asked after every drawing)
};

class PrintDoc {
public:
    // A printer or a PDF file; the drawing area is the printable area.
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
    // Ends the document; false when it could not be begun or ended.
    bool EndDoc();

private:
    void beginDrawing(); // begins the document and the pending pages
    void checkDevice(const char* what);

    QPrinter* printer_ = nullptr;
    QPaintDevice* device_ = nullptr;
    PrintDeviceHooks hooks_;
    std::unique_ptr<QPainter> painter_;
    bool begun_ = false;
    bool beginFailed_ = false;
    bool failedSinceBegin_ = false;
    int page_ = 1;
    int pendingPages_ = 0;
    int orientation_ = 1;
    int paperSize_ = 9;
    bool bold_ = false;
};
