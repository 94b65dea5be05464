// Material table: colour symmetry over every entry, weighting, draw scales, evaluation scales and flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/support.h"
#include "control/options.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "search/hash.h"

namespace {

// Counts from letters: Q queen, R rook, L bishop on a light square, D bishop on a dark square, N knight,
// P pawn.
SideMaterial Side(const std::string& men) {
    SideMaterial s{};
    for (char c : men) {
        switch (c) {
        case 'Q': s.queens++; break;
        case 'R': s.rooks++; break;
        case 'L': s.light++; break;
        case 'D': s.dark++; break;
        case 'N': s.knights++; break;
        case 'P': s.pawns++; break;
        default: ADD_FAILURE() << "bad letter " << c;
        }
    }
    s.bishops = s.light + s.dark;
    return s;
}

const MaterialEntry& Entry(const std::string& white, const std::string& black) {
    return material_table[MaterialIndex(Side(white), Side(black))];
}

// The other colour's counts: flipping the board swaps the square colours of the bishops.
SideMaterial Flipped(const SideMaterial& s) {
    SideMaterial f = s;
    f.light = s.dark;
    f.dark = s.light;
    return f;
}

int MirrorFlags(int flags) {
    return (flags & MATERIAL_ENDING_MASK) | (flags & MATERIAL_BISHOP_KNIGHT) | ((flags & 1) << 1) | ((flags >> 1) & 1) |
           ((flags & MATERIAL_WHITE_LONE_MINOR) << 1) | ((flags & MATERIAL_BLACK_LONE_MINOR) >> 1);
}

// The one clause where the colours are not alike: two knights against a king with pawns.
bool TwoKnightsAgainstPawns(const SideMaterial& s, const SideMaterial& w) {
    return s.knights == 2 && s.bishops + s.rooks + s.queens + s.pawns == 0 &&
           w.knights + w.bishops + w.rooks + w.queens == 0 && w.pawns > 0;
}

}  // namespace

TEST(Material, IndexRoundTrip) {
    for (int i = 0; i < MATERIAL_ENTRIES; i += 7) {
        SideMaterial w, b;
        DecodeMaterialIndex(i, &w, &b);
        ASSERT_EQ(MaterialIndex(w, b), i);
    }
    EXPECT_EQ(MaterialIndex(Side("QRRLDNNPPPPPPPP"), Side("QRRLDNNPPPPPPPP")), MATERIAL_ENTRIES - 1);
}

TEST(Material, ColourSwapNegatesValueAndMirrorsFlags) {
    int exceptions = 0;
    for (int i = 0; i < MATERIAL_ENTRIES; i++) {
        SideMaterial w, b;
        DecodeMaterialIndex(i, &w, &b);
        const MaterialEntry& e = material_table[i];
        const MaterialEntry& m = material_table[MaterialIndex(Flipped(b), Flipped(w))];
        ASSERT_EQ(m.scale, e.scale) << "index " << i;
        ASSERT_EQ(m.flags, MirrorFlags(e.flags)) << "index " << i;
        if (TwoKnightsAgainstPawns(w, b) || TwoKnightsAgainstPawns(b, w)) {
            exceptions++;
            continue;
        }
        ASSERT_EQ(m.value, -e.value) << "index " << i;
    }
    EXPECT_EQ(exceptions, 2 * 8);
    // The exception itself: White's knights keep 3 tenths against pawns, Black's nothing.
    EXPECT_GT(Entry("NN", "P").value, 0);
    EXPECT_EQ(Entry("P", "NN").value, 0);
}

TEST(Material, WeightingHalvesValuesAndEmptiesEvalHash) {
    std::vector<i16> full(MATERIAL_ENTRIES);
    for (int i = 0; i < MATERIAL_ENTRIES; i++) full[i] = material_table[i].value;
    eval_hash[5].word = 0x123456789abc0042ULL;

    material_weighting = 512;
    InitMaterial();
    EXPECT_EQ(eval_hash[5].word, 0u);
    int mismatches = 0;
    for (int i = 0; i < MATERIAL_ENTRIES; i++) {
        const int halved = full[i] >= 0 ? full[i] / 2 : -((-full[i] + 1) / 2);  // rounded down
        if (material_table[i].value != halved) mismatches++;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(Entry("LPP", "PP").value, 183);   // 366 / 2
    EXPECT_EQ(Entry("PP", "LPP").value, -181);  // -361 / 2 rounded down

    material_weighting = OptionDefault("MaterialWeighting");
    InitMaterial();
    for (int i = 0; i < MATERIAL_ENTRIES; i++) ASSERT_EQ(material_table[i].value, full[i]);
}

TEST(Material, KnownEntries) {
    struct Case {
        const char* white;
        const char* black;
        int value, scale, flags;
    };
    const Case cases[] = {
        {"QRRLDNNPPPPPPPP", "QRRLDNNPPPPPPPP", 0, 128, 3},  // start position
        {"LPP", "PP", 366, 128, 0x20},
        {"DPP", "PP", 361, 128, 0x20},
        {"PP", "LPP", -361, 128, 0x40},
        {"PP", "DPP", -366, 128, 0x40},
        {"NN", "", 0, 128, 0x02},  // two knights against a bare king
        {"", "NN", 0, 128, 0x01},
        {"N", "", 0, 128, 0x20},  // a lone minor never wins
        {"", "D", 0, 128, 0x40},
        {"QPPP", "QPPPPP", -210, 117, 0x03 | ENDING_QUEENS},  // phase 12: (4 x -180 + 12 x -220) / 16; scale 112 + 5
        {"RPP", "RP", -1, 100, 0x03 | ENDING_ROOKS},
        {"LN", "", -1, 128, 0x02 | 0x80},
        {"", "DN", -1, 128, 0x01 | 0x80},
        {"P", "", -1, 192 - 8, ENDING_SINGLE_PAWN},
        {"", "", 0, 192, 0},
    };
    for (const Case& c : cases) {
        const MaterialEntry& e = Entry(c.white, c.black);
        if (c.value != -1) {
            EXPECT_EQ(e.value, c.value) << c.white << " v " << c.black;
        }
        EXPECT_EQ(e.scale, c.scale) << c.white << " v " << c.black;
        EXPECT_EQ(e.flags, c.flags) << c.white << " v " << c.black;
    }
}

TEST(Material, LoneMinorWithoutPawnsNeverWins) {
    for (int i = 0; i < MATERIAL_ENTRIES; i++) {
        SideMaterial w, b;
        DecodeMaterialIndex(i, &w, &b);
        const bool w_lone = w.pawns == 0 && w.queens + w.rooks == 0 && w.knights + w.bishops == 1;
        const bool b_lone = b.pawns == 0 && b.queens + b.rooks == 0 && b.knights + b.bishops == 1;
        if (w_lone) {
            ASSERT_LE(material_table[i].value, 0) << i;
        }
        if (b_lone) {
            ASSERT_GE(material_table[i].value, 0) << i;
        }
    }
}

TEST(Material, PieceValuesPerPhase) {
    int v[4];
    struct Case {
        const char* white;
        int v32, v24, v8, v0;
    };
    // Against a bare king; "more minor pieces" and the pawn terms counted where they apply.
    const Case cases[] = {
        {"Q", 800, 875, 1025, 1150},
        {"R", 405 + 25, 450 + 20, 550 + 10, 610},  // (0 - 5) pawns times (-5, -4, -2, 0)
        {"L", 284 + 20, 299 + 15, 330 + 10, 365 + 5},
        {"D", 280 + 20, 295 + 15, 325 + 10, 360 + 5},
        {"N", 265 + 20, 280 + 15 - 10, 320 + 10 - 20, 355 + 5 - 25},
        {"PPPPP", 400, 450, 550, 625},
        {"RR", 810 + 50 - 16 - 8, 900 + 40 - 20 - 10, 1100 + 20 - 28 - 14, 1220 - 32 - 16},
        {"LDPPPPP", 284 + 280 + 35 + 20 + 5 + 400, 299 + 295 + 40 + 15 + 5 + 450, 330 + 325 + 50 + 10 + 5 + 550,
         365 + 360 + 55 + 5 + 5 + 625},
    };
    for (const Case& c : cases) {
        MaterialValue(Side(c.white), Side(""), v);
        EXPECT_EQ(v[0], c.v32) << c.white;
        EXPECT_EQ(v[1], c.v24) << c.white;
        EXPECT_EQ(v[2], c.v8) << c.white;
        EXPECT_EQ(v[3], c.v0) << c.white;
    }
    // Black's bishops: the dark one is the better.
    MaterialValue(Side(""), Side("D"), v);
    EXPECT_EQ(v[3], -(365 + 5));
}

// One row per clause of the draw scale, with the stronger side as White.
TEST(Material, DrawScaleClauses) {
    struct Case {
        const char* strong;
        const char* weak;
        int tenths;
    };
    const Case cases[] = {
        // S with two or more pawns
        {"NPP", "R", 10},
        // S with one pawn, v = 1
        {"NP", "N", 3},
        {"RP", "L", 7},
        {"NNP", "NP", 5},
        {"NNP", "N", 3},
        {"LDP", "N", 10},
        {"RNP", "N", 10},
        // one pawn, v = 2
        {"RP", "R", 8},
        {"RNP", "R", 10},
        {"NNP", "LN", 4},
        {"RNP", "LN", 10},
        // one pawn, v >= 3
        {"QP", "Q", 7},
        {"RRP", "RR", 5},
        {"RNP", "RN", 3},
        {"QP", "RN", 10},
        {"NP", "", 10},
        // no pawn, u = 1
        {"N", "", 0},
        {"L", "PP", 0},
        // u = 2
        {"NN", "", 0},
        {"NN", "P", 3},
        {"LD", "", 10},
        {"R", "N", 2},
        {"R", "L", 1},
        {"LD", "N", 8},
        {"LD", "D", 1},
        {"LN", "N", 1},
        {"NN", "L", 1},
        {"R", "R", 1},
        {"R", "RN", 10},
        // u = 3, a rook and a minor
        {"RL", "R", 1},
        {"RL", "NN", 6},
        {"RL", "ND", 7},
        {"RL", "NL", 2},
        {"RN", "NN", 2},
        {"RN", "RN", 2},
        {"RN", "N", 10},
        // u = 3, three minors
        {"LDN", "RL", 2},
        {"LDN", "R", 7},
        {"LNN", "R", 2},
        {"LDN", "NN", 4},
        {"LDN", "LN", 2},
        {"LNN", "NN", 2},
        {"LDN", "N", 10},
        // u = 4, a queen
        {"Q", "NN", 2},
        {"Q", "NL", 8},
        {"Q", "R", 7},
        {"Q", "LD", 7},
        {"Q", "RN", 1},
        {"Q", "Q", 1},
        {"Q", "N", 10},
        // u = 4, two rooks
        {"RR", "R", 10},
        {"RR", "NL", 7},
        {"RR", "RN", 2},
        {"RR", "Q", 1},
        {"RR", "N", 10},
        // u = 4, a rook and two minors
        {"RLN", "RN", 3},
        {"RLN", "LDN", 2},
        {"RLN", "Q", 2},
        {"RLN", "R", 10},
        // u = 4, two bishops and two knights
        {"LDNN", "RN", 4},
        {"LDNN", "LNN", 2},
        {"LDNN", "Q", 8},
        {"LDNN", "RR", 1},
        {"LDNN", "R", 10},
        // u = 5, a queen and a minor
        {"QL", "RR", 7},
        {"QN", "RR", 3},
        {"QN", "Q", 2},
        {"QN", "QN", 1},
        {"QN", "R", 10},
        // u = 5, a rook and three minors
        {"RLDN", "RR", 7},
        {"RLDN", "RLN", 3},
        {"RLDN", "Q", 9},
        {"RLDN", "LDNN", 1},
        {"RLDN", "RRN", 2},
        {"RLDN", "R", 10},
        // u = 5, two rooks and a minor
        {"RRN", "RR", 3},
        {"RRN", "RLN", 2},
        {"RRN", "Q", 7},
        {"RRL", "Q", 8},
        {"RRN", "LDNN", 1},
        {"RRN", "QN", 1},
        {"RRN", "R", 10},
        // u = 6, a queen and a rook
        {"QR", "LDNN", 2},
        {"QR", "RLN", 6},
        {"QR", "RR", 3},
        {"QR", "Q", 10},
        {"QR", "QN", 1},
        {"QR", "QR", 1},
        {"QR", "R", 10},
        // u = 6, a queen and two minors
        {"QLN", "LDNN", 5},
        {"QLN", "RR", 10},
        {"QLN", "RRN", 2},
        {"QLN", "RLDN", 1},
        {"QLN", "QN", 2},
        {"QLN", "QR", 1},
        {"QLN", "R", 10},
        // u = 6, a rook and four minors
        {"RLDNN", "RRN", 3},
        {"RLDNN", "RLDN", 2},
        {"RLDNN", "QN", 9},
        {"RLDNN", "RRLN", 1},
        {"RLDNN", "QR", 4},
        {"RLDNN", "QLN", 2},
        {"RLDNN", "R", 10},
        // u = 6, two rooks and two minors
        {"RRLN", "RLDN", 1},
        {"RRLN", "RRN", 2},
        {"RRLN", "QN", 7},
        {"RRLN", "QR", 1},
        {"RRLN", "R", 10},
        // u >= 7, by the material difference
        {"QRR", "QRR", 1},
        {"QRR", "QRN", 2},
        {"QRN", "QR", 4},
        {"QRN", "RRN", 7},
        {"QRN", "QN", 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawScaleWhite(Side(c.strong), Side(c.weak)), c.tenths) << c.strong << " v " << c.weak;
        // Black as the stronger side gives the same, with the square colours flipped.
        const int black = DrawScaleBlack(Flipped(Side(c.weak)), Flipped(Side(c.strong)));
        if (std::string(c.strong) == "NN" && std::string(c.weak) == "P")
            EXPECT_EQ(black, 0);
        else
            EXPECT_EQ(black, c.tenths) << c.strong << " v " << c.weak << " (Black stronger)";
    }
}

TEST(Material, EvaluationScale) {
    struct Case {
        const char* white;
        const char* black;
        int scale;
    };
    const Case cases[] = {
        {"PPP", "PPPPP", 192 - 40}, {"NPP", "NPPP", 131},  {"QPP", "Q", 114},   {"RPPPP", "RPP", 104},
        {"RLP", "RD", 113},         {"RLP", "RL", 128},    {"LPPP", "DPP", 60}, {"LPPP", "LPP", 126},
        {"NPP", "LPP", 128},        {"QRPP", "QRPP", 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaterialScale(Side(c.white), Side(c.black)), c.scale) << c.white << " v " << c.black;
}

TEST(Material, Flags) {
    struct Case {
        const char* white;
        const char* black;
        int flags;
    };
    const Case cases[] = {
        {"NPPPP", "PPPP", 0x20},        // lone minor, few pawns: no "has a piece"
        {"NPPPPP", "PPPP", 0x22},       // five pawns keep it
        {"NPPPP", "PPPPP", 0x22},       // the opponent's pawns count too
        {"RPPPP", "LPP", 0x02 | 0x40},  // Black's lone bishop with few pawns
        {"QPP", "QP", 0x03 | ENDING_QUEENS},
        {"QRP", "QP", 0x03},
        {"RP", "RPPPPPPP", 0x03 | ENDING_ROOKS},
        {"", "P", ENDING_SINGLE_PAWN},
        {"", "PP", 0},
        {"LN", "", 0x02 | 0x80},
        {"LN", "P", 0x02},
        {"LNP", "", 0x02},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaterialFlags(Side(c.white), Side(c.black)), c.flags) << c.white << " v " << c.black;
}
