// Memory for large tables: large pages, aligned fallback, and the slab of static tables.
#pragma once

#include <cstddef>

#include "board/types.h"
#include "platform/platform.h"

typedef MemoryBlock TableHandle;

extern u8 try_large_pages;  // option TryLargePages
extern u8* slab_base;
extern size_t slab_size;
extern u8* slab_cursor;

// Fills the handle; false (handle empty) when no memory could be had.
bool LargePagesAlloc(TableHandle* handle, size_t alignment, size_t size, const char* label);
void LargePagesFree(TableHandle* handle);
void EnableLockMemoryPrivilege();
bool CreateSlab(int megabytes);
void FreeSlab();
void* FromSlab(size_t size);
void InitSlabTables();
