// MonteCarlo analysis: many fast games from the current position.
#pragma once

#include "board/position.h"

// arguments: the text after "montecarlo " on the go line.
void MonteCarlo(Position* pos, char* arguments);
