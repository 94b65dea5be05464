// Stand-ins for the total-base routines not built yet; each goes when its real routine lands.
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"

bool TotalProbeEp(Position*, int*) { return false; }
void TotalMainLine(Position*) {}
int TotalRootInfo(Position*) { return 0; }
void TotalDirectoryOption() {}
void TotalDeregisterAll() {}
int TotalSetCacheSize(int mb) { return mb; }
void TotalCacheInit(int) {}
