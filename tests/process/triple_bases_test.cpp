// The triple bases in the real program: registration through the option, "triple-lookup", and a won
// ending played with the bases loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// Solved KQK bases, written once for all tests of the program.
const std::string& KqkDirectory() {
    static const std::string dir = [] {
        const std::string d = MakeTempDir();
        const std::string command = std::string(TRIPLE_FIXTURE_PATH) + " " + d + " KQK >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return d;
    }();
    return dir;
}

void Load(EngineProcess& engine, const std::string& dir) {
    engine.Send("setoption name KaltoTripleBaseDirectory value " + dir + "\nisready\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("readyok", &lines));
    bool summary = false;
    for (const std::string& l : lines) summary |= l.rfind("info string 2 KaltoTripleBases (", 0) == 0;
    EXPECT_TRUE(summary);
}

int Lookup(EngineProcess& engine, const std::string& fen) {
    engine.Send("position fen " + fen + "\ntriple-lookup\n");
    std::string line;
    for (;;) {
        if (!engine.ReadLine(&line)) return -1000;
        if (line.rfind("KaltoTripleValue ", 0) == 0) return std::stoi(line.substr(17));
    }
}

TEST(TripleBases, LookupGivesTheValueForTheSideToMove) {
    EngineProcess engine;
    Load(engine, KqkDirectory());
    const struct {
        const char* fen;
        int value;
    } cases[] = {
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", 1},  {"k7/8/1K6/8/8/8/8/6Q1 b - - 0 1", -1},
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", -1},  // mated
        {"k7/1Q6/8/8/8/8/8/7K b - - 0 1", 0},    // Kxb7
        {"k7/8/1QK5/8/8/8/8/8 b - - 0 1", 0},    // stalemate
        {"k7/8/8/8/8/8/8/KR6 w - - 0 1", -100},  // no base
    };
    for (const auto& c : cases) EXPECT_EQ(Lookup(engine, c.fen), c.value) << c.fen;
    engine.Send("setoption name UnloadAllKaltoTripleBases\n");
    EXPECT_EQ(Lookup(engine, cases[0].fen), -100);
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// With only win, draw and loss known the engine need not find the mate, but it never lets the win go:
// every position of a game it plays against itself keeps its value until the mate, and the bases are
// probed.
TEST(TripleBases, AWonEndingKeepsItsResult) {
    EngineProcess engine;
    Load(engine, KqkDirectory());
    const std::string start = "8/8/8/4k3/8/3K4/8/1Q6 w - - 0 1";
    std::string moves;
    bool probed = false;
    for (int ply = 0; ply < 30; ply++) {
        const std::string position = start + (moves.empty() ? "" : " moves" + moves);
        ASSERT_EQ(Lookup(engine, position), ply % 2 ? -1 : 1) << moves;
        engine.Send("position fen " + position + "\ngo depth 8\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 60000, true));
        for (const std::string& l : lines) probed |= l.find(" tbhits ") != std::string::npos;
        if (lines.back() == "bestmove NULL") {  // only the losing side may be left without a move: mated
            ASSERT_EQ(ply % 2, 1) << moves;
            break;
        }
        std::string best, ponder;
        ASSERT_TRUE(ParseBestMove(lines.back(), &best, &ponder)) << lines.back();
        moves += " " + best;
    }
    EXPECT_TRUE(probed);
    // The losing side takes a queen left en prise: the draw.
    engine.Send("position fen k7/1Q6/8/8/8/8/8/7K b - - 0 1\ngo depth 8\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 60000, true));
    EXPECT_EQ(lines.back().rfind("bestmove a8b7 ", 0), 0u) << lines.back();
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

}  // namespace
