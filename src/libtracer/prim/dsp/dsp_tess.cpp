// Tessellation of displacement maps: the heights become the terrain mesher's grid, the caller's
// tolerances one effective error, and that error picks the decimating path or the full mesher.

#include <float.h>
#include <math.h>
#include <tracer/binunif.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include "dsp_private.h"
#include "dsp_tess_private.h"

// Copies the height samples into a grid in solid units, one unit between neighbouring samples;
// build_from_mesh later applies dsp_stom to reach model space. False means nothing can be meshed:
// no buffer, an empty map, too few stored samples, or a side too long for the grid's 32-bit signed
// sizes. The last check comes before any allocation, and terrain is untouched on every false
// return.
bool dsp_terrain_data(const struct rt_dsp_internal *dsp, Fellmark::TerrainData &terrain) {
    if (!dsp->dsp_buf || dsp->dsp_xcnt == 0 || dsp->dsp_ycnt == 0) return false;
    // Heights from a binary object too small for the grid cannot be read.
    if (dsp->dsp_bip && dsp->dsp_bip->idb_ptr) {
        auto *bip = static_cast<const rt_binunif_internal *>(dsp->dsp_bip->idb_ptr);
        // The cast widens the product to 64 bits. In 32 bits a 65536 x 65536 map would wrap to 0
        // and any count would pass.
        if (bip->magic == RT_BINUNIF_INTERNAL_MAGIC &&
            bip->count < (uint64_t)dsp->dsp_xcnt * dsp->dsp_ycnt)
            return false;
    }
    if (dsp->dsp_xcnt > INT32_MAX || dsp->dsp_ycnt > INT32_MAX) return false;
    terrain.width = (int32_t)dsp->dsp_xcnt;
    // This is the number of rows, not an elevation; elevations go into minHeight and maxHeight.
    terrain.height = (int32_t)dsp->dsp_ycnt;
    terrain.cellSize = 1.0;
    terrain.originX = 0.0;
    // Grid rows run from the highest y down, so the origin sits on the last map row. With dsp_ycnt
    // = 3, originY is 2 and rows 0, 1, 2 read y = 2, 1, 0. The origin and the flip in the loop
    // must change together, or the terrain comes out mirrored.
    terrain.originY = (double)dsp->dsp_ycnt - 1.0;
    terrain.minHeight = DBL_MAX;
    terrain.maxHeight = -DBL_MAX;
    terrain.heights.assign(dsp->dsp_ycnt, std::vector<double>(dsp->dsp_xcnt));
    for (uint32_t r = 0; r < dsp->dsp_ycnt; r++) {
        const uint32_t y = dsp->dsp_ycnt - 1 - r;
        for (uint32_t c = 0; c < dsp->dsp_xcnt; c++) {
            const double h = DSP(dsp, c, y);
            terrain.heights[r][c] = h;
            if (h < terrain.minHeight) terrain.minHeight = h;
            if (h > terrain.maxHeight) terrain.maxHeight = h;
        }
    }
    return true;
}

namespace dsp {

// Works from the bounding box and tolerances alone, without reading heights. Either tolerance
// pointer may be null, and values that are not positive count as not given.
TessPlan tess_plan(const double lo[3], const double hi[3], const struct zg_tess_tol *ttol,
                   const struct zn_tol *tol) {
    TessPlan p{};
    double ext[3];
    for (int k = 0; k < 3; k++) {
        ext[k] = hi[k] - lo[k];
        // The negated test also catches a NaN extent, which a plain "< 0.0" would let through.
        if (!(ext[k] >= 0.0)) ext[k] = 0.0;
    }
    const double diag2 = ext[0] * ext[0] + ext[1] * ext[1] + ext[2] * ext[2];
    p.diag = sqrt(diag2);
    p.height_range = ext[2];

    p.abs = ttol && ttol->abs > 0.0 ? ttol->abs : INFINITY;
    // The relative tolerance is a fraction of the box diagonal; for a box of no size it is taken
    // as an absolute distance. INFINITY marks a tolerance that was not given.
    p.rel = ttol && ttol->rel > 0.0 ? ttol->rel * (diag2 > 0.0 ? p.diag : 1.0) : INFINITY;
    if (std::isfinite(p.abs) && std::isfinite(p.rel))
        p.eff = fmin(p.abs, p.rel);
    else if (std::isfinite(p.abs))
        p.eff = p.abs;
    else if (std::isfinite(p.rel))
        p.eff = p.rel;
    else
        p.eff = INFINITY;
    if (!std::isfinite(p.eff)) p.eff = 0.25;
    // The error is never finer than half the distance tolerance, even when the caller asks for
    // less.
    if (tol && tol->dist > 0.0) p.eff = fmax(p.eff, tol->dist / 2.0);

    p.slope_threshold = 0.2;
    if (ttol && ttol->norm > 0.0) {
        // A norm below 1 is read as the cosine of an angle, and one from 1 up as degrees: 0.5
        // gives 60 degrees and a slope of about 1.73, 45 gives a slope of 1. The cap of 10 holds
        // back the tangent near 90 degrees.
        const double angle = ttol->norm < 1.0 ? acos(ttol->norm) : ttol->norm * M_PI / 180.0;
        if (angle > 0.0) p.slope_threshold = fmin(fabs(tan(angle)), 10.0);
    }

    // A flat map would divide by a height range of zero below.
    if (p.height_range <= 1e-9) {
        p.reduction = 0;
    } else {
        double f = p.eff / p.height_range;
        f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
        // The result lies in 0 to 80: an error of 5 over a height range of 10 gives 40.
        p.reduction = (int)trunc(80.0 * f);
    }
    // Reduction stops at 80, so the divisor is at least 20. The step is 1 up to a reduction of 74
    // and 2 from 75 on, as sqrt(100 / 25) = 2.
    const int step = (int)trunc(sqrt(100.0 / (100.0 - p.reduction)));
    p.step = step > 1 ? step : 1;
    // Either a coarse error or a steep slope threshold is enough. With no tolerances given the
    // larger value is 0.25, which picks the full mesher.
    p.simplified = fmax(p.eff, p.slope_threshold) > 0.6;
    return p;
}

}  // namespace dsp

namespace {

// The terrain mesh in model space, as the record the NMG build reads.
int build_from_mesh(struct nmgregion **r, struct model *m, const rt_dsp_internal *dsp,
                    const Fellmark::TerrainMesh &mesh, const struct zn_tol *tol) {
    // The record and its two arrays are scratch, owned here and freed after the build whether or
    // not it succeeds.
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "dsp bot_ip"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->num_vertices = mesh.vertices.size();
    bot->num_faces = mesh.triangles.size();
    bot->vertices =
        static_cast<fastf_t *>(zu_calloc(3 * bot->num_vertices, sizeof(fastf_t), "bot verts"));
    bot->faces = static_cast<int *>(zu_calloc(3 * bot->num_faces, sizeof(int), "bot faces"));
    for (size_t v = 0; v < mesh.vertices.size(); v++) {
        const Fellmark::Point3 &p = mesh.vertices[v];
        // Vertex v fills slots 3v to 3v + 2, and its index is unchanged, so the triangle indices
        // carry over as they are.
        dsp::solid_to_model(dsp->dsp_stom, p.x, p.y, p.z, bot->vertices + 3 * v);
    }
    for (size_t f = 0; f < mesh.triangles.size(); f++)
        for (int k = 0; k < 3; k++) bot->faces[3 * f + k] = (int)mesh.triangles[f].indices[k];

    zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    const int result = dsp_build_nmg(r, m, bot, tol, &vlfree);
    zv_vlist_cleanup(&vlfree);
    zu_free(bot->vertices, "dsp bot verts");
    zu_free(bot->faces, "dsp bot faces");
    zu_free(bot, "dsp bot_ip");
    return result;
}

}  // namespace

extern "C" int rt_dsp_tess(struct nmgregion **r, struct model *m, struct rt_db_internal *ip,
                           const struct zg_tess_tol *ttol, const struct zn_tol *tol) {
    if (dsp::debugging()) zu_log("rt_dsp_tess()\n");
    RT_CK_DB_INTERNAL(ip);
    auto *dsp = static_cast<rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);

    if (!dsp::source_at_hand(dsp)) return -1;
    if (dsp->dsp_datasrc == RT_DSP_SRC_OBJ)
        RT_CK_BINUNIF(static_cast<const rt_binunif_internal *>(dsp->dsp_bip->idb_ptr));

    Fellmark::TerrainData terrain;
    if (!dsp_terrain_data(dsp, terrain)) {
        zu_log("Failed to convert DSP buffer to TerrainData\n");
        return -1;
    }

    point_t lo = {0, 0, 0}, hi = {0, 0, 0};
    if (rt_dsp_bbox(ip, &lo, &hi, tol) != 0) {
        // Without a box the plan sees zero extents: no reduction, and a relative tolerance used as
        // a distance.
        VSETALL(lo, 0.0);
        VSETALL(hi, 0.0);
    }
    const dsp::TessPlan plan = dsp::tess_plan(lo, hi, ttol, tol);
    if (dsp::debugging()) {
        zu_log("DSP tess tol mapping:\n");
        zu_log("  bbox: min=(%g %g %g) max=(%g %g %g)\n", V3ARGS(lo), V3ARGS(hi));
        zu_log("  abs_tol=%g rel_tol=%g -> eff=%g\n", plan.abs, plan.rel, plan.eff);
        zu_log("  slope_threshold=%g min_triangle_reduction=%d (height_range=%g diag=%g)\n",
               plan.slope_threshold, plan.reduction, plan.height_range, plan.diag);
        zu_log("  using %s path\n", plan.simplified ? "simplified" : "full");
    }
    zu_log(
        "DSP tess: bbox diag=%g eff_err=%g use_simplified=%d min_reduction=%d step=%d "
        "terrain=%dx%d\n",
        plan.diag, plan.eff, plan.simplified ? 1 : 0, plan.reduction, plan.step, terrain.width,
        terrain.height);

    if (plan.simplified) {
        zu_list vlfree;
        ZU_LIST_INIT(&vlfree);
        const int result = dsp_tess_decimate(r, m, dsp, terrain, tol, &vlfree, plan.eff);
        zv_vlist_cleanup(&vlfree);
        // Any other result falls through to the full mesher, which starts again from the same
        // grid.
        if (result == 0) return 0;
        zu_log("DSP decimate path failed; falling back to triangulateVolume\n");
    }

    Fellmark::TerrainMesh mesh;
    Fellmark::triangulateVolume(mesh, terrain);
    zu_log("DSP tess: mesh has %zu vertices, %zu triangles\n", mesh.vertices.size(),
           mesh.triangles.size());
    if (mesh.vertices.empty() || mesh.triangles.empty()) {
        zu_log("Fellmark produced empty mesh\n");
        return -1;
    }
    return build_from_mesh(r, m, dsp, mesh, tol);
}
