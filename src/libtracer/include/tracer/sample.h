#pragma once
// Sampling an object's surface by ray tracing: points with normals where rays enter and leave
// the object, handed back as a point cloud or drawn as small triangles.

#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct rt_db_internal;
struct rt_pnts_internal;
struct zn_tol;
struct zv_scene_obj;

// Sampling methods of rt_gen_obj_pnts (bits).
#define RT_SAMPLE_SURFACE_ONLY 0x1  // keep only the first entry and the last exit of each ray
#define RT_SAMPLE_GRID 0x2          // three axis-aligned grids of parallel rays
#define RT_SAMPLE_RANDOM 0x4        // chords between random points of the bounding sphere
#define RT_SAMPLE_SOBOL 0x8         // rays from Sobol points of the bounding sphere via its centre

// Samples the object `obj` of dbip: grids of rays spaced tol->dist along the three axes (bit
// RT_SAMPLE_GRID, or when no other method is asked) and random or Sobol chords through the
// bounding sphere, at most max_pnts points (0: no limit) and max_time seconds (below 1: no limit)
// per chord method. The points go to rpnts (count and a new pnt_normal list; may be null) and
// their mean half wall thickness to avg_thickness (may be null); verbosity above 1 logs timings.
// 0 on success, 1 when no point was found, -1 when the object cannot be loaded; 0 at once for a
// null database, name or tolerance.
RT_EXPORT int rt_gen_obj_pnts(struct rt_pnts_internal *rpnts, fastf_t *avg_thickness,
                              struct db_i *dbip, const char *obj, const struct zn_tol *tol,
                              int flags, int max_pnts, int max_time, int verbosity);

// Draws the object ip (a primitive, or a combination where it was read) into the vector list of
// s as one small triangle per sampled surface point, facing along its normal; 0 (also when
// nothing was found or for null arguments), 1 on failure.
RT_EXPORT int rt_sample_pnts(struct zv_scene_obj *s, struct rt_db_internal *ip);

ZU_EXTERN_C_END
