/*
 * Tests move generation and the making and undoing of moves by counting the leaves of game trees.
 * The count tests load a FEN into the global root_position and compare Perft's result with a fixed
 * number, for a position and its mirror image. The walking test uses CheckedWalk, which compares
 * each node it visits with a fresh set-up in scratch, the generators with one another, and the
 * position before a move with that after its undo. Problems add to Walk::failures, and path
 * supplies the moves for the messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../support/support.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/setup.h"

namespace {
struct PerftCase {
    const char* fen;
    int depth;
    u64 nodes;
    int check_depth;  // depth of the walk with the per-node checks
};

const PerftCase PERFT_CASES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609, 4},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603, 3},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624, 4},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333, 3},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487, 3},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594, 3},
};

Position scratch;  // from-scratch set-up of the walked positions

// Reads the attack maps of the current ply, so AttackInfo must already have run for this position,
// as it has in CheckedWalk.
bool InCheckNow(const Position* pos) {
    return pos->white_to_move ? (pos->ply->attacks_black >> pos->white_king) & 1
                              : (pos->ply->attacks_white >> pos->black_king) & 1;
}

// Legal: the mover's king is not attacked afterwards, and no castling out of check.
bool Legal(Position* pos, u32 move, bool in_check) {
    // Rejected before the make, because the test below sees only where the king ends up, not the
    // check it started in.
    if (in_check && MoveKind(move) == KIND_CASTLE) return false;
    Make(pos, move);
    // Make has passed the turn, so with white to move it is black that has just moved, and black's
    // king is tested.
    int king = pos->white_to_move ? pos->black_king : pos->white_king;
    bool legal = !SquareAttacked(pos, king, !pos->white_to_move);
    Undo(pos, move);
    return legal;
}

// Strips entries to their move bits and sorts them, so lists from different generators compare
// equal whatever their order or scores. in_check must describe the position before the moves.
std::vector<u32> LegalMoves(Position* pos, const u32* first, const u32* end, bool in_check) {
    std::vector<u32> out;
    for (const u32* p = first; p < end; p++)
        if (Legal(pos, *p & ENTRY_MOVE_BITS, in_check)) out.push_back(*p & ENTRY_MOVE_BITS);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<u32> path;  // moves from the walk's root to the current node
std::string PathText() {
    std::string out;
    for (u32 m : path) out += Text(m) + " ";
    return out;
}

struct Walk {
    int failures = 0;
    void Fail() { failures++; }
};

// The state that must come back after a make and undo.
struct Snapshot {
    u8 board[64];
    u64 bitboards[17];
    u8 side, white_king, black_king, height;
    PlyState* ply;
    PlyState record;
    i64 key_count;
    u64 top_key;
    void Take(const Position* pos) {
        memcpy(board, pos->board, 64);
        memcpy(bitboards, pos->bitboards, sizeof bitboards);
        side = pos->white_to_move;
        white_king = pos->white_king;
        black_king = pos->black_king;
        height = pos->height;
        ply = pos->ply;
        record = *pos->ply;
        key_count = pos->key_count;
        top_key = pos->key_stack[pos->key_count];
    }
    bool Same(const Position* pos) const {
        return !memcmp(board, pos->board, 64) && !memcmp(bitboards, pos->bitboards, sizeof bitboards) &&
               side == pos->white_to_move && white_king == pos->white_king && black_king == pos->black_king &&
               height == pos->height && ply == pos->ply && !memcmp(&record, pos->ply, sizeof record) &&
               key_count == pos->key_count && top_key == pos->key_stack[pos->key_count];
    }
};

// The incremental fields equal a from-scratch set-up of the same board.
void CheckIncremental(const Position* pos, Walk* walk) {
    // Only the inputs are copied. InitPosition derives the rest from them, which gives a reference
    // that does not depend on the chain of makes leading here.
    memcpy(scratch.board, pos->board, 64);
    scratch.white_to_move = pos->white_to_move;
    scratch.ply->castling = pos->ply->castling;
    scratch.ply->ep_square = pos->ply->ep_square;
    scratch.ply->rule50 = pos->ply->rule50;
    // InitPosition's verdict is read from a global, so the earlier value is kept and put back
    // afterwards.
    u8 saved_valid = position_valid;
    InitPosition(&scratch);
    if (!position_valid) walk->Fail();
    position_valid = saved_valid;
    const PlyState *a = pos->ply, *b = scratch.ply;
    // Bit 31 of the material word may be set where set-up leaves it clear.
    bool material_ok = (a->material & ~MATERIAL_UNUSABLE) == (b->material & ~MATERIAL_UNUSABLE) &&
                       (a->material & MATERIAL_UNUSABLE) >= (b->material & MATERIAL_UNUSABLE);
    // The material flag is compared one way: set here and clear in the set-up passes, the reverse
    // fails.
    if (a->key != b->key || a->pawn_key != b->pawn_key || !material_ok || a->pst != b->pst) {
        ADD_FAILURE() << PathText() << ": "
                      << "incremental state differs from set-up";
        walk->Fail();
    }
    if (memcmp(pos->bitboards, scratch.bitboards, sizeof pos->bitboards) || pos->white_king != scratch.white_king ||
        pos->black_king != scratch.black_king) {
        ADD_FAILURE() << PathText() << ": "
                      << "bitboards or king squares differ from set-up";
        walk->Fail();
    }
}

// A tree walk with the per-node checks; returns the leaf count.
u64 CheckedWalk(Position* pos, int depth, Walk* walk) {
    // Stops once an eleventh failure is counted, to keep the log short; the leaf count returned is
    // then too low.
    if (walk->failures > 10) return 0;
    CheckIncremental(pos, walk);
    // Must come before InCheckNow. Leaves pass through here and the comparison above too, so a
    // walk of depth 3 covers nodes 0 to 3 moves from the root.
    AttackInfo(pos);
    if (depth == 0) return 1;
    const bool in_check = InCheckNow(pos);
    MoveList captures, quiet, evasions;
    u32* captures_end = GenCaptures(pos, captures, ~0ULL);
    u32* quiet_end = GenQuiet(pos, quiet);
    if ((captures_end - captures) + (quiet_end - quiet) > MAX_MOVES) walk->Fail();
    std::vector<u32> moves = LegalMoves(pos, captures, captures_end, in_check);
    std::vector<u32> quiet_moves = LegalMoves(pos, quiet, quiet_end, in_check);
    moves.insert(moves.end(), quiet_moves.begin(), quiet_moves.end());
    // Sorted again after the append, since adjacent_find notices only neighbouring duplicates.
    std::sort(moves.begin(), moves.end());
    if (std::adjacent_find(moves.begin(), moves.end()) != moves.end()) {
        ADD_FAILURE() << PathText() << ": "
                      << "a move generated twice";
        walk->Fail();
    }
    if (in_check) {
        u32* evasions_end = GenEvasions(pos, evasions, ~0ULL);
        // Illegal evasions are filtered out, so the generator may offer extras, but a missing
        // legal move or a repeated one makes the sorted lists differ.
        std::vector<u32> legal_evasions = LegalMoves(pos, evasions, evasions_end, in_check);
        if (legal_evasions != moves) {
            ADD_FAILURE() << PathText() << ": "
                          << "evasions differ from captures plus quiet moves";
            walk->Fail();
        }
    }
    // Direct-check flag of the quiet moves.
    for (u32* p = quiet; p < quiet_end; p++) {
        u32 move = *p & ENTRY_MOVE_BITS;
        // A king cannot give check itself, and in castling the checking piece would be the rook,
        // which does not stand on the move's target square.
        if (MoveKind(move) != KIND_NORMAL || MoveFrom(move) == (pos->white_to_move ? pos->white_king : pos->black_king))
            continue;
        int their_king = pos->white_to_move ? pos->black_king : pos->white_king;
        Make(pos, move);
        AttackInfo(pos);
        u64 checkers = pos->white_to_move ? pos->ply->checkers_white : pos->ply->checkers_black;
        // Only a checker on the target square counts. If a knight steps aside and opens a rook's
        // line, the rook's bit is set but not the knight's, so the flag must be clear.
        bool direct = (checkers >> MoveTo(move)) & 1;
        (void)their_king;
        Undo(pos, move);
        if (direct != bool(*p & ENTRY_CHECK_FLAG)) {
            ADD_FAILURE() << PathText() << ": "
                          << "check flag wrong for " << Text(move);
            walk->Fail();
        }
    }
    AttackInfo(pos);
    u64 leaves = 0;
    for (u32 move : moves) {
        Snapshot before;
        before.Take(pos);
        Make(pos, move);
        path.push_back(move);
        leaves += CheckedWalk(pos, depth - 1, walk);
        // Popped before the comparison, so the message shows the path to the parent and names the
        // undone move separately.
        path.pop_back();
        Undo(pos, move);
        if (!before.Same(pos)) {
            ADD_FAILURE() << PathText() << ": "
                          << "undo of " << Text(move) << " did not restore the position";
            walk->Fail();
        }
        AttackInfo(pos);
    }
    return leaves;
}

u64 CountFrom(const std::string& fen, int depth) {
    LoadFen(&root_position, fen);
    return Perft(&root_position, depth);
}
}  // namespace

TEST(Perft, StandardPositions) {
    for (const PerftCase& c : PERFT_CASES) EXPECT_EQ(CountFrom(c.fen, c.depth), c.nodes) << c.fen;
}

TEST(Perft, MirroredPositionsGiveTheSameCounts) {
    for (const PerftCase& c : PERFT_CASES) EXPECT_EQ(CountFrom(MirrorFen(c.fen), c.depth), c.nodes) << c.fen;
}

TEST(Perft, EveryNodeMatchesSetUpAndUndoRestores) {
    // CheckIncremental writes through scratch.ply, so a stack must be attached before the first
    // walk. It is static because scratch outlives this test body.
    if (!scratch.ply_stack) {
        static PlyState stack[8];
        scratch.ply_stack = stack;
        scratch.ply = stack + 1;
    }
    for (const PerftCase& c : PERFT_CASES) {
        LoadFen(&root_position, c.fen);
        Walk walk;
        u64 leaves = CheckedWalk(&root_position, c.check_depth, &walk);
        EXPECT_EQ(walk.failures, 0) << c.fen;
        EXPECT_EQ(leaves, Perft(&root_position, c.check_depth)) << c.fen;
    }
}

TEST(Perft, ShallowCountsOfTrickyPositions) {
    // Short counts that isolate single rules: en passant out of a pin, castling rights, promotions.
    struct Short {
        const char* fen;
        int depth;
        u64 nodes;
    };
    // The first count of 6 is five king steps and e4e3. The en passant capture would be a seventh,
    // but it takes both pawns off the fourth rank and opens the queen's line from h4 to a4.
    const Short cases[] = {
        {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 1, 6},  // e4xd3 would expose the king on the rank
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 1, 26},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 13744},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
        {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
        {"8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", 6, 824064},
    };
    for (const Short& c : cases) {
        EXPECT_EQ(CountFrom(c.fen, c.depth), c.nodes) << c.fen;
        EXPECT_EQ(CountFrom(MirrorFen(c.fen), c.depth), c.nodes) << c.fen;
    }
}
