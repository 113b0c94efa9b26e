// The program's start: settings, the single-instance check, the main window.
#pragma once
#include <QString>

int StartProgram(int argc, char** argv);

// What a run stopped part-way left in the program's folder `folder`, put
// right before anything is opened: the changes of cards and their files
// finished or undone from what the archives recorded (SettleCardFiles,
// archive/CardFiles.h), then the files the program listed while it made
// them removed (TEMPFILE.LST, core/Startup.h), and nothing else.
void TidyProgramFolder(const QString& folder);
