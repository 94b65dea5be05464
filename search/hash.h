// Main, PV, pawn, eval and triple hash tables and their sizing.
#pragma once

#include "board/types.h"

struct HashEntry {
    u32 lock;
    u8 flags;
    u8 age;
    u8 upper_depth;
    u8 lower_depth;
    i16 lower_value;
    i16 upper_value;
    u16 move;
    u8 reserved[2];
};
static_assert(sizeof(HashEntry) == 16, "HashEntry is 16 bytes");

constexpr u8 HASH_LOWER = 0x01;
constexpr u8 HASH_UPPER = 0x02;
constexpr u8 HASH_UPPER_CUT = 0x04;
constexpr u8 HASH_LOWER_ALL = 0x08;
constexpr u8 HASH_EXACT = 0x10;
constexpr u8 HASH_NO_MOVES = 0x20;
constexpr u8 HASH_PV_UPPER = 0x40;
constexpr u8 HASH_PV_LOWER = 0x80;

struct PVHashEntry {
    u64 key;
    i32 score;
    u16 move;
    u8 depth;
    u8 age;
};
static_assert(sizeof(PVHashEntry) == 16, "PVHashEntry is 16 bytes");

extern u64 hash_age;
extern PVHashEntry* pv_hash;
extern u64 pv_hash_mask;

// First of the four entries of the key's bucket.
HashEntry* HashBucket(u64 key);
// A stored value seen from a node at this height.
inline int HashValueFromTable(int stored, int height) {
#ifdef MODE_ANALYSIS
    if (stored > 15000) return stored - 64 * height;
    if (stored < -15000) return stored + 64 * height;
#else
    (void)height;
#endif
    return stored;
}

int SetHash(int ignored = 0);
void ClearHash();
void FreeHash();
void IncreaseAge();
void HashLowerAll(u64 key, u32 move, int depth, int value, int height, int age);
void HashUpperCut(u64 key, int depth, int value, int height, int age);
void HashLower(u64 key, u32 move, int depth, int value, int flags, int height, int age);
void HashUpper(u64 key, int depth, int value, int flags, int height, int age);
void HashExact(u64 key, u32 move, int depth, int value, int flags, int height, int age);
int SetPVHash(int mb);
void ClearPVHash();
void FreePVHash();
void HashPV(u64 key, u32 move, int depth, int score, int age);
int SetPawnsHash(int mb);
void FreePawnsHash();
int SetEvalHash(int kb);
void FreeEvalHash();
int SetTripleHash(int mb);
void FreeTripleHash();
