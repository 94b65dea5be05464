/*
 * Checks the single block of memory from which the lookup tables are cut. The tests cover the
 * order and alignment of the pieces, the behaviour when no room is left, and a rebuild that must
 * fill the tables with the same contents. They work on the live slab, which has to exist before
 * they run.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "board/bitboards.h"
#include "control/table_memory.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "search/history.h"

namespace {
uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

TEST(Slab, TablesAreCarvedInOrderAlignedAndInside) {
    ASSERT_NE(slab_base, nullptr);
    // Must list the tables in the order they are cut, since each start is compared with the end of
    // the one before.
    const void* tables[] = {rook_attack_table, bishop_attack_table, positional_gains,
                            history_table,     piece_square_table,  material_table};
    const size_t sizes[] = {ROOK_ATTACK_ENTRIES * 8, BISHOP_ATTACK_ENTRIES * 8, GAINS_BYTES, HISTORY_BYTES, 16 * 64 * 4,
                            MATERIAL_ENTRIES * 4};
    uintptr_t previous_end = Addr(slab_base);
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(tables[i], nullptr) << i;
        EXPECT_GE(Addr(tables[i]), previous_end) << i;
        EXPECT_EQ(Addr(tables[i]) % 64, 0u) << i;
        // Pieces of a page or more start on a page boundary. The piece-square table just
        // qualifies: 16 * 64 * 4 = 4096.
        if (sizes[i] >= 4096) {
            EXPECT_EQ(Addr(tables[i]) % 4096, 0u) << i;
        }
        previous_end = Addr(tables[i]) + sizes[i];
    }
    EXPECT_LE(previous_end, Addr(slab_base) + slab_size);
    EXPECT_EQ(slab_size, 4u << 20);
}

TEST(Slab, FromSlabRoundsAndRefusesWhenFull) {
    // Saved so that the 64 bytes taken below are given back at the end.
    u8* cursor = slab_cursor;
    void* small = FromSlab(10);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(slab_cursor - static_cast<u8*>(small), 64);
    EXPECT_EQ(FromSlab(slab_size), nullptr);  // "FromSlab %d failed"
    slab_cursor = cursor;
}

TEST(Slab, RebuildGivesTheSameTables) {
    // Square 28 is e4 and the occupied squares are e3 and e5, so the rook is stopped at once on
    // its file.
    u64 rook_e4 = RookAttacks(0x0000001000100000ULL, 28);
    ASSERT_TRUE(CreateSlab(4));
    EXPECT_EQ(RookAttacks(0x0000001000100000ULL, 28), rook_e4);
    EXPECT_EQ(RookAttacks(0x0000001000100000ULL, 28), RookAttacksSlow(0x0000001000100000ULL, 28));
}
