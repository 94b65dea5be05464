// Triple-base files: data file headers, DynamicLoad tables, the block index file, directory scans,
// BulkLoad and BulkDetach, the option handlers and the summary lines.
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tablebases/file_reader.h"
#include "tablebases/messages.h"
#include "tablebases/tablebases.h"
#include "tablebases/triple/triple.h"

// The first mark opens a DynamicLoad body, the second stands before a heap's prefix-code table,
// the third before each block and the fourth before each record of the block index.
const u8 TRIPLE_DYNAMIC_WATERMARK[4] = {0x53, 0xA1, 0x78, 0x0E};
const u8 TRIPLE_CODE_WATERMARK[4] = {0x93, 0x06, 0xE1, 0x88};
const u8 TRIPLE_BLOCK_WATERMARK[4] = {0xF2, 0x77, 0x83, 0x83};
const u8 TRIPLE_INDEX_WATERMARK[4] = {0x09, 0x36, 0xF4, 0x2B};

namespace {

constexpr int MAX_HEAPS = TRIPLE_HEAPS;
constexpr u32 PREFIX_FIRST_LEVEL = 256;
constexpr u32 PREFIX_LEAF = 0x00FFFFFF;  // entries above are leaves
constexpr size_t ALIGNMENT = 64;
constexpr u64 DYNAMIC_BODY_AT = 4;  // the DynamicLoad body follows the four header bytes
constexpr int INDEX_HEAP_COUNT_SHIFT = 24;
const char* const PREFIX_UPPER = "TRIPLE";
const char* const PREFIX_LOWER = "triple";
// The block index file, under the spellings tried in this order.
const char* const BLOCK_INDEX_NAMES[] = {"BLOCK_TRIPLE.INDEX", "block_triple.index"};
// Directories of a base directory D, in scan order ("" is D itself).
const char* const SUBDIRECTORIES[] = {"", "/2", "/3", "/4", "/5", "/6", "/51", "/42", "/33", "/345Z", "/Z", "/6Z"};

void* AlignedAlloc(size_t bytes) {
    // aligned_alloc wants a multiple of the alignment: 100 bytes become 128, and 0 becomes 64.
    const size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    return std::aligned_alloc(ALIGNMENT, rounded ? rounded : ALIGNMENT);
}

// 5 gives 2 and 8 gives 3; both 0 and 1 give 0.
int Log2Floor(u64 n) {
    int c = 0;
    while (n >= 2) n >>= 1, c++;
    return c;
}

void Damaged(const std::string& path, const char* why) { TbSend("Damaged triple base %s: %s\n", path.c_str(), why); }

void DamagedRecord(const std::string& path, const char* name, const char* why) {
    TbSend("Damaged triple base %s: %s, record %s skipped\n", path.c_str(), why, name);
}

void NotRegular(const std::string& path) { TbSend("Triple base skipped, not a regular file: %s\n", path.c_str()); }

// Copies text into a fixed field; false when it does not fit.
bool CopyField(char* field, size_t size, const std::string& text) {
    // The extra byte is for the terminating null. On false the field is left as it was.
    if (text.size() + 1 > size) return false;
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size());
    return true;
}

// dir followed by "/", normalised, as a base's directory field holds it.
bool BaseDirectory(const char* dir, char* out) {
    const std::string text = std::string(dir) + "/";
    if (!CopyField(out, TRIPLE_DIRECTORY_BYTES, text)) return false;
    return NormalisePath(out, TRIPLE_DIRECTORY_BYTES);
}

// Pointers are nulled after the free, so a second call, or a call on tables that were read only in
// part, does no harm.
void FreeHeaps(TripleBase* base) {
    for (int h = 0; h < MAX_HEAPS; h++) {
        std::free(base->heap_keys[h]);
        std::free(base->heap_offsets[h]);
        std::free(base->heap_decode[h]);
        base->heap_keys[h] = base->heap_offsets[h] = base->heap_decode[h] = nullptr;
        base->heap_blocks[h] = 0;
        base->heap_level[h] = 0;
    }
}

void FreeBulk(TripleBase* base) {
    for (int h = 0; h < MAX_HEAPS; h++) {
        if (!base->bulk[h]) continue;
        std::free(base->bulk[h]->data);
        std::free(base->bulk[h]->index_words);
        delete base->bulk[h];
        base->bulk[h] = nullptr;
    }
}

// Checks a watermark byte by byte; on the first mismatch prints the DynamicLoad message.
bool Watermark(TbFileReader* r, const TripleBase* base, const u8* expected) {
    for (int i = 0; i < 4; i++) {
        const u8 b = r->Byte();
        if (r->failed) return false;
        if (b != expected[i]) {
            TbSend("Bad DynamicLoad watermark %5s %d %d\n", base->message_name, b, expected[i]);
            return false;
        }
    }
    return true;
}

// A heap's block count that the rest of the file can hold (n keys and n offsets); why says otherwise.
bool HeapCount(const TbFileReader& r, u64 n, const char** why) {
    if (n == 0) return *why = "no blocks", false;
    if (n > u64(INT32_MAX) || n > r.left / 8) return *why = "block count beyond the file", false;
    return true;
}

// One heap's n block keys (padded to a power of two) and block offsets; HeapCount has passed. Out of
// memory nothing is read.
bool ReadHeapTables(TbFileReader* r, TripleBase* base, int h, u64 n, const char** why) {
    const int c = Log2Floor(n);
    const u64 size = u64(2) << c;
    base->heap_blocks[h] = i32(n);
    base->heap_level[h] = c - 1;
    base->heap_keys[h] = static_cast<u32*>(std::malloc(size * sizeof(u32)));
    base->heap_offsets[h] = static_cast<u32*>(std::malloc(n * sizeof(u32)));
    if (!base->heap_keys[h] || !base->heap_offsets[h]) return *why = "out of memory", false;
    if (!r->Words(base->heap_keys[h], n)) return *why = "short file", false;
    for (u64 k = n; k < size; k++) base->heap_keys[h][k] = TRIPLE_PADDING_KEY;
    if (!r->Words(base->heap_offsets[h], n)) return *why = "short file", false;
    return true;
}

// A heap's prefix-code table: 256 first-level entries, each either a leaf or the number of a second
// level of 256 entries that the table holds.
bool ReadDecodeTable(TbFileReader* r, TripleBase* base, int h, const char** why) {
    const u64 m = r->Long();
    if (r->failed) return *why = "short file", false;
    if (m < PREFIX_FIRST_LEVEL || m > r->left / 4) return *why = "prefix-code table size", false;
    u32* table = static_cast<u32*>(AlignedAlloc(m * sizeof(u32)));
    base->heap_decode[h] = table;
    if (!table) return *why = "out of memory", false;
    if (!r->Words(table, m)) return *why = "short file", false;
    for (u32 e = 0; e < PREFIX_FIRST_LEVEL; e++)
        if (table[e] <= PREFIX_LEAF && PREFIX_FIRST_LEVEL + (u64(table[e]) << 8) + 255 >= m)
            return *why = "prefix-code table entry outside the table", false;
    return true;
}

// The heaps of a DynamicLoad body, each with its prefix-code table when it has one.
TripleTablesRead ReadHeaps(TbFileReader* r, TripleBase* base, int heaps, const char** why) {
    for (int h = 0; h < heaps; h++) {
        const u32 w = r->Long();
        if (r->failed) return *why = "short file", TABLES_DAMAGED;
        const u64 n = w & TRIPLE_HEAP_COUNT_MASK;
        if (!HeapCount(*r, n, why) || !ReadHeapTables(r, base, h, n, why)) return TABLES_DAMAGED;
        if (!(w & TRIPLE_HEAP_CODED)) continue;
        if (!Watermark(r, base, TRIPLE_CODE_WATERMARK))
            return r->failed ? (*why = "short file", TABLES_DAMAGED) : TABLES_STOPPED;
        if (!ReadDecodeTable(r, base, h, why)) return TABLES_DAMAGED;
    }
    return TABLES_READ;
}

// The heaps of a block index record (the count is the whole word, no prefix codes). The record is read
// to its end whatever it holds, so that reading goes on with the next one: heaps past the eighth and
// heaps after a bad count are read over. A count that runs past the end of the file leaves nothing more
// to read.
TripleTablesRead ReadIndexHeaps(TbFileReader* r, TripleBase* base, int heaps, const char** why) {
    const char* bad = heaps > MAX_HEAPS ? "more than 8 heaps" : nullptr;
    for (int h = 0; h < heaps; h++) {
        const u64 n = r->Long();
        if (r->failed) return *why = "short file", TABLES_DAMAGED;
        if (n > r->left / 8) {
            r->Skip(r->left);
            return *why = "block count beyond the file", TABLES_DAMAGED;
        }
        if (!bad) HeapCount(*r, n, &bad);
        if (!bad && !ReadHeapTables(r, base, h, n, &bad) && r->failed) return *why = bad, TABLES_DAMAGED;
        if (bad && !r->Skip(n * 8)) return *why = "short file", TABLES_DAMAGED;
    }
    if (bad) return *why = bad, TABLES_DAMAGED;
    return TABLES_READ;
}

TripleTablesRead ReadDynamicBody(TbFileReader* r, TripleBase* base, const char** why) {
    if (!Watermark(r, base, TRIPLE_DYNAMIC_WATERMARK))
        return r->failed ? (*why = "short file", TABLES_DAMAGED) : TABLES_STOPPED;
    base->block_length = r->Short();
    const u8 shift = r->Byte();
    const u8 heaps = r->Byte();
    r->Long();
    if (r->failed) return *why = "short file", TABLES_DAMAGED;
    if ((base->block_length & 0xFF) != TRIPLE_CANAL_BYTES)
        TbSend("Dynamic Load requires 64 byte canals. Bytes %d\n", base->block_length & 0xFF);
    if (shift != TRIPLE_CANAL_SHIFT) TbSend("Dynamic Load requires shift of 18. Shift %d\n", shift);
    const u64 expected = (base->positions >> TRIPLE_HEAP_SHIFT) + 1;
    if (heaps != expected)
        TbSend("Heap count corrupted in DynamicLoad %d %d %s %" PRIu64 "\n", heaps, int(expected), base->message_name,
               base->positions);
    if (expected > u64(MAX_HEAPS)) return *why = "more than 8 heaps", TABLES_DAMAGED;
    return ReadHeaps(r, base, int(expected), why);
}

// value_map and rank_of_value from the three header values, taken as they are: a value outside 1-3 has
// no rank, and a probe that comes to it fails.
void SetValues(TripleBase* base, const u8* header) {
    base->value_map[0] = 0;
    for (int rank = 1; rank <= 3; rank++) base->value_map[rank] = header[rank - 1];
    std::memset(base->rank_of_value, 0, sizeof base->rank_of_value);
    for (int rank = 3; rank >= 1; rank--) {
        const u8 v = base->value_map[rank];
        if (v >= TRIPLE_WIN && v <= TRIPLE_LOSS) base->rank_of_value[v] = u8(rank);
    }
}

// Moves what was read into the registered record, keeping its registration fields.
void Adopt(TripleBase* base, const TripleBase& t) {
    base->data = t.data;
    base->keys = t.keys;
    for (int h = 0; h < MAX_HEAPS; h++) {
        base->heap_keys[h] = t.heap_keys[h];
        base->heap_blocks[h] = t.heap_blocks[h];
        base->heap_offsets[h] = t.heap_offsets[h];
        base->heap_decode[h] = t.heap_decode[h];
        base->heap_level[h] = t.heap_level[h];
        base->bulk[h] = nullptr;
    }
    base->flags = t.flags;
    base->evasion_search = t.evasion_search;
    base->block_length = t.block_length;
    std::memcpy(base->value_map, t.value_map, 4);
    std::memcpy(base->rank_of_value, t.rank_of_value, 4);
    base->key_max = t.key_max;
    base->data_bytes = t.data_bytes;
    base->key_level = t.key_level;
    base->file = nullptr;
    base->in_memory = t.in_memory;
    base->probes = base->weak_loads = 0;
    std::memcpy(base->directory, t.directory, TRIPLE_DIRECTORY_BYTES);
    std::memcpy(base->message_name, t.message_name, TRIPLE_MESSAGE_NAME_BYTES);
    std::memcpy(base->file_name, t.file_name, TRIPLE_FILE_NAME_BYTES);
}

// Cleanup for a base that was not registered. It must not be called on tables that Adopt has
// handed over.
void FreeParsed(TripleBase* t) {
    std::free(t->data);
    std::free(t->keys);
    t->data = nullptr;
    t->keys = nullptr;
    FreeHeaps(t);
}

// Registers compact at the next record and gives it what was read; false (the tables freed) when the
// registry refuses the name.
bool RegisterParsed(const char* compact, TripleBase* t) {
    TripleBase* base = &triple_registry[triple_count];
    if (!TripleRegisterEntry(base, compact)) {
        FreeParsed(t);
        return false;
    }
    Adopt(base, *t);
    return true;
}

// CompleteDirect body: F, G, B, then u = F / B keys (padded to a power of two with G << 2) and u blocks
// of B bytes; data bytes of F past the last whole block are not in the file.
bool ReadCompleteDirect(TbFileReader* r, TripleBase* t, const char** why) {
    const u32 f = r->Long(), g = r->Long();
    const u16 b = r->Short();
    r->Short();
    if (r->failed) return *why = "short file", false;
    if (b == 0 || f == 0 || f > u32(INT32_MAX)) return *why = "block length", false;
    const u64 u = f / b;
    if (u == 0) return *why = "no whole block", false;
    const u64 bytes = u * b;
    if (u * 4 + bytes > r->left) return *why = "short file", false;
    const int c = Log2Floor(u);
    const u64 keys = u64(2) << c;
    t->key_max = i32(keys - 1);
    t->key_level = c - 1;
    t->keys = static_cast<u32*>(std::malloc(keys * sizeof(u32)));
    t->data = static_cast<u8*>(std::malloc(bytes));
    if (!t->keys || !t->data) return *why = "out of memory", false;
    // The keys as they are: a key without a value gives no answer in its block.
    if (!r->Words(t->keys, u)) return *why = "short file", false;
    for (u64 k = u; k < keys; k++) t->keys[k] = g << 2;
    if (!r->Bytes(t->data, bytes)) return *why = "short file", false;
    t->block_length = b;
    t->data_bytes = i32(f);
    t->in_memory = 1;
    return true;
}

// Runs op on the base of a name, or on every member of its group when the name gives no file class.
template <class Op> void ForNamedBases(const char* name, const char* unfound, Op op) {
    TripleBase* base = TripleFindByName(name);
    if (!base) {
        TbSend(unfound, name);
        return;
    }
    u8 codes[TB_SLOTS];
    int cls = -1;
    if (base->file_slot < 0 || (TbNameLookupKey(name, codes, &cls) && cls >= 0)) {
        op(base);
        return;
    }
    for (u16 member : base->group_members)
        if (member != TB_NO_MEMBER && member < triple_count) op(&triple_registry[member]);
}

// Splits text at "|" and hands each piece to op.
template <class Op> void ForEachPiece(const std::string& text, Op op) {
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        op(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return;
        start = bar + 1;
    }
}

template <class Op> void ForEachDirectoryPiece(const char* text, Op op) {
    // Two bytes over the length: one for the slash that NormalisePath may add and one for the
    // null.
    std::vector<char> copy(std::strlen(text) + 2);
    std::strcpy(copy.data(), text);
    // Normalising the whole list adds a slash to its last piece only: "/a|/b" becomes "/a|/b/".
    // The directory functions normalise each piece again, so "/a" gets its slash there.
    NormalisePath(copy.data(), copy.size());
    ForEachPiece(copy.data(), [&](const std::string& piece) { op(piece.c_str()); });
    TripleReport();
}

template <class Op> void ForEachNamePiece(const char* text, Op op) {
    ForEachPiece(text, [&](const std::string& piece) { op(piece.c_str()); });
    TripleReport();
}

// The data file a block index record names, trying the upper-case prefix first and then the lower-case
// one; a path that is there but is no regular file gets its line and is passed over.
bool FindDataFile(const char* dir, const std::string& after_prefix, std::string* prefix) {
    for (const char* p : {PREFIX_UPPER, PREFIX_LOWER}) {
        const std::string path = std::string(dir) + "/" + p + after_prefix;
        bool is_regular = false;
        if (!FileStatus(path, nullptr, nullptr, &is_regular)) continue;
        if (is_regular) return *prefix = p, true;
        NotRegular(path);
    }
    return false;
}

// A block index record of at most two letters: the base is read from its TRIPLE0 data file, under the
// name as the record spells it or else in the name's other form.
void LoadShortRecord(const char* dir, const char* name) {
    char other[TB_NAME_BYTES] = {};
    std::memcpy(other, name, 4);
    if (other[0] == 'K' || other[0] == 'k')
        NameDropKings(other);
    else
        TripleNameLong(other);
    std::string prefix, form;
    if (FindDataFile(dir, std::string("0.") + name, &prefix))
        form = name;
    else if (other[0] && FindDataFile(dir, std::string("0.") + other, &prefix))
        form = other;
    else
        return;
    TripleLoadFile(("0." + form).c_str(), dir, prefix.c_str());
}

// A block index record of three or four letters: the header, then, unless the base is constant, the
// heap tables. A record that cannot be used is read over and reported. directory: dir as a base's field
// holds it. False when the file ends inside the record.
bool ReadLongRecord(TbFileReader* r, const char* dir, const char* directory, const std::string& path,
                    const char* name) {
    u8 header[4] = {};
    if (!r->Bytes(header, 4)) return false;
    TripleBase t{};
    CopyField(t.message_name, TRIPLE_MESSAGE_NAME_BYTES, name);
    std::memcpy(t.directory, directory, TRIPLE_DIRECTORY_BYTES);
    if (header[1] == 0) {
        // Constant: no data file is checked.
        t.in_memory = 1;
        t.value_map[1] = header[0];
        if (RegisterParsed(name, &t)) triple_constant_count++;
        return true;
    }
    const u32 heap_word = r->Long();
    if (r->failed) return false;
    const char* why = nullptr;
    ReadIndexHeaps(r, &t, int(heap_word >> INDEX_HEAP_COUNT_SHIFT), &why);
    if (r->failed || why) {
        FreeParsed(&t);
        if (r->failed) return false;
        DamagedRecord(path, name, why);
        return true;
    }
    t.positions = TripleNamePositions(name);
    if (t.positions == 0) {  // a name no base can have
        FreeParsed(&t);
        return true;
    }
    SetValues(&t, header);

    // The data file: the long name with the digit of its letter count, else the compact name.
    char long_name[TB_NAME_BYTES] = {};
    std::memcpy(long_name, name, 4);
    TripleNameLong(long_name);
    const std::string digit = std::strlen(name) == 3 ? "3." : "2.";
    std::string prefix, file_name;
    if (long_name[0] && FindDataFile(dir, digit + long_name, &prefix))
        file_name = prefix + digit + long_name;
    else if (FindDataFile(dir, digit + name, &prefix))
        file_name = prefix + digit + name;
    if (file_name.empty()) {
        FreeParsed(&t);
        return true;
    }
    if (!CopyField(t.file_name, TRIPLE_FILE_NAME_BYTES, file_name)) {
        TbSend("Triple base skipped, name or path too long: %s/%s\n", dir, file_name.c_str());
        FreeParsed(&t);
        return true;
    }
    // The record's tables are DynamicLoad tables whatever its flag byte says.
    t.flags = header[3] | TRIPLE_FLAG_DYNAMIC;
    t.evasion_search = 0;
    if (RegisterParsed(name, &t)) triple_dynamic_count++;
    return true;
}

}  // namespace

// Collapses runs of slashes and ends the path with one: "/a//b" becomes "/a/b/" and an empty path
// becomes "/". If the result does not fit, path is left unchanged.
bool NormalisePath(char* path, size_t size) {
    std::string out;
    for (const char* p = path; *p; p++)
        if (*p != '/' || out.empty() || out.back() != '/') out += *p;
    if (out.empty() || out.back() != '/') out += '/';
    if (out.size() + 1 > size) return false;
    std::memcpy(path, out.c_str(), out.size() + 1);
    return true;
}

// A constant base is recognised by a zero in value_map[2] and needs no tables. A DynamicLoad base
// whose tables stopped at a bad watermark has no blocks in heap 0 and so is not usable.
bool TripleUsable(const TripleBase* base) {
    if (base->value_map[2] == 0) return true;
    if (base->flags & TRIPLE_FLAG_DYNAMIC) return base->heap_blocks[0] > 0;
    return base->data && base->keys && base->block_length > 0;
}

TripleTablesRead TripleReadDynamicIndex(TripleBase* base, std::FILE* file, const char** why) {
    // What the file holds after the body's start bounds every count read from it.
    TbFileReader r = TbReaderAt(file, DYNAMIC_BODY_AT);
    if (r.failed) return *why = "short file", TABLES_DAMAGED;
    return ReadDynamicBody(&r, base, why);
}

void TripleLoadFile(const char* name, const char* dir, const char* prefix) {
    // Names: the base name after the first dot, made compact when it is in the long form.
    const char* dot = std::strchr(name, '.');
    const std::string base_name = dot ? dot + 1 : "";
    const std::string file_name = std::string(prefix) + name;
    const std::string path = std::string(dir) + "/" + file_name;
    TripleBase t{};
    char compact[TB_NAME_BYTES] = {};
    if (base_name.size() >= size_t(TB_NAME_BYTES) || !CopyField(t.message_name, TRIPLE_MESSAGE_NAME_BYTES, base_name) ||
        !CopyField(t.file_name, TRIPLE_FILE_NAME_BYTES, file_name) || !BaseDirectory(dir, t.directory)) {
        TbSend("Triple base skipped, name or path too long: %s\n", path.c_str());
        return;
    }
    std::memcpy(compact, base_name.c_str(), base_name.size());
    if (compact[0] == 'K' || compact[0] == 'k') TripleNameCompact(compact);

    bool not_regular = false;
    std::FILE* file = FileOpenRead(path, &not_regular);
    if (!file) {
        if (not_regular)
            NotRegular(path);
        else
            TbSend("No File %s\n", path.c_str());
        return;
    }
    t.positions = TripleNamePositions(compact);
    if (t.positions == 0) {  // a name no base can have
        std::fclose(file);
        return;
    }
    // The three value bytes as they are; the flags; the body of the format.
    TbFileReader r = TbReaderAt(file, 0);
    const char* why = nullptr;
    bool constant = false;
    u8 header[3] = {};
    if (!r.Bytes(header, 3)) {
        why = "short file";
    } else if (header[1] == 0) {
        // Constant base: every position has the value at offset 0.
        t.value_map[1] = header[0];
        t.in_memory = 1;
        constant = true;
    } else {
        SetValues(&t, header);
        t.flags = r.Byte();
        if (r.failed)
            why = "short file";
        else if (t.flags & TRIPLE_FLAG_EVASION_GIVEN)
            t.evasion_search = (t.flags & TRIPLE_FLAG_EVASION) != 0;
        else
            t.evasion_search = TripleNameSlots(compact) >= 3;
        if (!why && (t.flags & TRIPLE_FLAG_DYNAMIC)) {
            // Tables stopped at a bad watermark leave the base registered without them: never probed.
            if (TripleReadDynamicIndex(&t, file, &why) == TABLES_STOPPED) FreeParsed(&t);
        } else if (!why) {
            ReadCompleteDirect(&r, &t, &why);
        }
    }
    std::fclose(file);
    if (why) {
        Damaged(path, why);
        FreeParsed(&t);
        return;
    }

    // Register and take over what was read.
    if (!RegisterParsed(compact, &t)) return;
    const TripleBase* base = &triple_registry[triple_count - 1];
    if (constant) {
        triple_constant_count++;
    } else if (base->flags & TRIPLE_FLAG_DYNAMIC) {
        triple_dynamic_count++;
    } else {
        triple_direct_count++;
        triple_direct_bytes += u64(base->data_bytes);
        triple_direct_keys += u64(base->key_max) + 1;
        triple_direct_blocks += u64(base->data_bytes / base->block_length);
    }
}

void TripleConsiderFile(const char* entry, const char* dir) {
    // These texts rule an entry out wherever they stand in its name, not just at the start.
    for (const char* skip : {"TRIPLE_", "triple_", "bz2", "00", "tar"})
        if (std::strstr(entry, skip)) return;
    char prefix[7] = {};
    if (std::strncmp(entry, PREFIX_UPPER, 6) == 0)
        std::memcpy(prefix, PREFIX_UPPER, 6);
    else if (std::strncmp(entry, PREFIX_LOWER, 6) == 0)
        std::memcpy(prefix, PREFIX_LOWER, 6);
    else
        return;
    // Skipping the six prefix letters leaves the digit, the dot and the base name: "TRIPLE3.abc"
    // is passed on as "3.abc".
    TripleLoadFile(entry + 6, dir, prefix);
}

bool TripleUseBlockIndex(const char* dir) {
    for (const char* name : BLOCK_INDEX_NAMES) {
        const std::string path = std::string(dir) + "/" + name;
        bool not_regular = false;
        std::FILE* file = FileOpenRead(path, &not_regular);
        if (!file) {
            if (not_regular) TbSend("Triple block index skipped, not a regular file: %s\n", path.c_str());
            continue;
        }
        TbSend("Using BLOCK_TRIPLE.INDEX for %s\n", dir);
        TripleReadBlockIndex(dir, file, name);
        std::fclose(file);
        return true;
    }
    return false;
}

void TripleReadBlockIndex(const char* dir, std::FILE* file, const char* file_name) {
    const std::string path = std::string(dir) + "/" + file_name;
    char directory[TRIPLE_DIRECTORY_BYTES] = {};
    if (!BaseDirectory(dir, directory)) {
        TbSend("Triple base skipped, name or path too long: %s\n", path.c_str());
        TripleReport();
        return;
    }
    // Record by record; a bad record is read over, only a bad watermark ends the file early.
    TbFileReader r = TbReaderAt(file, 0);
    while (r.left > 0) {
        u8 mark[4] = {};
        char name[TB_NAME_BYTES] = {};
        if (!r.Bytes(mark, 4)) {
            Damaged(path, "short file");
            break;
        }
        if (std::memcmp(mark, TRIPLE_INDEX_WATERMARK, 4) != 0) {
            TbSend("BlockIndex mask failure!\n");
            return;
        }
        if (!r.Bytes(name, 4)) {
            Damaged(path, "short file");
            break;
        }
        if (name[2] == 0) {
            LoadShortRecord(dir, name);
        } else if (!ReadLongRecord(&r, dir, directory, path, name)) {
            DamagedRecord(path, name, "short file");
            break;
        }
    }
    TripleReport();
}

void TripleScanDirectory(const char* dir) {
    // The block index replaces the scan; reading both would offer the same bases for registration
    // twice.
    if (TripleUseBlockIndex(dir)) return;
    TbSend("info string Reading directory %s\n", dir);
    bool is_directory = false;
    if (!FileStatus(dir, nullptr, &is_directory) || !is_directory) {
        TbSend("info string Directory %s not found\n", dir);
        return;
    }
    for (const std::string& entry : ListDirectory(dir)) {
        // is_directory is reused for each entry; entries whose status cannot be read are skipped
        // along with directories.
        if (!FileStatus(std::string(dir) + "/" + entry, nullptr, &is_directory) || is_directory) continue;
        TripleConsiderFile(entry.c_str(), dir);
    }
    TripleReport();
}

// Frees what the base owns and closes its file, but leaves the registry entry and the report's
// counters alone.
void TripleReleaseBase(TripleBase* base) {
    std::free(base->keys);
    std::free(base->data);
    base->keys = nullptr;
    base->data = nullptr;
    FreeBulk(base);
    FreeHeaps(base);
    TripleCloseFile(base);
}

void TripleBulkLoad(TripleBase* base) {
    if (base->in_memory || !(base->flags & TRIPLE_FLAG_DYNAMIC) || !TripleUsable(base) || TripleBaseDamaged(base))
        return;
    bool not_regular = false;
    if (!TripleOpenFile(base, &not_regular)) {
        TripleBlockDamage(base, not_regular ? BLOCK_NOT_REGULAR : BLOCK_NO_FILE);
        return;
    }
    u64 words = 0, bytes = 0;
    bool ok = true;
    for (int h = 0; h < TRIPLE_HEAPS && ok && base->heap_blocks[h] > 0; h++) {
        const u64 n = u64(base->heap_blocks[h]);
        TripleCacheSlot* slot = new TripleCacheSlot{};
        base->bulk[h] = slot;
        slot->data = static_cast<u8*>(AlignedAlloc(n * TRIPLE_BLOCK_BYTES));
        slot->index_words = static_cast<u32*>(AlignedAlloc(n * TRIPLE_BLOCK_WORDS * sizeof(u32)));
        if (!slot->data || !slot->index_words) ok = false;
        for (u64 j = 0; j < n && ok; j++) {
            u32 e = 0, d = 0;
            int byte = 0, expected = 0;
            const TripleBlockRead read =
                TripleReadBlock(base->file, base->heap_offsets[h][j], slot->index_words + j * TRIPLE_BLOCK_WORDS,
                                slot->data + j * TRIPLE_BLOCK_BYTES, &e, &d, &byte, &expected);
            ok = read == BLOCK_READ;
            if (!ok && TripleBlockDamage(base, read)) {
                if (read == BLOCK_BAD_WATERMARK)
                    TbSend("Bad DynamicLoad watermark %5s %d %d\n", base->message_name, byte, expected);
                else
                    TbSend("Damaged triple base %s%s: block %d %d\n", base->directory, base->file_name, h, int(j));
            }
            words += e;
            bytes += d;
        }
    }
    TripleCloseFile(base);
    if (!ok) {
        FreeBulk(base);
        return;
    }
    base->in_memory = 1;
    base->key_max = i32(words);
    base->data_bytes = i32(bytes);
    triple_bulk_count++;
    triple_bulk_words += words;
    triple_bulk_bytes += bytes;
}

void TripleBulkDetach(TripleBase* base) {
    // A constant base also has in_memory set, but it has no bulk buffers and must keep the mark,
    // so it is left out here.
    if (!(base->flags & TRIPLE_FLAG_DYNAMIC) || !base->in_memory || base->value_map[2] == 0) return;
    // Cleared before the buffers go, so that later probes use the cache. A probe already reading
    // them is not waited for, so none may be running.
    base->in_memory = 0;
    FreeBulk(base);
    triple_bulk_count--;
    triple_bulk_words -= u64(base->key_max);
    triple_bulk_bytes -= u64(base->data_bytes);
    base->key_max = base->data_bytes = 0;
}

// The copy gets the same form as the directory field, and the match is exact: "/tb" loads bases
// registered from "/tb/" but not those from "/tb/3/".
void TripleBulkLoadDirectory(const char* dir) {
    char copy[TRIPLE_DIRECTORY_BYTES] = {};
    if (!CopyField(copy, sizeof copy, dir) || !NormalisePath(copy, sizeof copy)) return;
    TbSend("info string KaltoBulkLoad for registered TripleBases with directory %s\n", copy);
    for (int i = 0; i < triple_count; i++)
        if (!std::strcmp(triple_registry[i].directory, copy)) TripleBulkLoad(&triple_registry[i]);
}

void TripleBulkDetachDirectory(const char* dir) {
    char copy[TRIPLE_DIRECTORY_BYTES] = {};
    if (!CopyField(copy, sizeof copy, dir) || !NormalisePath(copy, sizeof copy)) return;
    TbSend("info string KaltoBulkLoad for registered TripleBases with directory %s\n", copy);
    for (int i = 0; i < triple_count; i++)
        if (!std::strcmp(triple_registry[i].directory, copy)) TripleBulkDetach(&triple_registry[i]);
}

void TripleBulkLoadName(const char* name) {
    ForNamedBases(name, "info string Unfound string in BulkLoad %s\n", TripleBulkLoad);
}

void TripleBulkDetachName(const char* name) {
    ForNamedBases(name, "info string Unfound string in BulkDetach %s\n", TripleBulkDetach);
}

void TripleSummary() {
    // Counts 4 KB for each base, rounded down to whole megabytes, then data and 4-byte keys, plus
    // 1: 512 bases with 10 MB of data and 1048576 keys give 2 + 14 + 1 = 17.
    const u64 mb = u64(triple_count) / 256 + ((triple_direct_bytes + 4 * triple_direct_keys) >> 20) + 1;
    TbSend("info string %d KaltoTripleBases (%dmb): %" PRIu64 " data %" PRIu64 "+%" PRIu64 " indici\n", triple_count,
           int(mb), triple_direct_bytes, triple_direct_keys, triple_direct_blocks);
}

void TripleReport() {
    TbSend("info string Now %d KaltoTripleBases in all\n", triple_count);
    TbSend("info string %d CompleteDirect (%dmb) plus %d BulkDynamic (%dmb)\n", triple_direct_count,
           int((triple_direct_bytes + 4 * triple_direct_keys) >> 20), triple_bulk_count,
           int((triple_bulk_bytes + 4 * triple_bulk_words) >> 20));
    // Bases already bulk loaded stay in the dynamic count, so they are subtracted to show what can
    // still be loaded.
    TbSend("info string Loadable are %d more KaltoTripleBases Plus: %d buy the trivially!\n",
           triple_dynamic_count - triple_bulk_count, triple_constant_count);
}

// ---- Option handlers ----
void TripleDirectoryOption(const char* text) {
    // Unloading first means that the option replaces the earlier set of bases instead of adding to
    // it.
    TripleUnloadAll();
    triple_bases_loaded = 1;
    const std::string d = text;
    // The subdirectory texts bring their own slash, and the empty one scans the directory itself.
    // Those that do not exist just print a message.
    for (const char* sub : SUBDIRECTORIES) TripleScanDirectory((d + sub).c_str());
    TripleSummary();
    // New bases take over registry indices that old cache keys may still name, so the cached
    // blocks and hash entries must be forgotten after the scan.
    TripleRegistryChanged();
}

void TripleUnloadAllOption() {
    TripleUnloadAll();
    triple_bases_loaded = 0;
}

// The option text may list several directories separated by "|"; the report is printed once, after
// the last.
void TripleBulkLoadDirectoryOption(const char* text) { ForEachDirectoryPiece(text, TripleBulkLoadDirectory); }
void TripleBulkDetachDirectoryOption(const char* text) { ForEachDirectoryPiece(text, TripleBulkDetachDirectory); }
// Names are split the same way but not normalised as paths, since an added slash would spoil the
// look-up.
void TripleBulkLoadNameOption(const char* text) { ForEachNamePiece(text, TripleBulkLoadName); }
void TripleBulkDetachNameOption(const char* text) { ForEachNamePiece(text, TripleBulkDetachName); }
