// Pieces shared by the zero-window node families: colour traits, entry tests, the null move,
// hash value conversion and the dispatch of children by depth.
#pragma once

#include <cstring>

#include "board/bitboards.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/position.h"
#include "board/pseudolegal.h"
#include "board/see.h"
#include "board/twins.h"
#include "board/zobrist.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/history.h"
#include "search/nodes.h"
#include "search/settings.h"
#include "search/smp/split.h"
#include "search/smp/threads.h"
#include "search/zero_window.h"

constexpr int MATE_LIMIT = MATE - MATE_PLY;  // best score below the root: mate in one
// Quiet entries the shallow prunings never skip: direct checks, en passant and promotions.
constexpr u32 PRUNE_EXEMPT_BITS = ENTRY_CHECK_FLAG | ENTRY_SPECIAL_KIND_BITS;

// Half-width of the window in which a child's evaluation may exit lazily: full-width nodes and
// low-depth nodes.
constexpr int CHILD_EVAL_MARGIN = 300;
constexpr int LOW_DEPTH_EVAL_MARGIN = 150;

// What the node family adds to the colour traits.
template <Color Us> struct NodeTraits : SideTraits<Us> {
    static constexpr u8 PIECE_FLAG = Us == White ? 2 : 1;  // material_flags bit: the side has a piece
    // A pawn this far advanced earns the extension (the hash move of a CUT node from the fourth rank).
    static constexpr int PAWN_EXT_FROM = Us == White ? 40 : 23;
    static constexpr int PAWN_EXT_FROM_HASH = Us == White ? 24 : 39;
    static bool PawnFar(int s, int from) { return Us == White ? s >= from : s <= from; }
    static int QSearch(Position* pos, int bound) {
        return Us == White ? QSearchWhite(pos, bound, 0) : QSearchBlack(pos, bound, 0);
    }
};

inline int FloorLog2(u32 x) { return 31 - __builtin_clz(x); }

inline int HashValue(int stored, int height) { return ScoreFromHash(stored, height); }

inline u64 KeyWithoutRule50(const PlyState* ply) { return ply->key ^ Rule50Term(ply->rule50); }

// The side to move plays the man it moved last straight back to an empty square.
inline bool IsMoveBack(const Position* pos, u32 m) {
    const PlyState* ply = pos->ply;
    u32 last = (ply - 1)->move;
    return ply->rule50 >= 2 && MoveKind(last) == KIND_NORMAL && MoveTo(m) == MoveFrom(last) &&
           MoveFrom(m) == MoveTo(last) && pos->board[MoveTo(m)] == 0;
}

inline bool IsQuietResult(const PlyState* child, u32 m) {
    return child->captured == 0 && !IsPromotion(m) && MoveKind(m) != KIND_EP;
}

// Entry tests of every zero-window node: bound limits, child slot, stop byte, 50-move counter,
// repetition and the height bound. True, with the node's result, when they decide the node.
template <bool InCheck, bool ClearChild = true> inline bool EntryDecides(Position* pos, int bound, int* result) {
    PlyState* ply = pos->ply;
    if (bound < -MATE_LIMIT || bound > MATE_LIMIT) {
        *result = bound < 0 ? -MATE_LIMIT : MATE_LIMIT;
        return true;
    }
    if (ClearChild) (ply + 1)->move = 0;
    *result = 0;
    if (Stopped(pos)) return true;
    if (InCheck) {
        // A mate given with the hundredth reversible move stands.
        if (ply->rule50 == 100) *result = CheckmateScore(pos);
        if (ply->rule50 >= 100) return true;
    } else if (ply->rule50 >= 100) {
        return true;
    }
    if (Repetition(pos)) return true;
    if (pos->height >= MAX_HEIGHT) {
        *result = ply->eval;
        return true;
    }
    return false;
}

// Null move made in place: the attack maps and blockers are copied, not recomputed.
inline void NullMake(Position* pos) {
    PlyState* ply = pos->ply;
    PlyState* child = ply + 1;
    pos->nodes++;
    ply->saved_material_flags = ply->material_flags;
    memcpy(child, ply, offsetof(PlyState, eval));
    pos->ply = child;
    child->key ^= SIDE_KEY;
    pos->white_to_move ^= 1;
    pos->height++;
    child->key ^= Rule50Term(child->rule50);
    if (child->rule50 < 255) child->rule50++;
    if (child->ep_square) {
        child->key ^= zobrist_ep[child->ep_square & 7];
        child->ep_square = 0;
    }
    child->eval = -ply->eval - 4 - static_cast<int>(ply->material & 0xff) / 4;
    child->positional = ply->positional;
    child->lazy_count = ply->lazy_count;
    child->eval_exact = 0;
    child->material_flags = ply->material_flags & ~3;
    child->move = 0;
    child->checkers_white = child->checkers_black = 0;
    pos->key_count++;
    pos->key_stack[pos->key_count] = child->key;
    child->key ^= Rule50Term(child->rule50);
}

inline void NullUndo(Position* pos) {
    pos->ply--;
    pos->height--;
    pos->white_to_move ^= 1;
    pos->key_count--;
    pos->ply->material_flags = pos->ply->saved_material_flags;
}

inline bool NullMoveAllowed() {
#ifdef MODE_ANALYSIS
    return allow_null_move != 0;
#else
    return true;
#endif
}

// Zero-window child of a side not in check, by its depth: quiescence, low-depth or a full node.
template <Color C, bool AllType> inline int SearchChild(Position* pos, int bound, int depth) {
    if (depth <= 1) return NodeTraits<C>::QSearch(pos, bound);
    if (depth <= 9) return LowDepth<C>(pos, bound, depth);
    return AllType ? AllNode<C>(pos, bound, depth) : CutNode<C>(pos, bound, depth);
}

// Walks the generated evasions from the last to the first, giving the quiet ones their killer or
// history keys and keeping the walked tail in descending order; the hash move is removed.
template <Color Us> inline void OrderEvasions(Position* pos, u32* first, u32* end, u32 hash_move, bool clear_low_bit) {
    const PlyState* ply = pos->ply;
    for (u32* e = end - 1; e >= first; e--) {
        u32 entry = *e;
        if ((entry & ENTRY_MOVE_BITS) == hash_move) {
            entry = 0;
        } else if (entry <= EVASION_QUIET_MAX) {
            u32 m = entry & ENTRY_MOVE_BITS;
            if (m == ply->killer1)
                entry |= KILLER1_KEY;
            else if (m == ply->killer2)
                entry |= KILLER2_KEY;
            else {
                u32 h = *MoveHistory(pos, m);
                if (clear_low_bit) h &= ~1u;
                entry |= h << HISTORY_KEY_SHIFT;
            }
        }
        u32* slot = e;
        while (slot + 1 < end && slot[1] > entry) {
            slot[0] = slot[1];
            slot++;
        }
        *slot = entry;
    }
}

// The moves of an in-check node: the hash move first, then every evasion, generated only when the
// hash move did not settle the node, ordered by capture value, killers and history.
template <Color Us> class EvasionWalk {
  public:
    EvasionWalk(Position* pos, u32 hash_move, bool clear_history_low_bit)
        : pos_(pos), hash_move_(hash_move), clear_low_bit_(clear_history_low_bit) {
        list_[0] = hash_move;
        list_[1] = 0;
    }
    // The next entry (hash move bare, evasions with their ordering keys), 0 at the end.
    u32 Next() {
        if (*cursor_) return *cursor_++;
        if (generated_) return 0;
        generated_ = true;
        u32* end = GenEvasionsOf<Us>(pos_, list_ + 1, ~0ULL);
        OrderEvasions<Us>(pos_, list_ + 1, end, hash_move_, clear_low_bit_);
        cursor_ = list_ + 1;
        return *cursor_ ? *cursor_++ : 0;
    }

  private:
    Position* pos_;
    u32 hash_move_;
    bool clear_low_bit_;
    bool generated_ = false;
    u32 list_[MAX_MOVES + 1];
    u32* cursor_ = list_;
};

// How a full-width zero-window node may use its hash entries.
struct ProbeRules {
    int no_moves_score;      // result for an entry flagged no-legal-move; NO_MOVES_IGNORED skips the test
    bool lower_needs_piece;  // a lower bound cuts only for a side with a piece, or with the entry's move
    bool refuse_lower_all;   // CUT family: not on a lower bound stored by an ALL node's fail high
    bool refuse_upper_cut;   // ALL family: not on an upper bound stored by a CUT node's fail low
};
constexpr int NO_MOVES_IGNORED = 1 << 30;

// Probe of the ALL, CUT, in-check and exclusion nodes: the hash move (from the deepest lower bound
// with a move) goes into the child slot; a cut refreshes the entry's age. True with *value when the
// entry decides the node.
inline bool ProbeFullWidth(Position* pos, u64 key, int bound, int depth, bool has_piece, const ProbeRules& rules,
                           u32* hash_move, int* value) {
    PlyState* ply = pos->ply;
    int best_depth = 0;
    return WalkBucket(key, [&](const HashEntry& e, HashEntry* slot) {
        if (rules.no_moves_score != NO_MOVES_IGNORED && (e.flags & HASH_NO_MOVES)) {
            *value = rules.no_moves_score;
            return true;
        }
        if (e.move && e.lower_depth > best_depth) {
            best_depth = e.lower_depth;
            *hash_move = e.move;
            (ply + 1)->move = e.move;
        }
        if (e.lower_depth >= depth) {
            int v = HashValue(e.lower_value, pos->height);
            if (v >= bound && (!rules.lower_needs_piece || has_piece || e.move) &&
                !(rules.refuse_lower_all && (e.flags & HASH_LOWER_ALL))) {
                HashTouchAge(slot, ply->age);
                *value = v;
                return true;
            }
        }
        if (e.upper_depth >= depth) {
            int v = HashValue(e.upper_value, pos->height);
            if (v < bound && !(rules.refuse_upper_cut && (e.flags & HASH_UPPER_CUT))) {
                HashTouchAge(slot, ply->age);
                *value = v;
                return true;
            }
        }
        return false;
    });
}
