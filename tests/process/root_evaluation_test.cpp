// The root is evaluated before every search, so bases of other material change nothing in a middlegame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// The fresh directory goes to the command as its first argument, before the materials, and the
// shell throws its output away. A failed command is recorded by EXPECT_EQ but does not stop the
// test, so the path comes back either way and the caller has to remove the directory.
std::string Written(const std::string& command_head, const std::string& arguments) {
    const std::string dir = MakeTempDir();
    const std::string command = command_head + " " + dir + " " + arguments + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

// One-thread output of a fixed-depth search after the given option lines.
std::vector<std::string> Searched(const std::string& options, const std::string& position, const std::string& go) {
    // Each call has a process of its own, so a base directory set for one run cannot reach the
    // next.
    EngineProcess engine;
    engine.Send("setoption name TitanicMode value false\n" + options);
    Ready(engine);
    std::vector<std::string> lines = ClockFree(SearchLines(engine, position, go));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    return lines;
}

}  // namespace

TEST(RootEvaluation, BasesOfOtherMaterialLeaveAMiddlegameSearchAlone) {
    // Both fixtures hold three-man endings, while the two cases are crowded middlegames.
    const std::string triple = Written(TRIPLE_FIXTURE_PATH, "KQK");
    const std::string total = Written(TOTAL_FIXTURE_TOOL, "64k KRK");
    const struct {
        const char* position;
        const char* go;
    } cases[] = {
        {"position fen r2q1rk1/1pp2ppp/p1pbb3/4P3/4NB2/8/PPP2PPP/R2QR1K1 b - - 0 13", "go depth 11"},
        {"position fen r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "go depth 10"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> bare = Searched("", c.position, c.go);
        // Two runs that both printed nothing would compare equal, so an empty reference must end
        // the test here.
        ASSERT_FALSE(bare.empty());
        EXPECT_EQ(Searched("setoption name KaltoTripleBaseDirectory value " + triple + "\n", c.position, c.go), bare)
            << c.position;
        EXPECT_EQ(Searched("setoption name KaltoTotalBaseDirectory value " + total + "\n", c.position, c.go), bare)
            << c.position;
    }
    std::filesystem::remove_all(triple);
    std::filesystem::remove_all(total);
}
