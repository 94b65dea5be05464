// Helper threads and the control thread.
#pragma once

#include "board/types.h"

extern int thread_count;
void InitSmp();
int CreateThreads(int ignored = 0);
extern u8 titanic_mode;  // option TitanicMode: parallel search on
