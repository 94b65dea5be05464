// Both index routines over every legal placement of small endings: in range, shared by the images of a
// placement under the board symmetries and the colour flip, and never shared by placements that are not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tbmaker/maker.h"
#include "../tbmaker/triple_fixtures.h"
#include "tablebases/index.h"
#include "tablebases/registry.h"

namespace {

using tbmaker::Placement;

// Square colours do not matter to the index: a bishop keeps its code wherever an image puts it.
Placement Transformed(const Placement& p, int transform) {
    Placement q = p;
    for (int i = 0; i < p.count; i++) q.men[i].square = board_transform[transform][p.men[i].square];
    return q;
}

// Colours exchanged and the board turned top to bottom: the same position for the other side.
Placement ColourFlipped(const Placement& p) {
    Placement q = p;
    for (int i = 0; i < p.count; i++) {
        q.men[i].piece = p.men[i].piece ^ 8;
        q.men[i].square = p.men[i].square ^ 56;
    }
    std::swap(q.men[0], q.men[1]);  // men[0] stays the White king
    q.side = p.side ^ 1;
    return q;
}

// One number for the image of a placement under a transform and, with flip, the colour flip; like men
// in either order and bishops of either square colour give the same number.
u64 EncodeImage(const Placement& p, int transform, bool flip) {
    u32 men[8];
    for (int i = 0; i < p.count; i++) {
        int piece = p.men[i].piece, square = board_transform[transform][p.men[i].square];
        if ((piece & 7) == W_DARK) piece--;
        if (flip) piece ^= 8, square ^= 56;
        const u32 man = u32(piece << 6 | square);
        int j = i;
        for (; j > 0 && men[j - 1] > man; j--) men[j] = men[j - 1];
        men[j] = man;
    }
    u64 code = u64(p.side ^ flip);
    for (int i = 0; i < p.count; i++) code = code << 10 | men[i];
    return code;
}

struct Indexed {
    int triple_base, total_base;
    u64 triple, total;  // total: king pair * heap_positions + position within the placement
};

class Indexer {
  public:
    Indexer() : pos_(new Position()) {}
    // Both families' index of the placement; false when either fails.
    bool Index(const Placement& p, Indexed* out) {
        Position* pos = pos_.get();
        tbfixture::PlaceMen(p, pos);
        TablebasePieces pieces;
        // The retry order down to the choice without pairs; a base for one choice only is registered.
        if (!tbfixture::TripleIndexOf(pos, &pieces, &out->triple_base, &out->triple)) return false;
        int pair;
        if (!TotalIndex(&pieces, &out->total_base, &out->total, &pair)) return false;
        out->total += u64(pair) * total_registry[out->total_base].heap_positions;
        return true;
    }

  private:
    std::unique_ptr<Position> pos_;
};

class TablebaseIndexWalk : public ::testing::Test {
  protected:
    void SetUp() override { tbfixture::ClearRegistries(); }
    void TearDown() override { tbfixture::ClearRegistries(); }
    static void Register(const std::vector<const char*>& names) {
        for (const char* name : names) {
            ASSERT_TRUE(tbfixture::RegisterTriple(name)) << name;
            ASSERT_TRUE(TotalRegisterEntry(&total_registry[total_count], name, "tb")) << name;
        }
    }

    // Walks the material; without pawns, both kings on one long diagonal leave the symmetry open.
    static void Walk(const std::string& material, bool pawns) {
        SCOPED_TRACE(material);
        std::vector<std::vector<u64>> triple_owner(triple_count), total_owner(total_count);
        for (int b = 0; b < triple_count; b++) triple_owner[b].assign(triple_registry[b].positions, 0);
        for (int b = 0; b < total_count; b++) total_owner[b].assign(total_registry[b].positions, 0);
        Indexer indexer;
        long failures = 0, placements = 0;
        auto fail = [&failures](const Placement& p, const char* what) {
            if (failures++ < 5) ADD_FAILURE() << what << ": " << tbmaker::PlacementFen(p);
        };
        tbmaker::ForEachPlacement(material, [&](const Placement& raw) {
            const Placement& p = raw;
            placements++;
            Indexed at;
            if (!indexer.Index(p, &at)) return fail(p, "no index");
            if (at.triple >= triple_registry[at.triple_base].positions) return fail(p, "triple index out of range");
            if (at.total >= total_registry[at.total_base].positions) return fail(p, "total index out of range");

            // Images under the generators of the symmetries: every member of an orbit is walked, so
            // agreement along each generator makes the whole orbit agree.
            Placement images[3] = {ColourFlipped(p), Transformed(p, TRANSFORM_FILES)};
            int image_count = 2;
            const int wk = p.men[0].square, bk = p.men[1].square;
            const bool diagonal = (File(wk) == Rank(wk) && File(bk) == Rank(bk)) ||
                                  (File(wk) + Rank(wk) == 7 && File(bk) + Rank(bk) == 7);
            // File mirror and diagonal flip generate the eight board symmetries.
            if (!pawns && !diagonal) images[image_count++] = Transformed(p, TRANSFORM_FLIP);
            for (int i = 0; i < image_count; i++) {
                const Placement& q = images[i];
                Indexed image;
                if (!indexer.Index(q, &image)) return fail(q, "image without index");
                if (image.triple_base != at.triple_base || image.triple != at.triple)
                    return fail(p, "triple image differs");
                if (image.total_base != at.total_base || image.total != at.total) return fail(p, "total image differs");
            }

            // Injective over orbits: the least encoding among all images names the orbit.
            u64 orbit = ~0ULL;
            for (int t = 0; t < 8; t++) {
                if (pawns && t != 0 && t != TRANSFORM_FILES) continue;
                orbit = std::min(orbit, std::min(EncodeImage(p, t, false), EncodeImage(p, t, true)));
            }
            orbit += 1;  // 0 marks a free entry
            u64& t = triple_owner[at.triple_base][at.triple];
            u64& u = total_owner[at.total_base][at.total];
            if (t && t != orbit) return fail(p, "triple index shared with a non-image");
            if (u && u != orbit) return fail(p, "total index shared with a non-image");
            t = u = orbit;
        });
        EXPECT_GT(placements, 0);
        EXPECT_EQ(failures, 0);
    }
};

TEST_F(TablebaseIndexWalk, PiecesWithoutPawns) {
    Register({"Q", "q", "R", "r", "B", "b", "N", "n"});
    for (const char* m : {"KQK", "KRK", "KBK", "KNK"}) Walk(m, false);
}

TEST_F(TablebaseIndexWalk, BishopAndKnight) {
    Register({"BN", "bn"});
    Walk("KBNK", false);
}

TEST_F(TablebaseIndexWalk, LikeMen) {
    Register({"NN", "nn"});
    Walk("KNNK", false);
}

TEST_F(TablebaseIndexWalk, Pawns) {
    Register({"P", "p"});
    Walk("KPK", true);
}

// One pawn each: blocked pairs take the Z base, the others the two-pawn base.
TEST_F(TablebaseIndexWalk, PawnAgainstPawn) {
    Register({"Pp", "Z"});
    Walk("KPKP", true);
}

// File-class sub-bases split the pawn's files among four bases of one group.
TEST_F(TablebaseIndexWalk, FileClasses) {
    Register({"E", "F", "G", "H", "e", "f", "g", "h"});
    Walk("KPK", true);
}

TEST_F(TablebaseIndexWalk, FileParityPairs) {
    Register({"Ii", "Ij", "Ji", "Jj", "Z"});
    Walk("KPKP", true);
}

}  // namespace
