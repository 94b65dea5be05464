// Static evaluation: material lookup, eval hash, lazy exit, full evaluation and the final scalings.
#pragma once

#include <atomic>

#include "board/position.h"
#include "eval/pawns.h"

// One eval-hash word: bits 17-63 the key's bits 17-63, bit 16 set for a tablebase result, bits 0-15 the
// side-to-move evaluation (signed). Only a flagged value is exact: a static evaluation may pass any bound.
// Shared without a lock: each entry is one 64-bit store and checked by its key bits, so a racing write
// is either seen whole or missed.
struct EvalHashEntry {
    std::atomic<u64> word;
};
static_assert(sizeof(EvalHashEntry) == 8, "EvalHashEntry is one 64-bit word");
// The eval hash; sized, cleared and freed with the search's tables.
extern EvalHashEntry* eval_hash;
extern u64 eval_hash_size;
extern u64 eval_hash_mask;
void ClearEvalHash();
constexpr u64 EVAL_HASH_SALT = 0x12345678;

// The window that no estimate can leave: no lazy exit.
constexpr int EVAL_FULL_LOWER = -2147418112;  // 0x80010000
constexpr int EVAL_FULL_UPPER = 2147418112;   // 0x7FFF0000

constexpr u64 EVAL_HASH_EXACT = 1ull << 16;      // the stored value is a tablebase result
constexpr u64 EVAL_HASH_KEY_BITS = ~0x1FFFFull;  // the key bits an entry keeps

// Material flags that say a side has a piece (the null move clears them).
constexpr u8 EVAL_MATERIAL_PIECE_FLAGS = 0x03;

extern u8 triple_probe_in_eval;  // triple-base probes allowed in the evaluation

// Leaves eval, positional, eval_exact, lazy_count, material_flags and the attack maps in pos->ply.
// lower/upper: the parent's window; move: the move that led here (0 for none); depth gates the triple probe.
void Evaluate(Position* pos, int lower, int upper, Move move, int depth);
int MaterialByCount(const Position* pos);
u64 EvalNoiseRandom(int thread);
void SeedEvalNoise(u64 x);
void UpdatePositionalGain(Position* pos, Move move);

// Option handlers: a change of an evaluation weight or of the noise empties the eval hash.
int EvalWeightingChanged(int value);
int PawnsWeightingChanged(int value);  // also empties the pawn hash

// The full evaluation (piece terms, king safety, threats, passed pawns): fills the attack maps, checkers,
// blockers and x-ray squares of pos->ply and returns the White-view packed accumulator. entry is valid.
i32 FullEvaluation(Position* pos, const PawnHashEntry* entry);

// Settings of the evaluation, set by the options of the same names.
extern i32 random_count;  // RandomCount, RandomBits: the noise
extern i32 random_bits;
extern i32 material_weighting;  // the weightings, in 1024ths
extern i32 king_safety_weighting;
extern i32 static_weighting;
extern i32 mobility_weighting;
extern i32 pawns_weighting;
extern i32 triple_weak_probe_depth;  // triple-base probes of the evaluation
extern i32 triple_definite_probe_depth;
extern i32 triple_definite_probe_height;
