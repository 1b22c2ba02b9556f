#pragma once
// The phases of the watertight tessellation that the driver runs in order: the first-call
// boundary set-up (edge pieces, loop polygons, vertex points and normals, first splits), the
// refinement passes over the boundary, the interior sampling of a face and the triangulation of
// one face. Each works on the state's working copy and the records of nurbsolid/cdt_mesh.h.
#include <nurbsolid/cdt_mesh.h>

#include <set>
#include <utility>
#include <vector>

/// True when no component of v is the unset value.
inline bool vector_is_set(const ON_3dVector &v) {
    return v.x != ON_UNSET_VALUE && v.y != ON_UNSET_VALUE && v.z != ON_UNSET_VALUE;
}

// --- Edge pieces and loop polygons ---

/// Builds every face's loop polygons from its trims with the 2D-to-3D point mapping and attaches
/// the polygon edges to the edge pieces. 1 on success; 0 when an edge has more than two trims or
/// a trim's edge has no piece (both logged).
NS_EXPORT int build_loop_polygons(ON_Brep_CDT_Context *s);
/// Fills loop_seg_median: the median chord of the pieces of each loop's curved edges, or -1.
NS_EXPORT void compute_loop_median_lengths(ON_Brep_CDT_Context *s);
/// The median chord of the edge's current pieces; minus the largest double when it has none.
NS_EXPORT double edge_median_seg_length(ON_Brep_CDT_Context *s, int edge);
/// The two mesh edges a piece became: (face mesh, unordered edge) for polyedge1, then polyedge2.
NS_EXPORT std::vector<std::pair<FaceMesh *, uedge>> bedge_seg_mesh_edges(bedge_seg *seg);

// --- Splitting ---

/// Splits a piece at t (the middle of its interval when t is null) when the length, straightness,
/// tangent and normal tests ask for it, or always with force. The two new pieces, or an empty set;
/// a split frees the old piece. With update_trees the faces' R-trees follow the split.
NS_EXPORT std::set<bedge_seg *> split_bedge_seg(ON_Brep_CDT_Context *s, bedge_seg *seg, int force,
                                                const double *t, int update_trees);
/// Splits a polygon edge of a singular trim at the middle of its trim interval; the two new edges.
NS_EXPORT std::set<polyedge *> split_singular_polyedge(ON_Brep_CDT_Context *s, polyedge *pe,
                                                       int update_trees);
/// The uv point on the polygon edge's trim nearest the 3D point p, with its trim parameter in t.
NS_EXPORT ON_2dPoint trim_point_for_3d(const ON_Brep *brep, const polyedge *pe, const ON_3dPoint &p,
                                       double &t);
/// The surface normal of the trim's face at (u, v); unset for a singular trim.
NS_EXPORT ON_3dVector trim_normal_at(const ON_BrepTrim *trim, double u, double v);
/// Bisection for the trim parameter in [a, b] whose surface point is nearest p: the distance, with
/// the parameter in t, or -2 when this interval made no progress (only below depth 0).
NS_EXPORT double trim_closest_point_bisect(double &t, const ON_BrepTrim *trim, const ON_3dPoint &p,
                                           int depth, double a, double b);

// --- Boundary set-up and refinement (first tessellation call) ---

/// Records the averaged normal of a vertex touched by a singular trim, by vertex and by point.
NS_EXPORT void average_singular_vertex_normal(ON_Brep_CDT_Context *s, int vertex);
/// Vertex points, singular normals, edge kinds, edge pieces, loop polygons, tangents and the first
/// forced splits. False when the set-up fails.
NS_EXPORT bool cdt_boundary_setup(ON_Brep_CDT_Context *s);
/// The singular pass of the refinement: each listed singular polygon edge is halved sweep by sweep
/// until a sweep makes six or more edges (or none); the list ends empty.
NS_EXPORT void refine_singular_polyedges(ON_Brep_CDT_Context *s);
/// Rebuilds the faces' 2D trees from the final polygons; false on a broken loop.
NS_EXPORT bool finalize_2d_rtrees(ON_Brep_CDT_Context *s);
/// The nine refinement passes over the boundary. False when the final 2D tree rebuild met a
/// broken loop (the refinement then ends early; the faces can still be meshed).
NS_EXPORT bool cdt_boundary_refine(ON_Brep_CDT_Context *s);

// --- Per face ---

/// Chooses the face's interior sample points and adds them to its mesh.
NS_EXPORT void sinfo_tol_calc(ON_Brep_CDT_Context *s, int face);
/// The index array of a closed loop polygon for the nested-polygon triangulation (edge count + 1
/// entries, the first repeated last), from zu_calloc ("polygon points"); null on a broken loop.
NS_EXPORT int *polygon_loop_indices(LoopPolygon &loop);
/// Triangulates one face from its loop polygons and interior points into its mesh, orients the
/// triangles by the surface normals and records its B-rep boundary. False on failure.
NS_EXPORT bool face_mesh_cdt(ON_Brep_CDT_Context *s, FaceMesh &fmesh);
