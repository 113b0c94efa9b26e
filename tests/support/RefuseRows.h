// Makes an archive database refuse a kind of change of its rows from now on
// (a trigger that aborts it), as a damaged or locked archive would.
#pragma once
#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

// `change` is "DELETE", "UPDATE" or "INSERT" (each may be refused once per
// table); `table` the archive's table.
inline void RefuseRowChanges(const QString& database, const char* table, const char* change)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &h), SQLITE_OK);
    const QByteArray sql = QByteArray("CREATE TRIGGER refuse_") + QByteArray(change).toLower() + " BEFORE " + change
                           + " ON " + table
                           + " BEGIN SELECT RAISE(ABORT, 'no'); END;";
    EXPECT_EQ(sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}
