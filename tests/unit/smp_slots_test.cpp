// The parallel search's slot links: one record per position that can take part in a split, and the stop
// of a cut-off reaching every slot below the split through them.
#include <gtest/gtest.h>

#include <set>

#include "search/smp/split.h"

namespace {

TEST(SlotLinks, EveryPositionThatCanSplitHasLinksOfItsOwn) {
    std::set<const SlotLinks*> seen;
    for (int t = 0; t < MAX_THREADS; t++)
        for (int s = 0; s < SLOTS_PER_THREAD; s++) {
            const Position& slot = thread_slots[t][s];
            EXPECT_EQ(slot.thread_index, t);
            EXPECT_EQ(slot.slot_index, s);
            EXPECT_TRUE(seen.insert(Links(&slot)).second) << "slot " << t << "/" << s;
        }
    // The command loop's root and the idle helpers' master share no record with a slot, nor each other.
    EXPECT_TRUE(seen.insert(Links(&root_position)).second);
    EXPECT_TRUE(seen.insert(Links(&idle_position)).second);
}

TEST(SlotLinks, StopSlotStopsTheWorkersBelowAndNoOtherSlot) {
    // A split of slot 0/0 served by 1/0, which split again to 2/3 and 4/1; 3/0 works elsewhere.
    Position* master = &thread_slots[0][0];
    Position* worker = &thread_slots[1][0];
    Position* below[] = {&thread_slots[2][3], &thread_slots[4][1]};
    Position* elsewhere = &thread_slots[3][0];
    Links(master)->children[1] = worker;
    Links(worker)->children[2] = below[0];
    Links(worker)->children[4] = below[1];
    for (Position* pos : {master, worker, below[0], below[1], elsewhere}) pos->stop = 0;

    StopSlot(worker);
    EXPECT_EQ(master->stop, 0);
    EXPECT_EQ(worker->stop, 1);
    EXPECT_EQ(below[0]->stop, 1);
    EXPECT_EQ(below[1]->stop, 1);
    EXPECT_EQ(elsewhere->stop, 0);

    StopSlot(master);
    EXPECT_EQ(master->stop, 1);
    EXPECT_EQ(elsewhere->stop, 0);

    Links(master)->children[1] = nullptr;
    Links(worker)->children[2] = Links(worker)->children[4] = nullptr;
    for (Position* pos : {master, worker, below[0], below[1]}) pos->stop = 0;
}

}  // namespace
