// Material table over all piece counts.
#pragma once

#include "board/types.h"

struct MaterialEntry {
    u32 word;
};
static_assert(sizeof(MaterialEntry) == 4, "MaterialEntry is 4 bytes");
constexpr int MATERIAL_ENTRIES = 419904;

extern MaterialEntry* material_table;  // carved from the slab
void InitMaterial();
