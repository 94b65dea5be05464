// The check and positional-gain generators.
#include "ordering_helpers.h"

using namespace ordering_test;

TEST(Checks, ListedMovesArePseudoLegalAndStayOffExcludedSquares) {
    for (const std::string& fen : QuietPositions(600, 11)) {
        Position* pos = Place(fen);
        const u64 enemy = EnemyMen(pos);
        const u64 pawns = pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN];
        // From the strictest mask to the loosest: no captures at all, captures of pawns only, then
        // no square barred.
        for (const u64 exclude : {enemy, enemy & ~pawns, u64(0)}) {
            MoveList list;
            Checks(pos, list, exclude);
            for (u32 move : Entries(list)) {
                ASSERT_EQ(move & ~0xfffu, 0u) << fen;  // bare, ordinary moves
                ASSERT_TRUE(PseudoLegal(pos, move)) << fen << " " << std::hex << move;
                ASSERT_FALSE(exclude & square_bit[MoveTo(move)]) << fen;
            }
        }
    }
}

TEST(Checks, EveryListedMoveGivesCheck) {
    auto verify = [](Position* pos) {
        const u64 enemy = EnemyMen(pos);
        const u64 pawns = pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN];
        const std::vector<u32> quiet = AllMoves(pos);
        for (const u64 exclude : {enemy, enemy & ~pawns}) {
            MoveList list;
            Checks(pos, list, exclude);
            for (u32 move : Entries(list)) {
                Make(pos, move);
                // After Make the opponent is to move, so the check test looks at the king that the
                // listed move should attack.
                AttackInfo(pos);
                const bool check = SideToMoveInCheck(pos);
                // Undone before the assertions, because a failing ASSERT returns at once and the
                // board read below must be the one before the move.
                Undo(pos, move);
                char text[8];
                ASSERT_TRUE(check) << MoveNotation(move, text);
                // With every enemy man excluded, a listed move must land on an empty square; the
                // other mask lets pawn captures through, so this is not asked there.
                if (exclude == enemy) {
                    ASSERT_EQ(pos->board[MoveTo(move)], EMPTY);
                }
            }
        }
    };
    for (const std::string& fen : QuietPositions(600, 37)) verify(Place(fen));
    Playouts(41, 100, 40, [&](Position* pos) {
        // Playouts can reach positions where the side to move is in check; these are left out and
        // only the others are verified.
        if (!InCheck(pos)) verify(pos);
    });
}

TEST(Checks, DiscoveredAndDirectCases) {
    struct Case {
        const char* fen;
        std::vector<const char*> moves;  // in generation order
    };
    const Case cases[] = {
        // A knight between our rook and their king: every jump, safe or not; the two jumps that also
        // check directly come again from the direct pass.
        {"4k3/8/8/8/4N3/8/3p4/4RK2 w - - 0 1",
         {"e4d2", "e4f2", "e4c3", "e4g3", "e4c5", "e4g5", "e4d6", "e4f6", "e4d6", "e4f6"}},
        // A pawn on the king's file: no push, its captures uncover.
        {"4k3/8/8/3p1p2/4P3/8/8/4RK2 w - - 0 1", {"e4f5", "e4d5"}},
        // A pawn push to a checking square needs a defender or a rook or queen behind it.
        {"8/8/3k4/8/4P3/8/8/K7 w - - 0 1", {}},
        {"8/8/3k4/8/4P3/8/8/K3R3 w - - 0 1", {"e1d1", "e4e5"}},
        {"8/8/3k4/8/4P3/5N2/8/K7 w - - 0 1", {"e4e5"}},
        {"8/8/8/3k4/8/8/4P3/K3R3 w - - 0 1", {"e1d1", "e2e4"}},
        {"k7/8/8/8/8/3p4/4P3/K7 b - - 0 1", {}},
        {"8/8/8/8/3k4/8/3p4/K7 b - - 0 1", {}},
    };
    for (const Case& c : cases) {
        Position* pos = Place(c.fen);
        ASSERT_TRUE(pos) << c.fen;
        MoveList list;
        // Enemy pawns stay capturable under this mask, which is why e4d2 in the first case and
        // e4f5 in the second are expected.
        Checks(pos, list, EnemyMen(pos) & ~pos->bitboards[pos->white_to_move ? B_PAWN : W_PAWN]);
        std::vector<u32> expected;
        for (const char* m : c.moves) expected.push_back(Mv(m));
        // Vectors are compared, so order and repeats count: e4d6 and e4f6 must each appear twice
        // in the first case.
        EXPECT_EQ(Entries(list), expected) << c.fen;
    }
}

TEST(Gains, ReachTheThresholdBestFirstWithoutCastlingOrPromotions) {
    std::mt19937_64 rng(5);
    for (const std::string& fen : QuietPositions(200, 13)) {
        Position* pos = Place(fen);
        ResetPositionalGains();
        const std::vector<u32> moves = AllMoves(pos);
        // Gains run from -100 to 99, so some fall below any threshold drawn next, which lies
        // between 1 and 60.
        for (u32 m : moves) *PositionalGain(pos, pos->board[MoveFrom(m)], m) = i16(int(rng() % 200) - 100);
        const int threshold = 1 + int(rng() % 60);
        MoveList list;
        u32* end = Gains(pos, list, threshold);
        const std::vector<u32> gains = Entries(list);
        // The returned pointer stands just past the last entry, so its distance from the start is
        // the number of moves.
        ASSERT_EQ(end - list, std::ptrdiff_t(gains.size()));
        // The gain sits above the low 16 bits, so it outweighs the move when entries are compared;
        // read backwards, a best-first list must rise.
        ASSERT_TRUE(std::is_sorted(gains.rbegin(), gains.rend())) << fen;
        std::set<u32> expected;
        for (u32 m : moves) {
            // Read back from the table, not remembered from the loop above: moves with the same
            // piece and squares share a slot, where the last write stands.
            const int gain = *PositionalGain(pos, pos->board[MoveFrom(m)], m);
            const bool quiet = pos->board[MoveTo(m)] == EMPTY && MoveKind(m) == KIND_NORMAL && !IsPromotionPush(pos, m);
            // The threshold is at least 1, so only positive gains are shifted and the cast to u32
            // loses no sign.
            if (quiet && gain >= threshold) expected.insert((u32(gain) << 16) + m);
        }
        ASSERT_EQ(std::set<u32>(gains.begin(), gains.end()), expected) << fen;
        // Above every gain: nothing.
        Gains(pos, list, 101);
        ASSERT_EQ(list[0], 0u);
    }
    // The table is global, so the random gains are cleared before another test can read them.
    ResetPositionalGains();
}

TEST(Gains, ReadTheRowsOfThePositionsThread) {
    Position* pos = Place("4k3/8/8/8/8/8/8/4K1N1 w - - 0 1");
    ResetPositionalGains();
    const u32 move = Mv("g1f3");
    pos->thread_index = 3;
    *PositionalGain(pos, W_KNIGHT, move) = 40;
    // Each thread has 65536 entries, 4096 from-and-to pairs for each piece code, so the entries of
    // thread 3 start at 196608.
    EXPECT_EQ(positional_gains[(3 << 16) + W_KNIGHT * 4096 + (move & 0xfff)], 40);
    MoveList list;
    Gains(pos, list, 10);
    EXPECT_EQ(list[0], (40u << 16) + move);
    EXPECT_EQ(list[1], 0u);
    pos->thread_index = 0;
    Gains(pos, list, 10);
    // The same position and move now find nothing, because the 40 was written only for thread 3
    // and no gain of thread 0 reaches 10.
    EXPECT_EQ(list[0], 0u);
    ResetPositionalGains();
}
