// The memory viewers' entry points for the wiring: the openers the live-data
// window's service keys call, the reply cases of the one-cell writes, and the
// reset of what the viewers keep between windows.
#pragma once

// The EEPROM or RAM viewer, shown modal.
void OpenEepromViewer();
void OpenRamViewer();

// The reply cases of the one-cell writes (71 'i', 76 'w'); the block reads
// (70, 75) run through the block transfers with the viewers' end hooks. Also
// registers ResetMemview as the viewers' part of the program's reset.
void RegisterMemviewCases();

// A write in progress, the test seams and the label maps and image on show
// (memview/ViewerState.h) forgotten.
void ResetMemview();
