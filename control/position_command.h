// The position command: set-up from the start position or a FEN, then the game's moves.
#pragma once

#include "board/position.h"

// Plays the moves of the text on pos; a word that is no legal move ends the engine.
void ApplyMoves(Position* pos, const char* text);
void PositionCommand(Position* pos, char* text);
