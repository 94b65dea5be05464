// Decompression of a total-base piece: Huffman, move-to-front with runs, inverse Burrows-Wheeler
// transform, byte runs. Blocks come from files: every count, index and length is checked.
#include <cstring>

#include "tablebases/messages.h"
#include "tablebases/total/total.h"

namespace {

// Run lengths use digits 1 and 2 instead of 0 and 1, lowest first: digit i adds 1 << i or 2 << i,
// so no length has two spellings.
constexpr u8 BYTE_RUN_1 = 251, BYTE_RUN_2 = 252;
constexpr u8 MTF_RUN_1 = 253, MTF_RUN_2 = 254;
// Run digits beyond this many already pass 65536.
constexpr int MAX_RUN_DIGITS = 17;
constexpr int HUFFMAN_HEADER_BYTES = 7;  // L, n, two unused bytes
// The root table and these sub-tables, 256 words each, together take TOTAL_PIECE_BYTES words, as
// many as InverseBwt may need for its links in the same array.
constexpr int HUFFMAN_SUBTABLES = TOTAL_PIECE_BYTES / 256 - 1;

// The top byte is widened first, because shifting a promoted int by 24 would reach the sign bit
// for values from 128 up.
u32 U32At(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | u32(p[3]) << 24; }

}  // namespace

// The first bit read becomes bit 0 of the value: bits 1, 0, 1 give 5. Running out returns 0 and
// sets overrun, which stays set, so a caller may check once after many reads.
u32 ReadBits(BitReader* reader, int n) {
    u32 value = 0;
    for (int i = 0; i < n; i++) {
        if (reader->bit >= reader->length * 8) {
            reader->overrun = true;
            return 0;
        }
        value |= u32(reader->data[reader->bit >> 3] >> (reader->bit & 7) & 1) << i;
        reader->bit++;
    }
    return value;
}

// Digits come before the byte they repeat, on top of its one plain copy: 251, 252, 7 gives 1 + 1 +
// 4 = 6 sevens. Returns the bytes written, or -1 when they would pass a piece.
int ByteRunDecode(const u8* in, size_t length, u8* out) {
    u32 count = 1, written = 0;
    int digit = 0;
    for (size_t i = 0; i < length; i++) {
        const u8 b = in[i];
        if (b == BYTE_RUN_1 || b == BYTE_RUN_2) {
            if (digit >= MAX_RUN_DIGITS) return -1;
            count += u32(b == BYTE_RUN_1 ? 1 : 2) << digit;
            digit++;
            continue;
        }
        // Compared by subtraction: written never exceeds the piece size, so this cannot wrap.
        if (count > TOTAL_PIECE_BYTES - written) return -1;
        std::memset(out + written, b, count);
        written += count;
        count = 1;
        digit = 0;
    }
    return int(written);  // digits at the very end are dropped
}

// The input is a count k, the k starting table bytes, then table indices mixed with run digits.
// Digits follow the symbol they lengthen, so each symbol stays pending at the table's front until
// the next index or the end: an index followed by 254 writes its symbol 1 + 2 = 3 times.
int MtfDecode(const u8* in, size_t length, u8* out) {
    if (length == 0) return -1;
    const u32 k = in[0];
    if (length < 1 + size_t(k)) return -1;
    u8 table[256];
    std::memcpy(table, in + 1, k);
    // Starting at 0 lets digits ahead of the first index repeat the initial front byte: a single
    // 253 there writes it once.
    u32 count = 0, written = 0;
    int digit = 0;
    auto emit = [&]() {
        if (count == 0) return true;
        if (k == 0 || count > TOTAL_PIECE_BYTES - written) return false;
        std::memset(out + written, table[0], count);
        written += count;
        return true;
    };
    for (size_t i = 1 + k; i < length; i++) {
        const u8 b = in[i];
        if (b == MTF_RUN_1 || b == MTF_RUN_2) {
            if (digit >= MAX_RUN_DIGITS) return -1;
            count += u32(b == MTF_RUN_1 ? 1 : 2) << digit;
            digit++;
            continue;
        }
        // The pending run must be written before the table moves, since emit takes its byte from
        // the front.
        if (b >= k || !emit()) return -1;
        const u8 symbol = table[b];
        std::memmove(table + 1, table, b);
        table[0] = symbol;
        count = 1;
        digit = 0;
    }
    if (!emit()) return -1;
    return int(written);
}

// Rebuilds the text from its last column, starting at row origin. For "ba" and origin 0 the links
// are row 0 to (a, 1) and row 1 to (b, 0), giving "ab". links needs room for n words.
bool InverseBwt(const u8* in, int n, u8* out, u32 origin, u32* links) {
    if (n < 0 || u32(n) > TOTAL_PIECE_BYTES) return false;
    if (n == 0) return true;
    if (origin >= u32(n)) return false;
    // First-column start of each byte, then each first-column row linked to its last-column row;
    // a link holds that row in its low 16 bits and the first-column byte above.
    u32 start[256] = {};
    for (int i = 0; i < n; i++) start[in[i]]++;
    u32 sum = 0;
    for (u32& s : start) {
        const u32 c = s;
        s = sum;
        sum += c;
    }
    // Going through the input in order keeps equal bytes in their relative order, which the
    // transform relies on. Rows stay below 65536, so they fit the low half.
    for (int i = 0; i < n; i++) links[start[in[i]]++] = u32(in[i]) << 16 | u32(i);
    u32 row = origin;
    for (int i = 0; i < n; i++) {
        const u32 link = links[row];
        out[i] = u8(link >> 16);
        row = link & 0xFFFF;
    }
    return true;
}

// Builds a lookup of up to three levels, eight code bits each, lowest bits first. An entry below
// HUFFMAN_LEAF is a sub-table number; otherwise it holds the symbol in the low byte and the code
// length in the top byte. Returns the number of sub-tables, or -1 when they run out.
int HuffmanBuildTables(const HuffmanCode* codes, int n, u32* table) {
    for (int i = 0; i < 256; i++) table[i] = HUFFMAN_LEAF;
    int tables = 0;
    auto new_table = [&](u32* entry) {
        if (tables == HUFFMAN_SUBTABLES) return false;
        *entry = u32(tables);
        u32* sub = table + 256 + tables * 256;
        for (int i = 0; i < 256; i++) sub[i] = HUFFMAN_LEAF;
        tables++;
        return true;
    };
    auto leaf = [](const HuffmanCode& c) { return u32(c.symbol) | u32(c.length) << 24; };

    // First level: short codes fill, long codes mark their first byte.
    bool marked[256] = {};
    // A short code owns every index that ends in its bits: code 5 of length 3 fills 5, 13, 21 and
    // so on to 253.
    for (int i = 0; i < n; i++) {
        const HuffmanCode& c = codes[i];
        if (c.length <= 8)
            for (u32 x = c.code; x < 256; x += 1u << c.length) table[x] = leaf(c);
        else
            marked[c.code & 255] = true;
    }
    int second[256];
    for (int b = 0; b < 256; b++) {
        second[b] = -1;
        if (marked[b]) {
            // Done after all short codes are filled, so a sub-table number replaces a leaf that
            // claims the same byte.
            if (!new_table(&table[b])) return -1;
            second[b] = int(table[b]);
        }
    }

    // Second level, table by table: codes up to 16 bits fill, longer ones mark their second byte.
    for (int b = 0; b < 256; b++) {
        if (second[b] < 0) continue;
        u32* sub = table + 256 + second[b] * 256;
        bool marked2[256] = {};
        for (int i = 0; i < n; i++) {
            const HuffmanCode& c = codes[i];
            if (c.length <= 8 || int(c.code & 255) != b) continue;
            if (c.length <= 16)
                for (u32 x = c.code >> 8; x < 256; x += 1u << (c.length - 8)) sub[x] = leaf(c);
            else
                marked2[c.code >> 8 & 255] = true;
        }
        for (int b2 = 0; b2 < 256; b2++) {
            if (!marked2[b2]) continue;
            if (!new_table(&sub[b2])) return -1;
            u32* third = table + 256 + sub[b2] * 256;
            for (int i = 0; i < n; i++) {
                const HuffmanCode& c = codes[i];
                if (c.length <= 16 || int(c.code & 255) != b || int(c.code >> 8 & 255) != b2) continue;
                for (u32 x = c.code >> 16; x < 256; x += 1u << (c.length - 16)) third[x] = leaf(c);
            }
        }
    }
    return tables;
}

// Writes count symbols and advances the stream only on success. table must come from
// HuffmanBuildTables, and tables must be its result.
bool HuffmanDecode(BitReader* stream, const u32* table, int tables, u32 count, u8* out) {
    const u64 available = u64(stream->length) * 8;
    u64 window = 0, used = stream->bit;
    int bits = 0;
    // First whole byte not yet in the window; from bit 13, three bits of byte 1 are preloaded and
    // next is 2.
    size_t next = (stream->bit + 7) >> 3;
    if (stream->bit & 7) {
        window = stream->data[stream->bit >> 3] >> (stream->bit & 7);
        bits = 8 - int(stream->bit & 7);
    }
    for (u32 i = 0; i < count; i++) {
        // At least 24 bits in the window; past the end it is filled with zeros.
        while (bits <= 56) {
            const u64 byte = next < stream->length ? stream->data[next] : 0;
            window |= byte << bits;
            next++;
            bits += 8;
        }
        u32 e = table[window & 255];
        for (int level = 1; e < HUFFMAN_LEAF; level++) {
            // Only a sub-table built for this block may be entered: stale entries are never followed.
            if (level == 3 || e >= u32(tables)) return false;
            // Sub-table e starts at 256 + 256 * e: e = 2 with next byte 65 reads entry 833.
            e = table[256 + (e << 8 | u32(window >> (8 * level) & 255))];
        }
        const int length = int(e >> 24);
        used += u64(length);
        // Only bits of consumed codes count, so zero filler may be looked at but a code reaching
        // into it fails.
        if (used > available) return false;
        out[i] = u8(e);
        window >>= length;
        bits -= length;
    }
    stream->bit = size_t(used);
    return true;
}

// After the header come n pairs of symbol and length, then the codes themselves packed in pair
// order, then the data from the next byte boundary. n is one byte, so codes cannot overflow.
int HuffmanBlock(const u8* in, size_t length, u8* out, u32* table) {
    if (length < size_t(HUFFMAN_HEADER_BYTES)) return -1;
    const u32 symbols = U32At(in);
    const int n = in[4];
    if (symbols > TOTAL_PIECE_BYTES) return -1;
    if (length < size_t(HUFFMAN_HEADER_BYTES + 2 * n)) return -1;
    if (n == 0 && symbols > 0) return -1;
    HuffmanCode codes[256];
    const u8* pairs = in + HUFFMAN_HEADER_BYTES;
    for (int i = 0; i < n; i++) {
        codes[i].symbol = pairs[2 * i];
        codes[i].length = pairs[2 * i + 1];
        if (codes[i].length == 0 || codes[i].length > HUFFMAN_MAX_LENGTH) {
            // A damaged file: this block fails, the game goes on. (A leaf of length 0 would read as a
            // sub-table number.)
            TbSend("huffman_annul lun %d %d\n", i, codes[i].length);
            return -1;
        }
    }
    BitReader reader = {pairs + 2 * n, length - HUFFMAN_HEADER_BYTES - 2 * size_t(n), 0, false};
    for (int i = 0; i < n; i++) codes[i].code = ReadBits(&reader, codes[i].length);
    // Checked before building, as codes cut off by the end were read as 0.
    if (reader.overrun) return -1;
    reader.bit = (reader.bit + 7) & ~size_t(7);
    const int tables = HuffmanBuildTables(codes, n, table);
    if (tables < 0) return -1;
    if (!HuffmanDecode(&reader, table, tables, symbols, out)) return -1;
    return int(symbols);
}

// The stages alternate between work and out, so out must hold a full piece even when the result is
// short. The link table may overwrite the Huffman tables because decoding has finished by then.
int TotalDecompressBlock(u8* out, const u8* piece, size_t length, TotalDecodeWork* work) {
    if (length < 4) return -1;
    const u32 origin = U32At(piece);
    const int symbols = HuffmanBlock(piece + 4, length - 4, work->work, work->table);
    if (symbols < 0) return -1;
    const int n = MtfDecode(work->work, size_t(symbols), out);
    if (n < 0) return -1;
    if (!InverseBwt(out, n, work->work, origin, work->table)) return -1;
    return ByteRunDecode(work->work, size_t(n), out);
}
