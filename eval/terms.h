// The terms of the full evaluation: piece walk, king safety, threats and passed pawns.
#pragma once

#include "board/position.h"
#include "eval/pawns.h"

// Options StaticWeighting, MobilityWeighting and KingSafetyWeighting, in 1/1024.
extern int static_weighting;
extern int mobility_weighting;
extern int king_safety_weighting;

// What the piece walk hands to the whole-board terms.
struct TermWork {
    i32 accumulator;   // packed, White view
    i32 mobility;      // packed, White view, weighted later
    i32 white_attack;  // attackers of the Black king zone * 65536 + their weights
    i32 black_attack;
    int white_threats;
    int black_threats;
    u64 zone_w;  // king steps of the White king
    u64 zone_b;
};

// Fills the attack maps, checkers and blockers of the current PlyState and returns the packed
// accumulator of every term but material; entry must be valid.
i32 EvaluateTerms(Position* pos, const PawnHashEntry* entry);

void PieceTerms(Position* pos, const PawnHashEntry* entry, TermWork* work);
void KingTerms(Position* pos, const PawnHashEntry* entry, TermWork* work);
