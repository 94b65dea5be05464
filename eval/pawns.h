// Pawn structure, the pawn hash entry and king shelter; pawn endings.
#pragma once

#include "board/position.h"
#include "search/hash.h"  // PawnHashEntry


void InitShelter();
// Fills entry for the position, stores it in the pawn hash, and leaves entry valid.
void PawnEval(Position* pos, PawnHashEntry* entry);
int KingShelterWhite(Position* pos, int square);
int KingShelterBlack(Position* pos, int square);

// King-and-pawn evaluation (phase 0): sets eval (side to move's view) and the attack maps.
void PawnEndingWhite(Position* pos, int material, int scale, PawnHashEntry* entry);
void PawnEndingBlack(Position* pos, int material, int scale, PawnHashEntry* entry);
