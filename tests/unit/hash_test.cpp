// Main hash: stores and victims on one bucket, hash move, score conversion, layout, ages; the PV hash
// store.
#include <gtest/gtest.h>

#include <cstring>

#include "search/hash.h"

namespace {
// Keys that share one bucket (and one segment) but differ in their lock.
constexpr u64 BASE_KEY = 0x5a3c96e1d2b4f080ULL;
// For ids 1 to 4 only bits 40 to 42 change. They lie above the bucket index and below the top
// nibble that picks the segment, so the bucket stays the same and the lock differs.
u64 KeyOf(int id) { return BASE_KEY ^ (static_cast<u64>(id) << 40); }

// An entry as a test writes it: id 0 is the empty lock 0, ids 1..4 the keys A..D.
struct Slot {
    int id;
    // The initialisers in the tables below are positional: after the id come flags, age, upper
    // depth, lower depth, lower value, upper value and move. Note that the two depths and the two
    // values are in opposite order.
    int flags, age, upper_depth, lower_depth, lower_value, upper_value, move;
};
constexpr int A = 1, B = 2, C = 3, D = 4;
// The state ClearHash leaves. Age 128 is far from the small ages used below, so a free entry is
// the oldest of its bucket: at age 5 its distance is (5 - 128) modulo 256 = 133.
constexpr Slot FREE = {0, 0, 128, 0, 0, 0, 0, 0};

// The check is computed last because it is taken from the finished entry; a field set after it
// would make the entry look torn.
HashEntry ToEntry(const Slot& s) {
    HashEntry e = {};
    e.lock = s.id ? HashLock(KeyOf(s.id)) : 0;
    e.flags = static_cast<u8>(s.flags);
    e.age = static_cast<u8>(s.age);
    e.upper_depth = static_cast<u8>(s.upper_depth);
    e.lower_depth = static_cast<u8>(s.lower_depth);
    e.lower_value = static_cast<i16>(s.lower_value);
    e.upper_value = static_cast<i16>(s.upper_value);
    e.move = static_cast<u16>(s.move);
    e.check = HashCheck(e);
    return e;
}

// Turns an entry into text so that one comparison covers every field and a failure prints both
// entries in full. A lock that belongs to none of A to D is shown as id 0, but its raw value is
// printed as well.
std::string Describe(const HashEntry& e) {
    char text[160];
    int id = 0;
    for (int k = A; k <= D; k++)
        if (e.lock == HashLock(KeyOf(k))) id = k;
    // An entry of a key must be whole; an empty one may still hold the check of a cleared table.
    const char* whole = !e.lock ? "-" : e.check == HashCheck(e) ? "whole" : "torn";
    snprintf(text, sizeof(text), "{id %d lock %08x flags %02x age %d ud %d ld %d lv %d uv %d move %04x %s}", id, e.lock,
             e.flags, e.age, e.upper_depth, e.lower_depth, e.lower_value, e.upper_value, e.move, whole);
    return text;
}

// The function Store further down has the same name and hides this type from there on, so later
// code would have to write enum Store. StoreCall can use the short form because it comes first.
enum Store { LOWER_ALL, UPPER_CUT, LOWER, UPPER, EXACT };
// Not every field matters to every store: the upper-bound stores take no move, and LOWER_ALL and
// UPPER_CUT take no flags because they set their own marks.
struct StoreCall {
    Store store;
    int id, move, depth, value, flags, age;
};

// Height defaults to 0, at which no score is shifted, so the table cases can state values as they
// are stored. The age is passed in from the case rather than read from hash_age.
void Store(const StoreCall& c, int height = 0) {
    u64 key = KeyOf(c.id);
    switch (c.store) {
    case LOWER_ALL: HashLowerAll(key, c.move, c.depth, c.value, height, c.age); break;
    case UPPER_CUT: HashUpperCut(key, c.depth, c.value, height, c.age); break;
    case LOWER: HashLower(key, c.move, c.depth, c.value, c.flags, height, c.age); break;
    case UPPER: HashUpper(key, c.depth, c.value, c.flags, height, c.age); break;
    case EXACT: HashExact(key, c.move, c.depth, c.value, c.flags, height, c.age); break;
    }
}

// Overwrites the whole bucket directly, without the store functions. The caller must pass at least
// HASH_BUCKET slots.
void Fill(const Slot* slots) {
    HashEntry* bucket = HashBucket(BASE_KEY);
    for (int i = 0; i < HASH_BUCKET; i++) bucket[i] = ToEntry(slots[i]);
}

struct StoreCase {
    const char* name;
    // The bucket before the call. Entry order matters, because the victim among equals is the
    // first one.
    Slot before[4];
    StoreCall call;
    // All four entries are listed, so a store that also disturbs a neighbour fails the case.
    Slot after[4];
};

// In the flags, 0x01 marks a lower and 0x02 an upper bound, 0x08 and 0x04 the marks of
// HashLowerAll and HashUpperCut, 0x80 and 0x40 the PV marks of the lower and upper side, 0x10
// exact and 0x20 no moves. HashLower on 0xCF drops 0x88, leaving 0x47, and adds 0x81 to give 0xC7.
// For victims at age 2, ages 1, 250, 2 and 0 are 1, 8, 0 and 2 generations old, so 250 goes
// despite its depth of 20.
const StoreCase STORE_CASES[] = {
    {"cleared bucket: the first entry is taken; the move keeps 15 bits",
     {FREE, FREE, FREE, FREE},
     {LOWER, A, 0x8123, 6, 50, 0, 0},
     {{A, 0x01, 0, 0, 6, 50, 0, 0x0123}, FREE, FREE, FREE}},
    {"HashLower in place: keeps the upper bound and its marks, drops the old lower marks",
     {{B, 0x01, 5, 0, 9, 1, 0, 0x333}, {A, 0xCF, 3, 7, 4, 10, 90, 0x111}, FREE, FREE},
     {LOWER, A, 0x222, 6, 60, HASH_PV_LOWER, 5},
     {{B, 0x01, 5, 0, 9, 1, 0, 0x333}, {A, 0xC7, 5, 7, 6, 60, 90, 0x222}, FREE, FREE}},
    {"HashLower never merges into an exact entry: the victim (oldest) is written",
     {{A, 0x10, 5, 10, 10, 40, 40, 0x111},
      {B, 0x01, 5, 0, 3, 1, 0, 0},
      {C, 0x02, 4, 2, 0, 0, -5, 0},
      {B, 0x01, 5, 0, 8, 0, 0, 0}},
     {LOWER, A, 0x444, 12, 70, 0, 5},
     {{A, 0x10, 5, 10, 10, 40, 40, 0x111},
      {B, 0x01, 5, 0, 3, 1, 0, 0},
      {A, 0x01, 5, 0, 12, 70, 0, 0x444},
      {B, 0x01, 5, 0, 8, 0, 0, 0}}},
    {"HashLower shallower than the stored bound: a second entry of the key",
     {{A, 0x01, 5, 0, 10, 30, 0, 0x111}, FREE, FREE, FREE},
     {LOWER, A, 0x222, 8, 20, 0, 5},
     {{A, 0x01, 5, 0, 10, 30, 0, 0x111}, {A, 0x01, 5, 0, 8, 20, 0, 0x222}, FREE, FREE}},
    {"HashUpper in place: keeps the move and the lower marks, drops the old upper marks",
     {{A, 0xCF, 3, 4, 7, 10, 90, 0x111}, FREE, FREE, FREE},
     {UPPER, A, 0, 6, -20, HASH_PV_UPPER, 5},
     {{A, 0xCB, 5, 6, 7, 10, -20, 0x111}, FREE, FREE, FREE}},
    {"HashUpper never updates an exact entry",
     {{A, 0x10, 5, 4, 4, 15, 15, 0x111}, FREE, FREE, FREE},
     {UPPER, A, 0, 8, -7, 0, 5},
     {{A, 0x10, 5, 4, 4, 15, 15, 0x111}, {A, 0x02, 5, 8, 0, 0, -7, 0}, FREE, FREE}},
    {"HashUpper new entry: no move, no lower bound",
     {{B, 0x01, 5, 0, 9, 1, 0, 0x333}, FREE, FREE, FREE},
     {UPPER, A, 0, 3, -9, HASH_PV_UPPER, 5},
     {{B, 0x01, 5, 0, 9, 1, 0, 0x333}, {A, 0x42, 5, 3, 0, 0, -9, 0}, FREE, FREE}},
    {"HashLowerAll over a lower bound from HashLower: not in place",
     {{A, 0x01, 5, 0, 3, 10, 0, 0x111}, FREE, FREE, FREE},
     {LOWER_ALL, A, 0x222, 6, 25, 0, 5},
     {{A, 0x01, 5, 0, 3, 10, 0, 0x111}, {A, 0x09, 5, 0, 6, 25, 0, 0x222}, FREE, FREE}},
    {"HashLowerAll in place over an upper-only entry keeps the upper bound and marks",
     {{A, 0x46, 4, 5, 0, 0, -30, 0}, FREE, FREE, FREE},
     {LOWER_ALL, A, 0x222, 3, 25, 0, 5},
     {{A, 0x4F, 5, 5, 3, 25, -30, 0x222}, FREE, FREE, FREE}},
    {"HashLowerAll in place over its own mark at equal depth",
     {{A, 0x09, 5, 0, 4, 10, 0, 0x111}, FREE, FREE, FREE},
     {LOWER_ALL, A, 0x222, 4, 12, 0, 6},
     {{A, 0x09, 6, 0, 4, 12, 0, 0x222}, FREE, FREE, FREE}},
    {"HashLowerAll not in place over a deeper marked bound",
     {{A, 0x09, 5, 0, 7, 10, 0, 0x111}, FREE, FREE, FREE},
     {LOWER_ALL, A, 0x222, 4, 12, 0, 5},
     {{A, 0x09, 5, 0, 7, 10, 0, 0x111}, {A, 0x09, 5, 0, 4, 12, 0, 0x222}, FREE, FREE}},
    {"HashUpperCut in place over a lower-only entry",
     {{A, 0x81, 5, 0, 6, 40, 0, 0x111}, FREE, FREE, FREE},
     {UPPER_CUT, A, 0, 4, -10, 0, 5},
     {{A, 0x87, 5, 4, 6, 40, -10, 0x111}, FREE, FREE, FREE}},
    {"HashUpperCut not in place over a plain upper bound",
     {{A, 0x02, 5, 3, 0, 0, -5, 0}, FREE, FREE, FREE},
     {UPPER_CUT, A, 0, 4, -10, 0, 5},
     {{A, 0x02, 5, 3, 0, 0, -5, 0}, {A, 0x06, 5, 4, 0, 0, -10, 0}, FREE, FREE}},
    {"HashUpperCut in place over a shallower cut bound",
     {{A, 0x06, 2, 3, 0, 0, -5, 0}, FREE, FREE, FREE},
     {UPPER_CUT, A, 0, 4, -10, 0, 5},
     {{A, 0x06, 5, 4, 0, 0, -10, 0}, FREE, FREE, FREE}},
    {"HashExact in place wipes a later shallower copy of the key (age + 128)",
     {{A, 0x01, 3, 0, 10, 5, 0, 0x111},
      {B, 0x01, 5, 0, 2, 0, 0, 0x333},
      {A, 0x02, 3, 8, 0, 0, 9, 0},
      {C, 0x02, 5, 1, 0, 0, 0, 0}},
     {EXACT, A, 0x222, 12, 33, HASH_EXACT, 5},
     {{A, 0x10, 5, 12, 12, 33, 33, 0x222},
      {B, 0x01, 5, 0, 2, 0, 0, 0x333},
      {0, 0, 133, 0, 0, 0, 0, 0},
      {C, 0x02, 5, 1, 0, 0, 0, 0}}},
    {"HashExact leaves a later deeper copy of the key",
     {{A, 0x01, 3, 0, 6, 5, 0, 0x111}, {A, 0x02, 3, 14, 0, 0, 9, 0}, FREE, FREE},
     {EXACT, A, 0x222, 12, 33, HASH_EXACT, 200},
     {{A, 0x10, 200, 12, 12, 33, 33, 0x222}, {A, 0x02, 3, 14, 0, 0, 9, 0}, FREE, FREE}},
    {"HashExact shallower than the entry writes the victim; no-moves flags kept",
     {{A, 0x01, 5, 0, 14, 5, 0, 0x111}, FREE, FREE, FREE},
     {EXACT, A, 0, 12, 0, HASH_EXACT | HASH_NO_MOVES, 5},
     {{A, 0x01, 5, 0, 14, 5, 0, 0x111}, {A, 0x30, 5, 12, 12, 0, 0, 0}, FREE, FREE}},
    {"HashExact replaces an exact entry of lower depth in place",
     {{B, 0x01, 5, 0, 1, 0, 0, 0}, {A, 0x10, 4, 9, 9, 7, 7, 0x111}, FREE, FREE},
     {EXACT, A, 0x222, 9, -8, HASH_EXACT, 5},
     {{B, 0x01, 5, 0, 1, 0, 0, 0}, {A, 0x10, 5, 9, 9, -8, -8, 0x222}, FREE, FREE}},
    {"victim: the oldest generation first, distance taken modulo 256",
     {{B, 0x01, 1, 0, 1, 0, 0, 0},
      {C, 0x01, 250, 0, 20, 0, 0, 0},
      {D, 0x01, 2, 0, 1, 0, 0, 0},
      {B, 0x02, 0, 40, 0, 0, 0, 0}},
     {LOWER, A, 0x222, 6, 1, 0, 2},
     {{B, 0x01, 1, 0, 1, 0, 0, 0},
      {A, 0x01, 2, 0, 6, 1, 0, 0x222},
      {D, 0x01, 2, 0, 1, 0, 0, 0},
      {B, 0x02, 0, 40, 0, 0, 0, 0}}},
    {"victim: same generation, the shallowest (deeper bound counts), first among equals",
     {{B, 0x03, 5, 2, 8, 0, 0, 0},
      {C, 0x01, 5, 0, 3, 0, 0, 0},
      {D, 0x02, 5, 9, 0, 0, 0, 0},
      {B, 0x02, 5, 3, 0, 0, 0, 0}},
     {UPPER_CUT, A, 0, 6, -1, 0, 5},
     {{B, 0x03, 5, 2, 8, 0, 0, 0},
      {A, 0x06, 5, 6, 0, 0, -1, 0},
      {D, 0x02, 5, 9, 0, 0, 0, 0},
      {B, 0x02, 5, 3, 0, 0, 0, 0}}},
    {"depths above 255 are stored as 255",
     {FREE, FREE, FREE, FREE},
     {LOWER, A, 0x111, 300, 5, 0, 5},
     {{A, 0x01, 5, 0, 255, 5, 0, 0x111}, FREE, FREE, FREE}},
    {"an exact store above 255 is stored as 255 and still replaces a 255 entry in place",
     {{A, 0x10, 5, 255, 255, 1, 1, 0x111}, FREE, FREE, FREE},
     {EXACT, A, 0x222, 400, 2, HASH_EXACT, 5},
     {{A, 0x10, 5, 255, 255, 2, 2, 0x222}, FREE, FREE, FREE}},
};

// The cases write into the live main hash, so the bucket they share is saved before each test and
// copied back afterwards.
class HashStoreTest : public ::testing::Test {
  protected:
    HashEntry saved[HASH_BUCKET];
    void SetUp() override { memcpy(saved, HashBucket(BASE_KEY), sizeof(saved)); }
    void TearDown() override { memcpy(HashBucket(BASE_KEY), saved, sizeof(saved)); }
};
}  // namespace

// The store cases mean nothing unless their four keys really compete for the same entries, so this
// is checked separately. The locks must differ from that of the base key, or a store would take a
// foreign entry for its own.
TEST_F(HashStoreTest, KeysOfTheCasesShareOneBucket) {
    for (int id = A; id <= D; id++) {
        EXPECT_EQ(HashBucket(KeyOf(id)), HashBucket(BASE_KEY));
        EXPECT_NE(HashLock(KeyOf(id)), HashLock(BASE_KEY));
    }
}

TEST_F(HashStoreTest, StoresFollowTheirInPlaceAndVictimRules) {
    for (const StoreCase& c : STORE_CASES) {
        // Each case starts from a full rewrite of the bucket, so the cases do not depend on their
        // order.
        Fill(c.before);
        Store(c.call);
        HashEntry* bucket = HashBucket(BASE_KEY);
        for (int i = 0; i < HASH_BUCKET; i++) {
            // The expected entry carries a valid check, so a stored entry has to be whole as well
            // as equal in its fields.
            HashEntry expected = ToEntry(c.after[i]);
            EXPECT_EQ(Describe(bucket[i]), Describe(expected)) << c.name << ", entry " << i;
        }
    }
}

TEST_F(HashStoreTest, HashMoveComesOnlyFromALowerBoundWithDepth) {
    struct MoveCase {
        const char* name;
        // Only entries with the right lock, a lower bound and a move compete, and the greatest
        // lower depth wins. In the first case the entry is 9 deep and has a move, but only an
        // upper bound, so the answer is 0.
        Slot bucket[4];
        int expected;
    } cases[] = {
        {"a move without a lower bound never supplies it", {{A, 0x02, 5, 9, 0, 0, 0, 0x111}, FREE, FREE, FREE}, 0},
        {"the deepest lower bound wins",
         {{A, 0x01, 5, 0, 5, 0, 0, 0x111}, {A, 0x01, 5, 0, 7, 0, 0, 0x222}, FREE, FREE},
         0x222},
        {"equal depths: the first wins",
         {{A, 0x01, 5, 0, 7, 0, 0, 0x111}, {A, 0x01, 5, 0, 7, 0, 0, 0x222}, FREE, FREE},
         0x111},
        {"a deeper entry without a move is passed over",
         {{A, 0x01, 5, 0, 9, 0, 0, 0}, {A, 0x01, 5, 0, 2, 0, 0, 0x222}, FREE, FREE},
         0x222},
        {"another key's deeper entry is ignored",
         {{B, 0x01, 5, 0, 20, 0, 0, 0x333}, {A, 0x01, 5, 0, 2, 0, 0, 0x222}, FREE, FREE},
         0x222},
    };
    for (const MoveCase& c : cases) {
        Fill(c.bucket);
        EXPECT_EQ(HashMoveOf(KeyOf(A)), c.expected) << c.name;
    }
}

TEST_F(HashStoreTest, ScoresAreStoredRelativeToTheNodeInAnalysisBuilds) {
    struct ScoreCase {
        // Beyond 15000 in either direction a score is shifted by 64 per ply of height, away from
        // zero when stored and back when read. 15001 at height 10 is stored as 15001 + 640 = 15641
        // and read at height 12 as 15641 - 768 = 14873. Exactly 15000 is left alone. 29936 at
        // height 60 would be 33776, too large for 16 bits, and is held at 32767.
        int value, height, stored_analysis, probe_height, read_analysis;
    } cases[] = {
        {15000, 10, 15000, 12, 15000},           {15001, 10, 15641, 12, 14873},        {-15000, 3, -15000, 0, -15000},
        {-15001, 3, -15193, 3, -15001},          {29936, 60, 32767, 60, 32767 - 3840},  // clamped, never wrapped
        {-29936, 60, -32768, 60, -32768 + 3840}, {-29000, 0, -29000, 10, -28360},
    };
    for (const ScoreCase& c : cases) {
#ifdef MODE_ANALYSIS
        int stored = c.stored_analysis, read = c.read_analysis;
#else
        // Without the analysis build both conversions return the value unchanged, at any height.
        int stored = c.value, read = c.value;
#endif
        EXPECT_EQ(ScoreToHash(c.value, c.height), stored) << c.value << " at " << c.height;
        EXPECT_EQ(ScoreFromHash(stored, c.probe_height), read) << c.value << " at " << c.probe_height;

        // Every store writes the table form.
        Slot empty[4] = {FREE, FREE, FREE, FREE};
        // The bucket is emptied before each store, so the result is always found in entry 0.
        Fill(empty);
        Store({LOWER, A, 0x111, 4, c.value, 0, 0}, c.height);
        EXPECT_EQ(HashBucket(BASE_KEY)[0].lower_value, stored) << c.value;
        Fill(empty);
        Store({UPPER_CUT, A, 0, 4, c.value, 0, 0}, c.height);
        EXPECT_EQ(HashBucket(BASE_KEY)[0].upper_value, stored) << c.value;
        Fill(empty);
        // An exact score is both bounds at once, so both fields must carry the converted value.
        Store({EXACT, A, 0x111, 4, c.value, HASH_EXACT, 0}, c.height);
        EXPECT_EQ(HashBucket(BASE_KEY)[0].lower_value, stored) << c.value;
        EXPECT_EQ(HashBucket(BASE_KEY)[0].upper_value, stored) << c.value;
    }
}

TEST_F(HashStoreTest, ExactStoreFillsThePVHashWithTheRootRelativeScore) {
    Slot empty[4] = {FREE, FREE, FREE, FREE};
    Fill(empty);
    u64 key = KeyOf(A);
    // The mask has its two lowest bits clear, so this is the first of the key's four entries. They
    // are saved before the store because the PV hash is shared too.
    PVHashEntry* pv_bucket = pv_hash + (key & pv_hash_mask);
    PVHashEntry saved_pv[4];
    memcpy(saved_pv, pv_bucket, sizeof(saved_pv));
    // The main hash converts this score in the analysis build, to 20000 + 640, but the PV hash
    // must receive it as passed. The move loses its top bit, 0x8222 becoming 0x0222, and the depth
    // of 300 is cut to 255.
    HashExact(key, 0x8222, 300, 20000, HASH_EXACT, 10, 7);
    const PVHashEntry* found = nullptr;
    // The entry that gets written depends on what the group held before, so all four are searched.
    for (int i = 0; i < 4; i++)
        if (pv_bucket[i].key == key) found = pv_bucket + i;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->score, 20000);
    EXPECT_EQ(found->move, 0x0222);
    EXPECT_EQ(found->depth, 255);
    EXPECT_EQ(found->age, 7);
    memcpy(pv_bucket, saved_pv, sizeof(saved_pv));
}

TEST(HashLayoutTest, SegmentsMasksAndMap) {
    struct LayoutCase {
        int requested;
        int kept;
        // Segments not listed are zero, which ends the list when they are counted below.
        int segment_mb[3];
        // A segment starts at the nibble nearest to its share of the sixteen. For 4 + 2 + 1 MB the
        // second begins at 4 / 7 * 16 = 9.1, so 9, and the third at 6 / 7 * 16 = 13.7, so 14.
        int first_nibble[3];  // first top nibble of each segment
    } cases[] = {
#ifdef HYPER_HASH
        {1, 1, {1}, {0}},
        {0, 1, {1}, {0}},
        {3, 3, {2, 1}, {0, 11}},
        {5, 5, {4, 1}, {0, 13}},
        {7, 7, {4, 2, 1}, {0, 9, 14}},
        {11, 10, {8, 2}, {0, 13}},
        {32, 32, {32}, {0}},
        {48, 48, {32, 16}, {0, 11}},
        {100, 96, {64, 32}, {0, 11}},
        {1000, 896, {512, 256, 128}, {0, 9, 14}},
        {65536, 65536, {65536}, {0}},
        {100000, 65536, {65536}, {0}},
#else
        {1, 1, {1}, {0}},
        {0, 1, {1}, {0}},
        {7, 4, {4}, {0}},
        {48, 32, {32}, {0}},
        {100, 64, {64}, {0}},
        {65536, 65536, {65536}, {0}},
        {100000, 65536, {65536}, {0}},
#endif
    };
    // A request is kept only as far as its segments reach: with several segments 11 MB becomes 8 +
    // 2 = 10 and 100 MB becomes 64 + 32 = 96, while a single segment keeps just the largest power
    // of two.
    for (const LayoutCase& c : cases) {
        HashLayout layout = ComputeHashLayout(c.requested);
        EXPECT_EQ(layout.kept_mb, c.kept) << c.requested;
        int segments = 0;
        while (segments < 3 && c.segment_mb[segments]) segments++;
        // This one is an assertion because the loops below index the segment arrays with the
        // count.
        ASSERT_EQ(layout.segments, segments) << c.requested;
        int total = 0;
        for (int s = 0; s < segments; s++) {
            total += layout.segment_mb[s];
            EXPECT_EQ(layout.segment_mb[s], c.segment_mb[s]) << c.requested << " segment " << s;
            // One MB holds 65536 entries of 16 bytes. The cast comes before the shift because
            // 65536 MB gives 2^32 entries, more than 32 bits can hold.
            u64 entries = static_cast<u64>(c.segment_mb[s]) << 16;
            EXPECT_EQ(layout.segment_entries[s], entries) << c.requested;
            // Taking 4 off a power of two clears the two lowest bits, so masking a key gives the
            // first entry of a bucket of four.
            EXPECT_EQ(layout.masks[s], entries - 4) << c.requested;
        }
        EXPECT_EQ(total, c.kept);
        for (int nibble = 0; nibble < 16; nibble++) {
            int expected = 0;
            // Segments cover rising ranges of nibbles, so the last one whose start has been
            // reached is the right one.
            for (int s = 1; s < segments; s++)
                if (nibble >= c.first_nibble[s]) expected = s;
            EXPECT_EQ(layout.map[nibble], expected) << c.requested << " nibble " << nibble;
        }
    }
    // Hash 1: 65,536 entries; Hash 65536: 2^32 entries.
    EXPECT_EQ(ComputeHashLayout(1).masks[0], 65532u);
    EXPECT_EQ(ComputeHashLayout(65536).segment_entries[0], 1ULL << 32);
}

TEST(HashAgeTest, ClearSetsEveryAgeTo128AndAgeWraps) {
    // Any age other than 0 will do here; ClearHash must reset it together with the entries.
    hash_age = 77;
    ClearHash();
    EXPECT_EQ(hash_age, 0u);
    bool all_cleared = true;
    for (int s = 0; s < HASH_MAX_SEGMENTS; s++) {
        // Segments the current layout does not use are null and have nothing to check.
        if (!hash_segments[s]) continue;
        // The entries are compared byte by byte, so each field, the check included, has to be zero
        // apart from the age of 128. One flag collects the result, which avoids an expectation for
        // every byte of the table.
        const u8* bytes = reinterpret_cast<const u8*>(hash_segments[s]);
        u64 entries = hash_masks[s] + 4;
        for (u64 i = 0; i < entries && all_cleared; i++)
            for (size_t b = 0; b < sizeof(HashEntry); b++)
                if (bytes[i * 16 + b] != (b == offsetof(HashEntry, age) ? 128 : 0)) all_cleared = false;
    }
    EXPECT_TRUE(all_cleared);

    // Ages are stored in one byte, so the counter must go from 255 to 0 for the distances modulo
    // 256 to stay right.
    hash_age = 254;
    IncreaseAge();
    EXPECT_EQ(hash_age, 255u);
    IncreaseAge();
    EXPECT_EQ(hash_age, 0u);
}

TEST(HashEntryCheck, AnEntryTornByTwoStoresIsAMiss) {
    HashEntry* bucket = HashBucket(BASE_KEY);
    HashEntry saved[HASH_BUCKET];
    memcpy(saved, bucket, sizeof(saved));
    // With all four entries free, A takes the first. B then takes the second, because A's entry
    // has the current age and the free ones are older.
    Fill(std::vector<Slot>(4, FREE).data());
    u64 a = KeyOf(A), b = KeyOf(B);
    HashLower(a, 0x123, 10, 50, 0, 0, 1);
    // A whole copy is kept for the age test at the end, since the entry itself is about to be
    // spoiled.
    HashEntry first = bucket[0];
    HashLower(b, 0x456, 12, -70, 0, 0, 1);  // into another entry of the bucket
    // Shows that A's move can be read before the damage; without this the later 0 would prove
    // nothing.
    ASSERT_EQ(HashMoveOf(a), 0x123);
    // The first half of A's entry with the second half of B's: the check no longer fits.
    memcpy(reinterpret_cast<char*>(&bucket[0]) + 8, reinterpret_cast<char*>(&bucket[1]) + 8, 8);
    // The lock still belongs to A, so only the check can expose the mixture. HashMoveOf has to
    // skip such an entry instead of returning B's move for A's position.
    EXPECT_FALSE(HashMatches(bucket[0], HashLock(a)));
    EXPECT_EQ(HashMoveOf(a), 0);
    // A probe's age refresh keeps the entry whole.
    bucket[0] = first;
    // The age can change without a full store, and the check must still fit the entry afterwards,
    // or every refreshed entry would be lost.
    HashTouchAge(&bucket[0], 77);
    EXPECT_TRUE(HashMatches(bucket[0], HashLock(a)));
    memcpy(bucket, saved, sizeof(saved));
}

TEST(PVHashTest, SameKeyInPlaceOtherwiseOldestThenShallowest) {
    constexpr u64 KEY = 0x00ff00ff00ff0040ULL;
    PVHashEntry* bucket = pv_hash + (KEY & pv_hash_mask);
    PVHashEntry saved[4];
    memcpy(saved, bucket, sizeof(saved));
    // Ids 0 to 3 are the keys already in the group and 9 is a new one. The id changes only bits
    // from 40 up, so all of them share the group.
    auto key = [&](int id) { return KEY ^ (static_cast<u64>(id) << 40); };
    struct PVCase {
        const char* name;
        // In the second case entry 1 is 30 deep but one generation older than the rest, so age
        // outweighs depth and it is replaced. In the first case the key is already there, and its
        // entry is overwritten although 3 is shallower than 20.
        int depth[4], age[4];
        int store_id, store_depth, store_age;
        int written;  // entry that receives the store
    } cases[] = {
        {"same key, smaller depth: replaced in place", {20, 9, 9, 9}, {5, 5, 5, 5}, 0, 3, 5, 0},
        {"new key: oldest generation first", {1, 30, 2, 3}, {5, 4, 5, 5}, 9, 3, 5, 1},
        {"new key: same generation, shallowest", {8, 9, 2, 7}, {5, 5, 5, 5}, 9, 3, 5, 2},
        {"new key: first among equals", {2, 9, 2, 7}, {5, 5, 5, 5}, 9, 3, 5, 0},
    };
    for (const PVCase& c : cases) {
        // Each entry gets its index plus one as its move, a tag that shows below whether it was
        // left alone.
        for (int i = 0; i < 4; i++)
            bucket[i] = {key(i), 0, static_cast<u16>(i + 1), static_cast<u8>(c.depth[i]), static_cast<u8>(c.age[i])};
        // The move has its top bit set, which the PV hash drops: 0x8555 is stored as 0x0555.
        HashPV(key(c.store_id), 0x8555, c.store_depth, -77, c.store_age);
        for (int i = 0; i < 4; i++) {
            if (i == c.written) {
                EXPECT_EQ(bucket[i].key, key(c.store_id)) << c.name;
                EXPECT_EQ(bucket[i].move, 0x0555) << c.name;
                EXPECT_EQ(bucket[i].depth, c.store_depth) << c.name;
                EXPECT_EQ(bucket[i].score, -77) << c.name;
                EXPECT_EQ(bucket[i].age, c.store_age) << c.name;
            } else {
                EXPECT_EQ(bucket[i].key, key(i)) << c.name << " entry " << i;
                EXPECT_EQ(bucket[i].move, i + 1) << c.name << " entry " << i;
            }
        }
    }
    memcpy(bucket, saved, sizeof(saved));
}
