#include "ecusim/EcuSim.h"
