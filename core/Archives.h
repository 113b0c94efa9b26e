// The archive databases under ARCHIVI: the EEPROM archive (ARCHIVIO.MDB,
// table EEPROM), the data archive (ARCHDATI.MDB, table DATI) and the backup
// databases made the same way (DBEEPROM.MDB, DBDATI.MDB). The files keep
// the names the archive has always had, but they are SQLite databases.
#pragma once
#include "platform/Dao.h"

#include <QString>

// The vehicle card: the ten fields and the two indexes of EEPROM and DATI.
dao::TableDef VehicleCardTable(const QString& tableName);

// Make sure that {folder}/ARCHIVI/{fileName} exists with its table, fields
// and indexes: create it when missing, add TIPOEE to a database of the older
// layout, repair a damaged one (once). Failures are silent for the caller,
// which goes on either way; the result only tells whether the database is
// ready. A damaged archive of the program's own folder that cannot be
// repaired is reported once in the run. The handle (ArchiveDb or DataDb) is
// closed on return.
bool EnsureEepromArchive(const QString& folder, const QString& fileName);
bool EnsureDataArchive(const QString& folder, const QString& fileName);

// Repair and compact {basePath}.MDB in place: a sound file is compacted, a
// damaged one is salvaged (every row that can still be read) and kept aside
// as {basePath}.BAD (or .BAD2, .BAD3, ...). The new file is built as
// {basePath}.REP and renamed into place only when complete. False when it
// could not be done; the original is then left where it was.
bool CompactArchive(const QString& basePath);

// Close ArchiveRs, ArchiveDb, DataRs and DataDb, in this order; a handle
// that holds nothing is passed over. SourceRs and SourceDb stay as they are.
void CloseArchives();

// The archives already reported as unusable are forgotten (the program's
// reset, for tests).
void ForgetReportedArchives();
