// The staged move picker.
#include "ordering_helpers.h"

using namespace ordering_test;

namespace {
// The stage is read after Next has returned, so it is where the picker stands then, not where the
// move came from: the hash move is recorded with STAGE_GEN_CAPTURES and the first killer with
// STAGE_KILLER2.
struct Yield {
    u32 entry;
    int stage;
};
std::vector<Yield> RunPicker(Position* pos, MovePicker* mp) {
    std::vector<Yield> out;
    // The bound ends the loop even if the picker never returns 0. The closing 0 itself is not
    // recorded.
    for (int guard = 0; guard < 2 * MOVE_LIST_SIZE; guard++) {
        const u32 e = Next(pos, mp);
        if (!e) break;
        out.push_back({e, mp->stage});
    }
    return out;
}

// A random word, a word from the list, or none.
u32 RandomPick(std::mt19937_64& rng, const std::vector<u32>& moves, bool quiet_kinds) {
    switch (rng() % 4) {
    case 0: return 0;
    // A move word holds the target in bits 0 to 5, the origin in bits 6 to 11 and the kind above
    // them. The mask 0x1fff leaves one kind bit, so a random killer is a normal move or has the
    // castling kind, 1.
    case 1: return quiet_kinds ? u32(rng() & 0x1fff) : u32(rng() & ENTRY_MOVE_BITS);
    default: return moves.empty() ? 0 : moves[rng() % moves.size()];
    }
}
}  // namespace

TEST(Picker, FullSetYieldsEveryMoveOnceInStageOrder) {
    std::mt19937_64 rng(17);
    for (const std::string& fen : QuietPositions(1500, 19)) {
        Position* pos = Place(fen);
        const std::vector<u32> moves = AllMoves(pos);
        std::vector<u32> quiet_moves;
        for (u32 m : moves)
            if (IsQuietMove(pos, m)) quiet_moves.push_back(m);
        MovePicker mp;
        mp.stage = STAGE_HASH;
        mp.hash_move = RandomPick(rng, moves, false);
        mp.bad_count = 0;
        mp.cursor = 0;
        // Killers are quiet moves, two different ones (or none).
        pos->ply->killer1 = u16(RandomPick(rng, quiet_moves, true));
        // Draws again while both killers are the same move. A 0 ends the loop at once, so it also
        // finishes when there are no quiet moves to draw from.
        do pos->ply->killer2 = u16(RandomPick(rng, quiet_moves, true));
        while (pos->ply->killer2 && pos->ply->killer2 == pos->ply->killer1);
        const std::vector<Yield> got = RunPicker(pos, &mp);
        ASSERT_EQ(mp.stage, STAGE_BAD_CAPTURES) << fen;
        ASSERT_EQ(Next(pos, &mp), 0u) << "a second 0";

        std::vector<u32> got_moves;
        for (const Yield& y : got) got_moves.push_back(y.entry & ENTRY_MOVE_BITS);
        std::vector<u32> sorted_got = got_moves, sorted_all = moves;
        std::sort(sorted_got.begin(), sorted_got.end());
        std::sort(sorted_all.begin(), sorted_all.end());
        // Comparing sorted lists shows that nothing is missing or repeated, and that random hash
        // and killer words which are no moves here were not handed out.
        ASSERT_EQ(sorted_got, sorted_all) << fen;

        // Stage order and what each stage hands out.
        int last_stage = 0;
        // Starts above the entries so that the first of a stage passes the strict comparison, and
        // is reset when the stage changes, since order is only required within a stage. Equal
        // scores still compare strictly because the move bits differ.
        u32 last_entry = ~0u;
        const bool hash_ok = mp.hash_move && PseudoLegal(pos, mp.hash_move);
        for (size_t i = 0; i < got.size(); i++) {
            const Yield& y = got[i];
            ASSERT_GE(y.stage, last_stage) << fen;
            if (y.stage != last_stage) last_entry = ~0u;
            last_stage = y.stage;
            const u32 move = y.entry & ENTRY_MOVE_BITS;
            switch (y.stage) {
            case STAGE_GEN_CAPTURES: ASSERT_TRUE(hash_ok && i == 0 && y.entry == mp.hash_move); break;
            case STAGE_GOOD_CAPTURES:
                // A capture with a class bit set counts as good without further test; one with
                // none must pass See. The bad captures below must have neither.
                ASSERT_TRUE((y.entry & CAPTURE_CLASS_MASK) || See(pos, move)) << fen;
                ASSERT_LT(y.entry, last_entry) << fen;  // best first
                ASSERT_NE(move, mp.hash_move);
                break;
            case STAGE_KILLER2: ASSERT_EQ(y.entry, pos->ply->killer1); break;
            case STAGE_GEN_QUIET: ASSERT_EQ(y.entry, pos->ply->killer2); break;
            case STAGE_QUIET:
                ASSERT_LT(y.entry, last_entry) << fen;
                ASSERT_TRUE(y.entry >> 16 == HISTORY_START);
                break;
            case STAGE_BAD_CAPTURES:
                ASSERT_FALSE(y.entry & CAPTURE_CLASS_MASK);
                ASSERT_FALSE(See(pos, move)) << fen;
                ASSERT_LT(y.entry, last_entry) << fen;
                break;
            default: FAIL() << "stage " << y.stage;
            }
            if (y.stage != STAGE_KILLER2 && y.stage != STAGE_GEN_QUIET) last_entry = y.entry;
        }
        // The last stage has walked through all the captures that were set aside.
        ASSERT_EQ(mp.cursor, u32(mp.bad_count)) << fen;
    }
}

TEST(Picker, CaptureAndCheckSets) {
    std::mt19937_64 rng(23);
    for (const std::string& fen : QuietPositions(800, 29)) {
        Position* pos = Place(fen);
        const std::vector<u32> moves = AllMoves(pos);
        const u64 enemy = EnemyMen(pos);
        const u64 pawns = pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN];
        ResetPositionalGains();
        // Gains run from -50 to 49 and the threshold below from 1 to 30, so moves can fall on
        // either side of it.
        for (u32 m : moves) *PositionalGain(pos, pos->board[MoveFrom(m)], m) = i16(int(rng() % 100) - 50);
        for (int set : {STAGE_CC_HASH, STAGE_CCG_HASH}) {
            MovePicker mp;
            mp.stage = set;
            mp.hash_move = RandomPick(rng, moves, false);
            mp.cursor = 0;
            mp.targets = rng() % 2 ? enemy : enemy & ~pawns;
            mp.gain_threshold = 1 + int(rng() % 30);
            // Only the first set honours mp.targets. The second is expected to take captures of
            // all enemy men, whatever was put in that field.
            const u64 targets = set == STAGE_CC_HASH ? mp.targets : enemy;

            // What the stages should hand out, in order.
            std::vector<u32> expected;
            const bool hash_ok = mp.hash_move && PseudoLegal(pos, mp.hash_move);
            if (hash_ok) expected.push_back(mp.hash_move);
            MoveList list;
            u32* end = pos->white_to_move ? GenCapturesWhite(pos, list, targets) : GenCapturesBlack(pos, list, targets);
            std::vector<u32> captures = Entries(list);
            std::stable_sort(captures.begin(), captures.end(), std::greater<u32>());
            // The hash move is dropped from the captures only. Checks and gains are expected just
            // as generated, so a hash move that is also a quiet check is expected twice.
            for (u32 e : captures)
                if ((e & ENTRY_MOVE_BITS) != mp.hash_move) expected.push_back(e);
            (void)end;
            Checks(pos, list, targets);
            for (u32 e : Entries(list)) expected.push_back(e);
            if (set == STAGE_CCG_HASH) {
                Gains(pos, list, mp.gain_threshold);
                for (u32 e : Entries(list)) expected.push_back(e);
            }

            const std::vector<Yield> got = RunPicker(pos, &mp);
            std::vector<u32> got_entries;
            for (const Yield& y : got) got_entries.push_back(y.entry);
            ASSERT_EQ(got_entries, expected) << fen << " set " << set;
            ASSERT_EQ(mp.stage, set == STAGE_CC_HASH ? STAGE_CC_CHECKS : STAGE_CCG_GAINS);
            ASSERT_EQ(Next(pos, &mp), 0u);
            for (const Yield& y : got) {
                const u32 m = y.entry & ENTRY_MOVE_BITS;
                // En passant lands on an empty square, and so does a promotion by a straight step,
                // so neither need hit a target.
                if (y.stage == STAGE_CC_CAPTURES && !(MoveKind(m) == KIND_EP || IsPromotion(m))) {
                    ASSERT_TRUE(mp.targets & square_bit[MoveTo(m)]) << fen;
                }
            }
        }
    }
    ResetPositionalGains();
}

TEST(Picker, PreparedListExhaustedAndEdgeCases) {
    Position* pos = Place(START_FEN);
    MovePicker mp;
    mp.stage = STAGE_PREPARED;
    mp.cursor = 0;
    // This value is wider than the 15 bits of a move word, so it shows that prepared entries come
    // back whole, in list order, up to the 0.
    mp.moves[0] = 0x12345;
    mp.moves[1] = Mv("e2e4");
    mp.moves[2] = 0;
    EXPECT_EQ(Next(pos, &mp), 0x12345u);
    EXPECT_EQ(mp.cursor, 1u);
    EXPECT_EQ(Next(pos, &mp), Mv("e2e4"));
    EXPECT_EQ(Next(pos, &mp), 0u);
    EXPECT_EQ(Next(pos, &mp), 0u);  // stays on the final 0
    EXPECT_EQ(mp.stage, STAGE_PREPARED);
    mp.stage = STAGE_DONE;
    EXPECT_EQ(Next(pos, &mp), 0u);
    mp.stage = 99;
    EXPECT_EQ(Next(pos, &mp), 0u);

    // No captures, no killers: hash move first (stage 1), else the best quiet move (stage 5).
    mp = MovePicker{};
    mp.hash_move = Mv("d2d4");
    EXPECT_EQ(Next(pos, &mp), Mv("d2d4"));
    EXPECT_EQ(mp.stage, STAGE_GEN_CAPTURES);
    const u32 first_quiet = Next(pos, &mp);
    // With equal history scores the larger move word wins. h2 is square 15, so h2h4 is 15 * 64 +
    // 31 = 991, ahead of h2h3 with 983 and of moves from lower squares.
    EXPECT_EQ(first_quiet & ENTRY_MOVE_BITS, Mv("h2h4"));
    EXPECT_EQ(mp.stage, STAGE_QUIET);
    EXPECT_EQ(mp.cursor, 1u);
    mp = MovePicker{};
    mp.hash_move = Mv("d2d5");  // not pseudo-legal: never returned
    EXPECT_EQ(Next(pos, &mp) & ENTRY_MOVE_BITS, Mv("h2h4"));
    EXPECT_EQ(mp.stage, STAGE_QUIET);

    // A pseudo-legal hash move is removed from the quiet list even when it is offered first.
    mp = MovePicker{};
    mp.hash_move = Mv("h2h4");
    EXPECT_EQ(Next(pos, &mp), Mv("h2h4"));
    EXPECT_EQ(Next(pos, &mp) & ENTRY_MOVE_BITS, Mv("h2h3"));

    // Every capture loses: none at stage 2, all at stage 6 after the quiet moves, best first.
    pos = Place("4k3/8/1p1p4/2p5/8/8/8/2Q1K3 w - - 0 1");
    mp = MovePicker{};
    std::vector<Yield> got = RunPicker(pos, &mp);
    ASSERT_GE(got.size(), 1u);
    EXPECT_EQ(got.back().stage, STAGE_BAD_CAPTURES);
    // The queen's only capture is the pawn on c5, which b6 and d6 both guard, so it loses material
    // and comes out last.
    EXPECT_EQ(got.back().entry & ENTRY_MOVE_BITS, Mv("c1c5"));
    for (const Yield& y : got) EXPECT_NE(y.stage, STAGE_GOOD_CAPTURES);
    EXPECT_EQ(mp.stage, STAGE_BAD_CAPTURES);
    mp.stage = STAGE_DONE;
    EXPECT_EQ(Next(pos, &mp), 0u);

    // Killer equal to the hash move, a killer onto an occupied square: not offered again.
    pos = Place(START_FEN);
    mp = MovePicker{};
    mp.hash_move = Mv("g1f3");
    pos->ply->killer1 = u16(Mv("g1f3"));
    pos->ply->killer2 = u16(Mv("b1d2"));
    got = RunPicker(pos, &mp);
    // The start position has 16 pawn moves and 4 knight moves. g1f3 appears once although it is
    // both hash move and killer, and b1d2 is refused because a white pawn stands on d2.
    EXPECT_EQ(got.size(), 20u);
    EXPECT_EQ(got[0].entry, Mv("g1f3"));
    EXPECT_EQ(got[1].stage, STAGE_QUIET);
    // Killers live in the ply record, so a fresh MovePicker does not clear them.
    pos->ply->killer1 = pos->ply->killer2 = 0;

    // The capture-and-check set without the enemy pawns: no pawn captures at stage 9, but a checking
    // capture of a pawn at stage 10.
    pos = Place("4k3/3p4/8/1B6/8/8/8/3RK3 w - - 0 1");
    mp = MovePicker{};
    mp.stage = STAGE_CC_HASH;
    mp.targets = pos->bitboards[BLACK_MEN] & ~pos->bitboards[B_PAWN];
    got = RunPicker(pos, &mp);
    bool checking_capture = false;
    for (const Yield& y : got) {
        EXPECT_NE(y.stage, STAGE_CC_CAPTURES);
        // The bishop on d7 attacks e8, so this capture is a check. The rook could take the same
        // pawn without giving check.
        if ((y.entry & ENTRY_MOVE_BITS) == Mv("b5d7")) checking_capture = y.stage == STAGE_CC_CHECKS;
    }
    EXPECT_TRUE(checking_capture);

    // No pseudo-legal move at all: 0 at once, stage 6.
    pos = Place("8/8/8/8/8/p7/P1k5/K7 w - - 0 1");
    ASSERT_TRUE(pos);
    mp = MovePicker{};
    // The pawn on a2 is blocked by a3, and the king's free squares b1 and b2 are both covered by
    // the king on c2.
    EXPECT_EQ(Next(pos, &mp), 0u);
    EXPECT_EQ(mp.stage, STAGE_BAD_CAPTURES);
}
