// Positions with a forced mate, their mate distance in moves and a search depth that finds it.
// The distances are proven by a full-width search in tests/unit/mate_suite_test.cpp.
#pragma once

struct MateFixture {
    const char* fen;
    int moves;
    int depth;
};

inline constexpr MateFixture kMateFixtures[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1, 6},  // back rank
    {"6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", 1, 6},  // smothered
    {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2, 8},    // rook ladder
    {"1k6/8/2K5/8/8/8/8/7R w - - 0 1", 2, 8},     // rook and king
    {"3k4/8/8/2K5/8/8/8/7R w - - 0 1", 3, 12},   {"1k6/8/3K4/8/8/8/8/7R w - - 0 1", 3, 12},
    {"k7/8/8/8/8/2K5/8/6Q1 w - - 0 1", 5, 14},  // queen and king
    {"2k5/8/8/8/8/2K5/8/6Q1 w - - 0 1", 5, 14},
};
