// Static exchange test and capture-ordering values.
#pragma once

void InitCaptureValues();

#include "board/position.h"

int SeeWhite(Position* pos, u32 move);
int SeeBlack(Position* pos, u32 move);
