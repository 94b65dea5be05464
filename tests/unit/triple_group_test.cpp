// File-class groups of triple bases: every position takes the value of its own member, whether the
// group's first member is a constant base or not.
#include <algorithm>
#include <array>

#include "triple_helpers.h"

namespace {

using namespace triple_test;

constexpr int kNoValue = -100;  // the probe failed

// KPK with White to move: E (d and e pawns) a constant win, H (a and h pawns) the solved values, no
// member for the b, c, f and g pawns. The directory scan reads dir before dir/2: the member in dir is
// the group's first.
class TripleGroup : public TripleTest {
  protected:
    void Write(bool constant_first) {
        const std::string first = dir, second = dir + "/2";
        std::filesystem::create_directory(second);
        const auto solution = tbmaker::Solve("KPK");
        const std::vector<u8> h = tbfixture::SolvedTripleValues(*solution, "KPK", White, "H");
        ASSERT_EQ(h.size(), TripleWriterPositions("H"));
        const TripleWriteOptions options;
        TripleFileLayout layout;
        ASSERT_TRUE(WriteTripleConstant(constant_first ? first : second, "E", TRIPLE_WIN, options, &layout))
            << layout.error;
        ASSERT_TRUE(WriteTripleBase(constant_first ? second : first, "H", h.size(), TripleValuesFromVector(h), options,
                                    &layout))
            << layout.error;
        LoadDirectory(dir);
        ASSERT_EQ(triple_count, 2);
        const TripleBase& e = triple_registry[constant_first ? 0 : 1];
        ASSERT_STREQ(e.name, "E");
        ASSERT_EQ(e.value_map[2], 0);  // constant
        ASSERT_STREQ(triple_registry[constant_first ? 1 : 0].name, "H");
    }

    // Probes every placement with the pawn on ranks 2 to 6 (no promotion, whose base is not there):
    // d and e pawns win, a and h pawns have the solved value, the others fail. Counts the placements
    // per file class that disagree, reporting the first two of each.
    std::array<long, 4> Disagreements() {
        const auto solution = tbmaker::Solve("KPK");
        TestPosition t;
        std::array<long, 4> bad{};
        tbmaker::ForEachPlacement("KPK", [&](const tbmaker::Placement& p) {
            const int pawn = p.men[2].square;
            if (p.side != White || Rank(pawn) > 5) return;
            const std::string fen = tbmaker::PlacementFen(p);
            if (!t.Set(fen)) {
                ADD_FAILURE() << "set-up " << fen;
                return;
            }
            const int cls = std::min(File(pawn), 7 - File(pawn));
            const int want = cls == 3 ? 1 : cls == 0 ? solution->Probe(p).outcome : kNoValue;
            int value = kNoValue;
            if (!TripleProbeSearch(&t.pos, &value, 0, 1)) value = kNoValue;
            if (value != want && bad[cls]++ < 2)
                ADD_FAILURE() << fen << ": value " << value << ", its member gives " << want;
        });
        return bad;
    }

    void ExpectOwnMembers() {
        const std::array<long, 4> bad = Disagreements();
        EXPECT_EQ(bad[0], 0) << "a and h pawns (H)";
        EXPECT_EQ(bad[1] + bad[2], 0) << "b, c, f and g pawns (no member)";
        EXPECT_EQ(bad[3], 0) << "d and e pawns (E, constant)";
    }
};

TEST_F(TripleGroup, ConstantFirstMemberBesideAnOrdinaryOne) {
    Write(true);
    ExpectOwnMembers();
}

TEST_F(TripleGroup, OrdinaryFirstMemberBesideAConstantOne) {
    Write(false);
    ExpectOwnMembers();
}

}  // namespace
