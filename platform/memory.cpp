/*
 * Gets memory either as huge pages from mmap or as aligned heap memory, and gives it back. The
 * block records which way was used, because MemoryRelease must pick the matching call. A failed
 * request leaves the block untouched.
 */
#include "platform/platform.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <cerrno>
#include <cstdlib>

bool LargePagesMap(MemoryBlock* block, size_t size, bool* out_of_resources) {
    *out_of_resources = false;
#ifdef MAP_HUGETLB
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (p != MAP_FAILED) {
        block->base = p;
        block->size = size;
        block->large_pages = true;
        return true;
    }
    *out_of_resources = errno == ENOMEM;
#endif
    return false;
}

bool AlignedMap(MemoryBlock* block, size_t alignment, size_t size) {
    // posix_memalign rejects alignments below the pointer size; the alignment must also be a power
    // of two.
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    // A zero size asks for one byte, so success always yields a real pointer.
    if (posix_memalign(&p, alignment, size ? size : 1) != 0) return false;
    block->base = p;
    block->size = size;
    block->large_pages = false;
    return true;
}

void MemoryRelease(MemoryBlock* block) {
    if (!block->base) return;
    if (block->large_pages)
        munmap(block->base, block->size);
    else
        free(block->base);
    // Clearing the base makes a second release do nothing.
    block->base = nullptr;
    block->size = 0;
    block->large_pages = false;
}

void EnableLockMemoryPrivilege() {
#if UINTPTR_MAX != 0xffffffffu
    // Huge pages come from the kernel's reserved pool; the only process-side limit
    // is the locked-memory limit, raised as far as the hard limit allows.
    rlimit limit;
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_MEMLOCK, &limit);
    }
#endif
}
