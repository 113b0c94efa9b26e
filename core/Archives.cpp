#include "core/Archives.h"

void EnsureEepromArchive(const QString&, const QString&) {}
void EnsureDataArchive(const QString&, const QString&) {}
void CloseArchives() {}
