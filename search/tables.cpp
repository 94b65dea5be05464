// The PV, pawn, eval and triple hashes: sizing, clearing, freeing, and the PV store.
#include <cstring>

#include "board/movegen.h"
#include "search/hash.h"
#include "search/settings.h"
#include "tablebases/tablebases.h"

PVHashEntry* pv_hash;
u64 pv_hash_size;
u64 pv_hash_mask;
PawnHashEntry* pawn_hash;
u64 pawn_hash_size;
EvalHashEntry* eval_hash;
u64 eval_hash_size;
u64 eval_hash_mask;
TripleHashEntry* triple_hash;
u64 triple_hash_size;
u64 triple_hash_mask;
u8 pawns_hash_user_set;

namespace {
bool AlignedTableAlloc(TableHandle* handle, size_t alignment, size_t size, const char*) {
    return AlignedMap(handle, alignment, size);
}
void NoSlabRebuild() {}
}  // namespace

TableAllocator hash_table_alloc = AlignedTableAlloc;
void (*slab_rebuild_hook)() = NoSlabRebuild;

namespace {
constexpr int MB_SHIFT = 20;
constexpr int KB_SHIFT = 10;
constexpr size_t TABLE_ALIGNMENT = 64;

// Tables of the minimum size, used when not even that much can be allocated.
alignas(64) PVHashEntry pv_fallback[(1 << MB_SHIFT) / sizeof(PVHashEntry)];
alignas(64) PawnHashEntry pawn_fallback[(1 << MB_SHIFT) / sizeof(PawnHashEntry)];
alignas(64) EvalHashEntry eval_fallback[(1 << KB_SHIFT) / sizeof(EvalHashEntry)];
alignas(64) TripleHashEntry triple_fallback[(1 << MB_SHIFT) / sizeof(TripleHashEntry)];

struct SizedTable {
    const char* label;
    int unit_shift;  // 20: sized in MB, 10: in KB
    size_t entry_bytes;
    int max_units;
    bool large_page_floor;  // asks for at least 2 MB when large pages are tried
    void* fallback;
    TableHandle handle;
    void* base;
    u64 entries;
    int kept;  // units kept
};

// Label, unit, entry size, largest size, large-page floor, fallback; then the state, with the
// size kept before the first allocation.
SizedTable pv_table = {"PVHash", MB_SHIFT, sizeof(PVHashEntry), PV_HASH_MAX_MB, false, pv_fallback, {}, nullptr, 0, 1};
SizedTable pawn_table = {
    "PawnsHash", MB_SHIFT, sizeof(PawnHashEntry), PAWNS_HASH_MAX_MB, false, pawn_fallback, {}, nullptr, 0, 32};
SizedTable eval_table = {
    "EvalHash", KB_SHIFT, sizeof(EvalHashEntry), EVAL_HASH_MAX_KB, true, eval_fallback, {}, nullptr, 0, 256};
SizedTable triple_table = {
    "TripleHash", MB_SHIFT, sizeof(TripleHashEntry), TRIPLE_HASH_MAX_MB, true, triple_fallback, {}, nullptr, 0, 1};

void Release(SizedTable* t) {
    MemoryRelease(&t->handle);
    t->base = nullptr;
    t->entries = 0;
}

void Clear(SizedTable* t) {
    if (t->base) memset(t->base, 0, static_cast<size_t>(t->entries * t->entry_bytes));
}

// Frees the table and allocates it anew at the requested size, halving on failure; the
// static table of the minimum size serves when nothing can be had.
void Resize(SizedTable* t, int requested) {
    int units = TableUnits(requested, t->max_units);
    Release(t);
    for (;; units /= 2) {
        u64 bytes = static_cast<u64>(units) << t->unit_shift;
        u64 block =
            t->large_page_floor && try_large_pages && bytes < LARGE_PAGE_MIN_BYTES ? LARGE_PAGE_MIN_BYTES : bytes;
        if (hash_table_alloc(&t->handle, TABLE_ALIGNMENT, static_cast<size_t>(block), t->label)) {
            t->base = t->handle.base;
            t->entries = bytes / t->entry_bytes;
            break;
        }
        if (units == 1) {
            t->base = t->fallback;
            t->entries = bytes / t->entry_bytes;
            break;
        }
    }
    t->kept = units;
    Clear(t);
}

int Log2(int v) {
    int b = -1;
    while (v) {
        v >>= 1;
        b++;
    }
    return b;
}
}  // namespace

int TableUnits(int requested, int max_units) {
    if (requested > max_units) requested = max_units;
    if (requested < 1) requested = 1;
    return 1 << Log2(requested);
}

int PVHashMB() { return pv_table.kept; }
int PawnsHashMB() { return pawn_table.kept; }
int EvalHashKB() { return eval_table.kept; }
int TripleHashMB() { return triple_table.kept; }

// PV hash.
int SetPVHash(int mb) {
    Resize(&pv_table, mb);
    pv_hash = static_cast<PVHashEntry*>(pv_table.base);
    pv_hash_size = pv_table.entries;
    pv_hash_mask = pv_hash_size - HASH_BUCKET;
    return pv_table.kept;
}

void ClearPVHash() { Clear(&pv_table); }

void FreePVHash() {
    Release(&pv_table);
    pv_hash = nullptr;
    pv_hash_size = pv_hash_mask = 0;
}

void HashPV(u64 key, int move, int depth, int score, int age) {
    PVHashEntry* bucket = pv_hash + (key & pv_hash_mask);
    PVHashEntry entries[HASH_BUCKET];
    for (int i = 0; i < HASH_BUCKET; i++) entries[i] = SharedRead(bucket + i);
    int slot = -1;
    for (int i = 0; i < HASH_BUCKET && slot < 0; i++)
        if (entries[i].key == key) slot = i;
    if (slot < 0) {
        // Oldest generation first, then the shallowest, then the first.
        int best = -1;
        for (int i = 0; i < HASH_BUCKET; i++) {
            int priority = ((age - entries[i].age) & 255) * 256 + 255 - entries[i].depth;
            if (priority > best) {
                best = priority;
                slot = i;
            }
        }
    }
    PVHashEntry e;
    e.key = key;
    e.depth = static_cast<u8>(depth > 255 ? 255 : depth < 0 ? 0 : depth);
    e.score = score;
    e.move = static_cast<u16>(move & ENTRY_MOVE_BITS);
    e.age = static_cast<u8>(age);
    SharedWrite(bucket + slot, e);
}

// Pawn hash.
int PawnsHashHandler(int mb) {
    pawns_hash_user_set = 1;
    return SetPawnsHash(mb);
}

int SetPawnsHash(int mb) {
    Resize(&pawn_table, mb);
    pawn_hash = static_cast<PawnHashEntry*>(pawn_table.base);
    pawn_hash_size = pawn_table.entries;
    return pawn_table.kept;
}

int ClearPawnsHash(int) {
    Clear(&pawn_table);
    return 0;
}

void FreePawnsHash() {
    Release(&pawn_table);
    pawn_hash = nullptr;
    pawn_hash_size = 0;
}

// Eval hash.
int SetEvalHash(int kb) {
    Resize(&eval_table, kb);
    eval_hash = static_cast<EvalHashEntry*>(eval_table.base);
    eval_hash_size = eval_table.entries;
    eval_hash_mask = eval_hash_size - 1;
    return eval_table.kept;
}

void ClearEvalHash() { Clear(&eval_table); }

void FreeEvalHash() {
    Release(&eval_table);
    eval_hash = nullptr;
    eval_hash_size = eval_hash_mask = 0;
}

// Triple hash.
int SetTripleHash(int mb) {
    Resize(&triple_table, mb);
    triple_hash = static_cast<TripleHashEntry*>(triple_table.base);
    triple_hash_size = triple_table.entries;
    triple_hash_mask = triple_hash_size - 1;
    // The probe reads and writes the table; the search only sizes it.
    TripleHashAttach(triple_hash, triple_hash ? triple_hash_size : 0);
    return triple_table.kept;
}

void ClearTripleHash() { Clear(&triple_table); }

void FreeTripleHash() {
    Release(&triple_table);
    triple_hash = nullptr;
    triple_hash_size = triple_hash_mask = 0;
    TripleHashAttach(nullptr, 0);
}
