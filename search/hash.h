// Main, PV, pawn, eval and triple hash tables and their sizing.
#pragma once

#include "board/types.h"

extern u64 hash_age;

struct EvalHashEntry;
struct PawnHashEntry;
extern EvalHashEntry* eval_hash;
extern u64 eval_hash_size;  // entries, a power of two
extern u64 eval_hash_mask;  // entries - 1
extern PawnHashEntry* pawn_hash;
extern u64 pawn_hash_size;  // entries, a power of two

int SetHash(int ignored = 0);
void ClearHash();
void FreeHash();
int SetPVHash(int mb);
void ClearPVHash();
void FreePVHash();
int SetPawnsHash(int mb);
int ClearPawnsHash(int ignored = 0);
void FreePawnsHash();
int SetEvalHash(int kb);
void ClearEvalHash();
void FreeEvalHash();
int SetTripleHash(int mb);
void ClearTripleHash();
void FreeTripleHash();
