// Search output: info lines and the bestmove line.
#pragma once

#include "board/position.h"

void OutputInfo(Position* pos, i64 time, int alpha, int score, int beta);
void OutputBestMove(Position* pos);
char* ScoreText(int score, char* text);
char* BoundText(int alpha, int score, int beta, char* text);
