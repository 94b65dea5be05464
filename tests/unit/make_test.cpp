/*
 * Checks making and undoing moves against two independent references: a position set up from
 * scratch, and a move list built by brute force from the attack tables. Random playouts make each
 * legal move, compare the child with a fresh set-up, undo it and compare the parent with a saved
 * copy, then play one move for good. Further tests pin down castling, en passant, promotion, null
 * moves, node counting and the rule-50 limit. The fixture fills the global score and key tables
 * with random values before a position is built, because incremental sums agree with a set-up only
 * if both use the same tables.
 */
#include <gtest/gtest.h>

#include "../support/support.h"
#include "control/options.h"

#include <cstring>
#include <random>
#include <vector>

#include "board/bitboards.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/setup.h"
#include "board/zobrist.h"
#include "eval/pst.h"

namespace {
u32 M(const char* from, const char* to, int kind = KIND_NORMAL) { return MakeMoveWord(Sq(from), Sq(to), kind); }

// A Position with its own state stack.

// Random piece-square values and 50-move terms, so that their incremental updates are exercised.
class MakeUndo : public ::testing::Test {
  protected:
    void SetUp() override {
        std::mt19937 rng(7);
        memcpy(saved_pst_, piece_square_table, sizeof saved_pst_);
        // Two scores share one word: 0..200 in the upper half, less 0..200 from the whole. A pair
        // of 5 and 3 gives 5 * 65536 - 3 = 327677, so the lower half borrows from the upper.
        for (int i = 0; i < 16 * 64; i++)
            piece_square_table[i] =
                static_cast<i32>(static_cast<u32>(rng() % 201) << 16) - static_cast<i32>(rng() % 201);
        memcpy(saved_rule50_, zobrist_rule50, sizeof saved_rule50_);
#ifdef MODE_ANALYSIS
        for (int i = 1; i < 16; i++) zobrist_rule50[i] = (u64(rng()) << 32) | rng();
#endif
    }
    // The tables are global, so later tests in the same program would otherwise run on the random
    // values.
    void TearDown() override {
        memcpy(piece_square_table, saved_pst_, sizeof saved_pst_);
        memcpy(zobrist_rule50, saved_rule50_, sizeof saved_rule50_);
    }
    i32 saved_pst_[16 * 64];
    u64 saved_rule50_[16];
};

// The incremental fields of the current record equal a from-scratch set-up of the same position.
void ExpectMatchesSetUp(const Position& pos) {
    // The scratch position is static and keeps data from the last call, so the board, side to
    // move, castling rights, en passant square and clock are all written again before InitPosition
    // derives the rest from them.
    static TestPosition scratch;
    Position& s = scratch.pos;
    memcpy(s.board, pos.board, 64);
    s.white_to_move = pos.white_to_move;
    s.ply = s.ply_stack + 1;
    s.ply->castling = pos.ply->castling;
    s.ply->ep_square = pos.ply->ep_square;
    s.ply->rule50 = pos.ply->rule50;
    InitPosition(&s);  // a position reached by legal moves passes validation silently
    // A failed ASSERT leaves only this helper, not its caller, so callers that must stop have to
    // test for failure themselves.
    ASSERT_EQ(memcmp(s.bitboards, pos.bitboards, sizeof s.bitboards), 0);
    EXPECT_EQ(s.ply->key, pos.ply->key);
    EXPECT_EQ(s.ply->pawn_key, pos.ply->pawn_key);
    // Make may mark the index unusable where set-up would not (a second man of a code by promotion).
    if (s.ply->material & MATERIAL_UNUSABLE) {
        // The check runs one way: a flag found by set-up must also be in the played position, but
        // an extra flag there is accepted. The next comparison therefore masks the flag out on
        // both sides.
        EXPECT_TRUE(pos.ply->material & MATERIAL_UNUSABLE);
    }
    EXPECT_EQ(s.ply->material & ~MATERIAL_UNUSABLE, pos.ply->material & ~MATERIAL_UNUSABLE);
    EXPECT_EQ(s.ply->pst, pos.ply->pst);
    EXPECT_EQ(s.white_king, pos.white_king);
    EXPECT_EQ(s.black_king, pos.black_king);
    // The key stack holds keys without the rule-50 term, so the term is XORed back in before
    // comparing with the full key.
    EXPECT_EQ(pos.key_stack[pos.key_count] ^ Rule50Term(pos.ply->rule50), pos.ply->key);
}

bool KingAttacked(Position* pos, bool white_king) {
    // The attack maps belong to the current record and must be filled before they are read. The
    // colour is a parameter because after Make the side to move is no longer the side whose king
    // matters.
    AttackInfo(pos);
    return white_king ? (pos->ply->attacks_black >> pos->white_king & 1)
                      : (pos->ply->attacks_white >> pos->black_king & 1);
}

// Legal moves by brute force over the attack tables (test reference, not the engine's generator).
std::vector<u32> ReferenceMoves(Position* pos) {
    AttackInfo(pos);
    const bool white = pos->white_to_move;
    const u64 own = pos->bitboards[white ? 0 : 8], enemy = pos->bitboards[white ? 8 : 0];
    const u64 occ = pos->bitboards[ALL_MEN];
    const u64 enemy_attacks = white ? pos->ply->attacks_black : pos->ply->attacks_white;
    std::vector<u32> moves;
    for (u64 b = own; b;) {
        const int from = PopLowest(&b);
        // Masking with 7 drops the colour, so Black's men also match the W_ codes below.
        const int kind = pos->board[from] & 7;
        u64 targets = 0;
        if (kind == W_PAWN) {
            const int up = white ? 8 : -8;
            const int to = from + up;
            if (!(occ >> to & 1)) {
                targets |= 1ULL << to;
                const int start = white ? 1 : 6;
                // The double step is tested only once the single step is known to be free, so a
                // man on either square blocks it. From e2 (12) the targets are 20 and 28.
                if (Rank(from) == start && !(occ >> (to + up) & 1)) targets |= 1ULL << (to + up);
            }
            const u64 hits = white ? pawn_attacks_white[from] : pawn_attacks_black[from];
            targets |= hits & enemy;
            const int ep = pos->ply->ep_square;
            // An en passant target is empty and so missing from the enemy set; it needs its own
            // move word. Square 0 means that there is none.
            if (ep && (hits >> ep & 1)) moves.push_back(MakeMoveWord(from, ep, KIND_EP));
            for (u64 t = targets; t;) {
                const int sq = PopLowest(&t);
                if (Rank(sq) == 0 || Rank(sq) == 7)
                    for (int k = KIND_PROMO_N; k <= KIND_PROMO_Q; k++) moves.push_back(MakeMoveWord(from, sq, k));
                else
                    moves.push_back(MakeMoveWord(from, sq));
            }
            continue;
        }
        if (kind == W_KNIGHT) targets = knight_attacks[from];
        if (kind == W_KING) targets = king_attacks[from];
        if (kind == W_LIGHT || kind == W_DARK) targets = BishopAttacks(occ, from);
        if (kind == W_ROOK) targets = RookAttacks(occ, from);
        if (kind == W_QUEEN) targets = QueenAttacks(occ, from);
        for (u64 t = targets & ~own; t;) moves.push_back(MakeMoveWord(from, PopLowest(&t)));
    }
    // Castling: rights, empty squares between, no attacked square on the king's path.
    const int back = white ? 0 : 56;
    // White's rights are in bits 0 and 1 and Black's in bits 2 and 3. After the shift, bit 0 is
    // king side and bit 1 queen side for either colour.
    const u8 rights = pos->ply->castling >> (white ? 0 : 2);
    if (!(enemy_attacks >> (back + 4) & 1)) {
        if ((rights & 1) && !(occ & (3ULL << (back + 5))) && !(enemy_attacks & (3ULL << (back + 5))))
            moves.push_back(MakeMoveWord(back + 4, back + 6, KIND_CASTLE));
        // On the queen side the b, c and d squares must be empty, but only c and d must be free of
        // attack, since the king never crosses the b-file.
        if ((rights & 2) && !(occ & (7ULL << (back + 1))) && !(enemy_attacks & (3ULL << (back + 2))))
            moves.push_back(MakeMoveWord(back + 4, back + 2, KIND_CASTLE));
    }
    std::vector<u32> legal;
    for (u32 m : moves) {
        // The list so far ignores pins and checks. Each move is played and kept only if the
        // mover's own king is not attacked afterwards.
        Make(pos, m);
        if (!KingAttacked(pos, white)) legal.push_back(m);
        Undo(pos, m);
    }
    // The last AttackInfo call in the loop was on a child, so the parent's record is filled again
    // before the caller uses it.
    AttackInfo(pos);
    return legal;
}

// Plays the move and checks the child against set-up, then undoes it and checks the parent is intact.
void MakeUndoChecked(Position* pos, u32 move) {
    // The whole record is copied by value, so the later memcmp also catches changes to fields that
    // no other check names.
    const PlyState parent = *pos->ply;
    const PlyState* parent_address = pos->ply;
    u8 board[64];
    u64 bitboards[17];
    memcpy(board, pos->board, 64);
    memcpy(bitboards, pos->bitboards, sizeof bitboards);
    const u8 wk = pos->white_king, bk = pos->black_king, wtm = pos->white_to_move, height = pos->height;
    const i64 key_count = pos->key_count;

    Make(pos, move);
    ASSERT_EQ(pos->ply, parent_address + 1);
    EXPECT_EQ(pos->ply->move, move);
    EXPECT_EQ(pos->height, u8(height + 1));
    EXPECT_EQ(pos->key_count, key_count + 1);
    ExpectMatchesSetUp(*pos);
    Undo(pos, move);

    ASSERT_EQ(pos->ply, parent_address);
    EXPECT_EQ(memcmp(&parent, pos->ply, sizeof parent), 0);
    EXPECT_EQ(memcmp(board, pos->board, 64), 0);
    EXPECT_EQ(memcmp(bitboards, pos->bitboards, sizeof bitboards), 0);
    EXPECT_EQ(pos->white_king, wk);
    EXPECT_EQ(pos->black_king, bk);
    EXPECT_EQ(pos->white_to_move, wtm);
    EXPECT_EQ(pos->height, height);
    EXPECT_EQ(pos->key_count, key_count);
}
}  // namespace

TEST_F(MakeUndo, RandomPlayoutsMatchSetUpAndUndoRestores) {
    // The bare kings start with the clock at 120. No move of theirs resets it, so 120 plies take
    // it to 240.
    const char* starts[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 w - - 120 1",
    };
    std::mt19937 rng(2024);
    TestPosition t;
    int checked = 0;
    for (const char* fen : starts)
        for (int game = 0; game < 12; game++) {
            t.Fen(fen);
            t.pos.key_count = 0;
            // The playout starts its own key history at index 0, in the form ExpectMatchesSetUp
            // reads: the key with its rule-50 term removed.
            t.pos.key_stack[0] = t.pos.ply->key ^ Rule50Term(t.pos.ply->rule50);
            for (int ply = 0; ply < 120; ply++) {
                std::vector<u32> moves = ReferenceMoves(&t.pos);
                if (moves.empty()) break;
                for (u32 m : moves) {
                    MakeUndoChecked(&t.pos, m);
                    // A fatal failure in the helper can return before Undo and leave the position
                    // one move ahead, so the test must stop here and not try the next move.
                    if (HasFailure()) FAIL() << fen << " move " << m;
                    checked++;
                }
                // This move is not undone, so the state stack grows by one record each ply.
                Make(&t.pos, moves[rng() % moves.size()]);
            }
        }
    // Guards against a pass with little tested, for example if the move lists came out empty.
    EXPECT_GT(checked, 100000);
}

TEST_F(MakeUndo, CastlingMovesTheRookAndDropsRights) {
    TestPosition t;
    t.Fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1");
    Make(&t.pos, M("e1", "g1", KIND_CASTLE));
    EXPECT_EQ(t.pos.board[Sq("f1")], W_ROOK);
    EXPECT_EQ(t.pos.board[Sq("h1")], 0);
    EXPECT_EQ(t.pos.board[Sq("g1")], W_KING);
    EXPECT_EQ(t.pos.ply->rule50, 0);
    EXPECT_EQ(t.pos.ply->castling, CASTLE_BK | CASTLE_BQ);
    ExpectMatchesSetUp(t.pos);
    Make(&t.pos, M("e8", "c8", KIND_CASTLE));
    EXPECT_EQ(t.pos.board[Sq("d8")], B_ROOK);
    EXPECT_EQ(t.pos.board[Sq("a8")], 0);
    EXPECT_EQ(t.pos.ply->castling, 0);
    ExpectMatchesSetUp(t.pos);

    // A rook taken on h8 removes Black's king-side right.
    t.Fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Make(&t.pos, M("h1", "h8"));
    // One capture drops two rights: White's king side because the rook left h1, and Black's
    // because its rook on h8 is gone.
    EXPECT_EQ(t.pos.ply->castling, CASTLE_WQ | CASTLE_BQ);
    EXPECT_EQ(t.pos.ply->captured, B_ROOK);
    ExpectMatchesSetUp(t.pos);
}

TEST_F(MakeUndo, EnPassantAndDoubleSteps) {
    TestPosition t;
    t.Fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
    const u32 material = t.pos.ply->material;
    Make(&t.pos, M("e5", "d6", KIND_EP));
    EXPECT_EQ(t.pos.board[Sq("d5")], 0);
    // The captured field stays 0 because the target square was empty; the pawn taken stood on d5.
    EXPECT_EQ(t.pos.ply->captured, 0);
    EXPECT_EQ(material - t.pos.ply->material, 0xb64000u);
    ExpectMatchesSetUp(t.pos);

    // e2-e4 sets the square only with a Black pawn beside e4.
    t.Fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    Make(&t.pos, M("e2", "e4"));
    EXPECT_EQ(t.pos.ply->ep_square, 0);
    ExpectMatchesSetUp(t.pos);
    t.Fen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    Make(&t.pos, M("e2", "e4"));
    // The Black pawn on d4 can take on e3, so here the square is set.
    EXPECT_EQ(t.pos.ply->ep_square, Sq("e3"));
    ExpectMatchesSetUp(t.pos);
    // h-file and a-file neighbours do not wrap.
    t.Fen("4k3/p7/8/7P/8/8/8/4K3 b - - 0 1");
    Make(&t.pos, M("a7", "a5"));
    EXPECT_EQ(t.pos.ply->ep_square, 0);
    t.Fen("4k3/p7/8/1P6/8/8/8/4K3 b - - 0 1");
    Make(&t.pos, M("a7", "a5"));
    EXPECT_EQ(t.pos.ply->ep_square, Sq("a6"));
    ExpectMatchesSetUp(t.pos);
}

TEST_F(MakeUndo, PromotionCodes) {
    TestPosition t;
    const struct {
        const char* fen;
        const char* from;
        const char* to;
        int kind;
        int code;
    } cases[] = {
        {"4k3/P6P/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", KIND_PROMO_B, W_LIGHT},
        {"4k3/P6P/8/8/8/8/8/4K3 w - - 0 1", "h7", "h8", KIND_PROMO_B, W_DARK},
        {"4k3/P6P/8/8/8/8/8/4K3 w - - 0 1", "a7", "a8", KIND_PROMO_N, W_KNIGHT},
        {"4k3/P6P/8/8/8/8/8/4K3 w - - 0 1", "h7", "h8", KIND_PROMO_R, W_ROOK},
        {"4k3/P6P/8/8/8/8/8/4K3 w - - 0 1", "h7", "h8", KIND_PROMO_Q, W_QUEEN},
        {"4k3/8/8/8/8/8/p6p/4K3 b - - 0 1", "a2", "a1", KIND_PROMO_B, B_DARK},
        {"4k3/8/8/8/8/8/p6p/4K3 b - - 0 1", "h2", "h1", KIND_PROMO_B, B_LIGHT},
        {"4k3/8/8/8/8/8/p6p/4K3 b - - 0 1", "a2", "a1", KIND_PROMO_Q, B_QUEEN},
        {"4k3/8/8/8/8/8/p5Np/4K3 b - - 0 1", "h2", "g1", KIND_PROMO_N, B_KNIGHT},
    };
    for (const auto& c : cases) {
        t.Fen(c.fen);
        Make(&t.pos, M(c.from, c.to, c.kind));
        // Bishops have separate codes for light and dark squares, so the code follows from the
        // promotion square: a8 and h1 are light, h8 and a1 dark.
        EXPECT_EQ(t.pos.board[Sq(c.to)], c.code) << c.from << c.to;
        EXPECT_EQ(t.pos.ply->material & MATERIAL_UNUSABLE, 0u);
        ExpectMatchesSetUp(t.pos);
    }
    // A second queen by promotion marks the material index unusable for the rest of the line.
    t.Fen("4k3/P7/8/8/8/8/8/3QK3 w - - 0 1");
    Make(&t.pos, M("a7", "a8", KIND_PROMO_Q));
    EXPECT_NE(t.pos.ply->material & MATERIAL_UNUSABLE, 0u);
    Make(&t.pos, M("e8", "e7"));
    // A plain king move changes no material, yet the flag must carry over to the new record.
    EXPECT_NE(t.pos.ply->material & MATERIAL_UNUSABLE, 0u);
}

TEST(MakeCounting, CountedAndUncountedMakes) {
    TestPosition t;
    t.Fen(START_FEN);
    t.pos.nodes = 0;
    ResetNodePollCount();
    u8 saved_mode = titanic_mode;
    titanic_mode = 0;  // the single-thread search polls the clock from White's makes
    Make(&t.pos, M("e2", "e4"));
    Make(&t.pos, M("e7", "e5"));
    // Plain Make leaves both counters alone; MakeWhite, MakeBlack and MakeNull each add a node.
    EXPECT_EQ(t.pos.nodes, 0u);
    EXPECT_EQ(NodePollCount(), 0u);
    MakeWhite(&t.pos, M("g1", "f3"));
    MakeBlack(&t.pos, M("b8", "c6"));
    EXPECT_EQ(t.pos.nodes, 2u);
    EXPECT_EQ(NodePollCount(), 1u);  // only White's makes are polled
    MakeNull(&t.pos);
    EXPECT_EQ(t.pos.nodes, 3u);
    ResetNodePollCount();
    titanic_mode = saved_mode;
}

TEST(MakeCounting, RuleFiftySaturates) {
    TestPosition t;
    t.Fen("4k3/8/8/8/8/8/8/4K3 w - - 254 1");
    Make(&t.pos, M("e1", "d1"));
    // The clock stops at 255, so the second king move leaves it there instead of passing the
    // limit.
    EXPECT_EQ(t.pos.ply->rule50, 255);
    Make(&t.pos, M("e8", "d8"));
    EXPECT_EQ(t.pos.ply->rule50, 255);
    ExpectMatchesSetUp(t.pos);
}

TEST_F(MakeUndo, NullMoveAndItsUndo) {
    TestPosition t;
    t.Fen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 3 1");
    Make(&t.pos, M("e2", "e4"));
    ASSERT_EQ(t.pos.ply->ep_square, Sq("e3"));
    AttackInfo(&t.pos);
    // Planted values make it visible which fields the null move copies, changes or clears.
    t.pos.ply->eval = 37;
    t.pos.ply->positional = 11;
    t.pos.ply->lazy_count = 2;
    t.pos.ply->material_flags = 0xf7;
    const PlyState before = *t.pos.ply;
    const i64 key_count = t.pos.key_count;

    MakeNull(&t.pos);
    const PlyState& s = *t.pos.ply;
    EXPECT_EQ(t.pos.white_to_move, 1);
    EXPECT_EQ(s.ep_square, 0);
    // The pawn move reset the clock to 0, so the null move takes it to 1.
    EXPECT_EQ(s.rule50, before.rule50 + 1);
    EXPECT_EQ(s.move, 0);
    // The score changes sign for the other side, then loses 4 and a quarter of the material word's
    // low byte. With a low byte of 0 that would be -41.
    EXPECT_EQ(s.eval, -37 - 4 - int(s.material & 0xff) / 4);
    EXPECT_EQ(s.positional, 11);
    EXPECT_EQ(s.lazy_count, 2);
    // From 0xf7 only the two lowest bits are cleared; the others pass to the child.
    EXPECT_EQ(s.material_flags, 0xf4);
    EXPECT_EQ(s.attacks_white, before.attacks_white);
    EXPECT_EQ(s.blockers_black, before.blockers_black);
    EXPECT_EQ(t.pos.key_count, key_count + 1);
    ExpectMatchesSetUp(t.pos);

    t.pos.ply->material_flags = 0;  // the child's evaluation may overwrite its own flags
    // The parent's flags are wiped as well, so UndoNull can pass only by restoring them from the
    // saved copy.
    t.pos.ply[-1].material_flags = 0;
    UndoNull(&t.pos);
    PlyState expected = before;
    // This is the one parent field that may differ after the round trip, as it holds the saved
    // copy of the flags.
    expected.saved_material_flags = before.material_flags;
    EXPECT_EQ(memcmp(&expected, t.pos.ply, sizeof expected), 0);
    EXPECT_EQ(t.pos.white_to_move, 0);
    EXPECT_EQ(t.pos.key_count, key_count);
}
