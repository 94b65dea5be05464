// The parallel search's links of every thread slot: the split it serves, its master and the workers under
// it. They live here, beside the slot table, so the position record carries none of them.
#pragma once

#include <atomic>

#include "board/position.h"
#include "platform/platform.h"

constexpr int SLOTS_PER_THREAD = 8;

struct SplitPoint;

// One record per slot, at least a cache line each: the links of different slots share no line.
struct alignas(64) SlotLinks {
    std::atomic<u8> in_use;           // the slot is taken
    std::atomic<i32> helpers;         // as master: workers of its current split that have not reported back
    Lock slot_lock;                   // guards the position's stop byte and the children below
    Position* parent;                 // the master whose split this slot serves; null for the root copy
    SplitPoint* split_point;          // the split point this slot serves
    Position* children[MAX_THREADS];  // as master: per thread the slot working on its split, or null
};
static_assert(sizeof(SlotLinks) % 64 == 0, "slot links fill whole cache lines");

// Positions outside the slot table have links of their own, named by these slot indexes: the command
// loop's root and the nominal master of the idle helpers.
constexpr u8 ROOT_LINKS = SLOTS_PER_THREAD;
constexpr u8 IDLE_LINKS = SLOTS_PER_THREAD + 1;

extern SlotLinks slot_links[MAX_THREADS][SLOTS_PER_THREAD];
extern SlotLinks outside_links[2];  // ROOT_LINKS, IDLE_LINKS

// The links of a position, from its thread and slot index.
inline SlotLinks* Links(const Position* pos) {
    if (pos->slot_index < SLOTS_PER_THREAD) return &slot_links[pos->thread_index][pos->slot_index];
    return &outside_links[pos->slot_index - SLOTS_PER_THREAD];
}
