/*
 * Plays and takes back moves on a Position. MakeMove pushes a new PlyState, carries the
 * incremental fields over from the parent and updates keys, material and pst along with the board
 * and bitboards. UndoMove reverses just the board, the bitboards, the king square and the
 * counters; the rest returns when the record is popped. Moves must therefore be undone in reverse
 * order, with the same move word. Null moves push a record as well but leave the men where they
 * are.
 */
#include "board/make.h"

#include <cstddef>
#include <cstring>

#include "board/pst_table.h"
#include "board/setup.h"
#include "board/side.h"
#include "board/zobrist.h"

// ANDed with the castling rights for both squares of a move. The a1 entry 13 clears bit 2, h1 (14)
// clears bit 1 and e1 (12) clears both; a8, h8 and e8 do the same for Black's bits 8 and 4.
const u8 castle_mask[64] = {
    13, 15, 15, 15, 12, 15, 15, 14,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    15, 15, 15, 15, 15, 15, 15, 15,  //
    7,  15, 15, 15, 3,  15, 15, 11,  //
};

// Indexed by move kind plus the side's code offset: White's promotion kinds 4 to 7 use the first
// half, Black's the second.
const u8 promotion_piece[16] = {0, 0, 0, 0, 2, 4, 6, 7, 0, 0, 0, 0, 10, 12, 14, 15};

// The squares beside the arrival square of a double step, by side and file. White's row lies on
// the fourth rank, Black's on the fifth: a white pawn landing on e4 looks at d4 and f4, one on a4
// just at b4.
const u64 ep_neighbours[2][8] = {
    {0x2000000ULL, 0x5000000ULL, 0xa000000ULL, 0x14000000ULL, 0x28000000ULL, 0x50000000ULL, 0xa0000000ULL,
     0x40000000ULL},
    {0x200000000ULL, 0x500000000ULL, 0xa00000000ULL, 0x1400000000ULL, 0x2800000000ULL, 0x5000000000ULL, 0xa000000000ULL,
     0x4000000000ULL},
};

namespace {
// One counter per thread, so threads do not disturb each other's polling interval.
thread_local u64 node_poll_count;
void NoPoll(Position*) {}
}  // namespace

// Starts as a function that does nothing, so MakeMove can call it without a null test.
PollHook poll_hook = NoPoll;

u64 NodePollCount() { return node_poll_count; }
void ResetNodePollCount() { node_poll_count = 0; }

namespace {
constexpr int RULE50_MAX = 255;  // the reversible-move count saturates

inline void Toggle(u64* bitboard, int square) { *bitboard ^= 1ULL << square; }
inline void AddPst(PlyState* p, i32 delta) {
    // Added as unsigned numbers because signed overflow is undefined in C++.
    p->pst = static_cast<i32>(static_cast<u32>(p->pst) + static_cast<u32>(delta));
}

// The castling rook's jump for a king arriving on to: from and to squares of the rook.
template <Color Us> inline void CastleRook(int king_to, int* rook_from, int* rook_to) {
    typedef SideTraits<Us> T;
    if (king_to == T::CASTLE_SHORT_TO) {
        *rook_from = T::HOME + 7;
        *rook_to = T::HOME + 5;
    } else {
        *rook_from = T::HOME;
        *rook_to = T::HOME + 3;
    }
}

// Assumes that the move belongs to Us and that a man stands on its from square; neither is
// checked. Counted selects the node count and polling at compile time.
template <Color Us, bool Counted> void MakeMove(Position* pos, u32 move) {
    typedef SideTraits<Us> T;
    const int from = MoveFrom(move), to = MoveTo(move), kind = MoveKind(move);
    const int p = pos->board[from];
    u64* bb = pos->bitboards;

    // Node count and, for White, the poll (the clock check of single-thread mode) before anything changes.
    if constexpr (Counted) {
        pos->nodes++;
        // The counter advances on White's moves alone. Calling the hook here lets it see a
        // consistent position, before the new record is pushed.
        if (Us == White && ++node_poll_count % CLOCK_CHECK_INTERVAL == 0) poll_hook(pos);
    }

    // New record: the incremental fields carried forward.
    PlyState* s = pos->ply + 1;
    // Copies just the leading part of the record; fields after it keep whatever an earlier visit
    // to this depth left there.
    memcpy(s, pos->ply, PLY_COPY_BYTES);
    pos->ply = s;
    // Takes out the parent's 50-move term while rule50 still has the old value. The new term goes
    // in at the very end, so in between the key is free of it.
    s->key ^= Rule50Term(s->rule50);
    if (s->rule50 < RULE50_MAX) s->rule50++;
    s->move = static_cast<u16>(move);

    // Castling rights lost by leaving or entering a corner or king square.
    const u8 kept = s->castling & castle_mask[from] & castle_mask[to];
    s->key ^= zobrist_castle[s->castling ^ kept];
    s->pawn_key ^= zobrist_castle[s->castling ^ kept];
    s->castling = kept;
    // The chance to capture en passant lasts one move, so the old square leaves the key, which
    // depends on its file alone.
    if (s->ep_square) {
        s->key ^= zobrist_ep[s->ep_square & 7];
        s->ep_square = 0;
    }

    // Lift the man.
    pos->board[from] = 0;
    Toggle(&bb[T::OWN], from);
    Toggle(&bb[p], from);
    Toggle(&bb[ALL_MEN], from);
    AddPst(s, PstValue(p, to) - PstValue(p, from));
    // Must be read before the arriving man overwrites the square; UndoMove puts it back from the
    // record.
    const int c = pos->board[to];
    s->captured = static_cast<u8>(c);
    const u64 piece_keys = zobrist_piece[p][from] ^ zobrist_piece[p][to];
    s->key ^= piece_keys;
    if (p == T::PAWN) s->pawn_key ^= piece_keys;
    pos->white_to_move ^= 1;
    pos->height++;
    s->key ^= SIDE_KEY;
    if (p == T::KING) {
        // The pawn key also covers the king squares and castling rights, not just the pawns.
        s->pawn_key ^= piece_keys;
        T::OwnKing(pos) = static_cast<u8>(to);
    }

    // Capture, or arrival on an empty square (with the castling rook's jump).
    if (c) {
        // ALL_MEN is left alone at the arrival square, because one man replaces another there.
        Toggle(&bb[T::ENEMY], to);
        Toggle(&bb[c], to);
        s->material -= static_cast<u32>(material_increment[c]);
        AddPst(s, -PstValue(c, to));
        s->key ^= zobrist_piece[c][to];
        if (c == T::ENEMY_PAWN) s->pawn_key ^= zobrist_piece[c][to];
        s->rule50 = 0;
    } else {
        Toggle(&bb[ALL_MEN], to);
        if (kind == KIND_CASTLE) {
            s->rule50 = 0;
            int rook_from, rook_to;
            CastleRook<Us>(to, &rook_from, &rook_to);
            // One toggle clears the rook's old square and the other sets its new one, whichever
            // comes first.
            for (int sq : {rook_from, rook_to}) {
                Toggle(&bb[T::OWN], sq);
                Toggle(&bb[T::ROOK], sq);
                Toggle(&bb[ALL_MEN], sq);
            }
            AddPst(s, PstValue(T::ROOK, rook_to) - PstValue(T::ROOK, rook_from));
            s->key ^= zobrist_piece[T::ROOK][rook_to] ^ zobrist_piece[T::ROOK][rook_from];
            pos->board[rook_to] = T::ROOK;
            pos->board[rook_from] = 0;
        }
    }

    // Put the man.
    pos->board[to] = static_cast<u8>(p);
    Toggle(&bb[T::OWN], to);
    Toggle(&bb[p], to);

    if (p == T::PAWN) {
        s->rule50 = 0;
        // The arrival square was empty, so captured stays 0 and the taken pawn is handled here.
        // UndoMove recognises the case by the move kind.
        if (kind == KIND_EP) {
            const int victim = to - T::UP;  // the pawn taken en passant
            Toggle(&bb[T::ENEMY], victim);
            Toggle(&bb[T::ENEMY_PAWN], victim);
            Toggle(&bb[ALL_MEN], victim);
            s->material -= static_cast<u32>(material_increment[T::ENEMY_PAWN]);
            AddPst(s, -PstValue(T::ENEMY_PAWN, victim));
            s->key ^= zobrist_piece[T::ENEMY_PAWN][victim];
            s->pawn_key ^= zobrist_piece[T::ENEMY_PAWN][victim];
            pos->board[victim] = 0;
        } else if (kind >= KIND_PROMO_N) {
            int e = promotion_piece[kind + T::OWN];
            // The table names the light-squared bishop; on a dark promotion square the other code
            // is needed.
            if (e == T::OWN + W_LIGHT && ((DARK_SQUARES >> to) & 1)) e = T::OWN + W_DARK;
            pos->board[to] = static_cast<u8>(e);
            // A second man of the code is beyond what the material index counts.
            if (bb[e]) s->material |= MATERIAL_UNUSABLE;
            // The pawn was already placed on the arrival square above, in the bitboard, pst and
            // keys, so it has to be taken out again here.
            Toggle(&bb[T::PAWN], to);
            // This must follow the bb[e] test, which would otherwise find the new piece itself.
            Toggle(&bb[e], to);
            s->material += static_cast<u32>(material_increment[e] - material_increment[T::PAWN]);
            AddPst(s, PstValue(e, to) - PstValue(T::PAWN, to));
            s->key ^= zobrist_piece[e][to] ^ zobrist_piece[T::PAWN][to];
            s->pawn_key ^= zobrist_piece[T::PAWN][to];
        } else if ((to ^ from) == 16 && (ep_neighbours[Us][File(to)] & bb[T::ENEMY_PAWN])) {
            // For e2 (12) to e4 (28) the XOR is 16 and the midpoint 20 is e3. The square is
            // recorded only if an enemy pawn stands beside the arrival square, so a double step
            // that can't be answered en passant does not change the key.
            s->ep_square = static_cast<u8>((from + to) / 2);
            s->key ^= zobrist_ep[s->ep_square & 7];
        }
    }

    // Repetition key without the 50-move term, then the new term.
    pos->key_stack[++pos->key_count] = s->key;
    // The key just stacked has no 50-move term, so equal positions compare equal whatever their
    // counters; s->key does include it.
    s->key ^= Rule50Term(s->rule50);
}

// Needs the move word with its kind bits, since castling, en passant and promotion are recognised
// by them.
template <Color Us> void UndoMove(Position* pos, u32 move) {
    typedef SideTraits<Us> T;
    const int from = MoveFrom(move), to = MoveTo(move), kind = MoveKind(move);
    u64* bb = pos->bitboards;
    const PlyState* s = pos->ply;
    pos->white_to_move ^= 1;
    pos->height--;

    int p = pos->board[to];
    // Removes the promoted piece and carries on as if a pawn had moved. Clearing the pawn's bit on
    // the arrival square later is then harmless, as it is not set.
    if (kind >= KIND_PROMO_N) {
        bb[p] &= ~(1ULL << to);
        p = T::PAWN;
    }
    pos->board[from] = static_cast<u8>(p);
    // Puts back the captured man, or 0 after a quiet or en-passant move.
    pos->board[to] = s->captured;
    if (p == T::KING) T::OwnKing(pos) = static_cast<u8>(from);
    bb[T::OWN] |= 1ULL << from;
    bb[p] |= 1ULL << from;
    bb[ALL_MEN] |= 1ULL << from;
    bb[T::OWN] &= ~(1ULL << to);
    bb[p] &= ~(1ULL << to);

    if (const int c = s->captured) {
        bb[T::ENEMY] |= 1ULL << to;
        bb[c] |= 1ULL << to;
    } else {
        bb[ALL_MEN] &= ~(1ULL << to);
        if (kind == KIND_CASTLE) {
            int rook_from, rook_to;
            CastleRook<Us>(to, &rook_from, &rook_to);
            for (int sq : {rook_from, rook_to}) {
                Toggle(&bb[T::OWN], sq);
                Toggle(&bb[T::ROOK], sq);
                Toggle(&bb[ALL_MEN], sq);
            }
            pos->board[rook_from] = T::ROOK;
            pos->board[rook_to] = 0;
        } else if (kind == KIND_EP) {
            const int victim = to - T::UP;  // the pawn taken en passant
            pos->board[victim] = T::ENEMY_PAWN;
            bb[T::ENEMY] |= 1ULL << victim;
            bb[T::ENEMY_PAWN] |= 1ULL << victim;
            bb[ALL_MEN] |= 1ULL << victim;
        }
    }
    pos->ply--;
    pos->key_count--;
}
}  // namespace

// These four are for callers that know which side is moving. The Make wrappers count nodes and
// poll, while Make itself does neither.
void MakeWhite(Position* pos, u32 move) { MakeMove<White, true>(pos, move); }
void MakeBlack(Position* pos, u32 move) { MakeMove<Black, true>(pos, move); }
void UndoWhite(Position* pos, u32 move) { UndoMove<White>(pos, move); }
void UndoBlack(Position* pos, u32 move) { UndoMove<Black>(pos, move); }

void Make(Position* pos, u32 move) {
    if (pos->white_to_move)
        MakeMove<White, false>(pos, move);
    else
        MakeMove<Black, false>(pos, move);
}

void Undo(Position* pos, u32 move) {
    // White to move now means the move was Black's.
    if (pos->white_to_move)
        UndoBlack(pos, move);
    else
        UndoWhite(pos, move);
}

void MakeNull(Position* pos) {
    constexpr size_t NULL_COPY_BYTES = offsetof(PlyState, blockers_black) + sizeof(u64);
    PlyState* parent = pos->ply;
    pos->nodes++;
    // Saved in the parent so that UndoNull can restore its flags after the child has been
    // searched.
    parent->saved_material_flags = parent->material_flags;

    PlyState* s = parent + 1;
    // No man moves, so the record is taken over up to and including blockers_black.
    memcpy(s, parent, NULL_COPY_BYTES);
    pos->ply = s;
    s->key ^= SIDE_KEY;
    pos->white_to_move ^= 1;
    pos->height++;
    s->key ^= Rule50Term(s->rule50);
    if (s->rule50 < RULE50_MAX) s->rule50++;
    if (s->ep_square) {
        s->key ^= zobrist_ep[s->ep_square & 7];
        s->ep_square = 0;
    }
    const int phase = s->material & 0xff;
    // The score is negated for the other side and lowered by 4 plus a quarter of the phase: with
    // eval 50 and phase 32 the child gets -50 - 4 - 8 = -62.
    s->eval = -parent->eval - 4 - phase / 4;
    s->positional = parent->positional;
    s->lazy_count = parent->lazy_count;
    // No side is marked as having pieces: the child may not pass again.
    s->material_flags = parent->material_flags & ~3;
    // A zero move word marks the null move.
    s->move = 0;
    pos->key_stack[++pos->key_count] = s->key;
    s->key ^= Rule50Term(s->rule50);
}

void UndoNull(Position* pos) {
    pos->ply--;
    pos->height--;
    pos->white_to_move ^= 1;
    pos->key_count--;
    // pos->ply is the parent again by now, so its own flags are the ones restored.
    pos->ply->material_flags = pos->ply->saved_material_flags;
}
