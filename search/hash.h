// Main, PV, pawn, eval and triple hash tables and their sizing.
#pragma once

#include "board/types.h"

extern u64 hash_age;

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
