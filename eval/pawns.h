// Pawn structure, the pawn hash entry and king shelter; pawn endings.
#pragma once

#include "board/position.h"

// Pawn-structure cache entry, read and written as four 64-bit words.
struct PawnHashEntry {
    u64 check;  // pawn key XOR words 1, 2 and 3
    u8 white_pawn_files;
    u8 black_pawn_files;
    u8 reserved[2];
    i32 white_shelter;  // penalty << 16
    i32 black_shelter;
    u8 white_light_pawns;
    u8 white_dark_pawns;
    u8 black_light_pawns;
    u8 black_dark_pawns;
    u8 white_passed_files;
    u8 black_passed_files;
    u8 white_draw_reduction;  // 64ths
    u8 black_draw_reduction;
    i32 pawn_score;  // packed, White view
};
static_assert(sizeof(PawnHashEntry) == 32, "PawnHashEntry is 32 bytes");

void InitShelter();
// Fills entry for the position, stores it in the pawn hash, and leaves entry valid.
void PawnEval(Position* pos, PawnHashEntry* entry);
int KingShelterWhite(Position* pos, int square);
int KingShelterBlack(Position* pos, int square);

// King-and-pawn evaluation (phase 0): sets eval (side to move's view) and the attack maps.
void PawnEndingWhite(Position* pos, int material, int scale, PawnHashEntry* entry);
void PawnEndingBlack(Position* pos, int material, int scale, PawnHashEntry* entry);
