// The engine's random generator and the Zobrist key tables.
#pragma once

#include "board/types.h"

extern u64 random_state;
extern u64 zobrist_castle[16];
extern u64 zobrist_piece[16][64];
extern u64 zobrist_ep[8];
extern u64 zobrist_rule50[16];
extern i32 decay_50_move_rule;
extern u64 eval_noise_seed;  // the next word of the key stream, for the evaluation's noise

constexpr u64 SIDE_KEY = 0x1220ab8c00000004ULL;
constexpr u64 PAWN_KEY_BASE = 0x74d3c012a8bf965eULL;

u32 Random32();
u64 Random64();
void InitZobrist();
// Rule-50 key terms for the Decay50MoveRule value (rounded to 0, 8, 16 or 32, which it returns); the main
// hash must be cleared after (its keys change).
i32 SetDecay50MoveRule();

// 50-move key term of a reversible-move count; counts past 127 share the last bucket.
inline u64 Rule50Term(int rule50) {
#ifdef MODE_ANALYSIS
    return zobrist_rule50[rule50 >= 128 ? 15 : rule50 >> 3];
#else
    (void)rule50;
    return 0;
#endif
}
