// Damaged triple-base files: every checked field of each format, and files cut short. A damaged base is
// reported by a plain line and skipped, or kept and never probed; the engine goes on. Run under the
// address and undefined-behaviour sanitizers.
#include "triple_helpers.h"

#include <random>

namespace {

using namespace triple_test;

// Writes a healthy base, changes one field or cuts the file short, loads the directory, then
// checks what was registered, printed and returned by probes. Write supplies the healthy file and
// its layout, the tables turn a layout into a byte offset, and Probes reads positions before and
// after a BulkLoad. Cases start from an emptied directory or rewrite the file from an intact copy,
// so damage never adds up. RUN is the run length of the source values for the small bases; Probes
// must be given the length Write used, or exact comparisons fail.
constexpr u64 RUN = 40;

enum Expect {
    SKIPPED,   // not registered, a line names the file
    UNUSABLE,  // registered, every probe fails
    BLOCK,     // registered, block reads fail with one block line, then every probe fails
    USABLE,    // registered, probes give the source's values
    PARTLY,    // registered, some probes fail and the others give the source's values
    ANY,       // no harm: probes give a value 1-3 or fail
};

// INDEX is the one fixture whose damaged file is not the data file: Write also builds a block
// index and returns that path. DAMAGES uses the other three, since its offset functions take only
// a data file layout.
enum Fixture { DIRECT, DYNAMIC, CODED, INDEX };

// Offsets are functions and not numbers because heap, block and code table positions are known
// only once the writer has filled the layout.
struct Damage {
    const char* what;
    Fixture fixture;
    // Where, from the written layout, and what to write there (little-endian, size bytes).
    u64 (*at)(const TripleFileLayout&);
    u32 value;
    // Must stay within 1 to 4: the bytes come from shifting the 32-bit value right by 8 * i, and a
    // shift by 32 would be undefined.
    int size;
    Expect expect;
    const char* line;  // a line the load prints ("" for none in particular)
};

u64 Block(const TripleFileLayout& l) { return l.heaps[0].blocks[0].offset; }
// Index words take 4 bytes each, so word 16 lies 64 bytes past the start of the index.
u64 BlockWord(const TripleFileLayout& l, u64 word) { return Block(l) + TRIPLE_BLOCK_AT_INDEX + 4 * word; }

const Damage DAMAGES[] = {
    // A value byte outside 1-3 is kept: the probes that come to its rank fail.
    {"value byte 0", DIRECT, [](const TripleFileLayout&) -> u64 { return 0; }, 0, 1, PARTLY, ""},
    {"value byte 2", DIRECT, [](const TripleFileLayout&) -> u64 { return 2; }, 7, 1, PARTLY, ""},
    {"value byte 1", DYNAMIC, [](const TripleFileLayout&) -> u64 { return 1; }, 0xC4, 1, PARTLY, ""},
    {"block length 0", DIRECT, [](const TripleFileLayout&) -> u64 { return TRIPLE_CD_AT_BLOCK_LENGTH; }, 0, 2, SKIPPED,
     ""},
    {"data bytes 0", DIRECT, [](const TripleFileLayout&) -> u64 { return TRIPLE_CD_AT_BYTES; }, 0, 4, SKIPPED, ""},
    {"data bytes less than a block", DIRECT, [](const TripleFileLayout&) -> u64 { return TRIPLE_CD_AT_BYTES; }, 63, 4,
     SKIPPED, ""},
    {"data bytes beyond the file", DIRECT, [](const TripleFileLayout&) -> u64 { return TRIPLE_CD_AT_BYTES; },
     0xFFFFFF00, 4, SKIPPED, ""},
    {"padding inside the base", DIRECT, [](const TripleFileLayout&) -> u64 { return TRIPLE_CD_AT_PADDING; }, 5, 4, ANY,
     ""},
    {"key without a value", DIRECT, [](const TripleFileLayout&) -> u64 { return TRIPLE_CD_AT_KEYS; }, 0, 1, PARTLY, ""},
    {"keys out of order", DIRECT, [](const TripleFileLayout&) -> u64 { return TRIPLE_CD_AT_KEYS + 4; }, 0xFFFFFFFF, 4,
     ANY, ""},
    {"run code of extensions", DIRECT, [](const TripleFileLayout& l) { return l.cd_data_at; }, 0xFFFFFFFF, 4, ANY, ""},

    {"DynamicLoad watermark", DYNAMIC, [](const TripleFileLayout&) -> u64 { return TRIPLE_DL_AT_WATERMARK + 2; }, 0, 1,
     UNUSABLE, "Bad DynamicLoad watermark     Q 0 120"},
    {"canal length", DYNAMIC, [](const TripleFileLayout&) -> u64 { return TRIPLE_DL_AT_CANAL; }, 32, 1, USABLE,
     "Dynamic Load requires 64 byte canals. Bytes 32"},
    {"shift", DYNAMIC, [](const TripleFileLayout&) -> u64 { return TRIPLE_DL_AT_SHIFT; }, 17, 1, USABLE,
     "Dynamic Load requires shift of 18. Shift 17"},
    {"heap count", DYNAMIC, [](const TripleFileLayout&) -> u64 { return TRIPLE_DL_AT_HEAP_COUNT; }, 3, 1, USABLE,
     "Heap count corrupted in DynamicLoad 3 1 Q 29568"},
    {"block count beyond the file", DYNAMIC, [](const TripleFileLayout& l) { return l.heaps[0].offset; }, 0x0FFFFFFF, 4,
     SKIPPED, ""},
    {"no blocks", DYNAMIC, [](const TripleFileLayout& l) { return l.heaps[0].offset; }, 0, 4, SKIPPED, ""},
    {"block offset beyond the file", DYNAMIC, [](const TripleFileLayout& l) { return l.heaps[0].offsets_at; },
     0xFFFFFF00, 4, BLOCK, ""},
    {"block watermark", DYNAMIC, [](const TripleFileLayout& l) { return Block(l) + 1; }, 0, 1, BLOCK, ""},
    {"index words above 4640", DYNAMIC, [](const TripleFileLayout& l) { return Block(l) + TRIPLE_BLOCK_AT_WORDS; },
     4641, 4, BLOCK, ""},
    {"data bytes above 262144", DYNAMIC, [](const TripleFileLayout& l) { return Block(l) + TRIPLE_BLOCK_AT_BYTES; },
     262145, 4, BLOCK, ""},
    {"top child offset", DYNAMIC, [](const TripleFileLayout& l) { return BlockWord(l, 16); }, 0xFFFFFFF0, 4, ANY, ""},
    {"middle child offset", DYNAMIC,
     [](const TripleFileLayout& l) { return BlockWord(l, u64(l.heaps[0].blocks[0].middle_at[0]) + 16); }, 4630, 4, ANY,
     ""},
    {"bottom key without a value", DYNAMIC,
     [](const TripleFileLayout& l) { return BlockWord(l, u64(l.heaps[0].blocks[0].bottom_at[0])); }, 0, 1, ANY, ""},

    {"prefix-code watermark", CODED, [](const TripleFileLayout& l) { return l.heaps[0].code_watermark_at + 3; }, 0, 1,
     UNUSABLE, "Bad DynamicLoad watermark     R 0 136"},
    {"prefix-code table too small", CODED, [](const TripleFileLayout& l) { return l.heaps[0].code_words_at; }, 10, 4,
     SKIPPED, ""},
    {"prefix-code table beyond the file", CODED, [](const TripleFileLayout& l) { return l.heaps[0].code_words_at; },
     0x7FFFFFFF, 4, SKIPPED, ""},
    {"second level outside the table", CODED, [](const TripleFileLayout& l) { return l.heaps[0].code_table_at; },
     0x00FFFF00, 4, SKIPPED, ""},
    {"second-level entry of length 0", CODED,
     [](const TripleFileLayout& l) { return l.heaps[0].code_table_at + 4 * 256; }, 0, 4, ANY, ""},
};

class TripleDamage : public TripleTest {
  protected:
    // Writes the fixture; returns the file to damage (the data file, or the block index).
    std::string Write(Fixture f, TripleFileLayout* layout, TripleIndexLayout* index) {
        TripleWriteOptions o;
        o.format = f == DIRECT ? TripleFormat::CompleteDirect : TripleFormat::DynamicLoad;
        o.coded_heaps = f == CODED;
        const std::string name = f == INDEX ? "QRr" : f == CODED ? "R" : "Q";
        // QRr has far more positions than Q or R and gets runs of 1048576 instead of 40.
        // FilesCutShort repeats this choice when it calls Probes.
        const u64 run = f == INDEX ? u64(1) << 20 : RUN;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a string.
        EXPECT_TRUE(
            WriteTripleBase(dir, name, TripleWriterPositions(name), TripleValuesInRuns(run, 5, true), o, layout))
            << layout->error;
        // The index layout stays unfilled for the data file fixtures, so only INDEX callers may
        // read it.
        if (f != INDEX) return layout->path;
        TripleIndexRecord record;
        EXPECT_TRUE(TripleIndexDynamic(*layout, &record));
        EXPECT_TRUE(WriteTripleBlockIndex(dir, {record, TripleIndexShort("N")}, index));
        return index->path;
    }
    // Probes a spread of positions directly: the number that succeeded, each checked against the source
    // (exact) or for a value 1-3.
    static int Probes(TripleBase* base, bool exact, u64 run) {
        // The 5 and true must match the arguments in Write, or a healthy base would be compared
        // with other values.
        const TripleValueFn source = TripleValuesInRuns(run, 5, true);
        int ok = 0;
        for (u64 k = 0; k < 64; k++) {
            // Equal steps plus k, so the place within a step moves too. For Q a step is 29568 / 64
            // = 462, which gives 0, 463, 926 and finally 29169, still below the end.
            const u64 x = base->positions / 64 * k + k;
            // Starts outside 1-3, so a probe that reports success without setting a value fails
            // the range check below.
            int v = 0;
            // A failed probe is only left uncounted; the caller decides from the count whether
            // failing was right.
            if (!TripleProbeBase(base, x, &v, false, true)) continue;
            ok++;
            u64 until;
            if (exact) {
                EXPECT_EQ(v, source(x, &until)) << x;
            }
            EXPECT_TRUE(v >= 1 && v <= 3) << v;
        }
        return ok;
    }
};

TEST_F(TripleDamage, EveryCheckedField) {
    for (const Damage& d : DAMAGES) {
        SCOPED_TRACE(d.what);
        UnloadAll();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        TripleFileLayout layout;
        TripleIndexLayout index;
        const std::string path = Write(d.fixture, &layout, &index);
        std::vector<u8> bytes = ReadBytes(path);
        const u64 at = d.at(layout);
        ASSERT_LE(at + d.size, bytes.size());
        for (int i = 0; i < d.size; i++) bytes[at + i] = u8(d.value >> (8 * i));
        WriteBytes(path, bytes);

        const std::string out = LoadDirectory(dir);
        if (*d.line) {
            EXPECT_NE(out.find(std::string(d.line) + "\n"), std::string::npos) << out;
        }
        TripleBase* base = TripleFindByName(layout.name.c_str());
        if (d.expect == SKIPPED) {
            EXPECT_EQ(base, nullptr);
            EXPECT_NE(out.find("Damaged triple base " + path), std::string::npos) << out;
            continue;
        }
        ASSERT_NE(base, nullptr);
        std::string probing = Captured([&] {
            const int ok = Probes(base, d.expect == USABLE || d.expect == PARTLY, RUN);
            if (d.expect == UNUSABLE || d.expect == BLOCK) {
                EXPECT_EQ(ok, 0);
            }
            if (d.expect == USABLE) {
                EXPECT_EQ(ok, 64);
            }
            if (d.expect == PARTLY) {
                EXPECT_GT(ok, 0);
                EXPECT_LT(ok, 64);
            }
        });
        if (d.expect == BLOCK) {
            // Reported at the first read; the base's blocks are not read again.
            EXPECT_EQ(probing, "Bad Triple watermark Q 0 0 0\n");
        }
        // BulkLoad keeps a base it cannot read whole block-read.
        const std::string bulk = Captured([&] { TripleBulkLoadName(layout.name.c_str()); });
        if (d.expect == UNUSABLE || d.expect == BLOCK) {
            EXPECT_EQ(base->in_memory, 0);
        }
        if (d.expect == BLOCK) {
            EXPECT_EQ(triple_bulk_count, 0);
        }
        Captured([&] { Probes(base, d.expect == USABLE, RUN); });
    }
}

// A spread of positions of base probed directly give the values of the source of runs.
void ExpectDirectValues(TripleBase* base, u64 run) {
    ASSERT_NE(base, nullptr);
    const TripleValueFn source = TripleValuesInRuns(run, 5, true);
    for (u64 k = 0; k < 64; k++) {
        const u64 x = base->positions / 64 * k + k;
        int v = 0;
        u64 until;
        ASSERT_TRUE(TripleProbeBase(base, x, &v, false, true)) << x;
        EXPECT_EQ(v, source(x, &until)) << x;
    }
}

// A block index record with heaps of the given block counts (keys and offsets 0), named QRn, which has no
// data file.
TripleIndexRecord RecordOfHeaps(const std::vector<u32>& blocks) {
    std::vector<u8> bytes = {0x09, 0x36, 0xF4, 0x2B, 'Q', 'R', 'n', 0, 2, 3, 1, 2};
    auto put = [&bytes](u32 w) {
        for (int i = 0; i < 4; i++) bytes.push_back(u8(w >> (8 * i)));
    };
    put(u32(blocks.size()) << 24);
    for (u32 n : blocks) {
        put(n);
        for (u32 k = 0; k < 2 * n; k++) put(0);
    }
    return TripleIndexRaw(bytes);
}

// One bad record is read over and reported, and the records after it are read; the file ends with the
// report as a good one does. Only a count that runs past the end of the file leaves nothing after it.
TEST_F(TripleDamage, BlockIndexRecords) {
    const struct {
        const char* what;
        TripleIndexRecord first;              // before QRr's record; Raw with no bytes: none
        u64 (*at)(const TripleIndexLayout&);  // of the damage in QRr's record, or null
        u32 value;
        bool qrr, rest;  // QRr registered; the short record after it read
        int count;
    } cases[] = {
        {"nine heaps", RecordOfHeaps({1, 1, 1, 1, 1, 1, 1, 1, 1}), nullptr, 0, true, true, 2},
        {"a heap without blocks", RecordOfHeaps({2, 0, 1}), nullptr, 0, true, true, 2},
        {"heap count word of nine", TripleIndexRaw({}),
         [](const TripleIndexLayout& l) { return l.records[0].heap_word_at; }, 9u << 24, false, false, 0},
        {"blocks beyond the file", TripleIndexRaw({}),
         [](const TripleIndexLayout& l) { return l.records[0].heap_at[0]; }, 0x7FFFFFFF, false, false, 0},
        {"a name of no base", TripleIndexRaw({}), [](const TripleIndexLayout& l) { return l.records[0].name_at; },
         0x00583F7A, false, true, 1},
    };
    TripleFileLayout layout;
    TripleWriteOptions o;
    ASSERT_TRUE(WriteTripleBase(dir, "QRr", TripleWriterPositions("QRr"), TripleValuesInRuns(u64(1) << 20, 5, true), o,
                                &layout));
    o.format = TripleFormat::CompleteDirect;
    ASSERT_TRUE(WriteTripleBase(dir, "N", TripleWriterPositions("N"), TripleValuesInRuns(RUN, 5, true), o));
    TripleIndexRecord qrr;
    ASSERT_TRUE(TripleIndexDynamic(layout, &qrr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnloadAll();
        std::vector<TripleIndexRecord> records = {qrr, TripleIndexShort("N")};
        if (!c.first.raw.empty()) records.insert(records.begin(), c.first);
        TripleIndexLayout index;
        ASSERT_TRUE(WriteTripleBlockIndex(dir, records, &index));
        if (c.at) {
            std::vector<u8> bytes = ReadBytes(index.path);
            for (int i = 0; i < 4; i++) bytes[c.at(index) + i] = u8(c.value >> (8 * i));
            WriteBytes(index.path, bytes);
        }
        const std::string out = LoadDirectory(dir);
        EXPECT_EQ(TripleFindByName("QRn"), nullptr);
        EXPECT_EQ(TripleFindByName("QRr") != nullptr, c.qrr) << out;
        EXPECT_EQ(TripleFindByName("N") != nullptr, c.rest) << out;
        EXPECT_EQ(triple_count, c.count);
        EXPECT_TRUE(Has(Lines(out), "info string Now " + std::to_string(c.count) + " KaltoTripleBases in all")) << out;
        if (std::string(c.what) != "a name of no base") {
            EXPECT_NE(out.find("Damaged triple base " + index.path + ": "), std::string::npos) << out;
        }
        if (c.qrr) ExpectDirectValues(TripleFindByName("QRr"), u64(1) << 20);
    }
}

TEST_F(TripleDamage, FilesCutShort) {
    // The fixed seed gives the same sequence in every run, so a failing length can be reproduced.
    std::mt19937 random(17);
    for (Fixture f : {DIRECT, DYNAMIC, CODED, INDEX}) {
        UnloadAll();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        TripleFileLayout layout;
        TripleIndexLayout index;
        const std::string path = Write(f, &layout, &index);
        const std::vector<u8> whole = ReadBytes(path);
        for (int cut = 0; cut < 24; cut++) {
            // Lengths 0, 5, 10 and 15 come first, then twenty random ones. The remainder is below
            // the full size, so a random cut never leaves the file whole.
            const size_t length = cut < 4 ? size_t(cut * 5) : random() % whole.size();
            SCOPED_TRACE(path + " cut at " + std::to_string(length));
            UnloadAll();
            // Cuts are taken from the intact copy, not from the file as the last cut left it.
            WriteBytes(path, std::vector<u8>(whole.begin(), whole.begin() + long(length)));
            const std::string out = LoadDirectory(dir);
            // A cut file may be refused or kept, and both pass; a kept base only has to fail its
            // probes or give values 1-3.
            TripleBase* base = TripleFindByName(layout.name.c_str());
            if (base) Captured([&] { Probes(base, false, f == INDEX ? u64(1) << 20 : RUN); });
            Captured([&] { TripleBulkLoadName(layout.name.c_str()); });
            if (base) Captured([&] { Probes(base, false, f == INDEX ? u64(1) << 20 : RUN); });
        }
    }
}

}  // namespace
