#pragma once
// Screened Poisson surface reconstruction: a closed triangle mesh from an oriented point cloud.
#include <stdint.h>
#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Options of the reconstruction, shared with its callers; zg_3d_spsr reads depth, full_depth and
 * samples_per_node only. */
struct zg_spsr_options {
    int32_t degree;           ///< finite-element degree
    int32_t btype;            ///< boundary type (1 free, 2 Neumann, 3 Dirichlet)
    int32_t depth;            ///< maximum reconstruction depth
    int32_t kernel_depth;     ///< kernel depth
    int32_t iterations;       ///< solver iterations
    int32_t full_depth;       ///< depth down to which the octree is complete
    int32_t base_depth;       ///< coarse multigrid depth
    int32_t base_vcycles;     ///< coarse multigrid V-cycles
    int32_t max_memory;       ///< memory limit in GB
    uint64_t threads;         ///< threads to use
    double samples_per_node;  ///< minimum number of samples per octree node
    double scale;             ///< scale factor of the bounding cube
    double width;             ///< voxel width
    double confidence;        ///< normal confidence exponent
    double confidence_bias;   ///< normal confidence bias exponent
    double cg_accuracy;       ///< conjugate-gradient accuracy
    double point_weight;      ///< interpolation (screening) weight
    int32_t nonmanifold;      ///< 0 or 1
    int32_t linear_fit;       ///< 0 or 1
    int32_t exact;            ///< exact interpolation, 0 or 1
};
typedef struct zg_spsr_options zg_spsr_options;

/** Reconstructs a triangle mesh (faces counter-clockwise seen from outside) from the points and
 * their outward normals into new zu_calloc arrays, null when empty; options may be null (depth 8,
 * full depth 11, 1.5 samples per node). Returns 0. */
ZG_EXPORT int zg_3d_spsr(int **faces, int *num_faces, point_t **points, int *num_points,
                         const point_t *input_points, const vect_t *input_normals,
                         int num_input_points, const struct zg_spsr_options *options);

ZU_EXTERN_C_END
