// Main, PV, pawn, eval and triple hash tables and their sizing.
#pragma once

#include "board/types.h"

// One main-hash entry, four to a 64-byte bucket.
struct HashEntry {
    u32 lock;  // key >> 32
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

constexpr int HASH_SEGMENTS = 3;  // the playing builds use segment 0 only

extern u64 hash_age;
extern HashEntry* hash_segments[HASH_SEGMENTS];
extern u64 hash_masks[HASH_SEGMENTS];  // entries of the segment less 4
extern u8 segment_map[16];             // segment of a key by its top nibble

int SetHash(int ignored = 0);
void ClearHash();
void FreeHash();
int SetPVHash(int mb);
void FreePVHash();
int SetPawnsHash(int mb);
int PawnsHashHandler(int mb);
int ClearPawnsHash();
void FreePawnsHash();
int SetEvalHash(int kb);
void FreeEvalHash();
int SetTripleHash(int mb);
void FreeTripleHash();
