#include "core/Commands.h"

QByteArray CommandFrame(char, int, int, const QByteArray&) { return {}; }
void StartOperation(int, const QByteArray&, bool) {}
void OnCommandTimeout() {}
void OnLinkLost() {}
void PutOnLine(const QByteArray&) {}
void DiscardInput() {}
