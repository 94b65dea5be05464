// Static exchange test and capture-ordering values.
#pragma once

#include "board/position.h"

// Ordering value of a (mover, victim) pair, indexed (mover code - 1) * 16 + victim code:
// bits 24-31 most-valuable-victim/least-valuable-attacker key, bits 20-21 class, bit 15 no victim.
constexpr int CAPTURE_VALUE_ENTRIES = 240;
extern u32 capture_values[CAPTURE_VALUE_ENTRIES];
inline u32 CaptureValue(int mover, int victim) { return capture_values[(mover - 1) * 16 + victim]; }

// Capture classes: the picker takes classes 1-3 as good without the exchange test.
constexpr u32 CAPTURE_CLASS_MASK = 0x300000;
constexpr u32 CAPTURE_CLASS_LOSING = 0x000000;  // mover dearer than victim: needs the exchange test
constexpr u32 CAPTURE_CLASS_EVEN = 0x100000;
constexpr u32 CAPTURE_CLASS_WINNING = 0x200000;
constexpr u32 CAPTURE_CLASS_KING = 0x300000;

void InitCaptureValues();

// Exchange values by piece code; the king's stands for "cannot be given up".
extern const i32 see_values[16];

// 1 when the exchange on the move's destination costs the mover at most 60.
// Needs the current record's blockers and the xray squares (AttackInfo).
int SeeWhite(const Position* pos, u32 move);
int SeeBlack(const Position* pos, u32 move);
