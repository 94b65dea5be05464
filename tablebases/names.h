// Material names of the tablebases: the name forms, their conversions and the letters' slot data.
#pragma once

#include "board/types.h"

// Every conversion works in place on a buffer of at least this many bytes and zero-pads its result.
constexpr int TB_NAME_BYTES = 10;
// Letters (non-king men) a name may hold: one per slot.
constexpr int TB_SLOTS = 4;
constexpr u8 TB_NO_CLASS = 255;

// Tablebase codes: board piece codes with both bishops folded to 4 (12) and 8 for a blocked pawn pair.
constexpr u8 TB_PAWN = 1, TB_KNIGHT = 2, TB_BISHOP = 4, TB_ROOK = 6, TB_QUEEN = 7;
constexpr u8 TB_PAIR = 8;
constexpr u8 TB_OTHER = 8;  // added to a side-to-move code for the other side's man
inline bool TbIsPawnCode(int code) { return code == TB_PAWN || code == TB_PAIR || code == TB_PAWN + TB_OTHER; }
// Colour flip of a code: 1-7 and 9-15 swap, 0 and 8 stay.
inline int TbFlipCode(int code) { return (code & 7) ? code ^ TB_OTHER : code; }

enum LetterKind : u8 { LETTER_PLAIN, LETTER_FILE_CLASS, LETTER_PARITY_UPPER, LETTER_PARITY_LOWER };

// What a name letter puts into its slot.
struct TbLetter {
    u8 code;
    u8 factor;  // squares of the slot before file classes and like men are applied
    u8 cls;     // file class (E-H, e-h, U-X: 3..0; I/J and i/j: 0/1), else TB_NO_CLASS
    LetterKind kind;
};
// False for a letter that names no man (K included).
bool TbLetterInfo(char letter, TbLetter* out);

// Long triple form (Kwqbr) to compact (Qr).
void TripleNameCompact(char* name);
// Compact (Qr) to long triple form (Kwqbr); empty when the result would not fit.
void TripleNameLong(char* name);
// A name with kings in either case (KQRkr, KQRKR) to compact (QRr).
void NameDropKings(char* name);
// Compact (QRr) to with-kings form (KQRKR); empty when the result would not fit.
void NameWithKings(char* name);
// Copies name into out (TB_NAME_BYTES) in with-kings form, making a name with kings compact first.
void NameToFileForm(const char* name, char* out);
