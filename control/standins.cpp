// Stand-ins for control routines not built yet; each goes when its real routine lands.
#include "control/go.h"
#include "control/options.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "control/timecheck.h"

i32 depth_limit = 255;
u8 untimed;
u8 searchmoves_given;
u32 searchmoves_list[256];
i32 multi_pv = 1;
i32 multi_centipawn_pv = 65535;
i32 output_delay;
u8 send_hash;
u8 ponder;
u8 send_currmove;
u8 always_analyze;
u8 allow_instant_move_from_hash = 1;
u8 fixed_age_analysis;
u8 try_pv_in_analysis = 1;
i32 split_depth_pv = 14;

void ParseGo(Position*, char*) {}
void PonderHit() {}
void DebugTime(Position*, int) {}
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
