// Memory for large tables: large pages, aligned fallback, and the slab of static tables.
#pragma once

#include <cstddef>

#include "board/types.h"
#include "platform/platform.h"
#include "search/settings.h"  // try_large_pages

extern u8* slab_base;
extern size_t slab_size;
extern u8* slab_cursor;

// Fills the handle; false (handle empty) when no memory could be had.
bool LargePagesAlloc(TableHandle* handle, size_t alignment, size_t size, const char* label);
void LargePagesFree(TableHandle* handle);
constexpr int SLAB_MB = 4;  // the slab of start-up and of every hash sizing
bool CreateSlab(int megabytes);
// The slab of the start-up size again (what follows every sizing of the main hash).
void RebuildSlab();
void FreeSlab();
void* FromSlab(size_t size);
void InitSlabTables();
