// Triple-base registration: directory scans, file names, the block index file, BulkLoad and BulkDetach,
// the counters and the message lines.
#include "triple_helpers.h"

#include <fstream>

namespace {

using namespace triple_test;

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// caller goes on. An existing file of that name is truncated.
void Touch(const std::string& path, const std::string& bytes = "x") { std::ofstream(path) << bytes; }

// Sets just the format and the spelling of the file name. Every other option keeps the writer's
// default, so a test states the ones it depends on itself.
TripleWriteOptions Options(TripleFormat format, TripleNameForm form = TripleNameForm::Compact) {
    TripleWriteOptions o;
    o.format = format;
    o.name_form = form;
    return o;
}

// A synthetic base of long runs; its positions from the engine's own count.
bool WriteRuns(const std::string& dir, const std::string& name, const TripleWriteOptions& o, u64 run,
               TripleFileLayout* layout = nullptr) {
    // ExpectSourceValues rebuilds this value source from the same run, 7 and true. Change the
    // constants in both places together, and pass the same run to both, or correct probes are
    // reported as wrong.
    return WriteTripleBase(dir, name, TripleWriterPositions(name), TripleValuesInRuns(run, 7, true), o, layout);
}

// Every position index of base probed directly matches the source at a spread of indices, heap ends
// included.
void ExpectSourceValues(TripleBase* base, u64 run) {
    // A fatal assertion leaves just this helper, not the test that called it, so a missing base is
    // recorded as a failure and the caller runs on.
    ASSERT_NE(base, nullptr);
    const TripleValueFn source = TripleValuesInRuns(run, 7, true);
    std::vector<u64> at = {0, 1, base->positions - 1};
    // A heap covers 2^30 positions. Each step adds the last index of one heap and the first of the
    // next, where a wrong heap number or offset would show. A base of fewer than 2^30 positions
    // adds nothing here.
    for (u64 h = 1; h <= (base->positions >> 30); h++) at.insert(at.end(), {(h << 30) - 1, h << 30});
    // The steps of a 200th of the base are shifted by an offset below run, since % is applied
    // before the addition. With run 50 the first offsets are 19, 38 and 7, so samples fall at
    // varying places within the runs.
    for (u64 k = 1; k < 200; k++) at.push_back(base->positions / 200 * k + k * 7919 % run);
    long bad = 0;
    for (u64 x : at) {
        u64 until = 0;
        int v = 0;
        const bool ok = TripleProbeBase(base, x, &v, false, true);
        // The counter moves only on a mismatch, so at most five failures are printed for each
        // call. A probe that fails and one that answers wrongly count alike.
        if ((!ok || v != source(x, &until)) && bad++ < 5) ADD_FAILURE() << base->name << " at " << x << " got " << v;
    }
}

using TripleReader = TripleTest;

// The path is edited in place and the size includes the terminating zero. "abc/" needs five bytes,
// so with a buffer of four the call must return false and leave the text as it was, not half
// changed.
TEST(TripleNormalisePath, CollapsesSlashesAndEndsInOne) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"/tb//x", "/tb/x/"}, {"", "/"}, {"tb/", "tb/"}, {"a///b//", "a/b/"}};
    for (const auto& c : cases) {
        char buffer[32] = {};
        std::strcpy(buffer, c.in);
        EXPECT_TRUE(NormalisePath(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    char small[4] = "abc";  // "abc/" does not fit
    EXPECT_FALSE(NormalisePath(small, sizeof small));
    EXPECT_STREQ(small, "abc");
}

TEST_F(TripleReader, DirectoryOrderAndTheLinesOfEachScan) {
    // Three of the eleven subdirectories exist. The other eight must still be tried and named in
    // the output, in the fixed order below.
    for (const char* sub : {"2", "Z", "6Z"}) std::filesystem::create_directory(dir + "/" + sub);
    const std::string out = LoadDirectory(dir);
    const char* const order[] = {"", "/2", "/3", "/4", "/5", "/6", "/51", "/42", "/33", "/345Z", "/Z", "/6Z"};
    std::vector<std::string> reading;
    // The prefix is 30 characters long, so substr(30) leaves the bare path. Changing the message
    // text means changing both numbers with it.
    for (const std::string& l : Lines(out))
        if (l.rfind("info string Reading directory ", 0) == 0) reading.push_back(l.substr(30));
    // Fatal, because the loop below indexes twelve entries.
    ASSERT_EQ(reading.size(), 12u);
    for (int i = 0; i < 12; i++) EXPECT_EQ(reading[i], dir + order[i]);
    // A missing directory: its reading line and the not-found line, no report; an empty one reports.
    EXPECT_TRUE(Has(Lines(out), "info string Directory " + dir + "/3 not found"));
    EXPECT_FALSE(Has(Lines(out), "info string Directory " + dir + "/2 not found"));
    size_t reports = 0;
    for (const std::string& l : Lines(out)) reports += l == "info string Now 0 KaltoTripleBases in all";
    EXPECT_EQ(reports, 4u);  // D, D/2, D/Z, D/6Z
    EXPECT_TRUE(Has(Lines(out), "info string 0 CompleteDirect (0mb) plus 0 BulkDynamic (0mb)"));
    EXPECT_TRUE(Has(Lines(out), "info string Loadable are 0 more KaltoTripleBases Plus: 0 buy the trivially!"));
    EXPECT_TRUE(Has(Lines(out), "info string 0 KaltoTripleBases (1mb): 0 data 0+0 indici"));
    // Set by a load that found no base at all: it tells that a load took place, not how many bases
    // there are. UnloadAll brings it back to 0.
    EXPECT_EQ(triple_bases_loaded, 1);
}

// Three good files among names that must be passed over. Each of the three differs in kind (held
// in memory, read from disk, constant), so that every counter below has exactly one base to count.
TEST_F(TripleReader, FileNamesSkippedEntriesAndPrefixes) {
    ASSERT_TRUE(WriteRuns(dir, "Q", Options(TripleFormat::CompleteDirect), 50));
    TripleWriteOptions lower = Options(TripleFormat::DynamicLoad, TripleNameForm::Long);
    lower.lower_prefix = true;
    ASSERT_TRUE(WriteRuns(dir, "R", lower, 50));  // triple0.Kwr
    // If the write into the subdirectory fails because it does not exist yet, the right-hand side
    // creates it and writes again. create_directory returns true only when it has made the
    // directory.
    ASSERT_TRUE(WriteTripleConstant(dir + "/2", "Nb", TRIPLE_DRAW, Options(TripleFormat::Constant)) ||
                (std::filesystem::create_directory(dir + "/2") &&
                 WriteTripleConstant(dir + "/2", "Nb", TRIPLE_DRAW, Options(TripleFormat::Constant))));
    // Skipped: a TRIPLE_ name, archives, a 00 name, a foreign prefix and a directory.
    Touch(dir + "/TRIPLE_x");
    // These are copies of a valid base, so the contents give no reason to reject them and the name
    // alone must decide. If one were accepted, its name would turn up in the loop over absent
    // names.
    std::filesystem::copy_file(dir + "/TRIPLE0.Q", dir + "/triple0.B.bz2");
    std::filesystem::copy_file(dir + "/TRIPLE0.Q", dir + "/TRIPLE0.N.tar");
    std::filesystem::copy_file(dir + "/TRIPLE0.Q", dir + "/TRIPLE00.P");
    std::filesystem::copy_file(dir + "/TRIPLE0.Q", dir + "/XTRIPLE0.q");
    std::filesystem::create_directory(dir + "/TRIPLE0.r");

    const std::string out = LoadDirectory(dir);
    EXPECT_EQ(triple_count, 3);
    for (const char* absent : {"B", "N", "P", "q", "r"}) EXPECT_EQ(TripleFindByName(absent), nullptr) << absent;
    TripleBase* q = TripleFindByName("Q");
    TripleBase* r = TripleFindByName("R");
    TripleBase* nb = TripleFindByName("Nb");
    ASSERT_TRUE(q && r && nb);
    EXPECT_STREQ(q->file_name, "TRIPLE0.Q");
    EXPECT_STREQ(q->directory, (dir + "/").c_str());
    // The base is found by its compact name R, while file_name keeps the lower-case prefix and the
    // long spelling from the disk. After a directory scan the message name follows the file's
    // spelling too.
    EXPECT_STREQ(r->file_name, "triple0.Kwr");
    EXPECT_STREQ(r->message_name, "Kwr");
    EXPECT_STREQ(nb->directory, (dir + "/2/").c_str());
    EXPECT_EQ(q->in_memory, 1);
    EXPECT_EQ(r->in_memory, 0);
    // A constant base holds its single value at index 1 of the map, and the zero at index 2 shows
    // that no second value follows.
    EXPECT_EQ(nb->value_map[1], TRIPLE_DRAW);
    EXPECT_EQ(nb->value_map[2], 0);
    EXPECT_EQ(triple_direct_count, 1);
    EXPECT_EQ(triple_dynamic_count, 1);
    EXPECT_EQ(triple_constant_count, 1);
    // The largest base is Nb: two pieces and the two kings.
    EXPECT_EQ(triple_max_pieces, 4);
    EXPECT_TRUE(Has(Lines(out), "info string Loadable are 1 more KaltoTripleBases Plus: 1 buy the trivially!"));
    ExpectSourceValues(q, 50);
    ExpectSourceValues(r, 50);

    // A data file that is not there; the unload button empties everything.
    EXPECT_EQ(Captured([&] { TripleLoadFile("0.N", dir.c_str()); }), "No File " + dir + "/TRIPLE0.N\n");
    UnloadAll();
    EXPECT_EQ(triple_count, 0);
    EXPECT_EQ(triple_bases_loaded, 0);
    EXPECT_EQ(TripleFindByName("Q"), nullptr);
    EXPECT_EQ(triple_direct_count + triple_dynamic_count + triple_constant_count, 0);
}

TEST_F(TripleReader, CompleteDirectKeysArePaddedToAPowerOfTwo) {
    // Block lengths that give one block and five blocks.
    bool one = false, five = false;
    // The number of blocks that a length gives is not known beforehand, so the base is written
    // again with growing lengths until one block and five blocks have each turned up once. Other
    // counts are skipped before anything is loaded.
    for (u16 b = 16; b <= 4096 && !(one && five); b += 4) {
        TripleWriteOptions o = Options(TripleFormat::CompleteDirect);
        o.block_length = b;
        o.padding_position = 0x3FFFFFF0;
        TripleFileLayout layout;
        ASSERT_TRUE(WriteRuns(dir, "Q", o, 400, &layout));
        if (!((layout.cd_blocks == 1 && !one) || (layout.cd_blocks == 5 && !five))) continue;
        SCOPED_TRACE(layout.cd_blocks);
        UnloadAll();
        LoadDirectory(dir);
        TripleBase* q = TripleFindByName("Q");
        ASSERT_NE(q, nullptr);
        // The padding counts as keys: one block gives two keys and five blocks give eight, so the
        // last key is padding in both cases. In both the level is the base-2 logarithm of the
        // number of keys less two: 1 - 2 = -1 and 3 - 2 = 1.
        EXPECT_EQ(q->key_max + 1, layout.cd_blocks == 1 ? 2 : 8);
        EXPECT_EQ(q->key_level, layout.cd_blocks == 1 ? -1 : 1);
        // A key holds the position shifted left by two bits. 0x3FFFFFF0 becomes 0xFFFFFFC0, which
        // still fits in 32 bits.
        EXPECT_EQ(q->keys[q->key_max], 0x3FFFFFF0u << 2);
        // The block counter leaves the padding out, while the key counter below includes it. The
        // unload before each load keeps earlier rounds out of these totals.
        EXPECT_EQ(triple_direct_blocks, layout.cd_blocks);
        EXPECT_EQ(triple_direct_keys, u64(q->key_max + 1));
        EXPECT_EQ(triple_direct_bytes, u64(layout.cd_blocks) * b);
        ExpectSourceValues(q, 400);
        (layout.cd_blocks == 1 ? one : five) = true;
    }
    EXPECT_TRUE(one && five);
}

TEST_F(TripleReader, SyntheticFourSlotBaseAcrossItsHeaps) {
    // 462 * 64^4 positions: eight heaps, the first seven full.
    for (u8 coded : {u8(0), u8(0xA5)}) {
        SCOPED_TRACE(int(coded));
        UnloadAll();
        TripleWriteOptions o = Options(TripleFormat::DynamicLoad);
        o.coded_heaps = coded;
        // The second round changes the heap coding, the placement and the index together. The
        // values must come out the same, as none of the three may alter what a position means.
        o.reversed_placement = coded != 0;
        o.trimmed_index = coded != 0;
        ASSERT_TRUE(WriteRuns(dir, "QRbn", o, u64(1) << 21));
        LoadDirectory(dir);
        TripleBase* base = TripleFindByName("QRbn");
        ASSERT_NE(base, nullptr);
        // The shift gives the number of the last heap, not how many there are: 462 * 2^24 / 2^30
        // is about 7.2, so the heaps are numbered 0 to 7 and the last is partly filled.
        EXPECT_EQ(base->positions >> 30, 7u);
        ExpectSourceValues(base, u64(1) << 21);
        EXPECT_GT(base->probes, 0u);
    }
}

TEST_F(TripleReader, BlockIndexRecordsOfEveryKind) {
    // Data files: a short name in compact and in long form, a three-letter DynamicLoad base.
    ASSERT_TRUE(WriteRuns(dir, "Q", Options(TripleFormat::DynamicLoad), 60));
    ASSERT_TRUE(WriteRuns(dir, "Rn", Options(TripleFormat::CompleteDirect, TripleNameForm::Long), 60));
    TripleFileLayout qrr, qbb;
    ASSERT_TRUE(WriteRuns(dir, "QRr", Options(TripleFormat::DynamicLoad, TripleNameForm::Long), u64(1) << 20, &qrr));
    TripleWriteOptions lower = Options(TripleFormat::DynamicLoad);
    lower.lower_prefix = true;
    ASSERT_TRUE(WriteRuns(dir, "QBb", lower, u64(1) << 20, &qbb));  // triple3.QBb
    TripleIndexRecord dynamic, compact_name, missing;
    ASSERT_TRUE(TripleIndexDynamic(qrr, &dynamic));
    ASSERT_TRUE(TripleIndexDynamic(qbb, &compact_name));
    // Built from the layout of QRr and then renamed, so the record itself is well formed and just
    // its data file is lacking. It stands before other records on purpose: if its heaps were not
    // read to their exact end, the constant and the two dynamic records after it would be misread.
    ASSERT_TRUE(TripleIndexDynamic(qrr, &missing));
    missing.name = "QRn";  // no data file: its heaps are read and dropped
    const std::vector<TripleIndexRecord> records = {
        TripleIndexShort("Q"),
        TripleIndexShort("Rn"),
        TripleIndexShort("Bb"),
        missing,
        TripleIndexConstant("QQq", TRIPLE_LOSS),
        dynamic,
        compact_name,
    };
    ASSERT_TRUE(WriteTripleBlockIndex(dir, records));
    std::filesystem::remove(dir + "/TRIPLE3.Kwqwrbr.missing");

    const std::string out = LoadDirectory(dir);
    EXPECT_TRUE(Has(Lines(out), "Using BLOCK_TRIPLE.INDEX for " + dir)) << out;
    // A block index takes the place of the scan of its own directory, so the usual reading line
    // must not appear for it.
    EXPECT_FALSE(Has(Lines(out), "info string Reading directory " + dir));
    // Seven records less Bb and QRn, which have no data file. QQq needs none, since its value is
    // in the record.
    EXPECT_EQ(triple_count, 5) << out;
    EXPECT_EQ(TripleFindByName("Bb"), nullptr);
    EXPECT_EQ(TripleFindByName("QRn"), nullptr);
    TripleBase* qqq = TripleFindByName("QQq");
    ASSERT_NE(qqq, nullptr);
    EXPECT_EQ(qqq->value_map[1], TRIPLE_LOSS);
    EXPECT_EQ(qqq->value_map[2], 0);
    TripleBase* rn = TripleFindByName("Rn");
    ASSERT_NE(rn, nullptr);
    // The short record says Rn, yet the file on disk has the long spelling: the loader has to try
    // the other forms of the name.
    EXPECT_STREQ(rn->file_name, "TRIPLE0.Kwrbn");
    TripleBase* base = TripleFindByName("QRr");
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->file_name, "TRIPLE3.Kwqwrbr");
    // Here the message name is the compact one although the file name is long, unlike after a
    // directory scan, where it follows the file.
    EXPECT_STREQ(base->message_name, "QRr");
    EXPECT_EQ(base->evasion_search, 0);
    EXPECT_EQ(base->file, nullptr);  // opened on its first block read
    EXPECT_STREQ(TripleFindByName("QBb")->file_name, "triple3.QBb");
    EXPECT_EQ(triple_dynamic_count, 3);
    EXPECT_EQ(triple_direct_count, 1);
    EXPECT_EQ(triple_constant_count, 1);
    ExpectSourceValues(TripleFindByName("Q"), 60);
    ExpectSourceValues(rn, 60);
    ExpectSourceValues(base, u64(1) << 20);
    ExpectSourceValues(TripleFindByName("QBb"), u64(1) << 20);
    EXPECT_TRUE(Has(Lines(out), "info string Now 5 KaltoTripleBases in all"));

    // A bad record watermark ends the reading there, without a report.
    std::vector<TripleIndexRecord> broken = {TripleIndexShort("Q"), TripleIndexRaw({1, 2, 3, 4, 5, 6, 7, 8}),
                                             TripleIndexShort("Rn")};
    ASSERT_TRUE(WriteTripleBlockIndex(dir, broken));
    // Loading again replaces what was registered: the five bases give way to Q alone, the record
    // before the bad one. Rn has a good file but comes after it and is not reached.
    const std::string again = LoadDirectory(dir);
    EXPECT_TRUE(Has(Lines(again), "BlockIndex mask failure!"));
    EXPECT_EQ(triple_count, 1);
    EXPECT_FALSE(Has(Lines(again), "info string Now 1 KaltoTripleBases in all"));
}

TEST_F(TripleReader, BulkLoadAndDetachByNameAndDirectory) {
    std::filesystem::create_directory(dir + "/2");
    ASSERT_TRUE(WriteRuns(dir, "QR", Options(TripleFormat::DynamicLoad), 3000));
    ASSERT_TRUE(WriteRuns(dir, "rr", Options(TripleFormat::DynamicLoad), 3000));
    ASSERT_TRUE(WriteRuns(dir + "/2", "Qr", Options(TripleFormat::DynamicLoad), 3000));
    LoadDirectory(dir);
    ASSERT_EQ(triple_count, 3);
    TripleBase* qr_upper = TripleFindByName("QR");
    TripleBase* rr = TripleFindByName("rr");
    TripleBase* qr = TripleFindByName("Qr");

    std::string out = Captured([] { TripleBulkLoadNameOption("QR|rr"); });
    // in_memory is 0 or 1 here, so the sum counts the bases held. Qr must stay out although its
    // name differs from QR just in case.
    EXPECT_EQ(qr_upper->in_memory + rr->in_memory + qr->in_memory, 2);
    EXPECT_EQ(triple_bulk_count, 2);
    EXPECT_EQ(triple_bulk_bytes, u64(qr_upper->data_bytes) + u64(rr->data_bytes));
    EXPECT_EQ(qr_upper->file, nullptr);
    size_t reports = 0;
    for (const std::string& l : Lines(out)) reports += l.rfind("info string Now ", 0) == 0;
    // One report for the whole list, not one for each name.
    EXPECT_EQ(reports, 1u);
    EXPECT_TRUE(Has(Lines(out), "info string Loadable are 1 more KaltoTripleBases Plus: 0 buy the trivially!"));
    ExpectSourceValues(qr_upper, 3000);
    ExpectSourceValues(rr, 3000);

    // An unknown name in the list gets its own line and does not stop the known one from being
    // detached.
    out = Captured([] { TripleBulkDetachNameOption("rr|Bq"); });
    EXPECT_TRUE(Has(Lines(out), "info string Unfound string in BulkDetach Bq"));
    EXPECT_EQ(rr->in_memory, 0);
    EXPECT_EQ(triple_bulk_count, 1);
    // After the detach the values must come from the data file again.
    ExpectSourceValues(rr, 3000);

    // The doubled slash and the missing final one test that the paths are normalised before they
    // are compared with the registered directories.
    const std::string both = dir + "//2|" + dir;
    out = Captured([&] { TripleBulkLoadDirectoryOption(both.c_str()); });
    EXPECT_TRUE(Has(Lines(out), "info string KaltoBulkLoad for registered TripleBases with directory " + dir + "/2/"));
    // QR is in memory already and must not be counted twice: rr and Qr join it, which makes three.
    EXPECT_EQ(triple_bulk_count, 3);
    out = Captured([&] { TripleBulkDetachDirectoryOption((dir + "/").c_str()); });
    // The directory has to match as a whole, not as a prefix: QR and rr are detached, while Qr in
    // the subdirectory stays.
    EXPECT_EQ(triple_bulk_count, 1);
    EXPECT_EQ(qr->in_memory, 1);
    EXPECT_EQ(triple_bulk_bytes, u64(qr->data_bytes));
    EXPECT_TRUE(
        Has(Lines(Captured([] { TripleBulkLoadNameOption("Nn"); })), "info string Unfound string in BulkLoad Nn"));
    // A name with kings is no triple name.
    out = Captured([] { TripleBulkDetachNameOption("KQRK"); });
    EXPECT_TRUE(Has(Lines(out), "info string Unfound string in BulkDetach KQRK"));
    EXPECT_EQ(qr->in_memory, 1);
}

}  // namespace

namespace {

using namespace triple_test;

// More DynamicLoad bases than files may be open: every one still reads its blocks.
TEST_F(TripleReader, AtMostSixtyFourDataFilesOpen) {
    const std::string letters = "QRBNqrbn";
    std::vector<std::string> names;
    for (size_t i = 0; i < letters.size(); i++)
        for (size_t j = i + 1; j < letters.size(); j++) {
            names.push_back({letters[i], letters[j]});
            // The bound applies to three-letter names only. The loops give all 28 pairs and 55 of
            // the 56 triples, 83 names in all, well above the 64 files allowed.
            for (size_t k = j + 1; k < letters.size() && names.size() < 80; k++)
                names.push_back({letters[i], letters[j], letters[k]});
        }
    TripleWriteOptions o;
    o.format = TripleFormat::DynamicLoad;
    for (const std::string& name : names)
        ASSERT_TRUE(WriteTripleBase(dir, name, TripleWriterPositions(name), TripleValuesConstant(TRIPLE_LOSS), o))
            << name;
    LoadDirectory(dir);
    ASSERT_EQ(triple_count, int(names.size()));
    for (int i = 0; i < triple_count; i++) {
        int v = 0;
        EXPECT_TRUE(TripleProbeBase(&triple_registry[i], 1, &v, false, true));
        EXPECT_EQ(v, TRIPLE_LOSS);
        // Checked after each probe, as a single check at the end would miss a limit passed on the
        // way.
        EXPECT_LE(triple_open_files, 64);
    }
    // Without this the limit above would also hold if no file had been opened at all.
    EXPECT_GT(triple_open_files, 0);
}

}  // namespace

namespace {

using namespace triple_test;

// Overwrites size bytes in place, lowest byte first: 599 in four bytes becomes 57 02 00 00 in
// hexadecimal. The size must not exceed 4, the width of value, and the patch may not make the file
// longer.
void Patch(const std::string& path, u64 at, u32 value, int size) {
    std::vector<u8> bytes = ReadBytes(path);
    ASSERT_LE(at + size, bytes.size());
    for (int i = 0; i < size; i++) bytes[at + i] = u8(value >> (8 * i));
    WriteBytes(path, bytes);
}

// F / B blocks of B bytes: data bytes past the last whole block are not in the file.
TEST_F(TripleReader, CompleteDirectDataBytesNeedNotBeWholeBlocks) {
    TripleWriteOptions o = Options(TripleFormat::CompleteDirect);
    o.block_length = 100;
    TripleFileLayout layout;
    ASSERT_TRUE(WriteRuns(dir, "Q", o, 400, &layout));
    ASSERT_GE(layout.cd_blocks, 2u);
    // 99 is the largest remainder a block length of 100 allows. With five blocks the header would
    // say 599 bytes, and 599 / 100 is still five, so the block count must not change while the
    // byte counters show the full number.
    const u32 f = layout.cd_blocks * 100 + 99;
    Patch(layout.path, TRIPLE_CD_AT_BYTES, f, 4);
    const std::string out = LoadDirectory(dir);
    EXPECT_EQ(out.find("Damaged"), std::string::npos) << out;
    TripleBase* q = TripleFindByName("Q");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->data_bytes, i32(f));
    EXPECT_EQ(triple_direct_bytes, f);
    EXPECT_EQ(triple_direct_blocks, layout.cd_blocks);
    ExpectSourceValues(q, 400);
}

// Value bytes are kept as they are; a probe that comes to a value outside 1-3 fails, never answers.
TEST_F(TripleReader, ValueBytesOutsideOneToThreeGiveNoAnswer) {
    WriteBytes(dir + "/TRIPLE0.R", {5, 0, 0, 0});  // constant
    WriteBytes(dir + "/TRIPLE0.r", {TRIPLE_LOSS, 0, 0, 0});
    TripleWriteOptions o = Options(TripleFormat::DynamicLoad);
    // The order of the values is fixed here so that the third value byte is known to be the loss
    // when it is patched below.
    o.value_map[0] = TRIPLE_WIN, o.value_map[1] = TRIPLE_DRAW, o.value_map[2] = TRIPLE_LOSS;
    TripleFileLayout layout;
    ASSERT_TRUE(WriteTripleBase(dir, "Q", TripleWriterPositions("Q"), TripleValuesInRuns(50, 7, true), o, &layout));
    Patch(layout.path, TRIPLE_AT_VALUES + 2, 0xFF, 1);  // rank 3, the loss, has no value
    const std::string out = LoadDirectory(dir);
    EXPECT_EQ(out.find("Damaged"), std::string::npos) << out;
    EXPECT_EQ(triple_count, 3);
    EXPECT_EQ(triple_constant_count, 2);

    TripleBase* r = TripleFindByName("R");
    ASSERT_NE(r, nullptr);
    int v = 0;
    EXPECT_FALSE(TripleProbeBase(r, 0, &v, false, true));
    TestPosition t;
    ASSERT_TRUE(t.Set("k7/8/8/8/8/8/8/K6R w - - 0 1"));
    // White to move reads R, whose value 5 has no meaning, so the probe fails. With Black to move
    // the same board reads r and gets its loss. The search reports that as -1, whereas
    // TripleProbeBase gives the stored TRIPLE_ value.
    EXPECT_FALSE(TripleProbeSearch(&t.pos, &v, 0, 1));
    ASSERT_TRUE(t.Set("k7/8/8/8/8/8/8/K6R b - - 0 1"));
    EXPECT_TRUE(TripleProbeSearch(&t.pos, &v, 0, 1));
    EXPECT_EQ(v, -1);

    TripleBase* q = TripleFindByName("Q");
    ASSERT_NE(q, nullptr);
    const TripleValueFn source = TripleValuesInRuns(50, 7, true);
    int answered = 0, refused = 0;
    for (u64 x = 0; x < q->positions; x += 97) {
        u64 until;
        const u8 truth = source(x, &until);
        // Every loss fails; so may a position whose canal starts in a loss.
        if (TripleProbeBase(q, x, &v, false, true)) {
            answered++;
            EXPECT_EQ(v, truth) << x;
        } else {
            refused++;
        }
        if (truth == TRIPLE_LOSS) {
            EXPECT_FALSE(TripleProbeBase(q, x, &v, false, true)) << x;
        }
    }
    // Both counts must be above zero, or one of the two branches was never tested.
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(TripleReader, BlockIndexUnderEitherSpelling) {
    ASSERT_TRUE(WriteRuns(dir, "Q", Options(TripleFormat::DynamicLoad), 60));
    ASSERT_TRUE(WriteRuns(dir, "R", Options(TripleFormat::DynamicLoad), 60));
    ASSERT_TRUE(WriteTripleBlockIndex(dir, {TripleIndexShort("Q")}, nullptr, "block_triple.index"));
    std::string out = LoadDirectory(dir);
    EXPECT_TRUE(Has(Lines(out), "Using BLOCK_TRIPLE.INDEX for " + dir)) << out;
    EXPECT_FALSE(Has(Lines(out), "info string Reading directory " + dir)) << out;
    // R has a data file too, but the index does not list it and the directory is not scanned.
    EXPECT_EQ(triple_count, 1);
    ExpectSourceValues(TripleFindByName("Q"), 60);
    // The upper-case spelling comes first.
    ASSERT_TRUE(WriteTripleBlockIndex(dir, {TripleIndexShort("R")}));
    out = LoadDirectory(dir);
    EXPECT_EQ(triple_count, 1);
    EXPECT_NE(TripleFindByName("R"), nullptr);
}

// Anything but a regular file under a base's name, or the block index's, gets one line and is passed
// over; the reading goes on as without it.
TEST_F(TripleReader, OnlyRegularFilesAreRead) {
    // Links to devices and a directory stand in for files. /dev/zero never comes to an end, so a
    // loader that opened it and read on would not stop by itself.
    ASSERT_TRUE(WriteRuns(dir, "Q", Options(TripleFormat::DynamicLoad), 60));
    std::filesystem::create_symlink("/dev/null", dir + "/TRIPLE0.R");
    std::filesystem::create_symlink("/dev/zero", dir + "/TRIPLE3.Kwqbrbn");
    std::filesystem::create_directory(dir + "/BLOCK_TRIPLE.INDEX");
    std::string out = LoadDirectory(dir);
    EXPECT_TRUE(Has(Lines(out), "Triple block index skipped, not a regular file: " + dir + "/BLOCK_TRIPLE.INDEX"))
        << out;
    EXPECT_TRUE(Has(Lines(out), "Triple base skipped, not a regular file: " + dir + "/TRIPLE0.R")) << out;
    EXPECT_TRUE(Has(Lines(out), "Triple base skipped, not a regular file: " + dir + "/TRIPLE3.Kwqbrbn")) << out;
    EXPECT_TRUE(Has(Lines(out), "info string Reading directory " + dir)) << out;
    EXPECT_EQ(triple_count, 1);
    ExpectSourceValues(TripleFindByName("Q"), 60);

    // From the block index: a data file that is no regular file is passed over like a missing one.
    std::filesystem::remove(dir + "/BLOCK_TRIPLE.INDEX");
    TripleFileLayout layout;
    ASSERT_TRUE(WriteRuns(dir, "QRr", Options(TripleFormat::DynamicLoad), u64(1) << 20, &layout));
    TripleIndexRecord record;
    ASSERT_TRUE(TripleIndexDynamic(layout, &record));
    ASSERT_TRUE(WriteTripleBlockIndex(dir, {record, TripleIndexShort("R"), TripleIndexShort("Q")}));
    // The real file moves to a name that is no base's, and a link to a device takes its place. Q
    // comes last in the index, so finding it shows that the reading went on past both skipped
    // records.
    std::filesystem::rename(layout.path, dir + "/qrr");
    std::filesystem::create_symlink("/dev/null", layout.path);
    out = LoadDirectory(dir);
    EXPECT_TRUE(Has(Lines(out), "Triple base skipped, not a regular file: " + layout.path)) << out;
    EXPECT_TRUE(Has(Lines(out), "Triple base skipped, not a regular file: " + dir + "/TRIPLE0.R")) << out;
    EXPECT_EQ(triple_count, 1);
    EXPECT_EQ(TripleFindByName("QRr"), nullptr);
}

// A data file replaced after the scan by something else than a regular file: one line at the first
// block read, then every probe of the base fails without another look at the file.
TEST_F(TripleReader, ADataFileReplacedAfterTheScanIsNotRead) {
    TripleFileLayout layout;
    ASSERT_TRUE(WriteRuns(dir, "Q", Options(TripleFormat::DynamicLoad), 60, &layout));
    ASSERT_TRUE(WriteRuns(dir, "R", Options(TripleFormat::DynamicLoad), 60));
    LoadDirectory(dir);
    TripleBase* q = TripleFindByName("Q");
    ASSERT_NE(q, nullptr);
    std::filesystem::remove(layout.path);
    std::filesystem::create_symlink("/dev/zero", layout.path);
    int v = 0;
    const std::string out = Captured([&] {
        for (u64 x = 0; x < q->positions; x += 1000) EXPECT_FALSE(TripleProbeBase(q, x, &v, false, true));
        TripleBulkLoad(q);
    });
    // The whole output is compared, so the many probes and the bulk load together may print this
    // line just once.
    EXPECT_EQ(out, "Triple base skipped, not a regular file: " + dir + "/TRIPLE0.Q\n");
    EXPECT_EQ(q->in_memory, 0);
    EXPECT_EQ(q->file, nullptr);
    ExpectSourceValues(TripleFindByName("R"), 60);
    // Until the bases change.
    std::filesystem::remove(layout.path);
    ASSERT_TRUE(WriteRuns(dir, "Q", Options(TripleFormat::DynamicLoad), 60));
    LoadDirectory(dir);
    ExpectSourceValues(TripleFindByName("Q"), 60);
}

}  // namespace
