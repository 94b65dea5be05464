// Position-to-index computation of both tablebase families and its static tables.
#pragma once

#include "board/position.h"
#include "tablebases/names.h"

constexpr int KING_PAIRS_PAWNLESS = 462;  // king placements of a base without pawns
constexpr int KING_PAIRS_PAWNS = 1806;    // king placements of a base with pawns

// A position's men collected into at most four slots.
struct TablebasePieces {
    u8 codes[TB_SLOTS];    // tablebase code per slot, 0 when empty
    u8 squares[TB_SLOTS];  // square per slot; a blocked pair gives its White pawn's square
    u8 white_king;
    u8 black_king;
    u8 white_to_move;
    u8 has_pawns;     // some collected code is 1, 8 or 9
    int count;        // slots used
    u64 pair_choice;  // White pawns to collect as blocked pairs
};

// Board transforms: bit 4 file mirror, then bit 2 rank mirror, then bit 1 flip on a1-h8.
constexpr int TRANSFORM_FLIP = 1, TRANSFORM_RANKS = 2, TRANSFORM_FILES = 4;
extern u8 board_transform[8][64];
// Transform bringing (side-to-move king, other king) to the pawnless king-pair table's domain.
extern u8 symmetry_choice[64][64];
// Pawn maps: identity, rank mirror, file mirror, both.
constexpr int PAWN_MAP_RANKS = 1, PAWN_MAP_FILES = 2, PAWN_MAPS = 4;
extern u8 pawn_map[PAWN_MAPS][64];
// King-pair numbers by (side-to-move king, other king); -1 where no base holds the pair.
extern i16 king_pair_pawnless[64][64];
extern i16 king_pair_pawns[64][64];
// Ranks of two and three distinct squares among the unordered sets: C(max,2)+min, C(max,3)+C(mid,2)+min.
extern u16 pair_rank[64][64];
extern u16 triple_rank[64][64][64];
// Triple-base square orders, square to order number; a pawn's file stays in the low three bits.
enum TripleOrder { ORDER_GENERAL, ORDER_BISHOP, ORDER_PAWN, ORDER_PAWN_OTHER, ORDER_PAIR, TRIPLE_ORDERS };
extern u8 triple_square_order[TRIPLE_ORDERS][64];
// Name prefix of a total base's index file.
extern char total_index_prefix[8];

// Builds every table above except the triple square orders; start-up passes 0.
void IndexTablesInit(int flag);
// Builds the five triple square orders.
void TripleSquareOrdersInit();

// Fills pieces from the position and pieces->pair_choice; false with more than four slots of men.
bool TablebaseCollectPieces(const Position* pos, TablebasePieces* pieces);
// The first blocked-pair choice: no two chosen pairs on neighbouring files.
u64 BlockedPairFirstChoice(const Position* pos);
// After a failed attempt: drops the lowest chosen pair; false when no attempt is left.
bool BlockedPairNextChoice(TablebasePieces* pieces);
// Two bare kings: every probe of either family answers a draw without a base.
inline bool TablebaseBareKings(const Position* pos) {
    return (pos->bitboards[ALL_MEN] & ~((1ULL << pos->white_king) | (1ULL << pos->black_king))) == 0;
}

// Triple base and position index of the collected men; a constant base gives position 0.
bool TripleIndex(const TablebasePieces* pieces, int* registry_index, u64* position_index);
// Total base, position index within the king placement and king-pair index of the collected men.
bool TotalIndex(const TablebasePieces* pieces, int* registry_index, u64* position_index, int* king_pair);
