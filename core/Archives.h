// The archive databases under ARCHIVI: the EEPROM archive (ARCHIVIO.MDB,
// table EEPROM), the data archive (ARCHDATI.MDB, table DATI) and the backup
// databases made the same way (DBEEPROM.MDB, DBDATI.MDB). The files keep
// the names the archive has always had, but they are SQLite databases.
#pragma once
#include "platform/Dao.h"

#include <QString>

// The vehicle card: the ten fields and the two indexes of EEPROM and DATI.
dao::TableDef VehicleCardTable(const QString& tableName);

// The journal of card files beside the cards of each archive: the file a
// stored card waits for, the card's new values and those it had
// (archive/CardFiles.h).
inline constexpr char CardFileTable[] = "CARDFILE";
dao::TableDef CardFileJournalTable();

// Make sure that {folder}/ARCHIVI/{fileName} exists with its table, fields
// and indexes: create it when missing (whole, under a temporary name renamed
// into place), add to an existing table the columns the program can add
// (TIPOEE of the older layout), repair a damaged one (once). A table that
// lacks one of its indexes or a column of them counts as damaged. Failures
// are silent for the caller, which goes on either way; the result only tells
// whether the database is ready. A damaged archive of the program's own
// folder that cannot be repaired is reported once in the run; one that was
// repaired is reported once, when it is done: the cards it holds now and
// where the damaged file is kept. A repair that an earlier run left half
// done is finished first. The handle (ArchiveDb or DataDb) is closed on
// return. `notMade` gets the file error number (platform/Files.h) when the
// archive was missing and could not be made (its folder or its file: a
// full disk is kDiskFull), else 0.
bool EnsureEepromArchive(const QString& folder, const QString& fileName, int* notMade = nullptr);
bool EnsureDataArchive(const QString& folder, const QString& fileName, int* notMade = nullptr);

// The file error number (platform/Files.h) of a database write that
// failed with `e`: a full disk is kDiskFull, a file that may only be read
// kPermissionDenied, a failed file call the number of its system error
// `systemError` (dao::Database::SystemError) when known, anything else
// kFileErrorOther; 0 for none.
int ArchiveWriteError(dao::Error e, int systemError = 0);

// Repair and compact {basePath}.MDB in place: a sound file is compacted, a
// damaged one is salvaged (every row that can still be read) and the
// original, with its rollback journal, is kept aside byte for byte as
// {basePath}.BAD (or .BAD2, .BAD3, ...). The new file is built as
// {basePath}.REP and renamed into place only when complete, after the
// original is kept aside: wherever the program stops, {basePath}.MDB is the
// original or the repaired file. False when it could not be done; the
// original is then left where it was.
bool CompactArchive(const QString& basePath);

// Close ArchiveRs, ArchiveDb, DataRs and DataDb, in this order; a handle
// that holds nothing is passed over. SourceRs and SourceDb stay as they are.
void CloseArchives();

// The archives already reported as unusable are forgotten (the program's
// reset, for tests).
void ForgetReportedArchives();
