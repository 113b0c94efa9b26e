// The program's start: settings, the single-instance check, the main window.
#pragma once

int StartProgram(int argc, char** argv);
