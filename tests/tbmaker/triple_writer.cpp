// Test-only triple-base writer: run code, prefix code, block indexes and the file layouts.
#include "tests/tbmaker/triple_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <stdexcept>

namespace {

// A key holds a position in its upper 30 bits and a value in its lower 2, so one heap can span no
// more than 2^30 positions. Larger bases are cut into several heaps.
constexpr u64 HEAP_SPAN = u64(1) << 30;
constexpr u64 LAST_IN_HEAP = HEAP_SPAN - 1;  // 0x3FFFFFFF
constexpr u32 CANAL_BYTES = 64;
constexpr u32 CANAL_BITS = CANAL_BYTES * 8;
constexpr u32 MAX_CODE_LENGTH = 16;
const u8 DYNAMIC_WATERMARK[4] = {0x53, 0xA1, 0x78, 0x0E};
const u8 CODE_WATERMARK[4] = {0x93, 0x06, 0xE1, 0x88};
const u8 BLOCK_WATERMARK[4] = {0xF2, 0x77, 0x83, 0x83};
const u8 INDEX_WATERMARK[4] = {0x09, 0x36, 0xF4, 0x2B};

// Thrown by the builders at any depth and caught in WriteTripleBase, which turns it into the
// layout's error text. Code that calls the builders from elsewhere has to catch it too.
struct Fail : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- Little-endian output ----
struct Bytes {
    std::vector<u8> b;
    u64 size() const { return b.size(); }
    void u8_(u8 v) { b.push_back(v); }
    void u16_(u16 v) {
        u8_(v & 0xFF);
        u8_(v >> 8);
    }
    void u32_(u32 v) {
        for (int i = 0; i < 4; i++) u8_((v >> (8 * i)) & 0xFF);
    }
    void raw(const u8* p, size_t n) { b.insert(b.end(), p, p + n); }
    // Overwrites a word that was written earlier, for block offsets that become known only after
    // the tables in front of them. The four bytes must already exist.
    void put32(u64 at, u32 v) {
        for (int i = 0; i < 4; i++) b[at + i] = (v >> (8 * i)) & 0xFF;
    }
};

bool WriteFile(const std::string& path, const std::vector<u8>& bytes, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        *error = "cannot create " + path;
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is called whatever fwrite returned, so the handle is released and a failed flush is
    // noticed. The empty case is split off above because data() may then be null.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) *error = "cannot write " + path;
    return ok;
}

u64 Mix(u64 x) {  // splitmix64 finaliser
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// ---- Names ----
struct Letter {
    // Equal codes mark men that are alike, and 1, 8 and 9 count as pawns in TripleWriterPositions.
    // The factor is what the letter multiplies into the position count.
    u8 code, factor;
};

bool LetterOf(char c, Letter* out) {
    switch (c) {
    case 'Q': *out = {7, 64}; return true;
    case 'R': *out = {6, 64}; return true;
    case 'B': *out = {4, 64}; return true;
    case 'N': *out = {2, 64}; return true;
    case 'P': *out = {1, 48}; return true;
    case 'q': *out = {15, 64}; return true;
    case 'r': *out = {14, 64}; return true;
    case 'b': *out = {12, 64}; return true;
    case 'n': *out = {10, 64}; return true;
    case 'p': *out = {9, 48}; return true;
    case 'Z': *out = {8, 40}; return true;
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case 'I':
    case 'J': *out = {1, 12}; return true;
    case 'e':
    case 'f':
    case 'g':
    case 'h':
    case 'i':
    case 'j': *out = {9, 12}; return true;
    case 'U':
    case 'V':
    case 'W':
    case 'X': *out = {8, 10}; return true;
    default: return false;
    }
}

u64 Choose(u64 n, int k) {
    u64 r = 1;
    // Multiplying before dividing keeps each step exact, because r is a binomial coefficient after
    // every round: Choose(64, 2) goes 64, then 64 * 63 / 2 = 2016.
    for (int i = 0; i < k; i++) r = r * (n - i) / (i + 1);
    return r;
}

bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 4) return false;
    Letter l{0, 0};
    for (char c : name)
        if (!LetterOf(c, &l)) return false;
    return true;
}

// ---- Run cursor over one range of a source ----
struct Source {
    const TripleValueFn* fn;
    u64 base;  // absolute index of relative position 0
    // Indexed by value, 1 to 3, and filled by CheckOptions. The run code works in ranks; values
    // return only in the keys.
    u8 rank_of_value[4];

    // Rank at relative position p, and the end of its source run (capped at limit).
    u8 RankAt(u64 p, u64 limit, u64* until) const {
        // The run end is preset to the next index, so a source that never sets it yields runs of
        // one position.
        u64 u = base + p + 1;
        u8 v = (*fn)(base + p, &u);
        if (v < 1 || v > 3) throw Fail("value outside 1-3 at index " + std::to_string(base + p));
        // An end at or before the current index is replaced by the next position; otherwise the
        // loop in Run would not advance.
        u64 rel = u <= base + p ? p + 1 : u - base;
        *until = std::min(rel, limit);
        return rank_of_value[v];
    }
    // The maximal run of one rank starting at p, capped at limit.
    void Run(u64 p, u64 limit, u8* rank, u64* length) const {
        u64 u;
        u8 r = RankAt(p, limit, &u);
        // A source may report one stretch of equal values in several parts. Joining them here
        // makes the coded length independent of how the source cuts its runs. p must lie below
        // limit.
        while (u < limit) {
            u64 u2;
            if (RankAt(u, limit, &u2) != r) break;
            u = u2;
        }
        *rank = r;
        *length = u - p;
    }
};

// The two ranks other than a, in rising order.
void OtherRanks(u8 a, u8* first, u8* second) {
    *first = a == 1 ? 2 : 1;
    *second = a == 3 ? 2 : 3;
}

// One control byte (switch to q, or one position of q) with its run length, plus extension bytes.
void PutItem(std::vector<u8>* out, u8 a, u8 q, bool single, u64 length) {
    u8 first, second;
    OtherRanks(a, &first, &second);
    // Only the two ranks other than a can be named, so bit 6 is enough to pick q, which must
    // differ from a. With a = 1, q = 3 and length 100 the low bits hold 4 and 3 is left over: the
    // bytes are C4 03.
    u8 c = static_cast<u8>(((q == second) << 6) | (single << 5) | (length & 31));
    u64 rest = length >> 5;
    if (rest) c |= 0x80;
    out->push_back(c);
    // Extension bytes carry 7 bits each, lowest first, with the top bit set while more follow.
    // Length 5000 leaves 8 in the control byte and 156 here, written as 9C 01.
    while (rest) {
        u8 e = rest & 127;
        rest >>= 7;
        if (rest) e |= 0x80;
        out->push_back(e);
    }
}

// ---- Prefix code ----
struct PrefixCode {
    u8 length[256];
    u16 pattern[256];  // code bits in stream order (first bit lowest)
    // Indexed by the next 8 stream bits. A leaf holds the code length in its top byte and the
    // decoded byte in the lowest; an entry with a zero top byte is the number of a second-level
    // table.
    std::vector<u32> table;
};

u16 Reverse(u32 code, int length) {
    // Codes are built with the first bit on top, but the stream is filled from the lowest bit up,
    // so the order is turned round: 6 as the 6-bit code 000110 becomes 011000, or 24.
    u32 r = 0;
    for (int i = 0; i < length; i++) r |= ((code >> (length - 1 - i)) & 1) << i;
    return static_cast<u16>(r);
}

// A complete code over all 256 bytes with lengths 6, 8, 10 and 12. Frequent bytes get the short codes,
// except that every fourth used byte (from the second on) gets a long one, so that decoding real canals
// goes through both table levels.
PrefixCode BuildPrefixCode(const u64 freq[256]) {
    // Pairs of code length and number of codes. They give 256 slots, and 48/64 + 48/256 + 32/1024
    // + 128/4096 = 1, so the code is complete and no bit sequence is left undefined. A change to
    // one row has to keep both sums.
    static const int profile[4][2] = {{6, 48}, {8, 48}, {10, 32}, {12, 128}};
    std::vector<int> short_slots, long_slots;
    for (auto& p : profile)
        for (int i = 0; i < p[1]; i++) (p[0] <= 8 ? short_slots : long_slots).push_back(p[0]);
    std::vector<int> used, unused;
    for (int s = 0; s < 256; s++) (freq[s] ? used : unused).push_back(s);
    // The stable sort leaves equal frequencies in byte order, so the same input gives the same
    // file.
    std::stable_sort(used.begin(), used.end(), [&](int x, int y) { return freq[x] > freq[y]; });
    PrefixCode code{};
    size_t si = 0, li = 0;
    for (size_t k = 0; k < used.size(); k++) {
        bool want_long = k % 4 == 1;
        // If one kind of slot runs out, the other takes over. Five used bytes get the lengths 6,
        // 10, 6, 6, 6 in order of frequency.
        if ((want_long && li < long_slots.size()) || si == short_slots.size())
            code.length[used[k]] = long_slots[li++];
        else
            code.length[used[k]] = short_slots[si++];
    }
    // Bytes that were not seen still need codes. The code would otherwise be incomplete, and
    // canals cut anew for the coded form may contain bytes the plain ones did not.
    for (int s : unused) code.length[s] = si < short_slots.size() ? short_slots[si++] : long_slots[li++];

    // Canonical codes in (length, byte) order; the stream reads each code from its top bit.
    std::vector<int> order(256);
    for (int s = 0; s < 256; s++) order[s] = s;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return code.length[x] < code.length[y]; });
    u32 c = 0;
    int previous = code.length[order[0]];
    for (int s : order) {
        // When the length grows, the running code is shifted to the new width, so no shorter code
        // is a prefix of a longer one. The 6-bit codes are 0 to 47; the first 8-bit code is 48 <<
        // 2 = 192.
        c <<= code.length[s] - previous;
        previous = code.length[s];
        code.pattern[s] = Reverse(c, code.length[s]);
        c++;
    }

    // Table: 256 first-level entries, then one 256-entry second level per long-code prefix.
    code.table.assign(256, 0);
    std::map<int, u32> second;  // first 8 stream bits -> second-level number
    for (int s = 0; s < 256; s++)
        if (code.length[s] > 8) second.emplace(code.pattern[s] & 0xFF, 0);
    u32 next = 0;
    for (auto& e : second) e.second = next++;
    code.table.resize(256 + 256 * second.size(), 0);
    for (auto& e : second) code.table[e.first] = e.second;
    for (int s = 0; s < 256; s++) {
        int l = code.length[s];
        u32 leaf = (u32(l) << 24) | u32(s);
        if (l <= 8) {
            // A short code owns each entry whose low l bits match it, whatever bits follow in the
            // stream. A 6-bit code therefore fills 4 entries, 64 apart.
            for (u32 j = code.pattern[s]; j < 256; j += 1u << l) code.table[j] = leaf;
        } else {
            u32 base = 256 + 256 * second[code.pattern[s] & 0xFF];
            // The first 8 bits have chosen the table, so only the others are matched here: a
            // 10-bit code has 2 left and fills 64 entries in steps of 4.
            for (u32 j = code.pattern[s] >> 8; j < 256; j += 1u << (l - 8)) code.table[base + j] = leaf;
        }
    }
    return code;
}

// ---- Canal encoding ----
struct Budget {
    u32 limit;               // bytes (plain) or bits (coded)
    const PrefixCode* code;  // null: plain
    u32 Cost(const std::vector<u8>& bytes) const {
        if (!code) return static_cast<u32>(bytes.size());
        // The cost is a plain sum over the bytes, compared with a limit in the same unit: bits
        // when there is a code, bytes when there is none.
        u32 bits = 0;
        for (u8 b : bytes) bits += code->length[b];
        return bits;
    }
};

struct Canal {
    // Half-open range of positions, counted from the start of the heap and not of the base.
    u64 start = 0, end = 0;
    u32 key = 0;
    std::vector<u8> bytes;  // run code before prefix coding
};

struct Encoder {
    // Borrowed, not owned: the source must outlive the encoder, and copying an encoder leaves both
    // copies on the same source.
    const Source* src;
    const u8* value_map;  // value of rank 1..3 at [0..2]
    TripleKeyValue key_value;

    u8 ValueOfRank(u8 r) const { return value_map[r - 1]; }

    // Encodes from start towards limit. Greedy: stops before the first item that does not fit.
    // Otherwise the whole range must fit; returns false if it does not.
    bool Encode(u64 start, u64 limit, const Budget& budget, bool greedy, Canal* out) const {
        // Built locally and moved to *out at the end, so a false return leaves *out untouched.
        Canal canal;
        canal.start = start;
        u8 r0, r1 = 0;
        u64 l0, l1 = 0;
        src->Run(start, limit, &r0, &l0);
        bool second_run = start + l0 < limit;
        if (second_run) src->Run(start + l0, limit, &r1, &l1);
        // A first run of one position followed by another run opens as a one-position item when the
        // decoder starts in (or first switches to) the second run's rank.
        u8 f, s;
        OtherRanks(r0, &f, &s);
        // A one-position item needs the run behind it to be in the current rank, so the encoder
        // starts in that rank. For ranks 2 1 1 1 lead is 1, and the single byte 23 covers all four
        // positions.
        u8 lead = (l0 == 1 && second_run) ? r1 : f;
        u8 a;
        if (key_value == TripleKeyValue::FirstPosition) {
            canal.key = static_cast<u32>(start << 2) | ValueOfRank(r0);
            // The key names the first position's rank, yet an item can only name a rank other than
            // the current one. A switch of length 0 to lead makes the first run expressible, at
            // the price of one byte.
            PutItem(&canal.bytes, r0, lead, false, 0);
            a = lead;
        } else {
            // Here the key names the rank in force before the first item, which is never the rank
            // of the first position itself.
            canal.key = static_cast<u32>(start << 2) | ValueOfRank(lead);
            a = lead;
        }
        if (budget.Cost(canal.bytes) > budget.limit) return false;

        u64 p = start;
        while (p < limit) {
            u8 r;
            u64 len;
            src->Run(p, limit, &r, &len);
            std::vector<u8> item;
            u64 covered;
            u8 after = a;
            u8 r2 = 0;
            u64 len2 = 0;
            if (len == 1 && p + 1 < limit) src->Run(p + 1, limit, &r2, &len2);
            // The short form covers two runs at once: one position of r, then len2 positions back
            // in the current rank a. It applies only if the run after the single position is in a,
            // and the current rank stays a.
            if (len == 1 && p + 1 < limit && r2 == a) {
                PutItem(&item, a, r, true, len2);
                covered = 1 + len2;
            } else {
                PutItem(&item, a, r, false, len);
                covered = len;
                after = r;
            }
            // The item is tried on a copy, so when it does not fit, canal.bytes still holds a
            // whole number of items that end at p.
            std::vector<u8> trial = canal.bytes;
            trial.insert(trial.end(), item.begin(), item.end());
            if (budget.Cost(trial) > budget.limit) {
                // A greedy canal must cover at least one item. Returning false at p == start keeps
                // GreedyCanals from looping on canals that cover nothing.
                if (!greedy || p == start) return false;
                break;
            }
            canal.bytes.swap(trial);
            p += covered;
            a = after;
        }
        canal.end = p;
        *out = std::move(canal);
        return true;
    }
};

// Greedy canals over [0, span); each canal holds at most budget.
std::vector<Canal> GreedyCanals(const Encoder& enc, u64 span, const Budget& budget) {
    std::vector<Canal> canals;
    u64 p = 0;
    while (p < span) {
        Canal c;
        if (!enc.Encode(p, span, budget, true, &c)) throw Fail("a run item does not fit a canal");
        // Each canal starts where the last one ended, so they cover [0, span) without gaps or
        // overlaps and in rising order. A span of 0 gives an empty list.
        p = c.end;
        canals.push_back(std::move(c));
    }
    return canals;
}

// Splits the canal [s, e) into canals that fit (halving as needed).
void SplitToFit(const Encoder& enc, u64 s, u64 e, const Budget& budget, std::vector<Canal>* out) {
    Canal c;
    // The range is coded afresh instead of cutting existing bytes, because each canal opens with
    // its own key and starting rank and its run lengths end at the range's limit.
    if (enc.Encode(s, e, budget, false, &c)) {
        out->push_back(std::move(c));
        return;
    }
    if (e - s < 2) throw Fail("one position does not fit a canal");
    u64 mid = s + (e - s) / 2;
    // The left half goes first, which keeps *out sorted by start.
    SplitToFit(enc, s, mid, budget, out);
    SplitToFit(enc, mid, e, budget, out);
}

// A heap of 2^30 positions is searched at 0x3FFFFFFF, the padding key's position: its last block
// must hold no padding in its top and middle nodes (so it gets all 4096 canals) and no canal may start
// at 0x3FFFFFFF.
void FillLastBlock(const Encoder& enc, const Budget& budget, std::vector<Canal>* canals) {
    std::map<u64, Canal> all;
    // Storing ~start turns the queue's largest-first order round for ties, so that among canals of
    // equal size the earliest is split first and the result is repeatable.
    std::priority_queue<std::pair<u64, u64>> largest;  // (positions, ~start): largest, then earliest
    for (auto& c : *canals) all.emplace(c.start, std::move(c));
    auto push = [&](const Canal& c) { largest.push({c.end - c.start, ~c.start}); };
    for (auto& e : all) push(e.second);
    // One split may add more than one canal and so step over a multiple of 4096; the loop then
    // goes on to the next multiple.
    while (all.size() % TRIPLE_CANALS_PER_BLOCK != 0) {
        auto top = largest.top();
        largest.pop();
        u64 start = ~top.second;
        auto it = all.find(start);
        // A queue entry counts only while the map still holds a canal with that start and size.
        if (it == all.end() || it->second.end - it->second.start != top.first) continue;
        if (top.first < 2) throw Fail("heap too small to fill its last block");
        u64 s = it->second.start, e = it->second.end, mid = s + (e - s) / 2;
        // The old canal is removed first because its first part has the same start, and emplace
        // would not replace an existing key.
        all.erase(it);
        std::vector<Canal> parts;
        SplitToFit(enc, s, mid, budget, &parts);
        SplitToFit(enc, mid, e, budget, &parts);
        for (auto& c : parts) {
            push(c);
            all.emplace(c.start, std::move(c));
        }
    }
    canals->clear();
    for (auto& e : all) canals->push_back(std::move(e.second));
    Canal& last = canals->back();
    // Such a canal covers a single position. The last two are coded anew with their border one
    // position lower, which leaves the number of canals, and so the full last block, unchanged.
    if (last.start == LAST_IN_HEAP) {
        Canal& before = (*canals)[canals->size() - 2];
        Canal a, b;
        if (!enc.Encode(before.start, LAST_IN_HEAP - 1, budget, false, &a) ||
            !enc.Encode(LAST_IN_HEAP - 1, HEAP_SPAN, budget, false, &b))
            throw Fail("cannot move the last canal's start");
        before = std::move(a);
        last = std::move(b);
    }
}

// The canal's 64 stored bytes: the run code as it stands, or its prefix-coded bit stream.
void CanalBytes(const Canal& canal, const PrefixCode* code, u8 out[CANAL_BYTES]) {
    std::memset(out, 0, CANAL_BYTES);
    if (!code) {
        // The canal was cut with a budget of 64 bytes, so the copy fits; the bytes behind it stay
        // zero.
        std::memcpy(out, canal.bytes.data(), canal.bytes.size());
        return;
    }
    // Counts stream bits, filling each byte from its lowest bit: bit 9 lands in byte 1 at bit 1.
    // The budget of 512 bits keeps the index inside out.
    u32 bit = 0;
    for (u8 b : canal.bytes)
        for (int i = 0; i < code->length[b]; i++, bit++)
            if ((code->pattern[b] >> i) & 1) out[bit >> 3] |= u8(1u << (bit & 7));
}

// One block: its index words and data.
struct Block {
    std::vector<u32> index;
    std::vector<u8> data;
    TripleBlockLayout layout;
};

Block BuildBlock(const std::vector<Canal>& canals, size_t first, size_t count, const PrefixCode* code, bool trimmed,
                 bool reversed) {
    Block block;
    // Past the last canal the padding key is returned, so a partly filled node still has 16 keys
    // and is searched like a full one.
    auto key_of = [&](size_t k) { return k < count ? canals[first + k].key : TRIPLE_PAD_KEY; };
    u32 middles = 16, bottoms = 256;
    if (trimmed) {
        // Nodes are counted rounding up. 300 canals need 2 middle and 19 bottom nodes, so the
        // index takes 32 + 2 * 32 + 19 * 16 = 400 words instead of the full 4640.
        middles = static_cast<u32>((count + 255) / 256);
        bottoms = static_cast<u32>((count + 15) / 16);
    }
    // Changes only where a node lies, not its place in the search: the links below are taken from
    // the same tables and follow it.
    auto place = [&](u32 k, u32 n) { return reversed ? n - 1 - k : k; };
    std::vector<u32> middle_at(16), bottom_at(256);
    // In a trimmed index, entries beyond the last stored node point to that last node, so every
    // link leads to a node that exists.
    for (u32 g = 0; g < 16; g++) middle_at[g] = 32 + 32 * place(std::min(g, middles - 1), middles);
    for (u32 k = 0; k < 256; k++) bottom_at[k] = 32 + 32 * middles + 16 * place(std::min(k, bottoms - 1), bottoms);
    u32 words = 32 + 32 * middles + 16 * bottoms;
    block.index.assign(words, TRIPLE_PAD_KEY);
    for (u32 g = 0; g < 16; g++) {
        // The top node has 16 keys, each that of the first canal under its middle node, followed
        // by 16 links counted from the start of the index.
        block.index[g] = key_of(g * 256);
        block.index[16 + g] = middle_at[g];
    }
    for (u32 g = 0; g < middles; g++) {
        u32 m = middle_at[g];
        for (u32 o = 0; o < 16; o++) {
            block.index[m + o] = key_of(g * 256 + o * 16);
            // Unlike the top links, these count from the middle node itself. Bottom nodes lie
            // behind all middle nodes, so the difference is always positive.
            block.index[m + 16 + o] = bottom_at[g * 16 + o] - m;
        }
    }
    for (u32 k = 0; k < bottoms; k++)
        for (u32 i = 0; i < 16; i++) block.index[bottom_at[k] + i] = key_of(k * 16 + i);

    // Only real canals get data: padding exists in the index alone, and canal k of the block is
    // found at k * 64.
    block.data.assign(count * CANAL_BYTES, 0);
    for (size_t k = 0; k < count; k++) {
        CanalBytes(canals[first + k], code, &block.data[k * CANAL_BYTES]);
        block.layout.canal_starts.push_back(canals[first + k].start);
    }
    block.layout.index_words = words;
    block.layout.data_bytes = static_cast<u32>(block.data.size());
    block.layout.first = canals[first].start;
    block.layout.end = canals[first + count - 1].end;
    // Nodes that were not stored are given as -1, although the index does have links for them.
    for (u32 g = 0; g < 16; g++) block.layout.middle_at.push_back(g < middles ? middle_at[g] : -1);
    for (u32 k = 0; k < 256; k++) block.layout.bottom_at.push_back(k < bottoms ? bottom_at[k] : -1);
    return block;
}

void CheckOptions(const std::string& name, const TripleWriteOptions& o, u8 rank_of_value[4]) {
    if (!ValidName(name)) throw Fail("bad name " + name);
    bool seen[4] = {false, false, false, false};
    for (int r = 0; r < 3; r++) {
        // value_map goes from rank to value and is inverted here, so a repeated value would leave
        // another without a rank. {3, 1, 2} gives value 3 rank 1, value 1 rank 2 and value 2 rank
        // 3.
        u8 v = o.value_map[r];
        if (v < 1 || v > 3 || seen[v]) throw Fail("value_map is not a permutation of 1-3");
        seen[v] = true;
        rank_of_value[v] = static_cast<u8>(r + 1);
    }
}

u8 FlagsByte(const TripleWriteOptions& o, bool dynamic) {
    u8 flags = dynamic ? 0x02 : 0x00;
    // A negative evasion sets no bit. Otherwise 0x08 says that it is given and 0x04 carries it: a
    // DynamicLoad base with evasion 1 gets 0x0E.
    if (o.evasion >= 0) flags |= 0x08 | (o.evasion ? 0x04 : 0);
    return flags;
}

void BuildCompleteDirect(const Source& src, const Encoder& enc, u64 positions, const TripleWriteOptions& o, Bytes* file,
                         TripleFileLayout* lay) {
    if (positions == 0 || positions >= HEAP_SPAN) throw Fail("CompleteDirect needs 1 to 2^30-1 positions");
    if (o.block_length == 0) throw Fail("block length 0");
    // Zero selects the first position after the base. Any other choice must also lie outside the
    // base and fit the 30 position bits of a key.
    u32 padding = o.padding_position ? o.padding_position : static_cast<u32>(positions);
    if (padding < positions || padding > LAST_IN_HEAP) throw Fail("padding position inside the base");
    Budget budget{o.block_length, nullptr};
    std::vector<Canal> blocks = GreedyCanals(enc, positions, budget);
    u64 data_bytes = blocks.size() * o.block_length;
    if (data_bytes > 0xFFFFFFFFULL) throw Fail("data too large");
    file->u32_(static_cast<u32>(data_bytes));
    file->u32_(padding);
    file->u16_(o.block_length);
    file->u16_(0);
    // One key per block, all ahead of the data. The file header takes 4 bytes and the words above
    // 12, so the data starts at 16 + 4 * blocks.
    for (auto& b : blocks) {
        file->u32_(b.key);
        lay->cd_keys.push_back(b.key);
    }
    lay->cd_data_at = file->size();
    for (auto& b : blocks) {
        // Each block is filled with zeros to the full length, so block i is found at cd_data_at +
        // i * block_length without an offset table.
        std::vector<u8> data(o.block_length, 0);
        std::memcpy(data.data(), b.bytes.data(), b.bytes.size());
        file->raw(data.data(), data.size());
    }
    lay->cd_blocks = static_cast<u32>(blocks.size());
    lay->cd_block_length = o.block_length;
    lay->cd_padding = padding;
}

void BuildDynamic(Source src, const Encoder& enc_proto, u64 positions, const TripleWriteOptions& o, Bytes* file,
                  TripleFileLayout* lay) {
    if (positions == 0) throw Fail("no positions");
    // An exact multiple of 2^30 gets one more heap without positions: 2^30 itself gives 2 heaps.
    // The empty heap is skipped while encoding but still gets a table with a block count of 0.
    u64 heaps = (positions >> 30) + 1;
    if (heaps > 8) throw Fail("more than 8 heaps");
    file->raw(DYNAMIC_WATERMARK, 4);
    file->u16_(CANAL_BYTES);
    file->u8_(18);
    file->u8_(static_cast<u8>(heaps));
    file->u32_(0);

    std::vector<std::vector<Block>> all_blocks(heaps);
    std::vector<PrefixCode> codes(heaps);
    lay->heaps.resize(heaps);
    for (u64 h = 0; h < heaps; h++) {
        TripleHeapLayout& hl = lay->heaps[h];
        hl.first = h * HEAP_SPAN;
        hl.positions = std::min(HEAP_SPAN, positions - hl.first);
        hl.coded = (o.coded_heaps >> h) & 1;
        if (hl.positions == 0) continue;
        // src is this function's own copy, so its base can be moved from heap to heap. The encoder
        // copy must be pointed at it, or it would go on reading the caller's source, which stays
        // at base 0.
        src.base = hl.first;
        Encoder enc = enc_proto;
        enc.src = &src;
        const PrefixCode* code = nullptr;
        if (hl.coded) {
            // Byte frequencies of the plain canals choose the code; the coded canals are then cut anew.
            u64 freq[256] = {0};
            for (auto& c : GreedyCanals(enc, hl.positions, Budget{CANAL_BYTES, nullptr}))
                for (u8 b : c.bytes) freq[b]++;
            codes[h] = BuildPrefixCode(freq);
            code = &codes[h];
            hl.code_table = code->table;
        }
        // The unit of the limit changes with the code: 512 bits when coded, 64 bytes when plain.
        Budget budget{code ? CANAL_BITS : CANAL_BYTES, code};
        std::vector<Canal> canals = GreedyCanals(enc, hl.positions, budget);
        if (hl.positions == HEAP_SPAN) FillLastBlock(enc, budget, &canals);
        for (size_t first = 0; first < canals.size(); first += TRIPLE_CANALS_PER_BLOCK) {
            size_t count = std::min<size_t>(TRIPLE_CANALS_PER_BLOCK, canals.size() - first);
            // Only the last block of a heap can be partial, so trimming never touches the others.
            bool partial = count < TRIPLE_CANALS_PER_BLOCK;
            all_blocks[h].push_back(
                BuildBlock(canals, first, count, code, o.trimmed_index && partial, o.reversed_placement));
            hl.keys.push_back(canals[first].key);
        }
    }

    // Heap tables, with block offsets filled in once the blocks are placed.
    for (u64 h = 0; h < heaps; h++) {
        TripleHeapLayout& hl = lay->heaps[h];
        u32 n = static_cast<u32>(all_blocks[h].size());
        hl.offset = file->size();
        // The block count shares its word with the flag for a coded heap: 3 blocks of a coded heap
        // give 0x10000003.
        file->u32_(n | (hl.coded ? 1u << 28 : 0));
        hl.keys_at = file->size();
        for (u32 k : hl.keys) file->u32_(k);
        hl.offsets_at = file->size();
        // These zeros hold the place of the offsets; blocks come after the tables of all heaps, so
        // their positions are not known yet.
        for (u32 j = 0; j < n; j++) file->u32_(0);
        if (hl.coded) {
            hl.code_watermark_at = file->size();
            file->raw(CODE_WATERMARK, 4);
            hl.code_words_at = file->size();
            file->u32_(static_cast<u32>(hl.code_table.size()));
            hl.code_table_at = file->size();
            for (u32 w : hl.code_table) file->u32_(w);
        }
    }
    std::vector<std::pair<u64, u32>> order;  // (heap, block) in file order
    for (u64 h = 0; h < heaps; h++)
        for (u32 j = 0; j < all_blocks[h].size(); j++) order.push_back({h, j});
    // Turns round only the order of the blocks in the file. Keys and offsets stay in position
    // order, so a reader has to go by the offset table.
    if (o.reversed_placement) std::reverse(order.begin(), order.end());
    for (auto& hb : order) {
        Block& b = all_blocks[hb.first][hb.second];
        TripleHeapLayout& hl = lay->heaps[hb.first];
        if (file->size() > 0xFFFFFFFFULL) throw Fail("file offsets pass 32 bits");
        b.layout.offset = file->size();
        // hb.second is the block's number within its heap, so the offset lands beside its key
        // whatever order the blocks are written in.
        file->put32(hl.offsets_at + 4 * hb.second, static_cast<u32>(b.layout.offset));
        file->raw(BLOCK_WATERMARK, 4);
        file->u32_(b.layout.index_words);
        file->u32_(b.layout.data_bytes);
        for (u32 w : b.index) file->u32_(w);
        file->raw(b.data.data(), b.data.size());
    }
    for (u64 h = 0; h < heaps; h++) {
        TripleHeapLayout& hl = lay->heaps[h];
        for (auto& b : all_blocks[h]) {
            // Runs after all blocks are placed, because layout.offset is set only then, and in
            // block order, so block_offsets matches keys entry by entry.
            hl.block_offsets.push_back(static_cast<u32>(b.layout.offset));
            hl.blocks.push_back(std::move(b.layout));
        }
    }
}

char DefaultDigit(const std::string& name) { return name.size() <= 2 ? '0' : name.size() == 3 ? '3' : '2'; }

}  // namespace

// ---- Value sources ----
TripleValueFn TripleValuesFromVector(std::vector<u8> values) {
    // The run end is left alone, so RankAt takes one index at a time and Run joins equal
    // neighbours. An index past the vector gives 0, which RankAt rejects.
    return [values = std::move(values)](u64 i, u64*) -> u8 { return i < values.size() ? values[i] : 0; };
}

TripleValueFn TripleValuesInRuns(u64 run_length, u64 seed, bool spikes) {
    if (run_length == 0) run_length = 1;
    return [=](u64 i, u64* until) -> u8 {
        u64 run = i / run_length, start = run * run_length, end = start + run_length;
        // The value depends only on the seed and the run number, so any index can be asked for in
        // any order. Neighbouring runs may draw the same value and then merge into a longer one.
        u64 h = Mix(seed ^ Mix(run));
        u8 v = static_cast<u8>(1 + h % 3);
        // A spike needs a position on either side, hence at least 3. In the run 20 to 29 it sits
        // at 25: index 22 reports its end as 25, and index 27 reports 30.
        if (spikes && run_length >= 3 && ((h >> 8) & 1)) {
            u64 spike = start + run_length / 2;
            if (i == spike) {
                *until = spike + 1;
                // The next value in the cycle 1, 2, 3, 1 always differs from v, so the spike
                // cannot merge with its run.
                return static_cast<u8>(v % 3 + 1);
            }
            if (i < spike) end = spike;
        }
        *until = end;
        return v;
    };
}

TripleValueFn TripleValuesConstant(u8 value) {
    return [value](u64, u64* until) -> u8 {
        *until = ~u64(0);
        return value;
    };
}

// ---- Names ----
u64 TripleWriterPositions(const std::string& name) {
    if (!ValidName(name)) return 0;
    u8 code[4] = {0, 0, 0, 0};
    u64 factor[4] = {1, 1, 1, 1};
    bool pawns = false;
    int file_pawn = -1;  // an I or J waiting for its i or j
    for (size_t j = 0; j < name.size(); j++) {
        Letter l{0, 0};
        LetterOf(name[j], &l);
        code[j] = l.code;
        factor[j] = l.factor;
        pawns |= l.code == 1 || l.code == 8 || l.code == 9;
        if (name[j] == 'I' || name[j] == 'J') file_pawn = static_cast<int>(j);
        if ((name[j] == 'i' || name[j] == 'j') && file_pawn >= 0) factor[file_pawn] = factor[j] = 24;
    }
    auto alike = [&](int a, int b) { return code[a] != 0 && code[a] == code[b]; };
    // Like men can swap places without giving a new position, so a group counts as a choice of
    // squares in its first factor and the rest become 1. The longest groups are tested first, or a
    // triple would be counted as pairs.
    if (alike(0, 1) && alike(1, 2) && alike(2, 3)) {
        factor[0] = Choose(factor[0], 4);
        factor[1] = factor[2] = factor[3] = 1;
    } else if (alike(0, 1) && alike(1, 2)) {
        factor[0] = Choose(factor[0], 3);
        factor[1] = factor[2] = 1;
    } else if (alike(1, 2) && alike(2, 3)) {
        factor[1] = Choose(factor[1], 3);
        factor[2] = factor[3] = 1;
    } else {
        // No three neighbours are alike here, so pairs cannot overlap and two pairs may both
        // apply. QQr without pawns gives 462 * 2016 * 64 = 59609088.
        for (int j = 0; j < 3; j++)
            if (alike(j, j + 1)) {
                factor[j] = Choose(factor[j], 2);
                factor[j + 1] = 1;
            }
    }
    return (pawns ? 1806 : 462) * factor[0] * factor[1] * factor[2] * factor[3];
}

std::string TripleWriterLongName(const std::string& name) {
    std::string out = "K";
    for (char c : name) {
        bool upper = c >= 'A' && c <= 'Z';
        // The case of a letter turns into a colour prefix and the letter itself becomes small: Qr
        // gives Kwqbr.
        out += upper ? 'w' : 'b';
        out += upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

std::string TripleWriterFileName(const std::string& name, const TripleWriteOptions& o) {
    std::string file = o.lower_prefix ? "triple" : "TRIPLE";
    // A digit in the options wins over the one chosen by the number of letters. By default Qr in
    // the short form becomes TRIPLE0.Qr and QRr becomes TRIPLE3.QRr.
    file += o.digit ? o.digit : DefaultDigit(name);
    file += '.';
    file += o.name_form == TripleNameForm::Long ? TripleWriterLongName(name) : name;
    return file;
}

// ---- Files ----
bool WriteTripleBase(const std::string& dir, const std::string& name, u64 positions, const TripleValueFn& values,
                     const TripleWriteOptions& o, TripleFileLayout* layout) {
    TripleFileLayout local;
    // A null layout is replaced by a local one, so the code below can fill it freely; the error
    // text is then lost and only the false result remains.
    TripleFileLayout* lay = layout ? layout : &local;
    *lay = TripleFileLayout();
    try {
        if (o.format == TripleFormat::Constant) {
            // For a constant base the value at index 0 stands for all of them; no other index is
            // asked for.
            u64 until = 1;
            u8 v = values(0, &until);
            if (v < 1 || v > 3) throw Fail("value outside 1-3 at index 0");
            return WriteTripleConstant(dir, name, v, o, layout);
        }
        Source src{&values, 0, {0, 0, 0, 0}};
        // Must run before anything is encoded, as it fills the ranks in src that the encoder reads
        // through its pointer.
        CheckOptions(name, o, src.rank_of_value);
        Encoder enc{&src, o.value_map, o.key_value};
        lay->name = name;
        lay->file_name = TripleWriterFileName(name, o);
        lay->path = dir + "/" + lay->file_name;
        lay->format = o.format;
        lay->positions = positions;
        bool dynamic = o.format == TripleFormat::DynamicLoad;
        Bytes file;
        // The header goes in first, so the sizes the builders note down are true file offsets.
        file.raw(o.value_map, 3);
        file.u8_(FlagsByte(o, dynamic));
        std::memcpy(lay->header, file.b.data(), 4);
        if (dynamic)
            BuildDynamic(src, enc, positions, o, &file, lay);
        else
            BuildCompleteDirect(src, enc, positions, o, &file, lay);
        lay->size = file.size();
        return WriteFile(lay->path, file.b, &lay->error);
    } catch (const Fail& f) {
        // The file is written only after its whole content was built, so a builder that throws
        // leaves any file at that path unchanged.
        lay->error = f.what();
        return false;
    }
}

bool WriteTripleConstant(const std::string& dir, const std::string& name, u8 value, const TripleWriteOptions& o,
                         TripleFileLayout* layout) {
    TripleFileLayout local;
    TripleFileLayout* lay = layout ? layout : &local;
    *lay = TripleFileLayout();
    if (!ValidName(name) || value < 1 || value > 3) {
        lay->error = "bad name or value";
        return false;
    }
    lay->name = name;
    lay->file_name = TripleWriterFileName(name, o);
    lay->path = dir + "/" + lay->file_name;
    lay->format = TripleFormat::Constant;
    // No caller count is available here, so it is worked out from the name; the file itself is
    // just the 4 header bytes.
    lay->positions = TripleWriterPositions(name);
    lay->header[0] = value;
    std::vector<u8> bytes(lay->header, lay->header + 4);
    lay->size = bytes.size();
    return WriteFile(lay->path, bytes, &lay->error);
}

// ---- BLOCK_TRIPLE.INDEX ----
TripleIndexRecord TripleIndexShort(const std::string& name) {
    TripleIndexRecord r;
    r.kind = TripleIndexRecord::Kind::Short;
    r.name = name;
    return r;
}

TripleIndexRecord TripleIndexConstant(const std::string& name, u8 value, u8 flags) {
    TripleIndexRecord r;
    r.kind = TripleIndexRecord::Kind::Constant;
    r.name = name;
    r.header[0] = value;
    r.header[3] = flags;
    return r;
}

bool TripleIndexDynamic(const TripleFileLayout& base, TripleIndexRecord* r) {
    // Only a DynamicLoad base has the heap tables that this record copies.
    if (base.format != TripleFormat::DynamicLoad) return false;
    *r = TripleIndexRecord();
    r->kind = TripleIndexRecord::Kind::Dynamic;
    r->name = base.name;
    std::memcpy(r->header, base.header, 4);
    for (auto& h : base.heaps) {
        // The record has room for keys and offsets but not for a code table, so a coded heap is
        // refused. *r may by then hold the heaps before it.
        if (h.coded) return false;
        r->heap_keys.push_back(h.keys);
        r->heap_offsets.push_back(h.block_offsets);
    }
    return true;
}

TripleIndexRecord TripleIndexRaw(std::vector<u8> bytes) {
    TripleIndexRecord r;
    r.kind = TripleIndexRecord::Kind::Raw;
    r.raw = std::move(bytes);
    return r;
}

bool WriteTripleBlockIndex(const std::string& dir, const std::vector<TripleIndexRecord>& records,
                           TripleIndexLayout* layout, const std::string& file_name) {
    TripleIndexLayout local;
    TripleIndexLayout* lay = layout ? layout : &local;
    *lay = TripleIndexLayout();
    lay->path = dir + "/" + file_name;
    Bytes file;
    using Kind = TripleIndexRecord::Kind;
    for (const auto& r : records) {
        TripleIndexRecordLayout rl;
        rl.offset = file.size();
        // Raw bytes go in unchecked and without a watermark, which allows damaged or unusual
        // records; only their start and end are noted.
        if (r.kind == Kind::Raw) {
            file.raw(r.raw.data(), r.raw.size());
            rl.end = file.size();
            lay->records.push_back(rl);
            continue;
        }
        bool short_name = r.kind == Kind::Short;
        // Names of up to two letters must use the short kind and longer ones must not. A zero
        // second header byte marks a constant, so a dynamic record may not have it, and its heap
        // count must fit one byte.
        if (!ValidName(r.name) || (r.name.size() <= 2) != short_name ||
            (r.kind == Kind::Dynamic &&
             (r.header[1] == 0 || r.heap_keys.size() != r.heap_offsets.size() || r.heap_keys.size() > 255))) {
            lay->error = "bad record for " + r.name;
            return false;
        }
        file.raw(INDEX_WATERMARK, 4);
        rl.name_at = file.size();
        u8 name[4] = {0, 0, 0, 0};
        // ValidName has limited the name to 4 letters, so it fits; shorter ones keep their zero
        // padding.
        std::memcpy(name, r.name.data(), r.name.size());
        file.raw(name, 4);
        if (!short_name) {
            rl.header_at = file.size();
            u8 header[4];
            std::memcpy(header, r.header, 4);
            // Forced to zero whatever the caller set, since this byte tells a constant from a
            // record with heap tables.
            if (r.kind == Kind::Constant) header[1] = 0;
            file.raw(header, 4);
        }
        if (r.kind == Kind::Dynamic) {
            rl.heap_word_at = file.size();
            // The top byte is the number of heaps and the lower 24 bits come from the record: 2
            // heaps and a low part of 0 give 0x02000000.
            file.u32_((static_cast<u32>(r.heap_keys.size()) << 24) | (r.heap_word_low & 0xFFFFFF));
            for (size_t h = 0; h < r.heap_keys.size(); h++) {
                // One count word serves both lists, so a difference in length would shift all that
                // follows. Nothing has reached the disk yet at this point.
                if (r.heap_keys[h].size() != r.heap_offsets[h].size()) {
                    lay->error = "heap keys and offsets differ in count";
                    return false;
                }
                rl.heap_at.push_back(file.size());
                file.u32_(static_cast<u32>(r.heap_keys[h].size()));
                for (u32 k : r.heap_keys[h]) file.u32_(k);
                for (u32 k : r.heap_offsets[h]) file.u32_(k);
            }
        }
        rl.end = file.size();
        lay->records.push_back(rl);
    }
    lay->size = file.size();
    return WriteFile(lay->path, file.b, &lay->error);
}
