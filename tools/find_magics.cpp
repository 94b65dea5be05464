// Searches magic multipliers for the slider tables and prints them as constants.
#include <cstdio>
#include <vector>

#include "board/bitboards.h"

namespace {
// The state must not be zero: the shifts and exclusive-ors would keep it at zero, and Next would
// return nothing else.
u64 state = 0x9e3779b97f4a7c15ULL;
u64 Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
}
// A bit survives both ANDs with a chance of 1 in 8, leaving about 8 of 64 set. Multipliers with
// few bits tend to succeed more often.
u64 Sparse() { return Next() & Next() & Next(); }

// Tries every subset of the mask as an occupancy. With 5 mask bits there are 32 subsets, 32 slots
// and a shift of 59.
bool Works(u64 magic, u64 mask, int bits, u64 (*slow)(u64, int), int s) {
    std::vector<u64> table(size_t(1) << bits, 0);
    std::vector<bool> used(size_t(1) << bits, false);
    for (u64 occ = 0;;) {
        u64 index = (occ * magic) >> (64 - bits);
        u64 attacks = slow(occ, s);
        // Two occupancies may share a slot if their attacks are equal; only differing attacks rule
        // the multiplier out.
        if (used[index] && table[index] != attacks) return false;
        used[index] = true;
        table[index] = attacks;
        // Steps to the next subset of the mask. For mask 101 in binary the order is 000, 001, 100,
        // 101, then 000 again, which ends the loop.
        occ = (occ - mask) & mask;
        if (!occ) break;
    }
    return true;
}

void Search(const char* name, u64 (*mask_of)(int), u64 (*slow)(u64, int), const u64* given) {
    printf("const u64 %s[64] = {\n", name);
    for (int s = 0; s < 64; s++) {
        u64 mask = mask_of(s);
        int bits = PopcountSoftware(mask);
        u64 magic = given[s];
        // A given multiplier that works is kept. A zero or failing one is replaced by random draws
        // until one fits, with no limit on tries; the bit count of the top byte rejects poor draws
        // before the costly full test.
        if (!magic || !Works(magic, mask, bits, slow, s)) do
                magic = Sparse();
            while (PopcountSoftware((mask * magic) >> 56) < 6 || !Works(magic, mask, bits, slow, s));
        printf("%s0x%016llxULL,%s", s % 4 ? " " : "    ", static_cast<unsigned long long>(magic),
               s % 4 == 3 ? "\n" : "");
    }
    printf("};\n");
}
}  // namespace

int main() {
    // Line tables come from the engine's own set-up; the attack storage is ours.
    static u64 rook_storage[ROOK_ATTACK_ENTRIES], bishop_storage[BISHOP_ATTACK_ENTRIES];
    rook_attack_table = rook_storage;
    bishop_attack_table = bishop_storage;
    InitBitboards();
    Search("BISHOP_MAGICS", BishopMask, BishopAttacksSlow, BISHOP_MAGICS);
    Search("ROOK_MAGICS", RookMask, RookAttacksSlow, ROOK_MAGICS);
}
