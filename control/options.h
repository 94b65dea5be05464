// The option table, the uci and kzp listings and setoption.
#pragma once

void UciIdentify();
void KzpIdentify();
void SetOption(char* text);

// Option variables read by the evaluation (weights in 1/1024).
extern int material_weighting;
extern int static_weighting;
extern int mobility_weighting;
extern int king_safety_weighting;
extern int pawns_weighting;
extern int random_count;
extern int random_bits;
extern int triple_weak_probe_depth;
extern int triple_definite_probe_depth;
extern int triple_definite_probe_height;
// Option variables.
extern int hash_mb;  // Hash (MB), rewritten by SetHash with the size kept
