// The makeundo command's count of the pseudo-legal moves it times.
#include <gtest/gtest.h>

#include "../support/support.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/diagnostics.h"

TEST(MakeUndoCommand, PseudoLegalCountOfTheTimedList) {
    struct Case {
        const char* fen;
        int count;
    };
    // The first list is 16 pawn moves and 4 knight moves. In the second no man is pinned and no
    // king is in check, so the pseudo-legal count equals the 48 legal moves, both castlings
    // included.
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 48},
    };
    u32 list[MOVE_LIST_SIZE];
    for (const Case& c : cases) {
        LoadFen(&root_position, c.fen);
        AttackInfo(&root_position);
        EXPECT_EQ(PseudoLegalMoveCount(&root_position, list), c.count) << c.fen;
    }
}
