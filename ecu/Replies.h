// Replies of the ECU to the program's commands.
#pragma once
#include <QByteArray>

void OnEepromReply(QByteArray& frame); // 'l' and 'i'
void OnRamReply(QByteArray& frame);    // 'r' and 'w'
