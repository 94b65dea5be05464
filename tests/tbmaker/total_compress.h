// Test-only compressor for total-base pieces: the exact inverse of the engine's decompression chain.
//
// A piece of up to 65536 value bytes goes through four stages; the engine undoes them in reverse order:
//   1. byte runs:   a run of m equal bytes x becomes the digits of m - 1 (251 = 1, 252 = 2, least significant
//                   first, bijective base 2) followed by x; a single byte stays as it is;
//   2. Burrows-Wheeler transform over the rotations of the result: the last column plus the origin (the
//                   row of the unrotated text);
//   3. move-to-front: the table size k, the k table bytes (the symbols in order of first appearance), then
//                   for each run of m equal symbols its table index followed by the digits of m - 1
//                   (253 = 1, 254 = 2); the first run, whose symbol is in front already, is written as the
//                   digits of m alone (the decoder's pending count starts at 0);
//   4. Huffman:     L (u32), n (u8), 2 zero bytes, n pairs {symbol, code length}, the n code words packed
//                   least significant bit first, then from the next whole byte the L symbols' code words.
// The compressed piece is the origin (u32) followed by the Huffman block.
//
// Not every piece has a compressed form. The compressor refuses (returns false with a reason) a piece
// holding the bytes 251 or 252 (they would read as run digits), one whose move-to-front stage would need
// index 253 or 254 (digits again; so at most 253 distinct bytes may leave stage 1, as a new symbol's
// index is the number of symbols seen before it), one whose move-to-front stream exceeds
// the decoder's 65536-byte work buffer, and one whose Huffman stage would need more than 255 code words.
// Values of real endings (few distinct bytes, long runs) always compress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tbmaker {

constexpr uint32_t TOTAL_PIECE_BYTES = 65536;  // most bytes any decoding stage may produce
constexpr uint8_t BYTE_RUN_DIGIT_1 = 251;
constexpr uint8_t BYTE_RUN_DIGIT_2 = 252;
constexpr uint8_t MTF_RUN_DIGIT_1 = 253;
constexpr uint8_t MTF_RUN_DIGIT_2 = 254;
constexpr int HUFFMAN_MAX_CODE_LENGTH = 24;

// Offsets inside a compressed piece (for damage tests).
constexpr uint32_t PIECE_ORIGIN_OFFSET = 0;        // u32 origin
constexpr uint32_t PIECE_SYMBOL_COUNT_OFFSET = 4;  // u32 L
constexpr uint32_t PIECE_CODE_COUNT_OFFSET = 8;    // u8 n
constexpr uint32_t PIECE_UNUSED_OFFSET = 9;        // 2 bytes written as zero
constexpr uint32_t PIECE_PAIRS_OFFSET = 11;        // n pairs {symbol, length}; code words follow at 11 + 2n

struct TotalCompressOptions {
    bool byte_runs = true;       // false: stage 1 copies the piece (only bytes 251/252 are still refused)
    bool leading_digits = true;  // false: the first run is written as index 0 plus digits like any other
    int max_code_length = HUFFMAN_MAX_CODE_LENGTH;  // lengths are limited to this (1 to 24)
    // Nonzero: the pairs are written in an order shuffled by this seed instead of by rising symbol.
    uint32_t pair_shuffle_seed = 0;
    // True: instead of Huffman's lengths a deliberately deep complete code: the symbols by falling count
    // get lengths 1, 2, ..., m and the rest share the last branch down to 24 bits, so decoding uses all
    // three table levels (pieces grow; a 1 MB block of such pieces may not fit).
    bool deep_codes = false;
    // Non-null: 256 code lengths to use instead of the computed ones (0 = no code word for that byte).
    // Every byte the stream holds needs a length; the lengths must satisfy Kraft's inequality and lie
    // in 1 to 24. Bytes that do not occur may have lengths too (they get pairs and code words).
    const uint8_t* forced_code_lengths = nullptr;
};

// What the Huffman stage wrote, for damage tests.
struct TotalPieceInfo {
    uint32_t origin = 0;
    uint32_t symbol_count = 0;    // L
    uint32_t code_count = 0;      // n
    uint32_t symbols_offset = 0;  // offset in the compressed piece of the first encoded symbol byte
    uint32_t run_bytes = 0;       // length after stage 1 (= length of the transform and of the MTF output)
};

// Stage 1. False (and out untouched) when the input holds 251 or 252.
bool ByteRunEncode(const uint8_t* in, size_t length, std::vector<uint8_t>* out, bool use_runs = true);

// Stage 2: the last column of the sorted rotations, and the row holding the unrotated input.
void BwtEncode(const std::vector<uint8_t>& in, std::vector<uint8_t>* last_column, uint32_t* origin);

// Stage 3. False with a reason when the input has no move-to-front form.
bool MtfEncode(const std::vector<uint8_t>& in, std::vector<uint8_t>* out, bool leading_digits,
               std::string* why = nullptr);

// Stage 4: appends the Huffman block of symbols to out. False with a reason when impossible.
bool HuffmanEncode(const std::vector<uint8_t>& symbols, std::vector<uint8_t>* out, const TotalCompressOptions& options,
                   TotalPieceInfo* info = nullptr, std::string* why = nullptr);

// The whole chain: out becomes the compressed piece (origin + Huffman block). length <= 65536.
bool TotalCompressPiece(const uint8_t* piece, size_t length, std::vector<uint8_t>* out,
                        const TotalCompressOptions& options = TotalCompressOptions(), TotalPieceInfo* info = nullptr,
                        std::string* why = nullptr);

}  // namespace tbmaker
