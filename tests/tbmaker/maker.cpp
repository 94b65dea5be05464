// Material names, the placement walker and placement FEN text.
#include "tests/tbmaker/maker.h"

#include <stdexcept>

#include "tests/support/fen_text.h"
#include "tests/tbmaker/material.h"

namespace tbmaker {

// Each K moves on to the next colour, so letters after the second king are Black's. The result
// holds both kings first, then White's other men, then Black's: "KQKR" gives K, K, Q, R. Walker
// relies on the kings being at 0 and 1, indexed by colour.
std::vector<MaterialMan> ParseMaterial(const std::string& material) {
    std::vector<MaterialMan> white, black;
    int colour = -1;
    for (char c : material) {
        int kind;
        switch (c) {
        case 'K': kind = KING; break;
        case 'Q': kind = QUEEN; break;
        case 'R': kind = ROOK; break;
        case 'B': kind = BISHOP; break;
        case 'N': kind = KNIGHT; break;
        case 'P': kind = PAWN; break;
        default: throw std::invalid_argument("bad material letter: " + material);
        }
        if (kind == KING) {
            if (++colour > Black) throw std::invalid_argument("more than two kings: " + material);
        } else if (colour < 0) {
            throw std::invalid_argument("material must start with a king: " + material);
        }
        (colour == White ? white : black).push_back({colour, kind});
    }
    // This also protects black[0] below, which does not exist when fewer than two kings were
    // named.
    if (colour != Black) throw std::invalid_argument("material needs two kings: " + material);
    std::vector<MaterialMan> men = {white[0], black[0]};
    men.insert(men.end(), white.begin() + 1, white.end());
    men.insert(men.end(), black.begin() + 1, black.end());
    if (men.size() > 8) throw std::invalid_argument("more than eight men: " + material);
    return men;
}

namespace {
constexpr u64 PAWN_FORBIDDEN = 0xff000000000000ffULL;  // ranks 1 and 8

// Places the men one by one by recursion, with p and occ holding the current partial placement.
// The callback gets a reference to p itself, which the walk goes on changing, so it must copy what
// it keeps.
struct Walker {
    std::vector<MaterialMan> men;
    const std::function<void(const Placement&)>* fn;
    Placement p{};
    u64 occ = 0;

    // Is the king of colour attacked by the other side's men?
    bool KingAttacked(int colour) const {
        const int king = p.men[colour].square;
        for (int i = 0; i < p.count; i++)
            if (men[i].colour != colour && (ManAttacks(men[i].colour, men[i].kind, p.men[i].square, occ) >> king & 1))
                return true;
        return false;
    }

    void Place(int i) {
        if (i == p.count) {
            // The side not to move must not be in check.
            for (int side = White; side <= Black; side++) {
                // A full placement is reported once for each side that may move: twice, once, or
                // not at all when both kings are attacked.
                if (KingAttacked(side ^ 1)) continue;
                p.side = side;
                (*fn)(p);
            }
            return;
        }
        // A like man follows its twin's square, so each unordered set is placed once.
        const bool like = i > 2 && men[i].colour == men[i - 1].colour && men[i].kind == men[i - 1].kind;
        // With a twin on 10 the loop starts at 11; with a twin on 63 it has no square left.
        for (int s = like ? p.men[i - 1].square + 1 : 0; s < 64; s++) {
            if (occ >> s & 1) continue;
            if (men[i].kind == PAWN && (PAWN_FORBIDDEN >> s & 1)) continue;
            if (i == 1 && (king_attacks[p.men[0].square] >> s & 1)) continue;
            p.men[i] = {PieceCode(men[i].colour, men[i].kind, s), s};
            occ |= 1ULL << s;
            Place(i + 1);
            // Only occ needs undoing, since p.men[i] is overwritten by the next square tried.
            occ &= ~(1ULL << s);
        }
    }
};
}  // namespace

void ForEachPlacement(const std::string& material, const std::function<void(const Placement&)>& fn) {
    Walker w;
    w.men = ParseMaterial(material);
    w.fn = &fn;
    w.p.count = static_cast<int>(w.men.size());
    w.Place(0);
}

// Squares count from a1 as 0: White's king on 0 and queen on 1, Black's king on 63 and White to
// move give "7k/8/8/8/8/8/8/KQ6 w - - 0 1".
std::string PlacementFen(const Placement& p) {
    static const char LETTERS[] = ".PNKBBRQ.pnkbbrq";
    char board[64] = {};
    for (int i = 0; i < p.count; i++) board[p.men[i].square] = LETTERS[p.men[i].piece & 15];
    std::string fen = BoardText(board);
    fen += p.side == White ? " w - - 0 1" : " b - - 0 1";
    return fen;
}

}  // namespace tbmaker
