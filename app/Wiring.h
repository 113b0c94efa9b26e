// The one place where the program is put together: the operation table, the
// frame handlers, every subsystem's reply cases, the services the subsystems
// offer each other, the timers' handlers. The program and the tests call the
// same InstallProgram; ResetProgram puts every registry and the shared state
// back to their start (tests, between cases).
#pragma once

void InstallProgram();
void ResetProgram();
