// Stand-ins for evaluation routines not built yet; each goes when its real routine lands.
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pst.h"

MaterialEntry* material_table;
i32* piece_square_table;

void SeedEvalNoise(u64) {}
void InitMaterial() {
    for (int i = 0; i < MATERIAL_ENTRIES; i++) material_table[i].word = 0;
}
void InitPST() {
    for (int i = 0; i < 16 * 64; i++) piece_square_table[i] = 0;
}
void InitShelter() {}
u8 triple_probe_in_eval;
void Evaluate(Position*, int, int, u32, int) {}
