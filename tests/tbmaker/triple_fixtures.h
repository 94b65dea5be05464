// Triple-base fixtures from the solver: the values of every position index of a solved ending, and the
// files of an ending with every ending its captures and promotions reach. Test-only.
#pragma once

#include <string>
#include <vector>

#include "board/types.h"
#include "tablebases/index.h"
#include "tablebases/registry.h"
#include "tests/tbmaker/maker.h"
#include "tests/tbmaker/triple_writer.h"

namespace tbfixture {

// Both registries emptied (triple bases unloaded, total lookups cleared).
void ClearRegistries();

// Registers the triple base of that compact name with a value map that is not a constant base; null
// when the registry refuses the name.
TripleBase* RegisterTriple(const std::string& name);

// The men of the placement on pos (board, bitboards, kings, side to move; no state record): what the
// index routines read.
void PlaceMen(const tbmaker::Placement& p, Position* pos);

// The triple index of pos with its men collected into *pieces, trying the blocked-pair choices in their
// order until a registered base takes one; false when none does.
bool TripleIndexOf(const Position* pos, TablebasePieces* pieces, int* registry_index, u64* position_index);

// Compact triple name of a material ("KQKR") with a side to move: that side's letters in upper case
// first ("Qr" for White, "Rq" for Black); empty for two bare kings.
std::string TripleNameOf(const std::string& material, int side);

// Stored value (1-3) of every position index of the base of material with side to move, from the
// solution (which must have reached the material); indices no legal placement has take the value of the
// index before them. name: a file-class member of that base ("H" for KPK), whose placements alone are
// indexed; empty for the base itself. Uses the engine's registry for the index: it must be empty and is
// left empty.
std::vector<u8> SolvedTripleValues(const tbmaker::Solution& solution, const std::string& material, int side,
                                   const std::string& name = std::string());

// Writes, for material and every material its captures and promotions reach, the bases of both sides
// to move in the format of options; false with *error on a failed write.
bool WriteSolvedTripleBases(const std::string& dir, const std::string& material, const TripleWriteOptions& options,
                            std::string* error, std::vector<TripleFileLayout>* layouts = nullptr);

// Materials (as the solver names them) that captures and promotions reach from material, itself included,
// bare kings left out.
std::vector<std::string> ReachedMaterials(const std::string& material);

}  // namespace tbfixture
