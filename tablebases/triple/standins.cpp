// Stand-ins for the triple-base routines not built yet; each goes when its real routine lands.
#include "tablebases/registry.h"
#include "tablebases/tablebases.h"

bool TripleProbeSearch(Position*, int*, int, int) { return false; }
void TripleClearPendingLoad() {}
bool TripleServePendingLoad() { return false; }
void TripleDirectoryOption() {}
void TripleUnloadAllOption() {
    TripleUnloadAll();
    triple_bases_loaded = 0;
}
int TripleSetCacheSize(int mb) { return mb; }
void TripleCacheInit(int) {}
// Nothing allocates a base's file-side storage yet.
void TripleReleaseBase(TripleBase*) {}
void TripleBulkLoadDirectoryOption() {}
void TripleBulkLoadNameOption() {}
void TripleBulkDetachDirectoryOption() {}
void TripleBulkDetachNameOption() {}
