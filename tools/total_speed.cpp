// Total-base speed: decompression in MB/s of output, and probes per second served from the cache.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "control/probes.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "tablebases/total/total.h"
#include "tests/tbmaker/total_compress.h"
#include "tests/tbmaker/total_writer.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A piece like a real base's: runs of a few values.
std::vector<u8> RunPiece(std::mt19937& rng, int values, int longest) {
    std::vector<u8> piece;
    while (piece.size() < TOTAL_PIECE_BYTES) {
        // A run is 1 to longest bytes, cut to the room left, so the piece ends at exactly
        // TOTAL_PIECE_BYTES.
        const size_t run = std::min<size_t>(1 + rng() % longest, TOTAL_PIECE_BYTES - piece.size());
        // Values go from 1 to values, never 0. Neighbouring runs may draw the same value and so
        // join into a longer one.
        piece.insert(piece.end(), run, u8(1 + rng() % values));
    }
    return piece;
}

}  // namespace

int main() {
    exe_name = "total_speed";
    log_path = "/dev/null";
    MarkCommandThread();
    ProbePopcnt();
    InitEngine();
    std::mt19937 rng(5);

    // Decompression.
    struct Kind {
        const char* what;
        int values, longest;
    } kinds[] = {
        {"long runs of 4 values", 4, 200}, {"short runs of 20 values", 20, 6}, {"runs of 1 to 3 of 60 values", 60, 3}};
    std::vector<u8> out(TOTAL_PIECE_BYTES);
    // The work area is allocated once and handed to each call, which keeps allocation out of the
    // timing.
    TotalDecodeWork* work = new TotalDecodeWork;
    for (const Kind& k : kinds) {
        std::vector<std::vector<u8>> packed(16);
        size_t packed_bytes = 0;
        for (auto& p : packed) {
            const std::vector<u8> raw = RunPiece(rng, k.values, k.longest);
            std::string why;
            if (!tbmaker::TotalCompressPiece(raw.data(), raw.size(), &p, {}, nullptr, &why)) {
                std::printf("cannot compress: %s\n", why.c_str());
                return 1;
            }
            packed_bytes += p.size();
        }
        const auto start = std::chrono::steady_clock::now();
        u64 bytes = 0;
        int rounds = 0;
        while (Seconds(start) < 1.0) {
            // Each block overwrites the same output buffer; only the returned sizes are added up,
            // so the speed counts unpacked bytes.
            for (const auto& p : packed) bytes += u64(TotalDecompressBlock(out.data(), p.data(), p.size(), work));
            rounds++;
        }
        // The 16.0 is the number of packed pieces and must change together with the size of packed
        // above.
        std::printf("decompression, %-26s %7.1f MB/s of output (ratio %.1f)\n", k.what, bytes / Seconds(start) / 1e6,
                    16.0 * TOTAL_PIECE_BYTES / packed_bytes);
    }

    // Probes from cache hits: a base of 29 pieces, all held by a 4 MB cache.
    const std::string dir = std::filesystem::temp_directory_path() / "brenlow_total_speed";
    std::filesystem::create_directories(dir);
    // One index for each pair of king placements combined with 64 squares for each of the two
    // other men.
    const u64 positions = u64(KING_PAIRS_PAWNLESS) * 64 * 64;
    tbmaker::TotalWriteOptions options;
    std::string why;
    // The made-up values stay equal for 512 indices and cycle through 1 to 7: indices 0 to 511
    // give 1, 512 gives 2, and 3584 gives 1 again.
    if (!tbmaker::WriteTotalBase(
            dir, "KRKN", positions, [](uint64_t i) { return uint8_t(1 + (i >> 9) % 7); }, nullptr, options, nullptr,
            &why)) {
        std::printf("cannot write: %s\n", why.c_str());
        return 1;
    }
    TotalSetCacheSize(4);
    TotalDirectoryOption(dir.c_str());
    // The base written as KRKN is looked up under the name Rn. The pointer refers into the
    // registry, so it is used only before TotalDeregisterAll.
    const TotalBase* base = &total_registry[TotalFindByName("Rn")];
    // Reading one byte from each piece brings them all into the cache before timing starts.
    for (u64 p = 0; p < positions; p += TOTAL_PIECE_BYTES) TotalGetByte(base, p);
    // The count is noted after this warm-up, so the difference printed later shows whether the
    // timed reads really came from the cache.
    const int misses = total_cache_misses;
    std::vector<u64> at(1 << 16);
    // The 65536 random indices are drawn in advance, so the timed loop does not pay for the
    // generator.
    for (u64& p : at) p = rng() % positions;
    auto start = std::chrono::steady_clock::now();
    u64 reads = 0, sum = 0;
    while (Seconds(start) < 1.0) {
        for (u64 p : at) sum += TotalGetByte(base, p);
        reads += at.size();
    }
    std::printf("byte reads from cache hits: %.1f M/s (misses %d, check %llu)\n", reads / Seconds(start) / 1e6,
                int(total_cache_misses - misses), static_cast<unsigned long long>(sum % 10));

    // Whole probes (collection, index, byte) of one position again and again.
    Position* pos = &root_position;
    // White has king and rook, Black king and knight, which matches the base just written.
    ReadFen(pos, "8/8/2n5/8/8/2k5/8/K6R w - - 0 1");
    start = std::chrono::steady_clock::now();
    u64 probes = 0;
    int value = 0;
    while (Seconds(start) < 1.0) {
        // The batch of 10000 probes between clock readings keeps the cost of the clock out of the
        // rate.
        for (int i = 0; i < 10000; i++) sum += TotalProbeEp(pos, &value);
        probes += 10000;
    }
    std::printf("TotalProbeEp from cache hits: %.1f M/s (value %d)\n", probes / Seconds(start) / 1e6, value);
    // The bases are deregistered before their files are deleted.
    TotalDeregisterAll();
    std::filesystem::remove_all(dir);
    return 0;
}
