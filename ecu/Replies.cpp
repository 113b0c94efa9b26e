#include "ecu/Replies.h"

void OnEepromReply(QByteArray&) {}
void OnRamReply(QByteArray&) {}
