// Helper threads and the control thread.
#pragma once

extern int thread_count;
void InitSmp();
int CreateThreads(int ignored = 0);
