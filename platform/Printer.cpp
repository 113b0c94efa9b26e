#include "platform/Printer.h"

#include "platform/Files.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace {

constexpr double TwipsPerInch = 1440.0;

// The one face of the printout (its package is in tools/packages.txt).
constexpr char PrintFace[] = "DejaVu Sans";
// 10 points, in twips. The size is given in the document's own units (the
// painter draws in twips), so that a text measures the same on every device:
// a point size would be turned into whole device pixels first, which makes
// texts a little wider or narrower from one resolution to the next.
constexpr int PrintFontTwips = 200;

} // namespace

int InstalledPrinterCount()
{
    return static_cast<int>(QPrinterInfo::availablePrinterNames().size());
}

QFont PrintFont(bool bold)
{
    QFont font(QString::fromLatin1(PrintFace));
    font.setPixelSize(PrintFontTwips);
    font.setStyleHint(QFont::SansSerif);
    // Unhinted outlines: widths follow the design, not a device's pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setBold(bold);
    return font;
}

PrintDoc::PrintDoc(QPrinter* printer) : printer_(printer), device_(printer)
{
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // Qt's PDF writer empties the file when drawing starts and ignores
        // write errors: the pages are kept here and written whole at the end.
        // The printer itself is only measured on, never begun.
        pdfFile_ = printer->outputFileName();
        return;
    }
    hooks_.NewPage = [printer] { return printer->newPage(); };
    hooks_.Failed = [printer] {
        return printer->printerState() == QPrinter::Error || printer->printerState() == QPrinter::Aborted;
    };
    // The drawing area is what the device can print on: no margins of our own.
    printer->setFullPage(false);
    printer->setPageMargins(printer->pageLayout().minimumMargins(), printer->pageLayout().units());
}

PrintDoc::PrintDoc(QPaintDevice* device, PrintDeviceHooks hooks) : device_(device), hooks_(std::move(hooks)) {}

PrintDoc::~PrintDoc()
{
    if (painter_ && painter_->isActive())
        painter_->end();
}

void PrintDoc::SetOrientation(int orientation)
{
    if (orientation != 1 && orientation != 2)
        return;
    orientation_ = orientation;
    if (printer_)
        printer_->setPageOrientation(orientation == 1 ? QPageLayout::Portrait : QPageLayout::Landscape);
}

void PrintDoc::SetPaperSize(int paperSize)
{
    if (paperSize != 9)
        return;
    paperSize_ = paperSize;
    if (printer_) {
        printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setPageMargins(printer_->pageLayout().minimumMargins(), printer_->pageLayout().units());
    }
}

int PrintDoc::Width() const
{
    // In millimetres: the layout's points are whole numbers (A4 would be
    // 11900 twips wide instead of 11906).
    if (printer_)
        return qRound(printer_->pageLayout().fullRect(QPageLayout::Millimeter).width() * TwipsPerInch / 25.4);
    return qRound(device_->width() * TwipsPerInch / device_->logicalDpiX());
}

void PrintDoc::SetFontBold(bool bold)
{
    bold_ = bold;
}

QFont PrintDoc::font(bool bold) const
{
    QFont f = PrintFont(bold);
    // A PDF's text is searched and copied: every letter stays a letter of
    // its own ("fi" is not joined into one glyph).
    if (!pdfFile_.isEmpty())
        f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

double PrintDoc::TextWidth(const QString& text) const
{
    const QFontMetricsF metrics(font(bold_), device_);
    return metrics.horizontalAdvance(text);
}

double PrintDoc::TextHeight(const QString&) const
{
    const QFontMetricsF metrics(font(bold_), device_);
    return metrics.height();
}

void PrintDoc::Print(const QString& text)
{
    beginDrawing();
    if (!pdfFile_.isEmpty()) {
        kept_.back().push_back({false, bold_, QPointF(CurrentX, CurrentY), {}, text});
    } else {
        const QFont f = font(bold_);
        painter_->setFont(f);
        const QFontMetricsF metrics(f, device_);
        painter_->drawText(QPointF(CurrentX, CurrentY + metrics.ascent()), text);
        checkDevice("print");
    }
    CurrentY += TextHeight(text);
    CurrentX = 0;
}

void PrintDoc::Line(double x1, double y1, double x2, double y2)
{
    beginDrawing();
    if (!pdfFile_.isEmpty()) {
        kept_.back().push_back({true, false, QPointF(x1, y1), QPointF(x2, y2), {}});
    } else {
        // One device dot wide whatever the scale, as a printer's default line.
        QPen pen(Qt::black, 1);
        pen.setCosmetic(true);
        painter_->setPen(pen);
        painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
        checkDevice("line");
    }
    CurrentX = x2;
    CurrentY = y2;
}

void PrintDoc::NewPage()
{
    ++page_;
    ++pendingPages_;
}

bool PrintDoc::EndDoc()
{
    bool ok = !beginFailed_;
    writeError_ = 0;
    if (!pdfFile_.isEmpty()) {
        if (begun_)
            ok = writePdf();
        kept_.clear();
    } else if (painter_ && painter_->isActive()) {
        ok = painter_->end() && ok;
        ok = !(hooks_.Failed && hooks_.Failed()) && ok;
    }
    painter_.reset();
    begun_ = false;
    beginFailed_ = false;
    pendingPages_ = 0;
    page_ = 1;
    return ok;
}

void PrintDoc::beginDrawing()
{
    if (!pdfFile_.isEmpty()) {
        if (!begun_) {
            begun_ = true;
            kept_.emplace_back();
        }
        for (; pendingPages_ > 0; --pendingPages_)
            kept_.emplace_back();
        return;
    }
    if (beginFailed_)
        throw PrintFailure{QStringLiteral("the document could not be begun")};
    if (!begun_) {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(device_)) {
            beginFailed_ = true;
            painter_.reset();
            throw PrintFailure{QStringLiteral("the document could not be begun")};
        }
        begun_ = true;
    }
    // Pages ended before anything was drawn on them still take their sheet,
    // so that every page keeps the number its footer carries.
    while (pendingPages_ > 0) {
        --pendingPages_;
        if (!hooks_.NewPage || !hooks_.NewPage())
            throw PrintFailure{QStringLiteral("a page could not be begun")};
    }
    // The painter draws in twips (set again each time: a device may reset
    // it with a new page).
    painter_->setTransform(QTransform::fromScale(device_->logicalDpiX() / TwipsPerInch,
                                                 device_->logicalDpiY() / TwipsPerInch));
}

void PrintDoc::checkDevice(const char* what)
{
    if (hooks_.Failed && hooks_.Failed())
        throw PrintFailure{QStringLiteral("the device failed: %1").arg(QLatin1String(what))};
}

bool PrintDoc::writePdf()
{
    constexpr double TwipsPerMm = TwipsPerInch / 25.4;
    constexpr double TwipsPerPoint = TwipsPerInch / 72;
    // The paper without margins: the placement below makes them. Its size as
    // the file gives it, in whole points (A4 is 595 x 842, a little
    // narrower than 210 x 297 mm).
    const QPageLayout paper(printer_->pageLayout().pageSize(), printer_->pageLayout().orientation(), QMarginsF());
    const QRectF page(QPointF(0, 0), QSizeF(paper.fullRectPoints().size()) * TwipsPerPoint);

    // What the pages draw, with the drawing area's corner, in twips.
    double left = 0, top = 0, right = 0, bottom = 0;
    const auto take = [&](QPointF p) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    };
    for (const auto& drawings : kept_) {
        for (const Kept& k : drawings) {
            take(k.from);
            if (k.line) {
                take(k.to);
            } else {
                const QFontMetricsF metrics(font(k.bold), device_);
                take(k.from + QPointF(metrics.horizontalAdvance(k.text), metrics.height()));
            }
        }
    }
    // The drawing area's corner goes where a printer's printable area
    // begins; the whole drawing is made smaller, evenly, only when it would
    // otherwise come nearer an edge than the margin. The rules are one dot
    // of the file wide whatever the scale: half of it lies beyond their
    // ends and sides.
    const double halfRule = TwipsPerInch / printer_->resolution() / 2;
    const double margin = PdfMarginMm * TwipsPerMm + halfRule;
    const QRectF area = page.adjusted(margin, margin, -margin, -margin);
    double scale = 1.0;
    if (right - left > area.width())
        scale = std::min(scale, area.width() / (right - left));
    if (bottom - top > area.height())
        scale = std::min(scale, area.height() / (bottom - top));
    const QPointF offset = area.topLeft() - QPointF(left, top) * scale;

    const auto failed = [this] {
        writeError_ = files::kFileErrorOther;
        return false;
    };
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&bytes);
        writer.setResolution(printer_->resolution());
        writer.setCreator(printer_->creator());
        writer.setTitle(printer_->docName());
        writer.setPageLayout(paper);
        QPainter painter;
        if (!painter.begin(&writer))
            return failed();
        const double dots = writer.resolution() / TwipsPerInch;
        QTransform placement = QTransform::fromScale(dots, dots);
        placement.translate(offset.x(), offset.y());
        placement.scale(scale, scale);
        QPen pen(Qt::black, 1);
        pen.setCosmetic(true);
        for (std::size_t p = 0; p < kept_.size(); ++p) {
            if (p > 0 && !writer.newPage())
                return failed();
            painter.setTransform(placement);
            painter.setPen(pen);
            for (const Kept& k : kept_[p]) {
                if (k.line) {
                    painter.drawLine(k.from, k.to);
                } else {
                    const QFont f = font(k.bold);
                    painter.setFont(f);
                    painter.drawText(k.from + QPointF(0, QFontMetricsF(f, device_).ascent()), k.text);
                }
            }
        }
        if (!painter.end())
            return failed();
    }
    writeError_ = files::WriteFile(pdfFile_, bytes.data());
    return writeError_ == 0;
}
