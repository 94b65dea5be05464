// Pawn structure, the pawn hash entry and king shelter; pawn endings.
#pragma once

#include "board/position.h"
#include "board/types.h"

// Pawn-structure cache entry, read and written as four 64-bit words.
struct PawnHashEntry {
    u64 check;  // pawn key XOR words 1, 2 and 3
    u8 white_pawn_files;
    u8 black_pawn_files;
    u8 reserved[2];
    i32 white_shelter;  // penalty * 65536
    i32 black_shelter;
    u8 white_light_pawns;
    u8 white_dark_pawns;
    u8 black_light_pawns;
    u8 black_dark_pawns;
    u8 white_passed_files;
    u8 black_passed_files;
    u8 white_draw_reduction;  // 64ths
    u8 black_draw_reduction;
    i32 pawn_score;  // packed, White view, after PawnsWeighting
};
static_assert(sizeof(PawnHashEntry) == 32, "PawnHashEntry is 32 bytes");
// The pawn hash the evaluation reads and fills; sized, cleared and freed with the search's tables.
extern PawnHashEntry* pawn_hash;
extern u64 pawn_hash_size;  // slot = pawn key & (size - 1)
int ClearPawnsHash(int ignored = 0);

constexpr u64 LIGHT_SQUARES = 0x55aa55aa55aa55aaULL;

// Packed (opening, endgame) scores; built by multiplication so negative halves never shift.
constexpr i32 Pack(int opening, int endgame) { return opening * 65536 + endgame; }
inline int Endgame(i32 packed) { return static_cast<i16>(static_cast<u16>(static_cast<u32>(packed) & 0xffff)); }
inline int Opening(i32 packed) { return (packed - Endgame(packed)) / 65536; }
// Both halves multiplied by weight / 1024, each rounded down.
inline i32 WeightPacked(i32 packed, int weight) {
    return Pack((Opening(packed) * weight) >> 10, (Endgame(packed) * weight) >> 10);
}

inline bool PawnEntryValid(const Position* pos, const PawnHashEntry* entry) {
    return entry->check == pos->ply->pawn_key;
}

void InitShelter();
// Fills entry for the position, stores it in the pawn hash, and leaves entry valid.
void PawnEval(Position* pos, PawnHashEntry* entry);
int KingShelterWhite(Position* pos, int square);
int KingShelterBlack(Position* pos, int square);

// King-and-pawn evaluation (phase 0): sets eval (side to move's view) and the attack maps.
void PawnEndingWhite(Position* pos, int material, int scale, PawnHashEntry* entry);
void PawnEndingBlack(Position* pos, int material, int scale, PawnHashEntry* entry);
