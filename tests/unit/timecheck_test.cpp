// Time checks, halting, the periodic info line and the hashfull estimate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/support.h"
#include "control/go.h"
#include "control/options.h"
#include "control/protocol.h"
#include "control/timecheck.h"
#include "search/driver.h"
#include "search/hash.h"
#include "search/smp/threads.h"
#include "search/state.h"

namespace {
// Drives the time checks and the periodic info line by writing the engine's global variables,
// calling in, then reading the globals and the captured standard output. The first fixture
// imitates a search that has already run for a chosen time by moving its start back, so no test
// has to wait. Depth 0 stands for a periodic call, a positive depth for the end of that iteration.
// The second fixture puts a 4096-entry table behind the hash globals so that the fill estimate has
// a known answer. All of this state is process-wide, so the fixtures set it before and settle it
// after every test. Times are in microseconds.
constexpr i64 SECOND = 1000000;

int Occurrences(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

// A running parallel search as the control thread sees it, with input held back.
class TimeCheckTest : public testing::Test {
  protected:
    // The limits set here hold for a whole test, while Reset covers the state that a check or a
    // single case changes. They are spaced 0.3, 1.5, 2 and 10 seconds so that a time between two
    // of them shows which limit was applied.
    void SetUp() override {
        saved_titanic_ = titanic_mode;
        titanic_mode = 1;
        alternative_time_usage = 0;
        output_delay = 0;
        do_hash_full = 0;
        Reset();
        absolute_time = 10 * SECOND;
        battle_time = 2 * SECOND;
        ordinary_time = 1500000;
        easy_time = 300000;
        depth_limit = 255;
        time_factor = 1.0f;
        increased_depth = 0;
    }
    void TearDown() override {
        titanic_mode = saved_titanic_;
        ResetOptions();
        // Reset has to come before the assignments below: it leaves a search that looks alive,
        // with a best move, an armed jump and stalled input, and those lines undo that for the
        // next test.
        Reset();
        root_best_move = 0;
        jump_armed = 0;
        stall_input = 0;
        search_done = 1;
        input_blocked = 0;
        last_info_time = 0;
    }
    static void Reset() {
        stop_received = smp_stop = input_blocked = 0;
        pondering = infinite = new_ponderhit = montecarlo_ran = 0;
        easy_move = battle_move = bad_move = 0;
        root_best_move = 0x1c;
        jump_armed = 1;
        // "stall" during a search keeps the periodic calls from reading the test's input.
        stall_input = 1;
        search_done = 0;
        // 2 to the 50th is about 1.1e15 microseconds, far beyond any elapsed time used here, so
        // the next line never falls due. A test that wants the line sets this to 0 after SetUp.
        last_info_time = i64(1) << 50;  // no periodic info line
    }
    // Runs a check as if the search had run for t; true when it halted the search.
    bool Check(int depth, i64 t) {
        // The elapsed time seen by the check is t plus the few microseconds until it reads the
        // clock, so the cases keep well clear of the limits.
        search_start_time = GetClock() - t;
        // A halt leaves these flags set, and input_blocked or smp_stop would decide the next check
        // by itself. Tests of those two flags therefore call DebugTime directly.
        stop_received = 0;
        smp_stop = 0;
        input_blocked = 0;
        DebugTime(&root_position, depth);
        return stop_received != 0;
    }
    u8 saved_titanic_ = 0;
};

TEST_F(TimeCheckTest, LimitsByMoveFlags) {
    struct Case {
        const char* label;
        int depth;
        i64 t;
        u8 easy, battle, bad, ponderhit, ponder, infinite;
        bool halt;
    };
    // The same 1.8 seconds halts with battle 0, being past the ordinary 1.5, but not with battle
    // 1, which allows 2. A bad move waits for the absolute 10 seconds, so 5 goes on, while easy
    // wins over both other flags and halts at 0.4. Iterations that end at depth 7 or 1 do not halt
    // even at 11 seconds.
    const Case cases[] = {
        {"best move kept, past battle", 8, 3 * SECOND, 0, 0, 0, 0, 0, 0, true},
        {"changed, before battle", 8, 1800000, 0, 1, 0, 0, 0, 0, false},
        {"kept, past ordinary", 8, 1800000, 0, 0, 0, 0, 0, 0, true},
        {"kept, before ordinary", 8, 1400000, 0, 0, 0, 0, 0, 0, false},
        {"bad, before absolute", 8, 5 * SECOND, 0, 0, 1, 0, 0, 0, false},
        {"bad, past absolute", 8, 11 * SECOND, 0, 0, 1, 0, 0, 0, true},
        {"easy even when bad", 8, 400000, 1, 1, 1, 0, 0, 0, true},
        {"easy, before easy time", 8, 200000, 1, 1, 1, 0, 0, 0, false},
        {"depth 7 ends: no limit at all", 7, 11 * SECOND, 0, 0, 0, 0, 0, 0, false},
        {"depth 1 ends", 1, 11 * SECOND, 0, 0, 0, 0, 0, 0, false},
        {"periodic: soft limits wait", 0, 3 * SECOND, 0, 0, 0, 0, 0, 0, false},
        {"periodic: absolute", 0, 11 * SECOND, 0, 0, 1, 0, 0, 0, true},
        {"periodic after a ponderhit", 0, 3 * SECOND, 0, 0, 0, 1, 0, 0, true},
        {"pondering", 8, 11 * SECOND, 0, 0, 0, 0, 1, 0, false},
        {"infinite", 0, 11 * SECOND, 0, 0, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        // Needed for every case, because a halt clears infinite and pondering and the check uses
        // up new_ponderhit.
        Reset();
        easy_move = c.easy;
        battle_move = c.battle;
        bad_move = c.bad;
        new_ponderhit = c.ponderhit;
        pondering = c.ponder;
        infinite = c.infinite;
        bool halted = Check(c.depth, c.t);
        EXPECT_EQ(halted, c.halt) << c.label;
        if (halted) {
            EXPECT_EQ(smp_stop, 1) << c.label;
            EXPECT_EQ(input_blocked, 1) << c.label;
        }
        // The ponderhit flag lets one periodic call apply the soft limits; it must be down again
        // afterwards.
        if (c.ponderhit) {
            EXPECT_EQ(new_ponderhit, 0) << c.label;
        }
    }
}

TEST_F(TimeCheckTest, DepthLimitAndGuards) {
    depth_limit = 5;
    infinite = 1;
    pondering = 1;
    // With no time elapsed, and infinite and pondering both set, the depth alone decides: 4 is
    // below the limit of 5 and goes on, 5 reaches it and halts.
    EXPECT_FALSE(Check(4, 0));
    EXPECT_TRUE(Check(5, 0));
    // A halt ends an infinite or ponder search for good.
    EXPECT_EQ(infinite, 0);
    EXPECT_EQ(pondering, 0);

    // From here each case changes one guard and runs 11 seconds, past the absolute limit, so the
    // guard alone holds the halt back.
    Reset();
    root_best_move = 0;
    EXPECT_FALSE(Check(0, 11 * SECOND));
    Reset();
    montecarlo_ran = 1;
    EXPECT_FALSE(Check(0, 11 * SECOND));
    Reset();
    jump_armed = 0;
    EXPECT_FALSE(Check(0, 11 * SECOND));
    Reset();
    input_blocked = 1;
    search_start_time = GetClock() - 11 * SECOND;
    // Called directly, since Check would clear the input_blocked that is being tested.
    DebugTime(&root_position, 0);
    EXPECT_EQ(stop_received, 0);
    // A set smp_stop halts whatever else holds.
    Reset();
    jump_armed = 0;
    smp_stop = 1;
    DebugTime(&root_position, 3);
    EXPECT_EQ(stop_received, 1);
}

TEST_F(TimeCheckTest, SingleThreadHaltSetsTheStopFlags) {
    // This thread holds no abort point, so the halt returns after setting the flags.
    titanic_mode = 0;
    depth_limit = 6;
    infinite = 1;
    EXPECT_TRUE(Check(6, 0));
    // Outside parallel mode the halt leaves smp_stop alone; in LimitsByMoveFlags the same halt
    // sets it to 1.
    EXPECT_EQ(smp_stop, 0);
    EXPECT_EQ(input_blocked, 1);
    EXPECT_EQ(infinite, 0);
    jump_armed = 0;
    stop_received = 0;
    HaltSearch(0);
    EXPECT_EQ(stop_received, 1);
    EXPECT_EQ(smp_stop, 0);
}

TEST_F(TimeCheckTest, AlternativeSchemeBuysOneDeeperIteration) {
    alternative_time_usage = 1;
    time_factor = 1.5f;
    testing::internal::CaptureStdout();
    // 3 seconds is past both soft limits, but with a factor of 1.5 the first check raises
    // increased_depth from 0 to 1 instead of halting.
    bool first = Check(9, 3 * SECOND);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(first);
    EXPECT_EQ(increased_depth, 1);
    const std::string head =
        "DebugTimeA: NEW_PONDERHIT 0 INCREASED_DEPTH 0 time_factor 1.500000 MOVES: EASY 0 BATTLE 0 BAD 0  TIMES: "
        "EASY 300000 BATTLE 2000000 ORDINARY 1500000 CLOCK ";
    ASSERT_TRUE(StartsWith(out, head)) << out;
    // The clock is the one value that can't be known beforehand, so the fixed text is matched
    // first and the number read from where it ends.
    i64 clock = atoll(out.c_str() + head.size());
    EXPECT_GE(clock, 3 * SECOND);
    EXPECT_LT(clock, 4 * SECOND);
    EXPECT_EQ(out.back(), '\n');

    testing::internal::CaptureStdout();
    // increased_depth is still 1 from the check before, so the extra iteration is used up and the
    // same 3 seconds now halts.
    EXPECT_TRUE(Check(10, 3 * SECOND));
    testing::internal::GetCapturedStdout();

    // Without a pace above 1.05 the first soft limit halts.
    Reset();
    // Reset does not touch increased_depth, so it is cleared by hand; otherwise the halt below
    // could come from the spent iteration and not from the factor.
    increased_depth = 0;
    time_factor = 1.0f;
    // One capture spans all three checks, so a count of 1 shows that the depth 9 call printed and
    // the two periodic ones did not.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Check(9, 3 * SECOND));
    // Periodic calls print nothing and keep to the absolute limit.
    Reset();
    EXPECT_FALSE(Check(0, 3 * SECOND));
    EXPECT_TRUE(Check(0, 11 * SECOND));
    EXPECT_EQ(Occurrences(testing::internal::GetCapturedStdout(), "DebugTimeA"), 1);
}

TEST_F(TimeCheckTest, InfoTimeLine) {
    titanic_mode = 0;
    u64 saved_nodes = root_position.nodes, saved_hits = root_position.tb_hits;
    root_position.nodes = 5000000;
    root_position.tb_hits = 0;
    // Kept in milliseconds of processor time. Starting from the present value keeps the load
    // figure from counting earlier tests.
    search_start_clock = ProcessCpuMicros() / 1000;
    verbose = 0;

    testing::internal::CaptureStdout();
    // 2500000 microseconds print as 2500 milliseconds, and 5000000 nodes in 2.5 seconds give
    // 2000000 nps. The tbhits field is left out while the count is 0.
    InfoTimeLine(2500000);
    std::string out = testing::internal::GetCapturedStdout();
    const std::string head = "info time 2500 nodes 5000000 nps 2000000 cpuload ";
    ASSERT_TRUE(StartsWith(out, head)) << out;
    int load = atoi(out.c_str() + head.size());
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 1000);
    EXPECT_EQ(last_info_time, 2500000);
    EXPECT_EQ(verbose, 1);

    root_position.tb_hits = 7;
    testing::internal::CaptureStdout();
    // 999 microseconds round down to 0 milliseconds, where no rate can be computed, so nps must
    // print as 0.
    InfoTimeLine(999);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(StartsWith(out, "info time 0 nodes 5000000 nps 0 tbhits 7 cpuload ")) << out;

    // Nothing before the output delay.
    output_delay = 5000;
    last_info_time = 12;
    verbose = 0;
    testing::internal::CaptureStdout();
    InfoTimeLine(4 * SECOND);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(last_info_time, 12);
    EXPECT_EQ(verbose, 0);
    output_delay = 0;

    // Parallel mode sums every slot of the searching threads.
    titanic_mode = 1;
    int saved_threads = threads_created;
    // Two threads means slots of threads 0 and 1 count: 1000 + 500 = 1500 nodes, without the 99999
    // of thread 2. The nps of 0 agrees with whole nodes per millisecond: 1500 / 3000 is 0.
    threads_created = 2;
    for (int t = 0; t < MAX_THREADS; t++)
        for (int s = 0; s < SLOTS_PER_THREAD; s++) thread_slots[t][s].nodes = thread_slots[t][s].tb_hits = 0;
    thread_slots[0][0].nodes = 1000;
    thread_slots[1][7].nodes = 500;
    thread_slots[2][0].nodes = 99999;  // not a searching thread
    thread_slots[1][3].tb_hits = 4;
    testing::internal::CaptureStdout();
    InfoTimeLine(3 * SECOND);
    out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(StartsWith(out, "info time 3000 nodes 1500 nps 0 tbhits 4 cpuload ")) << out;
    // TearDown covers neither the slots, the thread count nor the root counters, so they are put
    // back here.
    thread_slots[0][0].nodes = thread_slots[1][7].nodes = thread_slots[2][0].nodes = thread_slots[1][3].tb_hits = 0;
    threads_created = saved_threads;
    root_position.nodes = saved_nodes;
    root_position.tb_hits = saved_hits;
}

TEST_F(TimeCheckTest, PeriodicCallPrintsTheInfoLineOnceASecond) {
    // Lets the line fall due again. Check leaves this value alone, so 0.9 seconds is too early and
    // 1.2 seconds prints.
    last_info_time = 0;
    testing::internal::CaptureStdout();
    Check(0, 900000);
    std::string early = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    Check(0, 1200000);
    std::string late = testing::internal::GetCapturedStdout();
    EXPECT_EQ(early, "");
    EXPECT_TRUE(StartsWith(late, "info time 1200 ")) << late;
    EXPECT_GE(last_info_time, 1200000);
}

// A small main hash in place of the real one.
class HashFullTest : public testing::Test {
  protected:
    void SetUp() override {
        // The globals must be kept before they are overwritten below, as TearDown restores them
        // from here.
        kept_.Keep(&hash_segments);
        kept_.Keep(&hash_masks);
        kept_.Keep(&segment_map);
        kept_.Keep(&hash_age);
        table_.assign(4096, HashEntry{});
        hash_segments[0] = table_.data();
        // 4096 - 4 = 4092 clears the two low bits, so a masked index starts a group of four and
        // the last group ends at entry 4095, inside the table.
        hash_masks[0] = table_.size() - 4;
        for (int s = 1; s < HASH_MAX_SEGMENTS; s++) hash_segments[s] = nullptr;
        // Every map entry leads to segment 0, the one segment with memory behind it.
        for (int n = 0; n < 16; n++) segment_map[n] = 0;
        hash_age = 9;
    }
    void TearDown() override { kept_.Restore(); }
    std::vector<HashEntry> table_;
    KeptVariables kept_;
};

TEST_F(HashFullTest, CountsEntriesOfTheCurrentAge) {
    EXPECT_EQ(HashFullEstimate(12345), 0);
    for (HashEntry& e : table_) {
        e.lock = 1;
        e.age = 9;
    }
    // The estimate is in thousandths, so a table full of current entries gives 1000.
    EXPECT_EQ(HashFullEstimate(12345), 1000);
    for (HashEntry& e : table_) e.age = 8;
    EXPECT_EQ(HashFullEstimate(12345), 0);
    for (size_t i = 0; i < table_.size(); i++) {
        table_[i].age = 9;
        table_[i].lock = i % 4 == 0 ? 0 : 5;  // an empty lock does not count
    }
    // Three of every four entries have a lock, so the true share is 750; the bounds leave 100
    // either way for sampling.
    int estimate = HashFullEstimate(777);
    EXPECT_GT(estimate, 650);
    EXPECT_LT(estimate, 850);
    // The sample depends only on the seed.
    EXPECT_EQ(HashFullEstimate(777), estimate);
}

TEST_F(HashFullTest, HashFullFieldOfTheInfoLine) {
    for (HashEntry& e : table_) {
        e.lock = 1;
        e.age = 9;
    }
    // This fixture does not keep the mode or the options, so the test puts them back itself.
    u8 saved_titanic = titanic_mode;
    titanic_mode = 0;
    do_hash_full = 1;
    testing::internal::CaptureStdout();
    InfoTimeLine(2 * SECOND);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" hashfull 1000 "), std::string::npos) << out;
    do_hash_full = 0;
    testing::internal::CaptureStdout();
    InfoTimeLine(3 * SECOND);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("hashfull"), std::string::npos) << out;
    ResetOptions();
    titanic_mode = saved_titanic;
}
}  // namespace
