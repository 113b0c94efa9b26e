// Simulated ECU on a pseudo-terminal, for tests and demonstrations.
#pragma once
