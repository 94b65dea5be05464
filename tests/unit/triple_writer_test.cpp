// The triple-base writer checked against a small reference reader written from the file formats alone
// (it shares no code with the writer): every written base decodes back to its source.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tests/tbmaker/triple_writer.h"

namespace {

// All 30 position bits set, the same number that a padding key of 0xFFFFFFFC gives when shifted
// right by 2. A heap of 2^30 positions also has a real last position with this number, so a search
// for it can meet both.
constexpr u32 PAD_POSITION = 0x3FFFFFFF;

// ---- Reference decoder ----
struct Stats {
    u64 second_level = 0;  // prefix-code lookups that went through a second-level table
    u64 single = 0;        // one-position items read
};

// The run code over one canal or block. table null: plain bytes; else a prefix-coded bit stream.
u8 RunDecode(const u8* canal, u32 length, const u8 value_map[4], const u8 rank_of_value[4], i64 n, u8 start_value,
             const std::vector<u32>* table, Stats* stats) {
    // Returns the value n positions after the start, where start_value holds before any byte is
    // read. bit advances through a coded canal and pos through a plain one; one call uses only one
    // of them.
    u32 bit = 0, pos = 0;
    bool broken = false;  // a zero-length code: the stream would never advance
    auto remain = [&] { return !broken && (table ? bit < length * 8 : pos < length); };
    auto next = [&]() -> u8 {
        if (!table) return canal[pos++];
        // The next 16 bits, lowest first; bits past the canal read as 0.
        u32 window = 0;
        // Sixteen bits that begin up to 7 bits into a byte can reach into a third byte, so up to
        // three are gathered. Those beyond the canal are never read.
        for (u32 k = 0; k < 3 && (bit >> 3) + k < length; k++) window |= u32(canal[(bit >> 3) + k]) << (8 * k);
        window = (window >> (bit & 7)) & 0xFFFF;
        if (bit + 16 > length * 8) window &= (1u << (length * 8 - bit)) - 1;
        // The low 8 bits pick one of the first 256 entries. An entry holds the code length in its
        // top byte and the decoded byte in its lowest.
        u32 e = table->at(window & 0xFF);
        if (e <= 0xFFFFFF) {
            // A zero top byte means the entry is the number of a second-level group of 256, picked
            // from by the next 8 bits. With e = 2 and next bits 0x10 the index is 256 + 0x210 =
            // 784.
            e = table->at(256 + ((e << 8) | ((window >> 8) & 0xFF)));
            stats->second_level++;
        }
        // A second-level length has to count the first 8 bits too, since bit has not moved yet.
        bit += e >> 24;
        broken = (e >> 24) == 0;
        return e & 0xFF;
    };
    // The stream works on ranks 1 to 3, not on values. a is the rank of the current run, and
    // value_map turns it back at the end.
    u8 a = rank_of_value[start_value];
    // n turns negative once the run holding the wanted position has been read. If the bytes run
    // out first, the current rank holds for the rest.
    while (n >= 0 && remain()) {
        u8 c = next();
        // The two ranks other than a, in rising order: 2 and 3 for a = 1, 1 and 3 for a = 2, 1 and
        // 2 for a = 3. One bit is enough to choose, because a run never switches to its own rank.
        u8 first = a == 1 ? 2 : 1, second = a == 3 ? 2 : 3;
        u8 q = (c & 0x40) ? second : first;
        // With bit 5 set, q covers a single position and the run that follows keeps rank a.
        // Otherwise q becomes the current rank for the whole run.
        if (c & 0x20) {
            stats->single++;
            if (n == 0) return value_map[q];
            n--;
        } else {
            a = q;
        }
        // Five length bits come from the first byte and seven from each extension byte, lowest
        // first; bit 7 says another follows. Plain bytes 0xA3 0x02 are one position of q, then 3 +
        // (2 << 5) = 67 of rank a.
        i64 run = c & 31;
        int shift = 5;
        u8 last = c;
        while ((last & 0x80) && remain()) {
            last = next();
            run += i64(last & 127) << shift;
            shift += 7;
        }
        n -= run;
    }
    return broken ? 0 : value_map[a];
}

// Reads four bytes, lowest first. A read past the end fails the test but returns 0, so the caller
// can go on without touching memory outside the file.
u32 Get32(const std::vector<u8>& f, u64 at) {
    EXPECT_LE(at + 4, f.size());
    if (at + 4 > f.size()) return 0;
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (u32(f[at + 3]) << 24);
}

// Gives 0 for both 0 and 1. For 5 it counts past 2 and 4, stops at 8 and returns 2.
int FloorLog2(u64 n) {
    int c = 0;
    while ((u64(2) << c) <= n) c++;
    return c;
}

// The last entry d with key >> 2 at most x: binary steps from 2^(level+1) - 1, then forward and back.
// The forward step stays inside the true keys (a heap's end is searched at the padding position).
// -1 when no key fits.
i64 KeySearch(const std::vector<u32>& keys, u32 true_keys, int level, u64 x) {
    // keys must be padded to 2^(level+2) entries, since the steps can reach beyond the true keys.
    // With 5 keys, level is 1, the array has 8 entries, and d starts at 3 and moves by 2 and 1,
    // staying within 0 to 6.
    i64 d = 0;
    if (level >= 0) {
        d = (i64(1) << (level + 1)) - 1;
        for (int s = level; s >= 0; s--) {
            u64 k = keys[d] >> 2;
            if (k < x)
                d += i64(1) << s;
            else if (k > x)
                d -= i64(1) << s;
        }
    }
    while (d < i64(true_keys) && (keys[d] >> 2) <= x) d++;
    // The loop above stops on the first true key beyond x, or at true_keys, so the entry before it
    // is the answer. If the first key is already above x this is -1.
    return d - 1;
}

// One 16-way node: from entry 8 by 4, 2, 1, then back one if the entry is above y; -1 if none fits.
int NodeSearch(const std::vector<u32>& w, u32 node, u32 y) {
    // The steps keep e within 1 to 15, and the last step back is what reaches entry 0. For keys 0,
    // 10, 20 ... 150 and y = 25, e goes 8, 4, 2, 3 and then back to 2.
    int e = 8;
    for (int step : {4, 2, 1}) {
        u32 k = w.at(node + e) >> 2;
        if (k < y)
            e += step;
        else if (k > y)
            e -= step;
    }
    if ((w.at(node + e) >> 2) > y) e--;
    return e;
}

// index is a three-level tree of 16-way nodes, and data holds the 64-byte canals its bottom
// entries stand for.
struct RefBlock {
    std::vector<u32> index;
    std::vector<u8> data;
};

// Covers up to 2^30 positions. keys is padded for KeySearch while n counts the true blocks;
// offsets are measured from the start of the file, not of the heap.
struct RefHeap {
    u32 n = 0;
    int level = -1;
    std::vector<u32> keys, offsets, table;
    bool coded = false;
    std::vector<RefBlock> blocks;
    // Where the fields were found, for the layout check.
    u64 at = 0, code_at = 0;
};

// A base read from its bytes by the rules of the format.
struct RefBase {
    // Parse fills these fields and Probe relies on them, so Parse must succeed first. Use a new
    // object for each file: Parse appends to heaps and does not clear it.
    std::vector<u8> file;
    u8 value_map[4] = {0, 0, 0, 0}, rank_of_value[4] = {0, 0, 0, 0}, flags = 0;
    bool constant = false, dynamic = false;
    // CompleteDirect
    std::vector<u32> keys;
    u32 blocks = 0, block_length = 0;
    int key_level = -1;
    u64 data_at = 0;
    // DynamicLoad
    std::vector<RefHeap> heaps;
    Stats stats;

    bool Parse(const std::string& path, u64 positions) {
        file = ReadBytes(path);
        if (file.size() < 4) return false;
        // Ranks start at 1, so file byte 0 is the value of rank 1. Entry 0 of the map stays 0.
        for (int r = 1; r <= 3; r++) value_map[r] = file[r - 1];
        // A zero second value means that one value covers the whole base and nothing more is read.
        // Bytes 3, 0, 0, 0 give 3 for every position.
        if (value_map[2] == 0) {
            constant = true;
            return true;
        }
        for (int r = 1; r <= 3; r++) rank_of_value[value_map[r]] = static_cast<u8>(r);
        flags = file[3];
        dynamic = flags & 0x02;
        if (!dynamic) {
            // f is the size of all block data in bytes, and g the position used for padding keys.
            // The round-trip test expects g to be the number of positions, which lies just above
            // the last real one.
            u32 f = Get32(file, 4), g = Get32(file, 8);
            block_length = file[12] | (file[13] << 8);
            // The zero test must come first, as the remainder and the division below use
            // block_length as divisor.
            if (block_length == 0 || f % block_length) return false;
            blocks = f / block_length;
            // Sizes the search for KeySearch. For 462 blocks c is 8, so the level is 7, the array
            // has 512 entries and the search starts at 255. A single block gives level -1, which
            // skips the binary steps.
            int c = blocks >= 2 ? FloorLog2(blocks) : 0;
            key_level = c - 1;
            keys.assign(u64(2) << c, g << 2);
            for (u32 j = 0; j < blocks; j++) keys[j] = Get32(file, 16 + 4 * j);
            data_at = 16 + 4 * u64(blocks);
            // The blocks must end exactly where the file does, so missing or extra bytes are
            // refused.
            return data_at + f == file.size();
        }
        const u8 mark[4] = {0x53, 0xA1, 0x78, 0x0E};
        if (std::memcmp(&file[4], mark, 4) || file[8] != 64 || file[10] != 18) return false;
        u32 heap_count = file[11];
        // Each heap covers 2^30 positions and the last one takes the remainder. For 462 * 64^4 =
        // 7751073792 positions the shift gives 7, hence 8 heaps.
        EXPECT_EQ(heap_count, (positions >> 30) + 1);
        u64 at = 16;
        for (u32 h = 0; h < heap_count; h++) {
            RefHeap heap;
            heap.at = at;
            // The low 28 bits count the blocks, and bit 28 says whether a prefix-code table
            // follows the offsets.
            u32 w = Get32(file, at);
            at += 4;
            heap.n = w & 0x0FFFFFFF;
            heap.coded = (w >> 28) & 1;
            int c = heap.n >= 2 ? FloorLog2(heap.n) : 0;
            heap.level = c - 1;
            heap.keys.assign(u64(2) << c, 0xFFFFFFFC);
            // All keys of the heap come first, then all its offsets, so the two loops cannot be
            // merged.
            for (u32 j = 0; j < heap.n; j++, at += 4) heap.keys[j] = Get32(file, at);
            for (u32 j = 0; j < heap.n; j++, at += 4) heap.offsets.push_back(Get32(file, at));
            if (heap.coded) {
                const u8 code_mark[4] = {0x93, 0x06, 0xE1, 0x88};
                if (std::memcmp(&file[at], code_mark, 4)) return false;
                heap.code_at = at;
                u32 m = Get32(file, at + 4);
                at += 8;
                for (u32 j = 0; j < m; j++, at += 4) heap.table.push_back(Get32(file, at));
            }
            for (u32 j = 0; j < heap.n; j++) {
                u64 b = heap.offsets[j];
                const u8 block_mark[4] = {0xF2, 0x77, 0x83, 0x83};
                if (b + 12 > file.size() || std::memcmp(&file[b], block_mark, 4)) return false;
                u32 e = Get32(file, b + 4), d = Get32(file, b + 8);
                // 4640 words are a full tree: a top node of 32, 16 middle nodes of 32 and 256
                // bottom nodes of 16. Its 4096 bottom entries with 64 bytes each give the 262144
                // data bytes.
                if (e > 4640 || d > 262144 || b + 12 + 4 * u64(e) + d > file.size()) return false;
                // BulkLoad packs blocks at fixed strides: all blocks but a heap's last are full.
                if (j + 1 < heap.n && (e != 4640 || d != 262144)) return false;
                RefBlock block;
                for (u32 k = 0; k < e; k++) block.index.push_back(Get32(file, b + 12 + 4 * k));
                block.data.assign(file.begin() + b + 12 + 4 * e, file.begin() + b + 12 + 4 * e + d);
                heap.blocks.push_back(std::move(block));
            }
            heaps.push_back(std::move(heap));
        }
        return true;
    }

    // The stored value of position x; 0 when the structures lead nowhere.
    u8 Probe(u64 x) {
        if (constant) return value_map[1];
        if (!dynamic) {
            // The key found holds the block's first position above its two low bits and the start
            // value in them. Decoding therefore begins at the block's start and walks x minus that
            // position.
            i64 d = KeySearch(keys, blocks, key_level, x);
            if (d < 0) return 0;
            u32 key = keys[d];
            return RunDecode(&file[data_at + u64(d) * block_length], block_length, value_map, rank_of_value,
                             i64(x - (key >> 2)), key & 3, nullptr, &stats);
        }
        // The bits from 30 up choose the heap and the rest is the position inside it: 2^30 + 5 is
        // position 5 of heap 1. Keys in the heap and its blocks count from the heap's start.
        RefHeap& heap = heaps.at(x >> 30);
        u32 y = x & 0x3FFFFFFF;
        i64 d = KeySearch(heap.keys, heap.n, heap.level, y);
        if (d < 0) return 0;
        const RefBlock& block = heap.blocks.at(d);
        const std::vector<u32>& w = block.index;
        int g = NodeSearch(w, 0, y);
        if (g < 0) return 0;
        // Words 16 to 31 of the top node are offsets from the start of the index.
        u32 middle = w.at(16 + g);
        int o = NodeSearch(w, middle, y);
        if (o < 0) return 0;
        // In a middle node the offsets count from that node instead, so middle has to be added.
        u32 bottom = middle + w.at(middle + 16 + o);
        int i = NodeSearch(w, bottom, y);
        if (i < 0) return 0;
        // When y is the last position of a full heap, unused bottom entries compare as equal and
        // the search may land on one. Stepping back past them finds the entry whose canal runs up
        // to the heap's end.
        if (y == PAD_POSITION)
            while (i > 0 && (w.at(bottom + i) >> 2) == PAD_POSITION) i--;
        u32 key = w.at(bottom + i);
        // The three entry numbers form the canal number, 256g + 16o + i, at 64 bytes each. For g =
        // 1, o = 2, i = 3 that is canal 291, at byte 18624.
        u64 canal = u64(g) * 16384 + o * 1024 + i * 64;
        if (canal + 64 > block.data.size()) return 0;
        return RunDecode(&block.data[canal], 64, value_map, rank_of_value, i64(y - (key >> 2)), key & 3,
                         heap.coded ? &heap.table : nullptr, &stats);
    }
};

// ---- Fixtures ----
class TripleWriter : public ::testing::Test {
  protected:
    std::string dir;
    // A directory for each test keeps files of the same name in different tests apart.
    void SetUp() override { dir = MakeTempDir(); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

// Values in runs of mixed lengths: many of one position (and one-position islands between two runs of
// one value), some passing the one-byte run length and, with long_runs, the two-byte one.
std::vector<u8> MixedValues(u64 count, u64 seed, bool long_runs) {
    // The sequence depends only on the arguments, so a failure can be repeated and two calls with
    // equal arguments give equal data.
    std::vector<u8> v;
    u64 s = seed;
    u8 value = 1;
    while (v.size() < count) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        u64 r = s >> 33;
        // The test for 32 comes first because multiples of 32 are also multiples of 4. Without
        // long_runs no run exceeds 40 positions.
        u64 len = long_runs && r % 32 == 0 ? 1 + (r >> 8) % 5000 : r % 4 == 0 ? 1 + (r >> 8) % 40 : 1 + (r >> 8) % 3;
        // Adds 1 or 2 in a cycle of three, so neighbouring runs always differ and a run keeps its
        // drawn length. From 3 this gives 1 or 2.
        value = static_cast<u8>((value + ((r >> 4) & 1)) % 3 + 1);  // either other value
        // The last run is cut short so that the result has exactly count values.
        for (u64 k = 0; k < len && v.size() < count; k++) v.push_back(value);
    }
    return v;
}

TEST(TripleReferenceReader, RunCodeExamplesDecodeAsTheRulesSay) {
    // With the identity map ranks and values are the same numbers, so the expected results can be
    // read straight off the bytes.
    const u8 identity[4] = {0, 1, 2, 3};
    Stats stats;
    struct Case {
        std::vector<u8> bytes;
        i64 offset;
        u8 expected;
    };
    // Start in rank 1: the other ranks are 2 (bit 6 clear) and 3.
    const Case cases[] = {
        {{0x25}, 0, 2},  // one position of rank 2 ...
        {{0x25}, 3, 1},  // ... then five of the current rank
        {{0x25, 0x41}, 5, 1},
        {{0x25, 0x41}, 6, 3},  // the next byte switches to rank 3 (bit 6 set), length 1
        // 0x9F: switch to rank 2, length 31; 0x81 adds 1 << 5 and goes on; 0x01 adds 1 << 12.
        {{0x9F, 0x81, 0x01, 0x00}, 0, 2},
        {{0x9F, 0x81, 0x01, 0x00}, 31 + 32 + 4096 - 1, 2},
        {{0x9F, 0x81, 0x01, 0x00}, 31 + 32 + 4096, 1},  // 0x00: back to rank 1 (first of 1 and 3)
        {{0x9F, 0x81, 0x00}, 31 + 32 - 1, 2},           // 0x81 extends into 0x00 (adds 0)
        {{0x9F, 0x81, 0x00}, 31 + 32, 2},               // ... so no switch follows: bytes run out
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunDecode(c.bytes.data(), static_cast<u32>(c.bytes.size()), identity, identity, c.offset, 1, nullptr,
                            &stats),
                  c.expected)
            << "bytes[0] " << int(c.bytes[0]) << " offset " << c.offset;
}

TEST(TripleWriterNames, FileNamesAndPositions) {
    struct NameCase {
        const char* name;
        TripleNameForm form;
        bool lower;
        char digit;
        const char* file;
    };
    // Digit 0 leaves the choice to the writer, and '7' replaces it. The lower-case option changes
    // only the prefix, not the piece letters.
    const NameCase names[] = {
        {"Qr", TripleNameForm::Compact, false, 0, "TRIPLE0.Qr"},
        {"Qr", TripleNameForm::Long, true, 0, "triple0.Kwqbr"},
        {"QRr", TripleNameForm::Compact, true, 0, "triple3.QRr"},
        {"QRrb", TripleNameForm::Long, false, 0, "TRIPLE2.Kwqwrbrbb"},
        {"Zp", TripleNameForm::Long, false, '7', "TRIPLE7.Kwzbp"},
    };
    for (const NameCase& c : names) {
        TripleWriteOptions o;
        o.name_form = c.form;
        o.lower_prefix = c.lower;
        o.digit = c.digit;
        EXPECT_EQ(TripleWriterFileName(c.name, o), c.file);
    }
    // Equal pieces of one side count as combinations: 2016 is 64 * 63 / 2, 17296 is 3 out of 48
    // and 635376 is 4 out of 64. Pieces on opposite sides multiply, as in 48 * 48. The result is 0
    // for a name holding K or more than four letters.
    const std::pair<const char*, u64> positions[] = {
        {"Q", 462ULL * 64},
        {"NN", 462ULL * 2016},
        {"PPP", 1806ULL * 17296},
        {"Pp", 1806ULL * 48 * 48},
        {"QRrr", 462ULL * 64 * 64 * 2016},
        {"QQQQ", 462ULL * 635376},
        {"QRBN", 462ULL * 64 * 64 * 64 * 64},
        {"Ij", 1806ULL * 24 * 24},
        {"KQ", 0},
        {"QRBNP", 0},
    };
    for (const auto& p : positions) EXPECT_EQ(TripleWriterPositions(p.first), p.second) << p.first;
}

// Every format and option decodes back to its source, position by position, and the layout names the
// bytes where the fields really are.
TEST_F(TripleWriter, EveryFormatRoundTrips) {
    struct Config {
        const char* label;
        TripleFormat format;
        u64 positions;
        u16 block_length;
        TripleKeyValue key;
        u8 coded;
        bool trimmed, reversed;
    };
    const auto FP = TripleKeyValue::FirstPosition, DS = TripleKeyValue::DecoderStart;
    // The 40-position case has a single block, so KeySearch runs at level -1. The bases of 3000000
    // positions are there to need several blocks in one heap.
    const Config configs[] = {
        {"direct 64", TripleFormat::CompleteDirect, 29568, 64, FP, 0, false, false},
        {"direct 1 block", TripleFormat::CompleteDirect, 40, 64, FP, 0, false, false},
        {"direct 250 decoder start", TripleFormat::CompleteDirect, 29568, 250, DS, 0, false, false},
        {"dynamic plain", TripleFormat::DynamicLoad, 3000000, 0, FP, 0, false, false},
        {"dynamic coded", TripleFormat::DynamicLoad, 3000000, 0, FP, 1, false, false},
        {"dynamic coded trimmed reversed", TripleFormat::DynamicLoad, 3000000, 0, DS, 1, true, true},
        {"dynamic small trimmed", TripleFormat::DynamicLoad, 3000, 0, FP, 0, true, false},
    };
    for (const Config& c : configs) {
        SCOPED_TRACE(c.label);
        // The large bases get no long runs, which would shrink the data and work against the need
        // for several blocks.
        std::vector<u8> values = MixedValues(c.positions, c.positions + c.block_length, c.positions < 1000000);
        TripleWriteOptions o;
        o.format = c.format;
        o.block_length = c.block_length;
        o.key_value = c.key;
        o.coded_heaps = c.coded;
        o.trimmed_index = c.trimmed;
        o.reversed_placement = c.reversed;
        o.evasion = 1;
        TripleFileLayout lay;
        ASSERT_TRUE(WriteTripleBase(dir, "QRr", c.positions, TripleValuesFromVector(values), o, &lay)) << lay.error;
        RefBase ref;
        ASSERT_TRUE(ref.Parse(lay.path, c.positions));
        // With evasion set to 1 the flags byte should be 0x0C for CompleteDirect and 0x0E for
        // DynamicLoad.
        EXPECT_EQ(ref.flags, (c.format == TripleFormat::DynamicLoad ? 0x02 : 0) | 0x0C);
        EXPECT_EQ(ref.file.size(), lay.size);
        // Small bases: every position. Large ones: every canal's first and last two positions, and a
        // stride through the rest.
        std::vector<bool> probe(c.positions, c.positions <= 200000);
        for (u64 x = 0; x < c.positions; x += 7) probe[x] = true;
        // Canal starts count from their heap's start. They serve as positions directly because
        // every base here is below 2^30 positions and so has a single heap.
        for (const TripleHeapLayout& h : lay.heaps)
            for (const TripleBlockLayout& b : h.blocks)
                for (u64 start : b.canal_starts)
                    for (u64 x = start >= 2 ? start - 2 : 0; x < start + 2 && x < c.positions; x++) probe[x] = true;
        u64 wrong = 0;
        // Unmarked positions are not decoded. Counting the mismatches yields one failure for a
        // broken base, not one for each position.
        for (u64 x = 0; x < c.positions; x++) wrong += probe[x] && ref.Probe(x) != values[x];
        EXPECT_EQ(wrong, 0u);
        // Under FirstPosition the low two key bits must equal the value at the key's own position.
        // DecoderStart is left out because its bits are only what the decoder starts with.
        if (c.key == FP && c.format == TripleFormat::CompleteDirect) {
            for (size_t j = 0; j < lay.cd_keys.size(); j++) EXPECT_EQ(lay.cd_keys[j] & 3, values[lay.cd_keys[j] >> 2]);
        }
        EXPECT_GT(ref.stats.single, 0u);

        if (c.format == TripleFormat::CompleteDirect) {
            EXPECT_EQ(Get32(ref.file, TRIPLE_CD_AT_BYTES), lay.cd_blocks * lay.cd_block_length);
            EXPECT_EQ(ref.data_at, lay.cd_data_at);
            EXPECT_EQ(Get32(ref.file, TRIPLE_CD_AT_PADDING), c.positions);
            continue;
        }
        ASSERT_EQ(ref.heaps.size(), lay.heaps.size());
        for (size_t h = 0; h < ref.heaps.size(); h++) {
            const RefHeap& rh = ref.heaps[h];
            const TripleHeapLayout& lh = lay.heaps[h];
            EXPECT_EQ(rh.at, lh.offset);
            EXPECT_EQ(rh.coded, lh.coded);
            if (rh.coded) {
                EXPECT_EQ(rh.code_at, lh.code_watermark_at);
            }
            ASSERT_EQ(rh.n, lh.blocks.size());
            for (u32 j = 0; j < rh.n; j++) {
                EXPECT_EQ(rh.offsets[j], lh.blocks[j].offset);
                EXPECT_EQ(Get32(ref.file, lh.blocks[j].offset + TRIPLE_BLOCK_AT_WORDS), lh.blocks[j].index_words);
                // Only a heap's last block is checked for a shorter index; Parse refuses any
                // earlier block that is not full.
                if (c.trimmed && j + 1 == rh.n) {
                    EXPECT_LT(lh.blocks[j].index_words, TRIPLE_FULL_INDEX_WORDS);
                }
            }
        }
        if (c.positions >= 1000000) {
            EXPECT_GT(ref.heaps[0].n, 1u) << "want several blocks in a heap";
        }
        // Makes sure the coded cases really use long codes. Otherwise the second-level path could
        // go untested while the round trip still passes.
        if (c.coded) {
            EXPECT_GT(ref.stats.second_level, 0u) << "no code went through the second level";
            EXPECT_GT(ref.heaps[0].table.size(), 256u);
        }
    }
}

// A synthetic base of four slots passing 2^30 positions: eight heaps, mixed plain and coded, every heap
// boundary, canal boundary and heap end (0x3FFFFFFF) decoded.
TEST_F(TripleWriter, SyntheticFourSlotBaseHasEveryHeap) {
    const u64 positions = TripleWriterPositions("QRBN");
    const u64 run = 1000003;
    TripleValueFn values = TripleValuesInRuns(run, 17, true);
    TripleWriteOptions o;
    // A mask with some bits set and some clear, so that plain and coded heaps occur in the same
    // file.
    o.coded_heaps = 0xA5;
    o.name_form = TripleNameForm::Long;
    TripleFileLayout lay;
    ASSERT_TRUE(WriteTripleBase(dir, "QRBN", positions, values, o, &lay)) << lay.error;
    EXPECT_EQ(lay.file_name, "TRIPLE2.Kwqwrwbwn");
    // Over seven billion positions must fit in less than 4 MiB, which is possible because the
    // values come in very long runs.
    EXPECT_LT(lay.size, 4u << 20);
    RefBase ref;
    ASSERT_TRUE(ref.Parse(lay.path, positions));
    ASSERT_EQ(ref.heaps.size(), 8u);

    std::vector<u64> probes;
    for (const TripleHeapLayout& h : lay.heaps) {
        // Takes each canal's first position and the one before it, which for a later heap's first
        // canal is the end of the previous heap. For position 0 the subtraction wraps to a huge
        // number, which the range check below drops.
        for (const TripleBlockLayout& b : h.blocks)
            for (u64 s : b.canal_starts)
                for (u64 d : {0, 1}) probes.push_back(h.first + s + d), probes.push_back(h.first + s - d);
        // In a full heap this is 0x3FFFFFFF, the position that shares its number with the padding
        // keys.
        probes.push_back(h.first + h.positions - 1);
    }
    // The product wraps at 64 bits and scatters the probes over the base in the same way on every
    // run.
    for (u64 k = 0; k < 20000; k++) probes.push_back((k * 0x9E3779B97F4A7C15ULL) % positions);
    for (u64 spike_run = 0; spike_run < 50; spike_run++) probes.push_back(spike_run * run + run / 2);
    u64 wrong = 0, checked = 0;
    for (u64 x : probes) {
        if (x >= positions) continue;
        u64 until;
        checked++;
        wrong += ref.Probe(x) != values(x, &until);
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked;
    EXPECT_GT(ref.stats.single, 0u);
    EXPECT_GT(ref.stats.second_level, 0u);
    // The eighth heap is left out because it holds only the remaining 234881024 positions.
    for (size_t h = 0; h < 7; h++) EXPECT_EQ(lay.heaps[h].positions, u64(1) << 30);
}

TEST_F(TripleWriter, ConstantBasesAndDeterminism) {
    TripleFileLayout lay;
    TripleWriteOptions o;
    o.lower_prefix = true;
    ASSERT_TRUE(WriteTripleConstant(dir, "QRr", 3, o, &lay));
    EXPECT_EQ(ReadBytes(lay.path), (std::vector<u8>{3, 0, 0, 0}));
    o.format = TripleFormat::Constant;
    // The general writer with the Constant format must give the same four-byte shape as
    // WriteTripleConstant above.
    ASSERT_TRUE(WriteTripleBase(dir, "Qq", 462 * 64 * 64, TripleValuesConstant(2), o, &lay));
    EXPECT_EQ(lay.file_name, "triple0.Qq");
    EXPECT_EQ(ReadBytes(lay.path), (std::vector<u8>{2, 0, 0, 0}));

    // The same input gives the same bytes.
    std::vector<u8> values = MixedValues(100000, 5, true);
    TripleWriteOptions d;
    d.coded_heaps = 1;
    ASSERT_TRUE(WriteTripleBase(dir, "QR", values.size(), TripleValuesFromVector(values), d, &lay));
    // The bytes must be read before the second write, which uses the same name and directory and
    // so replaces the file.
    std::vector<u8> first = ReadBytes(lay.path);
    ASSERT_TRUE(WriteTripleBase(dir, "QR", values.size(), TripleValuesFromVector(values), d, &lay));
    EXPECT_EQ(ReadBytes(lay.path), first);
}

TEST_F(TripleWriter, RefusesWhatNoFileCanHold) {
    TripleFileLayout lay;
    TripleWriteOptions o;
    // Values run from 1 to 3, so the 4 at position 77 must be refused, and the error has to
    // mention that position.
    auto bad_value = [](u64 i, u64*) -> u8 { return i == 77 ? 4 : 1; };
    EXPECT_FALSE(WriteTripleBase(dir, "QR", 1000, bad_value, o, &lay));
    EXPECT_NE(lay.error.find("77"), std::string::npos);
    // Two ranks with one value could not be turned back into distinct ranks.
    o.value_map[1] = o.value_map[0];
    EXPECT_FALSE(WriteTripleBase(dir, "QR", 1000, TripleValuesConstant(1), o, &lay));
    TripleWriteOptions direct;
    direct.format = TripleFormat::CompleteDirect;
    // Keys keep the position above two value bits in 32 bits, so the padding position 2^30 would
    // no longer fit.
    EXPECT_FALSE(WriteTripleBase(dir, "QRB", u64(1) << 30, TripleValuesConstant(1), direct, &lay));
    // Takes new options because the value map in o was spoiled above; the refusal must come from
    // the K in the name alone.
    EXPECT_FALSE(WriteTripleBase(dir, "QKR", 100, TripleValuesConstant(1), TripleWriteOptions(), &lay));
}

// ---- Reference block-index reader ----
struct RefRecord {
    // The fields after name stay empty or zero for records that end early. heap_word keeps the
    // whole word, with the heap count in its top byte.
    std::string name;
    u8 header[4] = {0, 0, 0, 0};
    std::vector<std::vector<u32>> keys, offsets;
    u32 heap_word = 0;
    u64 offset = 0;
};

bool ParseBlockIndex(const std::vector<u8>& f, std::vector<RefRecord>* out) {
    const u8 mark[4] = {0x09, 0x36, 0xF4, 0x2B};
    u64 at = 0;
    while (at < f.size()) {
        RefRecord r;
        r.offset = at;
        if (at + 8 > f.size() || std::memcmp(&f[at], mark, 4)) return false;
        // The name field is four bytes, and a zero ends a shorter name.
        for (int i = 0; i < 4 && f[at + 4 + i]; i++) r.name += static_cast<char>(f[at + 4 + i]);
        at += 8;
        // Byte 6 is the third letter of the name. Names of one or two letters have none, and their
        // record ends after 8 bytes with no header.
        if (f[r.offset + 6] != 0) {
            std::memcpy(r.header, &f[at], 4);
            at += 4;
            // As in a base file, a zero second value means a constant base, so no heap word or key
            // lists follow.
            if (r.header[1] != 0) {
                r.heap_word = Get32(f, at);
                at += 4;
                for (u32 h = 0; h < r.heap_word >> 24; h++) {
                    u32 n = Get32(f, at);
                    at += 4;
                    r.keys.emplace_back();
                    r.offsets.emplace_back();
                    for (u32 j = 0; j < n; j++, at += 4) r.keys.back().push_back(Get32(f, at));
                    for (u32 j = 0; j < n; j++, at += 4) r.offsets.back().push_back(Get32(f, at));
                }
            }
        }
        out->push_back(r);
    }
    // False if the last record claims more bytes than the file holds.
    return at == f.size();
}

TEST_F(TripleWriter, BlockIndexHoldsEveryRecordKind) {
    // A DynamicLoad base of three heaps named for the index (TRIPLE3.<long name>).
    const u64 positions = (u64(2) << 30) + 12345;
    TripleWriteOptions o;
    o.name_form = TripleNameForm::Long;
    TripleFileLayout base;
    ASSERT_TRUE(WriteTripleBase(dir, "QRr", positions, TripleValuesInRuns(7777777, 3, true), o, &base)) << base.error;
    EXPECT_EQ(base.file_name, "TRIPLE3.Kwqwrbr");
    TripleIndexRecord dynamic;
    ASSERT_TRUE(TripleIndexDynamic(base, &dynamic));
    // An arbitrary pattern for the low 24 bits. It must come back beside the heap count, as
    // 0x03ABCDEF, without disturbing it.
    dynamic.heap_word_low = 0xABCDEF;

    TripleFileLayout coded;
    TripleWriteOptions c;
    c.coded_heaps = 1;
    ASSERT_TRUE(WriteTripleBase(dir, "QRb", 5000, TripleValuesInRuns(9, 1, true), c, &coded));
    TripleIndexRecord refused;
    // A base with a coded heap cannot become an index record.
    EXPECT_FALSE(TripleIndexDynamic(coded, &refused));

    std::vector<TripleIndexRecord> records = {
        TripleIndexShort("Qr"),
        TripleIndexConstant("QRrb", 2, 0x08),
        dynamic,
        TripleIndexRaw({0x09, 0x36, 0xF4, 0x2B, 'Q', 0, 0, 0}),
    };
    TripleIndexLayout lay;
    ASSERT_TRUE(WriteTripleBlockIndex(dir, records, &lay)) << lay.error;
    EXPECT_EQ(lay.path, dir + "/BLOCK_TRIPLE.INDEX");
    std::vector<RefRecord> read;
    ASSERT_TRUE(ParseBlockIndex(ReadBytes(lay.path), &read));
    ASSERT_EQ(read.size(), 4u);
    ASSERT_EQ(lay.records.size(), 4u);
    EXPECT_EQ(read[0].name, "Qr");
    EXPECT_EQ(read[1].name, "QRrb");
    EXPECT_EQ(read[1].header[0], 2);
    EXPECT_EQ(read[1].header[1], 0);
    EXPECT_EQ(read[1].header[3], 0x08);
    EXPECT_EQ(read[2].name, "QRr");
    EXPECT_EQ(0, std::memcmp(read[2].header, base.header, 4));
    EXPECT_EQ(read[2].heap_word, 0x03ABCDEFu);
    ASSERT_EQ(read[2].keys.size(), 3u);
    for (size_t h = 0; h < 3; h++) {
        EXPECT_EQ(read[2].keys[h], base.heaps[h].keys);
        EXPECT_EQ(read[2].offsets[h], base.heaps[h].block_offsets);
        // A heap takes 4 bytes for its count and 8 for each block's key and offset. The next heap
        // must start right there, and after the third the record ends.
        EXPECT_EQ(lay.records[2].heap_at[h] + 4 + 8 * base.heaps[h].keys.size(),
                  h + 1 < 3 ? lay.records[2].heap_at[h + 1] : lay.records[2].end);
    }
    EXPECT_EQ(read[3].name, "Q");
    for (size_t k = 0; k < 4; k++) EXPECT_EQ(read[k].offset, lay.records[k].offset);
    EXPECT_EQ(lay.records[2].heap_word_at, lay.records[2].header_at + 4);

    // Names that do not fit the record kind are refused.
    EXPECT_FALSE(WriteTripleBlockIndex(dir, {TripleIndexShort("QRr")}, &lay));
    // With only two letters the third name byte is zero, so a reader would end the record before
    // its header. The three-letter short record above fails the other way, promising a header it
    // does not have.
    EXPECT_FALSE(WriteTripleBlockIndex(dir, {TripleIndexConstant("Qr", 1)}, &lay));
}

}  // namespace
