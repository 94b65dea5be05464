// Tablebase material names, registration and lookup by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tablebases/names.h"
#include "tablebases/registry.h"
#include "tests/tbmaker/triple_fixtures.h"

namespace {

using Conversion = void (*)(char*);

// Runs an in-place conversion on a name held in a guarded buffer. The name area starts zeroed and
// four 'x' bytes follow it, so the checks afterwards catch both leftover characters behind a
// shortened name and a write past TB_NAME_BYTES.
std::string Convert(Conversion f, const char* in) {
    char buffer[TB_NAME_BYTES + 4];
    std::memset(buffer, 'x', sizeof buffer);
    std::memset(buffer, 0, TB_NAME_BYTES);
    std::strncpy(buffer, in, TB_NAME_BYTES);
    f(buffer);
    // Starts at the new terminator, not at the old length: when KQRkr shrinks to QRr, the two
    // bytes the longer name used must be zero again.
    for (int i = int(std::strlen(buffer)); i < TB_NAME_BYTES; i++) EXPECT_EQ(buffer[i], 0) << in << " not zero-padded";
    for (int i = TB_NAME_BYTES; i < int(sizeof buffer); i++)
        EXPECT_EQ(buffer[i], 'x') << in << " written past the buffer";
    return buffer;
}

// The overflow cases mark the limit from both sides: QRBNqrb becomes the nine characters KQRBNKQRB
// and is kept, while QRBNqrbn would need ten and a terminator, and gives an empty name instead of
// a cut one.
TEST(TablebaseNames, Conversions) {
    struct Case {
        Conversion f;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {TripleNameCompact, "Kwqbr", "Qr"},
        {TripleNameCompact, "Kwqwrbr", "QRr"},
        {TripleNameCompact, "Kwqwrbrb", "QRr"},  // an odd tail is dropped
        {TripleNameLong, "Qr", "Kwqbr"},
        {TripleNameLong, "QRBn", "Kwqwrwbbn"},
        {TripleNameLong, "", "K"},
        {TripleNameLong, "QRBNP", ""},  // would overflow
        {NameDropKings, "KQRkr", "QRr"},
        {NameDropKings, "KQRKR", "QRr"},
        {NameDropKings, "kqkr", "Qr"},
        {NameDropKings, "KQK", "Q"},
        {NameWithKings, "QRr", "KQRKR"},
        {NameWithKings, "q", "KKQ"},
        {NameWithKings, "Qr", "KQKR"},
        {NameWithKings, "QRBNqrb", "KQRBNKQRB"},
        {NameWithKings, "QRBNqrbn", ""},  // would overflow
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.f, c.in), c.out) << c.in;

    char out[TB_NAME_BYTES];
    NameToFileForm("KQRkr", out);
    EXPECT_STREQ(out, "KQRKR");
    NameToFileForm("QRr", out);
    EXPECT_STREQ(out, "KQRKR");
    NameToFileForm("KQRKRRRRRRRRRRR", out);  // long input is read only as far as the buffer holds
    // A length below the buffer size means the terminator was written inside the buffer, whatever
    // part of the long input was kept.
    EXPECT_EQ(std::strlen(out) < size_t(TB_NAME_BYTES), true);
}

// Each test starts and ends with empty registries.
class TablebaseRegistry : public ::testing::Test {
  protected:
    void SetUp() override { tbfixture::ClearRegistries(); }
    void TearDown() override { tbfixture::ClearRegistries(); }
    // Registration must be given the next free record, and a success raises the count, so
    // successive calls fill records 0, 1, 2 and so on.
    static bool Triple(const char* name) { return TripleRegisterEntry(&triple_registry[triple_count], name); }
    static bool Total(const char* name) { return TotalRegisterEntry(&total_registry[total_count], name, "/tb"); }
};

TEST_F(TablebaseRegistry, PermutationCodesAreTheTwentyFourOrders) {
    bool seen[256] = {};
    for (u8 p : tb_permutations) {
        int used = 0;
        // Each code holds one target position per slot. Four different positions 0 to 3 set the
        // bits 1 + 2 + 4 + 8 = 15; a repeated position would leave a bit clear.
        for (int j = 0; j < TB_SLOTS; j++) used |= 1 << TbPermutationField(p, j);
        EXPECT_EQ(used, 15) << int(p);
        EXPECT_FALSE(seen[p]);
        seen[p] = true;
    }
    EXPECT_EQ(tb_permutations[0], TB_PERMUTATION_IDENTITY);
}

TEST_F(TablebaseRegistry, EveryOrderOfTheMenFindsTheBase) {
    ASSERT_TRUE(Triple("QRr"));
    const TripleBase& base = triple_registry[0];
    EXPECT_STREQ(base.name, "QRr");
    // Codes of Q, R, r and an empty slot: a Black man is the White code plus 8, so r is 6 + 8 =
    // 14.
    const u8 codes[TB_SLOTS] = {7, 6, 14, 0};
    EXPECT_EQ(TbLookupPermutation(triple_lookup[TbLookupKey(codes)]), TB_PERMUTATION_IDENTITY);
    // Every arrangement of (Q, R, r, empty) names the base, and its code says where each slot stands.
    for (u8 p : tb_permutations) {
        u8 key[TB_SLOTS];
        // Scatters the men by the permutation. With positions 1, 0, 2, 3 the key becomes 6, 7, 14,
        // 0, the same material with its first two men exchanged.
        for (int j = 0; j < TB_SLOTS; j++) key[TbPermutationField(p, j)] = codes[j];
        const i32 entry = triple_lookup[TbLookupKey(key)];
        ASSERT_NE(entry, -1);
        EXPECT_EQ(TbLookupIndex(entry), 0);
        // Reading the key through the stored permutation must give the men back in the base's own
        // order. This compares the men found, not the permutation code itself.
        for (int j = 0; j < TB_SLOTS; j++) EXPECT_EQ(key[TbPermutationField(TbLookupPermutation(entry), j)], codes[j]);
    }
    // 462 pawnless king pairs (the last group starts at 432 and holds 30) times 64 squares for
    // each of the three men.
    EXPECT_EQ(base.positions, 462ull * 64 * 64 * 64);
    // Counts the kings too: three men and two kings.
    EXPECT_EQ(triple_max_pieces, 5);
    EXPECT_EQ(TripleFindByName("QRr"), &triple_registry[0]);
    EXPECT_EQ(TripleFindByName("Qr"), nullptr);
}

TEST_F(TablebaseRegistry, TripleNamesWithKingsFindNothing) {
    // Registration takes a name with kings; a triple lookup by name does not, a total lookup does.
    ASSERT_TRUE(Triple("KQRkr"));
    // With Q registered, the failing lookups of KQK, KQk and kqk below are due to the kings in the
    // name and not to a missing base.
    ASSERT_TRUE(Triple("Q"));
    ASSERT_TRUE(Total("KQRkr"));
    EXPECT_EQ(TripleFindByName("QRr"), &triple_registry[0]);
    EXPECT_EQ(TripleFindByName("Q"), &triple_registry[1]);
    for (const char* name : {"KQRkr", "KQk", "KQK", "kqk", "QKr", "QRrK"})
        EXPECT_EQ(TripleFindByName(name), nullptr) << name;
    EXPECT_EQ(TotalFindByName("KQRkr"), 0);
    EXPECT_EQ(TotalFindByName("KQRKR"), 0);
}

TEST(TablebaseNames, LookupKeyOfACompactName) {
    const struct {
        const char* name;
        bool ok;
        u8 codes[TB_SLOTS];
        int cls;
    } cases[] = {
        {"QRr", true, {7, 6, 14, 0}, -1}, {"Er", true, {1, 14, 0, 0}, 3},
        {"qH", true, {15, 1, 0, 0}, 0},   {"Vn", true, {8, 10, 0, 0}, 2},
        {"Jin", true, {1, 9, 10, 0}, 1},  {"Ij", true, {1, 9, 0, 0}, 2},
        {"J", true, {1, 0, 0, 0}, 1},     {"Qx", false, {}, -1},
        {"QRBNr", false, {}, -1},         {"KQ", false, {}, -1},
    };
    for (const auto& c : cases) {
        u8 codes[TB_SLOTS] = {};
        // A value no case expects, so a class of -1 has to be written by the call and cannot be
        // left over.
        int cls = -7;
        ASSERT_EQ(TbNameLookupKey(c.name, codes, &cls), c.ok) << c.name;
        // For a refused name just the return value is checked; codes and class are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(std::memcmp(codes, c.codes, TB_SLOTS), 0) << c.name;
        EXPECT_EQ(cls, c.cls) << c.name;
    }
}

TEST_F(TablebaseRegistry, SlotScheme) {
    struct Case {
        const char* name;
        // Arrangements per slot. Like men share the factor of their first slot and leave 1 in the
        // others: C(64, 2) = 2016, C(64, 3) = 41664, C(48, 3) = 17296 for pawns.
        u64 factor[4];
        // Bits dropped from a pawn's number once its class fixes them: a file class keeps 48 >> 2
        // = 12 squares, a file parity 48 >> 1 = 24, and a blocked pair with a file class 40 >> 2 =
        // 10.
        u8 shift[4];
        u8 cls[4];
        int file_slot, pair_slot;
        int has_pawns;
    };
    const u8 N = TB_NO_CLASS;
    const Case cases[] = {
        {"NN", {2016, 1, 1, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 0},
        {"PPP", {17296, 1, 1, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 1},
        {"RRRR", {635376, 1, 1, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 0},
        {"QRRR", {64, 41664, 1, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 0},
        {"QQRR", {2016, 1, 2016, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 0},
        {"BBb", {2016, 1, 64, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 0},
        {"Zp", {40, 48, 1, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 1},
        {"QEr", {64, 12, 64, 1}, {0, 2, 0, 0}, {N, 3, N, N}, 1, -1, 1},
        {"Vn", {10, 64, 1, 1}, {2, 0, 0, 0}, {2, N, N, N}, 0, -1, 1},
        {"Jin", {24, 24, 64, 1}, {1, 1, 0, 0}, {1, 1, N, N}, 0, 1, 1},
        {"q", {64, 1, 1, 1}, {0, 0, 0, 0}, {N, N, N, N}, -1, -1, 0},
    };
    // The registry is not cleared between cases, so each name lands in the last record and is
    // looked up beside all the earlier ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Total(c.name));
        const TotalBase& base = total_registry[total_count - 1];
        u64 product = 1;
        for (int j = 0; j < TB_SLOTS; j++) {
            EXPECT_EQ(base.slot_factor[j], c.factor[j]) << j;
            EXPECT_EQ(base.slot_shift[j], c.shift[j]) << j;
            EXPECT_EQ(base.slot_class[j], c.cls[j]) << j;
            product *= c.factor[j];
        }
        EXPECT_EQ(base.file_slot, c.file_slot);
        EXPECT_EQ(base.pair_slot, c.pair_slot);
        EXPECT_EQ(base.has_pawns, c.has_pawns);
        EXPECT_EQ(base.heap_positions, product);
        // King pairs with pawns: two edge rows of 234 and six inner rows of 223 make 468 + 1338 =
        // 1806.
        EXPECT_EQ(base.positions, product * (c.has_pawns ? 1806 : 462));
        EXPECT_EQ(TotalFindByName(c.name), total_count - 1);
    }
    // The total family stores the name with kings, where the triple family keeps the compact form,
    // and it ends the directory with a slash.
    EXPECT_STREQ(total_registry[0].name, "KNNK");
    EXPECT_STREQ(total_registry[0].directory, "/tb/");
}

TEST_F(TablebaseRegistry, FileClassesFormOneGroup) {
    ASSERT_TRUE(Triple("Er"));
    ASSERT_TRUE(Triple("Hr"));
    ASSERT_TRUE(Triple("Fr"));
    const u8 codes[TB_SLOTS] = {1, 14, 0, 0};
    // Er, Hr and Fr share one key because the file letters all map to the pawn code 1. The key
    // leads to the first record, and the class then selects the member.
    EXPECT_EQ(TbLookupIndex(triple_lookup[TbLookupKey(codes)]), 0);  // the first member's entry
    EXPECT_EQ(TripleFindByName("Er"), &triple_registry[0]);
    EXPECT_EQ(TripleFindByName("Hr"), &triple_registry[1]);
    EXPECT_EQ(TripleFindByName("Fr"), &triple_registry[2]);
    EXPECT_EQ(TripleFindByName("Gr"), nullptr);  // member not registered
    for (int i = 0; i < 3; i++) {
        // Members are indexed by class, H 0, G 1, F 2, E 3, and each record of the group carries
        // the same complete table, including members registered after it.
        const u16* m = triple_registry[i].group_members;
        EXPECT_EQ(m[3], 0);
        EXPECT_EQ(m[0], 1);
        EXPECT_EQ(m[2], 2);
        EXPECT_EQ(m[1], TB_NO_MEMBER);
    }
    // A class already registered, and the plain-pawn material of the group, are refused.
    EXPECT_FALSE(Triple("Hr"));
    EXPECT_FALSE(Triple("Pr"));
    EXPECT_EQ(triple_count, 3);

    ASSERT_TRUE(Total("Ji"));
    ASSERT_TRUE(Total("Ij"));
    EXPECT_EQ(TotalFindByName("Ji"), 0);
    EXPECT_EQ(TotalFindByName("Ij"), 1);
    EXPECT_EQ(total_registry[0].group_members[1], 0);  // J 1 + 2 * i 0
    EXPECT_EQ(total_registry[0].group_members[2], 1);  // I 0 + 2 * j 1
    EXPECT_EQ(TotalFindByName("Jj"), -1);
    EXPECT_FALSE(Total("Ij"));  // already registered: left as it is
}

TEST_F(TablebaseRegistry, RefusedRegistrationsWriteNothing) {
    ASSERT_TRUE(Triple("Qr"));
    ASSERT_TRUE(Total("Qr"));
    // A copy of the whole record, so that a refused call that changed any byte of it shows up in
    // the comparison below.
    const TripleBase before = triple_registry[0];
    // Covers material already present with and without kings, five men, a king among the men, an
    // unknown letter, no men at all, and a name too long for the buffer.
    const char* refused[] = {"Qr", "KQkr", "QRBNr", "KQRBNkr", "QKr", "Qx", "", "KK", "QRrrrrrrrrrrrrrrr"};
    for (const char* name : refused) {
        EXPECT_FALSE(Triple(name)) << name;
        EXPECT_FALSE(Total(name)) << name;
        // Qr is refused as a duplicate but must still find its first record; the other names must
        // find nothing.
        EXPECT_EQ(TripleFindByName(name), name == std::string("Qr") ? &triple_registry[0] : nullptr) << name;
    }
    EXPECT_EQ(triple_count, 1);
    EXPECT_EQ(total_count, 1);
    EXPECT_EQ(std::memcmp(&before, &triple_registry[0], sizeof before), 0);
    EXPECT_EQ(TotalFindByName("Qx"), -1);
    // A record other than the next one is refused.
    EXPECT_FALSE(TripleRegisterEntry(&triple_registry[5], "Rr"));
    EXPECT_EQ(TripleFindByName("Rr"), nullptr);
}

TEST_F(TablebaseRegistry, RegistryHoldsAtMost4096Records) {
    // Stand for a set that has filled all but the last record.
    triple_count = TB_REGISTRY_SIZE - 1;
    total_count = TB_REGISTRY_SIZE - 1;
    EXPECT_TRUE(Triple("Qr"));
    EXPECT_TRUE(Total("Qr"));
    // With the registry full this pointer is exactly the next record, so the rule that records are
    // taken in order would accept it and the size limit has to refuse it.
    EXPECT_FALSE(TripleRegisterEntry(triple_registry + TB_REGISTRY_SIZE, "Rr"));
    EXPECT_FALSE(TotalRegisterEntry(total_registry + TB_REGISTRY_SIZE, "Rr", "/tb"));
    EXPECT_EQ(triple_count, TB_REGISTRY_SIZE);
    EXPECT_EQ(total_count, TB_REGISTRY_SIZE);
    // The refused call must leave no lookup entry behind either, since one would point past the
    // last record.
    EXPECT_EQ(TripleFindByName("Rr"), nullptr);
    EXPECT_EQ(TotalFindByName("Rr"), -1);
    // The highest index, TB_REGISTRY_SIZE - 1, has to survive being packed into a lookup entry
    // beside the permutation.
    EXPECT_EQ(TripleFindByName("Qr"), &triple_registry[TB_REGISTRY_SIZE - 1]);
}

}  // namespace
