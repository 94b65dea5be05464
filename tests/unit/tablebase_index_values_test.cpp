// Index values of both families worked out by hand from the index layout, as literals: stored files are
// laid out by these numbers, so an index that only agrees with itself cannot pass.
//
// Working notes shared by the cases (squares a1 = 0 .. h8 = 63, files and ranks from 0):
// - Pawnless king pairs, other king o in a1 b1 c1 d1 b2 c2 d2 c3 d3 d4, partners per o 33 58 58 58 30
//   55 55 30 55 30 (the diagonal squares keep the partners on or below a1-h8), so o starts at 0 33 91
//   149 207 237 292 347 377 432. A partner's number is its square less the excluded squares below it.
// - King pairs with pawns, o on files a-d: 60 partners on a corner, 58 on an edge, 55 inside; a row of
//   four o squares holds 234 pairs on ranks 1 and 8, 223 on the others, so rank r (r >= 1) starts at
//   234 + 223 * (r - 1).
// - General order: a1 0, b2 3, a3 4, a4 5, a8 16, d5 31, h1 32, g2 35, h8 48, f8 56. Bishop order: dark
//   diagonals by rising rank + file (a1 | a3 b2 c1 | a5 b4 ...), b4 = 5; light ones from 32 by falling
//   file - rank (h1 | h3 g2 f1 | ... | h7 .. b1 | g8 f7 e6 ...), e6 = 50.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../support/support.h"
#include "../tbmaker/triple_fixtures.h"
#include "tablebases/index.h"
#include "tablebases/registry.h"

namespace {

struct IndexCase {
    const char* what;
    std::vector<const char*> names;  // registered in this order, in both families
    const char* fen;
    int base;       // registry index (the same in both families)
    u64 triple;     // triple position index
    u64 total;      // total position index within the king placement
    int king_pair;  // total king-pair index
};

const IndexCase kCases[] = {
    // Black king f6 -> c3 by file mirror, rank mirror and flip, (f, r) -> (7 - r, 7 - f): White king
    // h2 -> g1, queen a3 -> f8 (61, order 56), rook e8 -> a4 (24, order 5). Pair: c3 347 + g1 6 = 353.
    // Triple (353 * 64 + 56) * 64 + 5; total 61 * 64 + 24.
    {"pawnless, all three transforms", {"Qr"}, "4r3/8/5k2/8/8/Q7/7K/8 w - - 0 1", 0, 1449477, 3928, 353},
    // Black to move: Black's queen is the upper-case man; no rank mirror without pawns. White king d3 is
    // in the triangle already: pair d3 377 + a8 (56 - 9 excluded) = 424. Rook b1 comes first in square
    // order, the key's permutation puts it in slot 1. Queen h1 (7, order 32), rook b1 (1, order 2).
    // Triple (424 * 64 + 32) * 64 + 2; total 7 * 64 + 1.
    {"pawnless, Black to move", {"Qr"}, "k7/8/8/8/8/3K4/8/1R5q b - - 0 1", 0, 1738754, 449, 424},
    // Black to move with pawns: ranks mirrored, and files because the White king g3 -> g6 stands on g:
    // (f, r) -> (7 - f, 7 - r). Black king b6 -> g3 (22), White king -> b6 (41): rank 5 row 234 + 4 * 223
    // = 1126, a6 58, so b6 1184 + 22 = 1206. Black pawn e6 -> d3 as code 1 (19 - 8 = 11), White pawn c2
    // -> f7 as code 9 ((6 - 6) * 8 + 5 = 5; total 53 - 8 = 45). Triple (1206 * 48 + 11) * 48 + 5; total
    // 11 * 48 + 45.
    {"pawns, Black to move", {"Pp"}, "8/8/1k2p3/8/8/6K1/2P5/8 b - - 0 1", 0, 2779157, 573, 1206},
    // Like men: Black king b3 -> c2 by the flip alone. White king g5 -> e7 (52 - 9 excluded): pair c2
    // 237 + 43 = 280. Bishops d2 -> b4 (order 5, square 25), f5 -> e6 (order 50, square 44); rook h8
    // stays (order 48, square 63). Slot 0 factor 64 * 63 / 2 = 2016, the pair rank C(50, 2) + 5 = 1230
    // (total C(44, 2) + 25 = 971). Triple (280 * 2016 + 1230) * 64 + 48; total 971 * 64 + 63.
    {"like men", {"BBr"}, "7r/8/8/5BK1/8/1k6/3B4/8 w - - 0 1", 0, 36205488, 62207, 280},
    // Three like men, no transform (Black king c1): pair c1 91 + e5 (36 - 6 excluded) = 121. Knights a8,
    // d5, g2: orders 16, 31, 35, triple rank C(35, 3) + C(31, 2) + 16 = 6545 + 465 + 16 = 7026 (total
    // squares 14, 35, 56: 27720 + 595 + 14 = 28329). Factor C(64, 3) = 41664: triple 121 * 41664 + 7026.
    {"three like men", {"NNN"}, "N7/8/8/3NK3/8/8/6N1/2k5 w - - 0 1", 0, 5048370, 28329, 121},
    // Blocked pair e5/e6, Black to move: ranks and files mirrored (White king f2 -> f7 -> c7); the pair's
    // square e5 (36) becomes 36 ^ 56 - 8 = e3, then d3 (19), number 11. Black king b8 -> g1 (6); rank 6
    // row 234 + 5 * 223 = 1349, a7 58, b7 55: c7 1462 + 6 = 1468. Triple 1468 * 40 + 11.
    {"blocked pair", {"Z"}, "1k6/8/4p3/4P3/8/8/5K2/8 b - - 0 1", 0, 58731, 11, 1468},
    // File class: the Black king f5 sends files through the mirror: h3 -> a3 (16 - 8 = 8), class 0 (H,
    // the group's second member), number 8 >> 2 = 2. White king c2 -> f2 (13); rank 4 row 234 + 3 * 223
    // = 903, a5 58, b5 55: c5 1016 + 13 = 1029. Triple 1029 * 12 + 2.
    {"file class H of a group", {"E", "H"}, "8/8/8/5k2/8/7P/2K5/8 w - - 0 1", 1, 12350, 2, 1029},
    // File class, Black to move: ranks mirrored only (White king b2 -> b7); pawn d6 -> d3 (19 - 8 = 11),
    // class 3 (E), 11 >> 2 = 2. Black king g7 -> g2 (14); b7 1349 + 58 = 1407, + 14 = 1421. Triple
    // 1421 * 12 + 2.
    {"file class E of a group", {"E", "H"}, "8/6k1/3p4/8/8/8/1K6/8 b - - 0 1", 0, 17054, 2, 1421},
};

TEST(TablebaseIndexValues, WorkedByHand) {
    TestPosition test;
    for (const IndexCase& c : kCases) {
        SCOPED_TRACE(c.what);
        tbfixture::ClearRegistries();
        for (const char* name : c.names) {
            ASSERT_TRUE(tbfixture::RegisterTriple(name)) << name;
            ASSERT_TRUE(TotalRegisterEntry(&total_registry[total_count], name, "tb")) << name;
        }
        test.Fen(c.fen);
        TablebasePieces pieces;
        pieces.pair_choice = BlockedPairFirstChoice(&test.pos);
        ASSERT_TRUE(TablebaseCollectPieces(&test.pos, &pieces));

        int base = -1, king_pair = -1;
        u64 index = 0;
        ASSERT_TRUE(TripleIndex(&pieces, &base, &index));
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(index, c.triple);
        ASSERT_TRUE(TotalIndex(&pieces, &base, &index, &king_pair));
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(index, c.total);
        EXPECT_EQ(king_pair, c.king_pair);
    }
    tbfixture::ClearRegistries();
}

}  // namespace
