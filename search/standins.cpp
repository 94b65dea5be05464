// Stand-ins for search routines not built yet; each goes when its real routine lands.
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/memory.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/smp/threads.h"
#include "search/state.h"

