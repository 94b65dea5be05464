// Stand-ins for evaluation routines not built yet; each goes when its real routine lands.
#include "board/setup.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/hash.h"

void InitShelter() {}

// An empty entry for the pawn key, stored in the pawn hash.
void PawnEval(Position* pos, PawnHashEntry* entry) {
    *entry = PawnHashEntry{};
    entry->check = pos->ply->pawn_key;
    pawn_hash[pos->ply->pawn_key & (pawn_hash_size - 1)] = *entry;
}

int KingShelterWhite(Position*, int) { return 0; }
int KingShelterBlack(Position*, int) { return 0; }

// King and pawns: the material part only.
static void PawnEnding(Position* pos, int material, int scale, PawnHashEntry* entry) {
    if (entry->check != pos->ply->pawn_key) PawnEval(pos, entry);
    AttackInfo(pos);
    const int w = scale * material / 128;
    pos->ply->eval = pos->white_to_move ? w : -w;
}
void PawnEndingWhite(Position* pos, int material, int scale, PawnHashEntry* entry) {
    PawnEnding(pos, material, scale, entry);
}
void PawnEndingBlack(Position* pos, int material, int scale, PawnHashEntry* entry) {
    PawnEnding(pos, material, scale, entry);
}

// No positional terms yet: only the attack maps.
i32 FullEvaluation(Position* pos, const PawnHashEntry*) {
    AttackInfo(pos);
    return 0;
}
