// What the archive maintenance windows share about the two archives and
// their rows: the names of each kind, the card's fields, finding a row by
// its FILE, and the folders and files a row stands for.
#pragma once
#include "platform/Dao.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <utility>
#include <vector>

// The names of one archive kind: 1 the EEPROM archive, 2 the data archive.
struct ArchiveKindNames {
    int kind;
    const char* archive;   // local database under ARCHIVI: ARCHIVIO.MDB, ARCHDATI.MDB
    const char* table;     // EEPROM, DATI
    const char* backupDb;  // backup database: DBEEPROM.MDB, DBDATI.MDB
    const char* folder;    // file folder under ARCHIVI: EEPROM, DIR_DATI
    const char* extension; // .TVO, .DAT
};
// Kind 1 or 2 (any other value gives kind 1's names).
const ArchiveKindNames& KindNames(int kind);

// The ten fields of a vehicle card in the order a copy writes them.
extern const std::array<const char*, 10> kCardFields;
// The six fields the conflict dialog lets the technician correct (ANNO ..
// NOTE), in the order of its boxes 2 to 7.
extern const std::array<const char*, 6> kCorrectableFields;

// Trimmed (blanks only), as the archive compares makes, models and FILEs.
QString TrimmedField(dao::Recordset& rs, const char* field);
// The current row's vehicle as the technician names it: make, model and
// FILE, trimmed, with a blank between them.
QString RowVehicle(dao::Recordset& rs);

// Put `rs` (index PER_FILE) on the first row whose FILE, trimmed, equals
// `name` (trimmed) regardless of letter case; false when there is none (no
// current row then). A FILE stored with blanks around it (an older
// archive's, or a backup's) is found too.
bool SeekFile(dao::Recordset& rs, const QString& name);
// From such a row, the next one; false when there is none, or when the
// archive could not be read (rs.LastError() then tells). The rows of a FILE
// are walked with these two alone: those whose FILE begins with a blank
// stand apart from the others in the index's order.
bool NextRowOfFile(dao::Recordset& rs, const QString& name);
// True when the current row's FILE, trimmed, equals `name` regardless of case.
bool RowHasFile(dao::Recordset& rs, const QString& name);
// True when the current row's make and model, trimmed, equal `make` and
// `model` (trimmed) regardless of case.
bool RowIsVehicle(dao::Recordset& rs, const QString& make, const QString& model);
// True when the current row's make, model and FILE, trimmed, are `make`,
// `model` and `file` (trimmed) letter for letter: the card that names that
// own file, where cards differ only in letter case.
bool RowIsCard(dao::Recordset& rs, const QString& make, const QString& model, const QString& file);
// True when the current row holds `make`, `model` and `file` in MARCA,
// MODELLO and FILE exactly as they are stored, blanks around them and
// letter case included.
bool RowIsStoredCard(dao::Recordset& rs, const QString& make, const QString& model, const QString& file);
// Put `rs` (index PER_FILE) on the first such row: the one card a window
// showed, and no other that names the same vehicle once trimmed. An older
// archive may hold those three values alike on several rows: `occurrence`
// takes the one after as many of them (the index walks them in rowid
// order; StoredOccurrence, core/ArchiveLists.h). False when there is none,
// or when the archive could not be read (rs.LastError() then tells).
bool SeekStoredCard(dao::Recordset& rs, const QString& make, const QString& model, const QString& file,
                    int occurrence = 0);
// Put `rs` (index PER_FILE) on the vehicle's card: FILE, make and model
// equal to `file`, `make` and `model` (each trimmed) regardless of letter
// case, a card spelled exactly so taken before any other. Cards that differ
// only in letter case each name a file of their own (RowOwnFile), where the
// file system tells them apart: the card asked for by its own words is
// that one. False when there is none.
bool SeekVehicle(dao::Recordset& rs, const QString& make, const QString& model, const QString& file);

// The folder of a row's files under `base` (the program folder or a backup
// set's folder): base/ARCHIVI/<file folder>/<make>/<model>, make and model
// trimmed, existing folders found regardless of letter case. Empty when the
// make or the model cannot stand as a folder name (core/Paths.h), so that
// such a row never has a file touched.
QString RowFolder(const QString& base, int kind, const QString& make, const QString& model);
// The file of a row in `folder` (as RowFolder gives it): <FILE><extension>,
// FILE trimmed; empty when FILE cannot stand as a file name.
QString RowFile(const QString& folder, int kind, const QString& file);
// The same file at the spelling FILE gives, to be written, replaced or
// removed as a card's own (archive/CardFiles.h): a file of that name in
// another letter case is not the card's and is left as it stands.
QString RowNamedFile(const QString& folder, int kind, const QString& file);
// A card's own file under `base`: base/ARCHIVI/<file folder>/<make>/<model>/
// <FILE><extension>, the program's two folders found in any letter case,
// make, model and FILE (trimmed) at the spelling the card gives. Empty when
// one of them cannot stand in a path.
QString RowOwnFile(const QString& base, int kind, const QString& make, const QString& model, const QString& file);
// The folder of that file: base/ARCHIVI/<file folder>/<make>/<model>, make
// and model (trimmed) at the card's spelling. Empty when either cannot stand
// in a path.
QString RowOwnFolder(const QString& base, int kind, const QString& make, const QString& model);
// The vehicle (RowVehicle) of a card that differs from the card `make`,
// `model`, `file` only in letter case and whose own file under `base` is
// the very file `path` (a disk that takes such names for one name gives
// both cards one file); empty when there is none. `error` gets the file
// error number (platform/Files.h) of an archive that could not be read to
// know it, 0 otherwise: nothing may then be written over `path`. `rs` (a
// table of cards) is left on that card, or anywhere.
QString LookAlikeOwningFile(dao::Recordset& rs, const QString& base, int kind, const QString& make,
                            const QString& model, const QString& file, const QString& path, int& error);

// A card as it is written: each field with the value it is given (an
// invalid QVariant for Null), MARCA, MODELLO and FILE among them.
using CardValues = std::vector<std::pair<const char*, QVariant>>;

// Write `values` into the row `rs` is editing (AddNew or Edit) and store
// it; on a failure the edit is dropped. None or the failure.
dao::Error StoreCardValues(dao::Recordset& rs, const CardValues& values);

// What the archive holds of a card whose storing failed: a commit that
// failed at its end may have landed all the same, or a journal left
// behind may still undo it. The database of `db` is read again under the
// same handle (dao::Database::ReadAgain: a journal is played back as at
// any opening, so that what it holds now is what it keeps; the recordsets
// open on the handle stay open), and the vehicle's card (MARCA, MODELLO
// and FILE of `values`) looked for in `table`, through a recordset of its
// own, holding every value as written.
enum class CardOutcome { Stored, NotStored, Unknown };
// "The card may have been stored: the archive could not be read again!"
// (Unknown: the next start keeps the new card with its new file, or the old
// card with its old file, as the archive then holds it; archive/CardFiles.h.)
constexpr int CardUnsureText = 877;
CardOutcome CardAfterFailure(dao::Database& db, const QString& table, const CardValues& values);

// Put `rs` (open on a card table) on the card of the vehicle `values`
// names (its MARCA, MODELLO and FILE) that holds every value of `values`
// (SeekHeldCard), or on any card of that vehicle that names the same own
// file, its make, model and FILE (trimmed) spelled alike (SeekVehicleCard):
// Stored when there is one, NotStored when not, Unknown when the table
// cannot be read. The index of `rs` becomes PER_FILE.
CardOutcome SeekHeldCard(dao::Recordset& rs, const CardValues& values);
CardOutcome SeekVehicleCard(dao::Recordset& rs, const CardValues& values);
// Put `rs` on the row holding `make`, `model` and `file` exactly as stored
// (SeekStoredCard, the same `occurrence`): Stored when there is one,
// NotStored when not, Unknown when the table cannot be read. The index of
// `rs` becomes PER_FILE.
CardOutcome SeekStoredRow(dao::Recordset& rs, const QString& make, const QString& model, const QString& file,
                          int occurrence = 0);

// The values the current row of `rs` holds in the fields of `fields`.
CardValues HeldCardValues(dao::Recordset& rs, const CardValues& fields);

// Undo the storing of the card of `values` (its file could not be put in
// place after it was stored): a card that was added (`before` null) is
// taken out of the archive again, an edited one gets back the values
// `before` it held. True when the archive holds the card as it was.
bool UndoStoredCard(dao::Recordset& rs, const CardValues& values, const CardValues* before);
