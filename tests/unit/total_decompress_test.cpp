// The total-base decompression chain: the decoding examples, round trips against the test-only
// compressor, and damaged pieces that must be refused without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tablebases/total/total.h"
#include "tests/tbmaker/total_compress.h"

namespace {

typedef std::vector<u8> Bytes;

struct Decoder {
    std::unique_ptr<TotalDecodeWork> work = std::make_unique<TotalDecodeWork>();
    Bytes out = Bytes(TOTAL_PIECE_BYTES);
    // The decoded bytes, or nothing with ok false.
    Bytes Decode(const Bytes& piece, bool* ok) {
        const int n = TotalDecompressBlock(out.data(), piece.data(), piece.size(), work.get());
        *ok = n >= 0;
        return n < 0 ? Bytes() : Bytes(out.begin(), out.begin() + n);
    }
};

Bytes Compress(const Bytes& raw, const tbmaker::TotalCompressOptions& options = {}) {
    Bytes packed;
    std::string why;
    EXPECT_TRUE(tbmaker::TotalCompressPiece(raw.data(), raw.size(), &packed, options, nullptr, &why)) << why;
    return packed;
}

}  // namespace

TEST(TotalDecompress, ByteRunDigits) {
    struct Case {
        Bytes in;
        std::string out;
    } cases[] = {
        {{251, 65}, "AA"},
        {{252, 65}, "AAA"},
        {{251, 251, 65}, "AAAA"},
        {{65, 251}, "A"},
        {{252, 252, 66, 67}, "BBBBBBBC"},  // 1 + 2 + 4 copies, then one
        {{}, ""},
    };
    u8 out[TOTAL_PIECE_BYTES];
    for (const Case& c : cases) {
        const int n = ByteRunDecode(c.in.data(), c.in.size(), out);
        ASSERT_GE(n, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.out);
    }
    // A run past 65536 bytes is refused, as are run digits beyond any possible count.
    Bytes too_long(16, 252);  // 1 + 2 * 65535 copies
    too_long.push_back(65);
    EXPECT_EQ(ByteRunDecode(too_long.data(), too_long.size(), out), -1);
    const Bytes full = {251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 7};
    EXPECT_EQ(ByteRunDecode(full.data(), full.size(), out), 65536);  // 1 + 65535 copies exactly
    Bytes digits(40, 251);
    digits.push_back(1);
    EXPECT_EQ(ByteRunDecode(digits.data(), digits.size(), out), -1);
}

TEST(TotalDecompress, MoveToFrontWithRuns) {
    u8 out[TOTAL_PIECE_BYTES];
    const u8 x = 'x', y = 'y';
    struct Case {
        Bytes in;
        int length;  // -1: refused
        std::string out;
    } cases[] = {
        {{2, x, y, 1, 253, 0}, 3, "yyy"},
        {{2, x, y}, 0, ""},         // nothing after the table
        {{2, x, y, 254}, 2, "xx"},  // leading digits count the front symbol
        {{2, x, y, 2}, -1, ""},     // index beyond the table
        {{3, x, y}, -1, ""},        // table cut short
        {{0, 253}, -1, ""},         // a count with no symbol to repeat
        {{}, -1, ""},
    };
    for (const Case& c : cases) {
        const int n = MtfDecode(c.in.data(), c.in.size(), out);
        EXPECT_EQ(n, c.length);
        if (n > 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(n)), c.out);
        }
    }
}

TEST(TotalDecompress, InverseTransformChecksItsOrigin) {
    // "banana": sorted rotations give the last column "nnbaaa" with the text in row 3.
    const Bytes last = {'n', 'n', 'b', 'a', 'a', 'a'};
    u8 out[8];
    std::vector<u32> links(TOTAL_PIECE_BYTES);
    ASSERT_TRUE(InverseBwt(last.data(), 6, out, 3, links.data()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "banana");
    EXPECT_FALSE(InverseBwt(last.data(), 6, out, 6, links.data()));
}

TEST(TotalDecompress, CodeLengthOutsideOneTo24IsRefusedWithItsMessage) {
    // L = 1, n pairs, their code words: a bad length fails the block with the pair's number and length.
    struct Case {
        Bytes block;
        std::string message;
    } cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 5, 25, 0, 0, 0, 0}, "huffman_annul lun 0 25\n"},
        {{1, 0, 0, 0, 1, 0, 0, 5, 0, 0, 0, 0, 0}, "huffman_annul lun 0 0\n"},
        {{1, 0, 0, 0, 2, 0, 0, 5, 1, 6, 0, 0, 0, 0}, "huffman_annul lun 1 0\n"},  // after a good pair
    };
    std::vector<u32> table(TOTAL_PIECE_BYTES);
    u8 out[TOTAL_PIECE_BYTES];
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        const int n = HuffmanBlock(c.block.data(), c.block.size(), out, table.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(n, -1) << c.message;
    }
}

// The table walk takes only sub-tables the build created: an entry naming any other is refused.
TEST(TotalDecompress, DecodeRefusesSubTablesNotBuilt) {
    // Symbol 1 as "0", symbol 2 as "01" + eight 0 bits (10 bits, one sub-table), symbol 3 as "11".
    const HuffmanCode codes[] = {{1, 1, 0}, {2, 10, 1}, {3, 2, 3}};
    std::vector<u32> table(TOTAL_PIECE_BYTES);
    const int tables = HuffmanBuildTables(codes, 3, table.data());
    ASSERT_EQ(tables, 1);
    const u8 stream[] = {0x01, 0x00, 0x00, 0x00};  // symbol 2, then 1s
    u8 out[4];
    BitReader reader = {stream, sizeof stream, 0, false};
    ASSERT_TRUE(HuffmanDecode(&reader, table.data(), tables, 3, out));
    EXPECT_EQ(Bytes(out, out + 3), Bytes({2, 1, 1}));
    for (u32 stale : {1u, 2u, 254u, 255u, 0x00F0F0F0u}) {
        table[1] = stale;  // the first byte of symbol 2's code now names a table never built
        reader = {stream, sizeof stream, 0, false};
        EXPECT_FALSE(HuffmanDecode(&reader, table.data(), tables, 3, out)) << stale;
    }
}

TEST(TotalDecompress, RoundTripsOfTheCompressor) {
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, Bytes>> pieces;
    auto add = [&](const std::string& what, Bytes b) { pieces.push_back({what, std::move(b)}); };
    // Random bytes: every byte a run of its own, so a shorter piece keeps the move-to-front stream in 64 KB.
    Bytes random(60000);
    for (u8& b : random) b = u8(rng() % 250);
    add("random", random);
    Bytes runs;
    while (runs.size() < TOTAL_PIECE_BYTES)
        runs.insert(runs.end(), std::min<size_t>(rng() % 300 + 1, TOTAL_PIECE_BYTES - runs.size()), u8(rng() % 8 + 1));
    add("runs", runs);
    add("constant", Bytes(TOTAL_PIECE_BYTES, 2));
    add("one byte", Bytes(1, 9));
    add("short last piece", Bytes(12345, 3));
    Bytes alternating(TOTAL_PIECE_BYTES);
    for (size_t i = 0; i < alternating.size(); i++) alternating[i] = u8(i & 1 ? 1 : 250);
    add("alternating", alternating);
    Bytes wide;  // 251 distinct bytes in runs of 3: 252 symbols once the run digit joins them
    for (int i = 0; wide.size() < 60000; i++) wide.insert(wide.end(), 3, u8(i % 251));
    add("wide alphabet", wide);

    tbmaker::TotalCompressOptions deep;
    deep.deep_codes = true;  // codes reaching the third table level
    tbmaker::TotalCompressOptions shuffled;
    shuffled.pair_shuffle_seed = 99;
    tbmaker::TotalCompressOptions plain;
    plain.byte_runs = false;
    plain.leading_digits = false;
    Decoder decoder;
    for (const auto& [what, raw] : pieces)
        for (const auto* options : {&shuffled, &deep, &plain}) {
            Bytes packed;
            std::string why;
            if (!tbmaker::TotalCompressPiece(raw.data(), raw.size(), &packed, *options, nullptr, &why)) {
                ASSERT_EQ(options, &deep) << what << ": " << why;  // only a deep code may not fit
                continue;
            }
            bool ok;
            EXPECT_EQ(decoder.Decode(packed, &ok), raw) << what;
            EXPECT_TRUE(ok) << what;
        }
}

// Every cut and many single-byte changes of a piece: each stage stays in bounds (ASan watches) and a
// damaged piece either fails or decodes to at most 65536 bytes.
TEST(TotalDecompress, DamagedPiecesStayInBounds) {
    std::mt19937 rng(11);
    Bytes raw;
    while (raw.size() < TOTAL_PIECE_BYTES)
        raw.insert(raw.end(), std::min<size_t>(rng() % 40 + 1, TOTAL_PIECE_BYTES - raw.size()), u8(rng() % 20));
    tbmaker::TotalCompressOptions deep;
    deep.deep_codes = true;
    for (const auto& options : {tbmaker::TotalCompressOptions(), deep}) {
        const Bytes packed = Compress(raw, options);
        Decoder decoder;
        testing::internal::CaptureStdout();
        for (size_t cut = 0; cut < packed.size(); cut += 1 + cut / 64) {
            bool ok;
            decoder.Decode(Bytes(packed.begin(), packed.begin() + cut), &ok);
            EXPECT_FALSE(ok && cut < 8) << cut;
        }
        for (int i = 0; i < 3000; i++) {
            Bytes damaged = packed;
            const size_t at = i < 64 ? size_t(i) % damaged.size() : rng() % damaged.size();
            damaged[at] ^= u8(1 + rng() % 255);
            bool ok;
            const Bytes out = decoder.Decode(damaged, &ok);
            EXPECT_LE(out.size(), TOTAL_PIECE_BYTES);
        }
        testing::internal::GetCapturedStdout();
    }
}

// Every byte of a piece's header, code words and first stream bytes set to each of a few values. The
// work buffers are poisoned before each decode: an entry the build did not write for this block names a
// sub-table far outside the table, so following one is caught even without a sanitizer.
TEST(TotalDecompress, EveryHeaderByteChangedStaysInTheBlocksTables) {
    constexpr u32 POISON = 0x00F0F0F0;
    Bytes raw;
    for (int i = 0; raw.size() < 3000; i++) raw.insert(raw.end(), size_t(i % 7 + 1), u8(i * 37 % 29));
    tbmaker::TotalCompressOptions deep;
    deep.deep_codes = true;
    for (const auto& options : {tbmaker::TotalCompressOptions(), deep}) {
        Bytes packed;
        tbmaker::TotalPieceInfo info;
        std::string why;
        ASSERT_TRUE(tbmaker::TotalCompressPiece(raw.data(), raw.size(), &packed, options, &info, &why)) << why;
        const size_t end = std::min<size_t>(info.symbols_offset + 8, packed.size());
        Decoder decoder;
        for (size_t at = 0; at < end; at++) {
            for (const u8 value : {u8(0), u8(1), u8(0x7f), u8(0xff), u8(packed[at] ^ 1)}) {
                Bytes damaged = packed;
                damaged[at] = value;
                std::fill(std::begin(decoder.work->table), std::end(decoder.work->table), POISON);
                std::fill(std::begin(decoder.work->work), std::end(decoder.work->work), u8(0xA5));
                testing::internal::CaptureStdout();
                bool ok;
                const Bytes out = decoder.Decode(damaged, &ok);
                const std::string printed = testing::internal::GetCapturedStdout();
                EXPECT_LE(out.size(), TOTAL_PIECE_BYTES);
                const bool length_byte = at >= tbmaker::PIECE_PAIRS_OFFSET &&
                                         at < tbmaker::PIECE_PAIRS_OFFSET + 2 * info.code_count &&
                                         (at - tbmaker::PIECE_PAIRS_OFFSET) % 2 == 1;
                if (length_byte && (value == 0 || value > tbmaker::HUFFMAN_MAX_CODE_LENGTH)) {
                    EXPECT_FALSE(ok) << at << " " << int(value);
                    const size_t pair = (at - tbmaker::PIECE_PAIRS_OFFSET) / 2;
                    EXPECT_EQ(printed,
                              "huffman_annul lun " + std::to_string(pair) + " " + std::to_string(value) + "\n");
                } else if (!printed.empty()) {
                    EXPECT_FALSE(ok) << at << " " << int(value);
                    EXPECT_EQ(printed.rfind("huffman_annul lun ", 0), 0u) << printed;
                    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
                }
            }
        }
    }
}
