#pragma once
// The triangle intersection engine: a kd-tree accelerated ray/triangle tracer over plain
// triangle arrays, in a double-precision set (`_double`) and a single-precision set (`_single`).

#include <stdint.h>
#include <tracer/export.h>
#include <zn/defines.h>
#include <zu/export.h>

ZU_EXTERN_C_BEGIN

/// Split strategy: the middle of the node's box on its longest axis.
#define TIE_KDTREE_MIDPOINT 0
/// Split strategy: the best of sampled candidate planes on every axis.
#define TIE_KDTREE_SAMPLED 1

/// Length tolerance of the engine; every prep sets it from the prepared instance's bounds.
RT_EXPORT extern fastf_t TIE_PREC;
/// When non-zero, push drops degenerate triangles with a warning.
RT_EXPORT extern int32_t tie_check_degenerate;

/// One node of the kd-tree (both sets): an interior node (flags bit 2 set, axis in bits 0-1,
/// data an array of two children, below and above the plane) or a leaf (data its geometry).
struct tie_kdtree_s {
    float split;     ///< position of the splitting plane on the node's axis
    uint32_t flags;  ///< bits 0-1 the split axis, bit 2 (value 4) set for an interior node
    void *data;      ///< two children for an interior node, a leaf's tie_geom_s otherwise
};

/// A ray of the engine (both sets); the caller owns it.
struct tie_shot_ray_s {
    point_t origin;          ///< start of the ray
    vect_t dir;              ///< direction, of any non-zero length
    int16_t level;           ///< the caller's, untouched by the engine
    uint16_t nodes_visited;  ///< interior nodes descended through by the last shot
};

/// One hit of a ray on a triangle (both sets).
struct tie_hit_s {
    point_t point;    ///< hit point
    vect_t normal;    ///< the triangle's unit normal, not turned towards the ray
    fastf_t dist;     ///< ray parameter of the hit: origin + dist * dir
    fastf_t bary_p1;  ///< weight of vertex 1
    fastf_t bary_p2;  ///< weight of vertex 2
};

/// A triangle of the double-precision set, in pushed form until prep and prepared form after.
struct tie_triangle_s {
    double p0[3];      ///< vertex 0
    double normal[3];  ///< vertex 1 when pushed; the unit normal when prepared
    double plane_d;    ///< x of vertex 2 when pushed; -(normal . p0) when prepared
    double edge_u[2];  ///< y and z of vertex 2 when pushed; the edges' u offsets when prepared
    double edge_v[2];  ///< zero when pushed; the edges' v offsets when prepared
    void *user;        ///< the caller's pointer for this triangle
    uint32_t flags;    ///< bits 0-1: the dominant axis of the normal once prepared
};

/// A triangle of the single-precision set; the same fields in 32-bit floats.
struct tie_triangle_single_s {
    float p0[3];
    float normal[3];
    float plane_d;
    float edge_u[2];
    float edge_v[2];
    void *user;
    uint32_t flags;
};

/// The payload of a leaf of the double-precision set; an empty leaf has a null list.
struct tie_geom_s {
    struct tie_triangle_s **tri_list;  ///< the triangles that touch the leaf
    uint32_t tri_count;                ///< entries of tri_list
};

/// The payload of a leaf of the single-precision set.
struct tie_geom_single_s {
    struct tie_triangle_single_s **tri_list;
    uint32_t tri_count;
};

/// An instance of the double-precision set; the record is the caller's, the arrays and the
/// tree hanging off it are the engine's.
struct tie_instance_s {
    uint64_t ray_count;               ///< for the caller's statistics; never advanced here
    struct tie_kdtree_s *kdtree;      ///< root of the tree; null until prep
    uint32_t depth_limit;             ///< deepest level at which a node may still be split
    uint32_t tri_count;               ///< triangles stored in tri_list
    uint32_t tri_capacity;            ///< entries allocated in tri_list
    struct tie_triangle_s *tri_list;  ///< the triangles, in push order
    int32_t leaf_tally;               ///< build statistic, back to 0 once the build ends
    uint32_t kdtree_method;           ///< TIE_KDTREE_MIDPOINT or TIE_KDTREE_SAMPLED
    point_t box_min, box_max;         ///< working bounds: the exact bounds widened by their extent
    point_t bound_min, bound_max;     ///< exact bounds of the triangles
    point_t center;                   ///< middle of the exact bounds
    fastf_t radius;                   ///< distance from center to bound_max
    uint32_t prepared;                ///< non-zero once the triangles are in prepared form
    void *kdtree_store;               ///< the blocks that the tree's nodes and leaves live in
};

/// An instance of the single-precision set; bounds stay 64-bit.
struct tie_instance_single_s {
    uint64_t ray_count;
    struct tie_kdtree_s *kdtree;
    uint32_t depth_limit;
    uint32_t tri_count;
    uint32_t tri_capacity;
    struct tie_triangle_single_s *tri_list;
    int32_t leaf_tally;
    uint32_t kdtree_method;
    point_t box_min, box_max;
    point_t bound_min, bound_max;
    point_t center;
    fastf_t radius;
    uint32_t prepared;
    void *kdtree_store;
};

/// Called once per hit, nearest first within a leaf; a non-null return stops the shot.
typedef void *(*tie_hit_fn)(struct tie_shot_ray_s *ray, struct tie_hit_s *hit,
                            struct tie_triangle_s *tri, void *ptr);
/// The hit function of the single-precision set.
typedef void *(*tie_hit_single_fn)(struct tie_shot_ray_s *ray, struct tie_hit_s *hit,
                                   struct tie_triangle_single_s *tri, void *ptr);

/// Clears the instance, records the kd-tree method and allocates room for tri_num triangles.
RT_EXPORT void tie_init_double(struct tie_instance_s *tie, uint32_t tri_num, uint32_t kdmethod);
/// Appends tri_num triangles; tlist holds three vertex pointers per triangle, and triangle i
/// gets the user pointer plist + i * pstride bytes (null when plist is null).
RT_EXPORT void tie_push_double(struct tie_instance_s *tie, double **tlist, uint32_t tri_num,
                               void *plist, uint32_t pstride);
/// Builds the kd-tree and turns every triangle into its prepared form; once only.
RT_EXPORT void tie_prep_double(struct tie_instance_s *tie);
/// Computes the bounds, TIE_PREC and the depth limit and builds the kd-tree.
RT_EXPORT void tie_kdtree_prep_double(struct tie_instance_s *tie);
/// Shoots one ray; returns the first non-null result of hitfunc (copying that hit to id), or
/// null when the ray leaves the tree first.
RT_EXPORT void *tie_work_double(struct tie_instance_s *tie, struct tie_shot_ray_s *ray,
                                struct tie_hit_s *id, tie_hit_fn hitfunc, void *ptr);
/// Releases the kd-tree only.
RT_EXPORT void tie_kdtree_free_double(struct tie_instance_s *tie);
/// Releases the triangles and the kd-tree; the record stays the caller's.
RT_EXPORT void tie_free_double(struct tie_instance_s *tie);

/// The single-precision twins of the operations above.
RT_EXPORT void tie_init_single(struct tie_instance_single_s *tie, uint32_t tri_num,
                               uint32_t kdmethod);
RT_EXPORT void tie_push_single(struct tie_instance_single_s *tie, float **tlist, uint32_t tri_num,
                               void *plist, uint32_t pstride);
RT_EXPORT void tie_prep_single(struct tie_instance_single_s *tie);
RT_EXPORT void tie_kdtree_prep_single(struct tie_instance_single_s *tie);
RT_EXPORT void *tie_work_single(struct tie_instance_single_s *tie, struct tie_shot_ray_s *ray,
                                struct tie_hit_s *id, tie_hit_single_fn hitfunc, void *ptr);
RT_EXPORT void tie_kdtree_free_single(struct tie_instance_single_s *tie);
RT_EXPORT void tie_free_single(struct tie_instance_single_s *tie);

ZU_EXTERN_C_END
