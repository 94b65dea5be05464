// Position set-up from a filled-in board, validation, and the attack maps.
#pragma once

#include "board/position.h"

// Each man's share of the material word: bits 8-30 a mixed-radix material-table index, bits 0-7 the phase.
extern const i32 material_increment[16];
constexpr u32 MATERIAL_UNUSABLE = 0x80000000u;  // more men of a kind than the material table counts

extern u8 position_valid;  // 1 after a set-up that passed every check

// Completes the position from board, side, castling, ep_square and rule50; validates it.
void InitPosition(Position* pos);
void PositionError(const char* text);
// Attack maps, checkers, blockers and x-ray squares of both sides, from scratch.
void AttackInfo(Position* pos);

// The side to move is in check (by the current record's maps).
inline bool InCheck(const Position* pos) {
    return pos->white_to_move ? (pos->ply->attacks_black & (1ULL << pos->white_king)) != 0
                              : (pos->ply->attacks_white & (1ULL << pos->black_king)) != 0;
}

// After a make: the king of the side that moved is attacked (the move was illegal).
inline bool MoverKingAttacked(const Position* pos) {
    return pos->white_to_move ? (pos->ply->attacks_white & (1ULL << pos->black_king)) != 0
                              : (pos->ply->attacks_black & (1ULL << pos->white_king)) != 0;
}
