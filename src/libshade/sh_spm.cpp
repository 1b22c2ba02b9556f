// The spm shader: a sphere map of RGB cells read from a raw file colours each hit with the cell
// under its texture coordinates.

#include <stddef.h>
#include <string.h>
#include <zn/sphmap.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "shade_private.h"

namespace {

// Hits are coloured from a map that is loaded once and then only read. spm_setup parses the
// parameters, creates the map and loads the file, in that order, since the width must be known
// before there are cells to fill. spm_render turns the texture coordinates into a row and a cell,
// and spm_free releases the map together with the record that owns it. sp_map stays null until
// zn_spm_init has succeeded.
struct spm_specific {
    char sp_file[128];  // the sphere-map file
    int sp_w;           // cells around the equator
    zn_spm_map_t *sp_map;
};

#define SPM_O(m) offsetof(spm_specific, m)

const struct zu_structparse spm_parse[] = {
    {"%s", 128, "file", SPM_O(sp_file), nullptr, nullptr, nullptr},
    {"%d", 1, "w", SPM_O(sp_w), nullptr, nullptr, nullptr},
    {"%d", 1, "n", SPM_O(sp_w), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

int spm_setup(struct region *, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
              struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *spp = static_cast<spm_specific *>(zu_calloc(1, sizeof(spm_specific), "spm_specific"));
    *dpp = spp;
    spp->sp_file[0] = '\0';
    // A negative width stands for "not given" and becomes 512 after the parse; a width of 0 is
    // passed to zn_spm_init as it is.
    spp->sp_w = -1;
    // Shared exit for every failure after the allocation. zu_calloc leaves sp_map null, so the
    // record can be released whether or not the map exists yet.
    auto fail = [&]() {
        if (spp->sp_map) zn_spm_free(spp->sp_map);
        zu_free(spp, "spm_specific");
        *dpp = nullptr;
        return -1;
    };
    if (zu_struct_parse(matparm, spm_parse, spp, nullptr) < 0) return fail();
    if (spp->sp_w < 0) spp->sp_w = 512;
    if (spp->sp_file[0] == '\0') return fail();
    spp->sp_map = zn_spm_init(spp->sp_w, 3);
    if (!spp->sp_map) return fail();
    if (zn_spm_load(spp->sp_map, spp->sp_file) < 0) return fail();
    return 1;
}

int spm_render(struct application *ap, const struct partition *pp, struct shadework *swp,
               void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    const auto *spp = static_cast<const spm_specific *>(dp);
    const zn_spm_map_t *map = spp->sp_map;
    ZN_CK_SPM_MAP(map);
    // Row and cell under (u, v); u or v of 1 and more take the last one, below 0 the first.
    const double v = swp->sw_uv[1], u = swp->sw_uv[0];
    // A NaN coordinate fails both comparisons and stays at 0 instead of reaching the cast. With
    // 256 rows, a v of 0.5 gives row 128.
    int row = 0;
    if (v * map->ny >= map->ny)
        row = map->ny - 1;
    else if (v * map->ny > 0)
        row = (int)(v * map->ny);
    // Each row has its own cell count, so the row must be settled before u can be scaled.
    const int nx = map->nx[row];
    int col = 0;
    if (u * nx >= nx)
        col = nx - 1;
    else if (u * nx > 0)
        col = (int)(u * nx);
    // For an empty row col is -1 by now; returning here keeps it from being used as an index and
    // leaves sw_color unchanged.
    if (nx <= 0) return 1;
    const unsigned char *cp = map->xbin[row] + 3 * (size_t)col;
    // Dividing by 256 turns 128 into 0.5 and 255 into about 0.996, so a channel never quite
    // reaches 1.
    for (int k = 0; k < 3; k++) swp->sw_color[k] = cp[k] / 256.0;
    return 1;
}

void spm_free(void *cp) {
    if (!cp) return;
    auto *spp = static_cast<spm_specific *>(cp);
    if (spp->sp_map) zn_spm_free(spp->sp_map);
    spp->sp_map = nullptr;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "spm_specific");
}

}  // namespace

extern "C" SH_EXPORT void spm_print(struct region *rp, void *dp) {
    zu_log("spm_print(rp=%p, dp = %p)\n", (void *)rp, dp);
    zu_struct_print("spm_print", spm_parse, dp);
    const auto *spp = static_cast<const spm_specific *>(dp);
    if (spp && spp->sp_map) zn_spm_dump(spp->sp_map, 0);
}

extern "C" {
struct mfuncs spm_mfuncs[] = {
    {MF_MAGIC, "spm", nullptr, MFI_UV, 0, spm_setup, spm_render, spm_print, spm_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
