// What the search reads of the options and of the go command. The command layer sets these; the
// option table points at the option variables.
#pragma once

#include "board/types.h"

// Option variables.
extern i32 hash_mb;  // Hash
extern u8 titanic_mode;
#ifdef MODE_ANALYSIS
extern u8 allow_null_move;
#endif
extern u8 ponder;
extern u8 verify_null_move;
extern u8 allow_instant_move_from_hash;
extern i32 output_delay;
extern u8 load_on_weak_probe;
extern i32 multi_pv;
extern i32 multi_centipawn_pv;
extern u8 split_at_cut;
extern i32 split_depth_cut;
extern i32 split_depth_all;
extern i32 split_depth_pv;
extern u8 always_analyze;
extern u8 try_pv_in_analysis;
extern u8 fixed_age_analysis;
extern u8 send_currmove;
extern u8 extra_extend_in_check;
extern u8 send_hash;
extern u8 try_large_pages;  // TryLargePages

// Set by go.
constexpr int SEARCHMOVES_MAX = 255;
extern u8 untimed;  // the side to move has no clock
extern u8 searchmoves_given;
extern Move searchmoves_list[SEARCHMOVES_MAX + 1];  // zero-terminated
