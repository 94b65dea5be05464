// The run code, plain and prefix-coded, and the block index walk at a heap's last position.
#include "triple_helpers.h"

#include <vector>

namespace {

// Rank 1 draw, rank 2 loss, rank 3 win: a 3-cycle, so that a rank read as a value shows.
const u8 VALUE_MAP[4] = {0, TRIPLE_DRAW, TRIPLE_LOSS, TRIPLE_WIN};
const u8 RANK_OF_VALUE[4] = {0, 3, 1, 2};

int Plain(const std::vector<u8>& bytes, i64 offset, int start = TRIPLE_DRAW) {
    return TripleRunDecode(bytes.data(), offset, VALUE_MAP, RANK_OF_VALUE, int(bytes.size()), start, nullptr);
}

TEST(TripleRunCode, OnePositionItemAndLongRuns) {
    // 0x25: one position of the first other rank (2: loss), then 5 of the current rank (1: draw).
    const std::vector<u8> single = {0x25};
    EXPECT_EQ(Plain(single, 0), TRIPLE_LOSS);
    EXPECT_EQ(Plain(single, 3), TRIPLE_DRAW);
    // 0x9F 0x81 0x02: a switch to rank 2 for 31 + (1 << 5) + (2 << 12) positions; then 0x20, one position of
    // rank 1, the first of the pair other than 2.
    const std::vector<u8> run = {0x9F, 0x81, 0x02, 0x20};
    const i64 length = 31 + (1 << 5) + (2 << 12);
    EXPECT_EQ(Plain(run, 0), TRIPLE_LOSS);
    EXPECT_EQ(Plain(run, length - 1), TRIPLE_LOSS);
    EXPECT_EQ(Plain(run, length), TRIPLE_DRAW);
    EXPECT_EQ(Plain(run, length + 1), TRIPLE_LOSS);
    // Bit 6 picks the second of the pair; bytes that run out leave the current rank.
    EXPECT_EQ(Plain({0x40 | 0x03}, 2), TRIPLE_WIN);
    EXPECT_EQ(Plain({0x9F}, 1000), TRIPLE_LOSS);
    // Start values outside 1-3 give no value; extensions past 32 bits end the code without harm.
    EXPECT_EQ(Plain(single, 0, 0), 0);
    EXPECT_EQ(Plain(std::vector<u8>(64, 0xFF), 5), TRIPLE_DRAW);
}

// A prefix code: 0x25 is "1"; 0x9F, 0x81, 0x02 and 0x20 are eight zero bits then two bits (first-level
// entry 0 leads to second level 0); every other even first-level pattern is 0x00 in 8 bits.
struct Code {
    std::vector<u32> table = std::vector<u32>(512, 0);
    Code() {
        for (u32 e = 0; e < 256; e++) table[e] = (e & 1) ? (1u << 24 | 0x25) : (8u << 24 | 0x00);
        table[0] = 0;  // second level 0
        const u8 second[4] = {0x9F, 0x81, 0x02, 0x20};
        for (u32 x = 0; x < 256; x++) table[256 + x] = 10u << 24 | second[x & 3];
    }
};

// Stream bits, least significant first.
struct Bits {
    std::vector<u8> bytes = std::vector<u8>(TRIPLE_CANAL_BYTES, 0);
    int at = 0;
    void Put(int bit) {
        if (bit) bytes[at >> 3] |= u8(1 << (at & 7));
        at++;
    }
    void Byte(u8 b) {
        if (b == 0x25) return Put(1);
        for (int i = 0; i < 8; i++) Put(0);
        const int x = b == 0x9F ? 0 : b == 0x81 ? 1 : b == 0x02 ? 2 : 3;
        Put(x & 1);
        Put(x >> 1);
    }
};

TEST(TripleRunCode, PrefixCodedCanalsDecodeLikeTheirBytes) {
    const Code code;
    Bits stream;
    const std::vector<u8> run = {0x9F, 0x81, 0x02, 0x20, 0x25};
    for (u8 b : run) stream.Byte(b);
    // The bytes themselves.
    TripleBitStream s{stream.bytes.data(), TRIPLE_CANAL_BYTES, 0};
    for (u8 b : run) {
        u8 got = 0;
        ASSERT_TRUE(TripleDecodeByte(&s, code.table.data(), &got));
        EXPECT_EQ(got, b);
    }
    EXPECT_EQ(s.bit, 41);
    // The values of the positions the code covers, against the plain code.
    for (i64 n : {i64(0), i64(8254), i64(8255), i64(8256), i64(8257), i64(8261)})
        EXPECT_EQ(TripleRunDecode(stream.bytes.data(), n, VALUE_MAP, RANK_OF_VALUE, TRIPLE_CANAL_BYTES, TRIPLE_DRAW,
                                  code.table.data()),
                  Plain(run, n))
            << n;
    // A code of length 0 ends the stream; the last byte's missing bits read as zeros.
    Code broken;
    broken.table[256 + 1] = 0;
    TripleBitStream t{stream.bytes.data(), TRIPLE_CANAL_BYTES, 10};
    u8 got;
    EXPECT_FALSE(TripleDecodeByte(&t, broken.table.data(), &got));
    TripleBitStream end{stream.bytes.data(), TRIPLE_CANAL_BYTES, TRIPLE_CANAL_BYTES * 8 - 3};
    EXPECT_TRUE(TripleDecodeByte(&end, code.table.data(), &got));
    EXPECT_EQ(got, 0x9F);
    EXPECT_FALSE(TripleDecodeByte(&end, code.table.data(), &got));
}

// A BulkLoaded heap of one block whose last bottom node holds one canal and fifteen padding keys: the
// search for the heap's last position steps back over the padding.
TEST(TripleBlockWalk, LastPositionOfAHeapStepsBackOverPadding) {
    constexpr u32 CANALS = 4081;
    std::vector<u32> index(TRIPLE_BLOCK_WORDS, TRIPLE_PADDING_KEY);
    std::vector<u8> data(TRIPLE_BLOCK_BYTES, 0);
    auto key = [](u32 canal) { return (canal * 1000u) << 2 | TRIPLE_DRAW; };
    for (u32 g = 0; g < 16; g++) {
        index[g] = key(g * 256);
        index[16 + g] = 32 + 32 * g;
        for (u32 o = 0; o < 16; o++) {
            index[32 + 32 * g + o] = key(g * 256 + o * 16);
            index[32 + 32 * g + 16 + o] = 32 + 32 * 16 + 16 * (g * 16 + o) - (32 + 32 * g);
        }
    }
    for (u32 c = 0; c < CANALS; c++) index[32 + 32 * 16 + c] = key(c);
    // Every canal is empty: its positions keep the key's value.
    TripleCacheSlot bulk{data.data(), index.data(), 0};
    u32 heap_keys[2] = {key(0), TRIPLE_PADDING_KEY};
    u32 offsets[1] = {0};
    TripleBase base{};
    std::memcpy(base.value_map, VALUE_MAP, 4);
    std::memcpy(base.rank_of_value, RANK_OF_VALUE, 4);
    base.flags = TRIPLE_FLAG_DYNAMIC;
    base.in_memory = 1;
    base.heap_blocks[0] = 1;
    base.heap_level[0] = -1;
    base.heap_keys[0] = heap_keys;
    base.heap_offsets[0] = offsets;
    base.bulk[0] = &bulk;
    int v = 0;
    EXPECT_TRUE(TripleProbeBlock(&base, 0, TRIPLE_HEAP_MASK, 0, &v, false, false));
    EXPECT_EQ(v, TRIPLE_DRAW);
    // Child offsets outside the index fail the probe.
    index[16 + 15] = TRIPLE_BLOCK_WORDS - 8;
    EXPECT_FALSE(TripleProbeBlock(&base, 0, TRIPLE_HEAP_MASK, 0, &v, false, false));
    base.bulk[0] = nullptr;
}

}  // namespace
