// Probes per second of TripleProbeSearch: a solved 3-man base (KQK) and a synthetic 5-man base (KQRKR,
// with synthetic bases for every ending its captures reach), with warm hash and cache, with the triple
// hash off (block cache warm), and cold (no hash, an emptied block cache before every probe).
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "control/probes.h"
#include "control/protocol.h"
#include "control/startup.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "tablebases/tablebases.h"
#include "tablebases/triple/triple.h"
#include "tests/tbmaker/material.h"
#include "tests/tbmaker/triple_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Materials reached from material by captures (no pawns: no promotions), itself included.
void Reached(const std::string& material, std::set<std::string>* out) {
    if (!out->insert(material).second) return;
    for (size_t i = 1; i < material.size(); i++)
        if (material[i] != 'K') Reached(material.substr(0, i) + material.substr(i + 1), out);
}

// FENs of random legal placements of material ("KQRKR": White's men, then Black's, each king first).
std::vector<std::string> Positions(Position* pos, const std::string& material, int count) {
    const std::vector<tbmaker::MaterialMan> men = tbmaker::ParseMaterial(material);
    std::mt19937 random(5);
    std::vector<std::string> fens;
    // The set-up reports every illegal placement tried; those lines go nowhere.
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    while (int(fens.size()) < count) {
        tbmaker::Placement p{};
        p.count = int(men.size());
        u64 used = 0;
        for (int i = 0; i < p.count; i++) {
            int s;
            do s = int(random() % 64);
            while (used >> s & 1);
            used |= 1ULL << s;
            p.men[i] = {tbmaker::PieceCode(men[i].colour, men[i].kind, s), s};
        }
        p.side = random() % 2 ? White : Black;
        const std::string fen = tbmaker::PlacementFen(p);
        ReadFen(pos, fen.c_str());
        if (position_valid) fens.push_back(fen);
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    return fens;
}

struct Result {
    double per_second;
    int succeeded;
};

Result Run(Position* pos, const std::vector<std::string>& fens, int passes, const std::function<void()>& before) {
    int ok = 0;
    i64 elapsed = 0;
    long probes = 0;
    for (int p = 0; p < passes; p++)
        for (const std::string& fen : fens) {
            ReadFen(pos, fen.c_str());
            if (before) before();
            const i64 start = ClockMicros();
            int v;
            ok += TripleProbeSearch(pos, &v, 0, 1);
            elapsed += ClockMicros() - start;
            probes++;
        }
    return {elapsed ? probes * 1e6 / double(elapsed) : 0, ok};
}

void Report(const char* what, Position* pos, const std::vector<std::string>& fens) {
    // Warm: one pass fills the hash and the cache, the next passes are timed.
    Run(pos, fens, 1, nullptr);
    const Result warm = Run(pos, fens, 5, nullptr);
    // Block cache warm, no triple hash.
    TripleHashAttach(nullptr, 0);
    const Result no_hash = Run(pos, fens, 5, nullptr);
    // Cold: the block cache emptied before every probe.
    const Result cold = Run(pos, fens, 1, [] { TripleCacheForget(); });
    TripleHashAttach(triple_hash, triple_hash_size);
    std::printf("%-28s warm %10.0f/s   cache only %10.0f/s   cold %10.0f/s   (%d of %zu probes succeed)\n", what,
                warm.per_second, no_hash.per_second, cold.per_second, cold.succeeded, fens.size());
}

}  // namespace

int main() {
    exe_name = "triple_speed";
    log_path = "/dev/null";
    MarkCommandThread();
    ProbePopcnt();
    InitEngine();
    const std::string dir = std::filesystem::temp_directory_path() / "triple_speed";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    // KQK from the solver; KQRKR and everything below it synthetic, in runs.
    std::string error;
    TripleWriteOptions options;
    options.format = TripleFormat::DynamicLoad;
    if (!tbfixture::WriteSolvedTripleBases(dir, "KQK", options, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string synthetic = dir + "/5";
    std::filesystem::create_directories(synthetic);
    std::set<std::string> materials, names;
    Reached("KQRKR", &materials);
    for (const std::string& m : materials)
        for (int side : {White, Black}) {
            const std::string name = tbfixture::TripleNameOf(m, side);
            if (name.empty() || !names.insert(name).second) continue;
            if (!WriteTripleBase(synthetic, name, TripleWriterPositions(name), TripleValuesInRuns(2000, 11, true),
                                 options)) {
                std::fprintf(stderr, "cannot write %s\n", name.c_str());
                return 1;
            }
        }
    Position* pos = &root_position;
    std::fflush(stdout);
    TripleDirectoryOption(dir.c_str());
    std::printf("\n");
    Report("KQK, solved", pos, Positions(pos, "KQK", 20000));
    Report("KQRKR, synthetic", pos, Positions(pos, "KQRKR", 20000));
    std::filesystem::remove_all(dir);
    return 0;
}
