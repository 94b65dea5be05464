// The DynamicLoad block cache shared by all searching threads, the data files, and the one pending
// load that a weak probe leaves for the control thread.
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tablebases/messages.h"
#include "tablebases/tablebases.h"
#include "tablebases/triple/triple.h"

// Finds a Triple block by trying one computed slot in each of four ways. On a miss it reads the
// block from disk into a victim slot or, for a weak probe, notes the load for
// TripleServePendingLoad. A slot is claimed by storing the busy key under triple_cache_lock,
// filled under triple_file_lock alone, then published under the cache lock again, so disk reads do
// not hold up hits. A block handed out stays pinned by in_use until TripleCacheRelease.
// TripleCacheInit has to run first, as it prepares both locks; resizing and forgetting take
// neither lock and count on no probe or load being under way.
int triple_cache_slots;
std::atomic<u64>* triple_cache_keys[TRIPLE_WAYS];
TripleCacheSlot* triple_cache_way[TRIPLE_WAYS];
std::atomic<int> triple_cache_misses;
Lock triple_cache_lock;
Lock triple_file_lock;
// A null base means nothing is pending. There is a single request, so a later weak miss overwrites
// one not yet served.
TripleLoadRequest triple_load_request;
int triple_open_files;
std::atomic<u8> triple_block_damaged[TB_REGISTRY_SIZE];

namespace {

constexpr size_t ALIGNMENT = 64;
// The units differ: ONE_BYTE is a shift in bits, ONE_WORD a size in bytes.
constexpr u32 ONE_BYTE = 8, ONE_WORD = 4;

// Victim order after the first choice v: v, v ^ 1, v ^ 3, v ^ 2.
constexpr int VICTIM_ORDER[TRIPLE_WAYS] = {0, 1, 3, 2};

bool locks_ready;

// Relaxed order is enough because a match seen here is only a hint: the key is read again under
// triple_cache_lock, which also makes the block's contents visible.
u64 KeyAt(int way, u32 slot) { return triple_cache_keys[way][slot].load(std::memory_order_relaxed); }
void SetKey(int way, u32 slot, u64 key) { triple_cache_keys[way][slot].store(key, std::memory_order_relaxed); }

// Buffers of a slot whose block the caller now owns (busy key): allocated on first use.
bool SlotBuffers(TripleCacheSlot* slot) {
    // If only one of the two allocations succeeds, its buffer stays with the slot and the next
    // load tries just the other. FreeWays releases both.
    if (!slot->data) slot->data = static_cast<u8*>(std::aligned_alloc(ALIGNMENT, TRIPLE_BLOCK_BYTES));
    if (!slot->index_words)
        slot->index_words = static_cast<u32*>(std::aligned_alloc(ALIGNMENT, TRIPLE_BLOCK_WORDS * sizeof(u32)));
    return slot->data && slot->index_words;
}

// Reads a block into an owned slot under the file lock; a base found damaged meanwhile is not read.
TripleBlockRead LoadSlot(TripleBase* base, TripleCacheSlot* slot, u32 offset, int* byte, int* expected) {
    if (!SlotBuffers(slot)) return BLOCK_NOT_READ;
    LockEnter(&triple_file_lock);
    TripleBlockRead read = BLOCK_NOT_READ;
    u32 words = 0, bytes = 0;
    bool not_regular = false;
    // Checked again under the file lock, since another thread may have marked the base while this
    // one waited.
    if (!TripleBaseDamaged(base)) {
        if (TripleOpenFile(base, &not_regular))
            read = TripleReadBlock(base->file, offset, slot->index_words, slot->data, &words, &bytes, byte, expected);
        else
            read = not_regular ? BLOCK_NOT_REGULAR : BLOCK_NO_FILE;
    }
    LockLeave(&triple_file_lock);
    return read;
}

// Publishes a loaded block, or returns a failed slot to empty.
void Publish(int way, u32 slot, u64 key, bool loaded, bool release) {
    // On success in_use is left alone, so a definite probe keeps the reference it took when
    // claiming the slot. release is false for the pending load, which never took one.
    LockEnter(&triple_cache_lock);
    SetKey(way, slot, loaded ? key : TRIPLE_EMPTY_KEY);
    if (!loaded && release) triple_cache_way[way][slot].in_use = 0;
    LockLeave(&triple_cache_lock);
}

void FreeWays() {
    // Must run while triple_cache_slots still holds the count the arrays were allocated with. The
    // pointers are nulled, so a second call in a row does nothing.
    for (int w = 0; w < TRIPLE_WAYS; w++) {
        if (triple_cache_way[w])
            for (int s = 0; s < triple_cache_slots; s++) {
                std::free(triple_cache_way[w][s].data);
                std::free(triple_cache_way[w][s].index_words);
            }
        delete[] triple_cache_way[w];
        delete[] triple_cache_keys[w];
        triple_cache_way[w] = nullptr;
        triple_cache_keys[w] = nullptr;
    }
}

}  // namespace

// Each way mixes the three numbers with its own factors, so blocks that collide in one way usually
// part in another. With 64 slots, index 1, h 2, b 3 sums to 2564 in way 0 and lands in slot 4; way
// 1 gives 3176 and slot 40.
u32 TripleCacheSlotOf(int way, u32 index, u32 h, u32 b) {
    u32 s = 0;
    switch (way) {
    case 0: s = h * 517 + b * 373 + index * 411; break;
    case 1: s = b * 611 + h * 309 + index * 725; break;
    case 2: s = index * 887 + b * 225 + h * 521; break;
    default: s = index * 921 + h * 1011 + b * 703; break;
    }
    // The mask works as a remainder only because the slot count is a power of two.
    return s & u32(triple_cache_slots - 1);
}

TripleBlockRead TripleReadBlock(std::FILE* file, u64 offset, u32* index, u8* data, u32* words, u32* bytes, int* byte,
                                int* expected) {
    *words = *bytes = 0;
    // Header layout: four watermark bytes, then the count of index words and the count of data
    // bytes, each 32 bits, low byte first. Bytes 00 10 00 00 give 4096.
    u8 head[12];
    if (!FileSeek(file, offset) || std::fread(head, 1, 4, file) != 4) return BLOCK_DAMAGED;
    for (int i = 0; i < 4; i++)
        if (head[i] != TRIPLE_BLOCK_WATERMARK[i]) {
            *byte = head[i];
            *expected = TRIPLE_BLOCK_WATERMARK[i];
            return BLOCK_BAD_WATERMARK;
        }
    if (std::fread(head + 4, 1, 8, file) != 8) return BLOCK_DAMAGED;
    const u32 e = u32(head[4]) | u32(head[5]) << ONE_BYTE | u32(head[6]) << 2 * ONE_BYTE | u32(head[7]) << 3 * ONE_BYTE;
    const u32 d =
        u32(head[8]) | u32(head[9]) << ONE_BYTE | u32(head[10]) << 2 * ONE_BYTE | u32(head[11]) << 3 * ONE_BYTE;
    // Both counts come from the file, so they are checked before the reads to keep them inside the
    // slot's fixed buffers.
    if (e > TRIPLE_BLOCK_WORDS || d > TRIPLE_BLOCK_BYTES) return BLOCK_DAMAGED;
    // The index words are little-endian, as the host is.
    if (std::fread(index, ONE_WORD, e, file) != e || std::fread(data, 1, d, file) != d) return BLOCK_DAMAGED;
    // The buffers are reused, so the tails are cleared to keep the previous block's contents from
    // showing behind a shorter one.
    std::memset(index + e, 0, (TRIPLE_BLOCK_WORDS - e) * sizeof(u32));
    std::memset(data + d, 0, TRIPLE_BLOCK_BYTES - d);
    *words = e;
    *bytes = d;
    return BLOCK_READ;
}

bool TripleOpenFile(TripleBase* base, bool* not_regular) {
    if (not_regular) *not_regular = false;
    if (base->file) return true;
    // At the limit every open file is closed, not just one. LoadSlot holds triple_file_lock here,
    // so no other LoadSlot is reading from them.
    if (triple_open_files >= TRIPLE_MAX_OPEN_FILES)
        for (int i = 0; i < triple_count; i++) TripleCloseFile(&triple_registry[i]);
    // The file may have been replaced since the scan: it is opened only when it is still a regular file.
    base->file = FileOpenRead(std::string(base->directory) + base->file_name, not_regular);
    if (base->file) triple_open_files++;
    return base->file != nullptr;
}

bool TripleBaseDamaged(const TripleBase* base) {
    return base->index < u32(TB_REGISTRY_SIZE) && triple_block_damaged[base->index].load(std::memory_order_relaxed);
}

// Marks the base and returns true just for the caller that should report it: exchange lets one
// thread through when several fail together. BLOCK_NO_FILE and BLOCK_NOT_READ leave the base
// unmarked, so a later probe may try again.
bool TripleBlockDamage(TripleBase* base, TripleBlockRead read) {
    if (read != BLOCK_BAD_WATERMARK && read != BLOCK_DAMAGED && read != BLOCK_NOT_REGULAR) return false;
    if (base->index >= u32(TB_REGISTRY_SIZE) || triple_block_damaged[base->index].exchange(1)) return false;
    if (read != BLOCK_NOT_REGULAR) return true;
    TbSend("Triple base skipped, not a regular file: %s%s\n", base->directory, base->file_name);
    return false;
}

void TripleCloseFile(TripleBase* base) {
    if (!base->file) return;
    std::fclose(base->file);
    base->file = nullptr;
    triple_open_files--;
}

bool TripleCacheGetBlock(TripleBase* base, int h, u32 b, TripleCacheSlot** out_slot, const u8** data, const u32** index,
                         bool weak, bool wait) {
    // BulkLoaded: every block of the heap is in memory.
    if (base->in_memory) {
        // Bulk blocks lie one after another at full block size, so b gives the position directly.
        // They have no cache slot, and the null slot makes TripleCacheRelease a no-op.
        const TripleCacheSlot* bulk = base->bulk[h];
        if (!bulk || b >= u32(base->heap_blocks[h])) return false;
        *out_slot = nullptr;
        *data = bulk->data + u64(b) * TRIPLE_BLOCK_BYTES;
        *index = bulk->index_words + u64(b) * TRIPLE_BLOCK_WORDS;
        return true;
    }
    if (TripleBaseDamaged(base)) return false;
    const u64 key = TripleCacheKey(base->index, h, b);
    for (;;) {
        // Hit: the key read without the lock is checked again under it.
        bool retry = false;
        for (int w = 0; w < TRIPLE_WAYS && !retry; w++) {
            const u32 s = TripleCacheSlotOf(w, base->index, u32(h), b);
            if (KeyAt(w, s) != key) continue;
            LockEnter(&triple_cache_lock);
            const bool hit = KeyAt(w, s) == key;
            TripleCacheSlot* slot = &triple_cache_way[w][s];
            // Pinned in the same locked section that confirmed the key, otherwise another miss
            // could evict the block in between.
            if (hit) slot->in_use++;
            LockLeave(&triple_cache_lock);
            if (hit) {
                *out_slot = slot;
                *data = slot->data;
                *index = slot->index_words;
                return true;
            }
            retry = true;
        }

        // Miss: the highest way whose slot is empty, else one chosen by the miss count.
        if (!retry) {
            const int c = triple_cache_misses.fetch_add(1, std::memory_order_relaxed) + 1;
            // The shifted terms keep the choice from being a plain cycle of four: miss 7 gives way
            // 3, while miss 8 gives 8 + 1 = 9 and so way 1.
            int v = (c + (c >> 3) + (c >> 6) + (c >> 9)) & 3;
            for (int w = TRIPLE_WAYS - 1; w >= 0; w--)
                if (KeyAt(w, TripleCacheSlotOf(w, base->index, u32(h), b)) == TRIPLE_EMPTY_KEY) {
                    v = w;
                    break;
                }
            LockEnter(&triple_cache_lock);
            int way = -1;
            u32 s = 0;
            for (int k = 0; k < TRIPLE_WAYS && way < 0; k++) {
                // XOR with four distinct values below 4 reaches each way once; from v = 1 the
                // order is 1, 0, 2, 3.
                const int w = v ^ VICTIM_ORDER[k];
                s = TripleCacheSlotOf(w, base->index, u32(h), b);
                // The empty slot was picked without the lock and may have been claimed since, so
                // it passes the same test as the rest: neither pinned nor being loaded.
                if (triple_cache_way[w][s].in_use == 0 && KeyAt(w, s) != TRIPLE_BUSY_KEY) way = w;
            }
            if (way >= 0 && weak) {
                // The control thread may read it later; this probe fails.
                triple_load_request = {base, way, int(s), base->heap_offsets[h][b], key};
                base->weak_loads++;
                LockLeave(&triple_cache_lock);
                return false;
            }
            if (way >= 0) {
                // Definite: the slot is this probe's until the key is published.
                TripleCacheSlot* slot = &triple_cache_way[way][s];
                slot->in_use = 1;
                // From here lookups no longer find the old block and other misses pass over the
                // slot, so the cache lock can be dropped during the read.
                SetKey(way, s, TRIPLE_BUSY_KEY);
                LockLeave(&triple_cache_lock);
                int byte = 0, expected = 0;
                const TripleBlockRead read = LoadSlot(base, slot, base->heap_offsets[h][b], &byte, &expected);
                if (TripleBlockDamage(base, read))
                    TbSend("Bad Triple watermark %s %d %d %d\n", base->message_name, int(base->index), h, int(b));
                // A failed read may have overwritten part of the buffers, so the slot goes back to
                // empty rather than to its old key.
                Publish(way, s, key, read == BLOCK_READ, true);
                if (read != BLOCK_READ) return false;
                *out_slot = slot;
                *data = slot->data;
                *index = slot->index_words;
                return true;
            }
            LockLeave(&triple_cache_lock);
        }
        // Reached when a matching key changed before the lock was taken, or when all four slots
        // are pinned or loading. Waiting callers start over, as the block may have arrived
        // meanwhile.
        if (!wait) return false;
        SleepMillis(0);
    }
}

// Call once for each successful TripleCacheGetBlock; a slot whose count stays above zero can never
// be reused.
void TripleCacheRelease(TripleCacheSlot* slot) {
    if (!slot) return;
    LockEnter(&triple_cache_lock);
    slot->in_use--;
    LockLeave(&triple_cache_lock);
}

void TripleClearPendingLoad() {
    if (!locks_ready) return;
    LockEnter(&triple_cache_lock);
    triple_load_request.base = nullptr;
    LockLeave(&triple_cache_lock);
}

bool TripleServePendingLoad() {
    if (!locks_ready) return false;
    LockEnter(&triple_cache_lock);
    const TripleLoadRequest request = triple_load_request;
    // Taken out before the checks, so a request is tried once and dropped if it cannot be served.
    // A new one can be left while this one loads.
    triple_load_request.base = nullptr;
    if (!request.base || TripleBaseDamaged(request.base)) {
        LockLeave(&triple_cache_lock);
        return false;
    }
    const int way = request.way;
    const u32 s = u32(request.slot);
    TripleCacheSlot* slot = &triple_cache_way[way][s];
    // The weak probe reserved nothing, so by now the slot may be pinned, loading, or already hold
    // the wanted block.
    if (slot->in_use != 0 || KeyAt(way, s) == TRIPLE_BUSY_KEY || KeyAt(way, s) == request.key) {
        LockLeave(&triple_cache_lock);
        return false;
    }
    SetKey(way, s, TRIPLE_BUSY_KEY);
    LockLeave(&triple_cache_lock);

    int byte = 0, expected = 0;
    const TripleBlockRead read = LoadSlot(request.base, slot, request.offset, &byte, &expected);
    if (TripleBlockDamage(request.base, read))
        TbSend("Bad Triple watermark (SMP) %s %d %" PRId64 "\n", request.base->message_name, int(request.base->index),
               i64(request.key));
    Publish(way, s, request.key, read == BLOCK_READ, false);
    return read == BLOCK_READ;
}

int TripleSetCacheSize(int mb) {
    // Rounds down to a power of two, at least 1 and capped by TRIPLE_CACHE_MAX_SLOTS: 100 becomes
    // 64 if the cap allows, and 0 or a negative size becomes 1.
    int n = 1;
    while (n * 2 <= mb && n < TRIPLE_CACHE_MAX_SLOTS) n *= 2;
    FreeWays();
    triple_cache_slots = n;
    for (int w = 0; w < TRIPLE_WAYS; w++) {
        triple_cache_keys[w] = new std::atomic<u64>[n];
        // The parentheses zero the slots: no pins, and null buffers that SlotBuffers fills on
        // first use, so memory grows with the blocks loaded.
        triple_cache_way[w] = new TripleCacheSlot[n]();
        for (int s = 0; s < n; s++) triple_cache_keys[w][s].store(TRIPLE_EMPTY_KEY, std::memory_order_relaxed);
    }
    // A request names a slot of the old size.
    triple_load_request = TripleLoadRequest{};
    TbSend("TripleCacheSize is %dmb\n", n);
    return n;
}

void TripleCacheInit(int mb) {
    if (!locks_ready) {
        LockInit(&triple_cache_lock);
        LockInit(&triple_file_lock);
        locks_ready = true;
    }
    FreeWays();
    TripleSetCacheSize(mb);
    triple_load_request = TripleLoadRequest{};
}

// Only the keys are reset; buffers and pin counts stay. A load still running would publish its old
// key after this sweep.
void TripleCacheForget() {
    for (int w = 0; w < TRIPLE_WAYS; w++)
        if (triple_cache_keys[w])
            for (int s = 0; s < triple_cache_slots; s++) SetKey(w, s, TRIPLE_EMPTY_KEY);
    triple_load_request = TripleLoadRequest{};
}

// Cache keys and damage marks both go by registry index, which may stand for a different base
// after a change, so neither may survive it.
void TripleRegistryChanged() {
    TripleCacheForget();
    TripleHashForget();
    for (std::atomic<u8>& damaged : triple_block_damaged) damaged.store(0, std::memory_order_relaxed);
}
