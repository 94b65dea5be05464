// Test-only writer of total-base files (see total_writer.h for the formats).
#include "tests/tbmaker/total_writer.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tbmaker {

namespace {

// Block 0's offset is stored in 32 bits and no wrap point can describe a jump before it, so the
// lead hole has to stay below this value.
constexpr uint64_t FOUR_GB = uint64_t(1) << 32;
constexpr size_t MAX_COMPACT_LETTERS = 4;

// Returns false so that a caller can store the reason and fail in one expression, as in return
// Fail(...) or ok = Fail(...). A null why drops the text.
bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Overwrites four bytes that must already exist, lowest byte first whatever the host's byte order:
// 0x00010080 becomes 80 00 01 00.
void PutU32At(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; i++) at[i] = uint8_t(v >> (8 * i));
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; i++) out->push_back(uint8_t(v >> (8 * i)));
}

bool WriteAll(int fd, const uint8_t* data, size_t length, uint64_t position) {
    while (length > 0) {
        // pwrite may take only part of the data, so pointer, length and position advance together
        // and the loop goes on with the rest. A result of 0 counts as a failure, else the loop
        // could spin forever.
        const ssize_t n = pwrite(fd, data, length, off_t(position));
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
        position += uint64_t(n);
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail(why, "cannot create " + path);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition so that it runs even after a short fwrite. It also
    // flushes buffered bytes, so its own failure means that the file may be incomplete.
    return (std::fclose(f) == 0 && ok) || Fail(why, "cannot write " + path);
}

bool IsKing(char c) { return c == 'K' || c == 'k'; }

}  // namespace

std::string TotalCompactName(const std::string& name) {
    if (name.empty() || !IsKing(name[0])) return name;
    std::string compact;
    bool after_second_king = false;
    // Kings are dropped and the second one switches the case: KQRKR gives Q, R, then r, hence QRr.
    // A name that does not start with a king has already been returned unchanged above.
    for (size_t i = 1; i < name.size(); i++) {
        if (!after_second_king && IsKing(name[i])) {
            after_second_king = true;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(name[i]);
        compact += char(after_second_king ? std::tolower(c) : std::toupper(c));
    }
    return compact;
}

std::string TotalWithKingsName(const std::string& name) {
    // Going through the compact form first lets both spellings in. Its leading capitals are the
    // first side: for QRr, upper stops at 2 and the result is K + QR + K + R.
    const std::string compact = TotalCompactName(name);
    size_t upper = 0;
    while (upper < compact.size() && std::isupper(static_cast<unsigned char>(compact[upper]))) upper++;
    std::string with_kings = "K" + compact.substr(0, upper) + "K";
    for (size_t i = upper; i < compact.size(); i++)
        with_kings += char(std::toupper(static_cast<unsigned char>(compact[i])));
    return with_kings;
}

void TotalWrapPoints(const std::vector<uint32_t>& offsets, int32_t wrap_points[8]) {
    int found = 0;
    for (int i = 0; i < 8; i++) wrap_points[i] = -1;
    // True positions only grow, so a smaller offset means that the low 32 bits overflowed.
    // {0xFFFFFF00, 0x100} gives a wrap point at 1; unused slots keep -1 and a ninth wrap is
    // dropped.
    for (size_t d = 1; d < offsets.size() && found < 8; d++)
        if (offsets[d] < offsets[d - 1]) wrap_points[found++] = int32_t(d);
}

bool WriteTotalIndexFile(const std::string& path, uint32_t size_word, const std::vector<uint32_t>& offsets,
                         std::string* why) {
    std::vector<uint8_t> bytes(TOTAL_INDEX_WATERMARK, TOTAL_INDEX_WATERMARK + 4);
    PutU32(&bytes, size_word);
    // This zero word keeps the count at byte 12 and the offsets from byte 16 on.
    PutU32(&bytes, 0);
    PutU32(&bytes, uint32_t(offsets.size()));
    for (uint32_t o : offsets) PutU32(&bytes, o);
    return WriteWholeFile(path, bytes, why);
}

TotalBlockIndexRecord TotalBlockIndexRecordOf(const TotalBaseLayout& layout) {
    TotalBlockIndexRecord record;
    record.compact_name = layout.compact_name;
    record.size_word = layout.size_word;
    record.offsets = layout.offsets;
    return record;
}

bool WriteTotalBlockIndex(const std::string& directory, const std::vector<TotalBlockIndexRecord>& records,
                          std::vector<uint64_t>* record_positions, std::string* why) {
    std::vector<uint8_t> bytes;
    if (record_positions) record_positions->clear();
    for (const TotalBlockIndexRecord& r : records) {
        if (r.compact_name.size() > MAX_COMPACT_LETTERS)
            return Fail(why, "block index name longer than 4 letters: " + r.compact_name);
        // Records vary in length, 16 bytes plus 4 per offset, so the start is noted before the
        // first byte goes in: after a first record with 3 offsets the next one begins at 28.
        if (record_positions) record_positions->push_back(bytes.size());
        for (int i = 0; i < 4; i++) bytes.push_back(r.bad_watermark ? 0 : TOTAL_BLOCK_INDEX_WATERMARK[i]);
        for (size_t i = 0; i < MAX_COMPACT_LETTERS; i++)
            bytes.push_back(i < r.compact_name.size() ? uint8_t(r.compact_name[i]) : 0);
        PutU32(&bytes, r.size_word);
        PutU32(&bytes, uint32_t(r.offsets.size()));
        for (uint32_t o : r.offsets) PutU32(&bytes, o);
    }
    return WriteWholeFile(directory + "/BLOCK.INDEX", bytes, why);
}

bool WriteTotalBase(const std::string& directory, const std::string& name, uint64_t positions,
                    const TotalValueSource& values, const TotalBulkValueSource& bulk, const TotalWriteOptions& options,
                    TotalBaseLayout* layout, std::string* why) {
    // The layout is collected here and copied to the caller only at the very end, so a failed call
    // leaves *layout as it was. A partly written data file may stay on disk.
    TotalBaseLayout out;
    out.compact_name = TotalCompactName(name);
    if (out.compact_name.size() > MAX_COMPACT_LETTERS) return Fail(why, "more than 4 men: " + name);
    if (positions == 0) return Fail(why, "a base needs at least one position");
    if (!values && !bulk) return Fail(why, "no value source");
    if (options.block_size != TOTAL_BLOCK_64K && options.block_size != TOTAL_BLOCK_1M)
        return Fail(why, "block size must be 0x10000 or 0x100000");
    out.file_name = options.name_form == TotalNameForm::WithKings ? TotalWithKingsName(name) : out.compact_name;
    out.positions = positions;
    out.block_size = options.block_size;
    out.size_word = options.block_size | (options.type << 28);
    out.data_path = directory + (options.lower_case_data_prefix ? "/comp." : "/COMP.") + out.file_name;

    const uint64_t piece_count = (positions + TOTAL_PIECE_BYTES - 1) / TOTAL_PIECE_BYTES;
    const uint32_t pieces_per_block = options.block_size == TOTAL_BLOCK_1M ? TOTAL_PIECES_PER_1M_BLOCK : 1;
    // Rounds up like the piece count: 17 pieces at 16 per block make 2 blocks, the second holding
    // one piece.
    const uint64_t block_count = (piece_count + pieces_per_block - 1) / pieces_per_block;
    if (block_count + 1 > UINT32_MAX) return Fail(why, "too many blocks");
    if (options.lead_bytes >= FOUR_GB) return Fail(why, "lead hole must stay below 4 GB");
    if (options.block_extent > TOTAL_MAX_BLOCK_BYTES) return Fail(why, "block extent above 1 MB + 128");

    const int fd = open(out.data_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return Fail(why, "cannot create " + out.data_path);

    std::vector<uint8_t> raw(TOTAL_PIECE_BYTES), previous_raw, previous_packed, block;
    TotalPieceInfo previous_info;
    // Zero makes the first piece differ from its missing predecessor, since a piece has at least
    // one value.
    uint32_t previous_values = 0;
    uint64_t position = options.lead_bytes;
    bool ok = true;
    for (uint64_t b = 0; b < block_count && ok; b++) {
        const uint64_t first_piece = b * pieces_per_block;
        const uint32_t pieces = uint32_t(std::min<uint64_t>(pieces_per_block, piece_count - first_piece));
        // The table of a 1 MB block is zeroed up front, so entries that no piece fills stay {0,
        // 0}. A 64 KB block has no table and starts empty.
        block.assign(pieces_per_block == 1 ? 0 : TOTAL_PIECE_TABLE_BYTES, 0);
        for (uint32_t s = 0; s < pieces; s++) {
            TotalPieceLayout piece;
            piece.block = uint32_t(b);
            piece.piece = pieces_per_block == 1 ? 0 : s;
            piece.first_value = (first_piece + s) * TOTAL_PIECE_BYTES;
            const uint32_t real = uint32_t(std::min<uint64_t>(TOTAL_PIECE_BYTES, positions - piece.first_value));
            if (bulk) {
                bulk(piece.first_value, raw.data(), real);
            } else {
                for (uint32_t i = 0; i < real; i++) raw[i] = values(piece.first_value + i);
            }
            piece.values = real;
            if (options.pad_last_piece && real < TOTAL_PIECE_BYTES) {
                std::fill(raw.begin() + real, raw.end(), options.pad_value);
                piece.values = TOTAL_PIECE_BYTES;
            }
            // Synthetic bases repeat whole pieces: compress each distinct run of them once.
            const bool same = piece.values == previous_values &&
                              std::equal(raw.begin(), raw.begin() + piece.values, previous_raw.begin());
            // The length test in same comes first, which keeps std::equal inside previous_raw:
            // that vector holds just previous_values bytes. An equal piece reuses previous_packed
            // and previous_info as they are.
            if (!same) {
                std::string reason;
                if (!TotalCompressPiece(raw.data(), piece.values, &previous_packed, options.compress, &previous_info,
                                        &reason)) {
                    ok = Fail(why, "piece " + std::to_string(first_piece + s) + ": " + reason);
                    break;
                }
                previous_raw.assign(raw.begin(), raw.begin() + piece.values);
                previous_values = piece.values;
            }
            if (pieces_per_block > 1) {
                // The entry is written before the piece is appended, while block.size() is still
                // the piece's distance from the block's start: 128 for the first piece.
                PutU32At(&block[8 * s], uint32_t(block.size()));
                PutU32At(&block[8 * s + 4], uint32_t(previous_packed.size()));
            }
            piece.position = position + block.size();
            piece.length = uint32_t(previous_packed.size());
            piece.info = previous_info;
            block.insert(block.end(), previous_packed.begin(), previous_packed.end());
            out.pieces.push_back(piece);
        }
        if (!ok) break;
        const uint32_t limit = options.block_extent ? options.block_extent : TOTAL_MAX_BLOCK_BYTES;
        if (block.size() > limit) {
            ok = Fail(why, "block " + std::to_string(b) + " longer than " + std::to_string(limit));
            break;
        }
        if (!WriteAll(fd, block.data(), block.size(), position)) {
            ok = Fail(why, "cannot write " + out.data_path);
            break;
        }
        out.blocks.push_back(TotalBlockLayout{position, uint32_t(block.size())});
        // The cast drops the high bits. A block of 0x200 bytes at 0xFFFFFF00 puts the next one at
        // 0x100000100, which is stored as 0x100.
        out.offsets.push_back(uint32_t(position));
        // The bytes between the block's end and its extent are skipped, not written, and so form
        // the hole. The limit check above keeps a block from running into the next one.
        position += options.block_extent ? options.block_extent : block.size();
    }
    // pwrite ends at the last block's data, so a hole after it exists only once the file is
    // lengthened to the closing position.
    if (ok && ftruncate(fd, off_t(position)) != 0) ok = Fail(why, "cannot size " + out.data_path);
    // close runs on failure too, and testing ok afterwards keeps the first reason from being
    // overwritten.
    if (close(fd) != 0 && ok) ok = Fail(why, "cannot close " + out.data_path);
    if (!ok) return false;
    out.offsets.push_back(uint32_t(position));
    out.data_file_size = position;

    TotalWrapPoints(out.offsets, out.wrap_points);

    if (options.write_index_file) {
        out.index_path = directory + (options.lower_case_index_prefix ? "/icomp." : "/iCOMP.") + out.file_name;
        if (!WriteTotalIndexFile(out.index_path, out.size_word, out.offsets, why)) return false;
    }
    if (layout) *layout = out;
    return true;
}

}  // namespace tbmaker
