// Test-only writer of total-base files: the index file iCOMP.<name>, the data file COMP.<name> and the
// per-directory BLOCK.INDEX. Never part of the engine.
//
// File formats written (all integers little-endian):
//   iCOMP.<name>: CA 7F 0B AA; u32 w = block size | type << 28; u32 0; u32 count; count u32 offsets.
//                 count = blocks + 1: block c lies from offset c to offset c + 1 (the last offset is the
//                 end of the last block). Offsets are the low 32 bits of the true file positions.
//   COMP.<name>:  the compressed blocks back to back from offset 0 (or with holes, see below).
//                 block size 0x10000: a block is one compressed piece of 65536 values;
//                 block size 0x100000: 16 entries {u32 offset, u32 length} counted from the block's start,
//                 then the compressed pieces in order; entries past the base's last piece are {0, 0}.
//                 A base's last piece holds only the remaining values (see pad_last_piece).
//   BLOCK.INDEX:  records: EE 63 70 41; 4 bytes of compact name, zero-padded; u32 w; u32 count;
//                 count u32 offsets.
// <name> is the with-kings form (KQRKR) or the compact form (QRr) of the material. The writer takes the
// positions count from the caller (it does not derive it from the material) and writes one value byte
// per index 0 .. positions - 1.
//
// Offsets past 4 GB without a 4 GB file: the data file may begin with a hole (lead_bytes) and every
// block's extent may be padded with a hole up to block_extent bytes (the engine reads a block as the
// bytes from its offset to the next, so the padding rides along as trailing bytes the decoders never
// reach). The file is written sparse, so holes cost no disk space; the index declares only the low 32
// bits of each true position, and where the 4 GB line falls inside block c the next offset is smaller:
// a wrap point at c + 1. Example: lead_bytes = 0xFFFFFF00 puts block 0 across the line (wrap at 1);
// block_extent = TOTAL_MAX_BLOCK_BYTES advances about 1 MB per block, a further wrap every 4096 blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/tbmaker/total_compress.h"

namespace tbmaker {

constexpr uint32_t TOTAL_BLOCK_64K = 0x10000;
constexpr uint32_t TOTAL_BLOCK_1M = 0x100000;
constexpr uint32_t TOTAL_PIECES_PER_1M_BLOCK = 16;
constexpr uint32_t TOTAL_PIECE_TABLE_BYTES = 16 * 8;  // the piece entries of a 1 MB block
// The engine reads a block into a buffer of 1 MB + 128; the writer refuses longer blocks.
constexpr uint32_t TOTAL_MAX_BLOCK_BYTES = 0x100000 + 128;

// Index file layout.
constexpr uint8_t TOTAL_INDEX_WATERMARK[4] = {0xCA, 0x7F, 0x0B, 0xAA};
constexpr uint32_t TOTAL_INDEX_WATERMARK_OFFSET = 0;
constexpr uint32_t TOTAL_INDEX_SIZE_WORD_OFFSET = 4;
constexpr uint32_t TOTAL_INDEX_UNUSED_OFFSET = 8;
constexpr uint32_t TOTAL_INDEX_COUNT_OFFSET = 12;
constexpr uint32_t TOTAL_INDEX_OFFSETS_OFFSET = 16;

// BLOCK.INDEX record layout (relative to the record's start).
constexpr uint8_t TOTAL_BLOCK_INDEX_WATERMARK[4] = {0xEE, 0x63, 0x70, 0x41};
constexpr uint32_t TOTAL_RECORD_NAME_OFFSET = 4;
constexpr uint32_t TOTAL_RECORD_SIZE_WORD_OFFSET = 8;
constexpr uint32_t TOTAL_RECORD_COUNT_OFFSET = 12;
constexpr uint32_t TOTAL_RECORD_OFFSETS_OFFSET = 16;

enum class TotalNameForm { WithKings, Compact };

// Values: index -> value byte (0 none, 1 win, 2 draw, 3 + n loss in n). The bulk form fills count
// values from first at once; it is used instead of the per-index one when set (large synthetic bases).
using TotalValueSource = std::function<uint8_t(uint64_t index)>;
using TotalBulkValueSource = std::function<void(uint64_t first, uint8_t* out, uint32_t count)>;

struct TotalWriteOptions {
    uint32_t block_size = TOTAL_BLOCK_64K;  // TOTAL_BLOCK_64K or TOTAL_BLOCK_1M
    uint32_t type = 0;                      // the size word's top 4 bits (nothing reads them)
    TotalNameForm name_form = TotalNameForm::WithKings;
    bool lower_case_index_prefix = false;  // "icomp." instead of "iCOMP."
    bool lower_case_data_prefix = false;   // "comp." instead of "COMP."
    bool write_index_file = true;          // false: only the data file (the base then needs BLOCK.INDEX)
    bool pad_last_piece = false;           // true: the last piece is filled up to 65536 values
    uint8_t pad_value = 0;
    uint64_t lead_bytes = 0;    // hole before block 0; below 4 GB (block 0 counts no wrap)
    uint32_t block_extent = 0;  // 0: blocks back to back; else each block's extent, padded by a hole
    TotalCompressOptions compress;
};

struct TotalPieceLayout {
    uint32_t block = 0;        // block number
    uint32_t piece = 0;        // piece within the block (always 0 with 64 KB blocks)
    uint64_t first_value = 0;  // value index of the piece's first byte
    uint32_t values = 0;       // values it decodes to
    uint64_t position = 0;     // true position of the compressed piece in the data file
    uint32_t length = 0;       // compressed length
    TotalPieceInfo info;       // origin, L, n and the offset of the encoded symbols within the piece
};

struct TotalBlockLayout {
    uint64_t position = 0;  // true position in the data file
    uint32_t length = 0;    // bytes written (the extent up to the next offset may be longer)
};

struct TotalBaseLayout {
    std::string compact_name;  // QRr
    std::string file_name;     // what follows the prefix's dot: KQRKR or QRr
    std::string index_path;    // empty when no index file was written
    std::string data_path;
    uint64_t positions = 0;
    uint32_t block_size = 0;
    uint32_t size_word = 0;         // w as written
    std::vector<uint32_t> offsets;  // as written (count = offsets.size())
    std::vector<TotalBlockLayout> blocks;
    std::vector<TotalPieceLayout> pieces;
    int32_t wrap_points[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // what a reader must derive
    uint64_t data_file_size = 0;                                // apparent size, holes included
};

struct TotalBlockIndexRecord {
    std::string compact_name;  // at most 4 letters
    uint32_t size_word = 0;
    std::vector<uint32_t> offsets;
    bool bad_watermark = false;  // damage: the record starts with zeros instead of the watermark
};

// Material names. Compact: the letters, side to move first in upper case (QRr). With kings: KQRKR.
// Both accept either form (a name beginning with K or k is read as having kings: KQRkr or KQRKR).
std::string TotalCompactName(const std::string& name);
std::string TotalWithKingsName(const std::string& name);

// Writes the base's files into directory (which must exist). name in either form, positions >= 1.
// values or bulk must be set (bulk wins). False with a reason when a piece has no compressed form,
// a block is longer than TOTAL_MAX_BLOCK_BYTES or block_extent, lead_bytes reaches 4 GB, or a file
// cannot be written.
bool WriteTotalBase(const std::string& directory, const std::string& name, uint64_t positions,
                    const TotalValueSource& values, const TotalBulkValueSource& bulk, const TotalWriteOptions& options,
                    TotalBaseLayout* layout, std::string* why = nullptr);

// The BLOCK.INDEX record that stands for a written base.
TotalBlockIndexRecord TotalBlockIndexRecordOf(const TotalBaseLayout& layout);

// Writes directory/BLOCK.INDEX from the records in order; record_positions (optional) receives each
// record's offset in the file.
bool WriteTotalBlockIndex(const std::string& directory, const std::vector<TotalBlockIndexRecord>& records,
                          std::vector<uint64_t>* record_positions = nullptr, std::string* why = nullptr);

// Writes an index file with any size word and offsets (hand-made tables such as 0xFFFFFF00, 0x100).
bool WriteTotalIndexFile(const std::string& path, uint32_t size_word, const std::vector<uint32_t>& offsets,
                         std::string* why = nullptr);

// The wrap points a reader derives from an offset table: the first 8 d with offsets[d] < offsets[d - 1].
void TotalWrapPoints(const std::vector<uint32_t>& offsets, int32_t wrap_points[8]);

}  // namespace tbmaker
