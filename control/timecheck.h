// Time checks, halting and the periodic info line.
#pragma once

void HaltSearch(int from_time_check);
