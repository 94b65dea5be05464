#include "platform/platform.h"

#include <cpuid.h>

bool CpuHasPopcnt() {
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx >> 23) & 1;
}

// Compiled for the instruction only here; callers reach it only after CpuHasPopcnt().
__attribute__((target("popcnt"))) int PopcountInstruction(uint64_t x) {
#if UINTPTR_MAX == 0xffffffffu
    return __builtin_popcount(static_cast<uint32_t>(x)) + __builtin_popcount(static_cast<uint32_t>(x >> 32));
#else
    return __builtin_popcountll(x);
#endif
}
