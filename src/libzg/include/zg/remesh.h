#pragma once
// Smooth remeshing of indexed triangle meshes into evenly sized triangles.
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Settings of zg_trimesh_remesh; a null pointer stands for the defaults noted per field. */
struct zg_remesh_settings {
    int target_count;          ///< wanted output vertex count; <= 0 derives it from point_multiplier (0)
    fastf_t point_multiplier;  ///< target = this times the input vertex count; <= 0 means 10.0 (10.0)
    fastf_t anisotropy;        ///< anisotropy factor, applied when > 0 (0.04)
    int lloyd_iterations;      ///< relaxation iterations; negative means 5 (5)
    int newton_iterations;     ///< optimiser iterations; negative means 30 (30)
};
typedef struct zg_remesh_settings zg_remesh_settings;

/** Remeshes faces/pnts into new zu_calloc arrays ofaces/opnts of about the target vertex count; 0 or -1. */
ZG_EXPORT int zg_trimesh_remesh(int **ofaces, int *n_ofaces, point_t **opnts, int *n_opnts, const int *faces,
                                int num_faces, const point_t *pnts, int num_pnts,
                                const struct zg_remesh_settings *settings);

ZU_EXTERN_C_END
