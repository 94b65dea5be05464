// Making and undoing moves, and the null move.
#pragma once

#include "board/position.h"

extern const u8 castle_mask[64];       // rights kept when a move leaves or enters the square
extern const u8 promotion_piece[16];   // piece code by promotion kind; Black's at kind + 8
extern const u64 ep_neighbours[2][8];  // squares beside a double step's destination, by colour and file
// White's counted makes since the last poll. Each thread counts its own, so threads that search without
// the clock (the MonteCarlo workers) share no counter with the searching one.
u64 NodePollCount();
void ResetNodePollCount();
// Called every CLOCK_CHECK_INTERVAL counted White makes; the control layer sets it at start-up to its
// single-thread clock check (it may end the search by a jump). Until then it does nothing.
using PollHook = void (*)(Position*);
extern PollHook poll_hook;
constexpr u64 CLOCK_CHECK_INTERVAL = 4096;

// Counted makes: MakeWhite may call the clock check, which can end the search by a jump.
void MakeWhite(Position* pos, u32 move);
void MakeBlack(Position* pos, u32 move);
// Uncounted make for the side to move; never reaches the clock check.
void Make(Position* pos, u32 move);
void UndoWhite(Position* pos, u32 move);
void UndoBlack(Position* pos, u32 move);
// Takes back the move that led to the current position.
void Undo(Position* pos, u32 move);
void MakeNull(Position* pos);
void UndoNull(Position* pos);
