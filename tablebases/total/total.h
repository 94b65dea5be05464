// Total bases: files and directory scan, the block cache, decompression, probes and the mainline.
#pragma once

#include <atomic>
#include <cstddef>

#include "board/position.h"
#include "platform/platform.h"
#include "tablebases/index.h"
#include "tablebases/registry.h"

// ---- Files and registration ----

// Every directory the directory option scans, after the option text itself.
constexpr int TOTAL_SUBDIRECTORIES = 10;
extern const char* const total_subdirectories[TOTAL_SUBDIRECTORIES];

// Per registry index, beside the records: the data file is spelt "comp." rather than "COMP.", and the
// base gave a damaged block (it is then reported once and not probed again).
extern u8 total_data_lower_case[TB_REGISTRY_SIZE];
extern std::atomic<u8> total_base_damaged[TB_REGISTRY_SIZE];

// Handler of KaltoTotalBaseDirectory: deregisters all, scans the text's directory and its subdirectories.
void TotalDirectoryOption(const char* text);
void TotalScanDirectory(const char* directory);
bool TotalUseBlockIndex(const char* directory);
void TotalReadBlockIndex(const char* directory, std::FILE* file);
void TotalConsiderFile(const char* entry, const char* directory);
// name: what follows the entry's prefix; prefix: the entry's own "iCOMP." or "icomp.".
bool TotalLoadIndexFile(const char* name, const char* directory, const char* prefix = "iCOMP.");
// 0 when the path exists and is readable, -1 otherwise.
int FileExists(const char* path);
void TotalReport();

// ---- Block cache ----

constexpr u32 TOTAL_PIECE_BYTES = 65536;  // one decompressed piece, one cache slot
constexpr u32 TOTAL_PIECE_SHIFT = 16;
constexpr u32 TOTAL_BLOCK_1M = 0x100000;  // a block of 16 pieces with its entry table
constexpr u32 TOTAL_BLOCK_1M_SHIFT = 20;
constexpr u32 TOTAL_PIECES_PER_BLOCK = 16;
constexpr u32 TOTAL_PIECE_TABLE_BYTES = TOTAL_PIECES_PER_BLOCK * 8;
constexpr u32 TOTAL_READ_BUFFER_BYTES = 0x100000 + 128;
constexpr u32 TOTAL_SIZE_MASK = 0x0FFFFFFF;  // block size within the size word
constexpr int TOTAL_WAYS = 4;
constexpr u64 TOTAL_KEY_EMPTY = 0x00000000FFFFFFFFULL;
constexpr u64 TOTAL_KEY_LOADING = 0x00000000FFFEEFFFULL;
constexpr int TOTAL_OPEN_LIMIT = 63;  // data-file opens before all are closed

extern std::atomic<u64> total_cache_generation;
extern std::atomic<int> total_cache_misses;
extern int total_open_count;
extern int total_cache_mb;  // N: the cache holds 4 ways x 4N slots of 64 KB

void TotalCacheInit(int mb);
// Handler of KaltoTotalBaseCacheSize; empties the cache and returns the size used.
int TotalSetCacheSize(int mb);
// The value byte at a byte position of the base; 0 when it cannot be read.
u8 TotalGetByte(const TotalBase* base, u64 position);
u8 TotalCacheGetByte(const TotalBase* base, u64 position);

// ---- Decompression ----

// Scratch of one decoder: the stage buffer and the decoding table (reused for the transform's links).
struct TotalDecodeWork {
    u8 work[TOTAL_PIECE_BYTES];
    u32 table[TOTAL_PIECE_BYTES];
};

// Each stage returns the bytes written, or -1 for damaged input; none writes more than 65536 bytes.
int TotalDecompressBlock(u8* out, const u8* piece, size_t length, TotalDecodeWork* work);
int HuffmanBlock(const u8* in, size_t length, u8* out, u32* table);
int MtfDecode(const u8* in, size_t length, u8* out);
bool InverseBwt(const u8* in, int n, u8* out, u32 origin, u32* links);
int ByteRunDecode(const u8* in, size_t length, u8* out);

// Least significant bit first reader over a byte stream.
struct BitReader {
    const u8* data;
    size_t length;
    size_t bit;  // bits consumed
    bool overrun;
};
u32 ReadBits(BitReader* reader, int n);

// One Huffman code word as the block lists it.
struct HuffmanCode {
    u8 symbol;
    u8 length;
    u32 code;
};
constexpr int HUFFMAN_MAX_LENGTH = 24;
constexpr u32 HUFFMAN_LEAF = 0x1000000;
// Fills table (65536 entries) from codes of lengths 1 to 24; returns the number of sub-tables created,
// or -1 when the codes need more than it holds.
int HuffmanBuildTables(const HuffmanCode* codes, int n, u32* table);
// Decodes count symbols with the tables of one build (tables: its result); false when the stream ends
// early or a table walk goes wrong (a fourth level, or a sub-table number not below tables).
bool HuffmanDecode(BitReader* stream, const u32* table, int tables, u32 count, u8* out);

// ---- Probes, best move, mainline ----

// Value byte of the collected men; true when it is not 0.
bool TotalProbeIndex(const TablebasePieces* pieces, int* value);
// The blocked-pair choices in turn; two bare kings are a draw.
bool TotalProbe(const Position* pos, int* value);
// The probe every caller uses: castling rights fail it, en passant captures are tried (one that cannot
// be valued fails it too).
bool TotalProbeEp(Position* pos, int* value);
// Best move by the bases; conversion: for a win, 1 when the move converts; for a loss, the captured code.
bool TotalBestMove(Position* pos, u32* move, int* value, int* conversion);
// The root's decision: steps after the evaluation. Fills the move and the reported centipawn score.
bool TotalRootDecision(Position* pos, u32* move, int* score);
void TotalMainLineWalk(Position* pos);
void TotalMainLine(Position* pos);
