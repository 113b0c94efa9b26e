// What the partial backup and the partial restore share: the list of the
// vehicles of one archive database with a tick on every entry, its hidden
// twin of FILEs, the ECU variant and family filter boxes that choose what
// the list shows, and the card of the last ticked entry clicked.
#pragma once
#include "core/Dialog.h"

#include <QString>
#include <array>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;

namespace dao {
class Recordset;
}

// A ticked entry of the list as a run takes it: the MARCA, MODELLO and FILE
// of the row it shows, exactly as stored (StoredCard), and which of the
// rows holding them alike it is (StoredOccurrence), by which the run finds
// that row again (SeekStoredRow): cards that differ only in letter case,
// or in blanks around their names, or nowhere in these three, may look
// alike in the list, and are each their own card.
struct TickedEntry {
    QString file;
    QString make;
    QString model;
    int occurrence = 0;
};

class PartialWindow : public TavoDialog {
    Q_OBJECT
public:
    QListWidget* ElencoEsi = nullptr;
    QListWidget* NomeEsi = nullptr; // hidden: the FILE of each entry
    std::array<QCheckBox*, 3> TipoFS{}; // AFTM, S_OEM, OEM
    QFrame* BoxTK = nullptr;
    std::array<QCheckBox*, 2> TipoK{}; // base family, light family
    std::array<QLabel*, 3> Labsalva{};
    QGroupBox* Scheda = nullptr;
    std::array<QLabel*, 9> LabScheda{};
    std::array<QLabel*, 9> Inf_Scheda{};
    QLabel* T_E = nullptr;

    // A click on entry `row`, as the mouse gives it: the entry becomes the
    // current one, its tick turns over, then the list's click runs.
    void ClickEntry(int row);
    // The list's click: the card of the current entry (the row it shows, as
    // stored) when it is ticked, an empty card when it is not.
    void ElencoEsi_Click();
    void ClearCard();

    // The ticked entries, first to last.
    std::vector<TickedEntry> TickedEntries() const;
    // The card from the current row of `rs`: the nine values as stored
    // (Null as an empty label) and the ECU type.
    void ShowCard(dao::Recordset& rs);

protected:
    // `kind` is ArchiveKind as the window found it at load.
    PartialWindow(const char* name, int kind, QWidget* parent);

    // A filter box was clicked.
    virtual void FilterClicked() = 0;
    // The database the card is looked up in.
    virtual QString CardDatabase() const = 0;

    // Fill both lists from the database at `path` with the filter as the
    // boxes stand (every entry unticked); the result into the status line.
    void FillLists(const QString& path);
    void EmptyLists();
    bool KindServed() const { return kind_ == 1 || kind_ == 2; }
    int kind_;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
