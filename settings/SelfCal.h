// Frames the ECU sends on its own while it runs a self-calibration.
#pragma once
#include <QByteArray>

void OnSelfConfigFrame(QByteArray& frame); // 'T'
void OnSetupValueFrame(QByteArray& frame); // 'V'
