// Position set-up, validation and attack maps.
#pragma once

#include "board/position.h"

void InitPosition(Position* pos);
void AttackInfo(Position* pos);
