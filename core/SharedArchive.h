// Shared state: the archive databases' handles.
#pragma once
#include "core/SharedState.h"
#include "platform/Dao.h"
#include <QString>

struct ArchiveGroup {
    // ---- archive databases: the shared database and table handles. Each
    // holds one open database or table, or nothing; opening into a handle
    // replaces what it held. ArchiveDb/ArchiveRs: the current archive
    // operation; DataDb/DataRs: the recording card (data archive);
    // SourceDb/SourceRs: the source of a backup or restore.
    dao::Database ArchiveDb;
    dao::Recordset ArchiveRs;
    dao::Database DataDb;
    dao::Recordset DataRs;
    dao::Database SourceDb;
    dao::Recordset SourceRs;

    // ---- the row a restore is writing, shared with its conflict dialog:
    // the local folder of the row's file (no trailing separator), ".TVO" or
    // ".DAT", and the FILE it is stored under (the dialog's new name after
    // a rename). They keep the last row's values after a run.
    QString RestoreFolder;
    QString RestoreExtension;
    QString RestoreFile;
};

extern ArchiveGroup ArchiveData;

// S.<Name> for the values above (core/SharedState.h).
struct SharedArchive {
    SHARED_FIELD(ArchiveData, ArchiveDb);
    SHARED_FIELD(ArchiveData, ArchiveRs);
    SHARED_FIELD(ArchiveData, DataDb);
    SHARED_FIELD(ArchiveData, DataRs);
    SHARED_FIELD(ArchiveData, SourceDb);
    SHARED_FIELD(ArchiveData, SourceRs);
    SHARED_FIELD(ArchiveData, RestoreFolder);
    SHARED_FIELD(ArchiveData, RestoreExtension);
    SHARED_FIELD(ArchiveData, RestoreFile);
};
