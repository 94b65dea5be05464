// The option table, the uci and kzp listings and setoption.
#pragma once

void UciIdentify();
void KzpIdentify();
void SetOption(char* text);
