#include "archive/ArchiveRows.h"

#include "core/Paths.h"
#include "core/Vb.h"

const std::array<const char*, 10> kCardFields = {"MARCA",      "MODELLO",     "ANNO", "SIGLA_MOTORE",
                                                 "TIPO_CENTR", "RIDUTTORE",   "MISCELATORE",
                                                 "NOTE",       "FILE",        "TIPOEE"};
const std::array<const char*, 6> kCorrectableFields = {"ANNO",      "SIGLA_MOTORE", "TIPO_CENTR",
                                                       "RIDUTTORE", "MISCELATORE",  "NOTE"};

const ArchiveKindNames& KindNames(int kind)
{
    static const ArchiveKindNames eeprom{1, "ARCHIVIO.MDB", "EEPROM", "DBEEPROM.MDB", "EEPROM", ".TVO"};
    static const ArchiveKindNames data{2, "ARCHDATI.MDB", "DATI", "DBDATI.MDB", "DIR_DATI", ".DAT"};
    return kind == 2 ? data : eeprom;
}

QString TrimmedField(dao::Recordset& rs, const char* field)
{
    return vb::Trim(rs.Text(field));
}

bool RowHasFile(dao::Recordset& rs, const QString& name)
{
    const QVariant v = rs.Value("FILE");
    return v.isValid() && vb::Trim(v.toString()).compare(vb::Trim(name), Qt::CaseInsensitive) == 0;
}

bool RowIsVehicle(dao::Recordset& rs, const QString& make, const QString& model)
{
    return TrimmedField(rs, "MARCA").compare(vb::Trim(make), Qt::CaseInsensitive) == 0
        && TrimmedField(rs, "MODELLO").compare(vb::Trim(model), Qt::CaseInsensitive) == 0;
}

bool SeekFile(dao::Recordset& rs, const QString& name)
{
    // The index orders a FILE padded with blanks right after the same name
    // unpadded, so the first row at or after the trimmed name is the one.
    if (rs.Seek(dao::SeekOp::GreaterOrEqual, {vb::Trim(name)}) != dao::Error::None || rs.NoMatch())
        return false;
    return RowHasFile(rs, name);
}

QString RowFolder(const QString& base, int kind, const QString& make, const QString& model)
{
    const ArchiveKindNames& k = KindNames(kind);
    return PathUnder(base, {"ARCHIVI", k.folder, vb::Trim(make), vb::Trim(model)});
}

QString RowFile(const QString& folder, int kind, const QString& file)
{
    const QString name = vb::Trim(file);
    if (folder.isEmpty() || !IsSafePathComponent(name))
        return {};
    return PathUnder(folder, {name + KindNames(kind).extension});
}
