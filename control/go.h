// The go command and time allocation.
#pragma once

#include <atomic>

#include "board/position.h"
#include "search/settings.h"

// Times are signed microseconds; this one means no limit.
constexpr i64 NO_TIME_LIMIT = (i64(1) << 59) - 1;

extern i32 depth_limit;  // plies; 255 when none
// The hard limit moves at a ponderhit while the time checks read it.
extern std::atomic<i64> absolute_time;
extern i64 desired_time;
extern i64 easy_time;
extern i64 battle_time;
extern i64 ordinary_time;
extern i64 own_increment;
extern float time_factor;
extern std::atomic<u8> increased_depth;
extern std::atomic<i64> last_info_time;
extern i32 period_movestogo;
extern i64 period_white_time;
extern i64 period_black_time;
extern i32 alternative_movestogo;

void ParseGo(Position* pos, char* line);
// Sets the five limits from the own and opponent clocks, the increment and movestogo (0 = none).
void AllocateTime(i64 own, i64 opponent, i64 increment, i32 movestogo);
// The same with the side's clock at the start of the time-control period instead of the opponent's.
void AllocateTimeAlternative(i64 period_own, i64 own, i64 increment, i32 movestogo);
void PonderHit();

// a * b / d truncated toward zero, without overflow of the product; saturates at the i64 range.
i64 MulDiv(i64 a, i64 b, i64 d);
// The same by long division in 64-bit words (what builds without a 128-bit type use).
i64 MulDivPortable(i64 a, i64 b, i64 d);
