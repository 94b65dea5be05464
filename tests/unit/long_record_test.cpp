// The game record the position command keeps: however many moves it is given, the record leaves the
// records a search or a lookup grows into free above it, and it still holds the reversible moves that
// the repetition history reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/support.h"
#include "board/fen.h"
#include "control/position_command.h"

TEST(GameRecord, LongRecordsLeaveTheSearchRecordsFreeAndKeepTheirLastMoves) {
    static const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    Position* pos = &root_position;
    int highest = 0;
    for (int n : {1, 255, 256, 1789, 1790, 1791, 1792, 3325, 3326, 3327, 4861, 4862, 4863, 20000}) {
        std::vector<std::string> moves;
        std::string command = "startpos moves";
        for (int i = 0; i < n; i++) {
            moves.push_back(cycle[i % 4]);
            command += std::string(" ") + cycle[i % 4];
        }
        Captured([&] { PositionCommand(pos, command.data()); });
        const int top = static_cast<int>(pos->ply - pos->ply_stack);
        highest = std::max(highest, top);
        EXPECT_LE(top + SEARCH_PLIES, PLY_STACK_SIZE) << n;
        // The reversible run (here the whole game, saturated at 255) is still on the stack, move by move.
        const int back = std::min<int>(pos->ply->rule50, n);
        EXPECT_EQ(back, std::min(n, 255)) << n;
        ASSERT_GE(top - back, 1) << n;
        for (int i = 0; i < back; i++) ASSERT_EQ(Text(pos->ply[-i].move), moves[n - 1 - i]) << n << " record " << i;
    }
    // The record does reach the highest place it may take.
    EXPECT_EQ(highest + SEARCH_PLIES + 1, PLY_STACK_SIZE);
}
