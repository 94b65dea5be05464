// Stand-ins for board routines not built yet; each goes when its real routine lands.
#include <cstdio>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/see.h"
#include "board/setup.h"

u8 position_valid;
u8 new_game;
u64 node_poll_count;

void PositionCommand(Position*, char*) {}
void NewGame(Position*, int) {}
void InitCaptureValues() {}
char* MoveNotation(u32 move, char* buffer) {
    if (!move) {
        snprintf(buffer, 8, "NULL");
        return buffer;
    }
    snprintf(buffer, 8, "%c%c%c%c", 'a' + MoveFrom(move) % 8, '1' + MoveFrom(move) / 8, 'a' + MoveTo(move) % 8,
             '1' + MoveTo(move) / 8);
    return buffer;
}

void InitPosition(Position*) {}
void AttackInfo(Position*) {}
void MakeWhite(Position*, u32) {}
void MakeBlack(Position*, u32) {}
void Make(Position*, u32) {}
void UndoWhite(Position*, u32) {}
void UndoBlack(Position*, u32) {}
void Undo(Position*, u32) {}
void MakeNull(Position*) {}
void UndoNull(Position*) {}

u32* GenCapturesWhite(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenCapturesBlack(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenCaptures(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenQuietWhite(Position*, u32* list) { *list = 0; return list; }
u32* GenQuietBlack(Position*, u32* list) { *list = 0; return list; }
u32* GenQuiet(Position*, u32* list) { *list = 0; return list; }
u32* GenEvasionsWhite(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenEvasionsBlack(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenEvasions(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenChecksWhite(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenChecksBlack(Position*, u32* list, u64) { *list = 0; return list; }
u32* GenGainWhite(Position*, u32* list, int) { *list = 0; return list; }
u32* GenGainBlack(Position*, u32* list, int) { *list = 0; return list; }

u32 NextMoveWhite(Position*, MovePicker*) { return 0; }
u32 NextMoveBlack(Position*, MovePicker*) { return 0; }
int PseudoLegalWhite(Position*, u32) { return 0; }
int PseudoLegalBlack(Position*, u32) { return 0; }
int SeeWhite(Position*, u32) { return 1; }
int SeeBlack(Position*, u32) { return 1; }
