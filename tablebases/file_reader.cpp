/*
 * Reads little-endian integers and byte runs from a file within a byte budget, left; once failed
 * is set, further reads and skips are refused.
 */
#include "tablebases/file_reader.h"

#include "platform/platform.h"

namespace {
constexpr u64 CHUNK_WORDS = 4096;

u32 U32At(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
}  // namespace

u32 ReadLong(std::FILE* file) {
    u8 b[4] = {};
    if (std::fread(b, 1, 4, file) != 4) return 0;
    return U32At(b);
}

bool TbFileReader::Bytes(void* out, u64 n) {
    if (failed || n > left || std::fread(out, 1, size_t(n), file) != size_t(n)) return Fail();
    left -= n;
    return true;
}

u8 TbFileReader::Byte() {
    u8 b = 0;
    Bytes(&b, 1);
    return b;
}

u16 TbFileReader::Short() {
    u8 b[2] = {};
    Bytes(b, 2);
    return u16(b[0] | b[1] << 8);
}

u32 TbFileReader::Long() {
    if (failed || left < 4) {
        Fail();
        return 0;
    }
    const u32 v = ReadLong(file);
    // ReadLong gives 0 for a short read as well as for a stored 0, so the stream flags tell them
    // apart; reading exactly the last four bytes does not set feof.
    if (std::feof(file) || std::ferror(file)) {
        Fail();
        return 0;
    }
    left -= 4;
    return v;
}

bool TbFileReader::Words(u32* out, u64 n) {
    // Dividing left keeps 4 * n from overflowing: with 10 bytes left, at most 2 words pass.
    if (failed || n > left / 4) return Fail();
    u8 chunk[4 * CHUNK_WORDS];
    for (u64 at = 0; at < n;) {
        const u64 k = n - at < CHUNK_WORDS ? n - at : CHUNK_WORDS;
        if (!Bytes(chunk, 4 * k)) return false;
        for (u64 i = 0; i < k; i++) out[at + i] = U32At(chunk + 4 * i);
        at += k;
    }
    return true;
}

bool TbFileReader::Skip(u64 n) {
    // The current offset is size - left: with size 100, left 40 and n 10 the seek goes to 70.
    if (failed || n > left || !FileSeek(file, size - left + n)) return Fail();
    left -= n;
    return true;
}

TbFileReader TbReaderAt(std::FILE* file, u64 at) {
    uint64_t size = 0;
    if (!FileSize(file, &size) || at > size || !FileSeek(file, at)) return TbFileReader{file, 0, 0, true};
    return TbFileReader{file, size, size - at};
}
