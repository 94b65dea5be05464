// Stand-ins for board routines not built yet; each goes when its real routine lands.
#include "board/fen.h"

