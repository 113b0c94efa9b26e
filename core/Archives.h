// The archive databases under ARCHIVI.
#pragma once
#include <QString>

void EnsureEepromArchive(const QString& folder, const QString& fileName);
void EnsureDataArchive(const QString& folder, const QString& fileName);
void CloseArchives();
