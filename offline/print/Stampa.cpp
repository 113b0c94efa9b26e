// The print job of the tuning sheet and where it goes: the F8 key and the
// Stampa button of the offline editor.
#include "core/Paths.h"
#include "core/Resets.h"
#include "core/SharedApp.h"
#include "core/SharedProcs.h"
#include "core/Widgets.h"
#include "core/Windows.h"
#include "offline/MessaPOff.h"
#include "offline/print/TuningSheet.h"
#include "platform/Printer.h"
#include "platform/System.h"

#include <QAbstractPrintDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

SHARED_STATE(SharedApp);

namespace {

PrintDestinationDialogs& destinationDialogs()
{
    static PrintDestinationDialogs dialogs;
    return dialogs;
}

int printerCount()
{
    const auto& d = destinationDialogs();
    return d.PrinterCount ? d.PrinterCount() : InstalledPrinterCount();
}

bool choosePrinter(QPrinter& printer, QWidget* parent)
{
    const auto& d = destinationDialogs();
    if (d.ChoosePrinter)
        return d.ChoosePrinter(printer, parent);
    // On the heap and run on the editor's behalf: closing the editor ends
    // the dialog as cancelled.
    const auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    // The sheet is printed whole; a file is offered as well as the printers.
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return ExecModal(dialog.get(), parent) == QDialog::Accepted && !WindowGoing(parent);
}

bool hasPdfSuffix(const QString& file)
{
    return QFileInfo(file).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

// The save dialog for the PDF: the name is completed with ".pdf" before the
// dialog asks about replacing a file, so that the file asked about is the
// file written.
class PdfFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // A name without a suffix gets the default one; one with another
        // suffix ("sheet.v2") gets ".pdf" after it.
        const QString file = selectedFiles().value(0);
        if (!file.isEmpty() && !QFileInfo(file).isDir() && !hasPdfSuffix(file)) {
            // The name field keeps the name as typed while it has the focus
            // (selectFile leaves it alone then): the suffix goes there.
            auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name && !name->text().trimmed().isEmpty())
                name->setText(name->text().trimmed() + QStringLiteral(".pdf"));
            else
                selectFile(file + QStringLiteral(".pdf"));
        }
        QFileDialog::accept();
    }
};

QString choosePdfFile(QWidget* parent, const QString& suggested)
{
    const auto& d = destinationDialogs();
    if (d.ChoosePdfFile)
        return d.ChoosePdfFile(parent, suggested);
    // On the heap and run on the editor's behalf: closing the editor ends
    // the dialog as cancelled. The program's own dialog, which completes the
    // name as above.
    const auto dialog = std::make_unique<PdfFileDialog>(parent, Txt(746), suggested, QStringLiteral("PDF (*.pdf)"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    if (ExecModal(dialog.get(), parent) != QDialog::Accepted || WindowGoing(parent))
        return {};
    return dialog->selectedFiles().value(0);
}

// "Tuning sheet not saved in %1"
constexpr int kSheetNotSavedText = 874;

// "Sheet saved: <file>" in the status label, the file's path shortened in
// its middle when the whole text would not fit the label.
void sayPdfSaved(MessaPOff& w, const QString& file)
{
    w.SayText(TextWithFittedPath(w.Segnalazione, Txt(810), file));
}

// The PDF file's name offered: the vehicle's plate when it can stand as a
// file name, in the user's home folder.
QString suggestedPdfPath(const MessaPOff& w)
{
    const QString plate = w.Inf_Scheda[8] ? w.Inf_Scheda[8]->text().trimmed() : QString();
    const QString name = IsSafePathComponent(plate) ? plate + QStringLiteral(".pdf") : QString();
    return QDir(QDir::homePath()).filePath(name);
}

} // namespace

void SetPrintDestinationDialogs(PrintDestinationDialogs dialogs)
{
    // A seam set is forgotten at the program's reset.
    static const bool resetRegistered = (RegisterReset("print destination dialogs", [] { destinationDialogs() = {}; }), true);
    (void)resetRegistered;
    destinationDialogs() = std::move(dialogs);
}

bool PrintTuningSheet(PrintDoc& doc, const MessaPOff& w)
{
    doc.SetOrientation(1);
    doc.SetPaperSize(9);
    const int maxPag = S.EditionZed ? 5 : 4;
    // A page that fails does not stop the job: the next one follows.
    bool complete = Pagina1(doc, w, maxPag);
    complete = Pagina2(doc, w, maxPag) && complete;
    complete = Pagina3(doc, w, maxPag) && complete;
    if (S.EditionZed)
        complete = Pagina4(doc, w, maxPag) && complete;
    complete = Pagina5(doc, w, maxPag) && complete;
    return doc.EndDoc() && complete;
}

void PrintTuningSheetFrom(MessaPOff& w, PrintDoc& doc)
{
    if (!PrintTuningSheet(doc, w)) {
        Beep();
        // A PDF file that could not be written is named, with a full disk.
        if (const int error = doc.WriteError(); error && !doc.PdfFile().isEmpty())
            w.SayText(TextWithFittedPath(w.Segnalazione, Txt(kSheetNotSavedText), doc.PdfFile(), error));
        else
            w.SayText(StatusWithFullDisk(745, doc.WriteError()));
    } else if (!doc.PdfFile().isEmpty()) {
        sayPdfSaved(w, doc.PdfFile());
    } else {
        w.SayText(QString()); // no earlier failure outlives a good print
    }
}

void MessaPOff::Stampa_Click()
{
    QPrinter printer(QPrinter::HighResolution);
    if (printerCount() == 0) {
        Beep();
        Say(662);
        QString file = choosePdfFile(this, suggestedPdfPath(*this));
        if (file.isEmpty())
            return;
        if (!hasPdfSuffix(file))
            file += QStringLiteral(".pdf");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    } else if (!choosePrinter(printer, this)) {
        return;
    }
    PrintDoc doc(&printer);
    PrintTuningSheetFrom(*this, doc);
}
