// The tuning sheet: the paper record of the image open in the offline editor
// (vehicle card, calibration results, identification, every tuning and
// settings page), read from the editor's controls at the moment of printing,
// unsaved edits included. Four pages, five in the ZED edition, each ending
// with its footer "Pag. p di n".
#pragma once
#include <QString>
#include <functional>

class MessaPOff;
class PrintDoc;
class QPrinter;
class QWidget;

// The pages; each prints one page of the document and ends it, and is true
// when the page printed to its end.
bool Pagina1(PrintDoc& doc, const MessaPOff& w, int maxPag); // card, calibration, identification
bool Pagina2(PrintDoc& doc, const MessaPOff& w, int maxPag); // lambda, cut-off, idle
bool Pagina3(PrintDoc& doc, const MessaPOff& w, int maxPag); // full load, pumping, over-revs
bool Pagina4(PrintDoc& doc, const MessaPOff& w, int maxPag); // frequency, stoichiometry, self-adaptivity
bool Pagina5(PrintDoc& doc, const MessaPOff& w, int maxPag); // installation settings

// The whole sheet on `doc`, ended with EndDoc: true when every page printed
// to its end and the document was begun and ended.
bool PrintTuningSheet(PrintDoc& doc, const MessaPOff& w);

// The sheet on `doc` for the window: the job, then, in its status label,
// when anything could not be printed a beep and "Printing: interrupted!";
// after a good PDF file where it went; after a good print nothing.
void PrintTuningSheetFrom(MessaPOff& w, PrintDoc& doc);

// Where a job goes: the print dialog (default printer chosen, a PDF file
// offered) or, with no printer installed, a file dialog for the PDF. Tests
// replace these; an empty member means the real one.
struct PrintDestinationDialogs {
    std::function<int()> PrinterCount;
    // Shows the print dialog for `printer`; false when it was cancelled.
    std::function<bool(QPrinter& printer, QWidget* parent)> ChoosePrinter;
    // Asks for the PDF file; "" when cancelled.
    std::function<QString(QWidget* parent, const QString& suggested)> ChoosePdfFile;
};
void SetPrintDestinationDialogs(PrintDestinationDialogs dialogs);
