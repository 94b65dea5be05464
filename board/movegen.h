// Move generators of the side to move: captures, quiet moves, evasions; ordering of a list.
#pragma once

#include "board/position.h"

// List entries: the move in bits 0-14, a generator flag in bit 15 (quiet moves: direct check), the
// ordering score above; the entry 0 ends a list.
constexpr u32 ENTRY_MOVE_BITS = 0x7fff;
constexpr u32 ENTRY_CHECK_FLAG = 0x8000;
constexpr u32 ENTRY_INTERPOSITION_FLAG = 0x8000;  // evasions: a man other than the king interposes
constexpr u32 ENTRY_SPECIAL_KIND_BITS = 0x6000;   // kind bits 13-14: en passant and the promotions
// Ordering keys the search ORs into a list it sorts itself: the hash move first, then the killers, the
// other quiet moves by history counter; an evasion entry above EVASION_QUIET_MAX is a capture.
constexpr u32 HASH_MOVE_KEY = 0xffff0000u;
constexpr u32 KILLER1_KEY = 0x7fff8000u;
constexpr u32 KILLER2_KEY = 0x7fff0000u;
constexpr int HISTORY_KEY_SHIFT = 15;
constexpr u32 EVASION_QUIET_MAX = 0x80000000u;

// Most pseudo-legal moves a position that passes validation can have, all generators together: with at
// most 16 men a side and 9 queens, 9 queens x 27 + 6 rooks x 14 + the king's 8 steps and 2 castlings (no
// other man has more than a rook's 14; a pawn at most 12).
constexpr int MAX_MOVES = 9 * 27 + 6 * 14 + 10;
constexpr int MOVE_LIST_SIZE = MAX_MOVES + 1;  // with the final 0
// Capacity of a move list buffer.
typedef u32 MoveList[MOVE_LIST_SIZE];

// Each writes a 0-terminated list at list and returns the address of the final 0.
u32* GenCaptures(const Position* pos, u32* list, u64 mask);  // targets: mask AND the opponent's men
u32* GenCapturesWhite(const Position* pos, u32* list, u64 targets);
u32* GenCapturesBlack(const Position* pos, u32* list, u64 targets);
// Only when the side to move is not in check.
u32* GenQuiet(const Position* pos, u32* list);
u32* GenQuietWhite(const Position* pos, u32* list);
u32* GenQuietBlack(const Position* pos, u32* list);
// Only when the side to move is in check; targets: allowed arrival squares (~0 for all).
u32* GenEvasions(const Position* pos, u32* list, u64 targets);
u32* GenEvasionsWhite(const Position* pos, u32* list, u64 targets);
u32* GenEvasionsBlack(const Position* pos, u32* list, u64 targets);

// Drops the entries of m1, m2, m3 (15-bit moves, 0 for none), then sorts the rest descending as
// unsigned words; the list stays 0-terminated.
void SortMoves(u32* first, u32* end, u32 m1, u32 m2, u32 m3);
