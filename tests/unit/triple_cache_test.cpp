// The DynamicLoad block cache: weak probes and the pending load, busy slots, and many threads probing
// through a cache of one slot per way while a control thread serves loads.
#include "triple_helpers.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

using namespace triple_test;

constexpr u64 RUN = 4;  // short runs: three blocks or more for a base of 462 * 64 * 64 positions

// Each test gets a freshly written base and a cache cut to one slot per way. Every block then
// competes for index 0 of each way, which is why the tests can look at triple_cache_way[w][0]
// alone.
class TripleCache : public TripleTest {
  protected:
    void SetUp() override {
        TripleTest::SetUp();
        TripleWriteOptions o;
        o.format = TripleFormat::DynamicLoad;
        ASSERT_TRUE(WriteTripleBase(dir, "Qr", TripleWriterPositions("Qr"), TripleValuesInRuns(RUN, 3, true), o));
        LoadDirectory(dir);
        Captured([] { TripleSetCacheSize(1); });
        base = TripleFindByName("Qr");
        ASSERT_NE(base, nullptr);
        // The tests index blocks 0, 1 and 2, so a base with fewer would make In() read past the
        // block keys.
        ASSERT_GE(base->heap_blocks[0], 3);
    }
    void TearDown() override {
        Captured([] { TripleSetCacheSize(1); });
        TripleTest::TearDown();
    }
    // A position inside block j.
    u64 In(int j) const { return (base->heap_keys[0][j] >> 2) + 1; }
    // Recomputes the value from the generator that SetUp wrote the base with, so the arguments in
    // both places must stay the same.
    static u8 Truth(u64 x) {
        u64 until;
        return TripleValuesInRuns(RUN, 3, true)(x, &until);
    }
    TripleBase* base = nullptr;
};

TEST_F(TripleCache, WeakMissesLeaveTheLastRequestForTheControlThread) {
    int v;
    EXPECT_FALSE(TripleProbeBase(base, In(0), &v, true, false));
    // There is a single request slot, so this miss replaces the request for block 0, while
    // weak_loads counts both.
    EXPECT_FALSE(TripleProbeBase(base, In(2), &v, true, false));
    EXPECT_EQ(base->weak_loads, 2u);
    EXPECT_EQ(triple_load_request.base, base);
    EXPECT_EQ(triple_load_request.key, TripleCacheKey(base->index, 0, 2));
    EXPECT_EQ(triple_load_request.offset, base->heap_offsets[0][2]);
    EXPECT_TRUE(TripleServePendingLoad());
    EXPECT_FALSE(TripleServePendingLoad());  // one request, served once
    ASSERT_TRUE(TripleProbeBase(base, In(2), &v, true, false));
    EXPECT_EQ(v, Truth(In(2)));
    // Block 0 was never loaded because its request was overwritten. This miss files a new one,
    // which gives the clear below something to drop.
    EXPECT_FALSE(TripleProbeBase(base, In(0), &v, true, false));
    TripleClearPendingLoad();
    EXPECT_EQ(triple_load_request.base, nullptr);
    EXPECT_FALSE(TripleServePendingLoad());
}

TEST_F(TripleCache, BusySlotsFailAProbeThatDoesNotWait) {
    int v;
    // With every way in use, no slot is left to load a block into.
    for (int w = 0; w < TRIPLE_WAYS; w++) triple_cache_way[w][0].in_use = 1;
    EXPECT_FALSE(TripleProbeBase(base, In(1), &v, false, false));
    EXPECT_FALSE(TripleProbeBase(base, In(1), &v, true, false));
    EXPECT_EQ(triple_load_request.base, nullptr);
    // A probe that waits goes on once a slot is free.
    std::atomic<bool> done{false};
    // Truth() returns an unsigned value, so -1 can only mean that the probe failed.
    int waited = -1;
    std::thread prober([&] {
        int value;
        if (TripleProbeBase(base, In(1), &value, false, true)) waited = value;
        done = true;
    });
    SleepMillis(5);
    LockEnter(&triple_cache_lock);
    for (int w = 0; w < TRIPLE_WAYS; w++) triple_cache_way[w][0].in_use = 0;
    LockLeave(&triple_cache_lock);
    // The join must come before waited is read, since it is a plain int written by the other
    // thread.
    prober.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(waited, Truth(In(1)));
    for (int w = 0; w < TRIPLE_WAYS; w++) EXPECT_EQ(triple_cache_way[w][0].in_use, 0);
}

TEST_F(TripleCache, ThreadsProbeThroughOneSlotPerWay) {
    constexpr int THREADS = 8, PROBES = 400;
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0}, definite_failed{0}, served{0};
    std::thread control([&] {
        while (!stop) served += TripleServePendingLoad();
    });
    std::vector<std::thread> probers;
    for (int t = 0; t < THREADS; t++)
        probers.emplace_back([&, t] {
            // Fixed seeds, 1 to 8, give each thread its own repeatable sequence.
            std::mt19937_64 random(u64(t) + 1);
            for (int i = 0; i < PROBES; i++) {
                const u64 x = random() % base->positions;
                // Thread 0 starts with a waiting probe and thread 1 with a weak one, so both kinds
                // mix at each step. Only the weak ones may fail.
                const bool weak = (i + t) % 2;
                int v;
                const bool ok = TripleProbeBase(base, x, &v, weak, !weak);
                if (ok && v != Truth(x)) wrong++;
                if (!ok && !weak) definite_failed++;
            }
        });
    for (std::thread& p : probers) p.join();
    // Stopping after the probers have joined keeps loads being served for as long as weak probes
    // can request them.
    stop = true;
    control.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(definite_failed, 0);
    for (int w = 0; w < TRIPLE_WAYS; w++) EXPECT_EQ(triple_cache_way[w][0].in_use, 0);
}

// A bad block seen by many threads at once is reported once; from then on no block of the base is read
// and every probe of it fails, until the bases change.
TEST_F(TripleCache, ABadBlockIsReportedOnce) {
    const std::string path = std::string(base->directory) + base->file_name;
    std::vector<u8> bytes = ReadBytes(path);
    bytes[base->heap_offsets[0][1]] = 0;
    WriteBytes(path, bytes);
    constexpr int THREADS = 8, PROBES = 300;
    std::atomic<long> wrong{0};
    const std::string out = Captured([&] {
        std::atomic<bool> stop{false};
        std::thread control([&] {
            while (!stop) TripleServePendingLoad();
        });
        std::vector<std::thread> probers;
        for (int t = 0; t < THREADS; t++)
            probers.emplace_back([&, t] {
                std::mt19937_64 random(u64(t) + 11);
                for (int i = 0; i < PROBES; i++) {
                    // Block 1 among the first, so that every thread comes to it.
                    const u64 x = i % 3 ? random() % base->positions : In(1);
                    const bool weak = (i + t) % 2;
                    int v;
                    if (TripleProbeBase(base, x, &v, weak, !weak) && v != Truth(x)) wrong++;
                }
            });
        for (std::thread& p : probers) p.join();
        stop = true;
        control.join();
    });
    EXPECT_EQ(wrong, 0);
    long lines = 0;
    for (const std::string& l : Lines(out)) lines += StartsWith(l, "Bad Triple watermark ");
    EXPECT_EQ(lines, 1) << out;
    EXPECT_EQ(Lines(out).size(), 1u) << out;
    EXPECT_TRUE(TripleBaseDamaged(base));
    int v;
    const std::string after = Captured([&] { EXPECT_FALSE(TripleProbeBase(base, In(0), &v, false, true)); });
    EXPECT_EQ(after, "");
    for (int w = 0; w < TRIPLE_WAYS; w++) EXPECT_EQ(triple_cache_way[w][0].in_use, 0);
    // The next registration reads the base again.
    bytes[base->heap_offsets[0][1]] = TRIPLE_BLOCK_WATERMARK[0];
    WriteBytes(path, bytes);
    LoadDirectory(dir);
    base = TripleFindByName("Qr");
    EXPECT_FALSE(TripleBaseDamaged(base));
    ASSERT_TRUE(TripleProbeBase(base, In(1), &v, false, true));
    EXPECT_EQ(v, Truth(In(1)));
}

// BulkLoad that meets a bad block reports it and leaves the base to its probes, which then fail without a
// further line.
TEST_F(TripleCache, ABulkLoadThatMeetsABadBlockMarksTheBase) {
    const std::string path = std::string(base->directory) + base->file_name;
    std::vector<u8> bytes = ReadBytes(path);
    bytes[base->heap_offsets[0][2] + 1] = 0;
    WriteBytes(path, bytes);
    EXPECT_EQ(Captured([&] { TripleBulkLoad(base); }), "Bad DynamicLoad watermark    Qr " + std::to_string(0) + " " +
                                                           std::to_string(TRIPLE_BLOCK_WATERMARK[1]) + "\n");
    EXPECT_EQ(base->in_memory, 0);
    EXPECT_EQ(triple_bulk_count, 0);
    int v;
    EXPECT_EQ(Captured([&] {
                  EXPECT_FALSE(TripleProbeBase(base, In(0), &v, false, true));
                  EXPECT_FALSE(TripleProbeBase(base, In(1), &v, true, false));
                  TripleBulkLoad(base);
              }),
              "");
    EXPECT_EQ(triple_load_request.base, nullptr);
}

}  // namespace
