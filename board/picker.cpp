#include "board/picker.h"

#include "board/side.h"
#include "board/twins.h"

namespace {

// The best remaining entry of moves other than the hash move, or 0 when the list is used up.
// Larger entries met on the way swap places with the one carried, so the pass leaves the rest intact.
u32 SelectBest(MovePicker* mp) {
    for (;;) {
        u32 e = mp->moves[mp->cursor];
        if (!e) return 0;
        mp->cursor++;
        for (u32* p = mp->moves + mp->cursor; *p; p++)
            if (*p > e) {
                const u32 larger = *p;
                *p = e;
                e = larger;
            }
        if ((e & ENTRY_MOVE_BITS) != mp->hash_move) return e;
    }
}

// Entry at cursor of a list handed out in its order; stays on the final 0.
u32 TakeNext(MovePicker* mp, const u32* list) {
    const u32 e = list[mp->cursor];
    if (e) mp->cursor++;
    return e;
}

template <Color Us> bool KillerFits(Position* pos, const MovePicker* mp, u32 killer) {
    return killer != 0 && killer != mp->hash_move && pos->board[MoveTo(killer)] == EMPTY &&
           PseudoLegalOf<Us>(pos, killer);
}

template <Color Us> u32 NextMove(Position* pos, MovePicker* mp) {
    using S = SideTraits<Us>;
    const PlyState* ps = pos->ply;
    const u64 enemy = pos->bitboards[S::ENEMY];
    u32 e;

    switch (mp->stage) {
    // Full set: hash move, good captures, killers, quiet moves, bad captures.
    case STAGE_HASH:
        if (mp->hash_move) {
            mp->stage = STAGE_GEN_CAPTURES;
            if (PseudoLegalOf<Us>(pos, mp->hash_move)) return mp->hash_move;
        }
        [[fallthrough]];
    case STAGE_GEN_CAPTURES:
        mp->stage = STAGE_GOOD_CAPTURES;
        mp->cursor = 0;
        GenCapturesOf<Us>(pos, mp->moves, enemy);
        [[fallthrough]];
    case STAGE_GOOD_CAPTURES:
        while ((e = SelectBest(mp)) != 0) {
            // Captures of a man at least as dear, and king captures, are good without the test.
            if ((e & CAPTURE_CLASS_MASK) || SeeOf<Us>(pos, e & ENTRY_MOVE_BITS)) return e;
            mp->bad_captures[mp->bad_count++] = e;
        }
        mp->stage = STAGE_KILLER2;
        if (KillerFits<Us>(pos, mp, ps->killer1)) return ps->killer1;
        [[fallthrough]];
    case STAGE_KILLER2:
        mp->stage = STAGE_GEN_QUIET;
        if (ps->killer2 != ps->killer1 && KillerFits<Us>(pos, mp, ps->killer2)) return ps->killer2;
        [[fallthrough]];
    case STAGE_GEN_QUIET: {
        mp->stage = STAGE_QUIET;
        mp->cursor = 0;
        u32* end = GenQuietOf<Us>(pos, mp->moves);
        SortMoves(mp->moves, end, mp->hash_move, ps->killer1, ps->killer2);
    }
        [[fallthrough]];
    case STAGE_QUIET:
        if (mp->moves[mp->cursor]) return mp->moves[mp->cursor++];
        mp->stage = STAGE_BAD_CAPTURES;
        mp->cursor = 0;
        mp->bad_captures[mp->bad_count] = 0;
        [[fallthrough]];
    case STAGE_BAD_CAPTURES: return TakeNext(mp, mp->bad_captures);

    // Captures onto targets, then checks (which may capture men outside targets).
    case STAGE_CC_HASH:
        if (mp->hash_move) {
            mp->stage = STAGE_CC_GEN_CAPTURES;
            if (PseudoLegalOf<Us>(pos, mp->hash_move)) return mp->hash_move;
        }
        [[fallthrough]];
    case STAGE_CC_GEN_CAPTURES:
        mp->stage = STAGE_CC_CAPTURES;
        mp->cursor = 0;
        GenCapturesOf<Us>(pos, mp->moves, mp->targets);
        [[fallthrough]];
    case STAGE_CC_CAPTURES:
        if ((e = SelectBest(mp)) != 0) return e;
        mp->cursor = 0;
        mp->stage = STAGE_CC_CHECKS;
        GenChecksOf<Us>(pos, mp->moves, mp->targets);
        [[fallthrough]];
    case STAGE_CC_CHECKS: return TakeNext(mp, mp->moves);

    // The node's own list.
    case STAGE_PREPARED: return TakeNext(mp, mp->moves);

    // Captures, quiet checks, then quiet moves of a large positional gain.
    case STAGE_CCG_HASH:
        if (mp->hash_move) {
            mp->stage = STAGE_CCG_GEN_CAPTURES;
            if (PseudoLegalOf<Us>(pos, mp->hash_move)) return mp->hash_move;
        }
        [[fallthrough]];
    case STAGE_CCG_GEN_CAPTURES:
        mp->stage = STAGE_CCG_CAPTURES;
        mp->cursor = 0;
        GenCapturesOf<Us>(pos, mp->moves, enemy);
        [[fallthrough]];
    case STAGE_CCG_CAPTURES:
        if ((e = SelectBest(mp)) != 0) return e;
        mp->cursor = 0;
        mp->stage = STAGE_CCG_CHECKS;
        GenChecksOf<Us>(pos, mp->moves, enemy);
        [[fallthrough]];
    case STAGE_CCG_CHECKS:
        if (mp->moves[mp->cursor]) return mp->moves[mp->cursor++];
        GenGainOf<Us>(pos, mp->moves, mp->gain_threshold);
        mp->cursor = 0;
        mp->stage = STAGE_CCG_GAINS;
        [[fallthrough]];
    case STAGE_CCG_GAINS: return TakeNext(mp, mp->moves);

    default:  // exhausted, or set from outside
        return 0;
    }
}

}  // namespace

u32 NextMoveWhite(Position* pos, MovePicker* picker) { return NextMove<White>(pos, picker); }
u32 NextMoveBlack(Position* pos, MovePicker* picker) { return NextMove<Black>(pos, picker); }
