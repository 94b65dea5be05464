// Tablebase registries of both families: records, lookup tables, registration and lookup by name.
#pragma once

#include <cstdio>

#include "board/types.h"
#include "tablebases/names.h"
#include "tablebases/tablebases.h"

constexpr int TB_REGISTRY_SIZE = 4096;  // records of each registry between two unloads
constexpr int TB_LOOKUP_SIZE = 65536;   // four slot codes as four hex digits
constexpr int TRIPLE_HEAPS = 8;
constexpr u16 TB_NO_MEMBER = 0xFFFF;
constexpr u32 TB_PERMUTATION_IDENTITY = 0xE4;

// Stored triple values (1 win, 2 draw, 3 loss); a probe returns 2 less the value (+1, 0, -1).
constexpr u8 TRIPLE_WIN = 1, TRIPLE_DRAW = 2, TRIPLE_LOSS = 3;
// Total value bytes: 0 no information, 1 win, 2 draw, 3 + n loss in n moves.
constexpr u8 TOTAL_NONE = 0, TOTAL_WIN = 1, TOTAL_DRAW = 2, TOTAL_LOSS = 3;

struct TripleCacheSlot;  // a heap's blocks held in memory (triple block cache)

struct TripleBase {
    u8* data;                             // the whole base (CompleteDirect), else null
    u32* keys;                            // block keys of a CompleteDirect base, padded
    u32* heap_keys[TRIPLE_HEAPS];         // DynamicLoad per heap: block keys
    i32 heap_blocks[TRIPLE_HEAPS];        //   number of blocks
    u32* heap_offsets[TRIPLE_HEAPS];      //   32-bit file offsets of the blocks
    u32* heap_decode[TRIPLE_HEAPS];       //   prefix-code table, null when not prefix-coded
    i32 heap_level[TRIPLE_HEAPS];         //   binary-search level
    TripleCacheSlot* bulk[TRIPLE_HEAPS];  // a BulkLoaded base's blocks per heap
    u8 flags;                             // the file's flag byte
    u8 evasion_search;
    i32 block_length;     // CompleteDirect block length or DynamicLoad canal length
    u8 value_map[4];      // rank 1..3 to value; entry 2 = 0 marks a constant base
    u8 rank_of_value[4];  // value to rank
    i8 slot_code[TB_SLOTS];
    u32 index;       // own registry index
    i32 key_max;     // last padded key index (BulkLoaded: index words held)
    i32 data_bytes;  // data size (BulkLoaded: data bytes held)
    i32 key_level;
    u64 positions;
    u64 weak_loads;  // weak probes that queued a block load
    u64 probes;      // block probes made
    u64 slot_factor[TB_SLOTS];
    char name[8];           // compact name, zero-padded
    std::FILE* file;        // open data file, or null
    char directory[256];    // normalised, ending in a backslash
    char message_name[16];  // the name as the data file spells it
    char file_name[32];     // data file name within the directory
    u8 has_pawns;
    u8 in_memory;                 // constant, CompleteDirect or BulkLoaded
    i8 file_slot;                 // slot of the first file-class letter, -1 if none
    i8 pair_slot;                 // slot of the second pawn of an I/J-i/j pair, -1 if none
    u16 group_members[TB_SLOTS];  // registry index of each class's sub-base, TB_NO_MEMBER if none
    u8 slot_shift[TB_SLOTS];
    u8 slot_class[TB_SLOTS];
};

struct TotalBase {
    u64 slot_factor[TB_SLOTS];
    i8 slot_code[TB_SLOTS];
    u64 positions;
    u64 heap_positions;  // positions per king placement
    u32 index;
    u32 block_count;
    u32* block_offsets;
    u32 block_size;
    u8 has_pawns;
    i8 file_slot;
    i8 pair_slot;
    u16 group_members[TB_SLOTS];
    u8 slot_shift[TB_SLOTS];
    u8 slot_class[TB_SLOTS];
    std::FILE* file;      // open data file, or null
    i32 wrap_points[8];   // offsets at which the data file passed a multiple of 4 GB
    char directory[256];  // the directory followed by "/"
    char name[24];        // with-kings form
};

extern TripleBase triple_registry[TB_REGISTRY_SIZE];
extern int triple_count;
extern TotalBase total_registry[TB_REGISTRY_SIZE];
extern int total_count;
// Entry: -1, or registry index in bits 0-15 and permutation code in bits 16-23.
extern i32 triple_lookup[TB_LOOKUP_SIZE];
extern i32 total_lookup[TB_LOOKUP_SIZE];
// Permutation codes of the 24 orders of four slots: field j (bits 2j, 2j+1) is slot j's key digit.
extern const u8 tb_permutations[24];

extern int total_verbose;      // total registration prints a line
extern u64 total_index_words;  // offsets of all registered total bases
// Triple load totals, reset by TripleUnloadAll.
extern int triple_direct_count, triple_dynamic_count, triple_bulk_count, triple_constant_count;
extern u64 triple_direct_bytes, triple_direct_keys, triple_direct_blocks;
extern u64 triple_bulk_bytes, triple_bulk_words;

constexpr int LOOKUP_INDEX_BITS = 16;
constexpr i32 LOOKUP_INDEX_MASK = 0xFFFF;
// Key of four slot codes, slot 0 most significant.
inline int TbLookupKey(const u8* codes) { return (codes[0] << 12) | (codes[1] << 8) | (codes[2] << 4) | codes[3]; }
inline int TbLookupIndex(i32 entry) { return entry & LOOKUP_INDEX_MASK; }
inline u32 TbLookupPermutation(i32 entry) { return (u32(entry) >> LOOKUP_INDEX_BITS) & 0xFF; }
// Key digit (0 = most significant) holding registry slot j.
inline int TbPermutationField(u32 permutation, int j) { return (permutation >> (2 * j)) & 3; }

// Start-up of the whole subsystem: index tables, both registries, both caches.
void TablebasesInit();
// Index tables, empty total registry and lookup, total cache of 1 MB.
void TotalInit();
// Triple square orders, then TripleRegistryInit.
void TripleTablesInit();
// Empty triple lookup and registry, triple cache of 1 MB.
void TripleRegistryInit();

// Registers name (compact, or with kings) in base, which must be the record at triple_count; false when refused.
bool TripleRegisterEntry(TripleBase* base, const char* name);
// Registers name in base (the record at total_count) with its directory; false when refused or present.
bool TotalRegisterEntry(TotalBase* base, const char* name, const char* directory);
// Positions of the base a triple registration of name would make; 0 when registration would refuse it.
u64 TripleNamePositions(const char* name);
// Non-empty slots of a triple name (its letters), 0 when registration would refuse it.
int TripleNameSlots(const char* name);
// Lookup key of a compact name: its slot codes, and the sub-base class its file-class letters give
// (-1 when it has none); false for a letter that names no man or more than four letters.
bool TbNameLookupKey(const char* compact, u8* codes, int* cls);
// The registered triple base of a compact name, or null (always for a name that holds a king).
TripleBase* TripleFindByName(const char* name);
// Registry index of a compact name's total base, or -1.
int TotalFindByName(const char* name);
// Frees every triple base's storage, closes its files and empties the registry.
void TripleUnloadAll();
// Zeroes the probe counters of every registered triple base.
void TripleResetCounters();

// Family hooks (triple/, total/).
// Frees a triple base's file-side storage (data, keys, heap tables, bulk buffers) and closes its file.
void TripleReleaseBase(TripleBase* base);
// The set of registered triple bases changed: forget cached blocks and remembered probe results.
void TripleRegistryChanged();
// Sets up the triple DynamicLoad block cache with mb megabytes.
void TripleCacheInit(int mb);
// Sets up the total-base block cache with mb megabytes.
void TotalCacheInit(int mb);
