// Total-base registration from temporary directory trees: both name forms, prefixes, the failure
// lines, wrap points, BLOCK.INDEX in both spellings, padded index files, files that are not regular
// files and paths too long for their fields.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tablebases/total/total.h"
#include "tests/tbmaker/total_writer.h"
#include "tests/unit/total_test_helpers.h"

namespace {

namespace fs = std::filesystem;

class TotalFiles : public ::testing::Test {
  protected:
    std::string root = MakeTempDir();
    void TearDown() override {
        testing::internal::CaptureStdout();
        TotalDeregisterAll();
        testing::internal::GetCapturedStdout();
        fs::remove_all(root);
    }
    // A base of pieces without pawns or like men, its values a pattern that repeats every piece.
    static uint8_t Value(u64 i) { return uint8_t(1 + (i & 0xFFFF) % 3); }
    tbmaker::TotalBaseLayout Write(const std::string& dir, const std::string& name, tbmaker::TotalWriteOptions o = {}) {
        fs::create_directories(dir);
        const std::string compact = tbmaker::TotalCompactName(name);
        u64 positions = KING_PAIRS_PAWNLESS;
        for (size_t i = 0; i < compact.size(); i++) positions *= 64;
        tbmaker::TotalBaseLayout layout;
        std::string why;
        EXPECT_TRUE(tbmaker::WriteTotalBase(dir, name, positions, Value, nullptr, o, &layout, &why)) << why;
        return layout;
    }
    std::vector<std::string> Scan(const std::string& dir) {
        testing::internal::CaptureStdout();
        TotalDirectoryOption(dir.c_str());
        return Lines(testing::internal::GetCapturedStdout());
    }
};

}  // namespace

TEST_F(TotalFiles, NameFormsPrefixesAndTheOrderOfDirectories) {
    tbmaker::TotalWriteOptions compact;
    compact.name_form = tbmaker::TotalNameForm::Compact;
    Write(root, "KQKR");                // registers Qr
    Write(root + "/3", "Qr", compact);  // the same base again: skipped silently
    Write(root + "/4", "Rn", compact);  // data only as COMP.Rn: found on the second try
    tbmaker::TotalWriteOptions lower;
    lower.lower_case_index_prefix = true;
    lower.lower_case_data_prefix = true;
    Write(root + "/5", "KQK", lower);  // icomp.KQK and comp.KQK
    tbmaker::TotalWriteOptions data_only;
    data_only.write_index_file = false;
    Write(root + "/6", "KRK", data_only);  // COMP.KRK alone is not a base

    const std::vector<std::string> lines = Scan(root);
    EXPECT_EQ(total_count, 3);
    const int qr = TotalFindByName("Qr");
    ASSERT_GE(qr, 0);
    EXPECT_STREQ(total_registry[qr].name, "KQKR");
    EXPECT_EQ(total_registry[qr].directory, root + "/");
    const int rn = TotalFindByName("Rn");
    ASSERT_GE(rn, 0);
    EXPECT_STREQ(total_registry[rn].name, "Rn");
    EXPECT_EQ(total_registry[rn].directory, root + "/4/");
    ASSERT_GE(TotalFindByName("Q"), 0);
    EXPECT_LT(TotalFindByName("R"), 0);
    EXPECT_TRUE(Has(lines, "info string Reading directory " + root + "/3"));
    EXPECT_TRUE(Has(lines, "info string Directory " + root + "/Z not found"));
    const u64 words = 30 + 30 + 2;  // 29 pieces of Qr and Rn, one of Q, each count one more
    EXPECT_EQ(lines.back(), "info string 3 KaltoTotalBases registered with " + std::to_string(words) + " indici 0mb");
    EXPECT_FALSE(Has(lines, "Notably loaded KQKR"));

    // Every base reads back through its own files, the lower-case ones included.
    for (const char* name : {"Qr", "Rn", "Q"}) {
        const TotalBase* base = &total_registry[TotalFindByName(name)];
        for (u64 i : {u64(0), u64(1), u64(2), base->positions - 1})
            EXPECT_EQ(TotalGetByte(base, i), Value(i)) << name << " " << i;
    }
}

TEST_F(TotalFiles, FailureLinesRegisterNothing) {
    // No data file.
    fs::create_directories(root);
    tbmaker::WriteTotalIndexFile(root + "/iCOMP.KRKN", 0x10000, {0, 10});
    // An index entry that cannot be opened (a dangling link) beside its data file.
    Write(root, "KBK");
    fs::remove(root + "/iCOMP.KBK");
    fs::create_symlink(root + "/nowhere", root + "/iCOMP.KBK");
    // A bad watermark, and an index file cut inside its offsets.
    Write(root, "KNK");
    tbmaker::WriteTotalIndexFile(root + "/iCOMP.KNK", 0x10000, {0, 10});
    {
        std::FILE* f = std::fopen((root + "/iCOMP.KNK").c_str(), "r+b");
        std::fputc(0, f);
        std::fclose(f);
    }
    Write(root, "KPK");
    fs::resize_file(root + "/iCOMP.KPK", 16 + 4);  // the count says 2 offsets, one is there

    const std::vector<std::string> lines = Scan(root);
    EXPECT_EQ(total_count, 0);
    EXPECT_TRUE(Has(lines, "STAT failed " + root + "/comp.Rn"));
    EXPECT_TRUE(Has(lines, "FOPEN failed " + root + "/iCOMP.KBK"));
    EXPECT_TRUE(Has(lines, "iCOMP bytes failed " + root + "/iCOMP.KNK"));
    EXPECT_TRUE(Has(lines, "iCOMP read failed " + root + "/iCOMP.KPK"));
    EXPECT_EQ(total_index_words, 0u);
}

TEST_F(TotalFiles, WrapPointsOfTheOffsetTable) {
    fs::create_directories(root);
    Write(root, "KQK");
    struct Case {
        std::vector<uint32_t> offsets;
        std::vector<i32> wraps;
    } cases[] = {
        {{0xFFFFFF00u, 0x100}, {1}},
        {{0, 10, 20}, {}},
        {{5, 4, 3, 2, 1, 0, 1, 0, 1, 0, 1, 0}, {1, 2, 3, 4, 5, 7, 9, 11}},  // more than 8: the first 8
    };
    for (const Case& c : cases) {
        tbmaker::WriteTotalIndexFile(root + "/iCOMP.KQK", 0x10000, c.offsets);
        Scan(root);
        ASSERT_EQ(total_count, 1);
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(total_registry[0].wrap_points[i], i < int(c.wraps.size()) ? c.wraps[i] : -1) << i;
        EXPECT_EQ(total_registry[0].block_count, c.offsets.size());
    }
}

TEST_F(TotalFiles, BlockIndexStandsForTheIndexFiles) {
    fs::create_directories(root);
    tbmaker::TotalWriteOptions data_only;
    data_only.write_index_file = false;
    const tbmaker::TotalBaseLayout q = Write(root, "KQK", data_only);
    const tbmaker::TotalBaseLayout r = Write(root, "KRK", data_only);
    tbmaker::TotalBlockIndexRecord missing;
    missing.compact_name = "N";
    missing.size_word = 0x10000;
    missing.offsets = {0, 1};
    tbmaker::TotalBlockIndexRecord bad = missing;
    bad.bad_watermark = true;
    tbmaker::WriteTotalBlockIndex(
        root, {tbmaker::TotalBlockIndexRecordOf(q), tbmaker::TotalBlockIndexRecordOf(r),
               tbmaker::TotalBlockIndexRecordOf(q), missing, bad, tbmaker::TotalBlockIndexRecordOf(r)});
    std::vector<std::string> lines = Scan(root);
    EXPECT_EQ(total_count, 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Notably loaded KQK"), 1);
    EXPECT_TRUE(Has(lines, "Using BLOCK.INDEX for " + root));
    EXPECT_TRUE(Has(lines, "STAT failed " + root + "/comp.N"));
    EXPECT_TRUE(Has(lines, "BlockIndex mask failure!"));
    EXPECT_FALSE(Has(lines, "info string Reading directory " + root));  // the index stands for the listing
    EXPECT_EQ(total_index_words, 4u);                                   // a refilled base counts its offsets once
    for (const char* name : {"Q", "R"}) {
        const TotalBase* base = &total_registry[TotalFindByName(name)];
        EXPECT_EQ(TotalGetByte(base, 29000), Value(29000)) << name;
    }

    // A record cut short registers nothing.
    tbmaker::WriteTotalBlockIndex(root, {tbmaker::TotalBlockIndexRecordOf(q)});
    fs::resize_file(root + "/BLOCK.INDEX", 16 + 4);
    lines = Scan(root);
    EXPECT_EQ(total_count, 0);
}

TEST_F(TotalFiles, CacheSizeIsAPowerOfTwo) {
    for (auto [mb, size] : {std::pair{3, 2}, {1, 1}, {0, 1}, {1024, 1024}, {1000, 512}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(TotalSetCacheSize(mb), size);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "TotalBaseCache is " + std::to_string(size) + "mb + (1mb)\n");
    }
    testing::internal::CaptureStdout();
    TotalSetCacheSize(1);
    testing::internal::GetCapturedStdout();
}

// Padding after what the counts ask for is never read: an index file padded to 1 GB (sparse) reads as
// its 16 + 4 * count bytes; a padded BLOCK.INDEX ends at its first padding word.
TEST_F(TotalFiles, IndexFilesAreReadNoFurtherThanTheirCounts) {
    const tbmaker::TotalBaseLayout q = Write(root, "KQK");
    fs::resize_file(q.index_path, u64(1) << 30);
    tbmaker::TotalWriteOptions data_only;
    data_only.write_index_file = false;
    const tbmaker::TotalBaseLayout r = Write(root + "/4", "KRK", data_only);
    tbmaker::WriteTotalBlockIndex(root + "/4", {tbmaker::TotalBlockIndexRecordOf(r)});
    fs::resize_file(root + "/4/BLOCK.INDEX", u64(1) << 30);

    const std::vector<std::string> lines = Scan(root);
    EXPECT_EQ(total_count, 2);
    EXPECT_TRUE(Has(lines, "BlockIndex mask failure!"));
    for (const auto& [name, layout] : {std::pair{"Q", &q}, {"R", &r}}) {
        const TotalBase* base = &total_registry[TotalFindByName(name)];
        EXPECT_EQ(base->block_count, layout->offsets.size()) << name;
        for (u64 i : {u64(0), base->positions - 1}) EXPECT_EQ(TotalGetByte(base, i), Value(i)) << name;
    }
    EXPECT_EQ(total_index_words, q.offsets.size() + r.offsets.size());
}

// A base file that is not a regular file (device, FIFO, directory) gets one line and is skipped; a
// block index so is passed over and the directory is listed instead. None of them is read or waited on.
TEST_F(TotalFiles, OnlyRegularFilesAreRead) {
    tbmaker::TotalWriteOptions data_only;
    data_only.write_index_file = false;
    auto fifo = [](const std::string& path) {
        fs::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    };
    auto link = [](const std::string& target, const std::string& path) {
        fs::remove(path);
        fs::create_symlink(target, path);
    };
    auto dir_named = [](const std::string& path) {
        fs::remove(path);
        fs::create_directories(path);
    };
    struct Case {
        const char* skipped;  // below the case's directory
        std::function<void(const std::string&)> make;
        int kqk;  // KQK is registered beside KRK
    } cases[] = {
        {"iCOMP.KQK", [&](const std::string& d) { link("/dev/zero", d + "/iCOMP.KQK"); }, 0},
        {"iCOMP.KQK", [&](const std::string& d) { link("/dev/urandom", d + "/iCOMP.KQK"); }, 0},
        {"iCOMP.KQK", [&](const std::string& d) { fifo(d + "/iCOMP.KQK"); }, 0},
        {"COMP.KQK", [&](const std::string& d) { fifo(d + "/COMP.KQK"); }, 0},
        {"COMP.KQK", [&](const std::string& d) { link("/dev/zero", d + "/COMP.KQK"); }, 0},
        {"COMP.KQK", [&](const std::string& d) { dir_named(d + "/COMP.KQK"); }, 0},
        {"BLOCK.INDEX", [&](const std::string& d) { link("/dev/zero", d + "/BLOCK.INDEX"); }, 1},
        {"BLOCK.INDEX", [&](const std::string& d) { fifo(d + "/BLOCK.INDEX"); }, 1},
        {"BLOCK.INDEX", [&](const std::string& d) { dir_named(d + "/BLOCK.INDEX"); }, 1},
        {"block.index", [&](const std::string& d) { fifo(d + "/block.index"); }, 1},
        {"Z/BLOCK.INDEX", [&](const std::string& d) { fifo(d + "/Z/BLOCK.INDEX"); }, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string dir = root + "/case" + std::to_string(n++);
        Write(dir, "KQK");
        const std::string base_dir = std::string(c.skipped).rfind("Z/", 0) == 0 ? dir + "/Z" : dir;
        Write(base_dir, "KRK");
        c.make(dir);
        const std::vector<std::string> lines = Scan(dir);
        const std::string line = "Total base skipped, not a regular file: " + dir + "/" + c.skipped;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        EXPECT_EQ(total_count, c.kqk + 1) << line;
        EXPECT_GE(TotalFindByName("R"), 0) << line;
        EXPECT_TRUE(Has(lines, "info string Reading directory " + base_dir)) << line;
    }
}

// A data file replaced after the scan by something that is not a regular file fails the probe at once;
// once the file is back the base reads again.
TEST_F(TotalFiles, AProbeOpensOnlyARegularDataFile) {
    const tbmaker::TotalBaseLayout q = Write(root, "KQK");
    Scan(root);
    ASSERT_EQ(total_count, 1);
    const TotalBase* base = &total_registry[0];
    fs::rename(q.data_path, q.data_path + ".away");
    for (const std::string& target : {std::string("/dev/zero"), std::string("fifo")}) {
        fs::remove(q.data_path);
        if (target == "fifo")
            ASSERT_EQ(mkfifo(q.data_path.c_str(), 0600), 0);
        else
            fs::create_symlink(target, q.data_path);
        EXPECT_EQ(TotalGetByte(base, 5), 0) << target;
    }
    fs::remove(q.data_path);
    fs::rename(q.data_path + ".away", q.data_path);
    EXPECT_EQ(TotalGetByte(base, 5), Value(5));
}

// The block index is BLOCK.INDEX, else block.index; the upper-case one is taken when both are there.
TEST_F(TotalFiles, BlockIndexUnderEitherSpelling) {
    tbmaker::TotalWriteOptions data_only;
    data_only.write_index_file = false;
    const tbmaker::TotalBaseLayout q = Write(root, "KQK", data_only);
    const tbmaker::TotalBaseLayout r = Write(root, "KRK", data_only);
    tbmaker::WriteTotalBlockIndex(root, {tbmaker::TotalBlockIndexRecordOf(q)});
    fs::rename(root + "/BLOCK.INDEX", root + "/block.index");
    std::vector<std::string> lines = Scan(root);
    EXPECT_TRUE(Has(lines, "Using BLOCK.INDEX for " + root));
    EXPECT_EQ(total_count, 1);
    ASSERT_GE(TotalFindByName("Q"), 0);
    EXPECT_EQ(TotalGetByte(&total_registry[TotalFindByName("Q")], 7), Value(7));

    tbmaker::WriteTotalBlockIndex(root, {tbmaker::TotalBlockIndexRecordOf(r)});
    lines = Scan(root);
    EXPECT_EQ(total_count, 1);
    EXPECT_GE(TotalFindByName("R"), 0);
    EXPECT_LT(TotalFindByName("Q"), 0);
}

// A directory too long for a record's field: each base it would give is skipped with one line, from the
// listing (the index file's path) and from a block index (the data file's path); so is an entry whose
// name is too long to be a base's.
TEST_F(TotalFiles, PathsTooLongForTheirFieldsSkipEachBaseWithOneLine) {
    std::string deep = root;
    while (deep.size() < 300) deep += "/" + std::string(60, 'd');
    Write(deep, "KQK");
    Write(deep, "KRK");
    tbmaker::TotalWriteOptions data_only;
    data_only.write_index_file = false;
    const tbmaker::TotalBaseLayout n = Write(deep + "/5", "KNK", data_only);
    tbmaker::WriteTotalBlockIndex(deep + "/5", {tbmaker::TotalBlockIndexRecordOf(n)});
    const std::vector<std::string> lines = Scan(deep);
    EXPECT_EQ(total_count, 0);
    const std::string prefix = "Total base skipped, name or path too long: ";
    for (const std::string& path : {deep + "/iCOMP.KQK", deep + "/iCOMP.KRK", deep + "/5/COMP.KNK"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), prefix + path), 1) << path;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, prefix); }),
              3);

    Write(root, "KBK");
    fs::copy_file(root + "/iCOMP.KBK", root + "/iCOMP.KBKBBBBBBB");
    const std::vector<std::string> short_lines = Scan(root);
    EXPECT_TRUE(Has(short_lines, prefix + root + "/iCOMP.KBKBBBBBBB"));
    EXPECT_EQ(total_count, 1);
}
