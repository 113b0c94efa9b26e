#include "settings/SelfCal.h"

void OnSelfConfigFrame(QByteArray&) {}
void OnSetupValueFrame(QByteArray&) {}
