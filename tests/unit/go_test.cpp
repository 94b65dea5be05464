// The go command, the two time-allocation schemes and ponderhit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "control/go.h"
#include "control/options.h"
#include "control/protocol.h"
#include "search/driver.h"
#include "search/state.h"

namespace {
// Times in microseconds: a 60 s clock is written 60000000. The case tables fill the fields by
// position, so their order has to match the rows.
struct Limits {
    i64 absolute, desired, easy, battle, ordinary;
};

// Compares the globals that the latest allocation left behind, so it must run before another call
// overwrites them. The checks are EXPECT, so one wrong limit does not hide the other four, and the
// label names the row that failed.
void ExpectLimits(const Limits& want, const char* label) {
    EXPECT_EQ(absolute_time, want.absolute) << label;
    EXPECT_EQ(desired_time, want.desired) << label;
    EXPECT_EQ(easy_time, want.easy) << label;
    EXPECT_EQ(battle_time, want.battle) << label;
    EXPECT_EQ(ordinary_time, want.ordinary) << label;
}

// Start-up values of everything the allocation reads; put back afterwards.
class TimeTest : public testing::Test {
  protected:
    void SetUp() override {
        // The analysis build lists the timing settings as no options: they keep start-up's values.
        for (i32* spin : {&time_easy_factor, &time_easy_factor_ponder, &time_battle_factor, &time_ordinary_factor,
                          &time_absolute_percent, &time_desired_millis, &time_book_exit_moves, &buffer_time})
            startup_.Keep(spin);
        for (u8* check : {&time_imitate_opponent, &time_more_when_losing, &time_more_when_winning, &ponder})
            startup_.Keep(check);
        // Comes after the Keep calls because it runs Restore() on what they registered.
        Defaults();
        saved_side_ = root_position.white_to_move;
        pos_.white_to_move = 1;
    }
    // pos_ is the global root position, so a side to move changed here would reach other tests.
    // The three variables zeroed at the end are ones Defaults() does not assign by name.
    void TearDown() override {
        root_position.white_to_move = saved_side_;
        Defaults();
        new_game = 0;
        alternative_movestogo = 0;
        period_movestogo = 0;
    }
    // Also called between the rows of a table, so that a switch set for one row does not carry
    // over into the next. The search results are cleared as well because the allocation reads
    // them: a score counts only once root_depth is above zero.
    void Defaults() {
        startup_.Restore();
        ResetOptions();
        search_count = 0;
        root_depth = 0;
        root_best_score = 0;
        pondering = 0;
        infinite = 0;
    }
    // A temporary made by CommandLine(text) lives until the end of the full expression, so the
    // pointer from data() holds during ParseGo but not after it.
    void Go(const std::string& text) { ParseGo(&pos_, CommandLine(text).data()); }
    // The move reader needs a set-up position: the root one, with the side to move put back.
    Position& pos_ = root_position;
    u8 saved_side_ = 1;
    KeptVariables startup_;
};

// The quotient is truncated toward zero: -150 * 95 / 100 is -142.5 and gives -142. A quotient
// outside the 64-bit range is held at its nearest end. With a zero divisor, a zero product gives 0
// and the positive product 7 * 3 gives INT64_MAX.
TEST(MulDiv, ExactWithoutOverflowInBothForms) {
    struct Case {
        i64 a, b, d, want;
    };
    // Times 95 this is about 5.5e19, beyond the 9.2e18 an i64 can hold, so these rows pass only if
    // the intermediate product is wider than 64 bits.
    const i64 big = NO_TIME_LIMIT;
    const Case cases[] = {
        {60000000, 25, 97, 15463917},
        {-150, 95, 100, -142},
        {150, -95, 100, -142},
        {-150, -95, -100, -142},
        {big, 95, 100, 547637714688252312},
        {big, 1000, 1000, big},
        {i64(1) << 62, i64(1) << 40, i64(1) << 50, i64(1) << 52},
        {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
        {INT64_MIN, 1, 1, INT64_MIN},
        {INT64_MAX, 4, 2, INT64_MAX},  // saturates
        {INT64_MIN, 4, 2, INT64_MIN},  // saturates
        {7, 0, 0, 0},
        {7, 3, 0, INT64_MAX},
        {0, 5, 3, 0},
        {1000000007, 998244353, 65537, 15231767703552},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.d), c.want) << c.a << " * " << c.b << " / " << c.d;
        EXPECT_EQ(MulDivPortable(c.a, c.b, c.d), c.want) << c.a << " * " << c.b << " / " << c.d;
    }
    // The portable division agrees with the wide one over a spread of operands.
    u64 x = 12345;
    for (int i = 0; i < 2000; i++) {
        // The seed is fixed and unsigned arithmetic wraps by definition, so each run tests the
        // same operands and a failure can be repeated.
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        // A shift of at least 1 clears the top bit, so the casts give non-negative values and the
        // negations below cannot overflow. The varying shifts spread the operands over many
        // magnitudes. The divisor's shift reaches at most 63, still a defined shift, and the final
        // | 1 keeps the divisor from being zero.
        i64 a = i64(x >> (1 + (x & 31))), b = i64(x >> (1 + ((x >> 40) & 31))),
            d = i64(x >> (1 + ((x >> 50) & 62))) | 1;
        if (x & 2) a = -a;
        if (x & 4) b = -b;
        if (x & 8) d = -d;
        ASSERT_EQ(MulDivPortable(a, b, d), MulDiv(a, b, d)) << a << " " << b << " " << d;
    }
}

// Without movestogo, absolute is a quarter of the clock less 10 ms and desired a 25th plus the
// increment: 60 s gives 14.99 s and 2.4 s. For 40 ms the quarter less 10 ms is 0, so absolute is
// raised to 1000, and desired, 1600 by the division, is cut to that. Easy is 15 % of desired and
// ordinary 75 %.
TEST_F(TimeTest, AllocateTimeWorkedExamples) {
    struct Case {
        const char* label;
        i64 own, opponent, increment;
        i32 movestogo;
        Limits want;
    };
    const Case cases[] = {
        {"60 s clocks", 60000000, 60000000, 0, 0, {14990000, 2400000, 360000, 2400000, 1800000}},
        {"100 ms", 100000, 100000, 0, 0, {15000, 4000, 600, 4000, 3000}},
        {"40 ms", 40000, 40000, 0, 0, {1000, 1000, 150, 1000, 750}},
        {"movestogo 1, 10 s", 10000000, NO_TIME_LIMIT, 0, 1, {8100000, 8100000, 1215000, 8100000, 6075000}},
        {"no own time", 0, 400000, 0, 0, {1000, 1000, 150, 1000, 750}},
        // m = 25: absolute 60 s * 25 / 97 less 1 s; desired the increment plus a 25th.
        {"movestogo 40, 1 s increment", 60000000, 60000000, 1000000, 40, {14463917, 3400000, 510000, 3400000, 2550000}},
        // m = 2: 10 s * 2 / 5 less 1 s.
        {"movestogo 2", 10000000, 0, 0, 2, {3000000, 3000000, 450000, 3000000, 2250000}},
        {"increment", 60000000, 60000000, 2000000, 0, {14990000, 4400000, 660000, 4400000, 3300000}},
    };
    for (const Case& c : cases) {
        AllocateTime(c.own, c.opponent, c.increment, c.movestogo);
        ExpectLimits(c.want, c.label);
    }
}

TEST_F(TimeTest, AllocateTimeSwitches) {
    struct Case {
        const char* label;
        // A lambda without captures converts to a plain function pointer. That is enough here
        // because the settings are globals.
        void (*set)();
        i64 own, opponent;
        i64 desired;
    };
    // The base is a 25th of the clock, 2.4 s for 60 s. A score of -30 adds an eighth (2.7 s) and
    // -60 a quarter (3 s), but nothing is added while root_depth is 0. When winning, 80 adds an
    // eighth and 101 nothing; the 10 s clock stays at its plain 0.4 s.
    const Case cases[] = {
        // Half of the ten book-exit moves remain: half as much again.
        {"book exit", [] { time_book_exit_moves = 10, search_count = 5; }, 60000000, 60000000, 3600000},
        {"book left", [] { time_book_exit_moves = 10, search_count = 10; }, 60000000, 60000000, 2400000},
        // x = 2 (trunc 2047): + 2.4 s * 1023 >> 12.
        {"imitate, twice the opponent", [] { time_imitate_opponent = 1; }, 60000000, 30000000, 2999414},
        // x = 0.5: 1024 / x truncates to 2047; - 1.2 s * 1023 >> 12.
        {"imitate, half the opponent", [] { time_imitate_opponent = 1; }, 30000000, 60000000, 900293},
        // x clamped to exactly 0.5: - 1.2 s * 1024 >> 12.
        {"imitate, opponent without clock", [] { time_imitate_opponent = 1; }, 30000000, NO_TIME_LIMIT, 900000},
        {"imitate, equal", [] { time_imitate_opponent = 1; }, 60000000, 60000000, 2400000},
        // A negative opponent's clock gives a negative quotient, clamped to 0.5; only -1 gives 2.
        {"imitate, opponent's clock negative", [] { time_imitate_opponent = 1; }, 60000000, -1000000, 1800000},
        {"imitate, opponent's clock -2", [] { time_imitate_opponent = 1; }, 60000000, -2, 1800000},
        {"imitate, opponent's clock -1", [] { time_imitate_opponent = 1; }, 60000000, -1, 3000000},
        {"imitate, both clocks negative", [] { time_imitate_opponent = 1; }, -1000000, -4000000, 1000},
        {"losing slightly", [] { time_more_when_losing = 1, root_depth = 9, root_best_score = -30; }, 60000000,
         60000000, 2700000},
        {"losing more", [] { time_more_when_losing = 1, root_depth = 9, root_best_score = -60; }, 60000000, 60000000,
         3000000},
        {"losing, no iteration", [] { time_more_when_losing = 1, root_best_score = -60; }, 60000000, 60000000, 2400000},
        {"winning", [] { time_more_when_winning = 1, root_depth = 9, root_best_score = 80; }, 60000000, 60000000,
         2700000},
        {"winning by much", [] { time_more_when_winning = 1, root_depth = 9, root_best_score = 101; }, 60000000,
         60000000, 2400000},
        {"short clock", [] { time_more_when_winning = 1, root_depth = 9, root_best_score = 60; }, 10000000, 10000000,
         400000},
        {"ponder", [] { ponder = 1; }, 60000000, 60000000, 2400000},
    };
    for (const Case& c : cases) {
        // Has to come before set(), as it would otherwise wipe out the switch just set.
        Defaults();
        c.set();
        AllocateTime(c.own, c.opponent, 0, 0);
        EXPECT_EQ(desired_time, c.desired) << c.label;
    }
    Defaults();
    ponder = 1;
    AllocateTime(60000000, 60000000, 0, 0);
    // Pondering leaves desired at 2.4 s, as the last row shows, but raises the easy share from 15
    // % to 33 %, here 792000.
    EXPECT_EQ(easy_time, 2400000 * 33 / 100);
}

TEST_F(TimeTest, AllocateTimeHugeClocksDoNotOverflow) {
    // Imitation with a negative opponent's clock and the book-exit bonus, at its fullest with
    // search_count 0, bring extra arithmetic into play on top of the huge clocks.
    time_imitate_opponent = 1;
    time_book_exit_moves = 20;
    const i64 clocks[] = {NO_TIME_LIMIT, INT64_MAX, i64(1) << 56};
    for (i64 own : clocks)
        for (i32 movestogo : {0, 1, 30, INT32_MAX}) {
            AllocateTime(own, -5, INT64_MAX, movestogo);
            // Bounds are checked instead of exact values: a sum that wrapped around would
            // typically turn negative and fall below these floors.
            EXPECT_GT(absolute_time, 0);
            EXPECT_GE(desired_time, 1000);
            EXPECT_LE(desired_time, absolute_time);
            EXPECT_GT(battle_time, 0);
            // The most negative increment tries the other end of the range. This scheme has higher
            // floors than the standard one: 10 ms for absolute and 5 ms for desired.
            AllocateTimeAlternative(1, own, INT64_MIN, movestogo);
            EXPECT_GE(absolute_time, 10000);
            EXPECT_GE(desired_time, 5000);
        }
}

// In the rows, e is the larger of 90 % of the clock and the clock less 0.5 s: 60 s gives 59.5 s,
// 1.5 s gives 1.35 s. l is e over the period time, so 14.5 s of 58 s is 1/4. Easy is a quarter of
// desired, and ordinary is three times the already truncated easy: 1316666 gives 329166 and then
// 987498.
TEST_F(TimeTest, AlternativeScheme) {
    struct Case {
        const char* label;
        i64 period, own, increment;
        i32 movestogo, period_movestogo;
        Limits want;
    };
    const Case cases[] = {
        // e = 59.5 s, g = e / 20: absolute e / 5, desired e / 50.
        {"60 s, no movestogo", 60000000, 60000000, 0, 0, 0, {11900000, 1190000, 297500, 1190000, 892500}},
        // e = 4.5 s, 6 l < 1 halves the absolute limit.
        {"5 s of 60", 60000000, 5000000, 0, 0, 0, {450000, 90000, 22500, 90000, 67500}},
        // e = 14.5 s, l = 1/4: absolute e / 5 * 3/4.
        {"3 l below 1", 58000000, 15000000, 0, 0, 0, {2175000, 290000, 72500, 290000, 217500}},
        // e = 1.35 s: absolute e / 10.
        {"1.5 s", 60000000, 1500000, 0, 0, 0, {135000, 27000, 6750, 27000, 20250}},
        // e = 0.72 s: 5 % and 1.25 % of it, desired raised to 5 ms.
        {"0.8 s", 60000000, 800000, 0, 0, 0, {36000, 9000, 2250, 9000, 6750}},
        {"0.4 s", 60000000, 400000, 0, 0, 0, {10000, 5000, 1250, 5000, 3750}},
        // Increment not below g: absolute e / 2, desired increment plus e / 30.
        {"big increment", 60000000, 10000000, 1000000, 0, 0, {4750000, 1316666, 329166, 1316666, 987498}},
        {"no period time", 0, 60000000, 0, 0, 0, {11900000, 1190000, 297500, 1190000, 892500}},
        // h = 40 * 59.5 / (60 * 40) < 1: desired e / 40, absolute six times that.
        {"movestogo 40 at the period start",
         60000000,
         60000000,
         0,
         40,
         40,
         {8925000, 1487500, 371875, 1487500, 1115625}},
        // h = 2: desired h * e * h / d, absolute (e + e d) / (d + 2).
        {"twice the pace", 59500000, 60000000, 0, 20, 40, {56795454, 11900000, 2975000, 11900000, 8925000}},
    };
    for (const Case& c : cases) {
        // This input is a global, not a parameter, so it must be set before the call. It enters
        // the pace h: 40 * 59.5 / (59.5 * 20) = 2 in the last row.
        period_movestogo = c.period_movestogo;
        AllocateTimeAlternative(c.period, c.own, c.increment, c.movestogo);
        ExpectLimits(c.want, c.label);
    }
    period_movestogo = 40;
    AllocateTimeAlternative(59500000, 60000000, 0, 20);
    // time_factor is the pace h of the last row, and the call also records the movestogo it was
    // given, which the period clocks use later.
    EXPECT_FLOAT_EQ(time_factor, 2.0f);
    EXPECT_EQ(alternative_movestogo, 20);
    ponder = 1;
    AllocateTimeAlternative(60000000, 60000000, 0, 0);
    // With ponder on, the divisor for desired is 44 instead of 50.
    EXPECT_EQ(desired_time, 59500000 / 44);
    // A period time of zero gives an even pace instead of a division by zero.
    AllocateTimeAlternative(0, 60000000, 0, 30);
    EXPECT_FLOAT_EQ(time_factor, 1.0f);
}

TEST_F(TimeTest, ParseGoLimits) {
    // With no clock for the side to move the search is untimed, and the limits stay at the
    // sentinel.
    Go("go");
    EXPECT_EQ(untimed, 1);
    EXPECT_EQ(depth_limit, 255);
    EXPECT_EQ(absolute_time, NO_TIME_LIMIT);
    EXPECT_EQ(desired_time, NO_TIME_LIMIT);
    EXPECT_EQ(battle_time, NO_TIME_LIMIT);

    Go("go depth 0");
    EXPECT_EQ(depth_limit, 1);
    // A movetime of 0 is raised to 1 ms. It sets the absolute limit but does not make the search
    // timed: untimed follows the clock alone.
    Go("go depth 12 movetime 0");
    EXPECT_EQ(depth_limit, 12);
    EXPECT_EQ(absolute_time, 1000);
    EXPECT_EQ(untimed, 1);
    Go("go movetime 100");
    EXPECT_EQ(absolute_time, 100000);
    // A number too large for the field is held at INT32_MAX instead of wrapping.
    Go("go depth 99999999999");
    EXPECT_EQ(depth_limit, INT32_MAX);

    // Trailing keywords without their number read 0.
    Go("go depth");
    EXPECT_EQ(depth_limit, 1);
    Go("go movetime");
    EXPECT_EQ(absolute_time, 1000);
    Go("go wtime 1000 winc");
    EXPECT_EQ(untimed, 0);
    Go("go wtime");
    EXPECT_EQ(untimed, 0);
    EXPECT_EQ(absolute_time, 1000);

    Go("go wtime 60000 btime 60000");
    ExpectLimits({14990000, 2400000, 360000, 2400000, 1800000}, "go wtime 60000 btime 60000");
    EXPECT_EQ(untimed, 0);
    EXPECT_FLOAT_EQ(time_factor, 1.0f);
    Go("go wtime 100 btime 100");
    ExpectLimits({15000, 4000, 600, 4000, 3000}, "go wtime 100 btime 100");
    Go("go wtime 10000 movestogo 1");
    ExpectLimits({8100000, 8100000, 1215000, 8100000, 6075000}, "go wtime 10000 movestogo 1");
    // White is to move, so winc counts and binc does not: 2.4 s plus 2 s gives 4.4 s. The
    // command's milliseconds become microseconds.
    Go("go wtime 60000 btime 60000 winc 2000 binc 7000");
    EXPECT_EQ(own_increment, 2000000);
    EXPECT_EQ(desired_time, 4400000);

    // The side to move's clock decides.
    pos_.white_to_move = 0;
    Go("go wtime 60000");
    EXPECT_EQ(untimed, 1);
    // Black's 100 ms decides: a quarter, 25000, less 10000 gives 15000. White's 1000 ms would give
    // 240000.
    Go("go wtime 1000 btime 100 binc 3");
    EXPECT_EQ(untimed, 0);
    EXPECT_EQ(own_increment, 3000);
    EXPECT_EQ(absolute_time, 15000);
    pos_.white_to_move = 1;

    // Absurd clocks are held within the no-limit sentinel.
    Go("go wtime 99999999999999999999 btime -99999999999999999999 winc 99999999999999999");
    EXPECT_EQ(untimed, 0);
    EXPECT_GT(absolute_time, 0);
    EXPECT_LE(desired_time, absolute_time);
}

TEST_F(TimeTest, ParseGoFlagsAndBufferTime) {
    // Non-zero values are planted so that the checks below prove that go clears them.
    stop_received = 1;
    new_ponderhit = 1;
    last_info_time = 77;
    Go("go infinite ponder");
    EXPECT_EQ(infinite, 1);
    EXPECT_EQ(pondering, 1);
    EXPECT_EQ(stop_received, 0);
    EXPECT_EQ(new_ponderhit, 0);
    EXPECT_EQ(last_info_time, 0);
    Go("go");
    EXPECT_EQ(infinite, 0);
    EXPECT_EQ(pondering, 0);

    // In milliseconds, and taken off the clock before the allocation: 60500 becomes the familiar
    // 60 s case, while 400 falls below zero and ends at the 1 ms floor. An untimed search keeps
    // the sentinel unreduced.
    buffer_time = 500;
    Go("go infinite");
    EXPECT_EQ(untimed, 1);
    EXPECT_EQ(absolute_time, NO_TIME_LIMIT);
    Go("go wtime 400 btime 400");
    ExpectLimits({1000, 1000, 150, 1000, 750}, "BufferTime 500, wtime 400");
    Go("go wtime 60500 btime 60000");
    ExpectLimits({14990000, 2400000, 360000, 2400000, 1800000}, "BufferTime 500, wtime 60500");
}

TEST_F(TimeTest, ParseGoSearchmoves) {
    Go("go infinite searchmoves e2e4 d2d4");
    EXPECT_EQ(searchmoves_given, 1);
    EXPECT_EQ(searchmoves_list[0], TextToMove(&pos_, "e2e4"));
    EXPECT_EQ(searchmoves_list[1], TextToMove(&pos_, "d2d4"));
    // A zero move ends the list.
    EXPECT_EQ(searchmoves_list[2], 0);

    // The list is ended even in an untimed search, and a new go without moves empties it.
    Go("go infinite searchmoves");
    // The flag records that the keyword was seen, even with no moves after it, so an empty list
    // alone does not tell the two cases apart.
    EXPECT_EQ(searchmoves_given, 1);
    EXPECT_EQ(searchmoves_list[0], 0);
    Go("go depth 3");
    EXPECT_EQ(searchmoves_given, 0);
    EXPECT_EQ(searchmoves_list[0], 0);

    // Keywords still count after searchmoves; more than 255 moves are cut.
    std::string line = "go searchmoves";
    for (int i = 0; i < 300; i++) line += " a2a3";
    line += " depth 4 e2";
    Go(line);
    EXPECT_EQ(depth_limit, 4);
    EXPECT_EQ(searchmoves_list[SEARCHMOVES_MAX - 1], TextToMove(&pos_, "a2a3"));
    // The terminator sits at index SEARCHMOVES_MAX, so the array needs one slot more than the
    // number of moves it holds.
    EXPECT_EQ(searchmoves_list[SEARCHMOVES_MAX], 0);
    Go("go searchmoves e7e8q wtime 5000");
    EXPECT_EQ(searchmoves_list[0], TextToMove(&pos_, "e7e8q"));
    EXPECT_EQ(untimed, 0);
}

TEST_F(TimeTest, PeriodClocks) {
    new_game = 1;
    Go("go wtime 60000 btime 100000 movestogo 30");
    EXPECT_EQ(period_movestogo, 30);
    EXPECT_EQ(period_white_time, 59500000);  // the larger of 95 % and the clock less 0.5 s
    EXPECT_EQ(period_black_time, 99500000);
    new_game = 0;
    alternative_movestogo = 30;
    Go("go wtime 50000 btime 90000 movestogo 29");
    // movestogo fell from 30 to 29, so the same period goes on and its starting time stays,
    // although the clock now shows 50 s.
    EXPECT_EQ(period_white_time, 59500000);
    // A movestogo that has risen starts a new period, and the times are taken afresh: for 5 s, 95
    // % is 4.75 s and beats 4.5 s.
    Go("go wtime 5000 btime 9000 movestogo 31");
    EXPECT_EQ(period_movestogo, 31);
    EXPECT_EQ(period_white_time, 4750000);
    EXPECT_EQ(period_black_time, 8550000);
    new_game = 1;
    Go("go btime 1000");
    // A clock missing from the command is stored as the sentinel.
    EXPECT_EQ(period_white_time, NO_TIME_LIMIT);
    EXPECT_EQ(period_black_time, 950000);

    // The alternative scheme allocates from the period time.
    alternative_time_usage = 1;
    Go("go wtime 60000 btime 60000");
    ExpectLimits({11900000, 1190000, 297500, 1190000, 892500}, "alternative");
}

TEST_F(TimeTest, PonderHitMovesTheHardLimit) {
    Go("go ponder wtime 60000 btime 60000");
    // Moves the start of the search 5 s into the past, which stands for pondering time without any
    // waiting.
    search_start_time = GetClock() - 5000000;
    i64 before = absolute_time;
    PonderHit();
    EXPECT_EQ(pondering, 0);
    EXPECT_EQ(ponderhit_received, 1);
    EXPECT_EQ(new_ponderhit, 1);
    // The hard limit grows by the time spent pondering. The real clock runs on between the two
    // readings, so the growth is at least 5 s, and the upper bound leaves a second for a slow
    // machine. battle_time is not moved.
    EXPECT_GE(absolute_time - before, 5000000);
    EXPECT_LT(absolute_time - before, 6000000);
    EXPECT_EQ(battle_time, 2400000);

    // Without a ponder search nothing changes.
    ponderhit_received = 0;
    new_ponderhit = 0;
    before = absolute_time;
    PonderHit();
    EXPECT_EQ(absolute_time, before);
    EXPECT_EQ(ponderhit_received, 0);
    EXPECT_EQ(new_ponderhit, 0);
}
}  // namespace
