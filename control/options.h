// The option table, the uci and kzp listings and setoption.
#pragma once

#include "board/types.h"

void UciIdentify();
void KzpIdentify();
void SetOption(char* text);

// Option variables.
extern int hash_mb;  // Hash (MB), rewritten by SetHash with the size kept
// Option variables read by the evaluation (weights in 1/1024).
extern int material_weighting;
extern int static_weighting;
extern int mobility_weighting;
extern int king_safety_weighting;
extern int pawns_weighting;
extern int random_count;
extern int random_bits;
extern int triple_weak_probe_depth_half_ply;
extern int triple_definite_probe_depth_half_ply;
extern int triple_definite_probe_height;
// Option variables read by the search.
extern int multi_pv;
extern int multi_centipawn_pv;
extern int output_delay;
extern u8 send_hash;
extern u8 ponder;
extern u8 send_currmove;
extern u8 always_analyze;
extern u8 allow_instant_move_from_hash;
extern u8 fixed_age_analysis;
extern u8 try_pv_in_analysis;
extern int split_depth_pv;
