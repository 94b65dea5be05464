// Stand-ins for control routines not built yet; each goes when its real routine lands.
#include "control/diagnostics.h"
#include "control/go.h"
#include "control/options.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "control/timecheck.h"

int hash_mb = 32;
int material_weighting = 1024;
int static_weighting = 1024;
int mobility_weighting = 1024;
int king_safety_weighting = 1024;
int pawns_weighting = 1024;
int random_count = 0;
int random_bits = 1;
int triple_weak_probe_depth_half_ply = -10;
int triple_definite_probe_depth_half_ply = 40;
int triple_definite_probe_height = 5;
int multi_pv = 1;
int multi_centipawn_pv = 65535;
int output_delay = 0;
u8 send_hash = 0;
u8 ponder = 0;
u8 send_currmove = 0;
u8 always_analyze = 0;
u8 allow_instant_move_from_hash = 1;
u8 fixed_age_analysis = 0;
u8 try_pv_in_analysis = 1;
int split_depth_pv = 14;
i32 depth_limit = 255;
u8 untimed = 1;
u8 searchmoves_given = 0;
u32 searchmoves_list[256];

void ParseGo(Position*, char*) {}
void PonderHit() {}
void HaltSearch(int) {}

void UciIdentify() {
    Send("id name %s\n", exe_name.c_str());
    Send("id author Brenlow developers\n");
    Send("id country -\n");
    Send("id release M31f\n");
    Send("uciok\n");
}
void KzpIdentify() {}
void SetOption(char*) {}
void DebugTime(Position*, int) {}
