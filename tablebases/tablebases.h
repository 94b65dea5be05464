// Endgame tablebases: start-up and the probes used by commands.
#pragma once

#include "board/position.h"

void TablebasesInit();
bool TripleProbeSearch(Position* pos, int* value, int depth, int definite);
bool TotalProbeEp(Position* pos, int* value);
void TotalMainLine(Position* pos);

// Option handlers; each reads its option's current text or is handed the size in MB.
void TripleDirectoryOption();
void TripleUnloadAllOption();
void TotalDirectoryOption();
void TotalDeregisterAll();
int TotalSetCacheSize(int mb);
int TripleSetCacheSize(int mb);
void TripleBulkLoadDirectoryOption();
void TripleBulkLoadNameOption();
void TripleBulkDetachDirectoryOption();
void TripleBulkDetachNameOption();
