// The program's start: settings, the single-instance check, the main window.
#pragma once
#include <QString>

int StartProgram(int argc, char** argv);

// What a run stopped part-way left in the program's folder `folder`, put
// right before anything is opened: the files that waited for their archive
// cards settled (SettleCardFiles), a restore's working copies and the
// temporary files removed (ClearTemporaryFiles).
void TidyProgramFolder(const QString& folder);
