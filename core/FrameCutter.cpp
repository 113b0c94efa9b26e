#include "core/FrameCutter.h"

void CutFrames() {}
void UpdateRxIndicator(int) {}
