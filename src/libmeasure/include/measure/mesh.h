#pragma once
// Meshes from analysis: the continuation polygonizer that walks a cube lattice along an object's
// surface, mesh healing that zips the holes of a triangle mesh shut, point sampling of surfaces
// and voxelization.

#include <stdint.h>
#include <measure/export.h>
#include <tracer/db.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Time and memory limits of one polygonizer call.
struct polygonize_limits {
    int elapsed_before;        ///< seconds the caller spent before this call
    int total_time_limit;      ///< limit on elapsed_before plus this call's time; 0: none
    int time_limit;            ///< limit on this call alone; 0 or less: none
    uint64_t min_free_memory;  ///< stop below this many bytes of available memory; 0: none
    int verbosity;             ///< non-zero: progress messages
};

/// Meshes the object by walking a lattice of cubes of edge `size` from the cube centred on the
/// seed point: 0 with the outputs written (arrays freed with zu_free), 2 when a time limit was
/// reached, 3 when memory ran short, -1 on missing arguments, an unloadable object, a missing
/// surface crossing or an empty mesh.
MEASURE_EXPORT int analyze_polygonize(int **faces, int *num_faces, point_t **vertices,
                                      int *num_vertices, fastf_t size, const point_t p_s,
                                      const char *obj, struct db_i *dbip,
                                      const struct polygonize_limits *limits);

/// Closes holes and cracks of a triangle mesh in place by zipping boundary loops whose vertices
/// lie within the zipper tolerance of the boundary across them.
MEASURE_EXPORT void analyze_heal_bot(struct rt_bot_internal *bot, double zipper_tol);

/// Sampling flags of analyze_obj_to_pnts.
#define ANALYZE_OBJ_TO_PNTS_OUTER 0x1
#define ANALYZE_OBJ_TO_PNTS_GRID 0x2
#define ANALYZE_OBJ_TO_PNTS_RANDOM 0x4
#define ANALYZE_OBJ_TO_PNTS_SOBOL 0x8

/// Samples surface points with normals of an object by grid, random and Sobol rays into the
/// point cloud (its count and a new pnt_normal list); 0 when points were made, 1 when none
/// were, -1 when the object cannot be loaded.
MEASURE_EXPORT int analyze_obj_to_pnts(struct rt_pnts_internal *rpnts, double *avg_thickness,
                                       struct db_i *dbip, const char *obj, struct zn_tol *tol,
                                       int flags, int max_pnts, int max_time, int verbosity);

/// Reports, for every voxel of the instance's box, each region filling it with its fraction.
typedef void (*voxelize_report_t)(void *data, int x, int y, int z, const char *region_name,
                                  fastf_t fraction);

/// Cuts the prepared instance's box into voxels of the given size and reports their fill,
/// shooting levelOfDetail x levelOfDetail rays through each column of voxels.
MEASURE_EXPORT void voxelize(struct rt_i *rtip, fastf_t voxelSize[3], int levelOfDetail,
                             voxelize_report_t report, void *callBackData);

ZU_EXTERN_C_END
