// Triple-base files as outside input in the real programs: FIFOs under base names and the block index's,
// a data file replaced after the scan, bad blocks seen by a threaded search, names with kings and the
// lower-case block index.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// Black to move with its six king moves; the bases of KQK decide it.
const char* const KQK_BLACK = "8/8/8/3k4/8/8/1Q6/4K3 b - - 0 1";
const std::set<std::string> KQK_BLACK_MOVES = {"d5c4", "d5c5", "d5c6", "d5d6", "d5e6", "d5e4"};
const char* const KQK_WON = "k7/8/1K6/8/8/8/8/6Q1 w - - 0 1";
const char* const KQK_LOST = "k7/8/1K6/8/8/8/8/6Q1 b - - 0 1";

class TripleFiles : public ::testing::Test {
  protected:
    // Solved DynamicLoad KQK bases (TRIPLE0.Q and TRIPLE0.q), written once and copied into each test's
    // own directory.
    static void SetUpTestSuite() {
        solved = MakeTempDir();
        const std::string command = std::string(TRIPLE_FIXTURE_PATH) + " " + solved + " KQK >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(solved); }
    void SetUp() override {
        dir = MakeTempDir();
        for (const char* name : {"TRIPLE0.Q", "TRIPLE0.q"})
            std::filesystem::copy_file(solved + "/" + name, dir + "/" + name);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void Fifo(const std::string& name) { ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0600), 0) << name; }

    // Registers the directory; the lines up to readyok.
    std::vector<std::string> Load(EngineProcess& engine) {
        engine.Send("setoption name KaltoTripleBaseDirectory value " + dir + "\n");
        std::vector<std::string> lines;
        EXPECT_TRUE(ReadyOk(engine, &lines));
        return lines;
    }

    // "triple-lookup" of a position: its value (-1000 when none comes), the lines up to it in *lines.
    static int Lookup(EngineProcess& engine, const std::string& fen, std::vector<std::string>* lines = nullptr) {
        engine.Send("position fen " + fen + "\ntriple-lookup\n");
        std::vector<std::string> seen;
        if (!engine.WaitFor("KaltoTripleValue ", &seen, kWatchdogMs, true)) return -1000;
        if (lines) *lines = seen;
        return std::stoi(seen.back().substr(17));
    }

    static void Quit(EngineProcess& engine) {
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0);
    }

    static std::string solved;
    std::string dir;
};
std::string TripleFiles::solved;

// Zeroes the watermark of every block of a one-heap DynamicLoad file, found through its heap tables.
void ZeroBlockWatermarks(const std::string& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    auto word = [&bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    ASSERT_GT(bytes.size(), 24u);
    const uint32_t blocks = word(16) & 0x0FFFFFFF;  // the heap's block count, then its keys and offsets
    ASSERT_GT(blocks, 0u);
    for (uint32_t b = 0; b < blocks; b++) {
        const uint32_t at = word(20 + 4 * blocks + 4 * b);
        ASSERT_LE(size_t(at) + 4, bytes.size());
        for (int i = 0; i < 4; i++) bytes[at + i] = 0;
    }
    WriteBytes(path, bytes);
}

// The bad-block lines of each base ("Bad Triple watermark Q ..." or "... (SMP) Q ...").
std::map<std::string, int> BadBlockLines(const std::vector<std::string>& lines) {
    std::map<std::string, int> count;
    for (const std::string& line : lines) {
        LineTokens t(line);
        std::string name;
        if (!t.Word("Bad") || !t.Word("Triple") || !t.Word("watermark")) continue;
        t.Word("(SMP)");
        if (t.Any(&name)) count[name]++;
    }
    return count;
}

}  // namespace

// A FIFO under a data file's name gets one line at the scan and is skipped; the scan, isready and the
// other bases go on.
TEST_F(TripleFiles, FifoDataFilesAreSkippedAtTheScan) {
    Fifo("TRIPLE0.Kwq");  // the long form of Q, beside TRIPLE0.Q
    Fifo("TRIPLE0.Kwr");
    EngineProcess engine;
    const std::vector<std::string> lines = Load(engine);
    EXPECT_TRUE(Has(lines, "Triple base skipped, not a regular file: " + dir + "/TRIPLE0.Kwq"));
    EXPECT_TRUE(Has(lines, "Triple base skipped, not a regular file: " + dir + "/TRIPLE0.Kwr"));
    EXPECT_TRUE(Has(lines, "info string 2 KaltoTripleBases (1mb): 0 data 0+0 indici"));
    EXPECT_EQ(Lookup(engine, KQK_WON), 1);
    EXPECT_EQ(Lookup(engine, KQK_LOST), -1);
    Quit(engine);
}

// A FIFO under the block index's name is passed over with one line; the directory is read as without it.
TEST_F(TripleFiles, AFifoBlockIndexIsSkipped) {
    Fifo("BLOCK_TRIPLE.INDEX");
    EngineProcess engine;
    const std::vector<std::string> lines = Load(engine);
    EXPECT_TRUE(Has(lines, "Triple block index skipped, not a regular file: " + dir + "/BLOCK_TRIPLE.INDEX"));
    EXPECT_TRUE(Has(lines, "info string Reading directory " + dir));
    EXPECT_TRUE(Has(lines, "info string 2 KaltoTripleBases (1mb): 0 data 0+0 indici"));
    EXPECT_EQ(Lookup(engine, KQK_LOST), -1);
    Quit(engine);
}

// A data file replaced by a FIFO after the scan: the first probe that needs it fails with one line,
// isready is answered and the search plays a legal move.
TEST_F(TripleFiles, ADataFileReplacedByAFifoFailsItsProbes) {
    EngineProcess engine;
    Load(engine);
    std::filesystem::rename(dir + "/TRIPLE0.Q", dir + "/saved");
    Fifo("TRIPLE0.Q");
    const std::string line = "Triple base skipped, not a regular file: " + dir + "/TRIPLE0.Q";
    std::vector<std::string> lines;
    EXPECT_EQ(Lookup(engine, KQK_WON, &lines), -100);
    EXPECT_TRUE(Has(lines, line));
    EXPECT_EQ(Lookup(engine, KQK_WON, &lines), -100);
    EXPECT_FALSE(Has(lines, line));  // said once
    EXPECT_EQ(Lookup(engine, KQK_LOST), -1);
    Ready(engine);
    engine.Send("setoption name TitanicMode value false\n");
    lines = SearchLines(engine, "position fen " + std::string(KQK_BLACK), "go depth 8");
    EXPECT_EQ(KQK_BLACK_MOVES.count(BestMove(lines)), 1u) << BestMove(lines);
    EXPECT_FALSE(Has(lines, line));
    Quit(engine);
}

// Every block watermark zeroed in both bases: a threaded search prints one line per base at most, plays
// one of the six moves, and reads those blocks no more until the bases are registered again.
TEST_F(TripleFiles, ABadBlockIsReportedOncePerBase) {
    ZeroBlockWatermarks(dir + "/TRIPLE0.Q");
    ZeroBlockWatermarks(dir + "/TRIPLE0.q");
    EngineProcess engine;
    Load(engine);
    engine.Send("setoption name TitanicMode value true\nsetoption name TitanicCPUsSizings value 4\n");
    Ready(engine);
    const std::string position = "position fen " + std::string(KQK_BLACK);
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        if (round == 2) Load(engine);  // the bases change
        engine.Send(position + "\ngo depth 12\n");
        std::vector<std::string> lines;
        const std::string best = EndOfSearch(engine, true, &lines, position);
        EXPECT_EQ(KQK_BLACK_MOVES.count(best), 1u) << best;
        const std::map<std::string, int> bad = BadBlockLines(lines);
        for (const auto& [name, n] : bad) EXPECT_EQ(n, 1) << name;
        // The root's own probe reads a block of q; the second search reads none.
        if (round == 1)
            EXPECT_TRUE(bad.empty());
        else
            EXPECT_EQ(bad.count("q"), 1u);
    }
    Quit(engine);
}

// Lookup by name takes the compact name only: "KQk" names no triple base.
TEST_F(TripleFiles, ANameWithKingsIsUnfound) {
    EngineProcess engine;
    Load(engine);
    engine.Send("setoption name KaltoTripleBulkLoadThisName value KQk\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadyOk(engine, &lines));
    EXPECT_TRUE(Has(lines, "info string Unfound string in BulkLoad KQk"));
    EXPECT_TRUE(Has(lines, "info string 0 CompleteDirect (0mb) plus 0 BulkDynamic (0mb)"));
    engine.Send("setoption name KaltoTripleBulkLoadThisName value Q\n");
    lines.clear();
    ASSERT_TRUE(ReadyOk(engine, &lines));
    EXPECT_TRUE(Has(lines, "info string 0 CompleteDirect (0mb) plus 1 BulkDynamic (0mb)"));
    EXPECT_EQ(Lookup(engine, KQK_WON), 1);
    Quit(engine);
}

// The block index may be spelled in lower case.
TEST_F(TripleFiles, ALowerCaseBlockIndexIsUsed) {
    // Two records of one-letter names: watermark 09 36 F4 2B and four name bytes each.
    std::vector<uint8_t> index;
    for (char name : {'Q', 'q'}) index.insert(index.end(), {0x09, 0x36, 0xF4, 0x2B, uint8_t(name), 0, 0, 0});
    WriteBytes(dir + "/block_triple.index", index);
    EngineProcess engine;
    const std::vector<std::string> lines = Load(engine);
    EXPECT_TRUE(Has(lines, "Using BLOCK_TRIPLE.INDEX for " + dir));
    EXPECT_FALSE(Has(lines, "info string Reading directory " + dir));
    EXPECT_TRUE(Has(lines, "info string 2 KaltoTripleBases (1mb): 0 data 0+0 indici"));
    EXPECT_EQ(Lookup(engine, KQK_WON), 1);
    EXPECT_EQ(Lookup(engine, KQK_LOST), -1);
    Quit(engine);
}
