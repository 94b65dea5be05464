// The option table, the uci and kzp listings and setoption.
#pragma once

void UciIdentify();
void KzpIdentify();
void SetOption(char* text);

#include "board/types.h"

// Option variables read by the search.
extern i32 multi_pv;
extern i32 multi_centipawn_pv;
extern i32 output_delay;
extern u8 send_hash;
extern u8 ponder;
extern u8 send_currmove;
extern u8 always_analyze;
extern u8 allow_instant_move_from_hash;
extern u8 fixed_age_analysis;
extern u8 try_pv_in_analysis;
extern i32 split_depth_pv;
