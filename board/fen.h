// FEN, move text and the start position.
#pragma once

#include "board/position.h"
#include "board/setup.h"

extern const char* const START_FEN;
extern u8 new_game;  // set by a new game, cleared when the next search starts

// Fills board from a placement field (the text ends at its terminator).
void ReadFenBoard(Position* pos, const char* text);
// Reads a FEN, sets up the root record and validates; returns the text after the sixth field.
const char* ReadFen(Position* pos, const char* text);
// Writes the move as coordinate text ("NULL" for 0); returns buffer (room for 6 characters).
char* MoveNotation(u32 move, char* buffer);
// Reads a coordinate move; 0 when the text is not a move text.
Move TextToMove(Position* pos, const char* text);
// Adds the castling or en-passant kind to a from/to word.
Move CompleteMove(Position* pos, u32 move);
// The start position on a fresh stack foot (the search's NewGame adds the new game's table clears).
void SetStartPosition(Position* pos);
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
