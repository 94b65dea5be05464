// The test-only tablebase maker: its placement walker against the engine's own set-up and attack
// tests, and its solver against known results and its own move rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/bitboards.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/endings.h"
#include "tests/tbmaker/maker.h"

namespace {

using tbmaker::Placement;

// A Position with its own state stack.

// A placement as one number: six bits a man in placement order, the side to move on top.
long long Code(const int* squares, int count, int side) {
    long long code = side;
    for (int i = count - 1; i >= 0; i--) code = code << 6 | squares[i];
    return code;
}
long long Code(const Placement& p) {
    int squares[8];
    for (int i = 0; i < p.count; i++) squares[i] = p.men[i].square;
    return Code(squares, p.count, p.side);
}

// Every square tuple the engine's set-up accepts with the kings apart and the side not to move
// out of check; codes are the engine's piece codes in placement order.
std::vector<bool> EngineLegal(const std::vector<int>& codes) {
    const int count = static_cast<int>(codes.size());
    std::vector<bool> legal(2LL << (6 * count));
    TestPosition t;
    Position& pos = t.pos;
    testing::internal::CaptureStdout();  // the engine reports refused set-ups
    int sq[4];
    for (long long tuple = 0; tuple < 1LL << (6 * count); tuple++) {
        bool distinct = true;
        for (int i = 0; i < count; i++) {
            sq[i] = (tuple >> (6 * i)) & 63;
            for (int j = 0; j < i; j++) distinct = distinct && sq[i] != sq[j];
        }
        if (!distinct) continue;
        if (std::abs(sq[0] % 8 - sq[1] % 8) <= 1 && std::abs(sq[0] / 8 - sq[1] / 8) <= 1) continue;
        for (int side = 0; side < 2; side++) {
            for (u8& b : pos.board) b = 0;
            for (int i = 0; i < count; i++) {
                int code = codes[i];
                // A bishop takes its square colour's code.
                if ((code & 7) == W_LIGHT || (code & 7) == W_DARK)
                    code = (code & 8) | ((DARK_SQUARES >> sq[i] & 1) ? W_DARK : W_LIGHT);
                pos.board[sq[i]] = static_cast<u8>(code);
            }
            pos.white_to_move = side == 0;
            pos.ply->castling = pos.ply->ep_square = pos.ply->rule50 = 0;
            InitPosition(&pos);
            if (!position_valid) continue;
            const int passive_king = side == 0 ? pos.black_king : pos.white_king;
            if (SquareAttacked(&pos, passive_king, side == 1)) continue;
            legal[Code(sq, count, side)] = true;
        }
    }
    testing::internal::GetCapturedStdout();
    return legal;
}

// The walker gives exactly the placements the engine's own rules allow, each once, and its FEN
// text sets up the same board.
TEST(TbMakerPlacements, MatchTheEngineRules) {
    const struct {
        const char* material;
        std::vector<int> codes;  // piece codes in placement order
    } cases[] = {
        {"KQK", {W_KING, B_KING, W_QUEEN}}, {"KPK", {W_KING, B_KING, W_PAWN}}, {"KKP", {W_KING, B_KING, B_PAWN}},
        {"KBK", {W_KING, B_KING, W_LIGHT}}, {"KKR", {W_KING, B_KING, B_ROOK}},
    };
    TestPosition t;
    for (const auto& c : cases) {
        std::vector<long long> walked;
        int n = 0;
        tbmaker::ForEachPlacement(c.material, [&](const Placement& p) {
            walked.push_back(Code(p));
            if (n++ % 101) return;
            const std::string fen = tbmaker::PlacementFen(p);
            ASSERT_TRUE(t.Load(fen)) << fen;
            EXPECT_EQ(t.pos.white_to_move, p.side == 0) << fen;
            int men = 0;
            for (int s = 0; s < 64; s++) men += t.pos.board[s] != 0;
            EXPECT_EQ(men, p.count) << fen;
            for (int i = 0; i < p.count; i++) EXPECT_EQ(t.pos.board[p.men[i].square], p.men[i].piece) << fen;
        });
        std::vector<bool> seen(2LL << (6 * c.codes.size()));
        for (long long code : walked) {
            EXPECT_FALSE(seen[code]) << c.material << " twice: " << code;
            seen[code] = true;
        }
        EXPECT_TRUE(seen == EngineLegal(c.codes)) << c.material;
    }
}

// Men in placement order with the engine's piece codes; like men once per unordered pair.
TEST(TbMakerPlacements, OrderCodesAndLikeMen) {
    auto adjacent = [](int a, int b) { return std::abs(a % 8 - b % 8) <= 1 && std::abs(a / 8 - b / 8) <= 1; };
    auto knight_hits = [](int a, int b) {
        const int df = std::abs(a % 8 - b % 8), dr = std::abs(a / 8 - b / 8);
        return df * dr == 2;
    };
    // KNNK by plain geometry: knights never block, so only the Black king's safety with White to
    // move limits a placement.
    long expected = 0;
    for (int wk = 0; wk < 64; wk++)
        for (int bk = 0; bk < 64; bk++) {
            if (bk == wk || adjacent(wk, bk)) continue;
            for (int n1 = 0; n1 < 64; n1++)
                for (int n2 = n1 + 1; n2 < 64; n2++) {
                    if (n1 == wk || n1 == bk || n2 == wk || n2 == bk) continue;
                    expected += 1 + !(knight_hits(n1, bk) || knight_hits(n2, bk));
                }
        }
    long walked = 0;
    tbmaker::ForEachPlacement("KNNK", [&](const Placement& p) {
        walked++;
        ASSERT_EQ(p.count, 4);
        EXPECT_LT(p.men[2].square, p.men[3].square);
    });
    EXPECT_EQ(walked, expected);

    // Codes by colour and square colour; order kings, White's men, Black's men.
    bool seen_light = false, seen_dark = false;
    tbmaker::ForEachPlacement("KBKP", [&](const Placement& p) {
        if (p.men[2].square > 1 || p.men[3].square != 9) return;
        EXPECT_EQ(p.men[0].piece, W_KING);
        EXPECT_EQ(p.men[1].piece, B_KING);
        EXPECT_EQ(p.men[2].piece, p.men[2].square == 0 ? W_DARK : W_LIGHT);  // a1 is dark
        seen_light |= p.men[2].piece == W_LIGHT;
        seen_dark |= p.men[2].piece == W_DARK;
        EXPECT_EQ(p.men[3].piece, B_PAWN);
    });
    EXPECT_TRUE(seen_light && seen_dark);

    for (const char* bad : {"", "K", "QK", "KQKK", "KXK", "KQRBNPQRK"})
        EXPECT_THROW(tbmaker::ForEachPlacement(bad, [](const Placement&) {}), std::invalid_argument) << bad;
}

}  // namespace

namespace {

using tbmaker::Child;
using tbmaker::Plies;
using tbmaker::Result;
using tbmaker::Solution;

// Sets up a placement on pos by the engine's own set-up.
void SetUpPlacement(Position* pos, const Placement& p, int ep_square) {
    for (u8& b : pos->board) b = 0;
    for (int i = 0; i < p.count; i++) pos->board[p.men[i].square] = static_cast<u8>(p.men[i].piece);
    pos->white_to_move = p.side == 0;
    pos->ply = pos->ply_stack + 1;
    pos->ply->castling = pos->ply->rule50 = 0;
    pos->ply->ep_square = static_cast<u8>(ep_square);
    InitPosition(pos);
}

// A move and the board it leaves, as comparable text.
std::string Outcome(int from, int to, int promotion, const u8* board) {
    std::string s = std::to_string(from) + "-" + std::to_string(to) + "=" + std::to_string(promotion) + ":";
    for (int sq = 0; sq < 64; sq++) s += char('a' + board[sq]);
    return s;
}

// The engine's legal moves of the placement and the boards they leave.
std::set<std::string> EngineMoves(Position* pos, const Placement& p, int ep_square) {
    SetUpPlacement(pos, p, ep_square);
    AttackInfo(pos);
    MoveList list;
    u32* end;
    if (InCheck(pos)) {
        end = GenEvasions(pos, list, ~0ULL);
    } else {
        end = GenCaptures(pos, list, ~0ULL);
        end = GenQuiet(pos, end);
    }
    std::set<std::string> moves;
    for (u32* m = list; m < end; m++) {
        const u32 move = *m & ENTRY_MOVE_BITS;
        const int mover = p.side;
        Make(pos, move);
        const int king = mover == 0 ? pos->white_king : pos->black_king;
        if (!SquareAttacked(pos, king, mover == 0)) {
            const int promotion = IsPromotion(move) ? pos->board[MoveTo(move)] : 0;
            moves.insert(Outcome(MoveFrom(move), MoveTo(move), promotion, pos->board));
        }
        Undo(pos, move);
    }
    return moves;
}

std::set<std::string> MakerMoves(const Placement& p, int ep_square, std::vector<Child>* children) {
    tbmaker::LegalChildren(p, ep_square, children);
    std::set<std::string> moves;
    for (const Child& c : *children) {
        u8 board[64] = {};
        for (int i = 0; i < c.placement.count; i++)
            board[c.placement.men[i].square] = static_cast<u8>(c.placement.men[i].piece);
        moves.insert(Outcome(c.from, c.to, c.promotion, board));
        EXPECT_EQ(c.placement.side, p.side ^ 1);
    }
    return moves;
}

// Placements of men (piece codes in placement order) on a fixed stream of random squares, kept
// when the engine's rules allow them (the caller captures the engine's reports).
std::vector<Placement> SamplePlacements(const std::vector<int>& codes, int count) {
    std::vector<Placement> all;
    Placement shape{};
    for (int code : codes) shape.men[shape.count++] = {code, 0};
    std::mt19937 rng(12345);
    TestPosition t;
    while (static_cast<int>(all.size()) < count) {
        Placement p = shape;
        u64 used = 0;
        bool ok = true;
        for (int i = 0; i < p.count && ok; i++) {
            const int s = static_cast<int>(rng() % 64);
            ok = !(used >> s & 1);
            used |= 1ULL << s;
            int code = p.men[i].piece;
            if ((code & 7) == W_LIGHT || (code & 7) == W_DARK)
                code = (code & 8) | ((DARK_SQUARES >> s & 1) ? W_DARK : W_LIGHT);
            p.men[i] = {code, s};
        }
        p.side = static_cast<int>(rng() % 2);
        if (!ok) continue;
        SetUpPlacement(&t.pos, p, 0);
        if (!position_valid || (king_attacks[p.men[0].square] >> p.men[1].square & 1)) continue;
        if (SquareAttacked(&t.pos, p.side == 0 ? t.pos.black_king : t.pos.white_king, p.side == 0)) continue;
        all.push_back(p);
    }
    return all;
}

// The solver's move generator gives the engine's legal moves and boards, en passant included.
TEST(TbMakerSolver, MovesMatchTheEngine) {
    TestPosition t;
    std::vector<Child> children, after;
    testing::internal::CaptureStdout();
    const std::vector<int> materials[] = {
        {W_KING, B_KING, W_QUEEN, B_ROOK}, {W_KING, B_KING, W_LIGHT, W_KNIGHT}, {W_KING, B_KING, W_PAWN, B_PAWN},
        {W_KING, B_KING, W_ROOK, B_PAWN},  {W_KING, B_KING, W_KNIGHT, B_PAWN},  {W_KING, B_KING, W_DARK, B_PAWN},
    };
    for (const auto& material : materials)
        for (const Placement& p : SamplePlacements(material, 3000))
            EXPECT_EQ(MakerMoves(p, 0, &children), EngineMoves(&t.pos, p, 0)) << tbmaker::PlacementFen(p);
    // Double steps landing beside an enemy pawn or one file further (kings on a sample of
    // squares): the capture en passant the solver opens, against the engine given the square.
    int double_steps = 0, open = 0;
    for (int side = 0; side < 2; side++)
        for (int file = 0; file < 8; file++)
            for (int beside = file - 2; beside <= file + 2; beside++) {
                if (beside < 0 || beside > 7 || beside == file) continue;
                for (int wk = 0; wk < 64; wk += 3)
                    for (int bk = 1; bk < 64; bk += 5) {
                        Placement p{};
                        p.count = 4;
                        p.side = side;
                        const int mover_pawn = side == 0 ? 8 + file : 48 + file;
                        const int other_pawn = side == 0 ? 24 + beside : 32 + beside;
                        p.men[0] = {W_KING, wk};
                        p.men[1] = {B_KING, bk};
                        p.men[2] = {W_PAWN, side == 0 ? mover_pawn : other_pawn};
                        p.men[3] = {B_PAWN, side == 0 ? other_pawn : mover_pawn};
                        SetUpPlacement(&t.pos, p, 0);
                        if (!position_valid || (king_attacks[wk] >> bk & 1)) continue;
                        if (SquareAttacked(&t.pos, side == 0 ? t.pos.black_king : t.pos.white_king, side == 0))
                            continue;
                        bool overlap = false;
                        for (int i = 0; i < 4; i++)
                            for (int j = 0; j < i; j++) overlap |= p.men[i].square == p.men[j].square;
                        if (overlap) continue;
                        tbmaker::LegalChildren(p, 0, &children);
                        for (const Child& c : children) {
                            if (std::abs(c.to - c.from) != 16) continue;
                            double_steps++;
                            const int behind = (c.from + c.to) / 2;
                            EXPECT_EQ(c.ep_square, std::abs(beside - file) == 1 ? behind : 0)
                                << tbmaker::PlacementFen(p);
                            open += c.ep_square != 0;
                            EXPECT_EQ(MakerMoves(c.placement, c.ep_square, &after),
                                      EngineMoves(&t.pos, c.placement, behind))
                                << tbmaker::PlacementFen(c.placement);
                        }
                    }
            }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(open, 0);
    EXPECT_GT(double_steps, open);
}

// Every position's value is the best of its children's negated values, in both metrics and in
// plies: a child that captures or promotes ends the conversion count. En-passant positions met
// after a double step are checked the same way.
// every: check one position in so many (1 for the whole ending).
void ExpectBestOfChildren(const Solution& s, const std::string& material, int every = 1) {
    std::vector<Child> children, grandchildren;
    auto expected = [&](const Placement& p, int ep_square, std::vector<Child>* moves) {
        tbmaker::LegalChildren(p, ep_square, moves);
        Plies best{-1, 0, 0};
        if (moves->empty()) {
            bool in_check = false;
            // No move: mated when in check. Check by the engine's rule on a null move.
            Placement q = p;
            q.side ^= 1;
            std::vector<Child> replies;
            tbmaker::LegalChildren(q, 0, &replies);
            for (const Child& r : replies)
                for (int i = 0; i < p.count; i++) in_check |= r.to == p.men[i].square && (p.men[i].piece & 7) == W_KING;
            return in_check ? Plies{-1, 0, 0} : Plies{0, 0, 0};
        }
        int win_mate = 1000, win_conv = 1000, loss_mate = -1, loss_conv = -1;
        bool draw = false;
        for (const Child& c : *moves) {
            const Plies r = s.ProbePlies(c.placement, c.ep_square);
            const int conv = c.conversion ? 0 : r.conversion;
            if (r.outcome < 0) {
                win_mate = std::min(win_mate, r.mate + 1);
                win_conv = std::min(win_conv, conv + 1);
            } else if (r.outcome == 0) {
                draw = true;
            } else {
                loss_mate = std::max(loss_mate, r.mate + 1);
                loss_conv = std::max(loss_conv, conv + 1);
            }
        }
        if (win_mate < 1000)
            best = {1, win_mate, win_conv};
        else if (draw)
            best = {0, 0, 0};
        else
            best = {-1, loss_mate, loss_conv};
        return best;
    };
    auto same = [](const Plies& a, const Plies& b) {
        return a.outcome == b.outcome && a.mate == b.mate && a.conversion == b.conversion;
    };
    long seen = 0, checked = 0, ep_checked = 0, failures = 0;
    s.ForEachSolved([&](const Placement& p, const Result& r) {
        if (seen++ % every) return;
        const Plies got = s.ProbePlies(p, 0);
        EXPECT_EQ(r.outcome, got.outcome);
        EXPECT_EQ(r.mate, (got.mate + 1) / 2);
        EXPECT_EQ(r.conversion, (got.conversion + 1) / 2);
        const Plies want = expected(p, 0, &children);
        checked++;
        if (!same(got, want) && failures++ < 5)
            ADD_FAILURE() << material << " " << tbmaker::PlacementFen(p) << ": solved " << got.outcome << "/"
                          << got.mate << "/" << got.conversion << ", children give " << want.outcome << "/" << want.mate
                          << "/" << want.conversion;
        for (const Child& c : children) {
            if (!c.ep_square) continue;
            ep_checked++;
            const Plies ep_got = s.ProbePlies(c.placement, c.ep_square);
            const Plies ep_want = expected(c.placement, c.ep_square, &grandchildren);
            if (!same(ep_got, ep_want) && failures++ < 5)
                ADD_FAILURE() << material << " after a double step " << tbmaker::PlacementFen(c.placement) << " ep "
                              << c.ep_square << ": solved " << ep_got.outcome << "/" << ep_got.mate
                              << ", children give " << ep_want.outcome << "/" << ep_want.mate;
        }
    });
    EXPECT_EQ(failures, 0) << material;
    EXPECT_GT(checked, 0);
    if (material == "KPKP") {
        EXPECT_GT(ep_checked, 0);
    }
}

// The pawnless endings: the longest mates, the drawn endings, the move rule over whole endings.
TEST(TbMakerSolver, PawnlessEndings) {
    const struct {
        const char* material;
        int longest;
    } cases[] = {{"KK", 0}, {"KBK", 0}, {"KNK", 0}, {"KQK", 10}, {"KRK", 16}, {"KBNK", 33}};
    for (const auto& c : cases) {
        const auto s = tbmaker::Solve(c.material);
        EXPECT_EQ(s->LongestWin(), c.longest) << c.material;
        if (c.longest == 0) {
            tbmaker::ForEachPlacement(c.material, [&](const Placement& p) {
                const Result r = s->Probe(p);
                ASSERT_EQ(r.outcome, 0) << tbmaker::PlacementFen(p);
                ASSERT_EQ(r.mate + r.conversion, 0);
            });
        }
        ExpectBestOfChildren(*s, c.material);
    }
    // The Black-side forms and FEN probes read the same tables.
    const auto kbnk = tbmaker::Solve("KBNK");
    const auto kkbn = tbmaker::Solve("KKNB");
    const std::string won = "8/8/8/8/8/2k5/8/KBN5 w - - 0 1";  // not a won position for Black to move
    EXPECT_EQ(kbnk->ProbeFen(won).outcome, kkbn->ProbeFen(MirrorFen(won)).outcome);
    EXPECT_EQ(kbnk->ProbeFen(won).mate, kkbn->ProbeFen(MirrorFen(won)).mate);
    const Result mate_in_one = tbmaker::Solve("KQK")->ProbeFen("k7/8/1K6/8/8/8/7Q/8 w - - 0 1");
    EXPECT_EQ(mate_in_one.outcome, 1);
    EXPECT_EQ(mate_in_one.mate, 1);
    const Result mated = tbmaker::Solve("KQK")->ProbeFen("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(mated.outcome, -1);
    EXPECT_EQ(mated.mate, 0);
    EXPECT_EQ(tbmaker::TripleValue(mate_in_one), 1);
    EXPECT_EQ(tbmaker::TripleValue(mated), 3);
    EXPECT_EQ(tbmaker::TripleValue(kbnk->ProbeFen("8/8/8/8/8/8/8/KB5k b - - 0 1")), 2);  // KBK reached by a capture
}

// KPK and its Black form agree position by position with the evaluation's bitbase.
TEST(TbMakerSolver, KpkMatchesTheBitbase) {
    const auto kpk = tbmaker::Solve("KPK");
    long won = 0;
    tbmaker::ForEachPlacement("KPK", [&](const Placement& p) {
        const int wk = p.men[0].square, bk = p.men[1].square, pawn = p.men[2].square;
        const Result r = kpk->Probe(p);
        const bool bitbase =
            p.side == 0 ? KpkWon(kpk_pawn_to_move, wk, bk, pawn) : KpkWon(kpk_king_to_move, wk, bk, pawn);
        ASSERT_EQ(bitbase, r.outcome == (p.side == 0 ? 1 : -1)) << tbmaker::PlacementFen(p);
        ASSERT_NE(r.outcome, p.side == 0 ? -1 : 1) << tbmaker::PlacementFen(p);
        won += bitbase;
    });
    EXPECT_GT(won, 0);
    tbmaker::ForEachPlacement("KKP", [&](const Placement& p) {
        const int wk = p.men[0].square ^ 56, bk = p.men[1].square ^ 56, pawn = p.men[2].square ^ 56;
        const Result r = kpk->Probe(p);
        const bool bitbase =
            p.side == 1 ? KpkWon(kpk_pawn_to_move, bk, wk, pawn) : KpkWon(kpk_king_to_move, bk, wk, pawn);
        ASSERT_EQ(bitbase, r.outcome == (p.side == 1 ? 1 : -1)) << tbmaker::PlacementFen(p);
    });
    ExpectBestOfChildren(*kpk, "KPK");
}

// A pawn each side: the materials promotions reach, hand-known positions, en passant, and the
// move rule over the whole ending (one test, so one solve).
TEST(TbMakerSolver, PawnEachSide) {
    const auto s = tbmaker::Solve("KPKP");
    std::set<std::string> materials;
    for (const std::string& m : s->Materials()) materials.insert(m);
    for (const char* m : {"KPKP", "KQKP", "KRKP", "KBKP", "KNKP", "KQKQ", "KQKR", "KQKB", "KQKN", "KRKR", "KRKB",
                          "KRKN", "KBKB", "KBKN", "KNKN", "KQK",  "KRK",  "KBK",  "KNK",  "KPK",  "KK"})
        EXPECT_EQ(materials.count(m), 1u) << m;
    EXPECT_EQ(materials.size(), 21u);
    EXPECT_EQ(tbmaker::Solve("KQKR")->LongestWin(), 35);

    const struct {
        const char* fen;
        int outcome, mate, conversion;
    } known[] = {
        // Promotion with mate, by queen or rook.
        {"k7/2P5/1K6/8/8/8/7p/8 w - - 0 1", 1, 1, 1},
        // Stalemate: the king has no square and the pawn is blocked.
        {"8/8/8/8/8/1p6/1Pk5/K7 w - - 0 1", 0, 0, 0},
        // Black queens first, with check, and wins the race (the reached KQKP positions decide).
        {"8/8/8/8/8/8/pk5P/4K3 b - - 0 1", 1, -1, 1},
    };
    for (const auto& k : known) {
        const Result r = s->ProbeFen(k.fen);
        EXPECT_EQ(r.outcome, k.outcome) << k.fen;
        if (k.mate >= 0) {
            EXPECT_EQ(r.mate, k.mate) << k.fen;
        }
        EXPECT_EQ(r.conversion, k.conversion) << k.fen;
        // The colour image probes the same.
        const Result m = s->ProbeFen(MirrorFen(k.fen));
        EXPECT_EQ(m.outcome, r.outcome) << k.fen;
        EXPECT_EQ(m.mate, r.mate) << k.fen;
        EXPECT_EQ(m.conversion, r.conversion) << k.fen;
    }

    ExpectBestOfChildren(*s, "KPKP");
    // A sample of a reached ending with promotions on both sides.
    ExpectBestOfChildren(*tbmaker::Solve("KQKP"), "KQKP", 16);
}

}  // namespace
