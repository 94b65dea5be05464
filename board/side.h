// The per-colour facts, written once: piece codes, bitboard slots, directions, ranks, castling words and
// the colour-bound fields of the position. A module that needs more extends the record
// (template <Color Us> struct X : SideTraits<Us> { ... }).
#pragma once

#include "board/bitboards.h"
#include "board/position.h"

template <Color Us> struct SideTraits {
    static constexpr Color Them = Us == White ? Black : White;
    static constexpr int OWN = Us == White ? WHITE_MEN : BLACK_MEN;    // bitboard of our men, code offset
    static constexpr int ENEMY = Us == White ? BLACK_MEN : WHITE_MEN;  // bitboard of theirs, code offset
    static constexpr int UP = Us == White ? 8 : -8;                    // one pawn step forward
    static constexpr int CAPTURE_A = Us == White ? 7 : -9;             // pawn capture towards the a-file
    static constexpr int CAPTURE_H = Us == White ? 9 : -7;             // pawn capture towards the h-file
    static constexpr int RANK_2 = Us == White ? 1 : 6;                 // pawns' start rank
    static constexpr int RANK_4 = Us == White ? 3 : 4;                 // double-step arrival rank
    static constexpr int RANK_7 = Us == White ? 6 : 1;                 // rank before promotion
    static constexpr int RANK_8 = Us == White ? 7 : 0;                 // promotion rank
    static constexpr int HOME = Us == White ? 0 : 56;                  // first square of the home rank
    static constexpr u8 PAWN = OWN + W_PAWN, KNIGHT = OWN + W_KNIGHT, KING = OWN + W_KING;
    static constexpr u8 LIGHT = OWN + W_LIGHT, DARK = OWN + W_DARK, ROOK = OWN + W_ROOK, QUEEN = OWN + W_QUEEN;
    static constexpr u8 ENEMY_PAWN = ENEMY + W_PAWN, ENEMY_KNIGHT = ENEMY + W_KNIGHT, ENEMY_KING = ENEMY + W_KING;
    static constexpr u8 ENEMY_LIGHT = ENEMY + W_LIGHT, ENEMY_DARK = ENEMY + W_DARK, ENEMY_ROOK = ENEMY + W_ROOK,
                        ENEMY_QUEEN = ENEMY + W_QUEEN;
    // Castling: king's square, the two words, the king's arrival squares, rights and the squares crossed.
    static constexpr int KING_HOME = HOME + 4;
    static constexpr u32 CASTLE_SHORT = Us == White ? 0x1106 : 0x1f3e;
    static constexpr u32 CASTLE_LONG = Us == White ? 0x1102 : 0x1f3a;
    static constexpr int CASTLE_SHORT_TO = HOME + 6, CASTLE_LONG_TO = HOME + 2;
    static constexpr u8 RIGHT_SHORT = Us == White ? CASTLE_WK : CASTLE_BK;
    static constexpr u8 RIGHT_LONG = Us == White ? CASTLE_WQ : CASTLE_BQ;
    static constexpr u64 SHORT_EMPTY = Us == White ? 0x60ULL : 0x60ULL << 56;  // f, g
    static constexpr u64 SHORT_SAFE = SHORT_EMPTY;                             // f, g
    static constexpr u64 LONG_EMPTY = Us == White ? 0x0eULL : 0x0eULL << 56;   // b, c, d
    static constexpr u64 LONG_SAFE = Us == White ? 0x0cULL : 0x0cULL << 56;    // c, d

    static bool IsOwn(u8 code) { return code != EMPTY && (code >> 3) == Us; }
    // A rank counted from our side (0 = our first rank).
    static int Relative(int rank) { return Us == White ? rank : 7 - rank; }
    // The man of b nearest our first rank, and the one farthest from it.
    static int Nearest(u64 b) { return Us == White ? LowestSquare(b) : HighestSquare(b); }
    static int MostAdvanced(u64 b) { return Us == White ? HighestSquare(b) : LowestSquare(b); }

    // Kings; the field itself for the make and set-up code.
    static int OwnKing(const Position* pos) { return Us == White ? pos->white_king : pos->black_king; }
    static u8& OwnKing(Position* pos) { return Us == White ? pos->white_king : pos->black_king; }
    static int EnemyKing(const Position* pos) { return Us == White ? pos->black_king : pos->white_king; }
    // Attack maps, checkers of our king and of theirs, and the men between one of our sliders and their
    // king (our discovered checks, their pinned men); the writable fields for the attack-map pass.
    static u64 OwnAttacks(const PlyState* ps) { return Us == White ? ps->attacks_white : ps->attacks_black; }
    static u64& OwnAttacks(PlyState* ps) { return Us == White ? ps->attacks_white : ps->attacks_black; }
    static u64 EnemyAttacks(const PlyState* ps) { return Us == White ? ps->attacks_black : ps->attacks_white; }
    static u64 OwnCheckers(const PlyState* ps) { return Us == White ? ps->checkers_white : ps->checkers_black; }
    static u64 EnemyCheckers(const PlyState* ps) { return Us == White ? ps->checkers_black : ps->checkers_white; }
    static u64& EnemyCheckers(PlyState* ps) { return Us == White ? ps->checkers_black : ps->checkers_white; }
    static u64 OwnBlockers(const PlyState* ps) { return Us == White ? ps->blockers_white : ps->blockers_black; }
    static u64& OwnBlockers(PlyState* ps) { return Us == White ? ps->blockers_white : ps->blockers_black; }
    static u8* OwnXray(Position* pos) { return Us == White ? pos->xray_white : pos->xray_black; }

    // Pawn tables: squares our pawn on s attacks, squares theirs attacks (where our pawn checks from),
    // squares ahead on the file, and ahead on its own and the adjacent files.
    static const u64* PawnAttacks() { return Us == White ? pawn_attacks_white : pawn_attacks_black; }
    static const u64* EnemyPawnAttacks() { return Us == White ? pawn_attacks_black : pawn_attacks_white; }
    static const u64* Ahead() { return Us == White ? front_white : front_black; }
    static const u64* PassedMask() { return Us == White ? passed_mask_white : passed_mask_black; }
    // Men of the side other than pawns and the king.
    static bool HasPieces(const Position* pos) {
        return (pos->bitboards[OWN] & ~(pos->bitboards[PAWN] | pos->bitboards[KING])) != 0;
    }
};
