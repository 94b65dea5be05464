// Sizing of all hash tables, failed allocations and the pawn hash following Hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/support.h"
#include "control/options.h"
#include "control/table_memory.h"
#include "search/hash.h"

namespace {
constexpr size_t MB = 1 << 20;

// One call of the allocator as the tables made it. The label is copied into a string, so it does
// not depend on the caller's text.
struct Request {
    size_t alignment;
    size_t size;
    std::string label;
};
std::vector<Request> requests;
size_t fail_above;  // allocations of more bytes fail

// Replaces the allocator through hash_table_alloc. The request is logged before it may be refused,
// so the log also holds failed attempts and shows each halving step. A false return is the failure
// the tables must cope with.
bool RecordingAlloc(TableHandle* handle, size_t alignment, size_t size, const char* label) {
    requests.push_back({alignment, size, label});
    if (size > fail_above) return false;
    return AlignedMap(handle, alignment, size);
}

// Returns the sizes in the order requested, which lets a test compare the whole sequence of
// attempts.
std::vector<size_t> SizesOf(const char* label) {
    std::vector<size_t> sizes;
    for (const Request& r : requests)
        if (r.label == label) sizes.push_back(r.size);
    return sizes;
}

// Puts every table back to its start-up size with the real allocator.
class HashTablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        requests.clear();
        fail_above = SIZE_MAX;
        hash_table_alloc = RecordingAlloc;
    }
    // The real allocator and the page setting come back before any table is resized. The user flag
    // is cleared and hash_mb set ahead of SetHash, which reads both: otherwise the pawn hash would
    // keep a size chosen by a test.
    void TearDown() override {
        hash_table_alloc = LargePagesAlloc;
        try_large_pages = static_cast<u8>(OptionDefault("TryLargePages"));
        pawns_hash_user_set = 0;
        hash_mb = OptionDefault("Hash");
        SetHash();
        SetPVHash(OptionDefault("PVHash"));
        SetEvalHash(OptionDefault("EvalHash"));
        SetTripleHash(OptionDefault("TripleHashSize"));
    }
};
}  // namespace

// The request is held between 1 and the maximum, then rounded down: 1500 gives 1024, 5000 is cut
// to 4096, and 0 or -7 gives 1.
TEST(TableUnitsTest, ClampedAndRoundedDownToAPowerOfTwo) {
    struct UnitsCase {
        int requested, max, kept;
    } cases[] = {
        {3, PV_HASH_MAX_MB, 2},    {1500, PV_HASH_MAX_MB, 1024},     {0, PV_HASH_MAX_MB, 1},
        {-7, PV_HASH_MAX_MB, 1},   {1000, EVAL_HASH_MAX_KB, 512},    {1048576, EVAL_HASH_MAX_KB, 1048576},
        {7, PAWNS_HASH_MAX_MB, 4}, {4096, TRIPLE_HASH_MAX_MB, 4096}, {5000, TRIPLE_HASH_MAX_MB, 4096},
    };
    for (const UnitsCase& c : cases) EXPECT_EQ(TableUnits(c.requested, c.max), c.kept) << c.requested;
}

TEST_F(HashTablesTest, SizesCountsAndMasks) {
    // 3 MB is kept as 2 MB, or 131072 entries of 16 bytes. The PV mask is the size less 4, so an
    // index is the start of a group of four; the eval and triple masks are the size less 1 and
    // address single entries.
    EXPECT_EQ(SetPVHash(3), 2);
    EXPECT_EQ(pv_hash_size, 131072u);
    EXPECT_EQ(pv_hash_mask, 131068u);
    EXPECT_EQ(SetPVHash(0), 1);
    EXPECT_EQ(pv_hash_size, 65536u);

    EXPECT_EQ(SetEvalHash(1000), 512);
    EXPECT_EQ(eval_hash_size, 65536u);
    EXPECT_EQ(eval_hash_mask, 65535u);

    EXPECT_EQ(SetPawnsHash(5), 4);
    EXPECT_EQ(pawn_hash_size, 131072u);

    EXPECT_EQ(SetTripleHash(2), 2);
    EXPECT_EQ(triple_hash_size, 262144u);
    EXPECT_EQ(triple_hash_mask, 262143u);

    // Each request is exactly the table, aligned to 64 and labelled.
    std::vector<size_t> pv = SizesOf("PVHash");
    // Two PV requests are logged, one for each SetPVHash call above.
    ASSERT_EQ(pv.size(), 2u);
    EXPECT_EQ(pv[0], 2 * MB);
    EXPECT_EQ(SizesOf("EvalHash"), std::vector<size_t>{512 * 1024});
    EXPECT_EQ(SizesOf("PawnsHash"), std::vector<size_t>{4 * MB});
    EXPECT_EQ(SizesOf("TripleHash"), std::vector<size_t>{2 * MB});
    for (const Request& r : requests) EXPECT_EQ(r.alignment, 64u) << r.label;
}

TEST_F(HashTablesTest, EvalAndTripleAskForTwoMBWithLargePages) {
    // Only the memory requested grows to 2 MB; entry counts still follow the kept size, so 512 KB
    // of eval hash remains 65536 entries. The PV hash request stays at 1 MB.
    try_large_pages = 1;
    EXPECT_EQ(SetEvalHash(1000), 512);
    EXPECT_EQ(eval_hash_size, 65536u);
    EXPECT_EQ(SetTripleHash(1), 1);
    EXPECT_EQ(triple_hash_size, 131072u);
    EXPECT_EQ(SetPVHash(1), 1);
    EXPECT_EQ(SizesOf("EvalHash"), std::vector<size_t>{2 * MB});
    EXPECT_EQ(SizesOf("TripleHash"), std::vector<size_t>{2 * MB});
    EXPECT_EQ(SizesOf("PVHash"), std::vector<size_t>{MB});
}

TEST_F(HashTablesTest, SetHashAllocatesEachSegmentAndResizesTheDependentTables) {
    SetPVHash(4);
    SetEvalHash(64);
    // Both tables are marked so that the zeros checked at the end prove they were emptied. The log
    // is then cleared to hold only what SetHash requests.
    pv_hash[0].key = 1;
    eval_hash[0].word = 1;
    requests.clear();
    hash_mb = 7;
#ifdef HYPER_HASH
    EXPECT_EQ(SetHash(), 7);
    EXPECT_EQ(SizesOf("Hash"), (std::vector<size_t>{4 * MB, 2 * MB, MB}));
    EXPECT_EQ(segment_map[8], 0);
    EXPECT_EQ(segment_map[9], 1);
    EXPECT_EQ(segment_map[14], 2);
#else
    EXPECT_EQ(SetHash(), 4);
    EXPECT_EQ(SizesOf("Hash"), std::vector<size_t>{4 * MB});
#endif
    // SetHash writes the size it kept back into hash_mb, the same size that ComputeHashLayout
    // gives for 7.
    EXPECT_EQ(hash_mb, ComputeHashLayout(7).kept_mb);
    for (const Request& r : requests) {
        if (r.label == "Hash") {
            EXPECT_EQ(r.alignment, 128u);
        }
    }
    EXPECT_EQ(hash_age, 0u);
    // The PV and eval hashes keep their sizes and are emptied.
    EXPECT_EQ(pv_hash_size, 262144u);
    EXPECT_EQ(eval_hash_size, 8192u);
    EXPECT_EQ(pv_hash[0].key, 0u);
    EXPECT_EQ(eval_hash[0].word, 0u);
    EXPECT_NE(slab_base, nullptr);
}

TEST_F(HashTablesTest, HashValueIsConfirmedAsKept) {
    hash_mb = 100;
#ifdef HYPER_HASH
    EXPECT_EQ(SetHash(), 96);
    EXPECT_EQ(hash_mb, 96);
#else
    EXPECT_EQ(SetHash(), 64);
    EXPECT_EQ(hash_mb, 64);
#endif
}

TEST_F(HashTablesTest, PawnHashFollowsHashUntilPawnsHashIsSet) {
    hash_mb = 32;
    SetHash();
    EXPECT_EQ(pawn_hash_size, 131072u);  // (2 * 32 - 1) / 8 = 7 -> 4 MB
    // The integer division gives 0 here, which is raised to the minimum of 1 MB.
    hash_mb = 1;
    SetHash();
    EXPECT_EQ(pawn_hash_size, 32768u);  // (2 - 1) / 8 = 0 -> 1 MB
    EXPECT_EQ(PawnsHashHandler(16), 16);
    EXPECT_EQ(pawns_hash_user_set, 1);
    // Without the user flag, 64 MB would give (128 - 1) / 8 = 15, kept as 8 MB. The chosen 16 MB
    // must survive instead, which is 524288 entries of 32 bytes.
    hash_mb = 64;
    SetHash();
    EXPECT_EQ(PawnsHashMB(), 16);
    EXPECT_EQ(pawn_hash_size, 524288u);
}

TEST_F(HashTablesTest, FailedAllocationHalvesAndConfirmsTheSizeObtained) {
    // 32 and 16 MB are refused and 8 MB fits, as the limit itself is allowed.
    fail_above = 8 * MB;
    hash_mb = 32;
    EXPECT_EQ(SetHash(), 8);
    EXPECT_EQ(hash_mb, 8);
    EXPECT_EQ(SizesOf("Hash"), (std::vector<size_t>{32 * MB, 16 * MB, 8 * MB}));
    EXPECT_EQ(hash_masks[0], 8 * MB / 16 - 4);

    // No segment above 2 MB can be had now, so the 4 MB segment of the first attempt fails and the
    // whole layout is tried again at a smaller size.
    fail_above = 2 * MB;
    hash_mb = 7;
#ifdef HYPER_HASH
    EXPECT_EQ(SetHash(), 3);  // 4 + 2 + 1 fails, 2 + 1 fits
    EXPECT_EQ(hash_masks[0], 2 * MB / 16 - 4);
    EXPECT_EQ(hash_masks[1], MB / 16 - 4);
    EXPECT_EQ(segment_map[10], 0);
    EXPECT_EQ(segment_map[11], 1);
    EXPECT_EQ(hash_segments[2], nullptr);
#else
    EXPECT_EQ(SetHash(), 2);
#endif

    fail_above = MB;
    requests.clear();
    // Halving from 4096 down to 1 takes thirteen requests, 2^12 to 2^0 MB.
    EXPECT_EQ(SetTripleHash(4096), 1);
    std::vector<size_t> triple = SizesOf("TripleHash");
    ASSERT_EQ(triple.size(), 13u);
    EXPECT_EQ(triple.front(), 4096 * MB);
    EXPECT_EQ(triple.back(), MB);
    EXPECT_EQ(triple_hash_size, MB / 8);
    EXPECT_EQ(SetPVHash(16), 1);
    EXPECT_EQ(PVHashMB(), 1);
}

TEST_F(HashTablesTest, NothingAllocatableLeavesWorkingMinimumTables) {
    // Every request through the hook fails, yet each table must end up non-null at its smallest
    // size: 1 MB, or 1 KB with 128 entries for the eval hash.
    fail_above = 0;
    hash_mb = 32;
    EXPECT_EQ(SetHash(), 1);
    EXPECT_EQ(hash_mb, 1);
    ASSERT_NE(hash_segments[0], nullptr);
    EXPECT_EQ(hash_masks[0], 65532u);
    EXPECT_EQ(SetPVHash(2), 1);
    EXPECT_EQ(SetEvalHash(256), 1);
    EXPECT_EQ(eval_hash_size, 128u);
    EXPECT_EQ(SetTripleHash(1), 1);
    EXPECT_EQ(PawnsHashMB(), 1);
    ASSERT_NE(pv_hash, nullptr);
    ASSERT_NE(pawn_hash, nullptr);
    ASSERT_NE(eval_hash, nullptr);
    ASSERT_NE(triple_hash, nullptr);

    // The tables work.
    u64 key = 0x0123456789abcdefULL;
    // One exact store reaches both the main and the PV hash. In the empty PV table it lands in the
    // first entry of its group.
    HashExact(key, 0x123, 4, 50, HASH_EXACT, 0, 0);
    EXPECT_EQ(HashMoveOf(key), 0x123);
    EXPECT_EQ(pv_hash[key & pv_hash_mask].key, key);
    // Writing the last entries shows that the memory reaches as far as the size and mask claim.
    pawn_hash[pawn_hash_size - 1].check = 1;
    eval_hash[eval_hash_mask].word = 1;
    EXPECT_EQ(ClearPawnsHash(), 0);
    ClearEvalHash();
    EXPECT_EQ(pawn_hash[pawn_hash_size - 1].check, 0u);
    EXPECT_EQ(eval_hash[eval_hash_mask].word, 0u);
}

TEST_F(HashTablesTest, ClearRoutinesZeroTheirTables) {
    // Mostly the last entry is marked, so a clear that stops short would be noticed.
    pv_hash[pv_hash_size - 1].key = 5;
    pawn_hash[0].pawn_score = 5;
    eval_hash[eval_hash_mask].word = 5;
    triple_hash[triple_hash_mask] = 5;
    ClearPVHash();
    EXPECT_EQ(ClearPawnsHash(1024), 0);
    ClearEvalHash();
    ClearTripleHash();
    EXPECT_EQ(pv_hash[pv_hash_size - 1].key, 0u);
    EXPECT_EQ(pawn_hash[0].pawn_score, 0);
    EXPECT_EQ(eval_hash[eval_hash_mask].word, 0u);
    EXPECT_EQ(triple_hash[triple_hash_mask], 0u);
}
