// Self-check of the test-only total-base writer and compressor: a small reference decompressor and
// file reader, written from the format's decoding rules alone, must give back every value written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/support.h"
#include "tests/tbmaker/total_compress.h"
#include "tests/tbmaker/total_writer.h"

using namespace tbmaker;

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads four bytes, lowest first. The last byte is widened before its shift because a value of 128
// or more shifted by 24 would run into the sign bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// ---- Reference decompressor: each stage checks its input and never writes past 65536 bytes ----

bool RefByteRunDecode(const Bytes& in, Bytes* out) {
    out->clear();
    // c is the length of the run being read and d the place of the next digit. With no digits a
    // byte stands for itself once, so c starts at 1. Digits 251 then 252 give 1 + 1 + 4 = 6 copies
    // of the byte that follows them.
    uint32_t c = 1, d = 0;
    for (uint8_t b : in) {
        if (b == 251 || b == 252) {
            // Bounds the shift and the sum: after 17 digits c is at most 262143, far from
            // overflow. Sixteen digits must stay legal, since sixteen times 251 gives 1 + 65535 =
            // 65536, a full piece.
            if (d > 16) return false;
            c += (b == 251 ? 1u : 2u) << d;
            d++;
            continue;
        }
        if (out->size() + c > TOTAL_PIECE_BYTES) return false;
        out->insert(out->end(), c, b);
        c = 1;
        d = 0;
    }
    return true;  // digits at the very end are dropped
}

// Input is a table size k, the k table symbols in starting order, then indexes mixed with digits
// 253 and 254. A run is written out late, when the next index or the end of input shows that no
// more digits follow. {2, 'y', 'x', 253, 253, 1, 253, 1} gives three y from the leading digits,
// two x, then one y. Empty input is refused because even k is absent.
bool RefMtfDecode(const Bytes& in, Bytes* out) {
    out->clear();
    if (in.empty() || in.size() < 1u + in[0]) return false;
    const uint32_t k = in[0];
    Bytes table(in.begin() + 1, in.begin() + 1 + k);
    // The count starts at 0 here, unlike the 1 set after an index: digits that precede the first
    // index count copies of the front symbol by themselves, and without such digits nothing is
    // pending.
    uint32_t c = 0, d = 0;
    // Writes the pending run of the front symbol. An empty table passes while nothing is pending
    // but fails once digits have asked for copies of a symbol that does not exist.
    auto emit = [&]() {
        if (c == 0) return true;
        if (table.empty() || out->size() + c > TOTAL_PIECE_BYTES) return false;
        out->insert(out->end(), c, table[0]);
        return true;
    };
    for (size_t i = 1 + k; i < in.size(); i++) {
        const uint8_t b = in[i];
        if (b == 253 || b == 254) {
            if (d > 16) return false;
            c += (b == 253 ? 1u : 2u) << d;
            d++;
            continue;
        }
        // The pending run must go out before the table changes below, because emit takes the
        // symbol from the front place. The index check comes first and also keeps the erase inside
        // the table; with k = 0 it refuses any index.
        if (b >= k || !emit()) return false;
        const uint8_t moved = table[b];
        table.erase(table.begin() + b);
        table.insert(table.begin(), moved);
        c = 1;
        d = 0;
    }
    return emit();
}

// Rebuilds the text from the last column of the sorted rotations. Sorting that column gives the
// first one, and link leads from a row to the row that starts one character later. For "nnbaaa"
// and origin 3 the walk visits rows 3, 2, 5, 1, 4, 0 and reads b, a, n, a, n, a.
bool RefInverseBwt(const Bytes& last, uint32_t origin, Bytes* out) {
    const size_t n = last.size();
    out->clear();
    if (n == 0) return true;
    if (origin >= n) return false;
    size_t start[257] = {};
    // Counts are stored one place up so that the running sum below turns start[b] into the number
    // of bytes smaller than b, which is the first sorted row beginning with b. For "nnbaaa" that
    // is 0 for a, 3 for b and 4 for n.
    for (uint8_t b : last) start[b + 1]++;
    for (int b = 1; b <= 256; b++) start[b] += start[b - 1];
    Bytes first(n);
    std::vector<uint32_t> link(n);
    size_t seen[256] = {};
    for (size_t j = 0; j < n; j++) {  // the k-th b of the first column is the k-th b of the last
        const size_t i = start[last[j]] + seen[last[j]]++;
        first[i] = last[j];
        link[i] = uint32_t(j);
    }
    for (size_t r = origin, k = 0; k < n; k++, r = link[r]) out->push_back(first[r]);
    return true;
}

// Reads bit fields with the lowest bit of a byte first, and the first bit read becomes bit 0 of
// the value. A read that would pass the end changes neither the position nor the value.
struct BitReader {
    const uint8_t* data;
    size_t bytes;
    uint64_t bit = 0;  // next bit to read
    bool Read(int n, uint32_t* value) {
        if (bit + n > uint64_t(bytes) * 8) return false;
        *value = 0;
        for (int i = 0; i < n; i++, bit++) *value |= uint32_t((data[bit >> 3] >> (bit & 7)) & 1) << i;
        return true;
    }
};

// Splits table entries into two kinds. A finished code keeps its symbol in the low 8 bits and its
// length in the top 8, so any length of 1 or more makes it at least this large; smaller values are
// sub-table numbers.
constexpr uint32_t LEAF = 0x1000000;

// Tables as the decoder builds them: 256 first-level entries, then sub-tables of 256 numbered in the
// order they are created (second-level ones for the marked first bytes in rising order, then third-level
// ones for the marked second bytes, table after table).
bool RefBuildTables(const std::vector<int>& symbols, const std::vector<int>& lengths,
                    const std::vector<uint32_t>& codes, std::vector<uint32_t>* table) {
    // Room for the 256 first-level entries and 255 sub-tables of 256. Sub-table entries that no
    // code claims stay 0, which the decoder reads as a step to sub-table 0 and not as a symbol.
    table->assign(65536, 0);
    // First bytes that no code claims decode as symbol 0 with length 1, because LEAF is exactly
    // that entry. The code loops below overwrite the others.
    for (int i = 0; i < 256; i++) (*table)[i] = LEAF;
    bool first_marked[256] = {};
    for (size_t k = 0; k < codes.size(); k++) {
        if (lengths[k] <= 8) {
            // The code sits in the low bits of the lookup byte and the bits above it belong to
            // later codes, so it fills every entry with those low bits. Code 5 of length 3 takes
            // entries 5, 13, 21 and so on up to 253.
            for (uint32_t i = codes[k]; i < 256; i += 1u << lengths[k])
                (*table)[i] = uint32_t(symbols[k]) | uint32_t(lengths[k]) << 24;
        } else {
            first_marked[codes[k] & 255] = true;
        }
    }
    // Sub-tables of both deeper levels share this counter. All second-level numbers are handed out
    // before the first third-level one, so the numbering depends on the codes and not on the order
    // of the pairs.
    uint32_t next = 0;
    std::vector<int> second_of_first(256, -1);
    for (int f = 0; f < 256; f++)
        if (first_marked[f]) {
            second_of_first[f] = int(next);
            (*table)[f] = next++;
        }
    std::vector<std::vector<int>> third_marked(256);
    for (int f = 0; f < 256; f++) {
        if (second_of_first[f] < 0) continue;
        // Stays inside the table because the caller passes at most 255 codes, their count being a
        // single byte. At most 255 first bytes can then be marked, and sub-table 254 ends at entry
        // 65535.
        const size_t base = 256 + size_t(second_of_first[f]) * 256;
        bool marked[256] = {};
        for (size_t k = 0; k < codes.size(); k++) {
            if (lengths[k] <= 8 || (codes[k] & 255) != uint32_t(f)) continue;
            if (lengths[k] <= 16) {
                // The first byte has been used up by the level above, so the code is shifted by 8
                // and its length reduced by 8. A 9-bit code has one bit left and fills 128 of the
                // 256 entries.
                for (uint32_t i = codes[k] >> 8; i < 256; i += 1u << (lengths[k] - 8))
                    (*table)[base + i] = uint32_t(symbols[k]) | uint32_t(lengths[k]) << 24;
            } else {
                marked[(codes[k] >> 8) & 255] = true;
            }
        }
        for (int s = 0; s < 256; s++)
            if (marked[s]) third_marked[f].push_back(s);
    }
    for (int f = 0; f < 256; f++) {
        for (int s : third_marked[f]) {
            // Third-level tables come on top of the second-level ones, so here the total can
            // exceed 255. The test must precede the writes below, which would otherwise run past
            // the end of the vector.
            if (256 + size_t(next + 1) * 256 > table->size()) return false;
            const size_t base = 256 + size_t(next) * 256;
            (*table)[256 + size_t(second_of_first[f]) * 256 + s] = next++;
            for (size_t k = 0; k < codes.size(); k++) {
                // Selects the codes whose low 16 bits are this path: f is the byte looked up first
                // and s the second, so s goes in the higher place.
                if (lengths[k] <= 16 || (codes[k] & 0xFFFF) != uint32_t(s << 8 | f)) continue;
                for (uint32_t i = codes[k] >> 16; i < 256; i += 1u << (lengths[k] - 16))
                    (*table)[base + i] = uint32_t(symbols[k]) | uint32_t(lengths[k]) << 24;
            }
        }
    }
    return 256 + size_t(next) * 256 <= table->size();
}

// Decodes a Huffman block; *bad_length receives a rejected code length (above 24), else stays 0.
bool RefHuffmanBlock(const uint8_t* data, size_t bytes, Bytes* out, int* bad_length = nullptr) {
    out->clear();
    // The header takes 7 bytes: a 4-byte symbol count, the number of codes at byte 4, and two
    // bytes that this reader does not look at. Then come the (symbol, length) pairs, the codes
    // themselves as packed bits, and from the next whole byte the coded data.
    if (bytes < 7) return false;
    const uint32_t count = U32(data);
    const int n = data[4];
    // Both limits are checked before anything depends on them: the count bounds the output, and
    // the second test keeps the reads of the pairs below inside the block.
    if (count > TOTAL_PIECE_BYTES || bytes < 7 + 2 * size_t(n)) return false;
    std::vector<int> symbols(n), lengths(n);
    for (int k = 0; k < n; k++) {
        symbols[k] = data[7 + 2 * k];
        lengths[k] = data[8 + 2 * k];
        if (lengths[k] > 24) {
            if (bad_length) *bad_length = lengths[k];
            return false;
        }
        // A length of 0 cannot be stored, as its entry would fall below LEAF and be taken for a
        // sub-table number.
        if (lengths[k] == 0) return false;
    }
    BitReader reader{data, bytes, uint64_t(7 + 2 * n) * 8};
    std::vector<uint32_t> codes(n);
    for (int k = 0; k < n; k++)
        if (!reader.Read(lengths[k], &codes[k])) return false;
    // The coded data starts on a whole byte. With two codes of lengths 1 and 2 the codes occupy
    // bits 88 to 90, and the data begins at bit 96.
    reader.bit = (reader.bit + 7) & ~uint64_t(7);
    std::vector<uint32_t> table;
    if (!RefBuildTables(symbols, lengths, codes, &table)) return false;

    // Window of at least 24 bits, filled byte by byte; bytes past the end read as zero but any code
    // that reaches them fails.
    size_t next_byte = size_t(reader.bit >> 3);
    // consumed counts bits from the start of the block, header included, so that it can be
    // compared with the block's full size. It has to be kept apart from next_byte, which runs
    // ahead of the codes already used.
    uint64_t window = 0, consumed = reader.bit;
    int held = 0;
    for (uint32_t i = 0; i < count; i++) {
        // The longest code has 24 bits, so one refill is enough for a whole lookup. Adding 8 bits
        // at a time leaves 24 to 31 in the window, well within its 64.
        while (held < 24) {
            window |= uint64_t(next_byte < bytes ? data[next_byte] : 0) << held;
            next_byte++;
            held += 8;
        }
        uint32_t e = table[window & 255];
        // While the entry is a sub-table number, the next byte of the window selects an entry in
        // that table. A 20-bit code takes three lookups: window byte 0 in the first table, then
        // bytes 1 and 2 in two sub-tables. An entry that still is no leaf after that fails.
        for (int level = 1; e < LEAF; level++) {
            if (level > 2) return false;
            e = table[256 + (size_t(e) << 8 | ((window >> (8 * level)) & 255))];
        }
        const int length = int(e >> 24);
        consumed += uint64_t(length);
        // Zero bits supplied past the end may match a code, so the length of what was matched
        // decides: a code may end exactly at the last bit of the block but not beyond it.
        if (length == 0 || consumed > uint64_t(bytes) * 8) return false;
        out->push_back(uint8_t(e));
        window >>= length;
        held -= length;
    }
    return true;
}

// Undoes the compressor's stages in reverse order: Huffman codes, move-to-front, transform, byte
// runs. The first 4 bytes are the transform's origin. The first failing stage stops the chain, and
// since out is passed to the last stage alone, an earlier failure leaves its old contents there;
// callers must check the result before using it.
bool RefDecompressPiece(const uint8_t* piece, size_t length, Bytes* out, int* bad_length = nullptr) {
    if (length < 4) return false;
    const uint32_t origin = U32(piece);
    Bytes huffman, mtf, rows;
    return RefHuffmanBlock(piece + 4, length - 4, &huffman, bad_length) && RefMtfDecode(huffman, &mtf) &&
           RefInverseBwt(mtf, origin, &rows) && RefByteRunDecode(rows, out);
}

bool RefDecompressPiece(const Bytes& piece, Bytes* out, int* bad_length = nullptr) {
    return RefDecompressPiece(piece.data(), piece.size(), out, bad_length);
}

// ---- Reference file reader: index file, wrap arithmetic, block and piece selection ----

struct RefBase {
    int fd = -1;
    uint32_t block_size = 0;
    std::vector<uint32_t> offsets;
    int32_t wraps[8];
    ~RefBase() {
        if (fd >= 0) close(fd);
    }
};

// Takes over an offset table from an index file or a BLOCK.INDEX record; the caller guarantees
// that 4 * count bytes can be read. The low 28 bits of the size word are the block size, and the
// top 4 hold the type.
void RefSetOffsets(RefBase* base, uint32_t size_word, const uint8_t* offsets, uint32_t count) {
    base->block_size = size_word & 0x0FFFFFFF;
    base->offsets.clear();
    for (uint32_t i = 0; i < count; i++) base->offsets.push_back(U32(offsets + 4 * i));
    int found = 0;
    for (int i = 0; i < 8; i++) base->wraps[i] = -1;
    // Offsets are the low 32 bits of rising file positions, so an entry below its predecessor
    // means that a multiple of 4 GB was passed. The first 8 such places are kept, and unused slots
    // stay -1.
    for (uint32_t d = 1; d < count && found < 8; d++)
        if (base->offsets[d] < base->offsets[d - 1]) base->wraps[found++] = int32_t(d);
}

bool RefOpen(RefBase* base, const std::string& index_path, const std::string& data_path) {
    const Bytes index = ReadBytes(index_path);
    if (index.size() < 16 || std::memcmp(index.data(), TOTAL_INDEX_WATERMARK, 4) != 0) return false;
    const uint32_t count = U32(&index[12]);
    // The size must match exactly, so both a cut table and extra bytes are refused. The product is
    // formed in size_t because a large count times 4 would overflow 32 bits.
    if (index.size() != 16 + 4 * size_t(count)) return false;
    RefSetOffsets(base, U32(&index[4]), &index[16], count);
    base->fd = open(data_path.c_str(), O_RDONLY);
    return base->fd >= 0;
}

// The compressed piece holding value p, read from its true position.
bool RefReadPiece(const RefBase& base, uint64_t p, Bytes* piece) {
    const bool big = base.block_size == TOTAL_BLOCK_1M;
    const uint64_t c = big ? p >> 20 : p >> 16;
    // A table of n offsets describes n - 1 blocks, as the last entry just marks the end of the
    // last block. Block c therefore needs entry c + 1 as well.
    if (c + 1 >= base.offsets.size()) return false;
    // Each wrap point at or before block c adds 4 GB to its stored offset. With a wrap at 2, block
    // 1 is read at its stored offset and block 2 at its stored offset plus 2^32.
    uint64_t wraps = 0;
    for (int i = 0; i < 8; i++)
        if (base.wraps[i] >= 0 && uint64_t(base.wraps[i]) <= c) wraps++;
    const uint64_t start = base.offsets[c] + (wraps << 32);
    // The unsigned difference is right even when the block crosses a 4 GB line: from 0xFFFFFF00 to
    // 0x100 it gives 0x200. A damaged table can yield a huge value, hence the limit before the
    // buffer is allocated.
    const uint32_t length = base.offsets[c + 1] - base.offsets[c];  // modulo 2^32
    if (length > TOTAL_MAX_BLOCK_BYTES) return false;
    Bytes block(length);
    if (pread(base.fd, block.data(), length, off_t(start)) != ssize_t(length)) return false;
    if (!big) {
        *piece = block;
        return true;
    }
    // A 1 MB block holds up to 16 pieces and opens with a table of 8-byte entries, position and
    // length, with positions counted from the block's start. Value 0x123456 lies in block 1, piece
    // 2.
    const uint32_t s = (p >> 16) & 15;
    if (length < TOTAL_PIECE_TABLE_BYTES) return false;
    const uint32_t at = U32(&block[8 * s]), size = U32(&block[8 * s + 4]);
    // Written as a subtraction because at + size could overflow 32 bits and pass. The first test
    // guarantees that length - at does not go below zero.
    if (at > length || size > length - at) return false;
    piece->assign(block.begin() + at, block.begin() + at + size);
    return true;
}

// Every value of the base, piece by piece, against the source.
void ExpectBaseReadsBack(const RefBase& base, uint64_t positions, const TotalValueSource& values) {
    for (uint64_t first = 0; first < positions; first += TOTAL_PIECE_BYTES) {
        Bytes piece, decoded;
        ASSERT_TRUE(RefReadPiece(base, first, &piece)) << "piece at " << first;
        ASSERT_TRUE(RefDecompressPiece(piece, &decoded)) << "piece at " << first;
        const uint64_t want = std::min<uint64_t>(TOTAL_PIECE_BYTES, positions - first);
        // The last piece may decode to more than is wanted, since the writer can pad it to 65536
        // bytes; values past the end of the base are not compared.
        ASSERT_GE(decoded.size(), want);
        for (uint64_t i = 0; i < want; i++) ASSERT_EQ(decoded[i], values(first + i)) << "value " << first + i;
    }
}

// ---- Fixtures ----

struct TempDir {
    std::string path;
    TempDir() : path(MakeTempDir()) {}
    // The error_code form reports a failed removal instead of throwing, which matters in a
    // destructor: an exception leaving it would end the whole test program.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A small generator with a fixed sequence per seed, so that a failing piece is the same on every
// run. Next returns the top 31 bits of the state, because the low bits of a generator modulo 2^64
// repeat after short periods.
struct Lcg {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
};

// Endgame-like values: long runs of draws and wins with scattered losses at many distances.
uint8_t EndgameValue(uint64_t i) {
    // All 64 values of a group share one hash, whose top 4 bits choose among 16 cases: 0 to 8 give
    // value 2, 9 to 12 give 1, and the other three give losses from 3 to 62. The result depends on
    // i alone, so the writer and the later check can compute it independently.
    const uint64_t h = (i >> 6) * 0x9E3779B97F4A7C15ull;
    if ((h >> 60) < 9) return 2;
    if ((h >> 60) < 13) return 1;
    return uint8_t(3 + (i * 2654435761u >> 7) % 60);
}

Bytes Piece(const char* kind, size_t length = TOTAL_PIECE_BYTES) {
    // Starts out as zeros, which the "constant zero" kind leaves as they are.
    Bytes p(length);
    // The seed is the length of the name, so asking twice for the same kind gives the same bytes.
    // The deep-code check relies on this when it builds its piece again.
    Lcg rng{std::strlen(kind)};
    const std::string k = kind;
    if (k == "random over 8 values") {
        for (auto& b : p) b = uint8_t(rng.Next() % 8);
    } else if (k == "random runs") {
        for (size_t i = 0; i < length;) {
            const size_t run = 1 + rng.Next() % 300;
            const uint8_t v = uint8_t(rng.Next() % 40);
            for (size_t j = 0; j < run && i < length; j++) p[i++] = v;
        }
    } else if (k == "constant zero") {
    } else if (k == "constant 255") {
        std::fill(p.begin(), p.end(), 255);
    } else if (k == "alternating") {
        for (size_t i = 0; i < length; i++) p[i] = uint8_t(i & 1);
    } else if (k == "period 251 over 0 to 250") {
        for (size_t i = 0; i < length; i++) p[i] = uint8_t(i % 251);
    } else if (k == "high bytes 253 to 255 as literals") {
        for (size_t i = 0; i < length; i++) {
            // v runs through 0 to 249, and 0, 1 and 2 become 253, 254 and 255. The values 251 and
            // 252 are left out because they would be read as run digits.
            const uint8_t v = uint8_t(i * 7 % 250);
            p[i] = v < 3 ? uint8_t(253 + v) : v;
        }
    } else if (k == "Fibonacci word") {
        // Each word is the previous one followed by the one before it: 1 2, then 1 2 1, then 1 2 1
        // 1 2. The loop stops at the first word that is at least as long as the piece.
        Bytes a{1}, b{1, 2};
        while (b.size() < length) {
            Bytes c = b;
            c.insert(c.end(), a.begin(), a.end());
            a.swap(b);
            b.swap(c);
        }
        std::copy(b.begin(), b.begin() + length, p.begin());
    } else if (k == "growing runs") {  // run lengths 1, 2, 3, ...: every digit pattern
        size_t i = 0;
        // Neighbouring runs differ in value because run % 3 changes at each step; equal neighbours
        // would merge into one longer run.
        for (uint32_t run = 1; i < length; run++)
            for (uint32_t j = 0; j < run && i < length; j++) p[i++] = uint8_t(run % 3);
    } else if (k == "endgame values") {
        for (size_t i = 0; i < length; i++) p[i] = EndgameValue(i);
    } else if (k == "all 253 byte-run symbols") {       // literals 0-250 and both digits reach the MTF stage
        for (size_t i = 0, run = 0; i < length; run++)  // runs of 2 and 3 give digits 251 and 252
            for (size_t j = 0; j < 2 + run % 2 && i < length; j++) p[i++] = uint8_t(run % 251);
    } else {
        // A misspelt kind fails the test here; without this the zero-filled piece would pass as a
        // valid case.
        ADD_FAILURE() << "unknown piece " << kind;
    }
    return p;
}

void ExpectRoundTrip(const Bytes& piece, const TotalCompressOptions& options, const std::string& label) {
    Bytes packed, decoded;
    std::string why;
    TotalPieceInfo info;
    ASSERT_TRUE(TotalCompressPiece(piece.data(), piece.size(), &packed, options, &info, &why)) << label << ": " << why;
    ASSERT_TRUE(RefDecompressPiece(packed, &decoded)) << label;
    EXPECT_TRUE(decoded == piece) << label;
    EXPECT_EQ(U32(&packed[PIECE_SYMBOL_COUNT_OFFSET]), info.symbol_count) << label;
    EXPECT_EQ(packed[PIECE_CODE_COUNT_OFFSET], info.code_count) << label;
}

}  // namespace

// ---- Decoding examples and single stages ----

TEST(TotalCompress, DecodingExamplesAndTheirEncodings) {
    struct Case {
        Bytes encoded;
        std::string decoded;
    };
    const Case runs[] = {
        {{251, 65}, "AA"},
        {{252, 65}, "AAA"},
        {{251, 251, 65}, "AAAA"},
        {{65, 251}, "A"},
        {{252, 252, 66, 65}, "BBBBBBBA"},  // 1 + 2 + 4
    };
    for (const Case& c : runs) {
        Bytes out;
        ASSERT_TRUE(RefByteRunDecode(c.encoded, &out));
        EXPECT_EQ(std::string(out.begin(), out.end()), c.decoded);
        // Encoding "A" gives the single byte 65, so {65, 251} can be tested in the decoding
        // direction alone.
        if (c.encoded.back() == 251) continue;  // trailing digits have no encoding
        Bytes encoded;
        ASSERT_TRUE(ByteRunEncode(reinterpret_cast<const uint8_t*>(c.decoded.data()), c.decoded.size(), &encoded));
        EXPECT_EQ(encoded, c.encoded) << c.decoded;
    }

    // Table x y; index 1 brings y to the front, 253 raises its count to 2, index 0 emits it twice.
    Bytes out;
    ASSERT_TRUE(RefMtfDecode({2, 'x', 'y', 1, 253, 0}, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "yyy");
    ASSERT_TRUE(RefMtfDecode({2, 'x', 'y'}, &out));
    EXPECT_TRUE(out.empty());

    // The encoder's forms: the first run by digits alone (pending count 0), or by index 0 and digits.
    const Bytes text{'y', 'y', 'y', 'x', 'x', 'y'};
    Bytes mtf;
    ASSERT_TRUE(MtfEncode(text, &mtf, true));
    // The table lists symbols in order of first appearance. With the count starting at 0, the
    // digits 253 253 make 1 + 2 = 3 copies of y.
    EXPECT_EQ(mtf, (Bytes{2, 'y', 'x', 253, 253, 1, 253, 1}));
    ASSERT_TRUE(MtfEncode(text, &mtf, false));
    // Here index 0 already counts one y, so 254 adds the other two.
    EXPECT_EQ(mtf, (Bytes{2, 'y', 'x', 0, 254, 1, 253, 1}));
    for (bool leading : {true, false}) {
        ASSERT_TRUE(MtfEncode(text, &mtf, leading));
        ASSERT_TRUE(RefMtfDecode(mtf, &out));
        EXPECT_EQ(out, text);
    }

    // The transform: origin is the row of the unrotated text among the sorted rotations.
    Bytes last;
    // Starts at a row that six rotations cannot have, so an origin left unset would show.
    uint32_t origin = 99;
    const std::string banana = "banana";
    BwtEncode(Bytes(banana.begin(), banana.end()), &last, &origin);
    EXPECT_EQ(std::string(last.begin(), last.end()), "nnbaaa");
    EXPECT_EQ(origin, 3u);
    ASSERT_TRUE(RefInverseBwt(last, origin, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), banana);
}

TEST(TotalCompress, RoundTripsRandomRepetitiveAndAdversarialPieces) {
    const char* kinds[] = {"random over 8 values",
                           "random runs",
                           "constant zero",
                           "constant 255",
                           "alternating",
                           "period 251 over 0 to 250",
                           "high bytes 253 to 255 as literals",
                           "Fibonacci word",
                           "growing runs",
                           "endgame values",
                           "all 253 byte-run symbols"};
    for (const char* kind : kinds) ExpectRoundTrip(Piece(kind), TotalCompressOptions(), kind);

    // Short pieces (a base's last one), including a single byte and a run of two.
    for (size_t length : {size_t(1), size_t(2), size_t(3), size_t(1000), size_t(65535)})
        ExpectRoundTrip(Piece("random runs", length), TotalCompressOptions(), "length " + std::to_string(length));
    ExpectRoundTrip(Bytes{7, 7}, TotalCompressOptions(), "run of two");

    // The encoder's other choices must decode the same way.
    TotalCompressOptions no_runs, no_leading, shuffled, short_codes, deep;
    deep.deep_codes = true;
    no_runs.byte_runs = false;
    no_leading.leading_digits = false;
    shuffled.pair_shuffle_seed = 12345;
    short_codes.max_code_length = 9;
    for (const char* kind : {"random runs", "endgame values", "Fibonacci word"}) {
        ExpectRoundTrip(Piece(kind), no_runs, std::string(kind) + " without byte runs");
        ExpectRoundTrip(Piece(kind), no_leading, std::string(kind) + " without leading digits");
        ExpectRoundTrip(Piece(kind), shuffled, std::string(kind) + " with shuffled pairs");
        ExpectRoundTrip(Piece(kind), short_codes, std::string(kind) + " with codes of at most 9 bits");
    }
    for (const char* kind : {"random runs", "all 253 byte-run symbols", "endgame values"}) {
        ExpectRoundTrip(Piece(kind), deep, std::string(kind) + " with deep codes");
        Bytes packed;
        // Compresses the piece again to look at its pairs, since the round trip does not hand out
        // the packed bytes. The temporary piece lives until the call has finished, so its pointer
        // stays valid.
        ASSERT_TRUE(TotalCompressPiece(Piece(kind).data(), TOTAL_PIECE_BYTES, &packed, deep));
        int longest = 0;
        for (int k = 0; k < packed[PIECE_CODE_COUNT_OFFSET]; k++)
            longest = std::max<int>(longest, packed[PIECE_PAIRS_OFFSET + 2 * k + 1]);
        // Lengths above 16 prove that the third table level was really used; a successful round
        // trip alone would not show it.
        EXPECT_GT(longest, 16) << kind;
        EXPECT_LE(longest, 24) << kind;
    }
}

TEST(TotalCompress, CodesOfUpTo24BitsUseAllThreeTableLevels) {
    // 25 symbols with lengths 1, 2, ..., 24, 24: a complete code reaching the third level.
    uint8_t lengths[256] = {};
    Bytes symbols;
    for (int k = 0; k < 25; k++) {
        // Symbols run from 10 to 226 in steps of 9, so the 25 values are distinct and fit in a
        // byte.
        const int symbol = 10 + 9 * k;
        lengths[symbol] = uint8_t(k < 24 ? k + 1 : 24);
        for (int r = 0; r < 3; r++) symbols.push_back(uint8_t(symbol));
    }
    TotalCompressOptions options;
    options.forced_code_lengths = lengths;
    // The codes are stored in the order of the pairs, so the block must decode to the same symbols
    // whichever order the seed produces.
    for (uint32_t seed : {0u, 777u}) {
        options.pair_shuffle_seed = seed;
        Bytes block, decoded;
        ASSERT_TRUE(HuffmanEncode(symbols, &block, options));
        ASSERT_TRUE(RefHuffmanBlock(block.data(), block.size(), &decoded));
        EXPECT_EQ(decoded, symbols);
    }
    // Computed lengths under a tight limit still form a decodable code.
    Bytes many;
    for (int s = 0; s < 200; s++)
        for (int r = 0; r <= s; r++) many.push_back(uint8_t(s));
    TotalCompressOptions tight;
    // 8 bits is the tightest limit that can work for 200 symbols: 7 bits offer 128 codes and 8
    // offer 256. The counts from 1 to 200 are uneven, so the limit has to be met by the length
    // computation.
    tight.max_code_length = 8;
    Bytes block, decoded;
    ASSERT_TRUE(HuffmanEncode(many, &block, tight));
    for (int k = 0; k < block[4]; k++) EXPECT_LE(block[8 + 2 * k], 8);
    ASSERT_TRUE(RefHuffmanBlock(block.data(), block.size(), &decoded));
    EXPECT_EQ(decoded, many);
}

TEST(TotalCompress, CodeLengthAbove24IsRejected) {
    // The encoder refuses it ...
    uint8_t lengths[256] = {};
    lengths[0] = 1;
    lengths[1] = 25;
    TotalCompressOptions options;
    options.forced_code_lengths = lengths;
    Bytes block;
    std::string why;
    EXPECT_FALSE(HuffmanEncode(Bytes{0, 1}, &block, options, nullptr, &why));
    EXPECT_FALSE(why.empty());

    // ... and a piece whose pair says 25 does not decode.
    Bytes piece = Piece("endgame values"), packed, decoded;
    TotalPieceInfo info;
    ASSERT_TRUE(TotalCompressPiece(piece.data(), piece.size(), &packed, TotalCompressOptions(), &info));
    ASSERT_GE(info.code_count, 2u);
    // Changes the length in the second pair, which the check on code_count has shown to exist.
    packed[PIECE_PAIRS_OFFSET + 2 * 1 + 1] = 25;
    int bad_length = 0;
    EXPECT_FALSE(RefDecompressPiece(packed, &decoded, &bad_length));
    // Shows that the decoder stopped at this length; the changed piece could also fail at a later
    // stage, which would leave 0 here.
    EXPECT_EQ(bad_length, 25);
}

TEST(TotalCompress, RefusesPiecesWithoutACompressedForm) {
    std::string why;
    Bytes packed, mtf;
    // Bytes 251 and 252 would read as run digits.
    for (uint8_t digit : {uint8_t(251), uint8_t(252)}) {
        Bytes piece(100, 2);
        piece[50] = digit;
        EXPECT_FALSE(TotalCompressPiece(piece.data(), piece.size(), &packed, TotalCompressOptions(), nullptr, &why));
    }
    // Random bytes over many values leave no runs: the move-to-front stream would pass 65536 bytes.
    Bytes noise(TOTAL_PIECE_BYTES);
    Lcg rng{5};
    // Values stop at 250 so that no byte looks like a run digit. The refusal must then come from
    // the stream's size, as the text in why confirms.
    for (auto& b : noise) b = uint8_t(rng.Next() % 251);
    EXPECT_FALSE(TotalCompressPiece(noise.data(), noise.size(), &packed, TotalCompressOptions(), nullptr, &why));
    EXPECT_NE(why.find("65536"), std::string::npos) << why;

    // A new symbol's index is the number of symbols seen before it: a 254th symbol would need 253.
    Bytes distinct253, distinct254;
    for (int s = 0; s < 253; s++) distinct253.push_back(uint8_t(s));
    distinct253.push_back(0);  // back from place 252
    distinct254 = distinct253;
    distinct254.back() = 253;
    // Symbol 252 is new after 252 others, so its index is 252, the highest that is not a run
    // digit.
    EXPECT_TRUE(MtfEncode(distinct253, &mtf, true));
    ASSERT_TRUE(RefMtfDecode(mtf, &packed));
    EXPECT_EQ(packed, distinct253);
    EXPECT_FALSE(MtfEncode(distinct254, &mtf, true, &why));
    EXPECT_NE(why.find("253"), std::string::npos) << why;
}

// ---- Files ----

TEST(TotalWriter, BasesReadBackInBothBlockSizesAndNameForms) {
    struct Case {
        const char* name;
        uint64_t positions;
        uint32_t block_size;
        TotalNameForm form;
        bool lower_index, lower_data, pad;
        const char* index_file;
        const char* data_file;
    };
    // No position count is a multiple of 65536, so each case ends in a short piece. 462 * 64 * 3 +
    // 5 = 88709 values make one full piece and one of 23173; 462 * 64 * 64 make 29 pieces, which
    // fill one 1 MB block with 16 and leave 13 for a second.
    const Case cases[] = {
        {"QRr", 462 * 64 * 3 + 5, TOTAL_BLOCK_64K, TotalNameForm::WithKings, false, false, false, "iCOMP.KQRKR",
         "COMP.KQRKR"},
        {"KQKR", 462 * 64 * 64, TOTAL_BLOCK_1M, TotalNameForm::Compact, true, true, false, "icomp.Qr", "comp.Qr"},
        {"KRKp", 1000, TOTAL_BLOCK_1M, TotalNameForm::WithKings, true, false, false, "icomp.KRKP", "COMP.KRKP"},
        {"Q", 462 * 64 + 17, TOTAL_BLOCK_64K, TotalNameForm::Compact, false, true, true, "iCOMP.Q", "comp.Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index_file);
        TempDir dir;
        TotalWriteOptions options;
        options.block_size = c.block_size;
        options.type = 3;
        options.name_form = c.form;
        options.lower_case_index_prefix = c.lower_index;
        options.lower_case_data_prefix = c.lower_data;
        options.pad_last_piece = c.pad;
        TotalBaseLayout layout;
        std::string why;
        ASSERT_TRUE(WriteTotalBase(dir.path, c.name, c.positions, EndgameValue, nullptr, options, &layout, &why))
            << why;
        EXPECT_EQ(layout.index_path, dir.path + "/" + c.index_file);
        EXPECT_EQ(layout.data_path, dir.path + "/" + c.data_file);

        // Header fields and the offset table.
        const Bytes index = ReadBytes(layout.index_path);
        ASSERT_GE(index.size(), 16u);
        EXPECT_EQ(0, std::memcmp(&index[TOTAL_INDEX_WATERMARK_OFFSET], TOTAL_INDEX_WATERMARK, 4));
        // The type set above lies in the top 4 bits of the size word, which a reader must mask off
        // to get the block size.
        EXPECT_EQ(U32(&index[TOTAL_INDEX_SIZE_WORD_OFFSET]), c.block_size | 3u << 28);
        EXPECT_EQ(U32(&index[TOTAL_INDEX_UNUSED_OFFSET]), 0u);
        const uint64_t pieces = (c.positions + 65535) / 65536;
        const uint64_t blocks = c.block_size == TOTAL_BLOCK_1M ? (pieces + 15) / 16 : pieces;
        EXPECT_EQ(U32(&index[TOTAL_INDEX_COUNT_OFFSET]), blocks + 1);
        EXPECT_EQ(layout.blocks.size(), blocks);
        EXPECT_EQ(layout.pieces.size(), pieces);
        EXPECT_EQ(U32(&index[TOTAL_INDEX_OFFSETS_OFFSET]), 0u);
        struct stat st;
        ASSERT_EQ(stat(layout.data_path.c_str(), &st), 0);
        EXPECT_EQ(uint64_t(st.st_size), layout.data_file_size);
        EXPECT_EQ(layout.offsets.back(), layout.data_file_size);

        RefBase base;
        ASSERT_TRUE(RefOpen(&base, layout.index_path, layout.data_path));
        ExpectBaseReadsBack(base, c.positions, EndgameValue);
        Bytes piece, decoded;
        ASSERT_TRUE(RefReadPiece(base, c.positions - 1, &piece));
        ASSERT_TRUE(RefDecompressPiece(piece, &decoded));
        // The unpadded form gives 1 to 65536, never 0, so it would also hold for a base that ends
        // on a piece boundary. For 88709 positions it is 88708 % 65536 + 1 = 23173.
        EXPECT_EQ(decoded.size(), c.pad ? 65536u : (c.positions - 1) % 65536 + 1);

        // The layout points at each piece's header fields; 1 MB blocks list their pieces in entries.
        const Bytes data = ReadBytes(layout.data_path);
        for (const TotalPieceLayout& p : layout.pieces) {
            ASSERT_LE(p.position + p.length, data.size());
            EXPECT_EQ(U32(&data[p.position + PIECE_ORIGIN_OFFSET]), p.info.origin);
            EXPECT_EQ(U32(&data[p.position + PIECE_SYMBOL_COUNT_OFFSET]), p.info.symbol_count);
            EXPECT_EQ(data[p.position + PIECE_CODE_COUNT_OFFSET], p.info.code_count);
            if (c.block_size != TOTAL_BLOCK_1M) continue;
            const uint64_t entry = layout.blocks[p.block].position + 8 * p.piece;
            EXPECT_EQ(layout.blocks[p.block].position + U32(&data[entry]), p.position);
            EXPECT_EQ(U32(&data[entry + 4]), p.length);
        }
        // A remainder of 0 would mean a full table with no unused entry to look at. With 29 pieces
        // the first unused entry is number 13 of the second block.
        if (c.block_size == TOTAL_BLOCK_1M && pieces % 16) {  // entries past the last piece are zero
            const uint64_t entry = layout.blocks.back().position + 8 * (pieces % 16);
            EXPECT_EQ(U32(&data[entry]) | U32(&data[entry + 4]), 0u);
        }
    }
}

TEST(TotalWriter, HolesCarryOffsetsPastFourGigabytesInTheirLowBits) {
    // The hand-made table of the wrap rule: 0xFFFFFF00 then 0x100 is a wrap at 1.
    int32_t wraps[8];
    TotalWrapPoints({0xFFFFFF00u, 0x100u}, wraps);
    EXPECT_EQ(wraps[0], 1);
    EXPECT_EQ(wraps[1], -1);

    // Block 0 ends at 0xFFFFFF00, block 1 straddles 4 GB and block 2 lies above it: a wrap at 2.
    TempDir dir;
    const uint64_t positions = 4 * 65536;
    auto values = [](uint64_t i) { return uint8_t(uint8_t(i * 2654435761u >> 13) % 6); };  // KB pieces
    // A first base without lead bytes shows how long the compressed blocks are. The same values
    // compress to the same lengths again, so the lead can be computed from them.
    TotalBaseLayout plain;
    ASSERT_TRUE(WriteTotalBase(dir.path, "Rr", positions, values, nullptr, TotalWriteOptions(), &plain));
    // Block 1 will start 256 bytes below 4 GB, so it must be longer than that to straddle the
    // line.
    ASSERT_GT(plain.blocks[1].length, 256u);
    TotalWriteOptions options;
    options.lead_bytes = 0xFFFFFF00ull - plain.blocks[0].length;
    TotalBaseLayout layout;
    std::string why;
    ASSERT_TRUE(WriteTotalBase(dir.path, "Rr", positions, values, nullptr, options, &layout, &why)) << why;
    EXPECT_EQ(layout.offsets[1], 0xFFFFFF00u);
    EXPECT_EQ(layout.wrap_points[0], 2);
    EXPECT_EQ(layout.wrap_points[1], -1);
    {
        RefBase base;
        ASSERT_TRUE(RefOpen(&base, layout.index_path, layout.data_path));
        EXPECT_EQ(base.wraps[0], 2);
        ExpectBaseReadsBack(base, positions, values);
    }

    // Blocks padded to 1 MB + 128 advance the file 4 GB every 4096 blocks: block 3 crosses 4 GB and
    // block 4098 crosses 8 GB.
    const uint64_t pieces = 4101;
    auto bulk = [](uint64_t first, uint8_t* out, uint32_t count) {
        std::fill(out, out + count, uint8_t(1 + (first >> 16) / 1000 % 2));
    };
    TotalWriteOptions padded;
    padded.block_extent = TOTAL_MAX_BLOCK_BYTES;
    // Block c then starts at 2^32 + (c - 3) * (1 MB + 128) - 100. Block 3 begins 100 bytes below 4
    // GB and block 4 above it, hence a wrap at 4. The next line is passed when c - 3 reaches 4096,
    // hence the wrap at 4099.
    padded.lead_bytes = (1ull << 32) - 3ull * TOTAL_MAX_BLOCK_BYTES - 100;
    ASSERT_TRUE(WriteTotalBase(dir.path, "RBn", pieces * 65536, nullptr, bulk, padded, &layout, &why)) << why;
    EXPECT_EQ(layout.wrap_points[0], 4);
    EXPECT_EQ(layout.wrap_points[1], 4099);
    EXPECT_EQ(layout.wrap_points[2], -1);
    struct stat st;
    ASSERT_EQ(stat(layout.data_path.c_str(), &st), 0);
    EXPECT_GT(uint64_t(st.st_size), 2ull << 32);
    // st_blocks counts units of 512 bytes that are really allocated, while st_size includes the
    // holes. On a file system without sparse files this test would need more than 8 GB.
    EXPECT_LT(uint64_t(st.st_blocks) * 512, 64ull << 20) << "the holes must stay sparse";
    RefBase base;
    ASSERT_TRUE(RefOpen(&base, layout.index_path, layout.data_path));
    // The first and last piece, the blocks on both sides of each wrap (3 and 4, 4098 and 4099),
    // and pieces 999 and 1000, where the stored value changes from 1 to 2. Reading a block 4 GB
    // off would not return the expected bytes.
    for (uint64_t piece : {0ull, 3ull, 4ull, 999ull, 1000ull, 4098ull, 4099ull, 4100ull}) {
        Bytes compressed, decoded;
        ASSERT_TRUE(RefReadPiece(base, piece << 16, &compressed)) << piece;
        ASSERT_TRUE(RefDecompressPiece(compressed, &decoded)) << piece;
        EXPECT_EQ(decoded, Bytes(65536, uint8_t(1 + piece / 1000 % 2))) << piece;
    }
}

TEST(TotalWriter, BlockIndexRecordsStandForIndexFiles) {
    TempDir dir;
    TotalWriteOptions options;
    options.write_index_file = false;
    TotalBaseLayout first, second;
    ASSERT_TRUE(WriteTotalBase(dir.path, "KQKR", 462 * 64 * 64, EndgameValue, nullptr, options, &first));
    options.block_size = TOTAL_BLOCK_1M;
    options.name_form = TotalNameForm::Compact;
    // The bulk source fills whole pieces (large synthetic bases): constant wins here.
    auto wins = [](uint64_t, uint8_t* out, uint32_t count) { std::fill(out, out + count, uint8_t(1)); };
    ASSERT_TRUE(WriteTotalBase(dir.path, "KRRKN", 462ull * 2016 * 64, nullptr, wins, options, &second));
    EXPECT_TRUE(first.index_path.empty());
    EXPECT_EQ(access((dir.path + "/iCOMP.KQKR").c_str(), F_OK), -1);

    std::vector<TotalBlockIndexRecord> records = {TotalBlockIndexRecordOf(first), TotalBlockIndexRecordOf(second),
                                                  TotalBlockIndexRecordOf(first), TotalBlockIndexRecordOf(second)};
    // A bad record keeps its normal length and fields apart from the watermark, so the loop below
    // checks its name, size word and offsets like the others.
    records[3].bad_watermark = true;
    std::vector<uint64_t> at;
    ASSERT_TRUE(WriteTotalBlockIndex(dir.path, records, &at));
    const Bytes file = ReadBytes(dir.path + "/BLOCK.INDEX");
    ASSERT_EQ(at.size(), 4u);
    for (size_t r = 0; r < records.size(); r++) {
        SCOPED_TRACE(r);
        const TotalBaseLayout& layout = r % 2 ? second : first;
        const uint8_t* rec = &file[at[r]];
        const uint8_t zeros[4] = {};
        EXPECT_EQ(0, std::memcmp(rec, r == 3 ? zeros : TOTAL_BLOCK_INDEX_WATERMARK, 4));
        // Names take 4 bytes filled up with zeros, so the comparison covers the filling too.
        const char* name = r % 2 ? "RRn\0" : "Qr\0\0";
        EXPECT_EQ(0, std::memcmp(rec + TOTAL_RECORD_NAME_OFFSET, name, 4));
        EXPECT_EQ(U32(rec + TOTAL_RECORD_SIZE_WORD_OFFSET), layout.size_word);
        const uint32_t count = U32(rec + TOTAL_RECORD_COUNT_OFFSET);
        ASSERT_EQ(count, layout.offsets.size());
        const uint64_t end = at[r] + TOTAL_RECORD_OFFSETS_OFFSET + 4ull * count;
        // Records follow one another without gaps, and the last one ends the file. A reader can
        // therefore find the next record from the count alone.
        EXPECT_EQ(end, r + 1 < at.size() ? at[r + 1] : file.size());

        if (r >= 2) continue;
        RefBase base;
        // No index file was written for these bases, so the offsets and the wrap points come from
        // the record itself.
        RefSetOffsets(&base, U32(rec + TOTAL_RECORD_SIZE_WORD_OFFSET), rec + TOTAL_RECORD_OFFSETS_OFFSET, count);
        base.fd = open(layout.data_path.c_str(), O_RDONLY);
        ASSERT_GE(base.fd, 0);
        if (r == 0) {
            ExpectBaseReadsBack(base, layout.positions, EndgameValue);
        } else {  // one piece from each end of the large base
            for (uint64_t p : {uint64_t(0), layout.positions - 1}) {
                Bytes piece, decoded;
                ASSERT_TRUE(RefReadPiece(base, p, &piece));
                ASSERT_TRUE(RefDecompressPiece(piece, &decoded));
                EXPECT_EQ(decoded[p % 65536], 1);
            }
        }
    }
}

TEST(TotalWriter, NamesAndRefusals) {
    // Without kings, upper case marks the first side's men and lower case the second's. With
    // kings, the second K separates the sides, so the case of the letters after it does not
    // matter.
    EXPECT_EQ(TotalWithKingsName("QRr"), "KQRKR");
    EXPECT_EQ(TotalWithKingsName("KQRkr"), "KQRKR");
    EXPECT_EQ(TotalWithKingsName("q"), "KKQ");
    EXPECT_EQ(TotalCompactName("KQRKR"), "QRr");
    EXPECT_EQ(TotalCompactName("KQRkr"), "QRr");
    EXPECT_EQ(TotalCompactName("KKQ"), "q");

    TempDir dir;
    std::string why;
    TotalBaseLayout layout;
    // Position 70000 is value 4464 of piece 1, so the refusal has to name that piece and not the
    // valid piece before it.
    auto loss_in_248 = [](uint64_t i) { return uint8_t(i == 70000 ? 251 : 2); };
    EXPECT_FALSE(WriteTotalBase(dir.path, "Qr", 100000, loss_in_248, nullptr, TotalWriteOptions(), &layout, &why));
    EXPECT_NE(why.find("piece 1"), std::string::npos) << why;
    EXPECT_FALSE(WriteTotalBase(dir.path, "QRBNr", 100, EndgameValue, nullptr, TotalWriteOptions(), &layout, &why));
}
