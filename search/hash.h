// Main, PV, pawn, eval and triple hash tables and their sizing.
#pragma once

#include "board/types.h"

extern u64 hash_age;

struct PawnHashEntry;
extern PawnHashEntry* pawn_hash;  // pawn_hash_size entries, a power of two
extern u64 pawn_hash_size;

int SetHash(int ignored = 0);
void ClearHash();
void FreeHash();
int SetPVHash(int mb);
void FreePVHash();
int SetPawnsHash(int mb);
void FreePawnsHash();
int ClearPawnsHash();
int SetEvalHash(int kb);
void FreeEvalHash();
int SetTripleHash(int mb);
void FreeTripleHash();
