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
