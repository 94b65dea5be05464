// Material names and the attack test shared by the placement walker and the solver.
#pragma once

#include <string>
#include <vector>

#include "board/bitboards.h"
#include "board/types.h"

namespace tbmaker {

// Kinds of men, by the letter of a material name.
enum Kind { KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN, KIND_COUNT };

struct MaterialMan {
    int colour;  // White or Black
    int kind;
};

// Men in placement order: the two kings, then White's men and Black's in name order.
// Throws std::invalid_argument on a bad name.
std::vector<MaterialMan> ParseMaterial(const std::string& material);

// Board piece code of a man on a square (a bishop takes the code of its square colour).
inline int PieceCode(int colour, int kind, int square) {
    static const int WHITE_CODES[KIND_COUNT] = {W_KING, W_QUEEN, W_ROOK, W_LIGHT, W_KNIGHT, W_PAWN};
    int code = WHITE_CODES[kind];
    if (kind == BISHOP && ((DARK_SQUARES >> square) & 1)) code = W_DARK;
    return code + (colour == Black ? 8 : 0);
}

// Squares a man of the kind attacks from a square, with occ the occupied squares.
inline u64 ManAttacks(int colour, int kind, int square, u64 occ) {
    switch (kind) {
    case KING: return king_attacks[square];
    case QUEEN: return QueenAttacks(occ, square);
    case ROOK: return RookAttacks(occ, square);
    case BISHOP: return BishopAttacks(occ, square);
    case KNIGHT: return knight_attacks[square];
    default: return colour == White ? pawn_attacks_white[square] : pawn_attacks_black[square];
    }
}

}  // namespace tbmaker
