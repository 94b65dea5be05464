// Material-name forms and their conversions.
#include "tablebases/names.h"

#include <cstring>

namespace {

constexpr int NAME_TEXT = TB_NAME_BYTES - 1;  // characters a buffer holds before its terminator

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
char Upper(char c) { return IsLower(c) ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return IsUpper(c) ? char(c - 'A' + 'a') : c; }
bool IsKing(char c) { return c == 'K' || c == 'k'; }

// The input text, cut at the buffer's capacity.
struct NameText {
    char text[TB_NAME_BYTES] = {};
    int length = 0;
    explicit NameText(const char* name) {
        while (length < NAME_TEXT && name[length]) {
            text[length] = name[length];
            length++;
        }
    }
};

// Builds a result, refusing (emptying) it once it would overflow the buffer.
struct NameResult {
    char text[TB_NAME_BYTES] = {};
    int length = 0;
    bool overflow = false;
    void Add(char c) {
        if (length == NAME_TEXT)
            overflow = true;
        else
            text[length++] = c;
    }
    void Store(char* name) const {
        if (overflow)
            std::memset(name, 0, TB_NAME_BYTES);
        else
            std::memcpy(name, text, TB_NAME_BYTES);
    }
};

}  // namespace

bool TbLetterInfo(char letter, TbLetter* out) {
    // Upper case is the side to move; lower case adds TB_OTHER to the code.
    const bool other = IsLower(letter);
    const u8 add = other ? TB_OTHER : 0;
    switch (Upper(letter)) {
    case 'Q': *out = {u8(TB_QUEEN + add), 64, TB_NO_CLASS, LETTER_PLAIN}; return true;
    case 'R': *out = {u8(TB_ROOK + add), 64, TB_NO_CLASS, LETTER_PLAIN}; return true;
    case 'B': *out = {u8(TB_BISHOP + add), 64, TB_NO_CLASS, LETTER_PLAIN}; return true;
    case 'N': *out = {u8(TB_KNIGHT + add), 64, TB_NO_CLASS, LETTER_PLAIN}; return true;
    case 'P': *out = {u8(TB_PAWN + add), 48, TB_NO_CLASS, LETTER_PLAIN}; return true;
    case 'E': *out = {u8(TB_PAWN + add), 12, 3, LETTER_FILE_CLASS}; return true;
    case 'F': *out = {u8(TB_PAWN + add), 12, 2, LETTER_FILE_CLASS}; return true;
    case 'G': *out = {u8(TB_PAWN + add), 12, 1, LETTER_FILE_CLASS}; return true;
    case 'H': *out = {u8(TB_PAWN + add), 12, 0, LETTER_FILE_CLASS}; return true;
    case 'I': *out = {u8(TB_PAWN + add), 12, 0, other ? LETTER_PARITY_LOWER : LETTER_PARITY_UPPER}; return true;
    case 'J': *out = {u8(TB_PAWN + add), 12, 1, other ? LETTER_PARITY_LOWER : LETTER_PARITY_UPPER}; return true;
    default: break;
    }
    // The blocked pair belongs to both sides: upper case only.
    switch (letter) {
    case 'Z': *out = {TB_PAIR, 40, TB_NO_CLASS, LETTER_PLAIN}; return true;
    case 'U': *out = {TB_PAIR, 10, 3, LETTER_FILE_CLASS}; return true;
    case 'V': *out = {TB_PAIR, 10, 2, LETTER_FILE_CLASS}; return true;
    case 'W': *out = {TB_PAIR, 10, 1, LETTER_FILE_CLASS}; return true;
    case 'X': *out = {TB_PAIR, 10, 0, LETTER_FILE_CLASS}; return true;
    default: return false;
    }
}

void TripleNameCompact(char* name) {
    // K, then one (w|b, letter) pair per man.
    NameText in(name);
    NameResult out;
    for (int i = 1; i + 1 < in.length; i += 2) {
        const char letter = in.text[i + 1];
        out.Add(in.text[i] == 'w' ? Upper(letter) : letter);
    }
    out.Store(name);
}

void TripleNameLong(char* name) {
    NameText in(name);
    NameResult out;
    out.Add('K');
    for (int i = 0; i < in.length; i++) {
        const char letter = in.text[i];
        out.Add(IsUpper(letter) ? 'w' : 'b');
        out.Add(Lower(letter));
    }
    out.Store(name);
}

void NameDropKings(char* name) {
    NameText in(name);
    NameResult out;
    int kings = 0;
    for (int i = 0; i < in.length; i++) {
        const char c = in.text[i];
        if (kings < 2 && IsKing(c)) {
            kings++;
            continue;
        }
        // Letters after the second king are the other side's; a third king stays and is refused later.
        out.Add(kings < 2 ? Upper(c) : Lower(c));
    }
    out.Store(name);
}

void NameWithKings(char* name) {
    NameText in(name);
    NameResult out;
    int i = 0;
    out.Add('K');
    for (; i < in.length && IsUpper(in.text[i]); i++) out.Add(in.text[i]);
    out.Add('K');
    for (; i < in.length; i++) out.Add(Upper(in.text[i]));
    out.Store(name);
}

void NameToFileForm(const char* name, char* out) {
    NameText in(name);
    std::memcpy(out, in.text, TB_NAME_BYTES);
    if (IsKing(out[0])) NameDropKings(out);
    NameWithKings(out);
}
