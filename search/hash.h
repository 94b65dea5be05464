// Main, PV, pawn, eval and triple hash tables and their sizing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "platform/platform.h"

// ---------------------------------------------------------------------------------------------
// Main hash (transposition table)
// ---------------------------------------------------------------------------------------------

// Flag bits of HashEntry::flags.
constexpr u8 HASH_LOWER = 0x01;
constexpr u8 HASH_UPPER = 0x02;
constexpr u8 HASH_UPPER_CUT = 0x04;  // upper bound from a CUT-family node that failed low
constexpr u8 HASH_LOWER_ALL = 0x08;  // lower bound from an ALL-family node that failed high
constexpr u8 HASH_EXACT = 0x10;
constexpr u8 HASH_NO_MOVES = 0x20;
constexpr u8 HASH_PV_UPPER = 0x40;
constexpr u8 HASH_PV_LOWER = 0x80;

// Entries are shared by all search threads without a lock. They are read and written whole, as four
// 32-bit words with relaxed atomic accesses (SharedRead, SharedWrite), and carry a check over every field
// but the age, so an entry torn by two threads storing at once reads as a miss.
struct HashEntry {
    u32 lock;  // key >> 32
    u8 flags;
    u8 age;
    u8 upper_depth;  // 0: no upper bound
    u8 lower_depth;  // 0: no lower bound
    i16 lower_value;
    i16 upper_value;
    u16 move;
    u16 check;  // HashCheck of the other fields, age excluded (probes refresh the age alone)
};
static_assert(sizeof(HashEntry) == 16, "HashEntry is 16 bytes");
constexpr int HASH_BUCKET = 4;  // entries per 64-byte bucket
constexpr int HASH_ALIGNMENT = 128;
constexpr u8 CLEARED_AGE = 128;  // age of a cleared entry: far from any live generation

#if UINTPTR_MAX == 0xffffffffu
// No segment of 4 GB fits a 32-bit address space: the largest kept is 2 GB (4095 MB keeps
// 2048 + 1024 + 512 MB in the analysis builds, 2048 MB in the playing builds).
constexpr int HASH_MAX_MB = 4095;
#else
constexpr int HASH_MAX_MB = 65536;
#endif
constexpr int HASH_MAX_SEGMENTS = 3;

// Scores beyond this bound are stored relative to the node in the analysis builds.
constexpr int HASH_MATE_BOUND = 15000;
constexpr int HEIGHT_SCORE_STEP = 64;  // mate and tablebase scores lose 64 per ply

extern HashEntry* hash_segments[HASH_MAX_SEGMENTS];
extern u64 hash_masks[HASH_MAX_SEGMENTS];  // entries of the segment minus 4
extern u8 segment_map[16];                 // segment of a key by key >> 60
extern u64 hash_age;

// Segments, masks and map for a Hash value in MB; a pure function of the value and the build.
struct HashLayout {
    int kept_mb;  // the Hash value kept (rounded as the build requires)
    int segments;
    int segment_mb[HASH_MAX_SEGMENTS];
    u64 segment_entries[HASH_MAX_SEGMENTS];
    u64 masks[HASH_MAX_SEGMENTS];
    u8 map[16];
};
HashLayout ComputeHashLayout(int mb);

int SetHash(int ignored = 0);
void ClearHash();
void FreeHash();
void IncreaseAge();

void HashLowerAll(u64 key, int move, int depth, int value, int height, int age);
void HashUpperCut(u64 key, int depth, int value, int height, int age);
void HashLower(u64 key, int move, int depth, int value, int flags, int height, int age);
void HashUpper(u64 key, int depth, int value, int flags, int height, int age);
void HashExact(u64 key, int move, int depth, int value, int flags, int height, int age);

inline HashEntry* HashBucket(u64 key) {
#ifdef HYPER_HASH
    int s = segment_map[key >> 60];
    return hash_segments[s] + (key & hash_masks[s]);
#else
    return hash_segments[0] + (key & hash_masks[0]);
#endif
}

inline u32 HashLock(u64 key) { return static_cast<u32>(key >> 32); }

inline u16 HashCheck(const HashEntry& e) {
    u64 x = e.lock | u64(e.flags) << 32 | u64(e.upper_depth) << 40 | u64(e.lower_depth) << 48;
    u64 y = u64(u16(e.lower_value)) | u64(u16(e.upper_value)) << 16 | u64(e.move) << 32;
    u64 h = x * 0x9E3779B97F4A7C15ULL ^ y * 0xC2B2AE3D27D4EB4FULL;
    return static_cast<u16>((h ^ h >> 31) >> 40);
}

// A 16-byte record shared between threads, read or written by relaxed atomic 32-bit accesses.
template <class Record> inline Record SharedRead(const Record* slot) {
    static_assert(sizeof(Record) == 16, "shared records are 16 bytes");
    u32 words[4];
    const u32* from = reinterpret_cast<const u32*>(slot);
    for (int i = 0; i < 4; i++) words[i] = __atomic_load_n(from + i, __ATOMIC_RELAXED);
    Record r;
    memcpy(&r, words, sizeof r);
    return r;
}
template <class Record> inline void SharedWrite(Record* slot, const Record& r) {
    static_assert(sizeof(Record) == 16, "shared records are 16 bytes");
    u32 words[4];
    memcpy(words, &r, sizeof r);
    u32* to = reinterpret_cast<u32*>(slot);
    for (int i = 0; i < 4; i++) __atomic_store_n(to + i, words[i], __ATOMIC_RELAXED);
}

inline HashEntry HashRead(const HashEntry* slot) { return SharedRead(slot); }
inline void HashWrite(HashEntry* slot, HashEntry e) {
    e.check = HashCheck(e);
    SharedWrite(slot, e);
}

// The entry belongs to the key and is whole.
inline bool HashMatches(const HashEntry& e, u32 lock) { return e.lock == lock && e.check == HashCheck(e); }

// A probe that uses an entry marks it as used by the current search.
inline void HashTouchAge(HashEntry* slot, u8 age) { __atomic_store_n(&slot->age, age, __ATOMIC_RELAXED); }

// Stored form of a score: mate and tablebase scores become distances from the node in the
// analysis builds; the result is clamped to the 16-bit field so deep window edges cannot wrap.
inline int ScoreToHash(int value, int height) {
#ifdef MODE_ANALYSIS
    if (value > HASH_MATE_BOUND)
        value += HEIGHT_SCORE_STEP * height;
    else if (value < -HASH_MATE_BOUND)
        value -= HEIGHT_SCORE_STEP * height;
#else
    (void)height;
#endif
    if (value > INT16_MAX) return INT16_MAX;
    if (value < INT16_MIN) return INT16_MIN;
    return value;
}

// A stored score read back relative to the probing node.
inline int ScoreFromHash(int stored, int height) {
#ifdef MODE_ANALYSIS
    if (stored > HASH_MATE_BOUND) return stored - HEIGHT_SCORE_STEP * height;
    if (stored < -HASH_MATE_BOUND) return stored + HEIGHT_SCORE_STEP * height;
#else
    (void)height;
#endif
    return stored;
}

// The one walk over a key's bucket: visit(entry, slot) sees a copy of each whole entry of the key, in
// bucket order, with its slot for an age refresh; the walk ends at the first visit that returns true,
// and then returns true itself. Each node keeps its own probe rules in its visit.
template <class Visit> inline bool WalkBucket(u64 key, Visit&& visit) {
    HashEntry* bucket = HashBucket(key);
    const u32 lock = HashLock(key);
    for (int i = 0; i < HASH_BUCKET; i++) {
        const HashEntry e = HashRead(bucket + i);
        if (HashMatches(e, lock) && visit(e, bucket + i)) return true;
    }
    return false;
}

// Hash move of a key: among its entries with a move, the one with the greatest lower bound depth
// (first among equals); an entry without a lower bound never supplies it.
inline int HashMoveOf(u64 key) {
    int move = 0;
    int best_depth = 0;
    WalkBucket(key, [&](const HashEntry& e, HashEntry*) {
        if (e.move && e.lower_depth > best_depth) {
            best_depth = e.lower_depth;
            move = e.move;
        }
        return false;
    });
    return move;
}

// ---------------------------------------------------------------------------------------------
// PV, pawn, eval and triple hashes
// ---------------------------------------------------------------------------------------------

struct PVHashEntry {
    u64 key;
    i32 score;  // root-relative exact score; kept for completeness, no reader uses it
    u16 move;
    u8 depth;
    u8 age;
};
static_assert(sizeof(PVHashEntry) == 16, "PVHashEntry is 16 bytes");

// Triple-base probe cache word: the key with its low 4 bits replaced by result + 1.
typedef u64 TripleHashEntry;

extern PVHashEntry* pv_hash;
extern u64 pv_hash_size;
extern u64 pv_hash_mask;  // entries - 4
extern TripleHashEntry* triple_hash;
extern u64 triple_hash_size;
extern u64 triple_hash_mask;
extern u8 pawns_hash_user_set;

// Option ranges, in the option's unit.
constexpr int PV_HASH_MAX_MB = 1024;
constexpr int PAWNS_HASH_MAX_MB = 1024;
constexpr int EVAL_HASH_MAX_KB = 1048576;
#if UINTPTR_MAX == 0xffffffffu
constexpr int TRIPLE_HASH_MAX_MB = 2048;  // 4 GB cannot be addressed in a 32-bit build
#else
constexpr int TRIPLE_HASH_MAX_MB = 4096;
#endif
constexpr size_t LARGE_PAGE_MIN_BYTES = 2097152;  // eval and triple blocks in large pages

// A requested size clamped to 1..max and rounded down to a power of two.
int TableUnits(int requested, int max_units);

int SetPVHash(int mb);
void ClearPVHash();
void FreePVHash();
void HashPV(u64 key, int move, int depth, int score, int age);
int PawnsHashHandler(int mb);
int SetPawnsHash(int mb);
void FreePawnsHash();
int SetEvalHash(int kb);
void FreeEvalHash();
int SetTripleHash(int mb);
void ClearTripleHash();
void FreeTripleHash();

// Sizes kept, in the option's unit (PV, pawn and triple in MB, eval in KB).
int PVHashMB();
int PawnsHashMB();
int EvalHashKB();
int TripleHashMB();

// Every hash table is allocated through this routine: start-up hands over the large-page allocator
// (plain aligned memory until then); a test may replace it to make allocations fail.
typedef bool (*TableAllocator)(TableHandle* handle, size_t alignment, size_t size, const char* label);
extern TableAllocator hash_table_alloc;
// Rebuilds the slab of static tables after the main hash was sized; handed over by start-up.
extern void (*slab_rebuild_hook)();
