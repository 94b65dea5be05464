/*
 * Obtains memory for big tables and carves the static ones out of a single slab. CreateSlab
 * replaces the slab and lets InitSlabTables take the pieces in turn through FromSlab, which only
 * moves a cursor forward. Pieces are not freed singly: a rebuild drops them all, so a table
 * pointer copied elsewhere goes stale.
 */
#include "control/table_memory.h"

#include <cstdint>
#include <cstdio>

#include "board/bitboards.h"
#include "board/zobrist.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "search/history.h"

u8* slab_base;
size_t slab_size;
u8* slab_cursor;
static TableHandle slab_handle;

namespace {
#if UINTPTR_MAX != 0xffffffffu
// May return null, which callers must check before writing; otherwise they own the file and close
// it.
FILE* OpenLog() {
    FILE* log = fopen(log_path.c_str(), "a+");
    if (!log) {
        printf("The Log file could not be created or opened\n");
        fflush(stdout);
    }
    return log;
}
#endif

// Works for any positive step, not just powers of two: 65 to a step of 64 gives 128, and 64 stays
// 64.
uintptr_t RoundUp(uintptr_t x, uintptr_t to) { return (x + to - 1) / to * to; }
}  // namespace

// The alignment is passed only to the ordinary mapping; the large-page call does not receive it.
bool LargePagesAlloc(TableHandle* handle, size_t alignment, size_t size, const char* label) {
#if UINTPTR_MAX == 0xffffffffu
    (void)label;
    return AlignedMap(handle, alignment, size);
#else
    FILE* log = OpenLog();
    bool placed = false;
    if (try_large_pages) {
        bool out_of_resources = false;
        int mb = static_cast<int>(size >> 20);
        if (LargePagesMap(handle, size, &out_of_resources)) {
            placed = true;
            if (log) fprintf(log, "%s LargePages size %dM\n", label, mb);
            Send("info string %s LargePages size %d\n", label, mb);
        } else if (out_of_resources && log) {
            fprintf(log,
                    "LargePages  %s (%dM) did not work --> not enough resources (err.1450) \n Reduce size or "
                    "restart PC\n",
                    label, mb);
        }
    }
    // Reached both when large pages were not asked for and when they failed, so a refusal costs
    // only the page size.
    if (!placed) placed = AlignedMap(handle, alignment, size);
    if (log) fclose(log);
    return placed;
#endif
}

void LargePagesFree(TableHandle* handle) { MemoryRelease(handle); }

bool CreateSlab(int megabytes) {
    // The old slab goes first, so two never exist at once. If the new allocation then fails,
    // slab_base stays null and FromSlab refuses every request.
    FreeSlab();
    slab_size = static_cast<size_t>(megabytes) << 20;
    if (!LargePagesAlloc(&slab_handle, 64, slab_size, "SLAB")) {
        slab_size = 0;
        return false;
    }
    slab_base = static_cast<u8*>(slab_handle.base);
    // A base already on a 64-byte boundary still gains 64 bytes.
    slab_cursor = reinterpret_cast<u8*>(RoundUp(reinterpret_cast<uintptr_t>(slab_base) + 1, 64));
    InitSlabTables();
    return true;
}

void RebuildSlab() { CreateSlab(SLAB_MB); }

void FreeSlab() {
    LargePagesFree(&slab_handle);
    slab_base = slab_cursor = nullptr;
    slab_size = 0;
}

void* FromSlab(size_t size) {
    uintptr_t cursor = reinterpret_cast<uintptr_t>(slab_cursor);
    if (size >= 4096) cursor = RoundUp(cursor, 4096);
    // Rounding every size to 64 keeps the cursor on a 64-byte boundary for the next piece: a
    // request for 100 bytes takes 128. Pieces of 4096 bytes or more also start on a 4096-byte
    // boundary, which may leave a gap.
    size = RoundUp(size, 64);
    slab_cursor = reinterpret_cast<u8*>(cursor);
    if (!slab_base || cursor + size - reinterpret_cast<uintptr_t>(slab_base) > slab_size) {
        Send("FromSlab %d failed\n", static_cast<int>(size));
        return nullptr;
    }
    slab_cursor += size;
    return reinterpret_cast<void*>(cursor);
}

void InitSlabTables() {
    rook_attack_table = static_cast<u64*>(FromSlab(ROOK_ATTACK_ENTRIES * sizeof(u64)));
    bishop_attack_table = static_cast<u64*>(FromSlab(BISHOP_ATTACK_ENTRIES * sizeof(u64)));
    positional_gains = static_cast<i16*>(FromSlab(GAINS_BYTES));
    history_table = static_cast<u16*>(FromSlab(HISTORY_BYTES));
    piece_square_table = static_cast<i32*>(FromSlab(16 * 64 * sizeof(i32)));
    material_table = static_cast<MaterialEntry*>(FromSlab(MATERIAL_ENTRIES * sizeof(MaterialEntry)));

    // The table pointers above must be set before these routines fill the tables. Since this also
    // runs on each rebuild, a new slab loses the gathered history and gains.
    ResetHistory();
    ResetPositionalGains();
    InitBitboards();
    SeedEvalNoise(eval_noise_seed);
    InitMaterial();
    InitPST();
}
