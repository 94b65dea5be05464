// Stand-ins for tablebase routines not built yet; each goes when its real routine lands.
#include "tablebases/tablebases.h"

u8 triple_bases_loaded;
int triple_max_pieces;

void TablebasesInit() {}
bool TripleProbeSearch(Position*, int*, int, int) { return false; }
bool TotalProbeEp(Position*, int*) { return false; }
void TotalMainLine(Position*) {}
void TripleResetCounters() {}
int TotalRootInfo(Position*) { return 0; }
void TripleDirectoryOption() {}
void TripleUnloadAllOption() {}
void TotalDirectoryOption() {}
void TotalDeregisterAll() {}
int TotalSetCacheSize(int mb) { return mb; }
int TripleSetCacheSize(int mb) { return mb; }
void TripleBulkLoadDirectoryOption() {}
void TripleBulkLoadNameOption() {}
void TripleBulkDetachDirectoryOption() {}
void TripleBulkDetachNameOption() {}
