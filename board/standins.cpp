// Stand-ins for board routines not built yet; each goes when its real routine lands.
#include "board/fen.h"

u8 position_valid;

void PositionCommand(Position*, char*) {}
void NewGame(Position*, int) {}
