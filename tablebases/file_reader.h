// Bounded reads of tablebase files: a reader knows what is left of its file, so that no count read from
// the file can send a read or an allocation past its end. All integers are little-endian.
#pragma once

#include <cstdio>

#include "board/types.h"

// Four bytes, least significant first (0 when the file ends first).
u32 ReadLong(std::FILE* file);

struct TbFileReader {
    std::FILE* file;
    u64 size;  // of the file
    u64 left;  // bytes after the read position
    bool failed = false;

    bool Fail() {
        failed = true;
        return false;
    }
    // Exactly n bytes, or none and the reader fails.
    bool Bytes(void* out, u64 n);
    u8 Byte();
    u16 Short();
    u32 Long();
    // n words into out; fails at once when the file holds fewer.
    bool Words(u32* out, u64 n);
    // Moves n bytes on.
    bool Skip(u64 n);
};

// A reader from byte at of an open file, bounded by the open file's own size; failed when the file
// cannot be sized or is shorter than at.
TbFileReader TbReaderAt(std::FILE* file, u64 at);
