// Test-only tablebase maker: every legal placement of a small material, and a retrograde solver
// giving each position's outcome with its distances to mate and to conversion.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tbmaker {

// A man: board piece code (board/types.h) and square (0 = a1 .. 63 = h8).
struct Man {
    int piece;
    int square;
};

// men[0] the White king, men[1] the Black king, then the other men in material order (White's, then
// Black's, each in the order the material names them); side: White (0) or Black (1) to move.
struct Placement {
    Man men[8];
    int count;
    int side;
};

// Calls fn once for every legal placement of the material ("KQK", "KBNK", "KPKP": White's men then
// Black's, each side's king first; B is a bishop on either square colour) with either side to move:
// men on distinct squares, kings apart, the side not to move not in check, no pawn on rank 1 or 8.
// Like men are placed once per unordered set of squares. Throws std::invalid_argument on a bad name.
void ForEachPlacement(const std::string& material, const std::function<void(const Placement&)>& fn);

// The placement as FEN: no castling, no en passant, "0 1".
std::string PlacementFen(const Placement& p);

// outcome: +1 the side to move wins, 0 draw, -1 it loses.
// mate: moves to mate with best play (0 when mated or drawn).
// conversion: moves until mate or until the capture or promotion that leaves this material, with
// best play under that metric (0 when drawn).
struct Result {
    int outcome;
    int mate;
    int conversion;
};

// A result in plies (half-moves), as the solver keeps it: mate and conversion distances with the
// same outcome convention (0 for draws).
struct Plies {
    int outcome;
    int mate;
    int conversion;
};

class Solution {
  public:
    virtual ~Solution() = default;
    // A legal placement of any material the solution reached (throws otherwise).
    virtual Result Probe(const Placement& p) const = 0;
    // Any material the solution reached; an en-passant field is honoured. Throws on a bad FEN.
    virtual Result ProbeFen(const std::string& fen) const = 0;
    // Probe of a placement of any material the solution reached, with the square a capture en
    // passant may go to (0 for none; ignored where no such capture is open).
    virtual Result ProbeEp(const Placement& p, int ep_square) const = 0;
    // The same in plies; moves are (plies + 1) / 2.
    virtual Plies ProbePlies(const Placement& p, int ep_square) const = 0;
    // Every solved position of this solution's own material, one per class of board symmetry
    // images (men in the solver's order: kings, then each side's men strongest first).
    virtual void ForEachSolved(const std::function<void(const Placement&, const Result&)>& fn) const = 0;
    // Longest win of this material, in moves to mate.
    virtual int LongestWin() const = 0;
    // This material and every material its captures and promotions reach, as solved (a material
    // and its colour flip are listed once, under the form the solver keeps).
    virtual std::vector<std::string> Materials() const = 0;
};

// Solves the material (at most four men) and every material its captures and promotions (to Q, R,
// B, N) reach. Results are cached for the life of the process. Throws std::invalid_argument on a
// bad or too large material.
std::unique_ptr<Solution> Solve(const std::string& material);

// A legal move of a placement and the placement it leads to.
struct Child {
    Placement placement;  // the men that remain, in the parent's order
    int from, to;
    int promotion;    // piece code, or 0
    int ep_square;    // the capture en passant the move opens (a double step), or 0
    bool conversion;  // a capture or a promotion
};

// The legal moves of the side to move (the solver's own generator; at most eight men). ep_square as
// for ProbeEp.
void LegalChildren(const Placement& p, int ep_square, std::vector<Child>* out);

// The triple family's value convention: 1 win, 2 draw, 3 loss for the side to move.
inline int TripleValue(const Result& r) { return r.outcome > 0 ? 1 : r.outcome == 0 ? 2 : 3; }

}  // namespace tbmaker
