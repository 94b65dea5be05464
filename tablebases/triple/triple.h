// Triple bases: file readers, the DynamicLoad block cache, the run-code decoder and the probe steps.
#pragma once

#include <atomic>
#include <cstdio>

#include "platform/platform.h"
#include "tablebases/registry.h"

// ---- File layout ----------------------------------------------------------------------------
constexpr u32 TRIPLE_BLOCK_WORDS = 4640;    // index words of a full block
constexpr u32 TRIPLE_BLOCK_BYTES = 262144;  // data bytes of a full block
constexpr int TRIPLE_CANAL_BYTES = 64;
constexpr int TRIPLE_CANAL_SHIFT = 18;
constexpr int TRIPLE_HEAP_SHIFT = 30;         // a heap covers 2^30 positions
constexpr u32 TRIPLE_HEAP_MASK = 0x3FFFFFFF;  // also the position of a padding key
constexpr u32 TRIPLE_PADDING_KEY = 0xFFFFFFFC;
constexpr u32 TRIPLE_HEAP_COUNT_MASK = 0x0FFFFFFF;
constexpr u32 TRIPLE_HEAP_CODED = 1u << 28;
constexpr int TRIPLE_MAX_OPEN_FILES = 64;
// Flag byte.
constexpr u8 TRIPLE_FLAG_DYNAMIC = 0x02, TRIPLE_FLAG_EVASION = 0x04, TRIPLE_FLAG_EVASION_GIVEN = 0x08;
// Watermarks, in file order.
extern const u8 TRIPLE_DYNAMIC_WATERMARK[4];  // 53 A1 78 0E
extern const u8 TRIPLE_CODE_WATERMARK[4];     // 93 06 E1 88
extern const u8 TRIPLE_BLOCK_WATERMARK[4];    // F2 77 83 83
extern const u8 TRIPLE_INDEX_WATERMARK[4];    // 09 36 F4 2B
// Fixed field lengths of TripleBase.
constexpr size_t TRIPLE_DIRECTORY_BYTES = sizeof(TripleBase::directory);
constexpr size_t TRIPLE_MESSAGE_NAME_BYTES = sizeof(TripleBase::message_name);
constexpr size_t TRIPLE_FILE_NAME_BYTES = sizeof(TripleBase::file_name);

// One block in memory (a cache slot), or all blocks of a BulkLoaded heap; the buffers hold whole blocks
// (zero-filled past what a block announces), block j at word j * TRIPLE_BLOCK_WORDS and byte
// j * TRIPLE_BLOCK_BYTES.
struct TripleCacheSlot {
    u8* data;
    u32* index_words;
    u8 in_use;  // probes now reading the slot (cache lock)
};

// ---- Block cache ----------------------------------------------------------------------------
constexpr int TRIPLE_WAYS = 4;
constexpr u64 TRIPLE_EMPTY_KEY = 0x00000000FFFFFFFFULL;
constexpr u64 TRIPLE_BUSY_KEY = 0x00000000FFFFBAD0ULL;
constexpr int TRIPLE_CACHE_MAX_SLOTS = 65536;

struct TripleLoadRequest {
    TripleBase* base;  // null when no request is pending
    int way;
    int slot;
    u32 offset;  // of the block in the data file
    u64 key;
};

extern int triple_cache_slots;                            // slots per way, a power of two
extern std::atomic<u64>* triple_cache_keys[TRIPLE_WAYS];  // read without the lock, re-checked under it
extern TripleCacheSlot* triple_cache_way[TRIPLE_WAYS];
extern std::atomic<int> triple_cache_misses;
extern Lock triple_cache_lock;  // keys, in_use counts and the load request
extern Lock triple_file_lock;   // every read of a triple data file
extern TripleLoadRequest triple_load_request;
extern int triple_open_files;  // data files open now (file lock, or the main thread while no search runs)

// Cache key of a block.
inline u64 TripleCacheKey(u32 registry_index, int heap, u32 block) {
    return (u64(registry_index) << 48) | (u64(heap) << 32) | block;
}
// Slot of a block in a way, in 32-bit arithmetic.
u32 TripleCacheSlotOf(int way, u32 registry_index, u32 heap, u32 block);
// The block in memory: slot (null for a BulkLoaded base; else its in_use includes the caller), data and
// index. A weak probe that misses leaves a load request; wait repeats until a slot is free.
bool TripleCacheGetBlock(TripleBase* base, int heap, u32 block, TripleCacheSlot** slot, const u8** data,
                         const u32** index, bool weak, bool wait);
// Gives back a slot that TripleCacheGetBlock handed out.
void TripleCacheRelease(TripleCacheSlot* slot);
// Opens the base's data file if it is not open; false when it cannot be opened (*not_regular set when the
// path is there but is no regular file).
bool TripleOpenFile(TripleBase* base, bool* not_regular = nullptr);
// Closes the base's data file if it is open.
void TripleCloseFile(TripleBase* base);
// Empties every cache slot and drops the load request (the set of bases changed; no search runs).
void TripleCacheForget();

// Result of reading one block into whole-block buffers. BLOCK_NO_FILE: the data file cannot be opened;
// BLOCK_NOT_REGULAR: its path is no regular file; BLOCK_NOT_READ: no memory, or the base is damaged.
enum TripleBlockRead {
    BLOCK_READ,
    BLOCK_NO_FILE,
    BLOCK_NOT_REGULAR,
    BLOCK_BAD_WATERMARK,
    BLOCK_DAMAGED,
    BLOCK_NOT_READ
};
// Bases with a damaged block (by registry index): none of their blocks is read again, and every probe of
// them fails, until the set of bases changes. Read without a lock: a probe that misses a fresh mark
// looks again under the file lock before it reads.
extern std::atomic<u8> triple_block_damaged[TB_REGISTRY_SIZE];
bool TripleBaseDamaged(const TripleBase* base);
// After a block read: a read that shows the base damaged (a bad block, a data file that is no longer a
// regular file) marks it. True for the first such read of a bad block, whose line the caller prints; the
// line of a file that is not a regular file is printed here.
bool TripleBlockDamage(TripleBase* base, TripleBlockRead read);
// Reads the block at offset: watermark, E, D, the index words and the data. On a bad watermark
// *byte and *expected tell the first mismatch. The file must be open.
TripleBlockRead TripleReadBlock(std::FILE* file, u64 offset, u32* index, u8* data, u32* words, u32* bytes, int* byte,
                                int* expected);

// ---- Triple hash (sized by the search; handed in through TripleHashAttach) -------------------
extern u64* triple_probe_hash;
extern u64 triple_probe_hash_mask;
void TripleHashForget();

// ---- Files and directories ------------------------------------------------------------------
// name: the data file's name after its prefix ("3.Kwqbr"); prefix: "TRIPLE" or "triple" as spelled.
void TripleLoadFile(const char* name, const char* directory, const char* prefix = "TRIPLE");
// How far the tables of a base were read: whole, stopped at a bad watermark (the base is kept, never
// probed), or damaged (why says how; the base is skipped).
enum TripleTablesRead { TABLES_READ, TABLES_STOPPED, TABLES_DAMAGED };
// Reads the DynamicLoad body of an open data file (from byte 4), every count bounded by the file's size.
TripleTablesRead TripleReadDynamicIndex(TripleBase* base, std::FILE* file, const char** why);
void TripleConsiderFile(const char* entry, const char* directory);
// Reads the directory's block index file, BLOCK_TRIPLE.INDEX or else block_triple.index, if there is one
// that is a regular file.
bool TripleUseBlockIndex(const char* directory);
void TripleReadBlockIndex(const char* directory, std::FILE* file, const char* file_name = "BLOCK_TRIPLE.INDEX");
void TripleScanDirectory(const char* directory);
// In place on a buffer of at least size bytes: runs of "/" collapse to one and a "/" ends the text;
// false (text unchanged) when the result would not fit.
bool NormalisePath(char* path, size_t size);
void TripleBulkLoad(TripleBase* base);
void TripleBulkDetach(TripleBase* base);
void TripleBulkLoadDirectory(const char* directory);
void TripleBulkDetachDirectory(const char* directory);
void TripleBulkLoadName(const char* name);
void TripleBulkDetachName(const char* name);
void TripleSummary();
void TripleReport();
// A base whose tables could not be read whole: registered, never probed.
bool TripleUsable(const TripleBase* base);

// ---- Decoding and probing -------------------------------------------------------------------
// Value (1-3) of the position at offset from the start of a block or canal of length bytes, starting in
// start_value; decode: a heap's prefix-code table, or null for plain run code. 0 when the code cannot
// give a value (a start value, or the value byte of the rank reached, outside 1-3).
int TripleRunDecode(const u8* canal, i64 offset, const u8* value_map, const u8* rank_of_value, int length,
                    int start_value, const u32* decode);
struct TripleBitStream {
    const u8* bytes;
    int length;  // bytes
    int bit;     // next bit
};
// Next byte of a prefix-coded stream; false when the stream is spent or the code is broken.
bool TripleDecodeByte(TripleBitStream* stream, const u32* table, u8* out);
int TripleRunDecodeCoded(const u8* canal, i64 offset, const u8* value_map, const u8* rank_of_value, int start_value,
                         const u32* table);

bool TripleProbe(Position* pos, int* value, bool weak, bool wait);
TripleBase* TripleFindForPosition(Position* pos);
bool TripleProbeBase(TripleBase* base, u64 index, int* value, bool weak, bool wait);
bool TripleProbeDynamic(TripleBase* base, u64 index, int* value, bool weak, bool wait);
bool TripleProbeBlock(TripleBase* base, int heap, u32 offset, u32 block, int* value, bool weak, bool wait);
// The last of count keys whose position (key >> 2) is at most x, by the search of the padded key array
// (size entries, level as stored); never outside the first count keys.
int TripleFindBlock(const u32* keys, int count, int size, int level, u64 x);
