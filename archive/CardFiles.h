// The files that go with archive cards, as a program stopped part-way left
// them: settled when the program starts again.
#pragma once
#include <QString>

// Settle, in the archive folders under `folder` (the program's folder),
// every file that waited for its card when the program stopped
// (files::PendingFile::WriteForCard, a whole file beside its target): put
// in place when its card is in the archive and the card's file is missing,
// removed otherwise (no card was stored for it, or the card keeps the file
// it had). An archive that cannot be read, or is damaged (left as it is
// for its repair), leaves its files to a later start. The working copies of a restore (DBEEPROM.MDB, DBDATI.MDB in
// `folder`) go too: they exist only while a restore runs.
void SettleCardFiles(const QString& folder);
