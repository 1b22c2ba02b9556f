// The points shader: a text file of points (u, v, intensity) filed into the cells of a sphere map;
// a hit takes the brightest point within the ray's footprint around its texture coordinates.

#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <zn/sphmap.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "shade_private.h"

namespace {

struct points_specific {
    char pt_file[128];
    int pt_size;  // cells around the equator
    zn_spm_map_t *pt_map;
};

// One point; each cell of the map is itself one (at (0, 0), colour 0) heading its cell's list.
struct points {
    double u;
    double v;
    double color[3];
    struct points *next;
};

#define POINTS_O(m) offsetof(points_specific, m)

const struct zu_structparse points_parse[] = {
    {"%s", 128, "file", POINTS_O(pt_file), nullptr, nullptr, nullptr},
    {"%d", 1, "size", POINTS_O(pt_size), nullptr, nullptr, nullptr},
    {"%d", 1, "w", POINTS_O(pt_size), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Releases the points filed in the map's cells, then the map.
void free_map(zn_spm_map_t *map) {
    for (int j = 0; j < map->ny; j++) {
        for (int i = 0; i < map->nx[j]; i++) {
            auto *cell =
                reinterpret_cast<struct points *>(map->xbin[j] + i * sizeof(struct points));
            for (struct points *p = cell->next; p;) {
                struct points *next = p->next;
                zu_free(p, "points");
                p = next;
            }
            cell->next = nullptr;
        }
    }
    zn_spm_free(map);
}

}  // namespace

extern "C" SH_EXPORT int points_setup(struct region *, struct zu_vls *matparm, void **dpp,
                                      const struct mfuncs *, struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *ptp =
        static_cast<points_specific *>(zu_calloc(1, sizeof(points_specific), "points_specific"));
    *dpp = ptp;
    ptp->pt_file[0] = '\0';
    ptp->pt_size = -1;
    auto fail = [&]() {
        zu_free(ptp, "points_specific");
        *dpp = nullptr;
        return -1;
    };
    if (zu_struct_parse(matparm, points_parse, ptp, nullptr) < 0) return fail();
    if (ptp->pt_size < 0) ptp->pt_size = 512;
    if (ptp->pt_file[0] == '\0') zu_strlcpym(ptp->pt_file, "points.ascii", 128, "points_setup");
    ptp->pt_map = zn_spm_init(ptp->pt_size, sizeof(struct points));
    if (!ptp->pt_map) return fail();

    FILE *fp = fopen(ptp->pt_file, "rb");
    if (!fp) {
        zu_log("points_setup: can't open \"%s\"\n", ptp->pt_file);
        zn_spm_free(ptp->pt_map);
        return fail();
    }
    char buf[512];
    while (zu_fgets(buf, sizeof(buf), fp)) {
        if (buf[0] == '#') continue;
        double u, v, intensity;
        if (sscanf(buf, "%lf%lf%lf", &u, &v, &intensity) != 3) continue;
        // Only points on the map can be filed; others (and NaN) are passed over.
        if (!(u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0)) continue;
        auto *pp = static_cast<struct points *>(zu_calloc(1, sizeof(struct points), "points"));
        pp->u = u;
        pp->v = v;
        pp->color[0] = pp->color[1] = pp->color[2] = intensity;
        auto *cell = reinterpret_cast<struct points *>(zn_spm_get(ptp->pt_map, u, v));
        pp->next = cell->next;
        cell->next = pp;
    }
    fclose(fp);
    return 1;
}

namespace {

int points_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                  void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    const auto *ptp = static_cast<const points_specific *>(dp);
    const zn_spm_map_t *map = ptp->pt_map;
    ZN_CK_SPM_MAP(map);
    const double r = ap->a_diverge;
    swp->sw_uv[2] = swp->sw_uv[3] = r;
    const double u = swp->sw_uv[0], v = swp->sw_uv[1];
    const double umin = u - r > 0 ? u - r : 0, umax = u + r < 1 ? u + r : 1;
    const double vmin = v - r > 0 ? v - r : 0, vmax = v + r < 1 ? v + r : 1;

    // Rows and cells of the window, the rows and cells of both its edges included: a window
    // inside one cell still finds the points of that cell.
    auto index = [](double f, int n) {
        const double p = f * n;
        if (!(p > 0)) return 0;
        return p >= n ? n - 1 : (int)p;
    };
    double m = 0;
    const int j_last = index(vmax, map->ny);
    for (int j = index(vmin, map->ny); j <= j_last; j++) {
        const int nx = map->nx[j];
        if (nx <= 0) continue;
        const int i_last = index(umax, nx);
        for (int i = index(umin, nx); i <= i_last; i++) {
            const auto *cell =
                reinterpret_cast<const struct points *>(map->xbin[j] + i * sizeof(struct points));
            for (const struct points *pp = cell; pp; pp = pp->next) {
                if (pp->u < umin || pp->u >= umax || pp->v < vmin || pp->v >= vmax) continue;
                if (pp->color[0] > m) m = pp->color[0];
            }
        }
    }
    if (fabs(m) < 1e-77)
        swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = 0;
    else
        swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = m / 255.0;
    return 1;
}

void points_print(struct region *, void *dp) {
    zu_struct_print("points_setup", points_parse, dp);
}

void points_free(void *cp) {
    if (!cp) return;
    auto *ptp = static_cast<points_specific *>(cp);
    if (ptp->pt_map) free_map(ptp->pt_map);
    ptp->pt_map = nullptr;
    zu_free(cp, "points_specific");
}

}  // namespace

extern "C" {
struct mfuncs points_mfuncs[] = {{MF_MAGIC, "points", nullptr, MFI_UV, 0, points_setup,
                                  points_render, points_print, points_free},
                                 {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
