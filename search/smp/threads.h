// Helper threads and the control thread.
#pragma once

#include "board/position.h"

constexpr int SLOTS_PER_THREAD = 8;

extern int thread_count;
// Per thread its slots; slot [0][0] holds the master's copy of the root during a search.
extern Position thread_slots[MAX_THREADS][SLOTS_PER_THREAD];

void InitSmp();
int CreateThreads(int ignored = 0);
void StopHelpers();
