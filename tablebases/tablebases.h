// Endgame tablebases: start-up and the probes used by commands.
#pragma once

#include "board/position.h"

extern u8 triple_bases_loaded;  // some triple base is registered
extern int triple_max_pieces;   // largest man count of the registered triple bases
// Deepest chain of makes the triple small search follows below the position it probes.
constexpr int TRIPLE_SEARCH_PLIES = 64;

void TablebasesInit();
// Win (+1), draw (0) or loss (-1) for the side to move, by the triple bases and a small search over
// captures and evasions; weak: never read a block (leave the load for the control thread); wait: wait
// for a free cache slot. The caller has the position's attack maps current.
bool TripleProbeSearch(Position* pos, int* value, int weak, int wait);
bool TotalProbeEp(Position* pos, int* value);
void TotalMainLine(Position* pos);
void TripleResetCounters();
// The one block load a weak triple-base probe may leave for the control thread.
void TripleClearPendingLoad();
bool TripleServePendingLoad();
// The triple hash the search sizes (entries a power of two; null and 0 when freed).
void TripleHashAttach(u64* table, u64 entries);

// Option handlers; each is handed its option's text or the size in MB.
void TripleDirectoryOption(const char* text);
void TripleUnloadAllOption();
void TotalDirectoryOption(const char* text);
void TotalDeregisterAll();
int TotalSetCacheSize(int mb);
int TripleSetCacheSize(int mb);
void TripleBulkLoadDirectoryOption(const char* text);
void TripleBulkLoadNameOption(const char* text);
void TripleBulkDetachDirectoryOption(const char* text);
void TripleBulkDetachNameOption(const char* text);
