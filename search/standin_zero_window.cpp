// A plain zero-window alpha-beta search that stands in for the non-PV node family (ALL, CUT,
// in-check, exclusion and low-depth nodes) until those are built. Same conventions as the real
// nodes: the stop byte, the main hash, quiescence at depth 1 or less.
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/nodes.h"
#include "search/twins.h"

namespace {

constexpr int BOUND_LIMIT = 29936;

// Answers one question for the side Us: does the score reach bound? A result of at least bound
// means yes, a lower one no. The recursion switches to Them for the reply. The caller must have
// run Evaluate on the current record and pass a matching in_check, as the loop below does for its
// children.
template <Color Us>
int TemporaryZeroWindowSearch(Position* pos, int bound, int depth, int in_check, u32 excluded) {
    using T = ColourTraits<Us>;
    constexpr Color Them = T::Them;
    // A bound outside the range needs no search: for -30000 the result -29936 already reaches it,
    // for 30000 the result 29936 stays below it.
    if (bound < -BOUND_LIMIT) return -BOUND_LIMIT;
    if (bound > BOUND_LIMIT) return BOUND_LIMIT;
    // This 0 is no score. A caller has to test Stopped again before using the result, as the move
    // loop does after its undo.
    if (Stopped(pos)) return 0;
    PlyState* ply = pos->ply;
    if (pos->height >= MAX_HEIGHT) return ply->eval;
    // Quiescence takes no excluded move, so an exclusion search never drops into it here; its
    // depth is raised to 2 instead.
    if (depth <= 1 && !excluded)
        return in_check ? (Us == White ? QSearchInCheckWhite(pos, bound, 0) : QSearchInCheckBlack(pos, bound, 0))
                        : (Us == White ? QSearchWhite(pos, bound, 0) : QSearchBlack(pos, bound, 0));
    if (depth < 2) depth = 2;
    // Mate on the hundredth half-move outranks the fifty-move draw, so a check at exactly 100 is
    // settled before the draw test.
    if (in_check && ply->rule50 == 100) return CheckmateScore(pos);
    if (ply->rule50 >= 100) return 0;
    if (Repetition(pos)) return 0;

    // Hash probe
    const u64 key = ply->key;
    const u32 lock = static_cast<u32>(key >> 32);
    u32 hash_move = 0;
    int hash_move_depth = 0;
    HashEntry* entry = HashBucket(key);
    // The scan goes on after a match, because several entries may carry the same lock, one with a
    // usable bound and another with the deeper move.
    for (int i = 0; i < 4; i++, entry++) {
        if (entry->lock != lock) continue;
        // Stored bounds count the excluded move as well, so they cannot answer an exclusion
        // search; the entry may still supply a move to try first.
        if (!excluded) {
            if (entry->flags & HASH_NO_MOVES) return in_check ? MatedScore(pos) : 0;
            if (entry->lower_depth >= depth) {
                const int v = ScoreFromHash(entry->lower_value, pos->height);
                if (v >= bound) {
                    entry->age = ply->age;
                    return v;
                }
            }
            if (entry->upper_depth >= depth) {
                const int v = ScoreFromHash(entry->upper_value, pos->height);
                if (v < bound) {
                    entry->age = ply->age;
                    return v;
                }
            }
        }
        // The move with the deepest lower bound wins. The comparison starts from 0, so a move
        // stored with lower_depth 0 is not taken.
        if (entry->move && entry->lower_depth > hash_move_depth) {
            hash_move_depth = entry->lower_depth;
            hash_move = entry->move;
        }
    }
    if (hash_move == excluded) hash_move = 0;

    MovePicker picker;
    picker.hash_move = hash_move;
    picker.bad_count = 0;
    picker.cursor = 0;
    picker.excluded_move = excluded;
    picker.targets = pos->bitboards[T::ENEMY];
    picker.stage = 0;
    if (in_check) {
        u32* end = GenEvasionsOf<Us>(pos, picker.moves, ~0ULL);
        // The move sits in the low 15 bits and its ordering value above them, so filling the upper
        // half puts the hash move first in the descending sort.
        for (u32* p = picker.moves; p < end; p++)
            if ((*p & 0x7FFF) == hash_move) *p |= 0xFFFF0000u;
        for (u32* p = picker.moves + 1; p < end; p++) {
            u32 word = *p;
            u32* q = p;
            for (; q > picker.moves && q[-1] < word; q--) *q = q[-1];
            *q = word;
        }
        picker.stage = 11;
    }

    int best = NO_SCORE;
    for (;;) {
        const u32 move = NextMoveOf<Us>(pos, &picker) & 0x7FFF;
        if (!move) break;
        if (move == excluded) continue;
        // Has to be worked out before MakeMove, while the target square still shows what the move
        // captures.
        const bool quiet = !pos->board[move & 63] && MoveKind(move) != KIND_EP && !IsPromotion(move);
        MakeMove<Us>(pos, move);
        Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, move, depth);
        PlyState* child = pos->ply;
        // Moves may leave the own king in check. They are undone without touching best, so best
        // still tells whether a legal move was found.
        if (OwnCheckers<Us>(child)) {
            UndoMove<Us>(pos, move);
            continue;
        }
        const int gives_check = EnemyCheckers<Us>(child) != 0;
        // An exact evaluation replaces the search. Otherwise the child gets the mirrored window:
        // with bound 50 it is searched at -49, and its answer of -50 fails low there and comes
        // back as 50, a cutoff here.
        const int v = child->eval_exact
                          ? -child->eval
                          : -TemporaryZeroWindowSearch<Them>(pos, 1 - bound, depth - 2, gives_check, 0);
        // The undo comes before the stop test, so the position is restored even when the search is
        // abandoned.
        UndoMove<Us>(pos, move);
        if (Stopped(pos)) return 0;
        if (v > best) {
            best = v;
            if (v >= bound) {
                if (!excluded) HashLower(key, move, depth, v, 0, pos->height, ply->age);
                if (quiet && !in_check) {
                    u16& h = history_table[HistoryIndex(pos, move)];
                    // Moves the counter towards 0xFF00 by depth/256 of the remaining distance, so
                    // it cannot pass that value while depth is at most 256. From 0 at depth 8 it
                    // becomes 2040, then 4016.
                    h = static_cast<u16>(h + ((0xFF00u - h) * static_cast<u32>(depth) >> 8));
                    // Skipping a repeated move keeps one move from filling both killer slots.
                    if (move != ply->killer1) {
                        ply->killer2 = ply->killer1;
                        ply->killer1 = static_cast<u16>(move);
                    }
                }
                return v;
            }
        }
    }
    if (best == NO_SCORE) {
        // With a move left out there was a legal move after all: simply fail low.
        if (excluded) return bound - 1;
        return in_check ? MatedScore(pos) : 0;
    }
    // No move reached bound, so best is an upper bound on the score.
    if (!excluded) HashUpper(key, depth, best, 0, pos->height, ply->age);
    return best;
}

}  // namespace

int TemporaryZeroWindowSearchWhite(Position* pos, int bound, int depth, int in_check, u32 excluded) {
    return TemporaryZeroWindowSearch<White>(pos, bound, depth, in_check, excluded);
}
int TemporaryZeroWindowSearchBlack(Position* pos, int bound, int depth, int in_check, u32 excluded) {
    return TemporaryZeroWindowSearch<Black>(pos, bound, depth, in_check, excluded);
}
// The caller vouches that the side to move is not in check. With excluded 0 this is the ordinary
// search, hash cutoffs and stores included.
int ExclusionWhite(Position* pos, int bound, int depth, u32 excluded) {
    return TemporaryZeroWindowSearch<White>(pos, bound, depth, 0, excluded);
}
int ExclusionBlack(Position* pos, int bound, int depth, u32 excluded) {
    return TemporaryZeroWindowSearch<Black>(pos, bound, depth, 0, excluded);
}
int ExclusionInCheckWhite(Position* pos, int bound, int depth, u32 excluded) {
    return TemporaryZeroWindowSearch<White>(pos, bound, depth, 1, excluded);
}
int ExclusionInCheckBlack(Position* pos, int bound, int depth, u32 excluded) {
    return TemporaryZeroWindowSearch<Black>(pos, bound, depth, 1, excluded);
}
