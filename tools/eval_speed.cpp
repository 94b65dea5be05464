// Evaluations per second over positions from random games, cold and warm eval hash.
#include <cstdio>
#include <random>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "control/probes.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "eval/evaluate.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "tool_log.h"

namespace {
// Positions reached by random legal moves from the start, as move sequences replayed on demand.
void Collect(Position* pos, std::vector<std::vector<u32>>* lines) {
    // The fixed seed makes each run collect the same lines, so speeds from two builds are measured
    // on the same positions.
    std::mt19937 rng(99);
    for (int g = 0; g < 200; g++) {
        ReadFen(pos, START_FEN);
        pos->key_count = 0;
        std::vector<u32> line;
        for (int ply = 0; ply < 120; ply++) {
            AttackInfo(pos);
            MoveList list;
            // In check only evasions are generated. Otherwise GenCaptures fills the list first and
            // returns its end, and GenQuiet appends from there, so one pointer bounds both kinds.
            u32* end = InCheck(pos) ? GenEvasions(pos, list, ~0ULL) : GenQuiet(pos, GenCaptures(pos, list, ~0ULL));
            std::vector<u32> legal;
            for (u32* m = list; m < end; m++) {
                // List entries can hold more than the move, so the other bits are masked off
                // before the move is used or stored.
                const u32 move = *m & ENTRY_MOVE_BITS;
                const int piece = pos->board[MoveFrom(move)];
                // piece >> 3 is 0 for White's men and 1 for Black's, so a code such as 9 counts as
                // Black's. Empty squares and men of the side not on move are skipped before Make
                // sees them.
                if (!piece || (piece >> 3) != (pos->white_to_move ? 0 : 1)) continue;
                if (IsPromotion(move) && (piece & 7) != W_PAWN) continue;
                // The mover is noted before Make, because the test below needs the side that moved
                // and not the side then on move.
                const bool white = pos->white_to_move;
                Make(pos, move);
                // The attack sets must be rebuilt after Make. The move is rejected if the mover's
                // own king stands on an attacked square, and Undo restores the position before the
                // next candidate.
                AttackInfo(pos);
                const bool bad = white ? (pos->ply->attacks_black >> pos->white_king) & 1
                                       : (pos->ply->attacks_white >> pos->black_king) & 1;
                Undo(pos, move);
                if (!bad) legal.push_back(move);
            }
            // Mate or stalemate ends the line early; the moves made so far are still kept.
            if (legal.empty()) break;
            const u32 move = legal[rng() % legal.size()];
            Make(pos, move);
            line.push_back(move);
        }
        lines->push_back(line);
    }
}

// Replays every line, evaluating each position with the full window; returns evaluations made.
u64 Run(Position* pos, const std::vector<std::vector<u32>>& lines, bool cold) {
    u64 count = 0;
    for (const auto& line : lines) {
        ReadFen(pos, START_FEN);
        pos->key_count = 0;
        for (u32 move : line) {
            Make(pos, move);
            // Clearing before each evaluation means no earlier result can be found in the table,
            // and this clearing is part of the cold time.
            if (cold) ClearEvalHash();
            Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, static_cast<Move>(move), 0);
            count++;
        }
    }
    return count;
}
}  // namespace

int main(int argc, char** argv) {
    exe_name = "eval_speed";
    log_path = LogBesideProgram(argc > 0 ? argv[0] : nullptr, "eval_speed.txt");
    ProbePopcnt();
    InitEngine();
    Position* pos = &root_position;
    std::vector<std::vector<u32>> lines;
    Collect(pos, &lines);
    for (int cold = 1; cold >= 0; cold--) {
        // Cold: a small table, so that clearing it costs little next to an evaluation.
        SetEvalHash(cold ? 1 : 16384);
        u64 evals = 0;
        // The clock counts microseconds, so the loop runs for at least two seconds. It is read
        // only between whole passes, which is why the elapsed time is taken again below. ReadFen
        // and Make are inside the timed span too.
        const i64 start = GetClock();
        while (GetClock() - start < 2000000) evals += Run(pos, lines, cold != 0);
        const double seconds = (GetClock() - start) / 1e6;
        printf("%s eval hash: %.0f evaluations per second\n", cold ? "cold" : "warm", evals / seconds);
    }
    return 0;
}
