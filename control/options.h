// The option table, the uci and kzp listings and setoption.
#pragma once

void UciIdentify();
void KzpIdentify();
void SetOption(char* text);

// Option variables.
extern int hash_mb;  // Hash (MB), rewritten by SetHash with the size kept
