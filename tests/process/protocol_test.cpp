// The protocol as a hostile interface drives it: roots left empty, lines in pieces, lines that are too
// long, moves into check and searchmoves lists with junk in them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

struct SearchOutput {
    std::vector<std::string> lines;  // up to and including "bestmove"
    std::string best;
};

// Sends the lines and reads one search to its end: its "bestmove", then, in parallel mode, the
// "complete-search" after it, and an "isready" answered with no second "bestmove" before it.
SearchOutput Search(EngineProcess& engine, const std::string& commands, bool parallel) {
    SearchOutput out;
    engine.Send(commands);
    out.best = EndOfSearch(engine, parallel, &out.lines, commands);
    return out;
}

// The first move of every "info multipv" line.
std::set<std::string> PvFirstMoves(const std::vector<std::string>& lines) {
    std::set<std::string> moves;
    for (const std::string& line : lines) {
        if (!StartsWith(line, "info multipv")) continue;
        const size_t at = line.find(" pv ");
        if (at != std::string::npos) moves.insert(line.substr(at + 4, line.find(' ', at + 4) - at - 4));
    }
    return moves;
}

const char* const kModes[] = {"true", "false"};  // TitanicMode: parallel, single thread
const std::string kBareKings = "position fen 5k2/8/5K2/8/8/8/8/8 w - - 0 1\n";
const std::set<std::string> kBareKingMoves = {"f6e5", "f6f5", "f6g5", "f6e6", "f6g6"};

// "position startpos moves" and count knight moves that bring the start position back every four.
std::string KnightShuffle(int count) {
    static const char* const cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string line = "position startpos moves";
    for (int i = 0; i < count; i++) line += std::string(" ") + cycle[i % 4];
    return line;
}

}  // namespace

TEST(Protocol, EverySearchStartsFromACleanRoot) {
    for (const char* titanic : kModes) {
        const bool parallel = std::string(titanic) == "true";
        EngineProcess engine;
        engine.Send(std::string("setoption name TitanicMode value ") + titanic + "\n");
        engine.Send("setoption name MultiPV value 3\n");
        Ready(engine);
        SearchOutput first = Search(engine, "position fen 8/P7/8/8/8/8/7p/K6k w - - 0 1\ngo depth 3\n", parallel);
        EXPECT_EQ(first.best, "a7a8q");
        // No move of the list is legal: the list restricts nothing.
        SearchOutput none = Search(engine, kBareKings + "go depth 3 searchmoves a1a2\n", parallel);
        EXPECT_TRUE(kBareKingMoves.count(none.best)) << titanic << " " << none.best;
        SearchOutput again = Search(engine, "go depth 3\n", parallel);
        EXPECT_TRUE(kBareKingMoves.count(again.best)) << titanic << " " << again.best;
        for (const SearchOutput* s : {&none, &again})
            for (const std::string& move : PvFirstMoves(s->lines))
                EXPECT_TRUE(kBareKingMoves.count(move)) << titanic << ": a line of the earlier root: " << move;
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
    }
}

// A line in pieces waits in the buffer: the search keeps its clock and ends on it, and the line is
// obeyed once its line feed comes. (Before, the searching thread waited for the line feed.)
TEST(Protocol, HalfALineDoesNotHoldTheSearch) {
    for (const char* titanic : kModes) {
        const bool parallel = std::string(titanic) == "true";
        EngineProcess engine;
        engine.Send(std::string("setoption name TitanicMode value ") + titanic + "\n");
        Ready(engine);
        engine.Send("position startpos\ngo movetime 200\nisre");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("bestmove ", &lines, kSearchWatchdogMs, true)) << titanic;
        if (parallel) {
            ASSERT_TRUE(engine.WaitFor("complete-search", &lines, kWatchdogMs));
        }
        engine.Send("ady\n");
        EXPECT_TRUE(engine.WaitFor("readyok", &lines, kWatchdogMs)) << titanic;
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
    }
}

// An infinite search of bare kings runs out of depths at once; the driver then waits for "stop" on the
// main thread while the control thread may still be in its last clock check. Every "stop" must end
// its search, once, and no line may be read by both threads.
TEST(CommandLoop, StopsAfterInfiniteSearchesThatRanOutOfDepths) {
    EngineProcess engine;
    engine.Send("setoption name TitanicCPUsSizings value 2\n");
    Ready(engine);
    engine.Send(kBareKings);
    for (int i = 0; i < 40; i++) {
        engine.Send("go infinite\nisready\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("readyok", &lines, kWatchdogMs)) << i;
        for (const std::string& line : lines) ASSERT_FALSE(StartsWith(line, "bestmove")) << i;
        SearchOutput s = Search(engine, "stop\n", true);
        EXPECT_TRUE(kBareKingMoves.count(s.best)) << i << " " << s.best;
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Protocol, LongLinesAreObeyedWholeAndTooLongOnesDroppedWhole) {
    EngineProcess engine;
    Ready(engine);
    // 20,000 and then about 209,700 moves (a line just under 1 MB): the whole list is played, so
    // White is to move in the start position.
    for (int count : {20000, 209708}) {
        const std::string line = KnightShuffle(count);
        ASSERT_LE(line.size(), size_t(1) << 20);
        SearchOutput s = Search(engine, line + "\ngo depth 2\n", true);
        EXPECT_TRUE(kStartPositionMoves.count(s.best)) << count << " " << s.best;
    }
    // A line over the limit is dropped with one report; the position before it stays.
    engine.Send(kBareKings + KnightShuffle(220000) + "\nisready\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("readyok", &lines, kWatchdogMs));
    std::vector<std::string> reports;
    for (const std::string& l : lines)
        if (StartsWith(l, "info string")) reports.push_back(l);
    EXPECT_EQ(reports, std::vector<std::string>{"info string input line longer than 1048576 characters dropped"});
    SearchOutput s = Search(engine, "go depth 2\n", true);
    EXPECT_TRUE(kBareKingMoves.count(s.best)) << s.best;
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(GoCommand, SearchmovesSkipsWordsThatAreNoMoves) {
    EngineProcess engine;
    engine.Send("setoption name MultiPV value 2\n");
    Ready(engine);
    SearchOutput first = Search(engine, "position startpos\ngo depth 3 searchmoves zzzz e2e4\n", true);
    EXPECT_EQ(first.best, "e2e4");
    EXPECT_EQ(PvFirstMoves(first.lines), std::set<std::string>{"e2e4"});
    SearchOutput both = Search(engine, "go depth 3 searchmoves e2e4 zzzz d2d4 e2e4x\n", true);
    EXPECT_EQ(PvFirstMoves(both.lines), (std::set<std::string>{"e2e4", "d2d4"}));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// Touching kings read but fail validation: the lookups probe nothing and the mainline plays nothing.
// (Before, bare kings gave the total bases' draw and the mainline a king capture.)
TEST(Protocol, LookupsOnAPositionThatFailedValidation) {
    EngineProcess engine;
    Ready(engine);
    engine.Send("position fen 8/8/8/8/4K3/4k3/8/8 w - - 0 1\n");
    Ready(engine);
    engine.Send("total-lookup\ntriple-lookup\nmainline\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadyOk(engine, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"KaltoTotalValue -100", "KaltoTripleValue -100",
                                               "info string Failure in main_line", "readyok"}));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// "stall" holds input back from a search with limits of its own: its "stop" waits for the limit. An
// infinite or ponder search has none, so it still reads "stop", "ponderhit" and the end of input.
TEST(CommandLoop, StallHoldsInputOnlyFromSearchesWithLimits) {
    for (const char* titanic : kModes) {
        const bool parallel = std::string(titanic) == "true";
        EngineProcess engine;
        engine.Send(std::string("setoption name TitanicMode value ") + titanic + "\nstall\n");
        Ready(engine);
        SearchOutput limited = Search(engine, "position startpos\ngo depth 10\nstop\n", parallel);
        InfoLine last;
        for (const std::string& line : limited.lines) ParseInfoLine(line, &last);
        EXPECT_EQ(last.depth, 10) << titanic << ": the stop was read before the limit";
        EXPECT_TRUE(kStartPositionMoves.count(limited.best)) << titanic << " " << limited.best;

        SearchOutput infinite = Search(engine, "go infinite\nstop\n", parallel);
        EXPECT_TRUE(kStartPositionMoves.count(infinite.best)) << titanic << " " << infinite.best;
        // After the ponderhit the search has a clock and ends by it.
        SearchOutput ponder = Search(engine, "go ponder wtime 2000 btime 2000\nponderhit\n", parallel);
        EXPECT_TRUE(kStartPositionMoves.count(ponder.best)) << titanic << " " << ponder.best;

        engine.Send("go infinite\n");
        engine.CloseInput();
        EXPECT_EQ(engine.WaitExit(), 0) << titanic;
    }
}
