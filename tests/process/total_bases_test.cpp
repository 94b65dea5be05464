// The total bases in the real programs: total-lookup, mainline, the root report, a KRK game, an en
// passant capture without a base, and base files that are devices, FIFOs, padded or below long paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/support.h"

namespace {

// Checks the engine's answers from total bases that a separate tool writes to a temporary
// directory. Fixture runs the tool, Start registers the directory through the option, and Ask sets
// a position, sends one command and returns the line that answers it. Start has to come before the
// first lookup or search. The TotalBases tests share one directory, made once for the suite and
// removed after it, while the test past 4 GB makes and removes its own.
constexpr const char* KRK_WON = "8/8/8/8/8/2k5/8/K6R w - - 0 1";   // mate in 14
constexpr const char* KRK_LOST = "8/8/8/8/8/2k5/8/K6R b - - 0 1";  // mated in 15
constexpr const char* KRK_DRAWN = "7K/8/8/8/8/8/1k6/2R5 b - - 0 1";

// Writes solved bases with the fixture tool into a fresh directory.
std::string Fixture(const std::string& layout, const std::string& materials) {
    const std::string dir = MakeTempDir();
    const std::string command =
        std::string(TOTAL_FIXTURE_TOOL) + " " + dir + " " + layout + " " + materials + " >/dev/null";
    // Not fatal, so the directory is still returned and can be removed by the caller.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

// An engine with the bases of dir registered.
void Start(EngineProcess& engine, const std::string& dir) {
    engine.Send("setoption name KaltoTotalBaseDirectory value " + dir + "\n");
    // The engine reports on the bases with an info string; waiting for it and then for readyok
    // makes sure that registration is over before a test asks anything.
    ASSERT_TRUE(engine.WaitFor("info string ", nullptr, 10000, true));
    ASSERT_TRUE(ReadyOk(engine));
}

std::string Ask(EngineProcess& engine, const std::string& fen, const std::string& command, const std::string& prefix) {
    engine.Send("position fen " + fen + "\n" + command + "\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.WaitFor(prefix, &lines, 10000, true)) << command;
    // The last line read is the one that matched. With no output the empty string makes the
    // caller's comparison fail instead of reading from an empty vector.
    return lines.empty() ? "" : lines.back();
}

// Sets the directory option; every line printed up to the answer of isready (which must come).
std::vector<std::string> Register(EngineProcess& engine, const std::string& dir) {
    engine.Send("setoption name KaltoTotalBaseDirectory value " + dir + "\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadyOk(engine, &lines)) << dir;
    return lines;
}

std::string Registered(int count, int words) {
    return "info string " + std::to_string(count) + " KaltoTotalBases registered with " + std::to_string(words) +
           " indici 0mb";
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return size_t(std::count(lines.begin(), lines.end(), line));
}

void MakeFifo(const std::string& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

size_t WordCount(const std::string& s) {
    std::istringstream in(s);
    size_t n = 0;
    for (std::string w; in >> w;) n++;
    return n;
}

class TotalBases : public ::testing::Test {
  protected:
    static std::string dir;
    static void SetUpTestSuite() { dir = Fixture("64k", "KRK KQK"); }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
};
std::string TotalBases::dir;

}  // namespace

TEST_F(TotalBases, LookupAndMainline) {
    EngineProcess engine;
    Start(engine, dir);
    EXPECT_EQ(Ask(engine, KRK_WON, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 1");
    // A lost position gives 3 plus the moves until mate: 3 + 15 = 18 here, and 3 for a side
    // already mated. A won one gives 1 without its distance.
    EXPECT_EQ(Ask(engine, KRK_LOST, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 18");
    // The same kind of material, but the castling right keeps it out of the base, so the answer is
    // the one for no value.
    EXPECT_EQ(Ask(engine, "8/8/8/8/8/2k5/8/4K2R w K - 0 1", "total-lookup", "KaltoTotalValue"), "KaltoTotalValue -100");
    EXPECT_EQ(Ask(engine, "8/8/8/8/8/2k5/2p5/K6R w - - 0 1", "total-lookup", "KaltoTotalValue"),
              "KaltoTotalValue -100");

    const std::string won = Ask(engine, KRK_WON, "mainline", "mainline");
    EXPECT_EQ(won.rfind("mainline (W): h1d1 ", 0), 0u) << won;
    // "mainline" and "(W):" are 2 words. Mate in 14 takes 14 moves by White and 13 by Black, 27 in
    // all.
    EXPECT_EQ(WordCount(won), 2u + 27u) << won;
    const std::string lost = Ask(engine, KRK_LOST, "mainline", "mainline");
    EXPECT_EQ(lost.rfind("mainline (L15): ", 0), 0u) << lost;
    // The losing side moves first and is mated after 15 moves by each side, so 30 moves follow the
    // 2 words.
    EXPECT_EQ(WordCount(lost), 2u + 30u) << lost;
    EXPECT_EQ(Ask(engine, "R6k/8/6K1/8/8/8/8/8 b - - 0 1", "mainline", "mainline"), "mainline (L0): ");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

TEST_F(TotalBases, RootReportDecidesTheSearch) {
    EngineProcess engine;
    Start(engine, dir);
    struct Case {
        const char* fen;
        std::string info;
        std::string move;
    } cases[] = {
        {KRK_WON, "info multipv 1 depth 0 score cp 24984 pv h1d1", "h1d1"},  // 28000 - 3000 - 16
        {KRK_DRAWN, "info multipv 1 depth 0 score cp 0 pv b2c1", "b2c1"},
    };
    for (const Case& c : cases) {
        engine.Send(std::string("position fen ") + c.fen + "\ngo depth 12\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 10000, true));
        // Exactly one info line and the bestmove: the bases decide at the root, and no line of a
        // deeper search may follow despite depth 12.
        ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0], c.info);
        EXPECT_EQ(lines[1], "bestmove " + c.move + " ponder NULL");
    }
    // The lost side plays on; its score counts the moves it lasts.
    engine.Send(std::string("position fen ") + KRK_LOST + "\ngo depth 12\n");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 10000, true));
    // Only the start is compared, so the choice among Black's moves stays open.
    EXPECT_EQ(lines[0].rfind("info multipv 1 depth 0 score cp -24983 pv ", 0), 0u) << lines[0];  // 17 + 3000 - 28000
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// Both sides play from the bases: White mates within the 14 moves the base gives.
TEST_F(TotalBases, KrkGameMatesInTheBasesDistance) {
    EngineProcess engine;
    Start(engine, dir);
    std::string moves;
    int white_moves = 0;
    // The limit only ends a game that fails to finish. Mate in 14 takes plies 0 to 26, and the
    // pass for ply 27 finds Black without a move.
    for (int ply = 0; ply < 60; ply++) {
        engine.Send(std::string("position fen ") + KRK_WON + (moves.empty() ? "" : " moves" + moves) +
                    "\ngo depth 4\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.WaitFor("bestmove", &lines, 30000, true));
        if (lines.back() == "bestmove NULL") break;
        std::string best, ponder;
        ASSERT_TRUE(ParseBestMove(lines.back(), &best, &ponder)) << lines.back();
        moves += " " + best;
        // White moves on even plies, and the comparison adds 1 or 0; plies 0, 2 and so on to 26
        // make 14.
        white_moves += ply % 2 == 0;
    }
    EXPECT_LE(white_moves, 14);
    // A bestmove of NULL would also follow stalemate, and the loop may run out, so the final
    // position is looked up: 3 + 0 means mated now.
    EXPECT_EQ(Ask(engine, std::string(KRK_WON) + " moves" + moves, "total-lookup", "KaltoTotalValue"),
              "KaltoTotalValue 3");  // Black to move and mated
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
}

// Block 0 lies across the 4 GB line of a sparse data file: the 32-bit programs read it too.
TEST(TotalBasesPast4Gb, LookupAndMainline) {
    const std::string dir = Fixture("past4g", "KRK");
    EngineProcess engine;
    Start(engine, dir);
    // The same values as with the ordinary layout are expected, since only the place of the data
    // in the file differs.
    EXPECT_EQ(Ask(engine, KRK_LOST, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 18");
    const std::string won = Ask(engine, KRK_WON, "mainline", "mainline");
    EXPECT_EQ(WordCount(won), 2u + 27u) << won;
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    // Removed only after the engine has exited, when it no longer uses the files.
    std::filesystem::remove_all(dir);
}

// Index files read by their counts: iCOMP.KQK as a link to /dev/zero and a BLOCK.INDEX linked to
// /dev/urandom are refused as no regular files; an index file padded to 1 GB (sparse) is read only as
// far as its count and its base probes as before.
TEST(TotalBaseFiles, DevicesAndPaddedIndexFiles) {
    namespace fs = std::filesystem;
    const std::string dir = Fixture("64k", "KRK KQK");
    const std::vector<uint8_t> krk = ReadBytes(dir + "/iCOMP.KRK");
    ASSERT_GE(krk.size(), 16u);
    const size_t krk_words = krk[12] | krk[13] << 8;
    fs::resize_file(dir + "/iCOMP.KRK", uintmax_t(1) << 30);
    fs::remove(dir + "/iCOMP.KQK");
    fs::create_symlink("/dev/zero", dir + "/iCOMP.KQK");
    fs::create_directories(dir + "/4");
    fs::create_symlink("/dev/urandom", dir + "/4/BLOCK.INDEX");

    EngineProcess engine;
    const std::vector<std::string> lines = Register(engine, dir);
    EXPECT_EQ(Count(lines, "Total base skipped, not a regular file: " + dir + "/iCOMP.KQK"), 1u);
    EXPECT_EQ(Count(lines, "Total base skipped, not a regular file: " + dir + "/4/BLOCK.INDEX"), 1u);
    EXPECT_TRUE(Has(lines, "info string Reading directory " + dir + "/4"));
    const std::vector<uint8_t> kkq = ReadBytes(dir + "/iCOMP.KKQ");
    const std::vector<uint8_t> kkr = ReadBytes(dir + "/iCOMP.KKR");
    ASSERT_GE(kkq.size(), 16u);
    ASSERT_GE(kkr.size(), 16u);
    const int words = int(krk_words + (kkq[12] | kkq[13] << 8) + (kkr[12] | kkr[13] << 8));
    EXPECT_TRUE(Has(lines, Registered(3, words))) << testing::PrintToString(lines);
    EXPECT_EQ(Ask(engine, KRK_WON, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 1");
    EXPECT_EQ(Ask(engine, "8/8/8/8/8/2k5/8/K6Q w - - 0 1", "total-lookup", "KaltoTotalValue"), "KaltoTotalValue -100");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    fs::remove_all(dir);
}

// FIFOs named like base files are never opened for a wait: at the scan they get their line and are
// skipped (a data file, an index file, a subdirectory's block index), and a data file that becomes one
// after the scan fails the first probe.
TEST(TotalBaseFiles, FifosNeitherHangTheScanNorTheProbe) {
    namespace fs = std::filesystem;
    const std::string dir = Fixture("64k", "KRK KQK");
    MakeFifo(dir + "/COMP.KQK");
    MakeFifo(dir + "/iCOMP.KKQ");
    fs::create_directories(dir + "/Z");
    MakeFifo(dir + "/Z/BLOCK.INDEX");

    EngineProcess engine;
    const std::vector<std::string> lines = Register(engine, dir);
    for (const char* skipped : {"/COMP.KQK", "/iCOMP.KKQ", "/Z/BLOCK.INDEX"})
        EXPECT_EQ(Count(lines, std::string("Total base skipped, not a regular file: ") + dir + skipped), 1u) << skipped;
    EXPECT_EQ(lines[lines.size() - 2].rfind("info string 2 KaltoTotalBases registered", 0), 0u)
        << testing::PrintToString(lines);

    // Registered, then its data file swapped for a FIFO before the first read.
    fs::rename(dir + "/COMP.KKR", dir + "/saved");
    MakeFifo(dir + "/COMP.KKR");
    EXPECT_EQ(Ask(engine, KRK_LOST, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue -100");
    EXPECT_TRUE(ReadyOk(engine));
    fs::remove(dir + "/COMP.KKR");
    fs::rename(dir + "/saved", dir + "/COMP.KKR");
    EXPECT_EQ(Ask(engine, KRK_LOST, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 18");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    fs::remove_all(dir);
}

// A tree below a path too long for a base's directory field: one line for every base skipped.
TEST(TotalBaseFiles, PathsTooLongSkipEachBaseWithOneLine) {
    namespace fs = std::filesystem;
    const std::string root = MakeTempDir();
    std::string deep = root;
    while (deep.size() < 300) deep += "/" + std::string(50, 'p');
    fs::create_directories(deep);
    const std::string dir = Fixture("64k", "KRK");
    for (const char* file : {"iCOMP.KRK", "COMP.KRK", "iCOMP.KKR", "COMP.KKR"})
        fs::copy_file(dir + "/" + file, deep + "/" + file);

    EngineProcess engine;
    const std::vector<std::string> lines = Register(engine, deep);
    const std::string prefix = "Total base skipped, name or path too long: ";
    EXPECT_EQ(Count(lines, prefix + deep + "/iCOMP.KRK"), 1u);
    EXPECT_EQ(Count(lines, prefix + deep + "/iCOMP.KKR"), 1u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, prefix); }),
              2);
    EXPECT_TRUE(Has(lines, Registered(0, 0)));
    EXPECT_EQ(Ask(engine, KRK_WON, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue -100");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    fs::remove_all(root);
    fs::remove_all(dir);
}

// The block index spelt block.index stands for the directory's index files like BLOCK.INDEX.
TEST(TotalBaseFiles, LowerCaseBlockIndex) {
    namespace fs = std::filesystem;
    const std::string dir = Fixture("64k", "KRK");
    // Each record: its watermark and compact name, then the index file's size word, count and offsets.
    std::vector<uint8_t> index;
    for (auto [file, name] : {std::pair{"iCOMP.KRK", "R"}, {"iCOMP.KKR", "r"}}) {
        const std::vector<uint8_t> bytes = ReadBytes(dir + "/" + file);
        ASSERT_GE(bytes.size(), 16u);
        index.insert(index.end(), {0xEE, 0x63, 0x70, 0x41, uint8_t(name[0]), 0, 0, 0});
        index.insert(index.end(), bytes.begin() + 4, bytes.begin() + 8);
        index.insert(index.end(), bytes.begin() + 12, bytes.end());
        fs::remove(dir + "/" + file);
    }
    WriteBytes(dir + "/block.index", index);

    EngineProcess engine;
    const std::vector<std::string> lines = Register(engine, dir);
    EXPECT_TRUE(Has(lines, "Using BLOCK.INDEX for " + dir));
    EXPECT_FALSE(Has(lines, "info string Reading directory " + dir));
    EXPECT_EQ(lines[lines.size() - 2].rfind("info string 2 KaltoTotalBases registered", 0), 0u)
        << testing::PrintToString(lines);
    EXPECT_EQ(Ask(engine, KRK_LOST, "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 18");
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    fs::remove_all(dir);
}

// Only KPKP is registered, so after e2e4 Black's d4xe3 reaches a material without a base. That position
// gives no value (total-lookup -100), but the roots before it are still decided by their other moves:
// a won one by its fastest win, a drawn one by its first drawing move after e2e4.
TEST(TotalBaseFiles, AnUnvaluedEnPassantCaptureLeavesTheOtherMovesToDecide) {
    const std::string dir = Fixture("64k", "KPKP");
    EngineProcess engine;
    Start(engine, dir);
    EXPECT_EQ(Ask(engine, "k7/8/8/8/3pP3/8/8/1K6 b - e3 0 1", "total-lookup", "KaltoTotalValue"),
              "KaltoTotalValue -100");
    EXPECT_EQ(Ask(engine, "k7/8/8/8/3pP3/8/8/1K6 b - - 0 1", "total-lookup", "KaltoTotalValue"), "KaltoTotalValue 2");
    struct Case {
        const char* fen;
        std::string info;
        std::string move;
    } cases[] = {
        {"k7/8/8/8/3p4/8/4P3/1K6 w - - 0 1", "info multipv 1 depth 0 score cp 23995 pv b1c2",
         "b1c2"},  // Black lost in 2
        {"8/8/8/8/3p4/8/4P3/K6k w - - 0 1", "info multipv 1 depth 0 score cp 0 pv a1b1", "a1b1"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = SearchLines(engine, std::string("position fen ") + c.fen, "go depth 12");
        ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0], c.info);
        EXPECT_EQ(lines[1], "bestmove " + c.move + " ponder NULL");
    }
    engine.Send("quit\n");
    EXPECT_EQ(engine.WaitExit(), 0);
    std::filesystem::remove_all(dir);
}

// The first Huffman pair of KQK's piece 0 given code length 0, whose leaf would read as a sub-table
// number (8: whatever the KKP block left in the table, 0xff: past its end): that block fails with one
// damage line, the KPK bases still answer, and the search and quit go on.
TEST(TotalBaseFiles, ACodeLengthOfZeroFailsOnlyItsBlock) {
    constexpr const char* KPK_LOST = "8/8/8/8/8/2k5/4p3/K7 w - - 0 1";
    constexpr const char* KQK_WON = "8/8/8/6K1/6Q1/3k4/8/8 w - - 0 1";
    const std::set<std::string> kqk_moves = {"g5f4", "g5f5", "g5f6", "g5g6", "g5h4", "g5h5", "g5h6", "g4f4", "g4e4",
                                             "g4d4", "g4c4", "g4b4", "g4a4", "g4h4", "g4g3", "g4g2", "g4g1", "g4f5",
                                             "g4e6", "g4d7", "g4c8", "g4h5", "g4f3", "g4e2", "g4d1", "g4h3"};
    // An index file: watermark, size word (block size in its low 28 bits), 0, count, offsets. A piece:
    // origin (4), L (4), n (1), two unused bytes, then the pairs {symbol, length}.
    constexpr size_t SIZE_WORD = 4, FIRST_OFFSET = 16, PIECE_FIRST_PAIR = 11;
    constexpr uint32_t BLOCK_SIZE_MASK = 0x0FFFFFFF, BLOCK_1M = 0x100000;
    struct Case {
        const char* layout;
        uint8_t symbol;
    } cases[] = {{"64k", 8}, {"64k", 0xff}, {"1m", 8}, {"1m", 0xff}};
    for (const Case& c : cases) {
        const std::string label = std::string(c.layout) + " symbol " + std::to_string(c.symbol);
        const std::string dir = Fixture(c.layout, "KPK KQK");
        // Block 0 starts at the index file's first offset; a 1 MB block starts with its pieces' entries.
        const std::vector<uint8_t> index = ReadBytes(dir + "/iCOMP.KQK");
        ASSERT_GE(index.size(), 20u) << label;
        auto u32_at = [](const std::vector<uint8_t>& b, size_t at) {
            return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
        };
        std::vector<uint8_t> data = ReadBytes(dir + "/COMP.KQK");
        size_t piece = u32_at(index, FIRST_OFFSET);
        ASSERT_LT(piece + 4, data.size()) << label;
        if ((u32_at(index, SIZE_WORD) & BLOCK_SIZE_MASK) == BLOCK_1M) piece += u32_at(data, piece);
        ASSERT_LT(piece + PIECE_FIRST_PAIR + 1, data.size()) << label;
        ASSERT_NE(data[piece + PIECE_FIRST_PAIR + 1], 0) << label;  // an intact length before the damage
        data[piece + PIECE_FIRST_PAIR] = c.symbol;
        data[piece + PIECE_FIRST_PAIR + 1] = 0;
        WriteBytes(dir + "/COMP.KQK", data);

        EngineProcess engine;
        Register(engine, dir);
        std::vector<std::string> lines;  // everything after the registration
        auto lookup = [&](const char* fen) {
            engine.Send(std::string("position fen ") + fen + "\ntotal-lookup\n");
            EXPECT_TRUE(engine.WaitFor("KaltoTotalValue", &lines, kWatchdogMs, true)) << label;
            return lines.empty() ? "" : lines.back();
        };
        EXPECT_EQ(lookup(KPK_LOST), "KaltoTotalValue 4") << label;
        EXPECT_EQ(lookup(KQK_WON), "KaltoTotalValue -100") << label;
        EXPECT_EQ(lookup(KQK_WON), "KaltoTotalValue -100") << label;
        EXPECT_EQ(lookup(KPK_LOST), "KaltoTotalValue 4") << label;
        EXPECT_EQ(Count(lines, "huffman_annul lun 0 0"), 1u) << label << testing::PrintToString(lines);
        engine.Send(std::string("position fen ") + KQK_WON + "\ngo depth 6\n");
        const std::string best = EndOfSearch(engine, true, &lines, label);
        EXPECT_EQ(kqk_moves.count(best), 1u) << label << ": " << best;
        EXPECT_EQ(Count(lines, "KaltoTotalBase KQK damaged at block 0, not probed again"), 1u)
            << label << testing::PrintToString(lines);
        engine.Send("quit\n");
        EXPECT_EQ(engine.WaitExit(), 0) << label;
        std::filesystem::remove_all(dir);
    }
}
