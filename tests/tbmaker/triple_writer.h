// Test-only writer of triple-base files (constant, CompleteDirect, DynamicLoad, BLOCK_TRIPLE.INDEX).
// Builds fixtures for the reader's tests; never part of the engine. Output is deterministic: the same
// inputs give the same bytes. All integers are written little-endian.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/types.h"

// ---- Value sources ---------------------------------------------------------------------------
// Stored value (1 win, 2 draw, 3 loss) of position `index`. A source may set *same_until to the first
// index past `index` whose value may differ (every position in [index, *same_until) has this value);
// leaving it untouched means "one position". Long runs make sources of 2^33 positions cheap to write.
using TripleValueFn = std::function<u8(u64 index, u64* same_until)>;

// values[i] is the stored value of position i (a solved ending, or any table).
TripleValueFn TripleValuesFromVector(std::vector<u8> values);
// Runs of run_length positions, each run's value drawn from seed; with spikes, about half the runs
// carry one position of another value in their middle (exercises the one-position form of the code).
TripleValueFn TripleValuesInRuns(u64 run_length, u64 seed, bool spikes);
// Every position has `value`.
TripleValueFn TripleValuesConstant(u8 value);

// ---- Names -----------------------------------------------------------------------------------
// Number of positions of a compact name: (1806 with pawns, else 462) times the slot factors, like men
// sharing one digit. 0 for a name the registry would refuse.
u64 TripleWriterPositions(const std::string& compact);
// Compact to long triple form: Qr -> Kwqbr.
std::string TripleWriterLongName(const std::string& compact);

enum class TripleNameForm { Compact, Long };

// ---- Files -----------------------------------------------------------------------------------
enum class TripleFormat { Constant, CompleteDirect, DynamicLoad };

// What a key's low two bits hold. FirstPosition: the value of the first position the key covers (each
// run code then opens with a zero-length switch). DecoderStart: a value the decoder starts in, chosen
// so that the first control byte already describes the first position (never the first position's
// value). Both decode identically under the run-code rules.
enum class TripleKeyValue { FirstPosition, DecoderStart };

struct TripleWriteOptions {
    TripleFormat format = TripleFormat::DynamicLoad;
    TripleNameForm name_form = TripleNameForm::Compact;  // text after the dot
    bool lower_prefix = false;                           // "triple" instead of "TRIPLE"
    char digit = 0;                                      // file digit; 0: '0' for 1-2 letters, '3' for 3, '2' for 4
    u8 value_map[3] = {2, 3, 1};                         // value of ranks 1, 2, 3 (a permutation of 1-3); a 3-cycle by
                                                         // default, so rank/value and map/inverse mix-ups show
    int evasion = -1;  // -1: flag 0x08 clear (reader derives); 0 or 1: 0x08 set, 0x04 = this
    TripleKeyValue key_value = TripleKeyValue::FirstPosition;
    // CompleteDirect
    u16 block_length = 64;     // B
    u32 padding_position = 0;  // G; 0 means the number of positions
    // DynamicLoad
    u8 coded_heaps = 0;               // bit h: heap h's canals are prefix-coded (bit 28 and a code table)
    bool trimmed_index = false;       // a last, partial block's index holds only its used nodes (E < 4640)
    bool reversed_placement = false;  // blocks in the file and nodes in each block index in reverse
                                      // order (readers must follow offsets, not assume places)
};

// Fixed header fields (byte offsets in the data file).
constexpr u64 TRIPLE_AT_VALUES = 0;  // 3 bytes: value of ranks 1-3 (byte 1 = 0: constant)
constexpr u64 TRIPLE_AT_FLAGS = 3;
constexpr u64 TRIPLE_CD_AT_BYTES = 4;          // F
constexpr u64 TRIPLE_CD_AT_PADDING = 8;        // G
constexpr u64 TRIPLE_CD_AT_BLOCK_LENGTH = 12;  // B (u16)
constexpr u64 TRIPLE_CD_AT_KEYS = 16;
constexpr u64 TRIPLE_DL_AT_WATERMARK = 4;    // 53 A1 78 0E
constexpr u64 TRIPLE_DL_AT_CANAL = 8;        // u16, 64
constexpr u64 TRIPLE_DL_AT_SHIFT = 10;       // 18
constexpr u64 TRIPLE_DL_AT_HEAP_COUNT = 11;  // (positions >> 30) + 1
constexpr u64 TRIPLE_DL_AT_HEAPS = 16;
// Within a block (relative to its offset).
constexpr u64 TRIPLE_BLOCK_AT_WATERMARK = 0;  // F2 77 83 83
constexpr u64 TRIPLE_BLOCK_AT_WORDS = 4;      // E
constexpr u64 TRIPLE_BLOCK_AT_BYTES = 8;      // D
constexpr u64 TRIPLE_BLOCK_AT_INDEX = 12;

constexpr u32 TRIPLE_FULL_INDEX_WORDS = 4640;
constexpr u32 TRIPLE_FULL_DATA_BYTES = 262144;
constexpr u32 TRIPLE_CANALS_PER_BLOCK = 4096;
constexpr u32 TRIPLE_PAD_KEY = 0xFFFFFFFC;  // unused key slots (position 0x3FFFFFFF)

struct TripleBlockLayout {
    u64 offset = 0;                 // of the block's watermark
    u32 index_words = 0;            // E
    u32 data_bytes = 0;             // D
    u64 first = 0, end = 0;         // heap-relative positions covered: [first, end)
    std::vector<u64> canal_starts;  // heap-relative first position of each canal
    // Word offsets (from the index start) of the middle node g and the bottom node g*16+o; -1 if absent.
    std::vector<i64> middle_at, bottom_at;
};

struct TripleHeapLayout {
    u64 offset = 0;  // of the u32 w (block count, bit 28 = coded)
    u64 keys_at = 0, offsets_at = 0;
    bool coded = false;
    u64 code_watermark_at = 0, code_words_at = 0, code_table_at = 0;  // coded heaps: 93 06 E1 88, m, table
    std::vector<u32> keys, block_offsets, code_table;
    u64 first = 0, positions = 0;  // absolute first position and positions in the heap
    std::vector<TripleBlockLayout> blocks;
};

struct TripleFileLayout {
    std::string path, file_name, name;  // full path, "TRIPLE3.Kwqbr", compact name
    TripleFormat format = TripleFormat::Constant;
    u64 positions = 0, size = 0;
    u8 header[4] = {0, 0, 0, 0};
    // CompleteDirect
    u32 cd_blocks = 0, cd_block_length = 0, cd_padding = 0;
    u64 cd_data_at = 0;        // first block's byte
    std::vector<u32> cd_keys;  // as written (u keys, no padding)
    // DynamicLoad
    std::vector<TripleHeapLayout> heaps;
    std::string error;  // why a write failed
};

// File name the writer uses for a compact name under these options ("TRIPLE3.Kwqbr", "triple0.Qr", ...).
std::string TripleWriterFileName(const std::string& compact, const TripleWriteOptions& options);
// Writes a base of `positions` positions (from `values`) into dir in options.format; false on a bad
// name, value, option or I/O error (layout->error says which). Constant format writes values(0).
bool WriteTripleBase(const std::string& dir, const std::string& compact, u64 positions, const TripleValueFn& values,
                     const TripleWriteOptions& options, TripleFileLayout* layout = nullptr);
// Writes a constant base (4 bytes: value, 0, 0, 0).
bool WriteTripleConstant(const std::string& dir, const std::string& compact, u8 value,
                         const TripleWriteOptions& options, TripleFileLayout* layout = nullptr);

// ---- BLOCK_TRIPLE.INDEX ----------------------------------------------------------------------
struct TripleIndexRecord {
    enum class Kind { Short, Constant, Dynamic, Raw };
    Kind kind = Kind::Raw;
    std::string name;                                       // compact; 1-2 letters for Short, 3-4 otherwise
    u8 header[4] = {0, 0, 0, 0};                            // Constant and Dynamic: the data file's bytes 0-3
    std::vector<std::vector<u32>> heap_keys, heap_offsets;  // Dynamic: per heap
    u32 heap_word_low = 0;  // Dynamic: the unused low three bytes of the heap-count word
    std::vector<u8> raw;    // Raw: bytes written as they stand
};

struct TripleIndexRecordLayout {
    u64 offset = 0;                                    // of the record's watermark 09 36 F4 2B
    u64 name_at = 0, header_at = 0, heap_word_at = 0;  // 0 when the record has no such field
    std::vector<u64> heap_at;                          // Dynamic: offset of each heap's u32 n
    u64 end = 0;
};

struct TripleIndexLayout {
    std::string path;
    u64 size = 0;
    std::vector<TripleIndexRecordLayout> records;
    std::string error;
};

// A record naming a base of at most two letters (read from its TRIPLE0 file).
TripleIndexRecord TripleIndexShort(const std::string& compact);
// A constant base of three or four letters: header value, 0, 0, flags.
TripleIndexRecord TripleIndexConstant(const std::string& compact, u8 value, u8 flags = 0);
// The record of a written DynamicLoad base (header and heap tables copied); false for other formats or
// a prefix-coded base, which the index cannot describe.
bool TripleIndexDynamic(const TripleFileLayout& base, TripleIndexRecord* record);
// Bytes written verbatim (a damaged or odd record).
TripleIndexRecord TripleIndexRaw(std::vector<u8> bytes);
// Writes the records, in order, to dir/file_name.
bool WriteTripleBlockIndex(const std::string& dir, const std::vector<TripleIndexRecord>& records,
                           TripleIndexLayout* layout = nullptr, const std::string& file_name = "BLOCK_TRIPLE.INDEX");
