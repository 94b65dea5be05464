// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "control/memory.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/smp/threads.h"

u8 titanic_mode;
i32 previous_depth;
i32 search_finished;

void RunSearch(Position*) {}

// Quiescence and PV node stand-ins until the main-road search lands.
int QSearchWhite(Position* pos, int, int) { return pos->ply->eval; }
int QSearchBlack(Position* pos, int, int) { return pos->ply->eval; }
int PVNodeWhite(Position* pos, int, int, int, int) { return pos->ply->eval; }
int PVNodeBlack(Position* pos, int, int, int, int) { return pos->ply->eval; }
