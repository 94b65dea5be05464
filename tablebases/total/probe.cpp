// Total-base probes, the best move by the bases, the root decision and the mainline.
#include <string>

#include "board/bitboards.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "tablebases/messages.h"
#include "tablebases/total/total.h"

namespace {

// Limit on men with each blocked pawn pair counted once; TotalRootDecision refuses a root above
// it.
constexpr int MAX_ROOT_UNITS = 6;
constexpr int ROOT_SCORE_BASE = 28000;
constexpr int ROOT_SCORE_PER_MAN = 1000;
// Plies a TotalBestMove call may make beyond the current record: its move and the reply's.
constexpr int BEST_MOVE_PLIES = 4;
// Nested TotalBestMove calls: the loser's look at the winner's reply, and a margin.
constexpr int MAX_BEST_MOVE_DEPTH = 4;

// Room for plies more records and repetition keys above the current ones.
bool RoomFor(const Position* pos, int plies) {
    // Both tests are strict, so pos->ply + plies is still a record inside the stack and key_count
    // + plies still a valid key index.
    return pos->ply + plies < pos->ply_stack + PLY_STACK_SIZE && pos->key_count + plies < KEY_STACK_SIZE;
}

bool BestMove(Position* pos, u32* move, int* value, int* conversion, int depth);

}  // namespace

bool TotalProbeIndex(const TablebasePieces* pieces, int* value) {
    int registry_index, king_pair;
    u64 index;
    if (!TotalIndex(pieces, &registry_index, &index, &king_pair)) return false;
    const TotalBase* base = &total_registry[registry_index];
    // Positions are grouped by king pair, heap_positions to a pair: with 1000 to a pair, king pair
    // 3 and index 42 give position 3042.
    const u64 position = u64(king_pair) * base->heap_positions + index;
    if (position >= base->positions) return false;
    *value = TotalGetByte(base, position);
    // TotalGetByte gives 0 for a byte it cannot read, so an unreadable position fails like one
    // without a value. *value has been overwritten by then.
    return *value != TOTAL_NONE;
}

bool TotalProbe(const Position* pos, int* value) {
    if (TablebaseBareKings(pos)) {
        *value = TOTAL_DRAW;
        return true;
    }
    TablebasePieces pieces;
    pieces.pair_choice = BlockedPairFirstChoice(pos);
    for (;;) {
        if (TablebaseCollectPieces(pos, &pieces) && TotalProbeIndex(&pieces, value)) return true;
        if (!BlockedPairNextChoice(&pieces)) return false;
    }
}

namespace {

// The probe of TotalProbeEp, which succeeds with the value 0 where an en passant capture cannot be
// valued (TotalProbeEp then fails), so that the best move can pass over the double step allowing it.
bool ProbeEp(Position* pos, int* value) {
    if (pos->ply->castling) return false;
    const int ep = pos->ply->ep_square;
    int v;
    if (!TotalProbe(pos, &v)) return false;
    if (!ep || v == TOTAL_WIN) {
        *value = v;
        return true;
    }
    // The pawns beside the double-stepped one, on the rank behind the en passant square.
    const bool white = pos->white_to_move;
    const int behind = white ? ep - 8 : ep + 8;
    const int own_pawn = white ? W_PAWN : B_PAWN;
    bool any = false, none = false, win = false, draw = false;
    for (int side : {1, -1}) {
        const int file = File(behind) + side;
        if (file < 0 || file > 7) continue;
        const int from = behind + side;
        if (pos->board[from] != own_pawn) continue;
        const u32 capture = MakeMoveWord(from, ep, KIND_EP);
        Make(pos, capture);
        AttackInfo(pos);
        if (!MoverKingAttacked(pos)) {
            int e;
            if (!TotalProbe(pos, &e)) e = TOTAL_NONE;
            any = true;
            none |= e == TOTAL_NONE;
            win |= e >= TOTAL_LOSS;  // the opponent loses
            draw |= e == TOTAL_DRAW;
        }
        Undo(pos, capture);
    }
    AttackInfo(pos);
    // A capture the bases cannot value leaves the position unknown.
    *value = !any ? v : none ? TOTAL_NONE : win ? TOTAL_WIN : draw ? TOTAL_DRAW : v;
    return true;
}

}  // namespace

bool TotalProbeEp(Position* pos, int* value) { return ProbeEp(pos, value) && *value != TOTAL_NONE; }

namespace {

bool BestMove(Position* pos, u32* move, int* value, int* conversion, int depth) {
    if (pos->ply->castling || depth > MAX_BEST_MOVE_DEPTH || !RoomFor(pos, BEST_MOVE_PLIES)) return false;
    int v;
    if (!TotalProbeEp(pos, &v) || v == TOTAL_LOSS) return false;

    // The caller's repetition count comes back, and so do the keys that the makes below overwrite
    // (the move's at 1, an en passant capture probed after it at 2): they may be the game's history.
    struct Restore {
        Position* pos;
        i64 count;
        u64 keys[2];
        ~Restore() {
            pos->key_count = count;
            pos->key_stack[1] = keys[0];
            pos->key_stack[2] = keys[1];
        }
    } restore{pos, pos->key_count, {pos->key_stack[1], pos->key_stack[2]}};

    AttackInfo(pos);
    MoveList list;
    if (InCheck(pos)) {
        GenEvasions(pos, list, ~0ULL);
    } else {
        u32* end = GenCaptures(pos, list, ~0ULL);
        GenQuiet(pos, end);
    }
    int best_win = 255, best_loss = 0;
    bool taken = false;
    for (u32* entry = list; *entry; entry++) {
        const u32 m = *entry & ENTRY_MOVE_BITS;
        const int target = pos->board[MoveTo(m)];
        const bool quiet = target == EMPTY && MoveKind(m) == KIND_NORMAL;
        pos->key_count = 0;
        Make(pos, m);
        pos->key_count = 1;
        AttackInfo(pos);
        if (MoverKingAttacked(pos)) {
            Undo(pos, m);
            pos->key_count = 1;
            continue;
        }
        // e is 0 when the opponent's en passant capture cannot be valued: a draw or a win passes over
        // this move, a loss has no reply to weigh and fails.
        int e;
        if (!ProbeEp(pos, &e) || (e == TOTAL_NONE && v >= TOTAL_LOSS)) {
            Undo(pos, m);
            pos->key_count = 1;
            AttackInfo(pos);
            return false;
        }
        if (v >= TOTAL_LOSS) {
            u32 reply;
            int r, reply_conversion;
            if (!BestMove(pos, &reply, &r, &reply_conversion, depth + 1)) {
                Undo(pos, m);
                pos->key_count = 1;
                AttackInfo(pos);
                return false;
            }
            if (r > best_loss &&
                ((quiet && MoveKind(reply) == KIND_NORMAL && reply_conversion == 0) || v == TOTAL_LOSS + 1)) {
                *move = m;
                *value = r;
                *conversion = target & 15;
                best_loss = r;
                taken = true;
            }
        }
        Undo(pos, m);
        pos->key_count = 1;
        AttackInfo(pos);
        if (v == TOTAL_DRAW && e == TOTAL_DRAW) {
            *move = m;
            *value = TOTAL_DRAW;
            *conversion = 0;
            return true;
        }
        if (v == TOTAL_WIN && e >= TOTAL_LOSS) {
            if (!quiet) {
                *move = m;
                *value = e;
                *conversion = 1;
                return true;
            }
            if (e < best_win) {
                *move = m;
                *value = e;
                *conversion = 0;
                best_win = e;
                taken = true;
            }
        }
    }
    return taken;
}

}  // namespace

bool TotalBestMove(Position* pos, u32* move, int* value, int* conversion) {
    return BestMove(pos, move, value, conversion, 0);
}

bool TotalRootDecision(Position* pos, u32* move, int* score) {
    const u64* bb = pos->bitboards;
    const int men = Popcount(bb[ALL_MEN]);
    // Shifting the black pawns down a rank marks white pawns blocked from directly in front: 7 men
    // with one such pair are 6 units and pass the limit.
    const int units = men - Popcount(bb[W_PAWN] & (bb[B_PAWN] >> 8));
    if (units > MAX_ROOT_UNITS) return false;
    int v, d, conversion;
    if (!TotalProbeEp(pos, &v) || !TotalBestMove(pos, move, &d, &conversion)) return false;
    // Fewer men score higher for the winner: 4 men and d = 150 give 28000 - 4000 - 150 = 23850,
    // and a loss with the same numbers gives -23850.
    if (v == TOTAL_DRAW)
        *score = 0;
    else if (v == TOTAL_WIN)
        *score = ROOT_SCORE_BASE - ROOT_SCORE_PER_MAN * men - d;
    else if (v >= TOTAL_LOSS)
        *score = d + ROOT_SCORE_PER_MAN * men - ROOT_SCORE_BASE;
    else
        return false;
    return true;
}

// The moves are made and then undone, but their records above the root keep the move fields, which
// TotalMainLine reads up to the first zero.
void TotalMainLineWalk(Position* pos) {
    PlyState* const root = pos->ply;
    // Each step makes one move; the line ends before the records or the repetition keys run out.
    while (RoomFor(pos, BEST_MOVE_PLIES + 1)) {
        pos->ply[1].move = 0;
        AttackInfo(pos);
        int v;
        if (!TotalProbeEp(pos, &v)) {
            TbSend("info string Failure in main_line\n");
            break;
        }
        u32 m;
        int value, conversion;
        if (!TotalBestMove(pos, &m, &value, &conversion)) {
            // TotalBestMove makes moves on this same record, so the end mark set above has to be
            // written again.
            pos->ply[1].move = 0;
            break;
        }
        Make(pos, m);
        if (value == TOTAL_DRAW) {
            // The drawing move ends the line.
            pos->ply[1].move = 0;
            Undo(pos, m);
            break;
        }
    }
    // When the loop stops for lack of room, no pass has marked the end after the last move, so it
    // is done here.
    if (pos->ply + 1 < pos->ply_stack + PLY_STACK_SIZE && !RoomFor(pos, BEST_MOVE_PLIES + 1)) pos->ply[1].move = 0;
    while (pos->ply > root) Undo(pos, pos->ply->move);
    AttackInfo(pos);
}

void TotalMainLine(Position* pos) {
    TotalMainLineWalk(pos);
    int v;
    if (!TotalProbeEp(pos, &v) || v == TOTAL_NONE) {
        TbSend("info string Failure in main_line\n");
        return;
    }
    std::string line = "mainline (";
    line += v == TOTAL_WIN ? 'W' : v == TOTAL_DRAW ? 'D' : 'L';
    // A loss carries its distance: TOTAL_LOSS + 6 prints as "L6".
    if (v >= TOTAL_LOSS) line += std::to_string(v - TOTAL_LOSS);
    line += "): ";
    for (const PlyState* s = pos->ply + 1; s < pos->ply_stack + PLY_STACK_SIZE && s->move; s++) {
        char text[8];
        line += MoveNotation(s->move, text);
        line += ' ';
    }
    line += '\n';
    TbSend("%s", line.c_str());
}
