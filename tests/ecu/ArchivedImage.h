// An EEPROM image of the archive tests: 512 bytes, byte i = 5 i + 1, an
// AFTM base identification (FF) and a sound stoichiometry.
#pragma once
#include "platform/Dao.h"

#include <QByteArray>
#include <QStringList>

inline QByteArray ArchivedBytes()
{
    QByteArray b(512, '\0');
    for (int i = 0; i < 512; ++i)
        b[i] = char((5 * i + 1) & 0xFF);
    for (int a : {46, 47, 182, 183, 184, 250, 251, 368})
        b[a] = char(0xFF);
    b[88] = 0x30;
    b[89] = 0x31;
    b[319] = 0;
    return b;
}

// Every card of an open EEPROM archive as "MARCA|MODELLO|ANNO|FILE|TIPOEE",
// blanks trimmed from the texts the card window pads.
inline QStringList ArchivedCardRows(dao::Database& db)
{
    QStringList out;
    dao::Recordset rs;
    rs.Open(db, "EEPROM");
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        out << QStringList{rs.Text("MARCA").trimmed(), rs.Text("MODELLO").trimmed(), rs.Text("ANNO").trimmed(),
                           rs.Text("FILE"), rs.Text("TIPOEE")}
                   .join('|');
    return out;
}
