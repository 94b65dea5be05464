// Stand-ins for control routines not built yet; each goes when its real routine lands.
#include "control/diagnostics.h"
#include "control/go.h"
#include "control/options.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "control/timecheck.h"

int material_weighting = 1024;
int static_weighting = 1024;
int mobility_weighting = 1024;
int king_safety_weighting = 1024;
int pawns_weighting = 1024;
int random_count = 0;
int random_bits = 1;
int triple_weak_probe_depth = -10;
int triple_definite_probe_depth = 40;
int triple_definite_probe_height = 5;
int hash_mb = 32;

void ParseGo(Position*, char*) {}
void PonderHit() {}
void HaltSearch(int) {}
void Benchmark(Position*, const char*) {}
void MakeUndoTiming(Position*) {}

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
