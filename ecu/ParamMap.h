// Where each parameter record lives in the ECU for each kind of ECU.
#pragma once
#include "core/ParamTypes.h"

// Fill EeAddr, RamAddr, ByteCount and Format of every record for an ECU of
// `variant` (coded as EcuVariant; only zero or non-zero matters) and of the
// light family when `lightFlag` is non-zero. Limits and texts are untouched.
void BuildParameterMap(ParamSet& set, int variant, int lightFlag);
