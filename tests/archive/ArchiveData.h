// Archive rows and files for the archive maintenance tests.
#pragma once
#include "core/Archives.h"
#include "platform/Dao.h"
#include "platform/Files.h"
#include "support/PrintTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <cerrno>
#include <memory>
#include <vector>

namespace archivetest {

// One row: field name -> value; a field left out is Null.
using Row = QVariantMap;

inline const QStringList& CardFields()
{
    static const QStringList f{"MARCA",     "MODELLO",     "ANNO", "SIGLA_MOTORE", "TIPO_CENTR",
                               "RIDUTTORE", "MISCELATORE", "NOTE", "FILE",         "TIPOEE"};
    return f;
}

// Add rows to `table` of the database at `path` (made with the archive
// layout when missing).
inline void AddRows(const QString& path, const QString& table, const std::vector<Row>& rows)
{
    if (!QFileInfo::exists(path)) {
        dao::Database db;
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_EQ(db.CreateDatabase(path), dao::Error::None);
        ASSERT_EQ(db.CreateTable(VehicleCardTable(table)), dao::Error::None);
    }
    dao::Database db;
    ASSERT_EQ(db.OpenDatabase(path), dao::Error::None) << path.toStdString();
    dao::Recordset rs;
    ASSERT_EQ(rs.Open(db, table), dao::Error::None);
    for (const Row& r : rows) {
        ASSERT_EQ(rs.AddNew(), dao::Error::None);
        for (auto it = r.begin(); it != r.end(); ++it)
            ASSERT_EQ(rs.SetValue(it.key(), it.value()), dao::Error::None) << it.key().toStdString();
        ASSERT_EQ(rs.Update(), dao::Error::None) << rs.LastMessage().toStdString();
    }
}

// Every row of `table` of an open database in insertion order, each with
// its ten fields (Null as an invalid QVariant).
inline std::vector<Row> ReadRows(dao::Database& db, const QString& table)
{
    std::vector<Row> out;
    dao::Recordset rs;
    if (rs.Open(db, table) != dao::Error::None)
        return out;
    while (!rs.Eof()) {
        Row r;
        for (const QString& f : CardFields())
            r[f] = rs.Value(f);
        out.push_back(r);
        if (rs.MoveNext() != dao::Error::None)
            break;
    }
    return out;
}

// The same from the database at `path` (which nobody else holds open).
inline std::vector<Row> ReadRows(const QString& path, const QString& table)
{
    dao::Database db;
    if (db.OpenDatabase(path) != dao::Error::None)
        return {};
    return ReadRows(db, table);
}

// The same rows, Null fields left out (to compare with rows as added).
inline Row Stored(const Row& r)
{
    Row out;
    for (auto it = r.begin(); it != r.end(); ++it)
        if (it.value().isValid())
            out[it.key()] = it.value();
    return out;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A hex image's bytes, different for each seed.
inline QByteArray Image(int seed)
{
    QByteArray out;
    for (int line = 0; line < 32; ++line) {
        QByteArray digits;
        for (int i = 0; i < 16; ++i)
            digits += QByteArray::number((seed * 31 + line * 16 + i) & 0xFF, 16).rightJustified(2, '0').toUpper();
        out += digits + "\r\n";
    }
    return out;
}

// From now on the sync of the rollback journal that ends a commit of the
// database `path` (the one after the database's own sync) fails with an I/O
// error, and the database is taken from its place then, as a stick pulled:
// it cannot be read again. QFile::rename(path + ".away", path) puts it back.
inline void FailCommitAndTakeAway(const QString& path)
{
    auto synced = std::make_shared<bool>(false);
    files::SetFaultInjector([synced, path](const char* step, const QString& file) {
        if (qstrcmp(step, "db-sync") != 0 || !file.startsWith(path))
            return 0;
        if (!file.endsWith("-journal")) {
            *synced = true;
            return 0;
        }
        if (!*synced)
            return 0;
        QFile::rename(path, path + ".away");
        return EIO;
    });
}

} // namespace archivetest
