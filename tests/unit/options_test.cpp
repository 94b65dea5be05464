// The option table, the uci and kzp listings and setoption.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/support.h"
#include "board/zobrist.h"
#include "control/options.h"
#include "control/table_memory.h"
#include "search/hash.h"
#include "search/smp/threads.h"

namespace {
#ifdef MODE_ANALYSIS
// Tests branch on this constant with a plain if, so both branches are compiled in either build and
// may only name things that exist in both.
constexpr bool kAnalysis = true;
#else
constexpr bool kAnalysis = false;
#endif

// The routine's printed output is captured and cut into lines, so a test can check the replies one
// by one.
template <typename Routine> std::vector<std::string> Output(Routine routine) { return Lines(Captured(routine)); }

// Gives the position of the first line equal to the whole text, or -1 when there is none. A
// partial match does not count, so a changed default or limit in a listing makes the line unfound.
int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i] == line) return static_cast<int>(i);
    return -1;
}

// Every option variable is put back after each test.
class OptionsTest : public testing::Test {
  protected:
    // The values are saved before the test body runs, and TearDown compares against them to see
    // what has to be rebuilt.
    void SetUp() override { saved_.KeepOptions(); }
    // The test's values are copied first because Restore overwrites the variables. Putting the
    // variables back does not by itself undo what was built from them, so SetHash or CreateThreads
    // runs again when a value really changed. A test that leaves the hash size and the threads
    // alone skips both calls.
    void TearDown() override {
        i32 hash = hash_mb, threads = thread_count;
        u8 titanic = titanic_mode;
        saved_.Restore();
        if (hash != hash_mb) SetHash();
        if (threads != thread_count || titanic != titanic_mode) CreateThreads();
    }
    // Takes the text that follows "setoption name " and returns the reply lines. SetOption wants a
    // writable char pointer, so the text goes through a local buffer, which stays alive because
    // the lambda runs before Output returns.
    static std::vector<std::string> Set(const std::string& text) {
        std::vector<char> line = CommandLine(text);
        return Output([&] { SetOption(line.data()); });
    }

  private:
    KeptVariables saved_;
};

// The expected layout is four id lines, the option lines, then uciok. Option number n is therefore
// line n + 4, which is where the + 4 in the checks below comes from.
TEST(OptionListing, UciListsEveryOptionOfTheBuildInOrder) {
    std::vector<std::string> lines = Output(UciIdentify);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "id name brenlow_unit");
    for (int i = 1; i < 4; i++) EXPECT_EQ(lines[i].compare(0, 3, "id "), 0) << lines[i];
    EXPECT_EQ(lines.back(), "uciok");

    // The comparison yields 0 or 1, so the sum counts the lines that begin with the 12 characters
    // of "option name ".
    int options = 0;
    for (const std::string& line : lines) options += line.compare(0, 12, "option name ") == 0;
    // Both 64-bit forms have TryLargePages; the playing forms add Ponder, BufferTime, SendCurrmove
    // and the ten Time options, the analysis forms AllowNullMove and Decay50MoveRule.
    EXPECT_EQ(options, kAnalysis ? 47 : 58);
    // The printed count and the table's own count must agree. 45 options are common to both
    // builds: 45 + 13 gives the 58 of the playing forms, 45 + 2 the 47 of the analysis forms.
    EXPECT_EQ(OptionCount(), options);
    EXPECT_EQ(static_cast<int>(lines.size()), options + 5);

    // A fixed index pins the order of the listing, while -1 lets an option move without breaking
    // the test.
    struct Sample {
        int index;  // position among the option lines, -1 when only its presence counts
        const char* line;
    };
    // Index 6 is left out here because it depends on the build: AllowNullMove or Ponder, checked
    // further down. The last sample uses options - 1, so it must be the final option whatever the
    // build.
    const Sample common[] = {
        {0, "option name Hash type spin min 1 max 65536 default 32"},
        {1, "option name PawnsHash type spin min 1 max 1024 default 32"},
        {3, "option name EvalHash type spin min 1 max 1048576 default 256"},
        {4, "option name TitanicMode type check default true"},
        {5, "option name TitanicCPUsSizings type spin min 1 max 12 default 4"},
        {7, "option name VerifyNullMove type check default true"},
        {-1, "option name KaltoTripleBaseDirectory type string default NULL"},
        {-1, "option name UnloadAllKaltoTripleBases type button"},
        {-1, "option name TripleWeakProbeDepthHalfPly type spin min -10 max 255 default -10"},
        {-1, "option name MultiCentiPawnPV type spin min 1 max 65535 default 65535"},
        {-1, "option name PawnsWeighting type spin min 512 max 2048 default 1024"},
        {-1, "option name TryLargePages type check default false"},
        {options - 1, "option name SendHash type check default false"},
    };
    for (const Sample& s : common) {
        int at = IndexOf(lines, s.line);
        // A missing line gives -1 and fails here too, so this one check covers both presence and a
        // place after the id lines.
        EXPECT_GE(at, 4) << s.line;
        if (s.index >= 0) {
            EXPECT_EQ(at, s.index + 4) << s.line;
        }
    }
    if (kAnalysis) {
        EXPECT_EQ(IndexOf(lines, "option name AllowNullMove type check default true"), 6 + 4);
        // Decay50MoveRule must come directly after ExtraExtendInCheck. If the latter were missing,
        // the right side would be -1 + 1 = 0, the place of the id name line, so the test would
        // still fail.
        EXPECT_EQ(IndexOf(lines, "option name Decay50MoveRule type spin min 0 max 32 default 0"),
                  IndexOf(lines, "option name ExtraExtendInCheck type check default false") + 1);
        EXPECT_EQ(IndexOf(lines, "option name Ponder type check default false"), -1);
        EXPECT_EQ(IndexOf(lines, "option name BufferTime type spin min 0 max 10000 default 0"), -1);
    } else {
        EXPECT_EQ(IndexOf(lines, "option name Ponder type check default false"), 6 + 4);
        EXPECT_GE(IndexOf(lines, "option name BufferTime type spin min 0 max 10000 default 0"), 0);
        EXPECT_GE(IndexOf(lines, "option name SendCurrmove type check default false"), 0);
        EXPECT_GE(IndexOf(lines, "option name TimeEasyFactorPonder type spin min 10 max 100 default 33"), 0);
        EXPECT_GE(IndexOf(lines, "option name TimeBookExitMoves type spin min 0 max 20 default 0"), 0);
        EXPECT_EQ(IndexOf(lines, "option name AllowNullMove type check default true"), -1);
    }
}

// MultiPV is set to 17 and the listing must still say default 1. This test has no fixture, so it
// puts the variable back itself, and does so before the expectation.
TEST(OptionListing, UciShowsTheTableDefaultNotTheCurrentValue) {
    i32 saved = multi_pv;
    multi_pv = 17;
    std::vector<std::string> lines = Output(UciIdentify);
    multi_pv = saved;
    EXPECT_GE(IndexOf(lines, "option name MultiPV type spin min 1 max 250 default 1"), 0);
}

TEST(OptionListing, KzpReply) {
    std::vector<std::string> lines = Output(KzpIdentify);
    // The fixed lines that come before the options, in order. There are seven of them, and the
    // analysis build adds an eighth.
    std::vector<std::string> head = {
        "kzp-echo",      std::string("id Brenlow version M31fDx64") + (kAnalysis ? "a" : ""),
        "sc General",    "sc KaltoBases",
        "sc Evaluation", "sc Timing",
        "sc Other"};
    if (kAnalysis) head.push_back("can MonteCarlo");
    // This must stop the test on failure, since the loop below indexes lines by the size of head.
    ASSERT_GT(lines.size(), head.size());
    for (size_t i = 0; i < head.size(); i++) EXPECT_EQ(lines[i], head[i]);
    EXPECT_EQ(lines.back(), "kzpok");

    int options = 0;
    for (const std::string& line : lines) options += line.compare(0, 4, "opt ") == 0;
    EXPECT_EQ(options, kAnalysis ? 47 : 57);  // Ponder is listed by uci only
    // The added 1 is the closing kzpok. The playing build gives 7 + 57 + 1 = 65 lines, the
    // analysis build 8 + 47 + 1 = 56.
    EXPECT_EQ(lines.size(), head.size() + options + 1);

    // Each line holds the name, a section, the type and then the type's limits and default.
    // Directories, strings and buttons end after the type. PawnsHash is listed as binary here
    // although uci calls it a spin.
    const char* samples[] = {
        "opt Hash General spin 1 65536 32",
        "opt PawnsHash General binary 1 1024 32",
        "opt TitanicMode General check true",
        "opt KaltoTripleBaseDirectory KaltoBases directory",
        "opt UnloadAllKaltoTripleBases KaltoBases button",
        "opt KaltoTripleBulkLoadThisDirectory KaltoBases directory-multi-reset",
        "opt KaltoTripleBulkLoadThisName KaltoBases string",
        "opt TripleWeakProbeDepthHalfPly KaltoBases spin -10 255 -10",
        "opt AlternativeTimeUsage Timing check false",
        "opt MaterialWeighting Evaluation spin 512 2048 1024",
        "opt TryLargePages General check false",
        "opt SendHash Other check false",
    };
    for (const char* s : samples) EXPECT_GE(IndexOf(lines, s), 0) << s;
    EXPECT_EQ(IndexOf(lines, "opt Ponder Other check false"), -1);
    const char* own = kAnalysis ? "opt AllowNullMove Other check true" : "opt TimeBattleFactor Timing spin 10 500 100";
    EXPECT_GE(IndexOf(lines, own), 0) << own;
}

// The variable pointers are compared, not the texts, so the load and detach options must use the
// very same buffer while names and directories stay apart.
TEST(OptionTable, SharedBuffersAndLookup) {
    EXPECT_EQ(FindOption("KaltoTripleBulkLoadThisName")->variable,
              FindOption("KaltoTripleBulkDetachThisName")->variable);
    EXPECT_EQ(FindOption("KaltoTripleBulkLoadThisDirectory")->variable,
              FindOption("KaltoTripleBulkDetachThisDirectory")->variable);
    EXPECT_NE(FindOption("KaltoTripleBulkLoadThisName")->variable,
              FindOption("KaltoTripleBulkLoadThisDirectory")->variable);
    // A shortened name finds the first record that begins with it, so "PV" gives PVHash. An empty
    // name would begin every record but finds none, and "HashX" fails because it is longer than
    // the "Hash" it starts with.
    EXPECT_STREQ(FindOption("Mobility")->name, "MobilityWeighting");
    EXPECT_STREQ(FindOption("PV")->name, "PVHash");
    EXPECT_STREQ(FindOption("Split")->name, "SplitAtCUT");
    EXPECT_EQ(FindOption(""), nullptr);
    EXPECT_EQ(FindOption("HashX"), nullptr);
}

TEST_F(OptionsTest, SetOptionReplies) {
    struct Case {
        const char* text;   // after "setoption name "
        const char* reply;  // "" for no reply
    };
    // The cases run in order and each builds on the state left by the one before. After 300 is
    // clamped to 250, the value 4294967297 is clamped to 250 as well and so answers "allready";
    // wrapped to 32 bits it would have been 1. Moving or adding a case can change the replies of
    // later ones.
    const Case cases[] = {
        // Spin: confirmation, then "allready" for the same value.
        {"MultiPV value 5", "info string Optional MultiPV 5"},
        {"MultiPV value 5", "info string Optional MultiPV allready 5"},
        // Clamped silently to the limits; huge numbers saturate instead of wrapping.
        {"MultiPV value 300", "info string Optional MultiPV 250"},
        {"MultiPV value 4294967297", "info string Optional MultiPV allready 250"},
        {"MultiPV value -4294967295", "info string Optional MultiPV 1"},
        {"RandomCount value 99999999999999999999999", "info string Optional RandomCount 8"},
        {"TripleWeakProbeDepthHalfPly value -300", "info string Optional TripleWeakProbeDepthHalfPly allready -10"},
        {"MultiPV value abc", "info string Optional MultiPV allready 1"},
        {"MultiPV value", "info string Optional MultiPV allready 1"},
        // Blanks around the name and the value.
        {"  MultiPV value 7  ", "info string Optional MultiPV 7"},
        {"MultiPV  value 8", "info string Optional MultiPV 8"},
        {"MultiPV value  9", "info string Optional MultiPV 9"},
        {"MultiPV\tvalue 10", "info string Optional MultiPV 10"},
        // The first record that begins with the name.
        {"Mobility value 900", "info string Optional MobilityWeighting 900"},
        // Without a value nothing is sent.
        {"MultiPV", ""},
        {"SendHash", ""},
        // Unknown names, an empty name among them.
        {"NoSuchOption value 3", "info string Optional unknown: NoSuchOption value 3"},
        {"value 5", "info string Optional unknown: value 5"},
        {"", "info string Optional unknown: "},
        {"HashSize value 5", "info string Optional unknown: HashSize value 5"},
        // Check values.
        {"SendHash value true", "info string Optional SendHash true"},
        {"SendHash value true", "info string Optional SendHash allready true"},
        {"SendHash value maybe", "info string Optional SendHash true"},
        {"SendHash value  false", "info string Optional SendHash true"},
        {"SendHash value false", "info string Optional SendHash false"},
        {"SendHash value false", "info string Optional SendHash allready false"},
        {"SendHash value TRUE", "info string Optional SendHash false"},
        // Buttons need no value.
        {"UnloadAllKaltoTripleBases", "info string Button UnloadAllKaltoTripleBases pushed, action worked true"},
        // Strings.
        {"KaltoTripleBulkLoadThisName value kqk", "info string Optional KaltoTripleBulkLoadThisName kqk"},
        {"KaltoTripleBaseDirectory value /tb/triple bases",
         "info string Optional KaltoTripleBaseDirectory /tb/triple bases"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out = Set(c.text);
        // An empty expected reply means that no line at all may be printed, not that an empty line
        // is.
        if (!*c.reply) {
            EXPECT_TRUE(out.empty()) << c.text;
            continue;
        }
        // The tablebase handlers print their own lines after the confirmation.
        if (std::string(c.text).rfind("Kalto", 0) != 0) {
            // UnloadAllKaltoTripleBases does not begin with "Kalto", so it is held to a single
            // line like the ordinary options.
            ASSERT_EQ(out.size(), 1u) << c.text;
        }
        ASSERT_FALSE(out.empty()) << c.text;
        EXPECT_EQ(out[0], c.reply) << c.text;
    }
    // Deregistering empties the total-base cache, which says its size first.
    const std::vector<std::string> deregister = Set("DeregisterAllKaltoTotalBases value 1");
    ASSERT_EQ(deregister.size(), 2u);
    // Only the beginning is compared, which leaves the reported size free to vary.
    EXPECT_EQ(deregister[0].rfind("TotalBaseCache is ", 0), 0u) << deregister[0];
    EXPECT_EQ(deregister[1], "info string Button DeregisterAllKaltoTotalBases pushed, action worked true");
    // These are the values left by the last effective case for each option: 10 comes from the line
    // with the tab, and send_hash stays 0 because "TRUE" in capitals is not taken as true.
    EXPECT_EQ(multi_pv, 10);
    EXPECT_EQ(mobility_weighting, 900);
    EXPECT_EQ(send_hash, 0);
    EXPECT_STREQ(triple_bulk_name, "kqk");
    EXPECT_STREQ(triple_base_directory, "/tb/triple bases");
}

// The first setting must differ from the current size to get the plain confirmation. TearDown then
// sees 64 against the saved size and calls SetHash again.
TEST_F(OptionsTest, HashSetTwiceSaysAllready) {
    EXPECT_EQ(Set("Hash value 64"), std::vector<std::string>{"info string Optional Hash 64"});
    EXPECT_EQ(Set("Hash value 64"), std::vector<std::string>{"info string Optional Hash allready 64"});
    EXPECT_EQ(hash_mb, 64);
}

TEST_F(OptionsTest, HandlerKeptValuesCallTheHandlerEveryTime) {
    // PawnsHash has no variable to compare, so both settings are confirmed.
    EXPECT_EQ(Set("PawnsHash value 16"), std::vector<std::string>{"info string Optional PawnsHash 16"});
    EXPECT_EQ(Set("PawnsHash value 16"), std::vector<std::string>{"info string Optional PawnsHash 16"});
    EXPECT_EQ(Set("PawnsHash value 5000"), std::vector<std::string>{"info string Optional PawnsHash 1024"});
    // The fixture has no variable to compare for this option, so the test sets the listed default
    // of 32 itself.
    Set("PawnsHash value 32");
}

// Each text is written through one option and read through its partner, in both directions: detach
// to load for the directory, load to detach for the name.
TEST_F(OptionsTest, BulkTextsAreShared) {
    Set("KaltoTripleBulkDetachThisDirectory value /tb/detach");
    EXPECT_STREQ(static_cast<char*>(FindOption("KaltoTripleBulkLoadThisDirectory")->variable), "/tb/detach");
    Set("KaltoTripleBulkLoadThisName value krk");
    EXPECT_STREQ(static_cast<char*>(FindOption("KaltoTripleBulkDetachThisName")->variable), "krk");
}

// The value must be longer than the buffer for the cut to happen, so 3000 has to stay above
// OPTION_TEXT_SIZE - 1. One byte is kept for the terminating zero, and the confirmation shows the
// shortened text rather than the one typed.
TEST_F(OptionsTest, LongStringIsCutToItsBuffer) {
    std::string value(3000, 'x');
    std::vector<std::string> out = Set("KaltoTotalBaseDirectory value " + value);
    ASSERT_FALSE(out.empty());  // the confirmation, then the scan of the directories
    EXPECT_EQ(strlen(total_base_directory), size_t(OPTION_TEXT_SIZE - 1));
    EXPECT_EQ(out[0], "info string Optional KaltoTotalBaseDirectory " + value.substr(0, OPTION_TEXT_SIZE - 1));
}

// TitanicCPUsSizings writes thread_count, and 40 is clamped to the limit of 12. The changed count
// and mode make TearDown create the threads again.
TEST_F(OptionsTest, ThreadOptionsKeepTheirValues) {
    EXPECT_EQ(Set("TitanicCPUsSizings value 3"), std::vector<std::string>{"info string Optional TitanicCPUsSizings 3"});
    EXPECT_EQ(thread_count, 3);
    EXPECT_EQ(Set("TitanicCPUsSizings value 40"),
              std::vector<std::string>{"info string Optional TitanicCPUsSizings 12"});
    EXPECT_EQ(Set("TitanicMode value false"), std::vector<std::string>{"info string Optional TitanicMode false"});
    EXPECT_EQ(titanic_mode, 0);
}

#ifdef MODE_ANALYSIS
// The reply shows the value after rounding, so 5 is confirmed and stored as 8. Setting 0 must also
// leave the checked rule-50 key at zero.
TEST_F(OptionsTest, Decay50MoveRuleShowsTheRoundedValue) {
    EXPECT_EQ(Set("Decay50MoveRule value 5"), std::vector<std::string>{"info string Optional Decay50MoveRule 8"});
    EXPECT_EQ(decay_50_move_rule, 8);
    EXPECT_EQ(Set("Decay50MoveRule value 0"), std::vector<std::string>{"info string Optional Decay50MoveRule 0"});
    EXPECT_EQ(zobrist_rule50[3], 0u);
}
#endif
}  // namespace

// Stored evaluations depend on these weights, so a change has to clear them. A nonzero word is
// planted again before each option, so a clearing done by one option cannot hide that the next one
// does nothing.
TEST_F(OptionsTest, WeightChangesEmptyTheEvalHash) {
    for (const char* option : {"StaticWeighting value 600", "MobilityWeighting value 700",
                               "KingSafetyWeighting value 800", "PawnsWeighting value 900", "RandomCount value 2"}) {
        eval_hash[3].word = 0x123456789abc0042ULL;
        Set(option);
        EXPECT_EQ(eval_hash[3].word, 0u) << option;
    }
}
