// Triple-base fixtures from the solver.
#include "tests/tbmaker/triple_fixtures.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "board/position.h"
#include "tablebases/index.h"
#include "tablebases/registry.h"

namespace tbfixture {

void ClearRegistries() {
    TripleUnloadAll();
    for (i32& entry : total_lookup) entry = -1;
    total_count = 0;
}

// Takes the slot at triple_count and gives it the identity map 0, 1, 2, 3, so a rank reads back as
// the same value. Byte 1 must be nonzero, because zero there marks a constant base.
TripleBase* RegisterTriple(const std::string& name) {
    TripleBase* base = &triple_registry[triple_count];
    if (!TripleRegisterEntry(base, name.c_str())) return nullptr;
    const u8 ranks[4] = {0, TRIPLE_WIN, TRIPLE_DRAW, TRIPLE_LOSS};
    std::memcpy(base->value_map, ranks, 4);
    return base;
}

// Expects men[0] to be the white king and men[1] the black one. Both arrays are cleared first
// because SolvedTripleValues reuses one Position for all its placements.
void PlaceMen(const tbmaker::Placement& p, Position* pos) {
    std::memset(pos->board, 0, sizeof pos->board);
    std::memset(pos->bitboards, 0, sizeof pos->bitboards);
    for (int i = 0; i < p.count; i++) {
        pos->board[p.men[i].square] = u8(p.men[i].piece);
        pos->bitboards[p.men[i].piece] |= 1ULL << p.men[i].square;
        pos->bitboards[p.men[i].piece < 8 ? WHITE_MEN : BLACK_MEN] |= 1ULL << p.men[i].square;
        pos->bitboards[ALL_MEN] |= 1ULL << p.men[i].square;
    }
    pos->white_king = u8(p.men[0].square);
    pos->black_king = u8(p.men[1].square);
    pos->white_to_move = p.side == White;
}

bool TripleIndexOf(const Position* pos, TablebasePieces* pieces, int* registry_index, u64* position_index) {
    pieces->pair_choice = BlockedPairFirstChoice(pos);
    // TripleIndex runs only once the men are collected. A failure of either call moves on to the
    // next pair choice, and the outputs count only when the result is true.
    while (!TablebaseCollectPieces(pos, pieces) || !TripleIndex(pieces, registry_index, position_index))
        if (!BlockedPairNextChoice(pieces)) return false;
    return true;
}

std::string TripleNameOf(const std::string& material, int side) {
    // The search starts at 1 to skip White's king: KQKR gives second = 2, white "Q" and black "R",
    // hence "Qr" or "Rq".
    const size_t second = material.find('K', 1);
    std::string white = material.substr(1, second - 1), black = material.substr(second + 1);
    std::string& upper = side == White ? white : black;
    std::string& lower = side == White ? black : white;
    std::string name;
    for (char c : upper) name += char(std::toupper(c));
    for (char c : lower) name += char(std::tolower(c));
    return name;
}

std::vector<std::string> ReachedMaterials(const std::string& material) {
    std::vector<std::string> out;
    for (const std::string& m : tbmaker::Solve(material)->Materials())
        if (m.size() > 2) out.push_back(m);
    return out;
}

std::vector<u8> SolvedTripleValues(const tbmaker::Solution& solution, const std::string& material, int side,
                                   const std::string& name) {
    // With the registry emptied first, only the base registered below can take a placement. A
    // refused name returns an empty vector.
    TripleUnloadAll();
    std::vector<u8> values;
    const TripleBase* base = RegisterTriple(name.empty() ? TripleNameOf(material, side) : name);
    if (!base) return values;
    // Zero marks an index not yet filled, as stored values run from 1 to 3.
    values.assign(base->positions, 0);

    std::unique_ptr<Position> holder(new Position());
    Position* pos = holder.get();
    tbmaker::ForEachPlacement(material, [&](const tbmaker::Placement& p) {
        if (p.side != side) return;
        PlaceMen(p, pos);
        TablebasePieces pieces;
        int registry_index;
        u64 x;
        if (!TripleIndexOf(pos, &pieces, &registry_index, &x)) return;
        values[x] = u8(tbmaker::TripleValue(solution.Probe(p)));
    });
    TripleUnloadAll();
    // Gaps take their neighbour's value, so that runs stay long.
    u8 last = 0;
    // Indices before the first filled one have no predecessor, so they take that first value: 0 0
    // 3 0 1 becomes 3 3 3 3 1. A table with no filled index becomes all draws.
    for (u8 v : values)
        if (v) {
            last = v;
            break;
        }
    for (u8& v : values) {
        if (!v) v = last ? last : TRIPLE_DRAW;
        last = v;
    }
    return values;
}

// error must not be null, since a failed write stores its reason there. Bases written before the
// failure stay on disk, and their layouts stay in the list.
bool WriteSolvedTripleBases(const std::string& dir, const std::string& material, const TripleWriteOptions& options,
                            std::string* error, std::vector<TripleFileLayout>* layouts) {
    const auto solution = tbmaker::Solve(material);
    for (const std::string& m : ReachedMaterials(material))
        for (int side : {White, Black}) {
            const std::string name = TripleNameOf(m, side);
            std::vector<u8> values = SolvedTripleValues(*solution, m, side);
            TripleFileLayout layout;
            // The size is read before the call because values is moved from in the same argument
            // list, whose evaluation order is unspecified.
            const u64 positions = values.size();
            if (!WriteTripleBase(dir, name, positions, TripleValuesFromVector(std::move(values)), options, &layout)) {
                *error = name + ": " + layout.error;
                return false;
            }
            if (layouts) layouts->push_back(layout);
        }
    return true;
}

}  // namespace tbfixture
