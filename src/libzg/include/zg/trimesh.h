#pragma once
// Indexed triangle meshes: solidity checks, measures, comparison, hashing, intersection probe,
// repair, decimation, orientation synchronisation and splitting.
#include <stddef.h>
#include <stdint.h>
#include <zg/export.h>
#include <zn/defines.h>
#include <zu/vls.h>

ZU_EXTERN_C_BEGIN

/* Records ---------------------------------------------------------------------------------- */

/** One face side in a sorted edge list. */
struct zg_trimesh_edge_entry {
    int va;       ///< smaller vertex index of the side
    int vb;       ///< larger vertex index of the side
    int flipped;  ///< 1 when the face runs the side from vb to va (or va == vb), else 0
};
typedef struct zg_trimesh_edge_entry zg_trimesh_edge_entry;

/** A list of undirected edges: count pairs (va, vb) in edges. */
struct zg_trimesh_edges {
    int count;   ///< number of edges held
    int *edges;  ///< 2 * count vertex indices
};
typedef struct zg_trimesh_edges zg_trimesh_edges;

/** A list of face indices. */
struct zg_trimesh_faces {
    int count;   ///< number of faces held
    int *faces;  ///< count face indices
};
typedef struct zg_trimesh_faces zg_trimesh_faces;

/** What the full solidity check found; zero it before use. */
struct zg_trimesh_solid_errors {
    struct zg_trimesh_faces degenerate;   ///< faces naming a vertex index twice
    struct zg_trimesh_edges unmatched;    ///< edges left without a partner
    struct zg_trimesh_edges excess;       ///< edges used by more than two faces
    struct zg_trimesh_edges misoriented;  ///< edges whose group is not one pair of opposite sides
};
typedef struct zg_trimesh_solid_errors zg_trimesh_solid_errors;

/** Face finding callback: face index and caller data; returns 0 to stop, 1 to go on. */
typedef int (*zg_trimesh_face_cb)(int face_idx, void *data);
/** Edge finding callback: entry in the sorted edge list and caller data; 0 stops, 1 goes on. */
typedef int (*zg_trimesh_edge_cb)(struct zg_trimesh_edge_entry *edge, void *data);

/** Hole-filling limits of the mesh repair. */
struct zg_repair_settings {
    fastf_t max_hole_area;     ///< absolute area limit of a filled hole, used when > 1e-77
    fastf_t max_hole_percent;  ///< limit as a percentage of the mesh area, used otherwise
};
typedef struct zg_repair_settings zg_repair_settings;

/** Settings and messages of the mesh decimation. */
struct zg_decimate_settings {
    int method;            ///< 0: feature-size vertex merging (the only method)
    fastf_t feature_size;  ///< below 2^-23 asks for a derived size, which is written back
    struct zu_vls msgs;    ///< report lines are appended here
};
typedef struct zg_decimate_settings zg_decimate_settings;

/* Edge lists, scans and solidity checks ------------------------------------------------------ */

/** New sorted edge list of 3 * num_faces entries (free with zu_free), or null for no faces. */
ZG_EXPORT struct zg_trimesh_edge_entry *zg_trimesh_generate_edge_list(int num_faces,
                                                                      const int *faces);

/** Face callback that stops at the first finding. */
ZG_EXPORT int zg_trimesh_face_exit(int face_idx, void *data);
/** Face callback that goes on. */
ZG_EXPORT int zg_trimesh_face_continue(int face_idx, void *data);
/** Face callback that appends the index to the zg_trimesh_faces record in data. */
ZG_EXPORT int zg_trimesh_face_gather(int face_idx, void *data);
/** Edge callback that stops at the first finding. */
ZG_EXPORT int zg_trimesh_edge_exit(struct zg_trimesh_edge_entry *edge, void *data);
/** Edge callback that goes on. */
ZG_EXPORT int zg_trimesh_edge_continue(struct zg_trimesh_edge_entry *edge, void *data);
/** Edge callback that appends the edge to the zg_trimesh_edges record in data. */
ZG_EXPORT int zg_trimesh_edge_gather(struct zg_trimesh_edge_entry *edge, void *data);

/** Number of degenerate faces reported through cb (null cb: all counted). */
ZG_EXPORT int zg_trimesh_degenerate_faces(int num_faces, const int *faces, zg_trimesh_face_cb cb,
                                          void *data);
/** Number of unmatched edges of a sorted edge list reported through cb. */
ZG_EXPORT int zg_trimesh_unmatched_edges(int num_edges, struct zg_trimesh_edge_entry *edges,
                                         zg_trimesh_edge_cb cb, void *data);
/** Number of misoriented edge groups of a sorted edge list reported through cb. */
ZG_EXPORT int zg_trimesh_misoriented_edges(int num_edges, struct zg_trimesh_edge_entry *edges,
                                           zg_trimesh_edge_cb cb, void *data);
/** Number of edge groups of three or more sides reported through cb. */
ZG_EXPORT int zg_trimesh_excess_edges(int num_edges, struct zg_trimesh_edge_entry *edges,
                                      zg_trimesh_edge_cb cb, void *data);

/** 0 for a closed, consistently oriented mesh; else 1 or the size of the filled error list. */
ZG_EXPORT int zg_trimesh_solid2(int num_vertices, int num_faces, const fastf_t *vertices,
                                const int *faces, struct zg_trimesh_solid_errors *errors);
/** 1 when the mesh is not solid (bad_edges then gets the offending edge pairs), else 0. */
ZG_EXPORT int zg_trimesh_solid(int num_vertices, int num_faces, const fastf_t *vertices,
                               const int *faces, int **bad_edges);
/** 1 when every undirected edge is used by exactly two faces, else 0. */
ZG_EXPORT int zg_trimesh_manifold_closed(int num_vertices, int num_faces, const fastf_t *vertices,
                                         const int *faces);
/** 1 when no edge has more than two faces and every shared edge runs both ways, else 0. */
ZG_EXPORT int zg_trimesh_oriented(int num_vertices, int num_faces, const fastf_t *vertices,
                                  const int *faces);
/** Number of hanging nodes found along the unmatched edges. */
ZG_EXPORT int zg_trimesh_hanging_nodes(int num_vertices, int num_faces, const fastf_t *vertices,
                                       const int *faces, struct zg_trimesh_solid_errors *errors);

/** Frees the edge array of the record and sets its count to 0. */
ZG_EXPORT void zg_free_trimesh_edges(struct zg_trimesh_edges *edges);
/** Frees the face array of the record and sets its count to 0. */
ZG_EXPORT void zg_free_trimesh_faces(struct zg_trimesh_faces *faces);
/** Frees all four lists of the record. */
ZG_EXPORT void zg_free_trimesh_solid_errors(struct zg_trimesh_solid_errors *errors);

/* Measures, compaction, comparison, hashing -------------------------------------------------- */

/** Surface area; -1 for null arrays or a bad index, 0 for an empty mesh. */
ZG_EXPORT fastf_t zg_trimesh_area(const int *faces, size_t num_faces, const point_t *pts,
                                  size_t num_pts);
/** Enclosed volume of a closed mesh (either orientation); failure values as zg_trimesh_area. */
ZG_EXPORT fastf_t zg_trimesh_volume(const int *faces, size_t num_faces, const point_t *pts,
                                    size_t num_pts);
/** Box of the vertices used by the faces: 0, or -1 on bad input. */
ZG_EXPORT int zg_trimesh_aabb(point_t min, point_t max, const int *faces, size_t num_faces,
                              const point_t *pts, size_t num_pts);
/** New face and point arrays without unused vertices; returns num_faces, or -1 on bad input. */
ZG_EXPORT int zg_trimesh_3d_gc(int **ofaces, point_t **opnts, int *n_opnts, const int *faces,
                               int num_faces, const point_t *pts);
/** 0 when the meshes are the same within tol regardless of vertex storage order, else 1. */
ZG_EXPORT int zg_trimesh_diff(const int *faces1, size_t num_faces1, const point_t *pts1,
                              size_t num_pts1, const int *faces2, size_t num_faces2,
                              const point_t *pts2, size_t num_pts2, fastf_t tol);
/** Vertex-order independent 64-bit hash of the mesh with points snapped to tol; 0 on bad input. */
ZG_EXPORT uint64_t zg_trimesh_hash(const int *faces, size_t num_faces, const point_t *pts,
                                   size_t num_pts, fastf_t tol);

/* Intersection probe and plots ---------------------------------------------------------------- */

/** Finds the intersecting faces of two meshes, logs counts and writes "m1.plot3"/"m2.plot3".
 * The result pairs (each may be null) receive, when the boxes overlap, the ascending
 * intersecting faces of mesh 1 and mesh 2, then the working faces of mesh 1 and mesh 2. */
ZG_EXPORT int zg_trimesh_isect(int **faces_isect_1, int *num_faces_isect_1, int **faces_isect_2,
                               int *num_faces_isect_2, int **faces_work_1, int *num_faces_work_1,
                               int **faces_work_2, int *num_faces_work_2, const int *faces1,
                               int num_faces1, const fastf_t *pts1, int num_pts1, const int *faces2,
                               int num_faces2, const fastf_t *pts2, int num_pts2);
/** Draws a 2D mesh into a new plot file; 1 on bad input or an existing file, else 0. */
ZG_EXPORT int zg_trimesh_2d_plot3(const char *fname, const int *faces, size_t num_faces,
                                  const point2d_t *pnts, size_t num_pnts);

/* Repair, decimation, orientation, splitting -------------------------------------------------- */

/** Repairs a mesh into new arrays: 0 repaired, 1 already solid, -1 bad input or nothing left. */
ZG_EXPORT int zg_trimesh_repair(int **ofaces, int *n_ofaces, point_t **opnts, int *n_opnts,
                                const int *faces, int num_faces, const point_t *pnts, int num_pnts,
                                const struct zg_repair_settings *settings);
/** New face array with vertices merged on a feature-size grid: 0 on success, else 1. */
ZG_EXPORT int zg_trimesh_decimate(int **ofaces, int *n_ofaces, const int *faces, int num_faces,
                                  const point_t *pnts, int num_pnts,
                                  struct zg_decimate_settings *settings);
/** Makes edge-connected faces agree in orientation; returns the flip count, -1 on bad input. */
ZG_EXPORT int zg_trimesh_sync(int *out_faces, const int *faces, int num_faces);
/** Splits the faces into edge-connected sets; returns the number of sets, -1 on bad input. */
ZG_EXPORT int zg_trimesh_split(int ***set_faces, int **set_counts, const int *faces, int num_faces);

ZU_EXTERN_C_END
