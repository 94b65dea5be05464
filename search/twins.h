// Colour traits and the colour-bound board routines behind one template name.
#pragma once

#include "board/bitboards.h"
#include "board/checks.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/see.h"
#include "board/setup.h"

// Compile-time indices into the position's bitboards, seen from the side Us, so that a search
// routine is written once and instantiated for both colours. OWN and ENEMY index the set of all
// men of a side.
template <Color Us>
struct ColourTraits {
    static constexpr Color Them = Us == White ? Black : White;
    static constexpr int OWN = Us == White ? WHITE_MEN : BLACK_MEN;
    static constexpr int ENEMY = Us == White ? BLACK_MEN : WHITE_MEN;
    // Relies on each colour's piece codes following its all-men code in this same order;
    // renumbering the codes means changing these offsets too.
    static constexpr int PAWN = OWN + 1, KNIGHT = OWN + 2, KING = OWN + 3, LIGHT = OWN + 4, DARK = OWN + 5,
                         ROOK = OWN + 6, QUEEN = OWN + 7;
    static constexpr int ENEMY_PAWN = ENEMY + 1, ENEMY_KNIGHT = ENEMY + 2, ENEMY_LIGHT = ENEMY + 4,
                         ENEMY_DARK = ENEMY + 5, ENEMY_ROOK = ENEMY + 6;
};

// Men of the side other than pawns and the king.
template <Color Us>
inline bool HasPieces(const Position* pos) {
    using T = ColourTraits<Us>;
    return (pos->bitboards[T::OWN] & ~(pos->bitboards[T::PAWN] | pos->bitboards[T::KING])) != 0;
}
// Checkers of the side's own king in the current record.
template <Color Us>
inline u64 OwnCheckers(const PlyState* ply) {
    return Us == White ? ply->checkers_white : ply->checkers_black;
}
// Read after a move by Us, a nonzero set means that the move gives check, while a nonzero
// OwnCheckers means that it was illegal.
template <Color Us>
inline u64 EnemyCheckers(const PlyState* ply) {
    return Us == White ? ply->checkers_black : ply->checkers_white;
}
template <Color Us>
inline u64 OwnAttacks(const PlyState* ply) {
    return Us == White ? ply->attacks_white : ply->attacks_black;
}
template <Color Us>
inline u64 OwnBlockers(const PlyState* ply) {
    return Us == White ? ply->blockers_white : ply->blockers_black;
}
// The squares ahead of a pawn of this colour on its own and the adjacent files.
template <Color Us>
inline u64 PassedSpan(int square) {
    return Us == White ? passed_mask_white[square] : passed_mask_black[square];
}
// Us is the side making the move. The branch on a constant is resolved at compile time, so the
// choice of colour costs nothing at run time.
template <Color Us>
inline void MakeMove(Position* pos, u32 m) {
    if constexpr (Us == White) MakeWhite(pos, m); else MakeBlack(pos, m);
}
// Takes the same Us and the same move as the MakeMove it reverses: Us is the side that moved, not
// the side to move now.
template <Color Us>
inline void UndoMove(Position* pos, u32 m) {
    if constexpr (Us == White) UndoWhite(pos, m); else UndoBlack(pos, m);
}
template <Color Us>
inline u32* GenCapturesOf(Position* pos, u32* list, u64 targets) {
    if constexpr (Us == White) return GenCapturesWhite(pos, list, targets); else return GenCapturesBlack(pos, list, targets);
}
template <Color Us>
inline u32* GenQuietOf(Position* pos, u32* list) {
    if constexpr (Us == White) return GenQuietWhite(pos, list); else return GenQuietBlack(pos, list);
}
// Writes move words from list onwards and returns the end, one past the last word; an empty result
// returns list itself. The words can carry ordering bits above the 15 move bits.
template <Color Us>
inline u32* GenEvasionsOf(Position* pos, u32* list, u64 targets) {
    if constexpr (Us == White) return GenEvasionsWhite(pos, list, targets); else return GenEvasionsBlack(pos, list, targets);
}
template <Color Us>
inline u32* GenChecksOf(Position* pos, u32* list, u64 exclude) {
    if constexpr (Us == White) return GenChecksWhite(pos, list, exclude); else return GenChecksBlack(pos, list, exclude);
}
template <Color Us>
inline u32* GenGainOf(Position* pos, u32* list, int threshold) {
    if constexpr (Us == White) return GenGainWhite(pos, list, threshold); else return GenGainBlack(pos, list, threshold);
}
template <Color Us>
inline int SeeOf(Position* pos, u32 m) {
    if constexpr (Us == White) return SeeWhite(pos, m); else return SeeBlack(pos, m);
}
template <Color Us>
inline int PseudoLegalOf(Position* pos, u32 m) {
    if constexpr (Us == White) return PseudoLegalWhite(pos, m); else return PseudoLegalBlack(pos, m);
}
// Returns 0 when the moves have run out. Callers mask the word with 0x7FFF to get the move and
// must still test legality after making it. The picker has to be filled in beforehand for this
// position, and its stage and cursor carry the progress between calls.
template <Color Us>
inline u32 NextMoveOf(Position* pos, MovePicker* picker) {
    if constexpr (Us == White) return NextMoveWhite(pos, picker); else return NextMoveBlack(pos, picker);
}
