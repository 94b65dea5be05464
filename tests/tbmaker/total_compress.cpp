// Test-only compressor for total-base pieces (see total_compress.h for the stages).
#include "tests/tbmaker/total_compress.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace tbmaker {

namespace {

// Squeezes a piece of bytes through four stages and refuses input that has no encoded form.
// TotalCompressPiece drives the chain, each stage reading the vector that the stage before it
// filled. The order matters: the rotation sort brings equal bytes together, move-to-front turns
// those groups into small indexes and run digits, and the skewed counts that result give the
// Huffman stage short codes. Both run-length steps share AppendDigits and differ in the two byte
// values used as digits. No state outlives a call, and refusals are reported by a false return.
constexpr int BYTE_VALUES = 256;
constexpr uint32_t MAX_TABLE_ENTRIES = 255;  // the table size is one byte
constexpr uint32_t MAX_CODE_WORDS = 255;     // the pair count is one byte

// The reason is optional: a null why drops the text, so callers can fail without testing the
// pointer themselves.
void Fail(std::string* why, const char* text) {
    if (why) *why = text;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; i++) out->push_back(uint8_t(v >> (8 * i)));
}

// value >= 0 in bijective base 2, least significant digit first: digit one then digit two.
void AppendDigits(std::vector<uint8_t>* out, uint32_t value, uint8_t one, uint8_t two) {
    // Zero writes nothing, which is how a run of one costs no digits. Example: 5 is odd, so digit
    // one and (5 - 1) / 2 = 2 remains; 2 gives digit two and 0 remains; read back, 1 + 2 * 2 = 5.
    while (value > 0) {
        if (value & 1) {
            out->push_back(one);
            value = (value - 1) >> 1;
        } else {
            out->push_back(two);
            value = (value - 2) >> 1;
        }
    }
}

// Least significant bit first, as the decoder reads.
struct BitWriter {
    std::vector<uint8_t>* out;
    uint64_t bits = 0;
    int count = 0;
    // The value must have no bits set at or above length, or they would spill into the next code.
    // Fewer than 8 bits are pending on entry, so with codes of at most 24 bits the 64-bit buffer
    // never overflows.
    void Put(uint32_t value, int length) {
        bits |= uint64_t(value) << count;
        count += length;
        while (count >= 8) {
            out->push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // Pads a partial last byte with zero bits and resets the buffer, so the writer can be used
    // again from a byte boundary.
    void Flush() {
        if (count > 0) out->push_back(uint8_t(bits));
        bits = 0;
        count = 0;
    }
};

// Mirrors the low bits of a code: 6 with length 3 is 110 and becomes 011, which is 3.
uint32_t ReverseBits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; i++) r |= ((code >> i) & 1) << (length - 1 - i);
    return r;
}

// Huffman code lengths of the symbols with a nonzero count; ties broken by node number so the result
// is the same on every machine.
void HuffmanLengths(const uint64_t* counts, uint8_t* lengths) {
    std::vector<uint64_t> weight;
    std::vector<int> parent;
    std::vector<int> symbol_node(BYTE_VALUES, -1);
    // Pairs compare by weight and then by node number, and node numbers are unique, so no two heap
    // items tie.
    typedef std::pair<uint64_t, int> Item;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (int s = 0; s < BYTE_VALUES; s++) {
        lengths[s] = 0;
        if (!counts[s]) continue;
        symbol_node[s] = int(weight.size());
        heap.push(Item(counts[s], int(weight.size())));
        weight.push_back(counts[s]);
        parent.push_back(-1);
    }
    while (heap.size() > 1) {
        Item a = heap.top();
        heap.pop();
        Item b = heap.top();
        heap.pop();
        int node = int(weight.size());
        weight.push_back(a.first + b.first);
        // A merged node has no parent until it is merged itself; the final root keeps -1, which
        // ends the depth walk below.
        parent.push_back(-1);
        parent[a.second] = node;
        parent[b.second] = node;
        heap.push(Item(a.first + b.first, node));
    }
    for (int s = 0; s < BYTE_VALUES; s++) {
        if (symbol_node[s] < 0) continue;
        int depth = 0;
        for (int n = symbol_node[s]; parent[n] >= 0; n = parent[n]) depth++;
        // A lone symbol is its own root and would get depth 0, so HuffmanEncode handles that case
        // without calling this.
        lengths[s] = uint8_t(depth);
    }
}

// A complete code as deep as 24 bits allows: a chain of lengths 1..m for the most frequent symbols,
// the other r symbols balanced below the chain's last branch (m largest with 2 <= r <= 2^(24 - m)).
void DeepLengths(const uint64_t* counts, uint8_t* lengths) {
    std::vector<int> ranked;
    for (int s = 0; s < BYTE_VALUES; s++)
        if (counts[s]) ranked.push_back(s);
    // The stable sort leaves equal counts in rising symbol order, so the lengths do not depend on
    // the library's sort.
    std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) { return counts[a] > counts[b]; });
    const int n = int(ranked.size());
    int m = 0;
    while (m + 1 < HUFFMAN_MAX_CODE_LENGTH && n - (m + 1) >= 2 &&
           uint64_t(n - (m + 1)) <= (uint64_t(1) << (HUFFMAN_MAX_CODE_LENGTH - (m + 1))))
        m++;
    for (int i = 0; i < m; i++) lengths[ranked[i]] = uint8_t(i + 1);
    const int rest = n - m;
    int d = 0;
    while ((2 << d) <= rest) d++;       // 2^d <= rest < 2^(d+1)
    // With rest = 5, d is 2 and split is 1: three leaves stay at depth 2 and the fourth splits
    // into two at depth 3.
    const int split = rest - (1 << d);  // leaves at depth d that split in two
    for (int i = 0; i < rest; i++) lengths[ranked[m + i]] = uint8_t(m + (i < (1 << d) - split ? d : d + 1));
}

}  // namespace

bool ByteRunEncode(const uint8_t* in, size_t length, std::vector<uint8_t>* out, bool use_runs) {
    // The whole input is checked before out is cleared, so a refusal leaves out as it was.
    for (size_t i = 0; i < length; i++)
        if (in[i] == BYTE_RUN_DIGIT_1 || in[i] == BYTE_RUN_DIGIT_2) return false;
    out->clear();
    for (size_t i = 0; i < length;) {
        size_t j = i + 1;
        if (use_runs)
            while (j < length && in[j] == in[i]) j++;
        // Digits come before their byte: four bytes 7 become 251 251 7, since 3 is digit one
        // twice. A run of m never takes more than m bytes, so this stage cannot lengthen the
        // piece. Without runs the count is 0 and nothing is written here.
        AppendDigits(out, uint32_t(j - i - 1), BYTE_RUN_DIGIT_1, BYTE_RUN_DIGIT_2);
        out->push_back(in[i]);
        i = j;
    }
    return true;
}

// For "banana" the sorted rotations end in "nnbaaa" and the unrotated text is row 3. Empty input
// gives an empty column and origin 0.
void BwtEncode(const std::vector<uint8_t>& in, std::vector<uint8_t>* last_column, uint32_t* origin) {
    const size_t n = in.size();
    last_column->assign(n, 0);
    *origin = 0;
    if (n == 0) return;

    // Sort the rotations by prefix doubling with counting sorts: p holds rotation starts in order,
    // c the class of each start over the first 2^h bytes.
    std::vector<uint32_t> p(n), c(n), pn(n), cn(n), count(std::max<size_t>(n, BYTE_VALUES), 0);
    for (size_t i = 0; i < n; i++) count[in[i]]++;
    for (int b = 1; b < BYTE_VALUES; b++) count[b] += count[b - 1];
    // Prefix sums make each count the end of its bucket; filling from the back keeps equal keys in
    // their earlier order.
    for (size_t i = n; i-- > 0;) p[--count[in[i]]] = uint32_t(i);
    uint32_t classes = 1;
    c[p[0]] = 0;
    for (size_t i = 1; i < n; i++) {
        if (in[p[i]] != in[p[i - 1]]) classes++;
        c[p[i]] = classes - 1;
    }
    // Stops early once every rotation has its own class. A repeating text such as "abab" never
    // gets there, so h < n ends the loop; rotations still tied are identical and their order does
    // not change the last column.
    for (size_t h = 1; h < n && classes < n; h <<= 1) {
        // Moving each start back by h yields the starts ordered by their second half, because p is
        // already sorted on h bytes. Adding n first keeps the unsigned subtraction from wrapping.
        for (size_t i = 0; i < n; i++) pn[i] = uint32_t((p[i] + n - h % n) % n);
        std::fill(count.begin(), count.begin() + classes, 0);
        for (size_t i = 0; i < n; i++) count[c[pn[i]]]++;
        for (uint32_t k = 1; k < classes; k++) count[k] += count[k - 1];
        // This sort by first half must be stable: it preserves the second-half order within each
        // class, which together gives the order over 2h bytes.
        for (size_t i = n; i-- > 0;) p[--count[c[pn[i]]]] = pn[i];
        cn[p[0]] = 0;
        classes = 1;
        for (size_t i = 1; i < n; i++) {
            // A rotation's new class depends on the old classes of both halves, so c must stay
            // unchanged until the loop ends; the new classes go to cn and are swapped in
            // afterwards.
            std::pair<uint32_t, uint32_t> cur(c[p[i]], c[(p[i] + h) % n]);
            std::pair<uint32_t, uint32_t> prev(c[p[i - 1]], c[(p[i - 1] + h) % n]);
            if (cur != prev) classes++;
            cn[p[i]] = classes - 1;
        }
        c.swap(cn);
    }
    for (size_t i = 0; i < n; i++) {
        (*last_column)[i] = in[(p[i] + n - 1) % n];
        // The row where start 0 landed is what lets a decoder find the beginning of the text.
        if (p[i] == 0) *origin = uint32_t(i);
    }
}

// Example: "aaab" gives 2 a b 253 253 1 with leading digits, and 2 a b 0 254 1 without them. Empty
// input gives the single byte 0. After a refusal for an index, out holds a partial stream.
bool MtfEncode(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, bool leading_digits, std::string* why) {
    // Table: the symbols in order of first appearance, so the first run's symbol is in front.
    std::vector<uint8_t> table;
    bool seen[BYTE_VALUES] = {};
    for (uint8_t b : in)
        if (!seen[b]) {
            seen[b] = true;
            table.push_back(b);
        }
    // All 256 byte values at once would make the size byte wrap to 0.
    if (table.size() > MAX_TABLE_ENTRIES) {
        Fail(why, "move-to-front table needs more than 255 entries");
        return false;
    }
    out->clear();
    out->push_back(uint8_t(table.size()));
    // The table is copied out before coding starts, since the loop below reorders it.
    out->insert(out->end(), table.begin(), table.end());
    for (size_t i = 0; i < in.size();) {
        size_t j = i + 1;
        while (j < in.size() && in[j] == in[i]) j++;
        const uint32_t run = uint32_t(j - i);
        const size_t at = size_t(std::find(table.begin(), table.end(), in[i]) - table.begin());
        if (i == 0 && leading_digits) {
            // The pending count starts at 0: the digits alone give the run of the front symbol.
            AppendDigits(out, run, MTF_RUN_DIGIT_1, MTF_RUN_DIGIT_2);
        } else {
            // A table of 254 or 255 symbols passes the size check but ends here: its 254th symbol
            // first appears at index 253.
            if (at == MTF_RUN_DIGIT_1 || at == MTF_RUN_DIGIT_2) {
                Fail(why, "move-to-front index 253 or 254 needed");
                return false;
            }
            out->push_back(uint8_t(at));
            AppendDigits(out, run - 1, MTF_RUN_DIGIT_1, MTF_RUN_DIGIT_2);
            // Moves the symbol to the front and shifts those before it back by one. Unseen symbols
            // stay behind the seen ones in their original order.
            std::rotate(table.begin(), table.begin() + at, table.begin() + at + 1);
        }
        i = j;
    }
    return true;
}

// All refusals happen before the first write, so out is unchanged on failure. Existing content of
// out is kept and the block goes after it.
bool HuffmanEncode(const std::vector<uint8_t>& symbols, std::vector<uint8_t>* out, const TotalCompressOptions& options,
                   TotalPieceInfo* info, std::string* why) {
    uint64_t counts[BYTE_VALUES] = {};
    for (uint8_t s : symbols) counts[s]++;
    uint8_t lengths[BYTE_VALUES] = {};
    int used = 0;
    for (int s = 0; s < BYTE_VALUES; s++) used += counts[s] != 0;

    if (options.forced_code_lengths) {
        uint64_t kraft = 0;  // in units of 2^-24
        for (int s = 0; s < BYTE_VALUES; s++) {
            const int len = options.forced_code_lengths[s];
            if (len > HUFFMAN_MAX_CODE_LENGTH) {
                Fail(why, "code length above 24");
                return false;
            }
            if (counts[s] && len == 0) {
                Fail(why, "a symbol of the stream has no forced code length");
                return false;
            }
            // A length of 1 uses half the code space, 2^23 units, and a length of 24 uses one.
            // Sums below 2^24 are accepted, so forced codes may be incomplete.
            if (len) kraft += uint64_t(1) << (HUFFMAN_MAX_CODE_LENGTH - len);
            lengths[s] = uint8_t(len);
        }
        if (kraft > (uint64_t(1) << HUFFMAN_MAX_CODE_LENGTH)) {
            Fail(why, "forced code lengths break Kraft's inequality");
            return false;
        }
    } else if (options.deep_codes && used > 2) {
        DeepLengths(counts, lengths);
    } else if (used == 1) {
        // A lone symbol still needs a one-bit code: a length of 0 would not read as a leaf.
        for (int s = 0; s < BYTE_VALUES; s++)
            if (counts[s]) lengths[s] = 1;
    } else if (used > 1) {
        const int limit = std::min(std::max(options.max_code_length, 1), HUFFMAN_MAX_CODE_LENGTH);
        // From a limit of 8 upward, all 256 byte values fit, so just smaller limits need the test.
        if (limit < 8 && used > (1 << limit)) {
            Fail(why, "too many symbols for the code length limit");
            return false;
        }
        uint64_t scaled[BYTE_VALUES];
        std::copy(counts, counts + BYTE_VALUES, scaled);
        for (;;) {
            HuffmanLengths(scaled, lengths);
            if (*std::max_element(lengths, lengths + BYTE_VALUES) <= limit) break;
            // Flatten the counts and try again until the deepest code fits; equal counts give a
            // balanced code, which fits since there are at most 2^limit symbols.
            bool changed = false;
            for (int s = 0; s < BYTE_VALUES; s++) {
                if (!scaled[s]) continue;
                // Halving narrows the spread while the added 1 keeps used symbols above zero: 5
                // goes to 3, then 2, and stays at 2. Counts of 1 and 2 no longer move, so when
                // nothing changes they are all set to 1, which guarantees an exit.
                const uint64_t flat = 1 + scaled[s] / 2;
                changed |= flat != scaled[s];
                scaled[s] = flat;
            }
            if (!changed)
                for (int s = 0; s < BYTE_VALUES; s++)
                    if (scaled[s]) scaled[s] = 1;
        }
    }

    std::vector<int> coded;
    for (int s = 0; s < BYTE_VALUES; s++)
        if (lengths[s]) coded.push_back(s);
    if (coded.size() > MAX_CODE_WORDS) {
        Fail(why, "more than 255 code words needed");
        return false;
    }

    // Canonical codes (first bit most significant), stored reversed so the first bit is bit 0.
    std::vector<int> by_length(coded);
    // Equal lengths keep rising symbol order, so the code words follow from the lengths alone,
    // whatever order the pairs are later written in.
    std::stable_sort(by_length.begin(), by_length.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    uint32_t words[BYTE_VALUES] = {};
    uint32_t code = 0;
    int previous = by_length.empty() ? 0 : lengths[by_length[0]];
    for (int s : by_length) {
        // Lengths 1, 2, 2 give the codes 0, 10, 11: after 0 the counter is 1, and the shift makes
        // it 2. Starting previous at the shortest length makes the first shift zero.
        code <<= lengths[s] - previous;
        previous = lengths[s];
        words[s] = ReverseBits(code, lengths[s]);
        code++;
    }

    std::vector<int> order(coded);
    if (options.pair_shuffle_seed) {
        uint32_t state = options.pair_shuffle_seed;
        for (size_t i = order.size(); i > 1; i--) {
            // The unsigned arithmetic wraps, so a seed gives the same order everywhere. The index
            // skips the low 8 bits because the low bits of such a generator repeat quickly.
            state = state * 1664525u + 1013904223u;
            std::swap(order[i - 1], order[(state >> 8) % i]);
        }
    }

    PutU32(out, uint32_t(symbols.size()));
    out->push_back(uint8_t(order.size()));
    out->push_back(0);
    out->push_back(0);
    for (int s : order) {
        out->push_back(uint8_t(s));
        out->push_back(lengths[s]);
    }
    BitWriter writer{out};
    // Code words must follow the same order as the pairs, as nothing else ties a word to its
    // symbol.
    for (int s : order) writer.Put(words[s], lengths[s]);
    writer.Flush();
    // Taken after the flush, so it names the whole byte where the symbols start. It counts from
    // the beginning of out, including the origin that TotalCompressPiece has already put there.
    const size_t symbols_offset = out->size();
    for (uint8_t s : symbols) writer.Put(words[s], lengths[s]);
    writer.Flush();
    if (info) {
        info->symbol_count = uint32_t(symbols.size());
        info->code_count = uint32_t(order.size());
        info->symbols_offset = uint32_t(symbols_offset);
    }
    return true;
}

bool TotalCompressPiece(const uint8_t* piece, size_t length, std::vector<uint8_t>* out,
                        const TotalCompressOptions& options, TotalPieceInfo* info, std::string* why) {
    if (length > TOTAL_PIECE_BYTES) {
        Fail(why, "piece longer than 65536 bytes");
        return false;
    }
    std::vector<uint8_t> runs;
    if (!ByteRunEncode(piece, length, &runs, options.byte_runs)) {
        Fail(why, "piece holds byte 251 or 252");
        return false;
    }
    std::vector<uint8_t> last;
    uint32_t origin = 0;
    BwtEncode(runs, &last, &origin);
    std::vector<uint8_t> mtf;
    if (!MtfEncode(last, &mtf, options.leading_digits, why)) return false;
    // This stage can grow its input, since the table and its size byte are added, so the limit on
    // the piece does not cover it.
    if (mtf.size() > TOTAL_PIECE_BYTES) {
        Fail(why, "move-to-front stream longer than 65536 bytes");
        return false;
    }
    out->clear();
    PutU32(out, origin);
    // Collected locally so that the caller's info stays untouched when the Huffman stage refuses.
    // By then out has already been cleared and holds the origin, so its content has no use after a
    // failure.
    TotalPieceInfo local;
    if (!HuffmanEncode(mtf, out, options, &local, why)) return false;
    local.origin = origin;
    local.run_bytes = uint32_t(runs.size());
    if (info) *info = local;
    return true;
}

}  // namespace tbmaker
