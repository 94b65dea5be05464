// The mate fixtures proven by a full-width search that shares nothing with the engine's search,
// and the depth formulas of the node family.
#include <gtest/gtest.h>

#include <unordered_map>

#include "../mate_fixtures.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/setup.h"
#include "../support/support.h"
#include "search/zero_window.h"

namespace {

class MateProver {
  public:
    explicit MateProver(Position* pos) : pos_(pos) {}

    // Smallest n up to max with a forced mate in n moves for the side to move; 0 when none.
    int Distance(int max) {
        for (int n = 1; n <= max; n++)
            if (AttackerMates(n)) return n;
        return 0;
    }

  private:
    int Legal(u32* out) {
        u32 list[MOVE_LIST_SIZE];
        AttackInfo(pos_);  // the generators read the attack maps
        if (InCheck())
            GenEvasions(pos_, list, ~0ULL);
        else
            GenQuiet(pos_, GenCaptures(pos_, list, ~0ULL));
        int n = 0;
        for (u32* p = list; *p; p++) {
            u32 m = *p & ENTRY_MOVE_BITS;
            bool white = pos_->white_to_move;
            Make(pos_, m);
            if (!SquareAttacked(pos_, white ? pos_->white_king : pos_->black_king, white ? 1 : 0)) out[n++] = m;
            Undo(pos_, m);
        }
        return n;
    }
    bool InCheck() {
        return SquareAttacked(pos_, pos_->white_to_move ? pos_->white_king : pos_->black_king,
                              pos_->white_to_move ? 1 : 0);
    }
    bool AttackerMates(int n) {
        u64 id = pos_->ply->key * 31 + static_cast<u64>(n);
        auto known = proven_.find(id);
        if (known != proven_.end()) return known->second;
        u32 moves[MOVE_LIST_SIZE];
        int k = Legal(moves);
        bool mates = false;
        for (int i = 0; i < k && !mates; i++) {
            Make(pos_, moves[i]);
            mates = DefenderLost(n);
            Undo(pos_, moves[i]);
        }
        return proven_[id] = mates;
    }
    bool DefenderLost(int n) {
        u32 moves[MOVE_LIST_SIZE];
        int k = Legal(moves);
        if (k == 0) return InCheck();  // mate, not stalemate
        if (n == 1) return false;
        for (int i = 0; i < k; i++) {
            Make(pos_, moves[i]);
            bool lost = AttackerMates(n - 1);
            Undo(pos_, moves[i]);
            if (!lost) return false;
        }
        return true;
    }

    Position* pos_;
    std::unordered_map<u64, bool> proven_;
};

}  // namespace

TEST(MateSuite, FixtureDistancesAreProvenForBothColours) {
    for (const MateFixture& f : kMateFixtures)
        for (const std::string& fen : {std::string(f.fen), MirrorFen(f.fen)}) {
            LoadFen(&root_position, fen);
            MateProver prover(&root_position);
            EXPECT_EQ(prover.Distance(f.moves), f.moves) << fen;
        }
}

TEST(NodeFormulas, ReductionsMarginsAndNullMoveDepths) {
    // ALL node, depth 10: n = 3..6 loses 2 more half-plies, 7..14 three, 15..30 four.
    struct {
        int depth, e, n, expected;
    } all_cases[] = {
        {10, 0, 3, 6}, {10, 0, 6, 6}, {10, 0, 7, 5}, {10, 0, 14, 5}, {10, 0, 15, 4}, {10, 1, 4, 7}, {20, 0, 30, 14},
    };
    for (auto c : all_cases) EXPECT_EQ(AllReducedDepth(c.depth, c.e, c.n), c.expected) << c.depth << " " << c.n;
    // CUT node: depth - 8 for n = 0..3, - 9 for 4..11, - 10 for 12..27.
    struct {
        int depth, n, expected;
    } cut_cases[] = {{16, 0, 8}, {16, 3, 8}, {16, 4, 7}, {16, 11, 7}, {16, 12, 6}, {16, 27, 6}, {16, 28, 5}};
    for (auto c : cut_cases) EXPECT_EQ(CutReducedDepth(c.depth, c.n), c.expected) << c.n;
    // Null move: eval - beta 0 → R 0 (child at depth - 8), 95 → 2, 96 and more → 3.
    EXPECT_EQ(NullReduction(100, 100), 0);
    EXPECT_EQ(NullReduction(195, 100), 2);
    EXPECT_EQ(NullReduction(196, 100), 3);
    EXPECT_EQ(NullReduction(5000, 100), 3);
    // Singular search depth: depth - min(depth / 2, 12).
    EXPECT_EQ(SingularDepth(16), 8);
    EXPECT_EQ(SingularDepth(30), 18);
    // In-check CUT node at depth 20: the second evasion at 13; L is 1 at depth 9 and 10, 2 at 11 to 14.
    EXPECT_EQ(CutInCheckReducedDepth(20, 1, 0), 13);
    EXPECT_EQ(CutInCheckReducedDepth(9, 2, 0), 9 - 2 - 1 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(10, 2, 0), 10 - 2 - 1 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(11, 2, 0), 11 - 2 - 2 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(14, 2, 1), 1 + 14 - 2 - 2 - 3);
    EXPECT_EQ(CutInCheckReducedDepth(8, 2, 0), 8 - 2 - 0 - 3);
}
