// The triple-base probe: the small search over captures and evasions with its hash, the lookup of a
// position index in a base, the block index walk and the run-code decoder.
#include <cstring>

#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "tablebases/index.h"
#include "tablebases/tablebases.h"
#include "tablebases/triple/triple.h"

// Answers win, draw or loss for the side to move, as 1, 0 or -1, from the triple bases. A
// recursive search plays evasions or captures, negates what it learns about the positions after
// them and keeps the best; a failed probe fails the whole search unless a winning move came first.
// For a single position, the piece set selects a base and an index, a key search finds the block
// or canal that covers the index, and run lengths are decoded from there. Finished search results
// go into a hash table, which is bypassed while none is attached.
u64* triple_probe_hash;
u64 triple_probe_hash_mask;

namespace {

constexpr u64 HASH_VALUE_BITS = 15;  // the low 4 bits hold the result plus 1
constexpr int HASH_CHECK_SHIFT = 4;
constexpr int NODE_KEYS = 16;  // a node of the block index: 16 keys, then 16 child offsets
constexpr int BOTTOM_WORDS = 16;
constexpr int NODE_WORDS = 32;
// Data bytes under one entry of a node: a bottom entry owns a canal of 64 bytes, a middle entry 16
// of those (1024), a top entry 16 times that (16384).
constexpr u32 TOP_CANALS_BYTES = 16384, MIDDLE_CANALS_BYTES = 1024;

// Rank pairs other than a, by a.
constexpr u8 OTHER_RANKS[4][2] = {{0, 0}, {2, 3}, {1, 3}, {1, 2}};
constexpr u8 RUN_OTHER_SECOND = 0x40, RUN_SINGLE = 0x20, RUN_LENGTH = 0x1F, RUN_MORE = 0x80, RUN_EXTENSION = 0x7F;
constexpr int RUN_FIRST_SHIFT = 5, RUN_EXTENSION_BITS = 7;
constexpr int RUN_MAX_SHIFT = 40;  // extensions past this add nothing; a heap has 2^30 positions

constexpr u32 PREFIX_LEAF = 0x00FFFFFF;
constexpr u32 PREFIX_FIRST_LEVEL = 256;
constexpr int PREFIX_MAX_LENGTH = 16;

bool HashProbe(u64 key, int* value) {
    if (!triple_probe_hash) return false;
    const u64 e = __atomic_load_n(&triple_probe_hash[key & triple_probe_hash_mask], __ATOMIC_RELAXED);
    const int stored = int(e & HASH_VALUE_BITS);
    // The upper 60 bits must match the key, since different keys can share a slot; the low 4 bits
    // hold the result and are shifted out. Stored 0, 1 and 2 read back as -1, 0 and 1.
    if ((e ^ key) >> HASH_CHECK_SHIFT || stored > 2) return false;
    *value = stored - 1;
    return true;
}

void HashStore(u64 key, int value) {
    if (!triple_probe_hash) return;
    // Key bits and result share one 64-bit word, so a relaxed store cannot pair one position's key
    // with another's result. The previous entry of the slot is overwritten.
    __atomic_store_n(&triple_probe_hash[key & triple_probe_hash_mask], (key & ~HASH_VALUE_BITS) | u64(value + 1),
                     __ATOMIC_RELAXED);
}

void CountProbe(TripleBase* base) { __atomic_fetch_add(&base->probes, 1, __ATOMIC_RELAXED); }

// Bytes of a plain canal or block.
struct PlainBytes {
    const u8* bytes;
    int length;
    int at = 0;
    bool Next(u8* out) {
        if (at >= length) return false;
        *out = bytes[at++];
        return true;
    }
};

// Bytes of a prefix-coded canal.
struct CodedBytes {
    TripleBitStream stream;
    const u32* table;
    bool Next(u8* out) { return TripleDecodeByte(&stream, table, out); }
};

// The value of a rank; 0 for a value byte outside 1-3, which gives no answer.
int RankValue(const u8* value_map, int rank) {
    const int v = value_map[rank];
    return v >= TRIPLE_WIN && v <= TRIPLE_LOSS ? v : 0;
}

// Walks the runs until n, the distance still to go, drops below zero; a is the rank of the current
// run. A plain byte switches to another rank q for its length: from rank 1, 0x05 gives five
// positions of rank 2. If the bytes end first, the current rank holds for the rest. A negative n
// on entry gives the start value's rank.
template <class Source> int Decode(Source* in, i64 n, const u8* value_map, const u8* rank_of_value, int start_value) {
    if (start_value < TRIPLE_WIN || start_value > TRIPLE_LOSS) return 0;
    int a = rank_of_value[start_value];
    if (a < 1 || a > 3) return 0;
    u8 c;
    while (n >= 0 && in->Next(&c)) {
        const int q = OTHER_RANKS[a][(c & RUN_OTHER_SECOND) ? 1 : 0];
        // A single is one position of rank q inside a run of a, which then goes on: from rank 1,
        // 0x23 means one position of rank 2, then three of rank 1.
        if (c & RUN_SINGLE) {
            if (n == 0) return RankValue(value_map, q);
            n--;
        } else {
            a = q;
        }
        u64 length = c & RUN_LENGTH;
        int shift = RUN_FIRST_SHIFT;
        u8 last = c;
        // Extension bytes add 7 bits each above the first 5: 0x85 followed by 0x02 gives 5 + (2 <<
        // 5) = 69. Bytes past the shift limit are still consumed, so the next run starts at the
        // right byte.
        while ((last & RUN_MORE) && in->Next(&last)) {
            if (shift < RUN_MAX_SHIFT) length += u64(last & RUN_EXTENSION) << shift;
            shift += RUN_EXTENSION_BITS;
        }
        n -= i64(length);
    }
    return RankValue(value_map, a);
}

// Entry of a 16-key node: the last whose position is at most y.
int NodeEntry(const u32* node, u32 y) {
    int e = 8;
    for (int step = 4; step >= 1; step >>= 1) {
        const u32 k = node[e] >> 2;
        if (k < y)
            e += step;
        else if (k > y)
            e -= step;
    }
    // The last step can end one entry too high. Entry 0 is also the answer when y lies below the
    // first key.
    if ((node[e] >> 2) > y) e--;
    return e;
}

bool SearchProbe(Position* pos, int* value, bool weak, bool wait, int limit);

// Probes the position after a legal move from the mover's view; false when the probe fails, and
// *legal false (no probe) for an illegal move.
bool ProbeAfter(Position* pos, u32 move, int* value, bool* legal, bool weak, bool wait, int limit) {
    Make(pos, move);
    // The attack maps must be those of the new position before the king test reads them.
    AttackInfo(pos);
    *legal = !MoverKingAttacked(pos);
    bool ok = true;
    if (*legal) {
        int v = 0;
        ok = SearchProbe(pos, &v, weak, wait, limit - 1);
        *value = -v;
    }
    // Runs on every path, so the caller gets its position back after an illegal move or a failed
    // probe too.
    Undo(pos, move);
    return ok;
}

// limit falls by one per move, which bounds the recursion. A false result is never hashed, so the
// position can be tried again later.
bool SearchProbe(Position* pos, int* value, bool weak, bool wait, int limit) {
    // No castling rights; the side not to move is not in check.
    if (pos->ply->castling || limit <= 0) return false;
    const bool white = pos->white_to_move;
    if (white ? (pos->ply->attacks_white >> pos->black_king) & 1 : (pos->ply->attacks_black >> pos->white_king) & 1)
        return false;

    // Triple hash.
    const u64 key = pos->ply->key;
    if (HashProbe(key, value)) {
        pos->tb_hits++;
        return true;
    }

    MoveList list;
    int best = -1;
    // In check, with a base of the other side that says so: every evasion.
    if (InCheck(pos)) {
        const TripleBase* other = TripleFindForPosition(pos);
        // The evasions replace the position's own lookup here. With no legal evasion best is still
        // -1, so mate scores as a loss.
        if (other && other->evasion_search) {
            GenEvasions(pos, list, ~0ULL);
            for (u32* p = list; *p; p++) {
                int v;
                bool legal;
                if (!ProbeAfter(pos, *p & ENTRY_MOVE_BITS, &v, &legal, weak, wait, limit)) return false;
                if (!legal) continue;
                if (v > best) best = v;
                if (best == 1) break;
            }
            HashStore(key, best);
            *value = best;
            return true;
        }
    }

    // Captures (no knight promotions), then the position itself.
    GenCaptures(pos, list, ~0ULL);
    for (u32* p = list; *p; p++) {
        const u32 move = *p & ENTRY_MOVE_BITS;
        if (MoveKind(move) == KIND_PROMO_N) continue;
        int v;
        bool legal;
        // A capture that cannot be resolved might have been the best move, so the maximum over the
        // others is not returned.
        if (!ProbeAfter(pos, move, &v, &legal, weak, wait, limit)) return false;
        if (!legal) continue;
        if (v == 1) {
            HashStore(key, 1);
            *value = 1;
            return true;
        }
        if (v > best) best = v;
    }
    int own;
    if (!TripleProbe(pos, &own, weak, wait)) return false;
    // The base's value counts as one more candidate: a capture worth 0 lifts a position that the
    // base calls lost to a draw.
    if (own > best) best = own;
    HashStore(key, best);
    *value = best;
    return true;
}

}  // namespace

// entries must be a power of two, because entries - 1 serves as the index mask. The table stays
// the caller's memory; zero entries switch the hash off.
void TripleHashAttach(u64* table, u64 entries) {
    triple_probe_hash = entries ? table : nullptr;
    triple_probe_hash_mask = entries ? entries - 1 : 0;
}

void TripleHashForget() {
    if (triple_probe_hash) std::memset(triple_probe_hash, 0, (triple_probe_hash_mask + 1) * sizeof(u64));
}

bool TripleDecodeByte(TripleBitStream* s, const u32* table, u8* out) {
    const int bits = s->length * 8;
    if (s->bit >= bits) return false;
    // The next 16 bits, least significant first; zeros past the end.
    u32 window = 0;
    const int first = s->bit >> 3;
    // Three bytes are needed because a 16-bit window may start at bit 7 of a byte, and 7 + 16 = 23
    // bits.
    for (int k = 0; k < 3 && first + k < s->length; k++) window |= u32(s->bytes[first + k]) << (8 * k);
    window = (window >> (s->bit & 7)) & 0xFFFF;
    u32 e = table[window & 0xFF];
    // An entry with a zero top byte is no leaf but the number of a second-level table of 256
    // entries, indexed by the next 8 bits. In a leaf the top byte is the code length and the low
    // byte the output: 0x05000041 consumes 5 bits and yields 0x41.
    if (e <= PREFIX_LEAF) e = table[PREFIX_FIRST_LEVEL + (u64(e) << 8 | (window >> 8))];
    const int length = int(e >> 24);
    if (length == 0 || length > PREFIX_MAX_LENGTH) return false;
    *out = u8(e);
    s->bit += length;
    return true;
}

int TripleRunDecodeCoded(const u8* canal, i64 offset, const u8* value_map, const u8* rank_of_value, int start_value,
                         const u32* table) {
    CodedBytes in{{canal, TRIPLE_CANAL_BYTES, 0}, table};
    return Decode(&in, offset, value_map, rank_of_value, start_value);
}

int TripleRunDecode(const u8* canal, i64 offset, const u8* value_map, const u8* rank_of_value, int length,
                    int start_value, const u32* decode) {
    // The length argument applies to plain code only; a coded canal is taken as TRIPLE_CANAL_BYTES
    // long.
    if (decode) return TripleRunDecodeCoded(canal, offset, value_map, rank_of_value, start_value, decode);
    PlainBytes in{canal, length};
    return Decode(&in, offset, value_map, rank_of_value, start_value);
}

int TripleFindBlock(const u32* keys, int count, int size, int level, u64 x) {
    int d = 0;
    // The halving search reads up to index (4 << level) - 2, so a shorter array gets the linear
    // scan alone.
    if (level >= 0 && size >= (4 << level)) {
        d = (1 << (level + 1)) - 1;
        for (int s = level; s >= 0; s--) {
            const u64 k = keys[d] >> 2;
            if (k < x)
                d += 1 << s;
            else if (k > x)
                d -= 1 << s;
        }
    }
    while (d < size && (keys[d] >> 2) <= x) d++;
    d--;
    // Padding keys can match a large x, and an x below the first key leaves d at -1; both are
    // clamped to a real block.
    if (d >= count) d = count - 1;
    return d < 0 ? 0 : d;
}

bool TripleProbeBlock(TripleBase* base, int h, u32 y, u32 block, int* value, bool weak, bool wait) {
    TripleCacheSlot* slot = nullptr;
    const u8* data;
    const u32* index;
    if (!TripleCacheGetBlock(base, h, block, &slot, &data, &index, weak, wait)) return false;

    // Top, middle and bottom node; child offsets stay inside the block's index.
    int v = 0;
    const int g = NodeEntry(index, y);
    const u64 middle = index[NODE_KEYS + g];
    // A middle node's offset counts from the start of the index, a bottom node's from its middle
    // node. The sums are 64-bit, so a large offset cannot wrap around and pass the test.
    if (middle + NODE_WORDS <= TRIPLE_BLOCK_WORDS) {
        const int o = NodeEntry(index + middle, y);
        const u64 bottom = middle + index[middle + NODE_KEYS + o];
        if (bottom + BOTTOM_WORDS <= TRIPLE_BLOCK_WORDS) {
            const u32* node = index + bottom;
            int i = NodeEntry(node, y);
            // At the top position of a heap the search can land on padding keys, which share that
            // position; the walk back reaches the last key before them.
            if (y == TRIPLE_HEAP_MASK)
                while (i > 0 && (node[i] >> 2) == TRIPLE_HEAP_MASK) i--;
            const u32 key = node[i];
            // Entries g = 2, o = 3, i = 5 give byte 32768 + 3072 + 320 = 36160.
            const u8* canal = data + g * TOP_CANALS_BYTES + o * MIDDLE_CANALS_BYTES + i * TRIPLE_CANAL_BYTES;
            v = TripleRunDecode(canal, i64(y) - i64(key >> 2), base->value_map, base->rank_of_value, TRIPLE_CANAL_BYTES,
                                int(key & 3), base->heap_decode[h]);
        }
    }
    CountProbe(base);
    // The canal lies in the slot's buffer, so the slot is released after decoding, and also when
    // the offsets were rejected.
    TripleCacheRelease(slot);
    if (v == 0) return false;
    *value = v;
    return true;
}

bool TripleProbeDynamic(TripleBase* base, u64 x, int* value, bool weak, bool wait) {
    // The bits from 30 up select the heap and the low 30 bits the position inside it, which is
    // what the heap's keys hold.
    const u64 h = x >> TRIPLE_HEAP_SHIFT;
    if (h >= u64(TRIPLE_HEAPS) || base->heap_blocks[h] <= 0 || !base->heap_keys[h] || !base->heap_offsets[h])
        return false;
    const u32 y = u32(x & TRIPLE_HEAP_MASK);
    const int size = 2 << (base->heap_level[h] + 1);
    const int d = TripleFindBlock(base->heap_keys[h], base->heap_blocks[h], size, base->heap_level[h], y);
    return TripleProbeBlock(base, int(h), y, u32(d), value, weak, wait);
}

bool TripleProbeBase(TripleBase* base, u64 x, int* value, bool weak, bool wait) {
    // No second rank means that the whole base has one value, so the index is ignored and no block
    // is read.
    if (base->value_map[2] == 0) {
        const int v = RankValue(base->value_map, 1);
        if (v == 0) return false;
        *value = v;
        return true;
    }
    if (base->flags & TRIPLE_FLAG_DYNAMIC) return TripleProbeDynamic(base, x, value, weak, wait);
    if (!base->data || !base->keys || base->block_length <= 0) return false;
    const int blocks = base->data_bytes / base->block_length;
    const int d = TripleFindBlock(base->keys, blocks, base->key_max + 1, base->key_level, x);
    // The upper 30 bits are the block's first position and the low 2 bits its start value: key 401
    // is position 100 with value 1.
    const u32 key = base->keys[d];
    const int v = TripleRunDecode(base->data + u64(d) * u64(base->block_length), i64(x) - i64(key >> 2),
                                  base->value_map, base->rank_of_value, base->block_length, int(key & 3), nullptr);
    CountProbe(base);
    if (v == 0) return false;
    *value = v;
    return true;
}

// Finds the base for the same pieces with the other side to move, or null; the evasion test in
// SearchProbe reads its flag.
TripleBase* TripleFindForPosition(Position* pos) {
    TablebasePieces pieces;
    pieces.pair_choice = BlockedPairFirstChoice(pos);
    for (;;) {
        if (TablebaseCollectPieces(pos, &pieces)) {
            // The other side to move: the codes flipped when White is to move.
            u8 codes[TB_SLOTS];
            for (int j = 0; j < TB_SLOTS; j++)
                codes[j] = u8(pos->white_to_move ? TbFlipCode(pieces.codes[j]) : pieces.codes[j]);
            const i32 entry = triple_lookup[TbLookupKey(codes)];
            if (entry != -1) return &triple_registry[TbLookupIndex(entry)];
        }
        if (!BlockedPairNextChoice(&pieces)) return nullptr;
    }
}

bool TripleProbe(Position* pos, int* value, bool weak, bool wait) {
    // Two bare kings: a draw without a base.
    if (TablebaseBareKings(pos)) {
        *value = 0;
        pos->tb_hits++;
        return true;
    }
    TablebasePieces pieces;
    pieces.pair_choice = BlockedPairFirstChoice(pos);
    for (;;) {
        int registry_index;
        u64 x;
        if (TablebaseCollectPieces(pos, &pieces) && TripleIndex(&pieces, &registry_index, &x)) {
            int v;
            // Once a base and index are found, a failed lookup ends the probe; the remaining pair
            // choices are not tried. On success values 1, 2 and 3 become 1, 0 and -1.
            if (!TripleProbeBase(&triple_registry[registry_index], x, &v, weak, wait)) return false;
            *value = 2 - v;
            pos->tb_hits++;
            return true;
        }
        if (!BlockedPairNextChoice(&pieces)) return false;
    }
}

bool TripleProbeSearch(Position* pos, int* value, int weak, int wait) {
    return SearchProbe(pos, value, weak != 0, wait != 0, TRIPLE_SEARCH_PLIES);
}
