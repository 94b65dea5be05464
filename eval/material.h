// Material table over all piece counts.
#pragma once

#include "board/types.h"

// One entry per combination of piece counts.
struct MaterialEntry {
    i16 value;  // White-view balance, interpolated by phase, draw-scaled and weighted
    u8 scale;   // factor for the whole evaluation in 128ths
    u8 flags;
};
static_assert(sizeof(MaterialEntry) == 4, "MaterialEntry is 4 bytes");
constexpr int MATERIAL_ENTRIES = 419904;

// Flags byte.
constexpr u8 MATERIAL_BLACK_PIECES = 0x01;  // Black has a piece (see ComputeMaterialEntry)
constexpr u8 MATERIAL_WHITE_PIECES = 0x02;  // White has a piece
constexpr u8 MATERIAL_ENDING_MASK = 0x1c;   // ending kind
constexpr u8 ENDING_QUEENS = 4;             // one queen each, nothing else
constexpr u8 ENDING_ROOKS = 8;              // one rook each, nothing else
constexpr u8 ENDING_SINGLE_PAWN = 28;       // no piece, exactly one pawn
constexpr u8 MATERIAL_WHITE_LONE_MINOR = 0x20;
constexpr u8 MATERIAL_BLACK_LONE_MINOR = 0x40;
constexpr u8 MATERIAL_BISHOP_KNIGHT = 0x80;  // bishop and knight against a bare king

// Radices and index weights of the counts, least significant first.
constexpr int MATERIAL_WEIGHT_WQ = 1, MATERIAL_WEIGHT_BQ = 2, MATERIAL_WEIGHT_WR = 4, MATERIAL_WEIGHT_BR = 12;
constexpr int MATERIAL_WEIGHT_WL = 36, MATERIAL_WEIGHT_WD = 72, MATERIAL_WEIGHT_BL = 144, MATERIAL_WEIGHT_BD = 288;
constexpr int MATERIAL_WEIGHT_WN = 576, MATERIAL_WEIGHT_BN = 1728;
constexpr int MATERIAL_WEIGHT_WP = 5184, MATERIAL_WEIGHT_BP = 46656;

// The counts of one side; bishops = light + dark.
struct SideMaterial {
    int pawns, knights, bishops, light, dark, rooks, queens;
};

// Piece values of one colour, set at start-up. The two colours differ only in their bishops.
struct PieceValues {
    int queen, rook, light_bishop, dark_bishop, knight, pawn, bishop_pair;
};
extern PieceValues piece_values[2];  // [White, Black]

extern MaterialEntry* material_table;  // carved from the slab

void SetPieceValues();
void InitMaterial();
void ComputeMaterialEntry(int index);

// Index of a combination of counts (each within its radix).
int MaterialIndex(const SideMaterial& white, const SideMaterial& black);
void DecodeMaterialIndex(int index, SideMaterial* white, SideMaterial* black);

// Helpers of the entry computation.
void MaterialValue(const SideMaterial& white, const SideMaterial& black, int values[4]);  // phases 32, 24, 8, 0
int DrawScaleWhite(const SideMaterial& white, const SideMaterial& black);                 // tenths
int DrawScaleBlack(const SideMaterial& white, const SideMaterial& black);
int MaterialScale(const SideMaterial& white, const SideMaterial& black);
int MaterialFlags(const SideMaterial& white, const SideMaterial& black);
