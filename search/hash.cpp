// The main hash: segments and sizing, clearing, ages and the five stores.
#include "search/hash.h"

#include <cstring>

#include "board/movegen.h"
#include "search/settings.h"

HashEntry* hash_segments[HASH_MAX_SEGMENTS];
u64 hash_masks[HASH_MAX_SEGMENTS];
u8 segment_map[16];
u64 hash_age;

namespace {
constexpr u64 MB = 1ULL << 20;
constexpr u64 FALLBACK_ENTRIES = MB / sizeof(HashEntry);

TableHandle segment_handles[HASH_MAX_SEGMENTS];
int segment_count;
bool hash_ever_allocated;
// The minimum table, used when not even 1 MB can be had, so the engine keeps working.
alignas(HASH_ALIGNMENT) HashEntry fallback_table[FALLBACK_ENTRIES];

int Log2(u64 v) {
    int b = -1;
    while (v) {
        v >>= 1;
        b++;
    }
    return b;
}

void FreeSegments() {
    for (int s = 0; s < HASH_MAX_SEGMENTS; s++) {
        MemoryRelease(&segment_handles[s]);
        hash_segments[s] = nullptr;
        hash_masks[s] = 0;
    }
    segment_count = 0;
}

// Allocates every segment of the layout; on any failure frees what it got and fails.
bool AllocateLayout(const HashLayout& layout) {
    for (int s = 0; s < layout.segments; s++) {
        size_t bytes = static_cast<size_t>(layout.segment_entries[s] * sizeof(HashEntry));
        if (!hash_table_alloc(&segment_handles[s], HASH_ALIGNMENT, bytes, "Hash")) {
            FreeSegments();
            return false;
        }
        hash_segments[s] = static_cast<HashEntry*>(segment_handles[s].base);
        hash_masks[s] = layout.masks[s];
    }
    segment_count = layout.segments;
    memcpy(segment_map, layout.map, sizeof(segment_map));
    return true;
}

int ClampDepth(int depth) { return depth > 255 ? 255 : depth < 0 ? 0 : depth; }
int EntryDepth(const HashEntry* e) { return e->upper_depth > e->lower_depth ? e->upper_depth : e->lower_depth; }

// The entry to overwrite: oldest generation first, then the shallowest, then the first.
HashEntry* Victim(HashEntry* bucket, int age) {
    HashEntry* victim = bucket;
    int best = -1;
    for (int i = 0; i < HASH_BUCKET; i++) {
        HashEntry* e = bucket + i;
        int priority = ((age - e->age) & 255) * 256 + 255 - EntryDepth(e);
        if (priority > best) {
            best = priority;
            victim = e;
        }
    }
    return victim;
}
}  // namespace

#ifdef HYPER_HASH
namespace {
// Shares of the top nibble: the first `first` values to segment 0, the next `second` to 1.
void FillMap(u8* map, int first, int second) {
    for (int i = 0; i < 16; i++) map[i] = static_cast<u8>(i < first ? 0 : i < first + second ? 1 : 2);
}
}  // namespace
#endif

HashLayout ComputeHashLayout(int mb) {
    HashLayout layout = {};
    if (mb < 1) mb = 1;
    if (mb > HASH_MAX_MB) mb = HASH_MAX_MB;
    int b = Log2(static_cast<u64>(mb));
#ifdef HYPER_HASH
    // Keep the three highest bit positions; each set bit is one segment, largest first.
    if (b >= 2) mb = (mb >> (b - 2)) << (b - 2);
    int rest = mb;
    while (rest) {
        int bit = Log2(static_cast<u64>(rest));
        layout.segment_mb[layout.segments++] = 1 << bit;
        rest -= 1 << bit;
    }
    if (layout.segments == 2) {
        // The second is a half or a quarter of the first.
        if (layout.segment_mb[1] * 2 == layout.segment_mb[0])
            FillMap(layout.map, 11, 5);
        else
            FillMap(layout.map, 13, 3);
    } else if (layout.segments == 3) {
        FillMap(layout.map, 9, 5);
    }
    layout.kept_mb = mb;
#else
    layout.segments = 1;
    layout.segment_mb[0] = 1 << b;
    layout.kept_mb = 1 << b;
#endif
    for (int s = 0; s < layout.segments; s++) {
        layout.segment_entries[s] = static_cast<u64>(layout.segment_mb[s]) * MB / sizeof(HashEntry);
        layout.masks[s] = layout.segment_entries[s] - HASH_BUCKET;
    }
    return layout;
}

int SetHash(int) {
    hash_age = 0;
    if (!hash_ever_allocated) {
        EnableLockMemoryPrivilege();
        hash_ever_allocated = true;
    } else {
        FreeSegments();
    }
    memset(hash_segments, 0, sizeof(hash_segments));
    memset(hash_masks, 0, sizeof(hash_masks));
    memset(segment_map, 0, sizeof(segment_map));

    // Halve the request until it can be had; below the minimum the static table serves.
    HashLayout layout = ComputeHashLayout(hash_mb);
    while (!AllocateLayout(layout)) {
        if (layout.kept_mb <= 1) {
            layout = ComputeHashLayout(1);
            hash_segments[0] = fallback_table;
            hash_masks[0] = layout.masks[0];
            segment_count = 1;
            break;
        }
        layout = ComputeHashLayout(layout.kept_mb / 2);
    }
    int kept = layout.kept_mb;
    ClearHash();

    // Dependent tables; the pawn hash follows the main hash until the user sizes it.
    SetPawnsHash(pawns_hash_user_set ? PawnsHashMB() : (2 * kept - 1) / 8);
    SetPVHash(PVHashMB());
    SetEvalHash(EvalHashKB());

    slab_rebuild_hook();
    hash_mb = kept;
    return kept;
}

void ClearHash() {
    for (int s = 0; s < HASH_MAX_SEGMENTS; s++) {
        HashEntry* segment = hash_segments[s];
        if (!segment) continue;
        u64 entries = hash_masks[s] + HASH_BUCKET;
        memset(segment, 0, static_cast<size_t>(entries * sizeof(HashEntry)));
        for (u64 i = 0; i < entries; i++) segment[i].age = CLEARED_AGE;
    }
    hash_age = 0;
}

void FreeHash() { FreeSegments(); }

void IncreaseAge() { hash_age = (hash_age + 1) & 255; }

namespace {
// The four entries of a key's bucket, read once; a store changes one of them and writes it back whole.
struct BucketStore {
    HashEntry* bucket;
    u32 lock;
    HashEntry entries[HASH_BUCKET];

    explicit BucketStore(u64 key) : bucket(HashBucket(key)), lock(HashLock(key)) {
        for (int i = 0; i < HASH_BUCKET; i++) entries[i] = HashRead(bucket + i);
    }
    bool Matches(const HashEntry& e) const { return HashMatches(e, lock); }
    void Write(const HashEntry& e) { HashWrite(bucket + (&e - entries), e); }
    // The victim of the generation gives way to a new entry.
    void Replace(int age, const HashEntry& fresh) {
        HashEntry* victim = Victim(entries, age);
        *victim = fresh;
        Write(*victim);
    }
};

HashEntry NewEntry(u32 lock, int move, int lower_depth, int lower_value, int upper_depth, int upper_value, int age,
                   int flags) {
    HashEntry e = {};
    e.lock = lock;
    e.flags = static_cast<u8>(flags);
    e.age = static_cast<u8>(age);
    e.upper_depth = static_cast<u8>(upper_depth);
    e.lower_depth = static_cast<u8>(lower_depth);
    e.lower_value = static_cast<i16>(lower_value);
    e.upper_value = static_cast<i16>(upper_value);
    e.move = static_cast<u16>(move & ENTRY_MOVE_BITS);
    return e;
}
}  // namespace

void HashLowerAll(u64 key, int move, int depth, int value, int height, int age) {
    BucketStore b(key);
    depth = ClampDepth(depth);
    i16 stored = static_cast<i16>(ScoreToHash(value, height));
    for (HashEntry& e : b.entries)
        if (b.Matches(e) && (e.lower_depth == 0 || (e.flags & HASH_LOWER_ALL)) && e.lower_depth <= depth) {
            e.lower_depth = static_cast<u8>(depth);
            e.move = static_cast<u16>(move & ENTRY_MOVE_BITS);
            e.lower_value = stored;
            e.age = static_cast<u8>(age);
            e.flags |= HASH_LOWER | HASH_LOWER_ALL;
            b.Write(e);
            return;
        }
    b.Replace(age, NewEntry(b.lock, move, depth, stored, 0, 0, age, HASH_LOWER | HASH_LOWER_ALL));
}

void HashUpperCut(u64 key, int depth, int value, int height, int age) {
    BucketStore b(key);
    depth = ClampDepth(depth);
    i16 stored = static_cast<i16>(ScoreToHash(value, height));
    for (HashEntry& e : b.entries)
        if (b.Matches(e) && (e.upper_depth == 0 || (e.flags & HASH_UPPER_CUT)) && e.upper_depth <= depth) {
            e.upper_depth = static_cast<u8>(depth);
            e.upper_value = stored;
            e.age = static_cast<u8>(age);
            e.flags |= HASH_UPPER | HASH_UPPER_CUT;
            b.Write(e);
            return;
        }
    b.Replace(age, NewEntry(b.lock, 0, 0, 0, depth, stored, age, HASH_UPPER | HASH_UPPER_CUT));
}

void HashLower(u64 key, int move, int depth, int value, int flags, int height, int age) {
    BucketStore b(key);
    depth = ClampDepth(depth);
    i16 stored = static_cast<i16>(ScoreToHash(value, height));
    for (HashEntry& e : b.entries)
        if (b.Matches(e) && !(e.flags & HASH_EXACT) && e.lower_depth <= depth) {
            e.move = static_cast<u16>(move & ENTRY_MOVE_BITS);
            e.lower_depth = static_cast<u8>(depth);
            e.lower_value = stored;
            e.age = static_cast<u8>(age);
            // A new lower bound drops the marks of the old one and keeps those of the upper.
            e.flags = static_cast<u8>((e.flags & 0x77) | flags | HASH_LOWER);
            b.Write(e);
            return;
        }
    b.Replace(age, NewEntry(b.lock, move, depth, stored, 0, 0, age, flags | HASH_LOWER));
}

void HashUpper(u64 key, int depth, int value, int flags, int height, int age) {
    BucketStore b(key);
    depth = ClampDepth(depth);
    i16 stored = static_cast<i16>(ScoreToHash(value, height));
    for (HashEntry& e : b.entries)
        if (b.Matches(e) && !(e.flags & HASH_EXACT) && e.upper_depth <= depth) {
            e.upper_depth = static_cast<u8>(depth);
            e.upper_value = stored;
            e.age = static_cast<u8>(age);
            e.flags = static_cast<u8>((e.flags & 0xBB) | flags | HASH_UPPER);
            b.Write(e);
            return;
        }
    b.Replace(age, NewEntry(b.lock, 0, 0, 0, depth, stored, age, flags | HASH_UPPER));
}

void HashExact(u64 key, int move, int depth, int value, int flags, int height, int age) {
    HashPV(key, move, depth, value, age);
    BucketStore b(key);
    depth = ClampDepth(depth);
    i16 stored = static_cast<i16>(ScoreToHash(value, height));
    const HashEntry exact = NewEntry(b.lock, move, depth, stored, depth, stored, age, flags);
    for (int i = 0; i < HASH_BUCKET; i++) {
        HashEntry& e = b.entries[i];
        if (b.Matches(e) && depth >= EntryDepth(&e)) {
            e = exact;
            b.Write(e);
            // Later shallower copies of the key become the first victims of the next store.
            for (int j = i + 1; j < HASH_BUCKET; j++) {
                HashEntry& later = b.entries[j];
                if (b.Matches(later) && EntryDepth(&later) <= depth) {
                    later = HashEntry{};
                    later.age = static_cast<u8>((age + 128) & 255);
                    b.Write(later);
                }
            }
            return;
        }
    }
    b.Replace(age, exact);
}
