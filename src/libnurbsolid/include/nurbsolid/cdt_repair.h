#pragma once
// Repair of face meshes: loops grown over bad regions of a mesh, their flattening and new
// triangulation, the validity checks and the repair that ties them together.
#include <nurbsolid/cdt_mesh.h>
#include <nurbsolid/export.h>
#include <stdint.h>

#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

/// One candidate triangle of loop growth with the flags and the distance that rank it.
struct NS_EXPORT ctriangle {
    int64_t v[3] = {-1, -1, -1};
    uint64_t ind = 0;
    bool all_bedge = false;
    bool isect_edge = false;
    bool uses_gap_vert = false;
    bool encloses_gap_vert = false;
    double dist = std::numeric_limits<double>::max();
};

/// Three-way ranking of candidates: the highest-ranked candidate sorts last.
NS_EXPORT int ctriangle_order(const ctriangle &a, const ctriangle &b);

/// The triangles next to the loop that growth may take, ranked (highest last).
NS_EXPORT std::vector<ctriangle> loop_candidates(FaceMesh &m, LoopPolygon &loop, bool repair,
                                                 bool first_pass, double angle);
/// Grows the loop from the seed; -1 on failure, 0 with nothing to do, otherwise positive when
/// the loop's tris are to replace its visited_tris.
NS_EXPORT int grow_loop(FaceMesh &m, LoopPolygon &loop, bool repair, const MeshTriangle &seed,
                        double angle);
/// Draws a set of triangles into a plot3 file in one random colour.
NS_EXPORT void tris_set_plot(const FaceMesh &m, const std::set<MeshTriangle> &tris,
                             const char *path);

/// Flattens the patch around the loop and triangulates it anew into the loop's tris.
NS_EXPORT bool patch_cdt(FaceMesh &m, LoopPolygon &loop);
/// Projects the patch onto its least-squares plane, kept only when the loop stays valid.
NS_EXPORT void best_fit_plane(FaceMesh &m, LoopPolygon &loop);
/// The mean-value flattening of the patch onto an ellipse; false (points restored) on failure.
NS_EXPORT bool lscm_reproject(FaceMesh &m, LoopPolygon &loop);
/// Triangles without a singular corner, and how many of those face against the surface.
NS_EXPORT std::pair<size_t, size_t> fold_over_count(FaceMesh &m,
                                                    const std::set<MeshTriangle> &tris);
/// Maps a closed ring of 3D points onto the unit circle by arc length; false for fewer than three
/// points or a ring of no length.
NS_EXPORT bool boundary_circle_map(const std::vector<ON_3dPoint> &pts,
                                   const std::vector<uint32_t> &ring, std::vector<ON_2dPoint> &uv);
/// Conjugate gradients on the symmetric matrix stored as its upper triangle.
NS_EXPORT void cg_solve(size_t n, const std::map<std::pair<uint32_t, uint32_t>, double> &matrix,
                        const std::vector<double> &rhs, std::vector<double> &x, size_t cap);

/// Removes holes, folds, flipped and misoriented triangles; true when no problem edge is left.
NS_EXPORT bool repair(FaceMesh &m);
/// Replaces the neighbourhood of one seed by a fresh patch; false when that cannot be done.
NS_EXPORT bool process_seed_tri(FaceMesh &m, const MeshTriangle &seed, bool repair, double angle);
/// Checks normals, B-rep edge triangles, problem edges and indexes; level 1 reports, level 2
/// also writes dump files.
NS_EXPORT bool valid(FaceMesh &m, int level);
/// Draws every live triangle into a plot3 file.
NS_EXPORT void tris_plot(const FaceMesh &m, const char *path);
