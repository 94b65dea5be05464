/*
 * Defines the settings the search reads; those without an initialiser start at zero, so
 * searchmoves_list begins empty.
 */
#include "search/settings.h"

// The option variables hold their start-up values; start-up also stores them explicitly.
i32 hash_mb = 32;
u8 titanic_mode;
#ifdef MODE_ANALYSIS
u8 allow_null_move;
#endif
u8 ponder;
u8 verify_null_move = 1;
u8 allow_instant_move_from_hash = 1;
i32 output_delay;
u8 load_on_weak_probe = 1;
i32 multi_pv = 1;
// Wide enough to switch the margin off: even from a top score of 30000 it reaches below -30000.
i32 multi_centipawn_pv = 65535;
u8 split_at_cut = 1;
i32 split_depth_cut = 16;
i32 split_depth_all = 14;
i32 split_depth_pv = 14;
u8 always_analyze;
u8 try_pv_in_analysis = 1;
u8 fixed_age_analysis;
u8 send_currmove;
u8 extra_extend_in_check;
u8 send_hash;
u8 try_large_pages;

u8 untimed;
u8 searchmoves_given;
Move searchmoves_list[SEARCHMOVES_MAX + 1];
