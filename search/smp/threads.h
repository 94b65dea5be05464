// Helper threads, the control thread and split points.
#pragma once

#include "board/picker.h"
#include "board/position.h"

constexpr int SLOTS_PER_THREAD = 8;

extern int thread_count;
extern u8 titanic_mode;  // option TitanicMode: parallel search on
extern u64 idle_mask;    // bit t set while thread t waits for work
// Per thread its slots; slot [0][0] holds the master's copy of the root during a search.
extern Position thread_slots[MAX_THREADS][SLOTS_PER_THREAD];

void InitSmp();
int CreateThreads(int ignored = 0);
void StopHelpers();
void SmpStart();
// Hands the rest of a node's moves to idle threads; 1 with the result in *value when it did.
int Split(Position* pos, MovePicker* picker, int depth, int beta, int alpha, int node_type, int* value);
