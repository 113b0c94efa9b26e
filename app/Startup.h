// The program's start: settings, the single-instance check, the main window.
#pragma once
#include <QString>

class QWidget;

int StartProgram(int argc, char** argv);

// Shows the main window as the start does: maximised. `maximised`: a window
// manager maximises it (WindowManagerMaximises, platform/System.h).
void ShowMainWindow(QWidget* main, bool maximised);

// What a run stopped part-way left in the program's folder `folder`, put
// right before anything is opened: the changes of cards and their files
// finished or undone from what the archives recorded (SettleCardFiles,
// archive/CardFiles.h), then the files the program listed while it made
// them removed (TEMPFILE.LST, core/Startup.h), and nothing else. A card
// whose file could not be put in place (or removed) is told.
void TidyProgramFolder(const QString& folder);
