#pragma once
// The prepared form of an NMG solid.

#include <stdint.h>

struct model;

#define NMG_SPEC_START_MAGIC 0x5bc46du
#define NMG_SPEC_END_MAGIC 0x6b02c5u

// A prepared NMG solid: the model taken over from the object and its manifold table, between
// two guard words.
struct nmg_specific {
    uint32_t nmg_smagic;  // NMG_SPEC_START_MAGIC
    struct model *nmg_model;
    char *manifolds;
    uint32_t nmg_emagic;  // NMG_SPEC_END_MAGIC
};
