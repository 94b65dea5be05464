// King shelter: the pawn cover of a king square.
#include "board/bitboards.h"
#include "eval/pawns.h"

namespace {

// Per king file: the edge-side, middle and centre-side files and the tables that rate them.
struct ShelterRecord {
    u64 files[3];
    u8 own[3][8];
    u8 enemy[3][8];
    u8 diagonal[8];
    int perfect_sum;    // own-table sum with every nearest pawn on relative rank 1
    int perfect_value;  // what such a sum is replaced by
};

ShelterRecord shelter_records[8];

const u8 OWN_TABLE[3][8] = {
    {30, 0, 5, 15, 20, 25, 25, 25},
    {55, 0, 15, 40, 50, 55, 55, 55},
    {30, 0, 10, 20, 25, 30, 30, 30},
};
const u8 ENEMY_TABLE[3][8] = {
    {5, 0, 35, 15, 5, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
    {10, 0, 50, 20, 10, 0, 0, 0},
};
// By distance of the king's file from the edge: a/h, b/g, c/f, d/e.
const u8 DIAGONAL_TABLE[4][8] = {
    {10, 0, 2, 4, 6, 8, 10, 10},
    {8, 0, 2, 4, 6, 7, 8, 8},
    {6, 0, 2, 3, 4, 5, 6, 6},
    {4, 0, 1, 2, 3, 4, 4, 4},
};
const int PERFECT_SHELTER_VALUE = 10;

template <Color Us> int KingShelter(const Position* pos, int k) {
    const ShelterRecord& rec = shelter_records[File(k)];
    const u64 own = pos->bitboards[Us == White ? W_PAWN : B_PAWN];
    const u64 enemy = pos->bitboards[Us == White ? B_PAWN : W_PAWN];
    // Own pawns count at the king's rank or ahead of it.
    const u64 cover = own & (Us == White ? ranks_from[Rank(k)] : ranks_upto[Rank(k)]);
    // The nearest pawn's relative rank index on a set, 0 when empty.
    auto nearest = [](u64 b) {
        if (!b) return 0;
        return Us == White ? Rank(LowestSquare(b)) : 7 - Rank(HighestSquare(b));
    };

    int own_index[3];
    int p = 0;
    for (int i = 0; i < 3; i++) {
        own_index[i] = nearest(cover & rec.files[i]);
        p += rec.own[i][own_index[i]];
    }
    if (p == rec.perfect_sum) p = rec.perfect_value;
    p += rec.diagonal[nearest(cover & inward_diagonals[k])];
    for (int i = 0; i < 3; i++) {
        int e = nearest(enemy & rec.files[i]);
        int term = rec.enemy[i][e];
        if (e == own_index[i] + 1) term /= 2;  // the enemy pawn rams the own pawn
        p += term;
    }
    return p;
}

}  // namespace

int KingShelterWhite(Position* pos, int square) { return KingShelter<White>(pos, square); }
int KingShelterBlack(Position* pos, int square) { return KingShelter<Black>(pos, square); }

void InitShelter() {
    for (int f = 0; f < 8; f++) {
        ShelterRecord& rec = shelter_records[f];
        int middle = f < 1 ? 1 : f > 6 ? 6 : f;
        int edge = f <= 3 ? middle - 1 : middle + 1;
        int centre = f <= 3 ? middle + 1 : middle - 1;
        rec.files[0] = file_mask[edge];
        rec.files[1] = file_mask[middle];
        rec.files[2] = file_mask[centre];
        rec.perfect_sum = 0;
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 8; j++) {
                rec.own[i][j] = OWN_TABLE[i][j];
                rec.enemy[i][j] = ENEMY_TABLE[i][j];
            }
            rec.perfect_sum += OWN_TABLE[i][1];
        }
        int group = f <= 3 ? f : 7 - f;
        for (int j = 0; j < 8; j++) rec.diagonal[j] = DIAGONAL_TABLE[group][j];
        rec.perfect_value = PERFECT_SHELTER_VALUE;
    }
}
