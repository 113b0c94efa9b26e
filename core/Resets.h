// The program's reset, subsystem by subsystem: a subsystem that keeps state
// or a seam between runs registers how to put it back, and the program's
// reset (ResetProgram) runs every registered reset in registration order.
// Registering under a name already registered replaces that reset.
#pragma once
#include <functional>

void RegisterReset(const char* name, std::function<void()> reset);
void RunRegisteredResets();
