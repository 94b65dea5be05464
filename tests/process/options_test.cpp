// The option dialogues and the go command of the real program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/support.h"

namespace {
// Decided from the engine's name, not from how this test was compiled; the expected option counts
// below add one when it is true.
const bool k64 = kEngineName.find("x64") != std::string::npos;

// Leaves the output read up to the answer to Ready, so that index 0 of a later reply is the first
// line the tested command prints.
void SkipBanner(EngineProcess& engine) { Ready(engine); }

// Counts the lines that start with prefix. A line shorter than the prefix compares unequal and
// adds nothing.
int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : lines) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}
}  // namespace

TEST(OptionDialogue, UciListingOfTheBuild) {
    EngineProcess engine;
    SkipBanner(engine);
    engine.Send("uci\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("uciok", &lines));
    // 64-bit analysis 47, 64-bit playing 58; the 32-bit forms lack TryLargePages.
    int expected = (kAnalysisBuild ? 46 : 57) + (k64 ? 1 : 0);
    EXPECT_EQ(Count(lines, "option name "), expected);
    // The five lines beyond the options include the id name line and the closing uciok, which
    // WaitFor also stores: 47 options make 52 lines.
    EXPECT_EQ(lines.size(), size_t(expected) + 5);
    EXPECT_EQ(lines[0], "id name " + kEngineName);
    EXPECT_EQ(lines[4], "option name Hash type spin min 1 max 65536 default 32");
    EXPECT_EQ(lines[9], "option name TitanicCPUsSizings type spin min 1 max 12 default 4");
    // Fixed indexes pin the order of the listing as well as its text; at index 10 the two builds
    // list different options.
    EXPECT_EQ(lines[10], kAnalysisBuild ? "option name AllowNullMove type check default true"
                                        : "option name Ponder type check default false");
    EXPECT_TRUE(Has(lines, "option name KaltoTotalBaseDirectory type string default NULL"));
    EXPECT_TRUE(Has(lines, "option name DeregisterAllKaltoTotalBases type button"));
    // Comparing with the flag checks both ways: the option must be listed when k64 is true and
    // absent when it is false.
    EXPECT_EQ(Has(lines, "option name TryLargePages type check default false"), k64);
    EXPECT_EQ(Has(lines, "option name TimeOrdinaryFactor type spin min 10 max 500 default 75"), !kAnalysisBuild);
    EXPECT_EQ(Has(lines, "option name Decay50MoveRule type spin min 0 max 32 default 0"), kAnalysisBuild);
    EXPECT_EQ(lines[lines.size() - 2], "option name SendHash type check default false");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(OptionDialogue, KzpReplyOfTheBuild) {
    EngineProcess engine;
    SkipBanner(engine);
    engine.Send("kzp\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("kzpok", &lines));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "kzp-echo");
    // The version ends with what follows "_x" in the engine's name, so a name ending in "_x64"
    // gives "M31fDx64". The name has to contain "_x".
    EXPECT_EQ(lines[1], "id Brenlow version M31fDx" + kEngineName.substr(kEngineName.find("_x") + 2));
    EXPECT_EQ(lines[2], "sc General");
    EXPECT_EQ(lines[6], "sc Other");
    // On playing programs this line must be something else, so the same check also proves that the
    // capability is not announced there.
    EXPECT_EQ(lines[7] == "can MonteCarlo", kAnalysisBuild);
    int expected = (kAnalysisBuild ? 46 : 56) + (k64 ? 1 : 0);  // Ponder is not listed
    EXPECT_EQ(Count(lines, "opt "), expected);
    EXPECT_TRUE(Has(lines, "opt EvalHash General binary 1 1048576 256"));
    EXPECT_TRUE(Has(lines, "opt KaltoTripleBulkDetachThisDirectory KaltoBases directory-multi-reset"));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(OptionDialogue, SetOptionConfirmations) {
    EngineProcess engine;
    SkipBanner(engine);
    // Repeated settings are deliberate: the reply depends on the value left by the command before,
    // so the order of these lines matters.
    engine.Send(
        "setoption name MultiPV value 64\n"
        "setoption name MultiPV value 64\n"
        "setoption name MultiPV value 300\n"
        "setoption name Nonsense value 1\n"
        "setoption name value 5\n"
        "setoption name UnloadAllKaltoTripleBases\n"
        "setoption name DoHashFull value false\n"
        "setoption name DoHashFull value false\n"
        "setoption name DoHashFull value no\n"
        "setoption name Mobility value 100\n"
        "isready\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("readyok", &lines));
    // 300 is lowered to 250, and a repeated value is answered with "allready". The word "no" reads
    // as false, yet gets the plain confirmation although the option was false before. Mobility is
    // confirmed under another name and with another number, 512 for 100.
    std::vector<std::string> expected = {
        "info string Optional MultiPV 64",
        "info string Optional MultiPV allready 64",
        "info string Optional MultiPV 250",
        "info string Optional unknown: Nonsense value 1",
        "info string Optional unknown: value 5",
        "info string Button UnloadAllKaltoTripleBases pushed, action worked true",
        "info string Optional DoHashFull false",
        "info string Optional DoHashFull allready false",
        "info string Optional DoHashFull false",
        "info string Optional MobilityWeighting 512",
        "readyok",
    };
    // Comparing whole vectors also fails on a missing, extra or reordered reply.
    EXPECT_EQ(lines, expected);
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST(GoCommand, UnknownParametersAreFatal) {
    // Each word needs a new process, because the first unknown parameter ends the program with
    // status 1.
    for (const char* word : {"nodes", "mate"}) {
        EngineProcess engine;
        SkipBanner(engine);
        engine.Send(std::string("go ") + word + " 5\n");
        std::vector<std::string> lines = engine.ReadAll();
        ASSERT_EQ(lines.size(), 2u) << word;
        EXPECT_EQ(lines[0], "*** ERRORE ***");
        EXPECT_EQ(lines[1], std::string("go string: ") + word);
        EXPECT_FALSE(engine.unended()) << word << ": the message ends its line";
        EXPECT_EQ(engine.WaitExit(), 1) << word;
    }
}

TEST(GoCommand, KeywordWithoutNumberAtTheEnd) {
    EngineProcess engine;
    SkipBanner(engine);
    // Each go line stops short of a value, the last one in the middle of a move. What the searches
    // print is left unchecked; the program only has to answer isready and quit with status 0.
    engine.Send("go depth\ngo wtime 1000 btime\ngo movetime\ngo depth 2 searchmoves e2\nisready\n");
    EXPECT_TRUE(engine.WaitFor("readyok", nullptr, 20000, false));
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}
