// Random playouts for the evaluation tests.
#pragma once

#include <string>
#include <vector>

#include "../support/support.h"

// Positions reached by random legal playouts from the given FENs; visit(pos) at each.
template <class Visit>
void Playouts(const std::vector<std::string>& fens, int games_per_fen, int plies, u64 seed, Visit visit) {
    for (const std::string& fen : fens)
        for (int g = 0; g < games_per_fen; g++) {
            TestPosition t(fen);
            visit(&t.pos);
            for (int ply = 0; ply < plies; ply++) {
                std::vector<u32> moves = LegalMoves(&t.pos);
                if (moves.empty() || t.pos.ply - t.pos.ply_stack > PLY_STACK_SIZE - 8) break;
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                Make(&t.pos, moves[(seed >> 33) % moves.size()]);
                visit(&t.pos);
            }
        }
}
