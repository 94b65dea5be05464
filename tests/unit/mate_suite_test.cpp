// The mate fixtures proven by a full-width search that shares nothing with the engine's search.
#include <gtest/gtest.h>

#include <unordered_map>

#include "../mate_fixtures.h"
#include "../support/support.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/setup.h"

namespace {

// AttackerMates needs one move that works, while DefenderLost needs every reply to lose, and the
// two call each other with n falling by one per attacker move. Both take their moves from Legal
// and undo each one, so the shared position ends as it began.
class MateProver {
  public:
    explicit MateProver(Position* pos) : pos_(pos) {}

    // Smallest n up to max with a forced mate in n moves for the side to move; 0 when none.
    int Distance(int max) {
        // Counting upwards makes the first success the shortest mate, and proven_ keeps the
        // answers for smaller n.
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
            // The colour is saved before Make changes the side to move; the king's square is read
            // after it, so a king move is tested on its destination.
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
        // The moves left are part of the id, since a position can be won with 3 left but not with
        // 2.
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
        // The attacker's last move is spent, so any legal reply refutes the mate.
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
            // The search stops at f.moves: a shorter mate shows as a smaller number, no mate as 0.
            EXPECT_EQ(prover.Distance(f.moves), f.moves) << fen;
        }
}
