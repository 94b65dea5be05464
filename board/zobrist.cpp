/*
 * Produces the random words behind the position keys. Random32 steps one shared 64-bit state from
 * the seed 1, Random64 joins four 16-bit pieces of its output, and InitZobrist draws the tables in
 * a fixed order, so the same sequence of calls gives the same keys. SetDecay50MoveRule draws from
 * the same state, so its keys depend on how many draws came before.
 */
#include "board/zobrist.h"

u64 random_state = 1;
u64 zobrist_castle[16];
u64 zobrist_piece[16][64];
u64 zobrist_ep[8];
u64 zobrist_rule50[16];
i32 decay_50_move_rule;
u64 eval_noise_seed;

u32 Random32() {
    random_state = random_state * 0x79a51220a173d66dULL + 1234567891ULL;
    return static_cast<u32>(random_state >> 32);
}

u64 Random64() {
    u64 r1 = Random32() & 0xffff, r2 = Random32() & 0xffff;
    u64 r3 = Random32() & 0xffff, r4 = Random32() & 0xffff;
    return r1 << 48 | r2 << 32 | r3 << 16 | r4;
}

void InitZobrist() {
    Random64();
    zobrist_castle[0] = 0;
    for (int bit = 1; bit < 16; bit <<= 1) zobrist_castle[bit] = Random64();
    // A set of several rights is the xor of its single-right keys, so the four single keys must be
    // drawn first: entry 5 is entry 1 ^ entry 4.
    for (int i = 1; i < 16; i++)
        if (i & (i - 1))
            zobrist_castle[i] =
                zobrist_castle[i & 1] ^ zobrist_castle[i & 2] ^ zobrist_castle[i & 4] ^ zobrist_castle[i & 8];
    for (int code = 0; code < 16; code++)
        for (int s = 0; s < 64; s++) zobrist_piece[code][s] = Random64();
    for (int f = 0; f < 8; f++) zobrist_ep[f] = Random64();
    eval_noise_seed = Random64();
}

i32 SetDecay50MoveRule() {
    i32 v = decay_50_move_rule;
    zobrist_rule50[0] = 0;
    if (v <= 0) {
        v = 0;
        for (int i = 1; i < 16; i++) zobrist_rule50[i] = 0;
    } else if (v <= 8) {
        v = 8;
        for (int i = 1; i < 16; i++) zobrist_rule50[i] = Random64();
    } else if (v <= 16) {
        v = 16;
        for (int i = 2; i < 16; i += 2) zobrist_rule50[i] = Random64();
        // Odd buckets repeat the even one before, so the key changes every 16 counts instead of
        // every 8: counts 16 to 31 fall in buckets 2 and 3 and share one term.
        for (int i = 1; i < 16; i += 2) zobrist_rule50[i] = zobrist_rule50[i - 1];
    } else {
        v = 32;
        for (int i = 4; i < 16; i += 4) zobrist_rule50[i] = Random64();
        for (int i = 0; i < 16; i++)
            if (i & 3) zobrist_rule50[i] = zobrist_rule50[i & ~3];
    }
    decay_50_move_rule = v;
    return v;
}
