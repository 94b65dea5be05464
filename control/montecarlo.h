// MonteCarlo analysis (analysis builds): worker threads play many fast games from the current
// position, each from a random root move, and report each game's result.
#pragma once

#include <vector>

#include "board/position.h"
#include "platform/platform.h"

constexpr int MONTECARLO_ROOT_MOVES = 256;
constexpr int MONTECARLO_RECORD_MOVES = 1024;  // game moves kept per worker for the verbose line

struct MonteCarloSetup {
    i32 depth;     // plies of each fixed-depth search
    i32 length;    // most plies of a game
    i32 max, min;  // a game ends beyond these (centipawns, view of the side to move at the root)
    i32 cpus;      // worker threads
    i32 vlength;   // game moves shown per verbose result line
    u8 verbose;
    std::vector<u16> given_moves;  // the words after "moves", as read (0 for a word that is no move text)
    u16 root_moves[MONTECARLO_ROOT_MOVES];
    i32 root_count;
    Lock start_lock;   // the started-worker counter and the result lines
    Lock random_lock;  // the shared random generator
    Position* master;
    Position* workers[MAX_THREADS];
    u16 record[MAX_THREADS][MONTECARLO_RECORD_MOVES];
    i32 record_count[MAX_THREADS];
};

// Set by the benchmark: an analysis then also ends after this many microseconds (0: only on input).
extern i64 montecarlo_time_limit;

// arguments: the text after "montecarlo " on the go line.
void MonteCarlo(Position* pos, char* arguments);
// The words of the go line into the setup (the root moves as given, not yet checked).
void MonteCarloParse(Position* pos, const char* arguments, MonteCarloSetup* setup);
// The legal root moves: the given words that name one, or every move of the position; each once, at most
// MONTECARLO_ROOT_MOVES.
void MonteCarloRootMoves(Position* pos, MonteCarloSetup* setup);
