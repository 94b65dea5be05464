// Triple-base probes against the solver over whole small endings, through every file format.
#include "triple_helpers.h"

namespace {

using namespace triple_test;

// Solves small endings, writes them in each listed format, loads them back and requires every
// placement's probe to agree with the solver. A row of FORMATS becomes writer options in Write,
// LoadDirectory registers the result, and Disagreements does the comparing.
struct FormatCase {
    const char* what;
    TripleFormat format;
    u8 coded_heaps;
    TripleKeyValue key_value;
    u16 block_length;
};

const FormatCase FORMATS[] = {
    {"CompleteDirect", TripleFormat::CompleteDirect, 0, TripleKeyValue::FirstPosition, 64},
    {"CompleteDirect, decoder-start keys, long blocks", TripleFormat::CompleteDirect, 0, TripleKeyValue::DecoderStart,
     1000},
    {"DynamicLoad", TripleFormat::DynamicLoad, 0, TripleKeyValue::FirstPosition, 64},
    {"DynamicLoad prefix-coded", TripleFormat::DynamicLoad, 1, TripleKeyValue::DecoderStart, 64},
};

class TripleProbe : public TripleTest {
  protected:
    // A failed ASSERT here leaves only this helper; the test goes on to load and compare.
    void Write(const std::string& material, const FormatCase& f, int evasion = -1) {
        TripleWriteOptions o;
        o.format = f.format;
        o.coded_heaps = f.coded_heaps;
        o.key_value = f.key_value;
        o.block_length = f.block_length;
        o.evasion = evasion;
        std::string error;
        ASSERT_TRUE(tbfixture::WriteSolvedTripleBases(dir, material, o, &error)) << error;
    }
};

TEST_F(TripleProbe, EveryFormatAgreesWithTheSolver) {
    for (const FormatCase& f : FORMATS)
        for (const char* material : {"KQK", "KRK", "KPK"}) {
            SCOPED_TRACE(std::string(f.what) + " " + material);
            // Unloading and emptying the directory come before each write, so a probe cannot be
            // answered by the previous format's base.
            UnloadAll();
            std::filesystem::remove_all(dir);
            std::filesystem::create_directory(dir);
            Write(material, f);
            LoadDirectory(dir);
            EXPECT_EQ(Disagreements(material), 0);
        }
}

}  // namespace

namespace {

using namespace triple_test;

// A group of file-class sub-bases answers by the member of the pawn's class, whichever member is
// constant: the member is chosen before its own values say whether it is constant.
TEST_F(TripleProbe, AGroupAnswersByTheMemberOfThePawnsFileClass) {
    const struct {
        const char* what;
        bool constant_first;  // E (registered first) is the constant member, else H is
        int a_file, d_file;   // values for the pawn on a2 (class H) and on d2 (class E)
    } cases[] = {
        {"constant win E, loss H", true, -1, 1},
        {"draw E, constant win H", false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnloadAll();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        TripleWriteOptions o;
        o.format = TripleFormat::CompleteDirect;
        const std::string constant = c.constant_first ? "Er" : "Hr", plain = c.constant_first ? "Hr" : "Er";
        ASSERT_TRUE(WriteTripleConstant(dir, constant, TRIPLE_WIN, o));
        ASSERT_TRUE(WriteTripleBase(dir, plain, TripleWriterPositions(plain),
                                    TripleValuesConstant(c.constant_first ? TRIPLE_LOSS : TRIPLE_DRAW), o));
        LoadDirectory(dir);
        ASSERT_EQ(triple_count, 2);
        ASSERT_STREQ(triple_registry[0].name, "Er");
        for (const auto& [fen, value] : {std::pair<const char*, int>{"k7/8/8/8/8/8/P6r/4K3 w - - 0 1", c.a_file},
                                         std::pair<const char*, int>{"k7/8/8/8/8/8/3P3r/4K3 w - - 0 1", c.d_file}}) {
            TestPosition t;
            ASSERT_TRUE(t.Set(fen));
            int v = -100;
            EXPECT_TRUE(::TripleProbe(&t.pos, &v, false, true)) << fen;
            EXPECT_EQ(v, value) << fen;
        }
    }
}

}  // namespace
