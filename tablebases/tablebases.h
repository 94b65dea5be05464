// Endgame tablebases: start-up and the probes used by commands.
#pragma once

#include "board/position.h"

extern u8 triple_bases_loaded;  // some triple base is registered
extern int triple_max_pieces;   // largest man count of the registered triple bases

void TablebasesInit();
bool TripleProbeSearch(Position* pos, int* value, int depth, int definite);
bool TotalProbeEp(Position* pos, int* value);
void TotalMainLine(Position* pos);
void TripleResetCounters();
// The one block load a weak triple-base probe may leave for the control thread.
void TripleClearPendingLoad();
bool TripleServePendingLoad();

// Option handlers; each reads its option's current text, is handed it or is handed the size in MB.
void TripleDirectoryOption();
void TripleUnloadAllOption();
void TotalDirectoryOption(const char* text);
void TotalDeregisterAll();
int TotalSetCacheSize(int mb);
int TripleSetCacheSize(int mb);
void TripleBulkLoadDirectoryOption();
void TripleBulkLoadNameOption();
void TripleBulkDetachDirectoryOption();
void TripleBulkDetachNameOption();
