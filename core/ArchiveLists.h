// Lists of archived vehicles: a visible list of "MAKE model" entries in the
// order of the index PER_MARCAMOD and a hidden twin list holding, at the same
// position, the FILE of the row behind each entry.
#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;
class QListWidget;
class QListWidgetItem;
namespace dao {
class Recordset;
}

// A list control of a window: a list box or a combo box.
class ArchiveList {
public:
    ArchiveList(QListWidget* list) : list_(list) {}
    ArchiveList(QComboBox* combo) : combo_(combo) {}
    void clear();
    void add(const QString& text);
    // The line of a card: "MAKE model" (make and model trimmed, the make in
    // capitals), which keeps the card's own make and model (ListedCard).
    void addCard(const QString& make, const QString& model);
    // The same line, which in a list box also keeps its row's MARCA,
    // MODELLO and FILE as stored (StoredCard) and, among the rows that hold
    // those three values alike, which one it is (StoredOccurrence).
    void addStoredCard(const QString& make, const QString& model, const QString& file, int occurrence = 0);

private:
    QListWidget* list_ = nullptr;
    QComboBox* combo_ = nullptr;
};

// The make and model (trimmed) of the card a list line stands for, as the
// card spells them: a line shows the make in capitals, so cards that differ
// only in letter case may look alike there, and the card the technician
// picks is found again by its own words, with the FILE its twin line holds
// (SeekVehicle, archive/ArchiveRows.h). Empty for a line of no card.
QStringList ListedCard(const QListWidgetItem* line);

// The MARCA, MODELLO and FILE of the row a list line stands for, exactly as
// stored (blanks and letter case kept): two lines that read alike, or whose
// names match once trimmed, are two rows, each found again by its own
// values (SeekStoredCard, archive/ArchiveRows.h). Empty for a line that
// keeps none.
QStringList StoredCard(const QListWidgetItem* line);
// Which of the rows holding that MARCA, MODELLO and FILE alike the line
// stands for, counted from 0 in the order of rowid (an older archive may
// hold the same three values on cards that differ elsewhere, each a card
// of its own): 0 for a line that keeps none.
int StoredOccurrence(const QListWidgetItem* line);

// Fill `list` (ElencoEsi) and `twin` (NomeEsi) from table EEPROM (kind 1) or
// DATI (kind 2) of the database at `databasePath`, listing the rows whose
// TIPOEE is selected by the five flags. A flag counts only when it is 1 (a
// ticked check box in the old runtime's values: 0 clear, 1 ticked, 2 grey);
// callers holding a Qt check box pass 1 for Qt::Checked. Rows with a Null
// make or model are skipped; each line keeps its card's make and model and
// its row's stored names with their occurrence among every row of the
// table (ArchiveList::addStoredCard; rows left out by the flags count too,
// so that the occurrence names the same row to SeekStoredCard). Result: ""
// when the table was read to its end, text 362 when anything failed (the
// lists keep what was listed before).
// Uses ArchiveDb and ArchiveRs and leaves both closed.
QString FillArchiveLists(ArchiveList list, ArchiveList twin, int kind, int aftm, int soem, int oem, int base,
                         int light, const QString& databasePath);

// The ECU type label of a row's TIPOEE (Null counts as 0).
QString EcuTypeName(const QVariant& tipoee);

// Whether a card of TIPOEE `tipoee` (Null: an invalid QVariant) suits the
// connected ECU of `family` and `variant` (-1: none identified): an AFTM ECU
// lists its own kind, an S_OEM ECU its own and the AFTM cards of its family,
// an OEM ECU only its own kind (never a card without a type); with no ECU
// identified every card of the base family is listed, none of the light one.
bool ArchiveRowSuitsEcu(const QVariant& tipoee, int family, int variant);

// The cards of `rs` (a table of vehicle cards) whose make and model begin
// with the typed `make` and `model` (blanks trimmed, letter case aside),
// walking index PER_MARCAMOD from the first key at or after them; the first
// row that does not begin so ends the list. Rows with a Null make or model
// are passed over, rows that do not suit the ECU (ArchiveRowSuitsEcu) are
// left out. `list` gets "MAKE model" (make upper case; ArchiveList::addCard),
// `twin` the trimmed FILE. The lists are emptied first; a closed recordset
// lists nothing.
void ListCardsByName(dao::Recordset& rs, ArchiveList list, ArchiveList twin, const QString& make,
                     const QString& model, int family, int variant);
