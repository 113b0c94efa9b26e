// The fault list: the faults the ECU has recorded in its five fault bytes
// (EEPROM 240..244, FF meaning no fault), one row per fault, and their
// clearing.
#pragma once
#include "core/Dialog.h"
#include <QByteArray>
#include <QStringList>

class QPushButton;
class QTableWidget;

class Anomalie : public TavoDialog {
    Q_OBJECT
public:
    static constexpr char Name[] = "Anomalie";

    // The window's load: the grid laid out, the five bytes asked for
    // (window disabled until the reply).
    explicit Anomalie(QWidget* parent = nullptr);

    // Row 0 holds the headers, rows 1..8 the faults; column 0 the fault,
    // column 1 its description.
    QTableWidget* ElencoAnomalie = nullptr;
    QPushButton* Cancella = nullptr; // F2
    QPushButton* Esci = nullptr;     // Esc

    void Cancella_Click();
    void Esci_Click();

    // The read's reply: one row per byte that is not FF, from row 1 on.
    void ShowFaults(const QByteArray& payload);
    // The faults could not be read: the list shows "?" in its first row.
    void ShowFaultsUnknown();
    // The faults' bytes the list shows.
    const QByteArray& ShownFaults() const { return shown_; }
    // Rows 1..8 emptied in both columns.
    void ClearRows();

private:
    QByteArray shown_;
};

// The fault list opened from the main window, modal, with `caption`.
void OpenFaultList(const QString& caption);

// The faults of the five fault bytes `payload` (hex digits), as the list
// names them: every byte but FF is a fault.
QStringList FaultNames(const QByteArray& payload);

// The reply cases of the read (90, 'l') and the clear (91, 'i'), and the
// settle case of a clear put in doubt.
void RegisterFaultListCases();
