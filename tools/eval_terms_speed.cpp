// Evaluations per second over a fixed set of positions reached by seeded random playouts.
// Full evaluations (eval hash emptied before each round, pawn hash warm) and the pawn
// structure alone are timed separately.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/pseudolegal.h"
#include "board/setup.h"
#include "control/probes.h"
#include "control/startup.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "tool_log.h"

namespace {

// Six starting points, from the opening to a rook ending, with 40 games each and at most 100
// positions a game, give no more than 24000 snapshots.
const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2r3k1/5pp1/p3p2p/1p1nP3/3P4/P2B1N2/1P3PPP/2R3K1 b - - 0 25",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 5",
};

// The plain part of a position and its current record.
struct Snapshot {
    u8 plain[POSITION_PLAIN_BYTES];
    PlyState ply;
};

// The state carries on from game to game, so the 40 games from one FEN differ, while the fixed
// start repeats the same set in each run.
u64 seed = 0x2545f4914f6cdd1dULL;

// Tests the move in two steps: the pseudo-legal check must pass before Make is tried, then the
// attack sets show whether the mover left its king attacked. The position is back as it was on
// return.
bool Legal(Position* pos, u32 move) {
    if (!(pos->white_to_move ? PseudoLegalWhite(pos, move) : PseudoLegalBlack(pos, move))) return false;
    Make(pos, move);
    AttackInfo(pos);
    // Make has passed the turn, so white_to_move now means that Black just moved, and it is
    // Black's king that White's attacks must not reach.
    const bool ok = pos->white_to_move ? !(pos->ply->attacks_white & (1ULL << pos->black_king))
                                       : !(pos->ply->attacks_black & (1ULL << pos->white_king));
    Undo(pos, move);
    return ok;
}

void Collect(Position* pos, std::vector<Snapshot>* out) {
    for (const char* fen : FENS)
        for (int game = 0; game < 40; game++) {
            ReadFen(pos, fen);
            pos->key_count = 0;
            for (int ply = 0; ply < 100; ply++) {
                Snapshot s;
                // The snapshot is taken before AttackInfo and before moves are generated, so a
                // final position without legal moves is included as well.
                memcpy(s.plain, pos, POSITION_PLAIN_BYTES);
                s.ply = *pos->ply;
                out->push_back(s);
                AttackInfo(pos);
                MoveList list;
                u32* end = InCheck(pos) ? GenEvasions(pos, list, ~0ULL) : GenQuiet(pos, GenCaptures(pos, list, ~0ULL));
                std::vector<u32> moves;
                for (u32* m = list; m < end; m++)
                    if (Legal(pos, *m & ENTRY_MOVE_BITS)) moves.push_back(*m & ENTRY_MOVE_BITS);
                if (moves.empty()) break;
                // A linear congruential step modulo 2^64. Its low bits repeat with short periods,
                // so the choice uses the bits from 33 upwards.
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                Make(pos, moves[(seed >> 33) % moves.size()]);
            }
        }
}

// Jumps straight to a stored position without making or undoing moves. The record is written
// through pos->ply, which must already point to a usable slot.
void Restore(Position* pos, const Snapshot& s) {
    memcpy(static_cast<void*>(pos), s.plain, POSITION_PLAIN_BYTES);
    *pos->ply = s.ply;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    exe_name = "eval_terms_speed";
    log_path = LogBesideProgram(argc > 0 ? argv[0] : nullptr, "eval_terms_speed.txt");
    ProbePopcnt();
    InitEngine();
    Position* pos = &root_position;
    std::vector<Snapshot> positions;
    Collect(pos, &positions);
    // The playouts leave pos->ply wherever the last game ended. Fixing it at slot 1 sends each
    // restored record to the same place, with one slot below it.
    pos->ply = pos->ply_stack + 1;

    const int rounds = 20;
    // Summing the results keeps the compiler from dropping the timed work. As the positions are
    // fixed, builds that score them alike print the same number.
    long long checksum = 0;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        // The table is emptied once a round, not once a position. A position that occurs twice in
        // a round, such as the shared start of the 40 games, can still be found there the second
        // time.
        ClearEvalHash();
        for (const Snapshot& s : positions) {
            Restore(pos, s);
            Evaluate(pos, EVAL_FULL_LOWER, EVAL_FULL_UPPER, 0, 0);
            checksum += pos->ply->eval;
        }
    }
    // The cost of Restore is included in this time and in the pawn time below.
    const double full = Seconds(start);

    start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (const Snapshot& s : positions) {
            Restore(pos, s);
            PawnHashEntry entry;
            PawnEval(pos, &entry);
            checksum += entry.pawn_score;
        }
    const double pawns = Seconds(start);

    const double n = double(positions.size()) * rounds;
    printf("%zu positions x %d rounds\n", positions.size(), rounds);
    printf("Evaluate (eval hash cold): %.0f evaluations/s\n", n / full);
    printf("PawnEval alone:            %.0f entries/s\n", n / pawns);
    printf("checksum %lld\n", checksum);
    return 0;
}
