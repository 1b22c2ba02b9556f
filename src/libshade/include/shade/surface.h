#pragma once
// Surface shaders: their shader tables and the per-region records tests and callers inspect.

#include <stdint.h>

#include <shade/shade.h>

ZU_EXTERN_C_BEGIN

// ---- null, invisible ----------------------------------------------------------------------------
SH_EXPORT extern struct mfuncs null_mfuncs[];

// ---- flat ---------------------------------------------------------------------------------------
#define FLAT_MAGIC 0x464c4154u
struct flat_specific {
    uint32_t magic;
    double color[3];
    double transparency[3];
};
SH_EXPORT extern const struct zu_structparse flat_parse_tab[];
SH_EXPORT extern struct mfuncs flat_mfuncs[];

// ---- toon ---------------------------------------------------------------------------------------
#define TOON_MAGIC 0x746f6f6eu
struct toon_specific {
    uint32_t magic;
};
SH_EXPORT extern struct mfuncs toon_mfuncs[];

ZU_EXTERN_C_END
