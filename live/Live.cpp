#include "live/Live.h"
#include "core/Shared.h"

void OnLiveFrame(QByteArray&) {}

void ResetLiveState()
{
    S.PendingCommand = PendIdle;
    S.RxBuffer.clear();
    S.LinkState = -1;
    S.LinkStateCount = 0;
    S.MainClosing = false;
    S.InitialReadoutDue = true;
    S.SpecialMode = -1;
    S.EcuFamily = 0;
    S.EcuVariant = -1;
}

void InitConversionTable() {}
void UpdateLiveDisplay() {}
void ResetGraphs() {}
