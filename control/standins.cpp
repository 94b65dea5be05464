// Stand-ins for control routines not built yet; each goes when its real routine lands.
#include "control/diagnostics.h"
#include "control/montecarlo.h"

void MonteCarlo(Position*, char*) {}
