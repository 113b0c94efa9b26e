// The program's operation table (one row per command code).
#pragma once
#include "core/Operations.h"
#include <vector>

std::vector<Operation> ProgramOperations();
