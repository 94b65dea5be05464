// Stand-ins for board routines not built yet; each goes when its real routine lands.
#include "board/fen.h"
#include "board/see.h"

u8 position_valid;
u8 new_game;

void PositionCommand(Position*, char*) {}
void NewGame(Position*, int) {}
void InitCaptureValues() {}
Move TextToMove(Position*, const char* text) {
    int from = (text[0] - 'a') + 8 * (text[1] - '1');
    int to = (text[2] - 'a') + 8 * (text[3] - '1');
    return static_cast<Move>((to + 64 * from) & 0xfff);
}
