// The cloud shader: a sky texture of phase-modulated sine waves over the texture coordinates,
// blended from sky blue into the grey of the cloud density.

#include <stddef.h>

#include <cmath>

#include <tracer/application.h>
#include <zn/rand.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include <shade/surface.h>

#include "shade_private.h"

#define CL_O(m) offsetof(struct cloud_specific, m)

namespace {

constexpr double kTableScale = 325.94932345220167;  // 2048 / 2 pi

// The table sine. The index is reduced with fmod first, which gives the same entry as the
// integer mask for every angle an int holds and keeps larger or undefined angles in the table.
double table_sin(double x) {
    const double y = (x > 0 ? x : -x) * kTableScale + 0.5;
    const int index = std::isfinite(y) ? static_cast<int>(std::fmod(y, 2048.0)) & 2047 : 0;
    return x > 0 ? zn_sin_table[index] : -zn_sin_table[index];
}

// The cloud density at texture coordinates (u, v), in [0, 1].
double cloud_texture(double u, double v) {
    double t1 = 0, t2 = 0, c = 1, fx = 4 * M_PI, fy = 2 * M_PI;
    for (int i = 0; i < 4; i++) {
        t1 += c * table_sin(fx * u + M_PI_2 * table_sin(fy * v / 2)) + 1;
        t2 += c * table_sin(fy * v + M_PI_2 * table_sin(fx * u / 2)) + 1;
        c *= 0.707;
        fx *= 2;
        fy *= 2;
    }
    double density = t1 * t2 * 0.03125;
    if (!(density > 0)) density = 0;
    if (density > 1) density = 1;
    return density;
}

}  // namespace

extern "C" {
SH_EXPORT const struct zu_structparse cloud_parse[] = {
    {"%f", 1, "thresh", CL_O(thresh), nullptr, nullptr, nullptr},
    {"%f", 1, "range", CL_O(range), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};
}

namespace {

void cloud_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "cloud_specific");
}

int cloud_setup(struct region *, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *cp = static_cast<struct cloud_specific *>(zu_calloc(1, sizeof(struct cloud_specific), "cloud_specific"));
    *dpp = cp;
    cp->thresh = 0.35;
    cp->range = 0.3;
    if (zu_struct_parse(matparm, cloud_parse, cp, nullptr) < 0) {
        cloud_free(cp);
        *dpp = nullptr;
        return -1;
    }
    return 1;
}

void cloud_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, cloud_parse, dp); }

int cloud_render(struct application *, const struct partition *, struct shadework *swp, void *dp) {
    auto *cp = static_cast<const struct cloud_specific *>(dp);
    const double density = cloud_texture(swp->sw_uv[0], swp->sw_uv[1]);
    double a = 1 - (density - cp->thresh) / cp->range;
    if (a < 0) a = 0;
    if (a > 1) a = 1;
    static constexpr double kSky[3] = {0.31, 0.31, 0.78};
    for (int k = 0; k < 3; k++) swp->sw_color[k] = a * kSky[k] + (1 - a) * density;
    return 1;
}

}  // namespace

extern "C" {
SH_EXPORT struct mfuncs cloud_mfuncs[] = {
    {MF_MAGIC, "cloud", nullptr, MFI_UV, 0, cloud_setup, cloud_render, cloud_print, cloud_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
