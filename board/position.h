// The position record and its per-ply state.
#pragma once

#include <atomic>
#include <cstddef>

#include "board/types.h"
#include "platform/platform.h"

constexpr int PLY_STACK_SIZE = 2048;  // records of a Position's own state stack
constexpr int SEARCH_PLIES = 256;     // records a search clears and uses
// Keys of the game's reversible plies (the 50-move count saturates at 255) plus a search line.
constexpr int KEY_STACK_SIZE = 1024;
constexpr int MAX_THREADS = 12;

struct PlyState {
    // Copied forward by make, then changed.
    u64 key;
    u64 pawn_key;
    u32 material;
    i32 pst;
    u8 age;
    u8 castling;
    u8 rule50;
    u8 ep_square;
    u8 captured;
    u8 pad0[3];
    // Written before they are read.
    u64 attacks_white;
    u64 attacks_black;
    u64 blockers_white;
    u64 blockers_black;
    i32 eval;
    i32 positional;
    u16 killer1;
    u16 killer2;
    u16 move;
    u8 eval_exact;
    u8 lazy_count;
    u8 saved_material_flags;
    u8 material_flags;
    u8 pad1[6];
    u64 checkers_white;
    u64 checkers_black;
    u8 pad2[24];
};
static_assert(sizeof(PlyState) == 128, "PlyState is 128 bytes");
// The part make copies forward.
constexpr int PLY_COPY_BYTES = 32;

// Cache-line aligned: thread slots of different threads share no line.
struct alignas(64) Position {
    // Plain block copied as one unit (board through height).
    u8 board[64];
    u64 bitboards[17];
    u8 xray_white[64];
    u8 xray_black[64];
    u8 white_to_move;
    u8 white_king;
    u8 black_king;
    u8 height;

    PlyState* ply;
    PlyState* ply_stack;  // PLY_STACK_SIZE records
    u64 key_stack[KEY_STACK_SIZE];
    i64 key_count;
    u64 nodes;
    u64 tb_hits;

    // Parallel search: the stop byte is written by other threads, so it is kept off the line of the node
    // counters. The links of a slot (its split, master and workers) are the parallel search's own.
    alignas(64) u8 thread_index;
    u8 slot_index;
    std::atomic<u8> stop;  // polled by every node of this position's search
};

// Bytes from board through height, the block the slot and game copies take.
constexpr size_t POSITION_PLAIN_BYTES = offsetof(Position, height) + 1;

// The root position the command loop works on.
extern Position root_position;

inline u64 Men(const Position* pos, int code) { return pos->bitboards[code]; }
