// Tablebase registries: registration from a material name, lookup by name, unloading, start-up.
#include "tablebases/registry.h"

#include <cstring>

#include "tablebases/index.h"
#include "tablebases/messages.h"
#include "tablebases/tablebases.h"

// Keeps a registry of records and a lookup table for each of the two base families, both filled
// from material names. A name is made compact, turned into a slot scheme, checked against the
// registry and only then written to the next record, so a refused name changes nothing. The
// material is entered under every order of its four codes, and bases that differ only in file
// class are linked through group_members. Start-up must run before a name is registered or looked
// up.
TripleBase triple_registry[TB_REGISTRY_SIZE];
int triple_count;
TotalBase total_registry[TB_REGISTRY_SIZE];
int total_count;
// An entry of 0 would mean record 0, so zeroed static storage does not count as empty; start-up
// writes -1.
i32 triple_lookup[TB_LOOKUP_SIZE];
i32 total_lookup[TB_LOOKUP_SIZE];
const u8 tb_permutations[24] = {0xE4, 0xE1, 0xD8, 0xD2, 0xC9, 0xC6, 0xB4, 0x9C, 0xB1, 0x93, 0x8D, 0x87,
                                0x78, 0x6C, 0x72, 0x63, 0x4E, 0x4B, 0x39, 0x2D, 0x36, 0x27, 0x1E, 0x1B};

u8 triple_bases_loaded;
int triple_max_pieces;
int total_verbose;
u64 total_index_words;
int triple_direct_count, triple_dynamic_count, triple_bulk_count, triple_constant_count;
u64 triple_direct_bytes, triple_direct_keys, triple_direct_blocks;
u64 triple_bulk_bytes, triple_bulk_words;

namespace {

constexpr int CACHE_START_MB = 1;

// What registration derives from a name, before anything is written.
struct SlotScheme {
    char compact[TB_NAME_BYTES];
    int letters;
    u8 code[TB_SLOTS];
    u64 factor[TB_SLOTS];
    u8 shift[TB_SLOTS];
    u8 cls[TB_SLOTS];
    // GroupClass indexes cls with this slot, so it may be called only when the value is not -1.
    i8 file_slot;
    i8 pair_slot;
    u8 has_pawns;
    u64 heap_positions;  // product of the slot factors
    u64 positions;
    // The base's sub-base class (its group_members entry), when it has a file slot.
    int GroupClass() const { return cls[file_slot]; }
};

// Each division is exact because r holds C(n, i) before the step: C(64, 3) runs 64, 2016, 41664.
u64 Choose(u64 n, int k) {
    u64 r = 1;
    for (int i = 0; i < k; i++) r = r * (n - i) / (i + 1);
    return r;
}

// Compact form of a registration or lookup name: at most four known letters; a name with kings is made
// compact when kings are allowed, else refused.
bool CompactName(const char* name, char* compact, bool kings) {
    if (strnlen(name, TB_NAME_BYTES) >= size_t(TB_NAME_BYTES)) return false;
    std::memset(compact, 0, TB_NAME_BYTES);
    std::strcpy(compact, name);
    if (compact[0] == 'K' || compact[0] == 'k') {
        if (!kings) return false;
        NameDropKings(compact);
    }
    u8 codes[TB_SLOTS];
    int cls;
    return TbNameLookupKey(compact, codes, &cls);
}

bool DeriveScheme(const char* name, SlotScheme* s) {
    if (!CompactName(name, s->compact, true)) return false;
    s->letters = int(std::strlen(s->compact));
    if (s->letters == 0) return false;  // two bare kings need no base
    s->file_slot = s->pair_slot = -1;
    s->has_pawns = 0;
    // Per slot: code, squares, file class and its shift.
    for (int j = 0; j < TB_SLOTS; j++) {
        TbLetter letter = {0, 1, TB_NO_CLASS, LETTER_PLAIN};
        if (j < s->letters) TbLetterInfo(s->compact[j], &letter);
        s->code[j] = letter.code;
        s->factor[j] = letter.factor;
        s->shift[j] = 0;
        s->cls[j] = letter.cls;
        if (TbIsPawnCode(letter.code)) s->has_pawns = 1;
        if (letter.kind == LETTER_PLAIN) continue;
        const int first = s->file_slot;
        TbLetter first_letter = {};
        if (first >= 0) TbLetterInfo(s->compact[first], &first_letter);
        if (letter.kind == LETTER_PARITY_LOWER && first >= 0 && s->pair_slot < 0 &&
            first_letter.kind == LETTER_PARITY_UPPER) {
            // One pawn of each side by file parity: one digit of 24 each, the pair's class combined.
            const u8 combined = u8(s->cls[first] + 2 * s->cls[j]);
            s->factor[first] = s->factor[j] = 24;
            s->shift[first] = s->shift[j] = 1;
            s->cls[first] = s->cls[j] = combined;
            s->pair_slot = i8(j);
            continue;
        }
        // A single file-class letter: 12 pawn squares or 10 pair squares.
        s->shift[j] = 2;
        if (first < 0) s->file_slot = i8(j);
    }
    // Like men share one digit of unordered placements.
    auto alike = [s](int a, int b) {
        for (int j = a + 1; j <= b; j++)
            if (s->code[j] == 0 || s->code[j] != s->code[a]) return false;
        return true;
    };
    auto share = [s](int a, int k) {
        s->factor[a] = Choose(s->factor[a], k);
        for (int j = a + 1; j < a + k; j++) s->factor[j] = 1;
    };
    if (alike(0, 3))
        share(0, 4);
    else if (alike(0, 2))
        share(0, 3);
    else if (alike(1, 3))
        share(1, 3);
    else
        for (int j = 0; j < 3; j++)
            if (alike(j, j + 1)) share(j, 2);
    s->heap_positions = 1;
    for (int j = 0; j < TB_SLOTS; j++) s->heap_positions *= s->factor[j];
    s->positions = s->heap_positions * u64(s->has_pawns ? KING_PAIRS_PAWNS : KING_PAIRS_PAWNLESS);
    return true;
}

template <class Base> struct Family {
    Base* registry;
    int* count;
    i32* lookup;
};

// May the scheme be registered as the next record? A material already present is accepted only as a
// further sub-base of the same group, in a class not yet taken.
template <class Base> bool MayRegister(const Family<Base>& f, const Base* base, const SlotScheme& s) {
    if (*f.count >= TB_REGISTRY_SIZE || base != f.registry + *f.count) return false;
    // The lookup finds a material whatever the order of its letters, so RQ is refused once QR is
    // registered.
    const i32 entry = f.lookup[TbLookupKey(s.code)];
    if (entry == -1) return true;
    const Base& present = f.registry[TbLookupIndex(entry)];
    return s.file_slot >= 0 && present.file_slot == s.file_slot && present.pair_slot == s.pair_slot &&
           present.group_members[s.GroupClass()] == TB_NO_MEMBER;
}

// Writes the slot scheme, the lookup entries and the sub-base group; MayRegister has passed.
template <class Base> void Register(const Family<Base>& f, Base* base, const SlotScheme& s) {
    for (int j = 0; j < TB_SLOTS; j++) {
        base->slot_code[j] = i8(s.code[j]);
        base->slot_factor[j] = s.factor[j];
        base->slot_shift[j] = s.shift[j];
        base->slot_class[j] = s.cls[j];
        base->group_members[j] = TB_NO_MEMBER;
    }
    base->file_slot = s.file_slot;
    base->pair_slot = s.pair_slot;
    base->has_pawns = s.has_pawns;
    base->positions = s.positions;
    // Below TB_REGISTRY_SIZE, the index fits the 16 index bits of a lookup entry and cannot equal
    // TB_NO_MEMBER.
    const int index = *f.count;
    base->index = u32(index);

    const i32 entry = f.lookup[TbLookupKey(s.code)];
    if (entry == -1) {
        // For QRr, permutation 0xE1 swaps the first two digits and fills key 0x67E0. When codes
        // are equal, empty slots included, several permutations give the same key and the last one
        // written stays; the index is the same in each case.
        for (u8 p : tb_permutations) {
            u8 key[TB_SLOTS];
            for (int j = 0; j < TB_SLOTS; j++) key[TbPermutationField(p, j)] = s.code[j];
            f.lookup[TbLookupKey(key)] = index | (i32(p) << LOOKUP_INDEX_BITS);
        }
    } else {
        // A further member: every member learns of the new one, and the new one of every member.
        const Base& present = f.registry[TbLookupIndex(entry)];
        // Copied first because the loop also writes into present's own list. With E in record 5
        // (class 3) and F arriving as record 6 (class 2), record 5 gets group_members[2] = 6 and
        // the new record gets group_members[3] = 5. The lookup entries go on naming the first
        // member.
        const u16 own[TB_SLOTS] = {present.group_members[0], present.group_members[1], present.group_members[2],
                                   present.group_members[3]};
        for (int l = 0; l < TB_SLOTS; l++) {
            if (own[l] == TB_NO_MEMBER) continue;
            f.registry[own[l]].group_members[s.GroupClass()] = u16(index);
            base->group_members[l] = own[l];
        }
    }
    // A base with a file slot lists itself too; FindByName needs this to reach it by its class.
    if (s.file_slot >= 0) base->group_members[s.GroupClass()] = u16(index);
    (*f.count)++;
}

const Family<TripleBase> triple_family = {triple_registry, &triple_count, triple_lookup};
const Family<TotalBase> total_family = {total_registry, &total_count, total_lookup};

// Registry index of a name: the group member of its file class when it names one.
template <class Base> int FindByName(const Family<Base>& f, const char* name, bool kings) {
    char compact[TB_NAME_BYTES];
    u8 codes[TB_SLOTS];
    int cls;
    if (!CompactName(name, compact, kings) || !TbNameLookupKey(compact, codes, &cls)) return -1;
    const i32 entry = f.lookup[TbLookupKey(codes)];
    if (entry == -1) return -1;
    int index = TbLookupIndex(entry);
    if (cls >= 0) {
        index = f.registry[index].group_members[cls];
        if (index == TB_NO_MEMBER) return -1;
    }
    return index;
}

}  // namespace

bool TbNameLookupKey(const char* compact, u8* codes, int* cls) {
    std::memset(codes, 0, TB_SLOTS);
    int file_class = -1, parity_upper = -1, parity_lower = -1;
    int j = 0;
    for (; j < TB_SLOTS && compact[j]; j++) {
        TbLetter letter;
        if (!TbLetterInfo(compact[j], &letter)) return false;
        codes[j] = letter.code;
        if (letter.kind == LETTER_FILE_CLASS && file_class < 0) file_class = letter.cls;
        if (letter.kind == LETTER_PARITY_UPPER && parity_upper < 0) parity_upper = letter.cls;
        if (letter.kind == LETTER_PARITY_LOWER && parity_lower < 0) parity_lower = letter.cls;
    }
    if (compact[j]) return false;  // more than four letters
    // A pair of file parities gives one class: upper-case parity plus twice the lower-case one.
    if (parity_upper >= 0 && parity_lower >= 0)
        *cls = parity_upper + 2 * parity_lower;
    else if (file_class >= 0)
        *cls = file_class;
    else
        *cls = parity_upper >= 0 ? parity_upper : parity_lower;
    return true;
}

bool TripleRegisterEntry(TripleBase* base, const char* name) {
    SlotScheme s;
    if (!DeriveScheme(name, &s) || !MayRegister(triple_family, base, s)) return false;
    std::memset(base->name, 0, sizeof base->name);
    std::memcpy(base->name, s.compact, size_t(s.letters));
    // No storage yet: the file readers fill these.
    base->file = nullptr;
    base->in_memory = 0;
    // Old pointers are overwritten without being freed, so storage from an earlier use of this
    // record must have been released before.
    base->data = nullptr;
    base->keys = nullptr;
    for (int h = 0; h < TRIPLE_HEAPS; h++) {
        base->heap_keys[h] = nullptr;
        base->heap_offsets[h] = nullptr;
        base->heap_decode[h] = nullptr;
        base->heap_blocks[h] = 0;
        base->heap_level[h] = 0;
        base->bulk[h] = nullptr;
    }
    Register(triple_family, base, s);
    if (s.letters + 2 > triple_max_pieces) triple_max_pieces = s.letters + 2;
    return true;
}

bool TotalRegisterEntry(TotalBase* base, const char* name, const char* directory) {
    // The lookup returns -1 for a file class not yet present, so F still passes while only E is
    // registered.
    if (name[0] == '.' || TotalFindByName(name) >= 0) return false;
    SlotScheme s;
    if (!DeriveScheme(name, &s) || !MayRegister(total_family, base, s)) return false;
    // The directory and "/" must fit the record's field.
    const size_t length = strnlen(directory, sizeof base->directory);
    // At most 254 characters leave room for the slash and the terminator; a longer directory is
    // refused before the record is touched.
    if (length + 2 > sizeof base->directory) return false;
    char with_kings[TB_NAME_BYTES];
    std::memcpy(with_kings, s.compact, TB_NAME_BYTES);
    NameWithKings(with_kings);
    // Printed before Register advances total_count, so the number shown is this base's index.
    if (total_verbose) TbSend("info string Register KaltoTotalBase #%d %s\n", total_count, with_kings);
    std::memcpy(base->directory, directory, length);
    base->directory[length] = '/';
    base->directory[length + 1] = 0;
    std::memset(base->name, 0, sizeof base->name);
    std::memcpy(base->name, with_kings, TB_NAME_BYTES);
    base->file = nullptr;
    base->block_offsets = nullptr;
    base->block_count = 0;
    base->block_size = 0;
    for (i32& w : base->wrap_points) w = -1;
    base->heap_positions = s.heap_positions;
    Register(total_family, base, s);
    return true;
}

u64 TripleNamePositions(const char* name) {
    SlotScheme s;
    return DeriveScheme(name, &s) ? s.positions : 0;
}

int TripleNameSlots(const char* name) {
    SlotScheme s;
    return DeriveScheme(name, &s) ? s.letters : 0;
}

TripleBase* TripleFindByName(const char* name) {
    // A triple name never holds a king: "KQk" names no base.
    const int index = FindByName(triple_family, name, false);
    return index < 0 ? nullptr : &triple_registry[index];
}

int TotalFindByName(const char* name) { return FindByName(total_family, name, true); }

void TripleUnloadAll() {
    // Releasing must come before triple_count is cleared, since the count bounds this loop.
    for (int i = 0; i < triple_count; i++) TripleReleaseBase(&triple_registry[i]);
    for (i32& entry : triple_lookup) entry = -1;
    triple_count = 0;
    triple_direct_count = triple_dynamic_count = triple_bulk_count = triple_constant_count = 0;
    triple_direct_bytes = triple_direct_keys = triple_direct_blocks = 0;
    triple_bulk_bytes = triple_bulk_words = 0;
    triple_max_pieces = 0;
    TripleRegistryChanged();
}

void TripleResetCounters() {
    for (int i = 0; i < triple_count; i++) {
        triple_registry[i].probes = 0;
        triple_registry[i].weak_loads = 0;
    }
}

void TotalInit() {
    IndexTablesInit(0);
    total_count = 0;
    for (i32& entry : total_lookup) entry = -1;
    for (TotalBase& base : total_registry) base = TotalBase{};
    TotalCacheInit(CACHE_START_MB);
    total_index_words = 0;
}

void TripleRegistryInit() {
    for (i32& entry : triple_lookup) entry = -1;
    for (TripleBase& base : triple_registry) base = TripleBase{};
    TripleCacheInit(CACHE_START_MB);
}

void TripleTablesInit() {
    TripleSquareOrdersInit();
    TripleRegistryInit();
}

void TablebasesInit() {
    total_verbose = 0;
    TotalInit();
    TripleTablesInit();
    // TripleRegistryInit clears the lookup and the records but not the count, so it is set here.
    triple_count = 0;
}
