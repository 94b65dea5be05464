// Stand-ins for control routines not built yet; each goes when its real routine lands.
#include "control/diagnostics.h"
#include "control/montecarlo.h"

void Benchmark(Position*, const char*) {}
void MakeUndoTiming(Position*) {}
void MonteCarlo(Position*, char*) {}
