/*
 * Turns the text of a go command into global search limits, held in microseconds once parsed.
 * ParseGo resets the globals, reads the keywords, notes the start of a time-control period and
 * hands the mover's clock, less the buffer, to one of two allocators. Both allocators fill the
 * same limits by different formulas: a hard one in absolute_time and softer targets derived from a
 * desired time. PonderHit then shifts the hard limit, using the state that a go with ponder left
 * behind.
 */
#include "control/go.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "control/montecarlo.h"
#include "control/options.h"
#include "control/protocol.h"
#include "search/driver.h"
#include "search/state.h"

i32 depth_limit = 255;
std::atomic<i64> absolute_time{NO_TIME_LIMIT};
i64 desired_time = NO_TIME_LIMIT;
i64 easy_time = NO_TIME_LIMIT;
i64 battle_time = NO_TIME_LIMIT;
i64 ordinary_time = NO_TIME_LIMIT;
i64 own_increment;
// Set from the pace by AllocateTimeAlternative when a movestogo is given; ParseGo puts it back to
// 1 before each allocation.
float time_factor = 1.0f;
std::atomic<u8> increased_depth;
std::atomic<i64> last_info_time;
i32 period_movestogo;
i64 period_white_time;
i64 period_black_time;
// The movestogo last seen by AllocateTimeAlternative. ParseGo takes a larger one as the start of a
// new period.
i32 alternative_movestogo;

namespace {
constexpr i64 MICROS_PER_MILLI = 1000;
// Clocks and increments beyond this (about 2,280 years) are taken as this, so no product of the
// allocation can overflow.
constexpr i64 TIME_INPUT_MAX = i64(1) << 56;

i64 Saturated(bool negative) { return negative ? INT64_MIN : INT64_MAX; }

i64 ClampTime(i64 t) { return t > TIME_INPUT_MAX ? TIME_INPUT_MAX : t < -TIME_INPUT_MAX ? -TIME_INPUT_MAX : t; }

// floor((x * k) / 4096) for 0 <= k, what an arithmetic shift by 12 of the product gives.
i64 MulShift12(i64 x, i64 k) {
    // Splitting x keeps the full product from being formed. C++ division truncates toward zero, so
    // a negative remainder is moved up to get the floor: x = -1, k = 1 gives q = -1, r = 4095 and
    // the result -1, not 0.
    i64 q = x / 4096, r = x % 4096;
    if (r < 0) {
        q -= 1;
        r += 4096;
    }
    return q * k + (r * k) / 4096;
}

// Negating in unsigned arithmetic makes INT64_MIN come out as 2^63, where -x would overflow.
u64 Magnitude(i64 x) { return x < 0 ? u64(0) - u64(x) : u64(x); }

i64 Signed(u64 magnitude, bool negative) {
    if (negative) return magnitude > u64(INT64_MAX) ? INT64_MIN : -i64(magnitude);
    return magnitude > u64(INT64_MAX) ? INT64_MAX : i64(magnitude);
}
}  // namespace

i64 MulDivPortable(i64 a, i64 b, i64 d) {
    if (a == 0 || b == 0) return 0;
    // A zero d counts as positive here, so the sign of a * b alone picks the end to saturate at.
    bool negative = ((a < 0) ^ (b < 0) ^ (d < 0)) != 0;
    if (d == 0) return Saturated(negative);
    u64 ua = Magnitude(a), ub = Magnitude(b), ud = Magnitude(d);
    // 128-bit product from 32-bit limbs.
    u64 a0 = ua & 0xffffffffu, a1 = ua >> 32, b0 = ub & 0xffffffffu, b1 = ub >> 32;
    // The product is p11 * 2^64 + (p01 + p10) * 2^32 + p00. The middle sum adds three values below
    // 2^32, so it cannot overflow, and its upper half carries into hi.
    u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    u64 middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    u64 lo = (middle << 32) | (p00 & 0xffffffffu);
    u64 hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    if (hi >= ud) return Saturated(negative);  // the quotient needs more than 64 bits
    // Long division; hi < ud keeps the quotient within 64 bits.
    u64 q = 0, r = hi;
    // Each round brings down one bit of lo. As r was below ud before the shift, one subtraction is
    // enough. For 7 * 3 / 2, lo is 21 and the loop leaves q = 10, r = 1.
    for (int i = 63; i >= 0; i--) {
        bool carry = (r >> 63) != 0;
        r = (r << 1) | ((lo >> i) & 1);
        q <<= 1;
        if (carry || r >= ud) {
            r -= ud;
            q |= 1;
        }
    }
    return Signed(q, negative);
}

i64 MulDiv(i64 a, i64 b, i64 d) {
#ifdef __SIZEOF_INT128__
    // Same answers as MulDivPortable: a zero product gives 0 even over zero, anything else
    // saturates by its sign.
    if (d == 0) return (a == 0 || b == 0) ? 0 : Saturated((a < 0) != (b < 0));
    __int128 q = static_cast<__int128>(a) * b / d;
    if (q > INT64_MAX) return INT64_MAX;
    if (q < INT64_MIN) return INT64_MIN;
    return static_cast<i64>(q);
#else
    return MulDivPortable(a, b, d);
#endif
}

void AllocateTime(i64 a, i64 b, i64 c, i32 d) {
    a = ClampTime(a);
    c = ClampTime(c);
    i64 desired, absolute;

    // Limits from the clock.
    if (d > 0) {
        // Beyond 25 moves the clock is still shared as if 25 were left. With 60 s, no increment
        // and d = 40, desired is 2.4 s and absolute is 60 * 25 / 97 - 1, about 14.5 s.
        i64 m = d < 25 ? d : 25;
        desired = c + a / m;
        absolute = MulDiv(a, m, 4 * m - 3) - std::min<i64>(a / 10, 1000000);
        // With one move left the formula yields the whole clock, so a second reserve comes off: 60
        // s becomes 59 s, then 58 s.
        if (m == 1) absolute -= std::min<i64>(absolute / 10, 1000000);
        absolute = std::max<i64>(absolute, 1000);
    } else {
        absolute = std::max<i64>(MulDiv(a, time_absolute_percent, 100) - 10000, 1000);
        desired = c + MulDiv(a, time_desired_millis, 1000);
    }
    absolute_time = absolute;

    // Leaving the book.
    i32 n = time_book_exit_moves;
    // The bonus shrinks linearly as search_count nears n: with n = 10 and search_count = 4,
    // desired grows by 6/10.
    if (search_count < n) desired += MulDiv(desired, n - search_count, n);

    // Imitate the opponent's pace.
    if (time_imitate_opponent && d <= 0) {
        // An opponent's clock of -1 would divide by zero: the largest factor. A lower clock gives a
        // negative quotient, clamped to the smallest.
        double x = b == -1 ? 2.0 : (double(a) + 1) / (double(b) + 1);
        x = x < 0.5 ? 0.5 : x > 2.0 ? 2.0 : x;
        // Only a quarter of the deviation is applied: x = 2 adds 1024/4096, or 25%, and x = 0.5
        // takes off the same share.
        if (x > 1)
            desired += MulShift12(desired, i64(std::trunc(x * 1024)) - 1024);
        else
            desired -= MulShift12(desired, i64(std::trunc(1024 / x)) - 1024);
    }

    // More time in close but uneven positions.
    if (root_depth != 0) {
        i32 score = root_best_score;
        // Budgets of a second or less are left alone. A score of -30 adds an eighth, -60 a
        // quarter, -90 an eighth, and below -100 nothing is added.
        if (time_more_when_losing && desired > 1000000) {
            if (score >= -50 && score <= -26)
                desired += desired / 8;
            else if (score >= -75 && score <= -51)
                desired += desired / 4;
            else if (score >= -100 && score <= -76)
                desired += desired / 8;
        }
        if (time_more_when_winning && desired > 1000000) {
            if (score >= 26 && score <= 50)
                desired += desired / 8;
            else if (score >= 51 && score <= 75)
                desired += desired / 4;
            else if (score >= 76 && score <= 100)
                desired += desired / 8;
        }
    }

    // The cap comes after all the bonuses, so none can push desired past the hard limit. absolute
    // is at least 1000 itself, so the floor cannot break the cap.
    desired = std::max<i64>(std::min(desired, absolute), 1000);
    desired_time = desired;
    easy_time = MulDiv(desired, ponder ? time_easy_factor_ponder : time_easy_factor, 100);
    battle_time = MulDiv(desired, time_battle_factor, 100);
    ordinary_time = MulDiv(desired, time_ordinary_factor, 100);
}

void AllocateTimeAlternative(i64 o, i64 a, i64 c, i32 d) {
    a = ClampTime(a);
    c = ClampTime(c);
    // Holds back a tenth of the clock, but at most half a second: 2 s leaves 1.8 s, 60 s leaves
    // 59.5 s.
    i64 e = std::max(a - 500000, MulDiv(a, 9, 10));
    i64 desired, absolute;

    if (d > 0) {
        // A period time of zero or less gives no ratio: the pace is taken as even.
        float h = o > 0 ? (float(period_movestogo) * float(e)) / (float(o) * float(d)) : 1.0f;
        // h compares time per move now with that at the period's start. With 40 moves in 120 s
        // then and 20 moves in 72 s now, h = 40 * 72 / (120 * 20) = 1.2, so the side is ahead of
        // pace and desired grows with h squared.
        time_factor = h;
        alternative_movestogo = d;
        if (h < 1.0f)
            desired = e / d + c;
        else
            desired = i64(std::trunc(std::min(float(e), h * float(e) * h / float(d) + float(c))));
        if (h < 1.2f && d > 2)
            absolute =
                i64(std::trunc(std::min(6.0f * float(desired), h * float(e) * float(i64(d) + 2) / float(i64(d) + 3))));
        else
            absolute = MulDiv(e, i64(d) + 1, i64(d) + 2);  // (e + e * d) / (d + 2)
        absolute = std::max<i64>(absolute, 10000);
    } else {
        i64 g = e / 20;
        if (c < g) {
            i64 k = ponder ? 44 : 50;
            // As c rises from 0 to g, absolute goes from e/5 to e/2 and desired, apart from c,
            // from e/50 to e/30 (e/44 to e/24 with ponder). Both meet the other branch without a
            // jump. c < g keeps the divisors positive.
            absolute = MulDiv(e, g, 5 * g - 3 * c);
            desired = c + MulDiv(e, g, k * g - 20 * c);
        } else {
            i64 k = ponder ? 24 : 30;
            absolute = e / 2;
            desired = c + e / k;
        }
        if (o > 0) {
            // Below a third of the period's time the hard limit shrinks by 3 * l, down to a half
            // at a sixth: l = 0.25 keeps three quarters.
            float l = (float(e) + 20.0f * float(c)) / float(o);
            if (6 * l < 1)
                absolute /= 2;
            else if (3 * l < 1)
                absolute = i64(std::trunc(float(absolute) * 3 * l));
        }
        // Very short clocks override the results above. With e = 800000 and a small increment,
        // absolute is 40000 and desired 10000.
        if (e < 500000) {
            absolute = 10000;
            desired = 5000;
        } else if (e <= 999999 && c < 500000) {
            absolute = 5 * e / 100;
            desired = 5 * e / 400;
        } else if (e <= 1999999 && c < 500000) {
            absolute = e / 10;
        }
    }

    absolute_time = absolute;
    desired = std::max<i64>(desired, 5000);
    desired_time = desired;
    easy_time = desired / 4;
    battle_time = desired;
    ordinary_time = 3 * (desired / 4);
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Next word of the line, zero-terminated in place; null at the end of the line.
char* NextWord(char** cursor) {
    char* p = *cursor;
    while (IsBlank(*p)) p++;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    char* word = p;
    while (*p && !IsBlank(*p)) p++;
    // Stepping past the new zero lets the next call start at the rest of the line. The words point
    // into the line itself, which is cut up for good.
    if (*p) *p++ = 0;
    *cursor = p;
    return word;
}

// The number after a keyword; a missing or unreadable one reads 0. Saturates at 64 bits.
i64 NextNumber(char** cursor) {
    // The next word is consumed even if it is no number, so a keyword standing there is lost as a
    // keyword.
    char* word = NextWord(cursor);
    return word ? static_cast<i64>(strtoll(word, nullptr, 10)) : 0;
}

i32 NextNumber32(char** cursor) {
    i64 n = NextNumber(cursor);
    return static_cast<i32>(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : n);
}

// Milliseconds to microseconds, kept within the no-limit sentinel.
i64 MillisToMicros(i64 ms) {
    constexpr i64 LIMIT = NO_TIME_LIMIT / MICROS_PER_MILLI;
    // Clamped before the multiplication, so the product cannot overflow or pass NO_TIME_LIMIT.
    ms = ms > LIMIT ? LIMIT : ms < -LIMIT ? -LIMIT : ms;
    return ms * MICROS_PER_MILLI;
}

i64 PeriodTime(i64 clock, bool given) {
    if (!given) return NO_TIME_LIMIT;
    return std::max(MulDiv(clock, 95, 100), clock - 500000);
}
}  // namespace

void ParseGo(Position* pos, char* line) {
    stop_received = 0;
    infinite = 0;
    montecarlo_ran = 0;
    pondering = 0;
    new_ponderhit = 0;
    searchmoves_given = 0;
    searchmoves_list[0] = 0;
    last_info_time = 0;
    depth_limit = 255;
    desired_time = NO_TIME_LIMIT;
    absolute_time = NO_TIME_LIMIT;
    i64 wtime = NO_TIME_LIMIT, btime = NO_TIME_LIMIT, winc = 0, binc = 0;
    bool wtime_given = false, btime_given = false;
    i32 movestogo = 0;

#ifdef MODE_ANALYSIS
    // MonteCarlo instead of a search; on a position that failed validation nothing runs, as for any go.
    if (char* word = strstr(line, "montecarlo")) {
        montecarlo_ran = 1;
        if (!position_valid) return;
        // Steps over the ten letters and the one separator after them, or stops at the terminator
        // when nothing follows.
        MonteCarlo(pos, word[10] ? word + 11 : word + 10);
        Send("MonteCarlo finds completion\n");
        return;
    }
#endif

    // Parameters.
    char* cursor = line;
    NextWord(&cursor);
    int searchmoves_count = 0;
    while (char* word = NextWord(&cursor)) {
        if (!strcmp(word, "depth")) {
            depth_limit = std::max(NextNumber32(&cursor), 1);
        } else if (!strcmp(word, "movetime")) {
            // Sets the hard limit only; if the mover's clock is given too, the allocator
            // overwrites it.
            absolute_time = MillisToMicros(std::max<i64>(NextNumber(&cursor), 1));
        } else if (!strcmp(word, "wtime")) {
            wtime = MillisToMicros(NextNumber(&cursor));
            wtime_given = true;
        } else if (!strcmp(word, "winc")) {
            winc = MillisToMicros(NextNumber(&cursor));
        } else if (!strcmp(word, "btime")) {
            btime = MillisToMicros(NextNumber(&cursor));
            btime_given = true;
        } else if (!strcmp(word, "binc")) {
            binc = MillisToMicros(NextNumber(&cursor));
        } else if (!strcmp(word, "movestogo")) {
            movestogo = std::max(NextNumber32(&cursor), 0);
        } else if (!strcmp(word, "infinite")) {
            infinite = 1;
        } else if (!strcmp(word, "ponder")) {
            pondering = 1;
        } else if (!strcmp(word, "searchmoves")) {
            // Keywords are still recognised after this, so "searchmoves e2e4 depth 5" sets the
            // depth as well.
            searchmoves_given = 1;
        } else if (searchmoves_given) {
            // A word that is no move is skipped; the list goes on after it.
            const Move move = TextToMove(pos, word);
            if (move && searchmoves_count < SEARCHMOVES_MAX) {
                searchmoves_list[searchmoves_count++] = move;
                // Keeps the list zero-terminated after each move, so the array needs one entry
                // more than SEARCHMOVES_MAX.
                searchmoves_list[searchmoves_count] = 0;
            }
        } else {
            ErrorFatal("go string: %s\n", word);
        }
    }

    easy_time = battle_time = ordinary_time = NO_TIME_LIMIT;
    time_factor = 1.0f;
    increased_depth = 0;

    // New time-control period.
    if (new_game || movestogo > alternative_movestogo) {
        period_movestogo = movestogo;
        period_white_time = PeriodTime(wtime, wtime_given);
        period_black_time = PeriodTime(btime, btime_given);
    }

    bool white = pos->white_to_move != 0;
    // Only the mover's clock counts. Without it the allocators are skipped, and a movetime limit
    // stays in force.
    if (!(white ? wtime_given : btime_given)) {
        untimed = 1;
        return;
    }
    i64 own = std::max<i64>((white ? wtime : btime) - i64(buffer_time) * MICROS_PER_MILLI, 0);
    own_increment = white ? winc : binc;
    if (alternative_time_usage)
        AllocateTimeAlternative(white ? period_white_time : period_black_time, own, own_increment, movestogo);
    else
        AllocateTime(own, white ? btime : wtime, own_increment, movestogo);
    untimed = 0;
}

void PonderHit() {
    if (!pondering) return;
    ponderhit_received = 1;
    new_ponderhit = 1;
    pondering = 0;
    // The time already spent pondering is added to the limit: after 3 s of pondering, a 10 s limit
    // becomes 13 s from the search's start.
    absolute_time += GetClock() - search_start_time;
}
