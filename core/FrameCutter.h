// Receive path: cutting STX...ETX frames out of the receive buffer.
#pragma once

void CutFrames();                  // one frame at most per tick
void UpdateRxIndicator(int event); // 0 good live frame, 1 short live frame, 2 reset
