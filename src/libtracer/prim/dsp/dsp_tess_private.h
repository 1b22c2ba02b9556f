#pragma once
// The displacement map's tessellation: the two meshing paths and the steps they share.

#include <stddef.h>
#include <stdint.h>
#include <tracer/export.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/dsp.h>

#include <vector>

#include "../fellmark/fellmark.h"

struct model;
struct nmgregion;
struct zn_tol;
struct zu_list;

// Turns a closed, consistently oriented triangle mesh (model coordinates) into a new region of
// `m` with one shell: a face per triangle, shared edges joined, planes computed, degenerate
// triangles removed, edges marked real. 0 with the region stored through r; -1 (nothing made)
// for a null mesh or one without faces or vertices. Faces with an index outside the vertex list
// are refused like faces the modeller cannot make.
RT_EXPORT int dsp_build_nmg(struct nmgregion **r, struct model *m,
                            const struct rt_bot_internal *mesh, const struct zn_tol *tol,
                            struct zu_list *vlfree);

// Replaces every connected level area of the sampled w x h grid surface in `faces` (two
// triangles per kept cell, row-major) by a constrained triangulation of its outline and holes.
RT_EXPORT void dsp_coplanar_retriangulate(size_t w, size_t h, const Fellmark::TerrainData &terrain,
                                          const std::vector<double> &vertices,
                                          std::vector<uint32_t> &faces, size_t &face_count);

// The decimating path: samples the grid at a stride from `eff`, decimates the surface, closes it
// with walls and a sparse bottom at z = -1 and builds the region. The build's result, or -1
// before anything is made in the model.
RT_EXPORT int dsp_tess_decimate(struct nmgregion **r, struct model *m,
                                const struct rt_dsp_internal *dsp,
                                const Fellmark::TerrainData &terrain, const struct zn_tol *tol,
                                struct zu_list *vlfree, double eff);

// The record's heights as the mesher's grid (row r holds solid-space y = ycnt - 1 - r); false
// without heights or with a zero dimension.
RT_EXPORT bool dsp_terrain_data(const struct rt_dsp_internal *dsp, Fellmark::TerrainData &terrain);

namespace dsp {

// How rt_dsp_tess reads the tolerances.
struct TessPlan {
    double diag, height_range, abs, rel, eff, slope_threshold;
    int reduction, step;
    bool simplified;
};

// The plan for a model-space box (lo, hi) and the tolerances (either may be null).
RT_EXPORT TessPlan tess_plan(const double lo[3], const double hi[3], const struct zg_tess_tol *ttol,
                             const struct zn_tol *tol);

// Solid-space (x, y, z) mapped by `stom` with the homogeneous division into out.
inline void solid_to_model(const double *stom, double x, double y, double z, double out[3]) {
    const double w = stom[12] * x + stom[13] * y + stom[14] * z + stom[15];
    out[0] = (stom[0] * x + stom[1] * y + stom[2] * z + stom[3]) / w;
    out[1] = (stom[4] * x + stom[5] * y + stom[6] * z + stom[7]) / w;
    out[2] = (stom[8] * x + stom[9] * y + stom[10] * z + stom[11]) / w;
}

}  // namespace dsp
