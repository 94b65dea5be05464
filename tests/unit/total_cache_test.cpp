// The total-base block cache: hits and misses, the open-count wrap, offsets past 4 GB, damaged and
// truncated files, and concurrent readers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/tbmaker/total_writer.h"
#include "tests/unit/total_test_helpers.h"

using namespace total_test;

namespace {

namespace fs = std::filesystem;

constexpr u64 RN_POSITIONS = u64(KING_PAIRS_PAWNLESS) * 64 * 64;  // 29 pieces

// A pattern that differs from piece to piece and never holds a 0.
uint8_t Value(u64 i) { return uint8_t(1 + (i * 7 + (i >> 16) * 13) % 200); }

class TotalCacheTest : public ::testing::Test {
  protected:
    std::string dir = MakeTempDir();
    tbmaker::TotalBaseLayout layout;
    void TearDown() override {
        Unload();
        fs::remove_all(dir);
    }
    void Write(const std::string& name, tbmaker::TotalWriteOptions options = {}, u64 positions = RN_POSITIONS) {
        std::string why;
        ASSERT_TRUE(tbmaker::WriteTotalBase(dir, name, positions, Value, nullptr, options, &layout, &why)) << why;
    }
    const TotalBase* Base(const char* name) {
        const int i = TotalFindByName(name);
        EXPECT_GE(i, 0) << name;
        return i < 0 ? nullptr : &total_registry[i];
    }
    // Reads the first, a middle and the last byte of every piece; the number that read right.
    int ReadPieces(const TotalBase* base) {
        int right = 0;
        for (u64 first = 0; first < base->positions; first += TOTAL_PIECE_BYTES) {
            const u64 last = std::min(base->positions, first + TOTAL_PIECE_BYTES) - 1;
            bool ok = true;
            for (u64 p : {first, first + 777, last}) ok &= TotalGetByte(base, p) == Value(p);
            right += ok;
        }
        return right;
    }
};

}  // namespace

TEST_F(TotalCacheTest, OnePieceIsReadOnce) {
    Write("Rn");
    Load(dir);
    const TotalBase* base = Base("Rn");
    const int misses = total_cache_misses;
    for (u64 p = 5 * TOTAL_PIECE_BYTES; p < 6 * TOTAL_PIECE_BYTES; p += 4099)
        EXPECT_EQ(TotalGetByte(base, p), Value(p));
    EXPECT_EQ(total_cache_misses - misses, 1);
    // Two threads missing the same piece at once: one disk read.
    std::thread a([&] { TotalGetByte(base, 9 * TOTAL_PIECE_BYTES + 1); });
    std::thread b([&] { TotalGetByte(base, 9 * TOTAL_PIECE_BYTES + 2); });
    a.join();
    b.join();
    EXPECT_EQ(total_cache_misses - misses, 2);
}

TEST_F(TotalCacheTest, BothBlockSizesAndOffsetsPast4Gb) {
    struct Case {
        uint32_t block_size;
        uint64_t lead;
        uint32_t extent;
    } cases[] = {
        {tbmaker::TOTAL_BLOCK_64K, 0, 0},
        {tbmaker::TOTAL_BLOCK_1M, 0, 0},
        // Block 0 across the 4 GB line: every later offset has wrapped once.
        {tbmaker::TOTAL_BLOCK_64K, 0xFFFFFF00u, 0},
        // Blocks spread out by holes, the line crossed between two blocks.
        {tbmaker::TOTAL_BLOCK_1M, 0xFFF00000u, tbmaker::TOTAL_MAX_BLOCK_BYTES},
    };
    for (const Case& c : cases) {
        tbmaker::TotalWriteOptions options;
        options.block_size = c.block_size;
        options.lead_bytes = c.lead;
        options.block_extent = c.extent;
        Write("KRKN", options);
        Load(dir);
        const TotalBase* base = Base("Rn");
        ASSERT_NE(base, nullptr);
        for (int i = 0; i < 8; i++) EXPECT_EQ(base->wrap_points[i], layout.wrap_points[i]);
        EXPECT_EQ(ReadPieces(base), 29) << c.block_size << " " << c.lead;
        Unload();
    }
}

TEST_F(TotalCacheTest, OpenCountWrapClosesEveryDataFile) {
    Write("Rn");
    Write("Q", {}, u64(KING_PAIRS_PAWNLESS) * 64);
    Load(dir);
    const TotalBase* rn = Base("Rn");
    const TotalBase* q = Base("Q");
    EXPECT_EQ(TotalGetByte(rn, 0), Value(0));
    EXPECT_NE(rn->file, nullptr);
    total_open_count = TOTAL_OPEN_LIMIT;
    EXPECT_EQ(TotalGetByte(q, 1), Value(1));
    EXPECT_EQ(rn->file, nullptr);
    EXPECT_NE(q->file, nullptr);
    EXPECT_EQ(total_open_count, 1);
    EXPECT_EQ(TotalGetByte(rn, TOTAL_PIECE_BYTES), Value(TOTAL_PIECE_BYTES));  // opened again
}

// Damage of every kind: a plain line once, the probe fails, the engine goes on; a fresh registration
// reads the sound pieces again.
TEST_F(TotalCacheTest, DamagedAndTruncatedFiles) {
    Write("Rn");
    const std::string data = layout.data_path, index = layout.index_path;
    const tbmaker::TotalPieceLayout piece = layout.pieces[7];
    const std::vector<uint32_t> offsets = layout.offsets;
    auto patch = [&](u64 at, std::vector<uint8_t> bytes) {
        std::FILE* f = std::fopen(data.c_str(), "r+b");
        std::fseek(f, long(at), SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    struct Damage {
        const char* what;
        std::function<void()> apply;
        const char* extra_line;  // printed before the damage line, or null
    };
    const std::vector<Damage> damages = {
        {"truncated data file", [&] { fs::resize_file(data, piece.position + piece.length / 2); }, nullptr},
        {"code length 25", [&] { patch(piece.position + tbmaker::PIECE_PAIRS_OFFSET + 1, {25}); },
         "huffman_annul lun 0 25"},
        {"symbol count too large",
         [&] {
             patch(piece.position + tbmaker::PIECE_SYMBOL_COUNT_OFFSET, {0xFF, 0xFF, 0xFF, 0x7F});
         },
         nullptr},
        {"origin beyond the text",
         [&] {
             patch(piece.position + tbmaker::PIECE_ORIGIN_OFFSET, {0xFF, 0xFF, 0xFF, 0xFF});
         },
         nullptr},
        {"no code words", [&] { patch(piece.position + tbmaker::PIECE_CODE_COUNT_OFFSET, {0}); }, nullptr},
        {"encoded symbols cut",
         [&] {
             std::vector<uint32_t> o = offsets;
             o[8] = o[7] + piece.info.symbols_offset + 2;
             tbmaker::WriteTotalIndexFile(index, layout.size_word, o);
         },
         nullptr},
        {"block longer than the read buffer",
         [&] {
             std::vector<uint32_t> o = offsets;
             o[8] = o[7] + TOTAL_READ_BUFFER_BYTES + 1;
             tbmaker::WriteTotalIndexFile(index, layout.size_word, o);
         },
         nullptr},
        {"offset table too short",
         [&] {
             std::vector<uint32_t> o(offsets.begin(), offsets.begin() + 8);
             tbmaker::WriteTotalIndexFile(index, layout.size_word, o);
         },
         nullptr},
    };
    const TotalBase* base;
    for (const Damage& d : damages) {
        Write("Rn");
        d.apply();
        Load(dir);
        base = Base("Rn");
        ASSERT_NE(base, nullptr) << d.what;
        EXPECT_EQ(TotalGetByte(base, 3), Value(3)) << d.what;  // a sound piece before the damage
        testing::internal::CaptureStdout();
        const u8 damaged = TotalGetByte(base, piece.first_value + 100);
        const u8 again = TotalGetByte(base, piece.first_value + 200);
        const u8 sound = TotalGetByte(base, 20 * TOTAL_PIECE_BYTES);
        const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
        std::vector<std::string> expected;
        if (d.extra_line) expected.push_back(d.extra_line);
        expected.push_back("KaltoTotalBase KRKN damaged at block 7, not probed again");
        EXPECT_EQ(lines, expected) << d.what;
        EXPECT_EQ(damaged, 0) << d.what;
        EXPECT_EQ(again, 0) << d.what;
        EXPECT_EQ(sound, 0) << d.what;  // the base is left alone
        Unload();
    }
    // The data file gone: no information, no damage; back again, the base reads.
    Write("Rn");
    Load(dir);
    base = Base("Rn");
    fs::rename(data, data + ".away");
    testing::internal::CaptureStdout();
    EXPECT_EQ(TotalGetByte(base, 5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    fs::rename(data + ".away", data);
    EXPECT_EQ(TotalGetByte(base, 5), Value(5));
}

// A short piece that is not the base's last would leave stale bytes: it fails instead.
TEST_F(TotalCacheTest, ShortPieceBeforeTheLastFails) {
    Write("Rn", {}, RN_POSITIONS - 2 * TOTAL_PIECE_BYTES - 1000);
    Load(dir);
    const TotalBase* base = Base("Rn");
    testing::internal::CaptureStdout();
    EXPECT_EQ(TotalGetByte(base, 26 * TOTAL_PIECE_BYTES + 5), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "KaltoTotalBase KRKN damaged at block 26, not probed again\n");
}

// Many readers over a cache far smaller than the base: every byte read is the base's (run under
// ThreadSanitizer by test.sh --threads).
TEST(TotalCacheConcurrency, ReadersSeeOnlyTheirBytes) {
    const std::string dir = MakeTempDir();
    std::string why;
    tbmaker::TotalWriteOptions options;
    options.block_size = tbmaker::TOTAL_BLOCK_1M;
    ASSERT_TRUE(tbmaker::WriteTotalBase(dir, "Rn", RN_POSITIONS, Value, nullptr, options, nullptr, &why)) << why;
    Load(dir);
    const TotalBase* base = &total_registry[TotalFindByName("Rn")];
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++)
        readers.emplace_back([&, t] {
            std::mt19937_64 rng(t + 1);
            for (int i = 0; i < 3000; i++) {
                const u64 p = rng() % RN_POSITIONS;
                wrong[t] += TotalGetByte(base, p) != Value(p);
            }
        });
    for (std::thread& r : readers) r.join();
    for (int t = 0; t < 4; t++) EXPECT_EQ(wrong[t], 0) << t;
    Unload();
    fs::remove_all(dir);
}
