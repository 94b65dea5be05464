#include "board/fen.h"

#include <cstring>
#include <string>

#include "board/bitboards.h"
#include "board/make.h"
#include "board/movegen.h"

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
u8 new_game;

namespace {
constexpr int CLEARED_RECORDS = 256;  // records a set-up clears at the foot of the stack

int LetterCode(char c, int square) {
    // Bishops have separate codes for light and dark squares, so the letter alone does not settle
    // the code.
    const bool dark = (DARK_SQUARES >> square) & 1;
    switch (c) {
    case 'P': return W_PAWN;
    case 'N': return W_KNIGHT;
    case 'K': return W_KING;
    case 'B': return dark ? W_DARK : W_LIGHT;
    case 'R': return W_ROOK;
    case 'Q': return W_QUEEN;
    case 'p': return B_PAWN;
    case 'n': return B_KNIGHT;
    case 'k': return B_KING;
    case 'b': return dark ? B_DARK : B_LIGHT;
    case 'r': return B_ROOK;
    case 'q': return B_QUEEN;
    default: return -1;
    }
}

// The next blank-separated word from *cursor; at the end of the text the word stays as it was.
void NextWord(const char** cursor, std::string* word) {
    const char* c = *cursor;
    while (IsBlank(*c)) c++;
    // Leaving the word untouched means a missing field is read as a repeat of the previous one
    // unless the caller clears the word first.
    if (!*c) {
        *cursor = c;
        return;
    }
    const char* start = c;
    while (*c && !IsBlank(*c)) c++;
    word->assign(start, c);
    if (*c) c++;  // one character past the word
    *cursor = c;
}

// The rights are bits: K is 1, Q is 2, k is 4 and q is 8, so "Kkq" is 1 + 4 + 8 = 13. Letters in
// another order do not match.
const struct {
    const char* text;
    u8 rights;
} CASTLING_FIELDS[] = {
    {"KQkq", 15}, {"Qkq", 14}, {"Kkq", 13}, {"kq", 12}, {"KQq", 11}, {"Qq", 10}, {"Kq", 9}, {"q", 8},
    {"KQk", 7},   {"Qk", 6},   {"Kk", 5},   {"k", 4},   {"KQ", 3},   {"Q", 2},   {"K", 1},  {"-", 0},
};

// Leading decimal digits of a word after an optional "+", saturated at 255 (0 when there are none; a
// negative count reads as 0 too).
int Rule50Field(const std::string& word) {
    int value = 0;
    for (size_t i = !word.empty() && word[0] == '+' ? 1 : 0; i < word.size(); i++) {
        const char c = word[i];
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > 255) value = 255;
    }
    return value;
}

// En-passant square of the FEN field, or 0 when no capture on it is possible.
int EnPassantSquare(const Position* pos, const std::string& word) {
    // 0 can stand for "none" because it is a1, which is not a possible en-passant square.
    if (word == "-") return 0;
    if (word.size() < 2 || word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8')
        FenError("FEN ep %s\n", word.c_str());
    const int square = (word[0] - 'a') + 8 * (word[1] - '1');
    const int file = File(square);
    const u8* b = pos->board;
    // Only behind a pawn that has just made its double step, with a pawn of the mover beside it.
    if (pos->white_to_move) {
        // For e6 (44) the black pawn must be on e5 (36) and a white pawn on d5 (35) or f5 (37).
        // The file tests stop a6 - 9 from wrapping to h4. MakeMove likewise sets the square only
        // when an enemy pawn stands beside, so the same position gets the same key either way.
        if (Rank(square) != 5 || b[square] || b[square - 8] != B_PAWN) return 0;
        if ((file > 0 && b[square - 9] == W_PAWN) || (file < 7 && b[square - 7] == W_PAWN)) return square;
    } else {
        // The mirror case: for e3 (20) the white pawn is on e4 (28) and a black pawn on d4 (27) or
        // f4 (29).
        if (Rank(square) != 2 || b[square] || b[square + 8] != W_PAWN) return 0;
        if ((file > 0 && b[square + 7] == B_PAWN) || (file < 7 && b[square + 9] == B_PAWN)) return square;
    }
    return 0;
}

void ClearStackFoot(Position* pos) {
    memset(pos->ply_stack, 0, sizeof(PlyState) * CLEARED_RECORDS);
    // The root is the second record, which leaves a zeroed one beneath it.
    pos->ply = pos->ply_stack + 1;
}
}  // namespace

void ReadFenBoard(Position* pos, const char* text) {
    memset(pos->board, 0, sizeof pos->board);
    // FEN lists the eighth rank first, so the rank counts down while the column counts up.
    int rank = 7, column = 0;
    for (const char* c = text; *c; c++) {
        // After eight columns a slash is the one character accepted, so a man can't be written
        // past the end of the rank.
        if (column == 8 && *c != '/') FenError("FEN %s col: %d tra: %d pez: %d\n", text, column, rank, *c);
        if (*c == '/') {
            rank--;
            column = 0;
            if (rank < 0) FenError("FEN %s col: %d tra: %d\n", text, column, rank);
            continue;
        }
        if (*c >= '1' && *c <= '8') {
            column += *c - '0';
        } else {
            const int square = column + 8 * rank;
            const int code = LetterCode(*c, square);
            if (code < 0) FenError("FEN %s col:%d tra:%d pez:%d\n", text, column, rank, *c);
            pos->board[square] = static_cast<u8>(code);
            column++;
        }
        // On the last rank the loop stops once the column reaches 8, and what follows is not
        // looked at. On the other ranks a digit may overshoot, as in "54", which makes 9 columns.
        if (rank == 0) {
            if (column >= 8) break;
        } else if (column > 8) {
            FenError("FEN %s col: %d tra: %d\n", text, column, rank);
        }
    }
}

const char* ReadFen(Position* pos, const char* text) {
    const char* cursor = text;
    std::string word;

    // Placement.
    NextWord(&cursor, &word);
    ReadFenBoard(pos, word.c_str());
    ClearStackFoot(pos);
    PlyState* p = pos->ply;

    // Side to move.
    NextWord(&cursor, &word);
    // Just the first character of the field is examined.
    if (word[0] == 'w')
        pos->white_to_move = 1;
    else if (word[0] == 'b')
        pos->white_to_move = 0;
    else
        FenError("FEN wb %s\n", word.c_str());

    // Castling rights: only the sixteen canonical strings.
    NextWord(&cursor, &word);
    bool found = false;
    for (const auto& field : CASTLING_FIELDS)
        if (word == field.text) {
            p->castling = field.rights;
            found = true;
        }
    if (!found) FenError("FEN oo %s\n", word.c_str());

    // En passant.
    NextWord(&cursor, &word);
    // Needs the board and white_to_move from the earlier fields.
    p->ep_square = static_cast<u8>(EnPassantSquare(pos, word));

    // Halfmove clock, then the fullmove number (ignored); missing counts read as 0.
    word.clear();
    // The word was cleared because NextWord would otherwise leave the en-passant field in it, and
    // its digits could be taken for a count.
    NextWord(&cursor, &word);
    p->rule50 = static_cast<u8>(Rule50Field(word));
    // Read to move the cursor past the field; the value is not used.
    NextWord(&cursor, &word);

    InitPosition(pos);
    return cursor;
}

char* MoveNotation(u32 move, char* buffer) {
    if (!(move & ENTRY_MOVE_BITS)) {
        strcpy(buffer, "NULL");
        return buffer;
    }
    const int from = MoveFrom(move), to = MoveTo(move);
    buffer[0] = static_cast<char>('a' + File(from));
    buffer[1] = static_cast<char>('1' + Rank(from));
    buffer[2] = static_cast<char>('a' + File(to));
    buffer[3] = static_cast<char>('1' + Rank(to));
    buffer[4] = 0;
    if (IsPromotion(move)) {
        // The digits pad indexes 0 to 3, so that kinds 4 to 7 pick n, b, r and q.
        buffer[4] = "0123nbrq"[MoveKind(move)];
        buffer[5] = 0;
    }
    return buffer;
}

Move CompleteMove(Position* pos, u32 move) {
    if (!move) return 0;
    const int from = MoveFrom(move), to = MoveTo(move);
    const int man = pos->board[from];
    // An ordinary king move changes the square number by 1, 7, 8 or 9, so a difference of 2
    // identifies castling: e1 (4) to g1 (6).
    if ((man == W_KING || man == B_KING) && (to - from == 2 || to - from == -2)) move |= KIND_CASTLE << 12;
    // The test of to keeps a move to a1 from matching an ep_square of 0. A pawn can't get here by
    // a straight push, because the pawn to be taken stands directly in the way.
    if (to && to == pos->ply->ep_square && (man == W_PAWN || man == B_PAWN)) move |= KIND_EP << 12;
    return static_cast<Move>(move);
}

namespace {
bool IsFile(char c) { return c >= 'a' && c <= 'h'; }
bool IsRankDigit(char c) { return c >= '1' && c <= '8'; }
int PromotionKind(char c) {
    switch (c) {
    case 'n': return KIND_PROMO_N;
    case 'b': return KIND_PROMO_B;
    case 'r': return KIND_PROMO_R;
    case 'q': return KIND_PROMO_Q;
    default: return 0;
    }
}
}  // namespace

// A move text is [a-h][1-8][a-h][1-8] with an optional promotion letter, ended by a blank or the end.
Move TextToMove(Position* pos, const char* text) {
    // Even positions hold file letters and odd ones rank digits. Stopping at the first mismatch
    // also keeps the loop from reading past the terminator of a short text.
    for (int i = 0; i < 4; i++)
        if (!text[i] || !(i & 1 ? IsRankDigit(text[i]) : IsFile(text[i]))) return 0;
    int length = 4;
    int kind = 0;
    if (text[4] && !IsBlank(text[4])) {
        kind = PromotionKind(text[4]);
        if (!kind) return 0;
        length = 5;
    }
    // Rejects trailing characters, such as a sixth letter after the promotion piece.
    if (text[length] && !IsBlank(text[length])) return 0;
    const int from = (text[0] - 'a') + 8 * (text[1] - '1');
    const int to = (text[2] - 'a') + 8 * (text[3] - '1');
    // "e2e4" gives from 12 and to 28. Whether the move is legal is not checked here.
    return static_cast<Move>(CompleteMove(pos, MakeMoveWord(from, to)) | kind << 12);
}

void SetStartPosition(Position* pos) {
    // The start position on a fresh stack foot.
    memset(pos->board, 0, sizeof pos->board);
    ClearStackFoot(pos);
    pos->white_to_move = 1;
    pos->height = 0;
    PlyState* p = pos->ply;
    p->castling = CASTLE_WK | CASTLE_WQ | CASTLE_BK | CASTLE_BQ;
    p->ep_square = 0;
    p->rule50 = 0;
    static const u8 BACK_RANK[8] = {W_ROOK, W_KNIGHT, W_DARK, W_QUEEN, W_KING, W_LIGHT, W_KNIGHT, W_ROOK};
    for (int f = 0; f < 8; f++) {
        pos->board[f] = BACK_RANK[f];
        pos->board[8 + f] = W_PAWN;
        pos->board[48 + f] = B_PAWN;
        // Black's back rank mirrors White's, bishops swapping square colours.
        int code = BACK_RANK[f] + 8;
        if (code == B_DARK)
            code = B_LIGHT;
        else if (code == B_LIGHT)
            code = B_DARK;
        pos->board[56 + f] = static_cast<u8>(code);
    }

    // Empties the key stack, so positions from an earlier game can't count as repetitions.
    pos->key_count = 0;
    InitPosition(pos);
}
