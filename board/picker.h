// Staged move picker: a node's moves one at a time, generated lazily.
#pragma once

#include "board/movegen.h"
#include "board/position.h"
#include "board/pseudolegal.h"

constexpr int PICKER_MOVES = MOVE_LIST_SIZE;
// Room for the most moves a valid position has; bad captures come from one capture list, so they can
// never outnumber its entries.
constexpr int PICKER_BAD_CAPTURES = PICKER_MOVES;

// The stage a picker runs at its next call. Start stages: full set 0, captures and checks 7,
// prepared list 11, captures, checks and gains 12.
enum PickerStage : i32 {
    STAGE_HASH = 0,
    STAGE_GEN_CAPTURES = 1,
    STAGE_GOOD_CAPTURES = 2,
    STAGE_KILLER2 = 3,
    STAGE_GEN_QUIET = 4,
    STAGE_QUIET = 5,
    STAGE_BAD_CAPTURES = 6,
    STAGE_CC_HASH = 7,
    STAGE_CC_GEN_CAPTURES = 8,
    STAGE_CC_CAPTURES = 9,
    STAGE_CC_CHECKS = 10,
    STAGE_PREPARED = 11,
    STAGE_CCG_HASH = 12,
    STAGE_CCG_GEN_CAPTURES = 13,
    STAGE_CCG_CAPTURES = 14,
    STAGE_CCG_CHECKS = 15,
    STAGE_CCG_GAINS = 16,
    STAGE_DONE = 17,
};

struct MovePicker {
    i32 stage;
    i32 gain_threshold;  // for the gain moves of the shallow set
    i32 bad_count;       // captures set aside in bad_captures
    u32 hash_move;       // 15 bits, 0 for none
    u32 cursor;          // next entry of moves, or of bad_captures at stage 6
    u32 excluded_move;   // read by the split-point loops only
    u64 targets;         // enemy men the capture-and-check set may capture
    u32 moves[PICKER_MOVES];
    u32 bad_captures[PICKER_BAD_CAPTURES];
};
static_assert(sizeof(MovePicker) == 32 + 4 * (PICKER_MOVES + PICKER_BAD_CAPTURES), "MovePicker layout");

// A picker at its full set: hash move first, captures of every man in targets; the node then moves the
// start stage where its rules ask for a smaller set.
inline void StartPicker(MovePicker* picker, u32 hash_move, u64 targets, u32 excluded_move = 0) {
    picker->stage = STAGE_HASH;
    picker->gain_threshold = 0;
    picker->bad_count = 0;
    picker->hash_move = hash_move;
    picker->cursor = 0;
    picker->excluded_move = excluded_move;
    picker->targets = targets;
}

// Next entry to search (move in bits 0-14, the list's score bits above), 0 when there is none.
u32 NextMoveWhite(Position* pos, MovePicker* picker);
u32 NextMoveBlack(Position* pos, MovePicker* picker);
