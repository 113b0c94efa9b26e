#include "archive/ArchiveDelete.h"

#include "archive/ArchiveRows.h"
#include "archive/FileTools.h"
#include "core/Paths.h"
#include "core/Vb.h"
#include "platform/Dao.h"
#include "platform/Files.h"

#include <QFileInfo>

DeleteResult DeleteArchivedVehicle(dao::Recordset& rs, const QString& appFolder, int kind, const QString& make,
                                   const QString& model, const QString& file)
{
    DeleteResult result;
    // Several vehicles may share a FILE: the row is the one of this vehicle.
    if (rs.SetIndex("PER_FILE") != dao::Error::None || !SeekFile(rs, file))
        return result;
    while (!RowIsVehicle(rs, make, model)) {
        if (rs.MoveNext() != dao::Error::None || rs.Eof() || !RowHasFile(rs, file))
            return result;
    }

    // The row first, then its file, then the folders left empty.
    if (rs.Delete() != dao::Error::None) {
        result.outcome = DeleteOutcome::RowRefused;
        return result;
    }
    result.outcome = DeleteOutcome::Deleted;
    const QString modelFolder = RowFolder(appFolder, kind, make, model);
    const QString path = RowFile(modelFolder, kind, file);
    if (path.isEmpty())
        return result;
    const QFileInfo target(path);
    if (target.exists() && !target.isDir()) {
        result.fileError = files::RemoveFile(path);
        if (result.fileError == files::kNotFound)
            result.fileError = 0;
    }
    RemoveEmptyFolder(modelFolder);
    RemoveEmptyFolder(PathUnder(appFolder, {"ARCHIVI", KindNames(kind).folder, vb::Trim(make)}));
    return result;
}
