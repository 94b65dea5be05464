// Start-up, banner, log file and the basic command loop of the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// Starts the engine program and checks what it prints first, how it answers simple commands, how
// it ends and what it appends to its log file. ExpectedBanner builds the banner for the build
// under test, and ReadBanner takes the real one off the output, so that the next line a test reads
// is the reply to its own command. One placeholder in the expected banner stands for the line that
// depends on the processor. The log tests give EngineProcess a temporary directory, where the log
// file is then looked for.
std::vector<std::string> ExpectedBanner() {
    // Takes what follows the first "_x" in the program name, with + 2 stepping over the mark
    // itself: a name ending in "_x64" gives "Brenlow M31fDx64". The name has to contain "_x".
    std::vector<std::string> lines = {"Brenlow M31fDx" + kEngineName.substr(kEngineName.find("_x") + 2)};
    lines.push_back("<popcnt>");
    lines.push_back("WINDOWS capitalist mode in severance");
    lines.push_back(kAnalysisBuild ? "MODE_ANALYSIS" : "Battle Mode");
    lines.push_back("compiled with PREFETCH");
    lines.push_back("Capitalist multicore mode compiled");
    lines.push_back("KaltoBases enabled by compile");
    if (kAnalysisBuild) lines.push_back("HYPER_HASH in use");
    // The tablebase start-up sets the total-base cache to its first size.
    lines.push_back("TotalBaseCache is 1mb + (1mb)");
    lines.push_back("TripleCacheSize is 1mb");  // the tablebase start-up sizes the block cache
    return lines;
}

// Reads the banner and returns it.
std::vector<std::string> ReadBanner(EngineProcess& engine) {
    std::vector<std::string> lines;
    // The banner has no end mark of its own, so the readyok reply serves as one; it is the last
    // line collected and is dropped below.
    EXPECT_TRUE(ReadyOk(engine, &lines));
    lines.pop_back();
    return lines;
}
}  // namespace

TEST(Startup, BannerLinesOfTheBuild) {
    EngineProcess engine;
    std::vector<std::string> banner = ReadBanner(engine);
    std::vector<std::string> expected = ExpectedBanner();
    // Fatal on a mismatch, because the loop uses one index for both vectors.
    ASSERT_EQ(banner.size(), expected.size());
    for (size_t i = 0; i < banner.size(); i++) {
        if (expected[i] == "<popcnt>")
            EXPECT_TRUE(banner[i] == "Your CPU supports the POPCNT instruction" ||
                        banner[i] == "Your CPU does not support the POPCNT instruction.Software emulation will be used")
                << banner[i];
        else
            EXPECT_EQ(banner[i], expected[i]);
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(Startup, UciIdentifiesByProgramName) {
    EngineProcess engine;
    ReadBanner(engine);
    engine.Send("uci\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("uciok", &lines));
    EXPECT_EQ(lines.front(), "id name " + kEngineName);
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(CommandLoop, IgnoredLinesCrLfAndQuit) {
    EngineProcess engine;
    ReadBanner(engine);
    // Unknown lines, a prefix-only match and "uci " with a blank get no reply; CR-LF lines work.
    engine.Send("hello\nuci \nstop\n\nisready\r\n");
    std::string line;
    ASSERT_TRUE(engine.ReadLine(&line));
    // That the first line read is already readyok shows that the lines sent before it got no
    // reply.
    EXPECT_EQ(line, "readyok");
    engine.Send("quit\r\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    EXPECT_FALSE(engine.ReadLine(&line, 1000));
}

TEST(CommandLoop, ClosedInputEndsWithStatusZero) {
    EngineProcess engine;
    ReadBanner(engine);
    engine.CloseInput();
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(CommandLoop, LastLineWithoutLineFeedIsObeyed) {
    EngineProcess engine;
    ReadBanner(engine);
    engine.Send("isready");
    // The end of input is what completes the unfinished line, so the command can be obeyed only
    // after this.
    engine.CloseInput();
    std::vector<std::string> rest = engine.ReadAll();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], "readyok");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(CommandLoop, OverLongLineIsDroppedWholeWithOneReport) {
    EngineProcess engine;
    ReadBanner(engine);
    engine.Send(std::string(200000, 'x') + "\n");          // read whole and ignored
    // 1 << 20 is 1048576, so with the 7 characters of "isready" the line has 1048583. If it were
    // cut at the limit, the rest would read as a command.
    engine.Send(std::string(1 << 20, 'y') + "isready\n");  // over the limit: never obeyed cut
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadyOk(engine, &lines));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"info string input line longer than 1048576 characters dropped", "readyok"}));
    engine.Send("quit\n");
    // A second readyok, from the tail of the long line, would still be waiting in the output and
    // show up here.
    EXPECT_TRUE(engine.ReadAll().empty());
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(LogFile, AppendsOneStartLinePerStart) {
    std::string dir = MakeTempDir();
    for (int i = 0; i < 2; i++) {
        EngineProcess engine(dir);
        ReadBanner(engine);
        engine.Send("quit\n");
        ASSERT_EQ(engine.WaitExit(), 0);
    }
    std::string log = ReadFile(dir + "/" + kEngineName + ".txt");
    size_t first = log.find("\nBrenlow started on  ");
    // The search text begins with a line feed, so position 0 means that the file itself starts
    // with one and nothing stands before the first entry.
    ASSERT_EQ(first, 0u) << log;
    size_t second = log.find("\nBrenlow started on  ", first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.find("\nBrenlow started on  ", second + 1), std::string::npos);
    // Each start line carries the 24-character date and is followed by an empty line.
    EXPECT_EQ(log.substr(second - 1, 1), "\n");
    // The text before the date has 21 characters, the date 24, and 2 more close the entry, so the
    // second entry starts 47 characters after the first.
    EXPECT_EQ(second - first, std::string("\nBrenlow started on  ").size() + 24 + 2);
}

TEST(LogFile, UnwritableLogIsReportedAndTheEngineWorks) {
    std::string dir = MakeTempDir();
    // A directory cannot be opened for appending.
    ASSERT_EQ(mkdir((dir + "/" + kEngineName + ".txt").c_str(), 0755), 0);
    EngineProcess engine(dir);
    std::string line;
    ASSERT_TRUE(engine.ReadLine(&line));
    EXPECT_EQ(line, "The Log file could not be created or opened");
    ASSERT_TRUE(engine.ReadLine(&line));
    // The report comes ahead of the banner and replaces none of it. The first banner line holds no
    // placeholder, so it can be compared directly.
    EXPECT_EQ(line, ExpectedBanner()[0]);
    EXPECT_TRUE(ReadyOk(engine));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}
