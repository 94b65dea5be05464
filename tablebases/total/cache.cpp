// The total-base block cache: four ways of 64 KB pieces, lock-free hits, misses under one lock.
//
// A hit reads the slot's key, the byte and the key again; a miss marks the slot loading, fills it and
// publishes the key. Slot bytes are read and written as relaxed atomic words, with fences around them,
// so a reader that races a refill sees the key change and does not trust the byte.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "tablebases/messages.h"
#include "tablebases/total/total.h"

std::atomic<u64> total_cache_generation;
std::atomic<int> total_cache_misses;
int total_open_count;
int total_cache_mb;

namespace {

constexpr u32 PIECE_WORDS = TOTAL_PIECE_BYTES / 8;
constexpr int MAX_CACHE_MB = 1024;
constexpr u64 SLOT_SHIFT = 44, WAY_SHIFT = 62;

struct CacheSlot {
    u64 words[PIECE_WORDS];
};

struct Way {
    std::atomic<u64>* keys = nullptr;
    CacheSlot** slots = nullptr;
};

Way ways[TOTAL_WAYS];
u32 slot_mask;  // 4N - 1
Lock total_cache_lock;
bool lock_ready;
u8* read_buffer;
u8 decoded[TOTAL_PIECE_BYTES];
TotalDecodeWork* decode_work;

u32 SlotOf(int way, u32 index, u32 block) {
    switch (way) {
    case 0: return (block * 321 + index * 123) & slot_mask;
    case 1: return (index * 179 + block * 557) & slot_mask;
    case 2: return (index * 671 + block * 409) & slot_mask;
    default: return (block * 187 + index * 773) & slot_mask;
    }
}

u8 SlotByte(const CacheSlot* slot, u32 offset) {
    const u64 word = __atomic_load_n(&slot->words[offset >> 3], __ATOMIC_RELAXED);
    return u8(word >> (8 * (offset & 7)));
}

void FillSlot(CacheSlot* slot, const u8* bytes) {
    for (u32 i = 0; i < PIECE_WORDS; i++) {
        u64 word;
        std::memcpy(&word, bytes + 8 * i, 8);
        __atomic_store_n(&slot->words[i], word, __ATOMIC_RELAXED);
    }
}

void FreeWays() {
    for (Way& w : ways) {
        if (w.slots)
            for (u32 s = 0; s <= slot_mask; s++) delete w.slots[s];
        delete[] w.slots;
        delete[] w.keys;
        w.slots = nullptr;
        w.keys = nullptr;
    }
}

void CloseAllDataFiles() {
    for (int i = 0; i < total_count; i++)
        if (total_registry[i].file) {
            std::fclose(total_registry[i].file);
            total_registry[i].file = nullptr;
        }
}

// A damaged block: the base is reported once and then left alone.
void MarkDamaged(const TotalBase* base, u32 block) {
    if (total_base_damaged[base->index].exchange(1) == 0)
        TbSend("KaltoTotalBase %s damaged at block %u, not probed again\n", base->name, block);
}

// True file position of offset d: the low 32 bits plus 4 GB for every wrap at or before d.
u64 TruePosition(const TotalBase* base, u32 d) {
    u64 wraps = 0;
    for (i32 w : base->wrap_points)
        if (w >= 0 && u32(w) <= d) wraps++;
    return u64(base->block_offsets[d]) + (wraps << 32);
}

// Reads and decodes the piece holding byte position p into decoded; the decoded length, -1 on damage,
// -2 when the data file cannot be opened. Runs under the cache lock.
int LoadPiece(TotalBase* base, u64 p, u32* block_out) {
    if (!base->file) {
        if (total_open_count++ == TOTAL_OPEN_LIMIT) {
            CloseAllDataFiles();
            total_open_count = 1;
        }
        std::string path =
            std::string(base->directory) + (total_data_lower_case[base->index] ? "comp." : "COMP.") + base->name;
        base->file = FileOpenRead(path);
        if (!base->file) return -2;
    }
    const bool big = base->block_size == TOTAL_BLOCK_1M;
    const u64 block = big ? p >> TOTAL_BLOCK_1M_SHIFT : p >> TOTAL_PIECE_SHIFT;
    *block_out = u32(block);
    if (!base->block_offsets || block + 1 >= base->block_count) return -1;
    const u32 length = base->block_offsets[block + 1] - base->block_offsets[block];
    if (length > TOTAL_READ_BUFFER_BYTES) return -1;
    if (!FileReadAt(base->file, TruePosition(base, u32(block)), read_buffer, length)) return -1;
    const u8* piece = read_buffer;
    u32 piece_length = length;
    if (big) {
        const u32 s = u32(p >> TOTAL_PIECE_SHIFT) & (TOTAL_PIECES_PER_BLOCK - 1);
        if (length < TOTAL_PIECE_TABLE_BYTES) return -1;
        const u8* entry = read_buffer + 8 * s;
        const u32 offset = entry[0] | entry[1] << 8 | entry[2] << 16 | u32(entry[3]) << 24;
        piece_length = entry[4] | entry[5] << 8 | entry[6] << 16 | u32(entry[7]) << 24;
        if (offset > length || piece_length > length - offset) return -1;
        piece = read_buffer + offset;
    }
    const int n = TotalDecompressBlock(decoded, piece, piece_length, decode_work);
    if (n < 0) return -1;
    // Only the base's last piece may be short, and it must still cover every position.
    const u64 first = p & ~u64(TOTAL_PIECE_BYTES - 1);
    const u64 wanted = base->positions - first < TOTAL_PIECE_BYTES ? base->positions - first : TOTAL_PIECE_BYTES;
    if (u64(n) < wanted) return -1;
    std::memset(decoded + n, 0, TOTAL_PIECE_BYTES - u32(n));
    return n;
}

}  // namespace

int TotalSetCacheSize(int mb) {
    int n = 1;
    while (n * 2 <= mb && n * 2 <= MAX_CACHE_MB) n *= 2;
    FreeWays();
    slot_mask = u32(4 * n - 1);
    for (Way& w : ways) {
        w.keys = new std::atomic<u64>[4 * n];
        w.slots = new CacheSlot*[4 * n];
        for (int s = 0; s < 4 * n; s++) {
            w.keys[s].store(TOTAL_KEY_EMPTY, std::memory_order_relaxed);
            w.slots[s] = nullptr;
        }
    }
    TbSend("TotalBaseCache is %dmb + (1mb)\n", n);
    total_cache_mb = n;
    return n;
}

void TotalCacheInit(int mb) {
    if (!lock_ready) {
        LockInit(&total_cache_lock);
        lock_ready = true;
        read_buffer = new u8[TOTAL_READ_BUFFER_BYTES];
        decode_work = new TotalDecodeWork;
    }
    TotalSetCacheSize(mb);
}

u8 TotalCacheGetByte(const TotalBase* const_base, u64 p) {
    TotalBase* base = &total_registry[const_base->index];
    if (total_base_damaged[base->index].load(std::memory_order_relaxed)) return 0;
    const u32 index = base->index;
    const u32 block = u32(p >> TOTAL_PIECE_SHIFT);
    const u64 key = u64(index) << 32 | block;
    const u32 offset = u32(p) & (TOTAL_PIECE_BYTES - 1);
    u32 slot[TOTAL_WAYS];
    for (int w = 0; w < TOTAL_WAYS; w++) slot[w] = SlotOf(w, index, block);

    for (;;) {
        // Lock-free lookup.
        const u64 generation = total_cache_generation.load(std::memory_order_acquire);
        for (int w = 0; w < TOTAL_WAYS; w++) {
            if (ways[w].keys[slot[w]].load(std::memory_order_acquire) != key) continue;
            const u8 byte = SlotByte(ways[w].slots[slot[w]], offset);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (ways[w].keys[slot[w]].load(std::memory_order_relaxed) == key) return byte;
        }
        LockEnter(&total_cache_lock);
        if (total_cache_generation.load(std::memory_order_relaxed) != generation) {
            LockLeave(&total_cache_lock);
            continue;
        }
        break;
    }

    // Miss: choose the victim way, mark its slot loading, load.
    const int c = ++total_cache_misses;
    int victim = -1;
    for (int w = TOTAL_WAYS - 1; w >= 0 && victim < 0; w--)
        if (ways[w].keys[slot[w]].load(std::memory_order_relaxed) == TOTAL_KEY_EMPTY) victim = w;
    if (victim < 0) {
        int v = 0;
        for (int s = 0; s <= 15; s++) v += c >> s;
        victim = v & 3;
    }
    Way& way = ways[victim];
    const u32 s = slot[victim];
    // Without memory for the slot the probe gives no information.
    if (!way.slots[s]) way.slots[s] = new (std::nothrow) CacheSlot;
    if (!way.slots[s]) {
        LockLeave(&total_cache_lock);
        return 0;
    }
    way.keys[s].store(TOTAL_KEY_LOADING, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);

    u32 bad_block = 0;
    const int n = LoadPiece(base, p, &bad_block);
    if (n < 0) {
        way.keys[s].store(TOTAL_KEY_EMPTY, std::memory_order_release);
        if (n == -1) MarkDamaged(base, bad_block);
        LockLeave(&total_cache_lock);
        return 0;
    }
    FillSlot(way.slots[s], decoded);
    way.keys[s].store(key, std::memory_order_release);
    total_cache_generation.fetch_xor(key | u64(s) << SLOT_SHIFT | u64(victim) << WAY_SHIFT, std::memory_order_release);
    const u8 byte = decoded[offset];
    LockLeave(&total_cache_lock);
    return byte;
}

u8 TotalGetByte(const TotalBase* base, u64 position) { return TotalCacheGetByte(base, position); }
