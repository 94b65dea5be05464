/*
 * Counts set bits through popcount_fn, which starts on the portable routine and is moved to the
 * processor instruction once ProbePopcnt has confirmed it. Counts are therefore right even before
 * the probe runs.
 */
#include "control/probes.h"

#include <cstdio>

#include "board/bitboards.h"
#include "platform/platform.h"

PopcountFn popcount_fn = PopcountSoftware;

int PopcountHardware(u64 b) { return PopcountInstruction(b); }

int PopcountSoftware(u64 x) {
#if UINTPTR_MAX == 0xffffffffu
    u32 halves[2] = {static_cast<u32>(x), static_cast<u32>(x >> 32)};
    int count = 0;
    for (u32 h : halves) {
        h = h - ((h >> 1) & 0x55555555u);
        h = (h & 0x33333333u) + ((h >> 2) & 0x33333333u);
        h = (h + (h >> 4)) & 0x0F0F0F0Fu;
        count += static_cast<int>((h * 0x01010101u) >> 24);
    }
    return count;
#else
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    // Each byte now holds its own bit count; the multiplication sums all eight into the top byte.
    // The total is at most 64, so it cannot overflow there.
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
#endif
}

void ProbePopcnt() {
    if (CpuHasPopcnt()) {
        popcount_fn = PopcountHardware;
        printf("Your CPU supports the POPCNT instruction\n");
    } else {
        popcount_fn = PopcountSoftware;
        printf("Your CPU does not support the POPCNT instruction.Software emulation will be used\n");
    }
}

int CountProcessors() { return ProcessorCount(); }
